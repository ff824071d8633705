#!/usr/bin/env bash
# Runs the reliability tests in their long form: 50 killed copy runs, 50
# killed move runs, 50 killed undos, 50 killed undos that copy the photos
# back to another volume (sources on /dev/shm; the next undo must leave no
# "__partial" copy and no undo journal) and 50 killed move runs each followed
# by an undo that must bring every moved photo back to its source, with
# larger files; then 50 killed copy runs each that strip GPS, strip all
# metadata, and turn HEIC into JPEG (with GPS stripped), followed in turn by
# a rerun, a resumed run or an undo, after which no copy may keep a GPS
# position; and 50 each of a killed copy run, move run and GPS-stripping
# copy run whose undo is killed too, then undone again and run again. That
# instead of the few trials per mode that ctest runs, and the rows of the
# placement test (engine_tst_placement) that the short form leaves out
# because other rows go through the same code. Takes about two hours
# on a quiet machine; each mode's tally (photos, losses, copies with a
# position, leftovers, and how many kills landed before the first file,
# under way, or after the process had ended on its own) is printed at the end
# of reliability_tst_crash.
#
#   run_long.sh [BUILD_DIR]        (default: build/ in the repository)
#
# The kills follow each run's progress as the trials see it in the file
# system, so a loaded machine does not shift them before the work.
# BRINDELL_CRASH_SEED=N picks other kill moments; BRINDELL_CRASH_MODES (mode
# names separated by commas: "copy", "move", "copy Strip GPS", "copy strip
# all", "copy HEIC to JPEG", "copy mixed", "move mixed", "copy Strip GPS
# mixed") limits the killed-run trials to those modes, so that several
# processes can share them out, and BRINDELL_CRASH_TRIALS=N gives each of
# them N trials instead of 50. Needs a build with the
# tests and the headless driver; the full-disk test needs root to mount a tmpfs.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$here/build}"
tests="$build/tests"

cmake --build "$build" --target brindell-driver reliability_tst_crash reliability_tst_diskfull \
  reliability_tst_faultinjection reliability_tst_badinput engine_tst_placement

# A mixed trial on a loaded machine may take longer than QtTest's default
# five minutes per test.
export BRINDELL_LONG_TESTS=1 TZ=Europe/Berlin LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen QTEST_FUNCTION_TIMEOUT=1100000
status=0
for test in reliability_tst_crash reliability_tst_diskfull reliability_tst_faultinjection reliability_tst_badinput \
  engine_tst_placement; do
  echo "== $test"
  "$tests/$test" -silent || status=1
done
exit $status

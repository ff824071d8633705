#!/usr/bin/env bash
# Side-by-side benchmarks of the engine against the tools a user would pick
# instead, on one generated corpus and in one run. The machines are noisy, so
# every figure is the median of several runs and only the ratios count.
#
#   bench/run_benchmarks.sh [options]
#
#   --build DIR        build directory with the bench targets (default: build)
#   --work DIR         scratch space for corpora and copies (default: a new
#                      folder under ${TMPDIR:-/tmp}; corpora are kept there and
#                      reused when the same folder is given again)
#   --files N          files of the corpus for ratios 1 and 2 (default 2000)
#   --scale F          size factor of that corpus (default 1: 0.2 to 5 MB JPEGs)
#   --quick            --scale 0.1, growth test at 2,000 and 20,000 files, 3 runs,
#                      move-and-undo test at 20,000 files
#   --runs K           runs per measurement, median taken (default 5)
#   --growth A,B       file counts of the growth test (default 10000,100000)
#   --growth-runs K    runs per growth measurement (default 3)
#   --moves N          tiny files of the move-and-undo memory test (default 150000)
#   --seed S           corpus seed (default 1)
#   --only LIST        comma-separated measurements to run: 1,2,3,4,5 (default all)
#   --keep             keep the scratch folder
#   --no-breakdown     skip the extra runs without ExifTool (shown for 1 and 2
#                      to tell the ExifTool reads from the per-file work)
#
# Measurements:
#   1. dry run (default options) through brindell-driver against ExifTool's
#      single-process planning pass over the same tree;
#   2. real copy with verification through brindell-driver against cp -r, then
#      sync, then an OpenSSL SHA-256 of every copy;
#   3. dry run of a tiny-file corpus at two sizes: time ratio and peak memory
#      per file;
#   4. near-duplicate pairing of 100,000 picture hashes (micro-benchmark);
#   5. peak memory of a dry run, a copy run, a move run and the undo of that
#      move over one tiny-file corpus (150,000 files), per file.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build"
work=""
files=2000
scale=1
runs=5
growth_small=10000
growth_large=100000
growth_runs=3
moves=150000
seed=1
only="1,2,3,4,5"
keep=0
breakdown=1

while (($#)); do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    --files) files="$2"; shift 2 ;;
    --scale) scale="$2"; shift 2 ;;
    --quick) scale=0.1; growth_small=2000; growth_large=20000; runs=3; growth_runs=2; moves=20000; shift ;;
    --runs) runs="$2"; shift 2 ;;
    --growth) growth_small="${2%,*}"; growth_large="${2#*,}"; shift 2 ;;
    --growth-runs) growth_runs="$2"; shift 2 ;;
    --moves) moves="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    --only) only="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    --no-breakdown) breakdown=0; shift ;;
    -h|--help) sed -n '2,35p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

build="$(cd "$build" && pwd)"
driver="$build/bench/driver/brindell-driver"
corpus_tool="$build/bench/corpus/brindell-corpus"
micro="$build/bench/micro/brindell-micro"
for tool in "$driver" "$corpus_tool"; do
  [ -x "$tool" ] || { echo "missing $tool (build the bench targets first)" >&2; exit 1; }
done
for tool in exiftool openssl /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)" >&2; exit 1; }
done

if [ -z "$work" ]; then
  work="$(mktemp -d "${TMPDIR:-/tmp}/brindell-bench.XXXXXX")"
  [ "$keep" = 1 ] || trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"
work="$(cd "$work" && pwd)"
log="$work/bench.log"
: >"$log"

wants() { [[ ",$only," == *",$1,"* ]]; }

# ---- helpers -----------------------------------------------------------------

# The median of the numbers on stdin.
median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) { print "nan"; exit }
    if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "nan" }'; }

# verdict VALUE LIMIT: "met" when VALUE <= LIMIT.
verdict() { awk -v v="$1" -v l="$2" 'BEGIN { print (v != "nan" && v <= l) ? "met" : "MISSED" }'; }

# corpus NAME ARGS...: makes (once) a corpus under $work and prints its path.
corpus() {
  local name="$1"; shift
  local dir="$work/corpus-$name"
  if [ ! -f "$dir.done" ]; then
    rm -rf "$dir"
    echo "  making corpus $name ..." >&2
    "$corpus_tool" "$dir" "$@" >"$dir.summary"
    touch "$dir.done"
  fi
  sed 's/^/    /' "$dir.summary" >&2
  echo "$dir"
}

# timed OUTFILE CMD...: runs CMD, appends "seconds peak_rss_kb" to OUTFILE.
timed() {
  local out="$1"; shift
  local t="$work/time.$$"
  if ! /usr/bin/time -f "%e %M" -o "$t" "$@" >>"$log" 2>&1; then
    echo "command failed (see $log): $*" >&2
    tail -5 "$log" >&2
    exit 1
  fi
  tail -1 "$t" >>"$out"
}

fresh() { rm -rf "$1"; mkdir -p "$1"; sync; }

secs() { awk '{ print $1 }' "$1" | median; }
# Whole kilobytes, also when the median of an even count falls between two.
peak() { awk '{ print $2 }' "$1" | median | awk '{ printf "%d\n", $1 }'; }

machine() {
  local cpu disk dev fs rot
  cpu="$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
  dev="$(df -P "$work" | awk 'NR == 2 { print $1 }')"
  fs="$(df -PT "$work" | awk 'NR == 2 { print $2 }')"
  rot="?"
  local base
  base="$(basename "$dev" 2>/dev/null | sed 's/[0-9]*$//;s/p$//')"
  [ -r "/sys/block/$base/queue/rotational" ] && rot="$(cat "/sys/block/$base/queue/rotational")"
  disk="$dev ($fs, rotational=$rot)"
  echo "machine: $(nproc) cores, ${cpu:-unknown CPU}, $(awk '/MemTotal/ { printf "%.0f GB", $2 / 1048576 }' /proc/meminfo) RAM, disk $disk, load $(cut -d' ' -f1-3 /proc/loadavg)"
}

no_exiftool="--set useExifToolForImages=false --set useExifToolForVideo=false"
summary=()
report() { summary+=("$1"); echo "$1"; }

echo "$(machine)"
echo "scratch: $work"
echo

# ---- 1 and 2: the corpus of realistic files ---------------------------------

if wants 1 || wants 2; then
  main_corpus="$(corpus "main-$files-$seed-$scale" --files "$files" --seed "$seed" --scale "$scale")"
  bytes=$(du -sb "$main_corpus" | awk '{ print $1 }')
fi

if wants 1; then
  echo "1. dry run against ExifTool's planning pass ($files files, $runs runs)"
  dest="$work/dest-dry"
  fresh "$dest"
  # Untimed warm-up of both (page cache, Perl modules).
  "$driver" run --dest "$dest" "$main_corpus" >>"$log" 2>&1
  exiftool -r -q -q -d "$dest/x/%Y/%m/%%f%%-c.%%e" '-testname<DateTimeOriginal' "$main_corpus" >>"$log" 2>&1 || true
  rm -f "$work/t.exiftool" "$work/t.dry" "$work/t.dry-noexif"
  for ((r = 1; r <= runs; r++)); do
    fresh "$dest"
    # ExifTool reports files without the tag as failures; that is not an error here.
    timed "$work/t.exiftool" bash -c 'exiftool -r -q -q -d "$1/%Y/%m/%%f%%-c.%%e" "-testname<DateTimeOriginal" "$2"; exit 0' _ "$dest" "$main_corpus"
    fresh "$dest"
    timed "$work/t.dry" "$driver" run --dest "$dest" "$main_corpus"
    if ((breakdown)); then
      fresh "$dest"
      timed "$work/t.dry-noexif" "$driver" run --dest "$dest" $no_exiftool "$main_corpus"
    fi
  done
  a=$(secs "$work/t.dry"); b=$(secs "$work/t.exiftool"); q=$(ratio "$a" "$b")
  cores_note=""
  (($(nproc) >= 4)) || cores_note=" (fewer than 4 cores: the target does not apply)"
  report "1. dry run ${a}s vs ExifTool ${b}s: ratio $q (target <= 0.5: $(verdict "$q" 0.5))$cores_note"
  ((breakdown)) && report "   the same dry run without ExifTool reads: $(secs "$work/t.dry-noexif")s"
  echo
fi

if wants 2; then
  echo "2. copy with verification against cp -r + sync + SHA-256 ($files files, $((bytes / 1048576)) MB, $runs runs)"
  dest="$work/dest-copy"
  rm -f "$work/t.cp" "$work/t.copy" "$work/t.copy-noexif"
  for ((r = 1; r <= runs; r++)); do
    fresh "$dest"
    timed "$work/t.cp" bash -c 'cp -r "$1" "$2/" && sync && find "$2" -type f -print0 | xargs -0 -r openssl dgst -sha256 >/dev/null' _ "$main_corpus" "$dest"
    fresh "$dest"
    timed "$work/t.copy" "$driver" run --dest "$dest" --set dryRun=false "$main_corpus"
    copied=$(find "$dest" -type f ! -name '_*' | wc -l)
    if ((copied < files * 9 / 10)); then
      echo "  only $copied files arrived in the destination (see $log)" >&2
    fi
    if ((breakdown)); then
      fresh "$dest"
      timed "$work/t.copy-noexif" "$driver" run --dest "$dest" --set dryRun=false $no_exiftool "$main_corpus"
    fi
  done
  rm -rf "$dest"
  a=$(secs "$work/t.copy"); b=$(secs "$work/t.cp"); q=$(ratio "$a" "$b")
  mbps=$(awk -v b="$bytes" -v s="$a" 'BEGIN { printf "%.0f", b / 1048576 / s }')
  report "2. copy+verify ${a}s (${mbps} MB/s) vs cp+sync+sha256 ${b}s: ratio $q (target <= 1.3: $(verdict "$q" 1.3))"
  ((breakdown)) && report "   the same copy without ExifTool reads: $(secs "$work/t.copy-noexif")s"
  echo
fi

# ---- 3: growth ------------------------------------------------------------------

if wants 3; then
  echo "3. dry run growth: $growth_small vs $growth_large tiny files ($growth_runs runs)"
  small="$(corpus "tiny-$growth_small-$seed" --files "$growth_small" --seed "$seed" --tiny)"
  large="$(corpus "tiny-$growth_large-$seed" --files "$growth_large" --seed "$seed" --tiny)"
  dest="$work/dest-growth"
  rm -f "$work/t.small" "$work/t.large"
  for ((r = 1; r <= growth_runs; r++)); do
    fresh "$dest"
    timed "$work/t.small" "$driver" run --dest "$dest" "$small"
    fresh "$dest"
    timed "$work/t.large" "$driver" run --dest "$dest" "$large"
  done
  rm -rf "$dest"
  ts=$(secs "$work/t.small"); tl=$(secs "$work/t.large"); q=$(ratio "$tl" "$ts")
  ms=$(peak "$work/t.small"); ml=$(peak "$work/t.large")
  per_file=$(awk -v a="$ms" -v b="$ml" -v n="$growth_small" -v m="$growth_large" \
    'BEGIN { printf "%.2f", (b - a) / (m - n) }')
  constant=$(awk -v a="$ms" -v p="$per_file" -v n="$growth_small" 'BEGIN { printf "%.0f", (a - p * n) / 1024 }')
  limit=$(awk -v n="$growth_small" -v m="$growth_large" 'BEGIN { printf "%.2f", 1.1 * m / n }')
  report "3. dry run ${ts}s at $growth_small, ${tl}s at $growth_large: ratio $q (target <= $limit: $(verdict "$q" "$limit"))"
  report "   peak memory $((ms / 1024)) MB and $((ml / 1024)) MB: ${per_file} KB per file + ${constant} MB (target < 1 KB per file: $(verdict "$per_file" 0.999))"
  echo
fi

# ---- 4: near-duplicate pairing ---------------------------------------------------

if wants 4; then
  echo "4. near-duplicate pairing of 100,000 hashes"
  listed=""
  [ -x "$micro" ] && listed="$("$micro" --benchmark_list_tests 2>/dev/null || true)"
  if grep -q '^BM_nearDuplicatePairs/100000$' <<<"$listed"; then
    # CSV rows: name,iterations,real_time,cpu_time,time_unit,...; one per repetition.
    t=$("$micro" --benchmark_filter='^BM_nearDuplicatePairs/100000$' --benchmark_repetitions="$runs" \
      --benchmark_format=csv 2>>"$log" | awk -F, '$1 == "\"BM_nearDuplicatePairs/100000\"" {
        v = $3; u = $5; if (u == "ns") v /= 1e9; else if (u == "us") v /= 1e6; else if (u == "ms") v /= 1e3
        printf "%.3f\n", v }' | median)
    report "4. near-duplicates of 100,000 hashes: ${t}s (target < 5 s: $(awk -v v="$t" 'BEGIN { print (v < 5) ? "met" : "MISSED" }'))"
  else
    report "4. near-duplicates: brindell-micro has no BM_nearDuplicatePairs (not built)"
  fi
  echo
fi

# ---- 5: memory of a move run and its undo ----------------------------------------

if wants 5; then
  echo "5. peak memory: dry run, copy run, move run and its undo of $moves tiny files"
  tiny="$(corpus "tiny-$moves-$seed" --files "$moves" --seed "$seed" --tiny)"
  src="$work/move-source"
  dest="$work/dest-move"
  rm -f "$work/t.mdry" "$work/t.mcopy" "$work/t.move" "$work/t.undo"
  fresh "$dest"
  timed "$work/t.mdry" "$driver" run --dest "$dest" "$tiny"
  # The copy goes elsewhere: a destination this account sorted into and
  # that is gone since is refused, so the move's must never have been one.
  fresh "$work/dest-copy-tiny"
  timed "$work/t.mcopy" "$driver" run --dest "$work/dest-copy-tiny" --set dryRun=false "$tiny"
  rm -rf "$work/dest-copy-tiny"
  # The move empties its source: it works on a copy, which the undo fills again.
  rm -rf "$src" "$dest"
  cp -a "$tiny" "$src"
  from=$(wc -l <"$log")
  timed "$work/t.move" "$driver" run --dest "$dest" --set dryRun=false --set moveOriginalsWhenReliable=true "$src"
  entries=$(tail -n +$((from + 1)) "$log" | grep -c -E '^✓ (Moved|Copied): ' || true)
  from=$(wc -l <"$log")
  timed "$work/t.undo" "$driver" undo --dest "$dest"
  tail -n +$((from + 1)) "$log" | grep -q '^Status: Undo complete' \
    || echo "  the undo did not reverse every file (see $log)" >&2
  rm -rf "$src" "$dest"
  per_file() { awk -v k="$1" -v n="$2" 'BEGIN { printf "%.2f", k / n }'; }
  md=$(peak "$work/t.mdry"); mc=$(peak "$work/t.mcopy"); mm=$(peak "$work/t.move"); mu=$(peak "$work/t.undo")
  report "5. peak memory, $moves tiny files: dry run $((md / 1024)) MB ($(per_file "$md" "$moves") KB per file), copy run $((mc / 1024)) MB ($(per_file "$mc" "$moves") KB per file, $(per_file $((mc - md)) "$moves") KB over the dry run), move run $((mm / 1024)) MB ($(per_file "$mm" "$moves") KB per file, $(per_file $((mm - md)) "$moves") KB over the dry run)"
  report "   its undo of $entries files: $((mu / 1024)) MB ($(per_file "$mu" "$entries") KB per file)"
  echo
fi

echo "== summary"
machine
for line in "${summary[@]}"; do echo "$line"; done

#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour
# sanitizers) and runs each for a bounded time over its seed corpus.
#
#   run_fuzzers.sh [SECONDS] [TARGET...]
#
# SECONDS defaults to 60 per target; TARGET names (date_parsers,
# undo_manifest, exiftool_json, options_text, xmp_sidecar, heif_layout)
# default to all.
# The build goes to $BRINDELL_FUZZ_BUILD (default: build-fuzz in the
# repository). New inputs found are kept in the build folder, never in the
# committed seed corpus. A crashing input is written to the build folder as
# crash-<target>-<hash>; the script exits non-zero when any target failed.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
seconds="${1:-60}"
shift || true
build="${BRINDELL_FUZZ_BUILD:-$repo/build-fuzz}"

# clang and its runtime libraries (libFuzzer, sanitizers) come from Debian.
need=()
command -v clang++ >/dev/null || need+=(clang)
compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null \
  || need+=(libclang-rt-14-dev)
if ((${#need[@]})); then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Installing: ${need[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "${BRINDELL_FUZZ_JOBS:-4}"

targets=("$@")
if ((${#targets[@]} == 0)); then
  for corpus in "$here"/corpus/*/; do targets+=("$(basename "$corpus")"); done
fi

export TZ=Europe/Berlin LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
failed=()
for target in "${targets[@]}"; do
  exe="$build/fuzz_$target"
  if [ ! -x "$exe" ]; then
    echo "no fuzz target named $target" >&2
    failed+=("$target")
    continue
  fi
  work="$build/corpus/$target"
  mkdir -p "$work"
  echo "== $target: ${seconds}s"
  if ! "$exe" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$build/crash-$target-" -print_final_stats=1 \
       "$work" "$here/corpus/$target" 2>"$build/$target.log"; then
    tail -n 40 "$build/$target.log" >&2
    failed+=("$target")
  else
    grep -E "^stat::(number_of_executed_units|new_units_added)" "$build/$target.log" || true
  fi
done

if ((${#failed[@]})); then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
echo "all fuzz targets ran clean"

#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (ctest). Exit code = tests' verdict.
#   scripts/test.sh            the normal build and all tests
#   scripts/test.sh asan       engine libraries and their tests under AddressSanitizer + UBSan
#   scripts/test.sh tsan       engine libraries and their tests under ThreadSanitizer
#   scripts/test.sh fuzz       every libFuzzer target, briefly, over its seed corpus
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

mode=${1:-default}
jobs=$(nproc)
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export QT_QPA_PLATFORM=offscreen

case "$mode" in
  default|asan|tsan)
    cmake --preset "$mode" >/dev/null
    dir=build; [[ $mode != default ]] && dir=build-$mode
    cmake --build "$dir" -j "$jobs"
    labels=()
    # Sanitizer runs cover the engines; tests that start external servers run in the normal build.
    [[ $mode != default ]] && labels=(-L core)
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" "${labels[@]}"
    ;;
  fuzz)
    cmake --preset fuzz >/dev/null
    cmake --build build-fuzz -j "$jobs"
    seconds=${QUILLO_FUZZ_SECONDS:-20}
    found=0
    for target in build-fuzz/fuzz/fuzz_*; do
      [[ -x $target ]] || continue
      found=1
      name=$(basename "$target")
      corpus=tests/fuzz/corpus/${name#fuzz_}
      work=$(mktemp -d)
      [[ -d $corpus ]] && cp -r "$corpus"/. "$work"/
      echo "fuzz: $name for ${seconds}s"
      "$target" -max_total_time="$seconds" -print_final_stats=0 "$work" >"$work.log" 2>&1 \
        || { tail -50 "$work.log"; echo "fuzz: $name FAILED"; exit 1; }
      rm -rf "$work" "$work.log"
    done
    [[ $found == 1 ]] || echo "fuzz: no targets built"
    ;;
  *) echo "usage: $0 [default|asan|tsan|fuzz]" >&2; exit 2 ;;
esac

#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (ctest). Exit code = tests' verdict.
#   scripts/test.sh            the normal build and all tests
#   scripts/test.sh asan       engine libraries and their tests under AddressSanitizer + UBSan
#   scripts/test.sh tsan       engine libraries and their tests under ThreadSanitizer
#   scripts/test.sh fuzz       every libFuzzer target, briefly, over its seed corpus
#   scripts/test.sh fuzz-grow  every target for longer (QUILLO_FUZZ_SECONDS, default 300); what it
#                              finds is merged into the seed corpus (tests/fuzz/corpus/<target>)
#   scripts/test.sh bench      every benchmark builds with the bench preset (none is run: they
#                              measure, by hand, see bench/README.md)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

mode=${1:-default}
jobs=$(nproc)
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
# Paths relative to the checkout in the cache's keys: a fresh clone elsewhere reuses what an earlier
# build of the same sources compiled.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
export QT_QPA_PLATFORM=offscreen
# QUILLO_UNITY_BUILD=ON compiles each target's sources in batches (CMake's unity build): a build
# from nothing takes a fraction of the time, as the Qt and test-framework headers are read once a
# batch. CI turns it on; without it a build keeps what it was configured with.
configure=()
[[ -n ${QUILLO_UNITY_BUILD:-} ]] && configure=(-DCMAKE_UNITY_BUILD="$QUILLO_UNITY_BUILD")

case "$mode" in
  default|asan|tsan)
    cmake --preset "$mode" "${configure[@]}" >/dev/null
    dir=build; [[ $mode != default ]] && dir=build-$mode
    labels=()
    # Sanitizer runs cover the engines; tests that start external servers run in the normal build.
    [[ $mode != default ]] && labels=(-L core)
    # ThreadSanitizer cannot see the atomics inside GStreamer that order its threads' hand-overs.
    [[ $mode == tsan ]] && labels+=(-LE threads)
    targets=()
    # A sanitizer run builds only what its tests run (and what that needs); all of it when a test
    # runs something the build cannot name.
    if [[ $mode != default ]] && list=$(python3 scripts/test-targets.py "$dir" "${labels[@]}") \
      && [[ -n $list ]]; then
      mapfile -t targets <<<"$list"
      targets=(--target "${targets[@]}")
    fi
    cmake --build "$dir" -j "$jobs" "${targets[@]}"
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" "${labels[@]}"
    ;;
  fuzz|fuzz-grow)
    cmake --preset fuzz "${configure[@]}" >/dev/null
    # The fuzz targets and what they link, not the tools the same libraries serve.
    cmake --build build-fuzz -j "$jobs" --target quillo_fuzzers
    default_seconds=20; [[ $mode == fuzz-grow ]] && default_seconds=300
    seconds=${QUILLO_FUZZ_SECONDS:-$default_seconds}
    found=0
    for target in build-fuzz/fuzz/fuzz_*; do
      [[ -x $target ]] || continue
      found=1
      name=$(basename "$target")
      corpus=tests/fuzz/corpus/${name#fuzz_}
      work=$(mktemp -d)
      [[ -d $corpus ]] && cp -r "$corpus"/. "$work"/
      echo "fuzz: $name for ${seconds}s"
      mkdir "$work.artifacts"
      "$target" -max_total_time="$seconds" -print_final_stats=0 -artifact_prefix="$work.artifacts/" \
        "$work" >"$work.log" 2>&1 \
        || { tail -50 "$work.log"; echo "fuzz: $name FAILED"; exit 1; }
      # A crash report from a child process (forked by the code under test) does not end the
      # fuzzer but leaves its file: that is a failure too.
      if [[ -n $(ls -A "$work.artifacts") ]]; then
        ls "$work.artifacts" | head; echo "fuzz: $name left crash files"; exit 1
      fi
      # A fuzzer that ends with a single input sees no coverage of the code it feeds: every
      # input looks alike to it, so it never keeps a second one.
      kept=$(grep -o 'corp: [0-9]*' "$work.log" | tail -1 | tr -dc 0-9)
      if [[ ${kept:-0} -le 1 ]]; then
        tail -20 "$work.log"; echo "fuzz: $name kept ${kept:-no} input(s): no coverage feedback"; exit 1
      fi
      if [[ $mode == fuzz-grow ]]; then
        mkdir -p "$corpus"
        "$target" -merge=1 "$corpus" "$work" >"$work.log" 2>&1 \
          || { tail -20 "$work.log"; echo "fuzz: merging into $corpus FAILED"; exit 1; }
        echo "fuzz: $corpus now holds $(ls "$corpus" | wc -l) inputs"
      fi
      rm -rf "$work" "$work.log" "$work.artifacts"
    done
    [[ $found == 1 ]] || echo "fuzz: no targets built"
    ;;
  bench)
    cmake --preset bench "${configure[@]}" >/dev/null
    cmake --build build-bench -j "$jobs"
    ;;
  *) echo "usage: $0 [default|asan|tsan|fuzz|fuzz-grow|bench]" >&2; exit 2 ;;
esac

#!/usr/bin/env bash
# Instructions per message of each codec under callgrind (stable on a shared machine).
#   bench/sip/callgrind.sh [path/to/sip_codec_bench] [rounds]
set -euo pipefail
bench=${1:-build-bench/bench/sip/sip_codec_bench}
rounds=${2:-200}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
declare -A ir
for mode in decode roundtrip; do
  for codec in ours sofia osip; do
    out="$tmp/$codec.$mode.out"
    valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out" \
      "$bench" --count "$codec" "$mode" "$rounds" >/dev/null 2>&1
    total=$(awk '/^summary:/ {print $2}' "$out")
    ir[$codec.$mode]=$(( total / (rounds * 5) ))
  done
  printf '%-10s instructions/message: ours %7d  sofia-sip %7d  osip2 %7d  sofia-sip/ours %5.2fx  osip2/ours %5.2fx\n' \
    "$mode" "${ir[ours.$mode]}" "${ir[sofia.$mode]}" "${ir[osip.$mode]}" \
    "$(awk -v a="${ir[sofia.$mode]}" -v b="${ir[ours.$mode]}" 'BEGIN {print a / b}')" \
    "$(awk -v a="${ir[osip.$mode]}" -v b="${ir[ours.$mode]}" 'BEGIN {print a / b}')"
done

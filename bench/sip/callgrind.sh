#!/usr/bin/env bash
# Instructions per message of each codec under callgrind (stable on a shared machine).
#   bench/sip/callgrind.sh [path/to/sip_codec_bench] [rounds]
# decode-all is ours with every header parsed, set against the peers' decode (they have no
# on-demand form); see SipCodecBench.cpp for what each side does per message.
set -euo pipefail
bench=${1:-build-bench/bench/sip/sip_codec_bench}
rounds=${2:-200}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
count() {  # codec mode -> instructions per message
  local out="$tmp/$1.$2.out"
  valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out" \
    "$bench" --count "$1" "$2" "$rounds" >/dev/null 2>&1
  echo $(( $(awk '/^summary:/ {print $2}' "$out") / (rounds * 5) ))
}
declare -A ir
for mode in decode roundtrip; do
  for codec in ours sofia osip; do
    ir[$codec.$mode]=$(count "$codec" "$mode")
  done
done
ir[ours.decode-all]=$(count ours decode-all)
ir[sofia.decode-all]=${ir[sofia.decode]}
ir[osip.decode-all]=${ir[osip.decode]}
for mode in decode decode-all roundtrip; do
  printf '%-10s instructions/message: ours %7d  sofia-sip %7d  osip2 %7d  sofia-sip/ours %5.2fx  osip2/ours %5.2fx\n' \
    "$mode" "${ir[ours.$mode]}" "${ir[sofia.$mode]}" "${ir[osip.$mode]}" \
    "$(awk -v a="${ir[sofia.$mode]}" -v b="${ir[ours.$mode]}" 'BEGIN {print a / b}')" \
    "$(awk -v a="${ir[osip.$mode]}" -v b="${ir[ours.$mode]}" 'BEGIN {print a / b}')"
done

#!/usr/bin/env bash
# Instructions per packet of a two-way call in the voice engine, under callgrind (stable on a
# shared machine, unlike CPU time). Only the measured window is instrumented; a packet is one
# 20 ms packet sent by one side and received by the other.
#   bench/media/callgrind.sh [path/to/sonarel_call_profile] [seconds] [codec]
set -euo pipefail
profile=${1:-build-bench/bench/media/sonarel_call_profile}
seconds=${2:-5}
codec=${3:-PCMU}
tmp=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$tmp"' EXIT
valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$tmp/out" \
  "$profile" "$seconds" "$codec" >"$tmp/log" 2>/dev/null
cat "$tmp/log"
packets=$(awk '/^packets:/ {print $2}' "$tmp/log")
total=$(awk '/^totals:/ {print $2}' "$tmp/out")
echo "instructions per packet (sent and received): $((total / packets))"
echo "heaviest functions, inclusive (callgrind_annotate --inclusive=yes $tmp/out for all):"
callgrind_annotate --inclusive=yes "$tmp/out" 2>/dev/null | grep -E '^ *[0-9,]+ ' | sed -n '2,16p'

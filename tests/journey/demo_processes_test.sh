#!/usr/bin/env bash
# The demo's processes (scripts/demo/processes.sh): its virtual X server admits only clients with
# its cookie, and ending a server ends everything it forked, also a worker that blocks INT and TERM.
set -uo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/demo/processes.sh
source scripts/demo/processes.sh

work=$(mktemp -d)
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
cleanup() {
  [[ -n ${xserver_pid:-} ]] && stop "$xserver_pid" group
  [[ -n ${leader:-} ]] && stop "$leader" group
  rm -rf "$work"
}
trap cleanup EXIT

# --- the X server: who may connect ---------------------------------------------------------------
unset DISPLAY XAUTHORITY
mkdir -m 0700 "$work/x"
start_private_xserver "$work/x" || { cat "$work/x/xserver.log"; fail "the X server did not start"; exit 1; }
[[ $(stat -c %a "$XAUTHORITY") == 600 ]] || fail "the cookie file $XAUTHORITY is open to others"
xdpyinfo >/dev/null 2>&1 || fail "a client with the cookie was refused"
: >"$work/empty"
(umask 077 && : >"$work/wrong")
xauth -q -f "$work/wrong" add "$DISPLAY" MIT-MAGIC-COOKIE-1 "$(mcookie)"
strangers=(
  "no cookie file:env -u XAUTHORITY HOME=$work/nohome"
  "an empty cookie file:env XAUTHORITY=$work/empty"
  "another cookie:env XAUTHORITY=$work/wrong"
)
for row in "${strangers[@]}"; do
  # shellcheck disable=SC2086 # the row's command is words
  if ${row#*:} xdpyinfo >/dev/null 2>&1; then
    fail "a client with ${row%%:*} was let in"
  fi
done
display=${DISPLAY#:}
stop "$xserver_pid" group
[[ ! -e /tmp/.X11-unix/X$display ]] || fail "the X server's socket is left after its stop"
xserver_pid=""

# --- ending a server ends its workers ------------------------------------------------------------
# A server that forks a worker blocking INT and TERM, and ends itself on TERM.
start_group bash -c '(trap "" INT TERM; exec sleep 300) & echo $! >"$0"; wait' "$work/worker.pid"
leader=$!
for ((i = 0; i < 100; i++)); do [[ -s $work/worker.pid ]] && break; sleep 0.1; done
worker=$(cat "$work/worker.pid")
kill -0 "$worker" 2>/dev/null || fail "the worker did not start"
stop "$leader" group
leader=""
for ((i = 0; i < 50; i++)); do kill -0 "$worker" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$worker" 2>/dev/null; then
  fail "the server's worker outlived its stop"
  kill -KILL "$worker"
fi

((failures == 0)) && echo "demo processes: passed"
exit $((failures > 0))

#!/usr/bin/env bash
# The demo's processes (scripts/demo/processes.sh): its virtual X server admits only clients with
# its cookie, which no command line shows, and a stop that comes while the server starts ends it;
# ending a server ends everything it forked, also a worker that blocks INT and TERM.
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
  stop_groups
  [[ -n ${poller:-} ]] && kill "$poller" 2>/dev/null
  [[ -n ${starter:-} ]] && kill -KILL "$starter" 2>/dev/null
  [[ -s $work/fake-xvfb.pid ]] && kill -KILL "$(cat "$work/fake-xvfb.pid")" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Waits up to $1 seconds for the command $2... to succeed.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}
# True when the process $1 has ended (a zombie has).
ended() {
  [[ ! -e /proc/$1 ]] || [[ $(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) == Z ]]
}

# --- the X server: who may connect, and who may read its cookie ----------------------------------
unset DISPLAY XAUTHORITY
mkdir -m 0700 "$work/x" "$work/bin"
# Another user of the machine reads every command line while the server starts. xauth takes its
# time here, as on a busy machine, so that none of its commands slips between two looks.
cat >"$work/bin/xauth" <<SCRIPT
#!/bin/sh
sleep 0.5
exec $(command -v xauth) "\$@"
SCRIPT
chmod +x "$work/bin/xauth"
python3 tests/journey/cmdline_poller.py "$work/seen" "$work/seen.ready" "$work/seen.stop" &
poller=$!
wait_for 30 test -e "$work/seen.ready" || fail "the command line poller did not start"
PATH=$work/bin:$PATH start_private_xserver "$work/x" || {
  cat "$work/x/xserver.log"
  fail "the X server did not start"
  exit 1
}
: >"$work/seen.stop"
wait "$poller"
poller=""
cookie=$(xauth -f "$XAUTHORITY" list | awk '{print $3}')
[[ $cookie =~ ^[0-9a-f]{32}$ ]] || fail "no cookie in $XAUTHORITY: '$cookie'"
grep -q xauth "$work/seen" || fail "the poller saw no command line of xauth: it looked at nothing"
if grep -F -q -- "$cookie" "$work/seen"; then
  fail "the cookie was on a command line: $(grep -F -- "$cookie" "$work/seen" | head -n 1)"
fi
[[ $(xauth -f "$work/x/xserver.auth" list | awk '{print $3}') == "$cookie" ]] ||
  fail "the server was given another cookie than its clients"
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
stop_groups
[[ ! -e /tmp/.X11-unix/X$display ]] || fail "the X server's socket is left after its stop"

# --- a stop while the X server starts ------------------------------------------------------------
# A script such as scripts/run.sh, stopped (Ctrl-C) while it waits for the server's display number:
# here a server that never tells it, so that the stop surely comes during that wait.
mkdir -m 0700 "$work/x2"
cat >"$work/bin/Xvfb" <<SCRIPT
#!/bin/sh
echo \$\$ >"$work/fake-xvfb.pid"
exec sleep 300
SCRIPT
chmod +x "$work/bin/Xvfb"
# A command started with & here ignores INT, which a script run from a terminal does not.
PATH=$work/bin:$PATH env --default-signal=INT bash -c 'source scripts/demo/processes.sh
  trap stop_groups EXIT
  trap "exit 130" INT
  start_private_xserver "$1"' starter "$work/x2" >"$work/starter.log" 2>&1 &
starter=$!
if wait_for 30 test -s "$work/fake-xvfb.pid"; then
  xvfb=$(cat "$work/fake-xvfb.pid")
  kill -INT "$starter"
  if wait_for 30 ended "$starter"; then
    wait "$starter"
    status=$?
    ((status == 130)) || fail "the script ended with $status, not by its Ctrl-C trap: $(cat "$work/starter.log")"
  else
    fail "the script did not end on Ctrl-C"
  fi
  wait_for 10 ended "$xvfb" || fail "the X server outlived a stop during its start: $(cat "$work/starter.log")"
else
  fail "the X server was not started: $(cat "$work/starter.log")"
fi

# --- ending a server ends its workers ------------------------------------------------------------
# A server that forks a worker blocking INT and TERM, and ends itself on TERM.
start_group bash -c '(trap "" INT TERM; exec sleep 300) & echo $! >"$0"; wait' "$work/worker.pid"
wait_for 30 test -s "$work/worker.pid"
worker=$(cat "$work/worker.pid")
kill -0 "$worker" 2>/dev/null || fail "the worker did not start"
stop_groups
for ((i = 0; i < 50; i++)); do kill -0 "$worker" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$worker" 2>/dev/null; then
  fail "the server's worker outlived its stop"
  kill -KILL "$worker"
fi

((failures == 0)) && echo "demo processes: passed"
exit $((failures > 0))

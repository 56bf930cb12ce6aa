#!/usr/bin/env bash
# Runs a second copy of Quillo beside the running demo (scripts/run.sh), for logging in as the
# demo's second user: the demo's servers, screen and sound server, and a home of its own inside
# the demo's folder (settings, data folder, single-instance lock), so that it never touches the
# first copy's files and goes away with the demo. Arguments go to the program, as with run.sh.
# It builds nothing: the demo built the program.
set -euo pipefail
cd "$(dirname "$0")/.."

say() { echo "second-copy: $*"; }

# The folder of the newest demo of this user that still runs. The demo folders live where anyone
# may write (/tmp): only a real folder of ours that no one else can enter, holding a file of ours
# that no one else can read, is trusted; a folder left by a demo that was killed is passed over.
find_demo() {
  local dir env pid newest=""
  for dir in "${TMPDIR:-/tmp}"/quillo-demo.*; do
    env=$dir/demo.env
    [[ -d $dir && ! -L $dir && -O $dir && $(stat -c %a "$dir") == 700 ]] || continue
    [[ -f $env && ! -L $env && -O $env && $(stat -c %a "$env") == 600 ]] || continue
    pid=$(sed -n 's/^demo_pid=\([0-9]\{1,10\}\)$/\1/p' "$env")
    [[ -n $pid ]] || continue
    kill -0 "$pid" 2>/dev/null || continue
    [[ $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null) == *run.sh* ]] || continue
    if [[ -z $newest || $env -nt $newest/demo.env ]]; then
      newest=$dir
    fi
  done
  [[ -n $newest ]] && echo "$newest"
}

if ! demo=$(find_demo); then
  say "no demo runs for $(id -un) in ${TMPDIR:-/tmp}: start scripts/run.sh first" >&2
  exit 1
fi
if [[ ! -x build/app/quillo ]]; then
  say "build/app/quillo is missing: scripts/run.sh builds it" >&2
  exit 1
fi

# scripts/run.sh stops the copy that holds the lock in this home when the demo ends.
home=$demo/second
(umask 077 && mkdir -p "$home/run")
# shellcheck source=/dev/null
source "$demo/demo.env"
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
  XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$home/run QUILLO_DATA_DIR=$home/data
say "joining the demo in $demo (this copy's home: $home)"
exec build/app/quillo "$@"

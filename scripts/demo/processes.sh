# What scripts/run.sh starts and how it ends it (sourced): every server in a process group of its
# own, ended as a whole, and a virtual X server that only the holders of its cookie may use.

started_groups=() # the groups start_group started, in order; stop_groups ends them

# Starts a command in the background as the leader of a session and process group of its own:
# whatever it forks stays in the group (a terminal's Ctrl-C reaches only the script, which ends
# the groups in order). The leader's pid, which is the group's id, is in $! and joins
# started_groups at once: an INT or TERM that comes in between waits until it has joined, so that
# whatever the script started is ended by its trap.
start_group() {
  local traps deferred=""
  traps=$(trap -p INT TERM)
  trap 'deferred=INT' INT
  trap 'deferred=TERM' TERM
  setsid "$@" &
  started_groups+=("$!")
  trap - INT TERM
  eval "$traps"
  if [[ -n $deferred ]]; then kill -s "$deferred" "$$"; fi
}

# Ends every group of start_group's, the last started first.
stop_groups() {
  local i
  for ((i = ${#started_groups[@]} - 1; i >= 0; i--)); do stop "${started_groups[i]}" group; done
  started_groups=()
}

# Ends the process $1: asks it to end, asks again after two seconds (baresip only hurries on the
# second request), and kills it after four. With "group" as $2, $1 leads a group of start_group's,
# and once the leader is gone whatever is left of the group is killed too (a worker that blocks INT
# and TERM, as kamailio's may).
stop() {
  local i
  if kill "$1" 2>/dev/null; then
    for ((i = 0; i < 40; i++)); do
      kill -0 "$1" 2>/dev/null || break
      ((i == 20)) && kill "$1" 2>/dev/null
      sleep 0.1
    done
  fi
  if [[ ${2:-} == group ]]; then
    kill -KILL -- "-$1" 2>/dev/null || true
  else
    kill -KILL "$1" 2>/dev/null || true
  fi
  wait "$1" 2>/dev/null || true
}

# A virtual X server of its own in the folder $1 (its log, display number and cookies go there), as
# xvfb-run starts one: it admits only clients that show its random cookie, which is written to the
# private file $1/xauthority. Exports DISPLAY and XAUTHORITY. The server is in started_groups from
# its start on: also when it fails, or a signal ends the wait for its display number.
# False when the server did not come up within ten seconds.
start_private_xserver() {
  local folder=$1 cookie i
  cookie=$(mcookie)
  (
    umask 077
    : >"$folder/xserver.auth"
    : >"$folder/xauthority"
  )
  # The server takes every cookie of its file, whatever display it is written for; a client picks
  # the one of its display, written once the server has told its number.
  add_cookie "$folder/xserver.auth" :0 "$cookie"
  start_group Xvfb -displayfd 3 -auth "$folder/xserver.auth" -screen 0 1280x800x24 -nolisten tcp \
    3>"$folder/xserver.display" >"$folder/xserver.log" 2>&1
  for ((i = 0; i < 100; i++)); do
    grep -q '[0-9]' "$folder/xserver.display" 2>/dev/null && break
    sleep 0.1
  done
  grep -q '[0-9]' "$folder/xserver.display" 2>/dev/null || return 1
  DISPLAY=":$(head -n 1 "$folder/xserver.display")"
  add_cookie "$folder/xauthority" "$DISPLAY" "$cookie"
  export DISPLAY XAUTHORITY=$folder/xauthority
}

# Writes the cookie $3 for the display $2 into the file $1. xauth reads it on its standard input:
# a command line is open to every user of the machine (/proc/PID/cmdline), and with the cookie
# anyone may use the screen.
add_cookie() {
  printf 'add %s MIT-MAGIC-COOKIE-1 %s\n' "$2" "$3" | xauth -q -f "$1" source -
}

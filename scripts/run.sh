#!/usr/bin/env bash
# Installs what is missing, builds, and runs Quillo against a local demo operator on loopback:
# the simulated web back end (opsim), kamailio as the SIP registrar, coturn as the STUN server,
# prosody as the XMPP server and a phone at number 10099 (baresip) that answers every call with a
# tone. Demo accounts: 10000001 / 13800000001 / "quillo1" and 10000002 / 13800000002 / "quillo2".
# Everything it starts (and its logs folder) is gone when the program ends or on Ctrl-C.
# scripts/second-copy.sh runs a second copy of the program beside it, which ends with it too.
# With QUILLO_WEB_PRIMARY set, the program runs against that operator instead and nothing starts.
# QUILLO_BUILD_JOBS limits the build's parallel jobs (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

peer_user=10099
peer_password=quillopeer

# shellcheck source=scripts/demo/processes.sh
source scripts/demo/processes.sh

# Every server and the program lead process groups of their own (start_group), stopped in reverse
# order of their start by stop_groups.
work=$(mktemp -d "${TMPDIR:-/tmp}/quillo-demo.XXXXXX")
# A second copy (scripts/second-copy.sh) keeps its home in the work folder: it ends with the demo.
# While it runs, the single-instance lock there is held and names it.
stop_second_copy() {
  local lock=$work/second/run/Quillo_Ex.lock pid
  if [[ -f $lock ]] && ! flock -n -s "$lock" true 2>/dev/null; then
    pid=$(head -n 1 "$lock" 2>/dev/null || true)
    if [[ $pid =~ ^[0-9]+$ ]]; then stop "$pid"; fi
  fi
}
cleanup() {
  # A second Ctrl-C while the servers stop would leave the rest running: every stop ends within
  # seconds by itself.
  trap - EXIT
  trap '' INT TERM
  stop_second_copy
  # The program first, also after it ended by itself: what it started goes with it.
  stop_groups
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

say() { echo "run: $*"; }

bash scripts/setup.sh
say "building (log: $work/build.log)"
if ! { cmake --preset default && cmake --build build -j "${QUILLO_BUILD_JOBS:-$(nproc)}" --target quillo opsim; } \
  >"$work/build.log" 2>&1; then
  tail -n 40 "$work/build.log" >&2
  say "the build failed" >&2
  exit 1
fi

# A free port on 127.0.0.1 (udp or tcp); with "pair", port+1 is free too (udp and tcp).
free_port() {
  python3 - "$1" "${2:-}" <<'PY'
import socket, sys
kind = socket.SOCK_DGRAM if sys.argv[1] == "udp" else socket.SOCK_STREAM
def free(k, port):
    s = socket.socket(socket.AF_INET, k)
    try:
        s.bind(("127.0.0.1", port)); return True
    except OSError:
        return False
    finally:
        s.close()
for _ in range(200):
    s = socket.socket(socket.AF_INET, kind); s.bind(("127.0.0.1", 0)); port = s.getsockname()[1]
    s.close()
    if sys.argv[2] != "pair" or (port < 65535 and all(
            free(k, p) for k in (socket.SOCK_DGRAM, socket.SOCK_STREAM) for p in (port, port + 1))):
        print(port); sys.exit(0)
sys.exit("no free port on 127.0.0.1")
PY
}

# Waits up to $2 seconds for the text $3 in the file $1.
wait_for_text() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    grep -q -- "$3" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# Stops the run when a server it just started has already ended.
check_alive() {
  if ! kill -0 "$2" 2>/dev/null; then
    tail -n 20 "$work/$1.log" >&2 || true
    say "$1 did not start (log above)" >&2
    exit 1
  fi
}

if [[ -z ${QUILLO_WEB_PRIMARY:-} ]]; then
  sip_port=$(free_port udp)
  stun_port=$(free_port udp pair)
  xmpp_port=$(free_port tcp)
  web_port=$(free_port tcp)
  control_port=$(free_port tcp)
  peer_sip_port=$(free_port udp pair)
  peer_rtp_port=$(free_port udp pair)

  sed -e "s/@ADDR@/127.0.0.1/; s/@PORT@/$sip_port/; s/@MAXEXP@/3600/; s/@OPSIM@/127.0.0.1:$control_port/" \
    scripts/demo/kamailio.cfg.in >"$work/kamailio.cfg"
  mkdir -p "$work/kamailio"
  # kamailio forks its workers: they are in its group.
  start_group kamailio -f "$work/kamailio.cfg" -DD -E -Y "$work/kamailio" -P "$work/kamailio/k.pid" -m 64 -M 8 \
    >"$work/kamailio.log" 2>&1
  kamailio_pid=$!

  start_group turnserver -n --stun-only -L 127.0.0.1 -L 127.0.0.2 -p "$stun_port" --no-cli --no-tls --no-dtls \
    --log-file stdout --simple-log --pidfile "$work/turn.pid" --db "$work/turndb" >"$work/turn.log" 2>&1

  have_xmpp=0
  if command -v prosody >/dev/null && command -v prosodyctl >/dev/null; then
    have_xmpp=1
    mkdir -p "$work/prosody/certs" "$work/prosody/data"
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
      -addext subjectAltName=IP:127.0.0.1 -keyout "$work/prosody/certs/server.key" \
      -out "$work/prosody/certs/server.crt" >/dev/null 2>&1
    # The community directory: people to find and add (IM numbers have eight digits).
    printf 'user\tnick\tname\temail\tregion\tlocalcity\tsex\tageid\n' >"$work/prosody/search.tsv"
    for i in 1 2 3 4 5 6 7 8; do
      printf '2000000%s\t朋友%s\t\tfriend%s@example.com\t%s\t%s\t%s\t%s\n' "$i" "$i" "$i" \
        "$( ((i % 2)) && echo 广东 || echo 北京)" "$( ((i % 2)) && echo 深圳 || echo 北京)" $((i % 2)) $((i % 4)) \
        >>"$work/prosody/search.tsv"
    done
    # The account desk, where opsim makes each sign-up's XMPP account (loopback, with a token).
    accounts_port=$(free_port tcp)
    accounts_token=$(openssl rand -hex 16)
    # sed reads the token from a file of this folder: a command line is open to every user.
    printf 's/^VirtualHost/quillo_accounts_token = "%s"\\nVirtualHost/\n' "$accounts_token" \
      >"$work/prosody/token.sed"
    sed -e "s#@WORK@#$work/prosody#g; s/@HOST@/127.0.0.1/g; s/@PORT@/$xmpp_port/g" \
      -e "s#@PLUGINS@#$root/tests/peers/prosody/modules#g; s#@FIXTURE@#$work/prosody/search.tsv#g" \
      -e "s/^http_ports = { }/http_ports = { $accounts_port }\nhttp_interfaces = { \"127.0.0.1\" }/" \
      -e "s/\"quillo_search\";/\"quillo_search\"; \"quillo_accounts\";/" -f "$work/prosody/token.sed" \
      tests/peers/prosody/prosody.cfg.lua.in >"$work/prosody/prosody.cfg.lua"
    for account in 10000001:quillo1 10000002:quillo2; do
      prosodyctl --config "$work/prosody/prosody.cfg.lua" register "${account%%:*}" 127.0.0.1 "${account#*:}" \
        >>"$work/prosody.log" 2>&1
    done
    # The two demo accounts are friends: each has the other in its roster, subscribed both ways.
    host_dir=$(find "$work/prosody/data" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    mkdir -p "$host_dir/roster"
    for pair in 10000001:10000002 10000002:10000001; do
      printf 'return {\n\t["%s@127.0.0.1"] = { subscription = "both"; groups = {}; };\n};\n' "${pair#*:}" \
        >"$host_dir/roster/${pair%%:*}.dat"
    done
    start_group prosody --config "$work/prosody/prosody.cfg.lua" >>"$work/prosody.log" 2>&1
    export QUILLO_TRUST_CA="$work/prosody/certs/server.crt"
  fi

  im_accounts=()
  if [[ $have_xmpp == 1 ]]; then
    im_accounts=(--xmpp-accounts "http://127.0.0.1:$accounts_port/quillo_accounts/account")
  fi
  OPSIM_XMPP_ACCOUNTS_TOKEN=${accounts_token:-} start_group build/tools/opsim/opsim \
    --listen "127.0.0.1:$web_port" --listen "127.0.0.2:$web_port" --control "127.0.0.1:$control_port" \
    --sip "127.0.0.1:$sip_port" --sip-alt "127.0.0.1:$sip_port" --xmpp "127.0.0.1:$xmpp_port" "${im_accounts[@]}" \
    >"$work/opsim.log" 2>&1

  # The answering phone: a 440 Hz beep, one second on and one off, for ten minutes of call.
  mkdir -p "$work/peer"
  sox -q -n -r 8000 -c 1 -b 16 "$work/peer/tone.wav" synth 1 sine 440 vol 0.4 pad 0 1 repeat 299
  sed -e "s/@SIP@/$peer_sip_port/; s/@DNS@/$(free_port udp)/; s#@WAV@#$work/peer/tone.wav#" \
    -e "s/@RTP@/$peer_rtp_port/; s/@RTP_HI@/$((peer_rtp_port + 1))/" \
    scripts/demo/peer-config.in >"$work/peer/config"
  sed -e "s/@USER@/$peer_user/; s/@REGISTRAR@/$sip_port/; s/@PASSWORD@/$peer_password/" \
    scripts/demo/peer-accounts.in >"$work/peer/accounts"
  check_alive kamailio "$kamailio_pid"
  start_group baresip -f "$work/peer" </dev/null >"$work/peer.log" 2>&1
  peer_pid=$!

  for ((i = 0; i < 100; i++)); do
    (exec 3<>"/dev/tcp/127.0.0.1/$web_port") 2>/dev/null && break
    sleep 0.1
  done
  if ! wait_for_text "$work/peer.log" 10 "200 OK"; then
    check_alive peer "$peer_pid"
    say "warning: the phone at $peer_user has not registered yet (log: $work/peer.log)" >&2
  fi

  export QUILLO_WEB_PRIMARY="127.0.0.1:$web_port" QUILLO_WEB_BACKUP="127.0.0.2:$web_port"
  export QUILLO_LOCAL_IP=127.0.0.1 QUILLO_STUN_PORT="$stun_port"
  cat <<EOF

  Quillo demo: every server runs on loopback and stops when Quillo ends (or on Ctrl-C).
    Log in with   10000001 (or 13800000001), password quillo1
    second user   10000002 (or 13800000002), password quillo2
    Call          $peer_user: a phone that answers at once and plays a beep
    Second copy   $root/scripts/second-copy.sh  (in another terminal, to log in as the second user)
    Servers       operator 127.0.0.1:$web_port, SIP udp 127.0.0.1:$sip_port, STUN udp 127.0.0.1:$stun_port$(
    [[ $have_xmpp == 1 ]] && echo ", XMPP 127.0.0.1:$xmpp_port")
    Logs          $work (removed at the end)

EOF
fi

if [[ -z ${XDG_RUNTIME_DIR:-} ]]; then
  mkdir -m 0700 "$work/runtime"
  export XDG_RUNTIME_DIR="$work/runtime"
fi

if ! pactl info >/dev/null 2>&1; then
  # No sound server: a silent one, so that calls still have audio devices to open.
  mkdir -p "$work/pulse/runtime"
  sed -e "s#@SOCKET@#$work/pulse/native#" scripts/demo/pulse.pa.in >"$work/pulse/default.pa"
  XDG_RUNTIME_DIR="$work/pulse/runtime" HOME="$work/pulse" start_group pulseaudio --daemonize=no --system=false \
    --exit-idle-time=-1 -n -F "$work/pulse/default.pa" --use-pid-file=false --log-target=stderr \
    >"$work/pulse.log" 2>&1
  export PULSE_SERVER="unix:$work/pulse/native"
  for ((i = 0; i < 50; i++)); do [[ -S $work/pulse/native ]] && break; sleep 0.1; done
  say "no sound server: a silent one runs for this session (calls connect, nothing is heard here)"
fi

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} && -z ${QT_QPA_PLATFORM:-} ]]; then
  # No display: a virtual X server of our own, stopped with the rest. Other users of this machine
  # see the demo's passwords typed on it: only who has its cookie ($XAUTHORITY) may connect.
  mkdir -m 0700 "$work/x"
  if ! start_private_xserver "$work/x"; then
    cat "$work/x/xserver.log" >&2
    say "Xvfb did not start" >&2
    exit 1
  fi
  say "no display: Quillo runs on a virtual X server at DISPLAY=$DISPLAY (XAUTHORITY=$XAUTHORITY)"
  if command -v trayer >/dev/null; then
    # A system tray, so that the program's tray icon has a place there as on a desktop.
    start_group trayer --edge bottom --align right --widthtype pixel --width 120 --heighttype pixel --height 28 \
      --transparent false --tint 0x808080 >"$work/trayer.log" 2>&1
    sleep 1
  fi
fi

# What a second copy of Quillo needs to join this run, for scripts/second-copy.sh: the servers, the
# screen and the sound server. That copy has a HOME and XDG_RUNTIME_DIR of its own, so what is
# found through them here is written out as found. Private: it names the demo's addresses.
write_demo_env() {
  local name
  local -A found=()
  if [[ -n ${DISPLAY:-} && -z ${XAUTHORITY:-} && -f ${HOME:-/nonexistent}/.Xauthority ]]; then
    found[XAUTHORITY]=$HOME/.Xauthority
  fi
  if [[ -n ${WAYLAND_DISPLAY:-} && $WAYLAND_DISPLAY != /* ]]; then
    found[WAYLAND_DISPLAY]=$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY
  fi
  if [[ -z ${PULSE_SERVER:-} && -S $XDG_RUNTIME_DIR/pulse/native ]]; then
    found[PULSE_SERVER]=unix:$XDG_RUNTIME_DIR/pulse/native
  fi
  (
    umask 077
    {
      echo "demo_pid=$$"
      for name in QUILLO_WEB_PRIMARY QUILLO_WEB_BACKUP QUILLO_LOCAL_IP QUILLO_STUN_PORT QUILLO_TRUST_CA \
        DISPLAY WAYLAND_DISPLAY XAUTHORITY QT_QPA_PLATFORM PULSE_SERVER; do
        if [[ -n ${found[$name]:-${!name:-}} ]]; then
          printf 'export %s=%q\n' "$name" "${found[$name]:-${!name}}"
        fi
      done
    } >"$work/demo.env.new"
  )
  mv "$work/demo.env.new" "$work/demo.env"
}
write_demo_env

# Quillo runs in the background so that a signal to this script reaches the trap at once.
start_group build/app/quillo "$@"
app_pid=$!
status=0
wait "$app_pid" || status=$?
exit "$status"

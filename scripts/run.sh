#!/usr/bin/env bash
# Installs what is missing, builds, and runs Quillo against a local demo operator on loopback:
# the simulated web back end (opsim), kamailio as the SIP registrar, coturn as the STUN server and
# prosody as the XMPP server, with the demo accounts 10001 / 13800000001 / "quillo1" and
# 10002 / 13800000002 / "quillo2". Everything it starts is stopped when the program ends.
# With QUILLO_WEB_PRIMARY set, the program runs against that operator instead and nothing starts.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build build -j "$(nproc)"

pids=()
work=$(mktemp -d "${TMPDIR:-/tmp}/quillo-demo.XXXXXX")
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# A free port on 127.0.0.1 (udp or tcp); for udp with "pair", port+1 is free too.
free_port() {
  python3 - "$1" "${2:-}" <<'PY'
import socket, sys
kind = socket.SOCK_DGRAM if sys.argv[1] == "udp" else socket.SOCK_STREAM
while True:
    s = socket.socket(socket.AF_INET, kind); s.bind(("127.0.0.1", 0)); port = s.getsockname()[1]
    if sys.argv[2] != "pair":
        print(port); break
    t = socket.socket(socket.AF_INET, kind)
    try:
        t.bind(("127.0.0.1", port + 1)); print(port); break
    except OSError:
        pass
    finally:
        t.close(); s.close()
PY
}

if [[ -z ${QUILLO_WEB_PRIMARY:-} ]]; then
  sip_port=$(free_port udp)
  stun_port=$(free_port udp pair)
  xmpp_port=$(free_port tcp)
  web_port=$(free_port tcp)

  sed -e "s/@ADDR@/127.0.0.1/; s/@PORT@/$sip_port/; s/@MAXEXP@/3600/" \
    scripts/demo/kamailio.cfg.in >"$work/kamailio.cfg"
  mkdir -p "$work/kamailio"
  kamailio -f "$work/kamailio.cfg" -DD -E -Y "$work/kamailio" -P "$work/kamailio/k.pid" -m 64 -M 8 \
    >"$work/kamailio.log" 2>&1 &
  pids+=($!)

  turnserver -n --stun-only -L 127.0.0.1 -L 127.0.0.2 -p "$stun_port" --no-cli --no-tls --no-dtls \
    --log-file stdout --simple-log --pidfile "$work/turn.pid" --db "$work/turndb" >"$work/turn.log" 2>&1 &
  pids+=($!)

  if command -v prosody >/dev/null && command -v prosodyctl >/dev/null; then
    mkdir -p "$work/prosody/certs" "$work/prosody/data"
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
      -addext subjectAltName=IP:127.0.0.1 -keyout "$work/prosody/certs/server.key" \
      -out "$work/prosody/certs/server.crt" >/dev/null 2>&1
    : >"$work/prosody/search.tsv"
    sed -e "s#@WORK@#$work/prosody#g; s/@HOST@/127.0.0.1/g; s/@PORT@/$xmpp_port/g" \
      -e "s#@PLUGINS@#$root/tests/peers/prosody/modules#g; s#@FIXTURE@#$work/prosody/search.tsv#g" \
      tests/peers/prosody/prosody.cfg.lua.in >"$work/prosody/prosody.cfg.lua"
    for account in 10001:quillo1 10002:quillo2; do
      prosodyctl --config "$work/prosody/prosody.cfg.lua" register "${account%%:*}" 127.0.0.1 "${account#*:}" \
        >>"$work/prosody.log" 2>&1
    done
    prosody --config "$work/prosody/prosody.cfg.lua" >>"$work/prosody.log" 2>&1 &
    pids+=($!)
    export QUILLO_TRUST_CA="$work/prosody/certs/server.crt"
  fi

  build/tools/opsim/opsim --listen "127.0.0.1:$web_port" --listen "127.0.0.2:$web_port" \
    --sip "127.0.0.1:$sip_port" --sip-alt "127.0.0.1:$sip_port" --xmpp "127.0.0.1:$xmpp_port" \
    >"$work/opsim.log" 2>&1 &
  pids+=($!)

  export QUILLO_WEB_PRIMARY="127.0.0.1:$web_port" QUILLO_WEB_BACKUP="127.0.0.2:$web_port"
  export QUILLO_LOCAL_IP=127.0.0.1 QUILLO_STUN_PORT="$stun_port"
  echo "run: demo operator on $QUILLO_WEB_PRIMARY, SIP 127.0.0.1:$sip_port, STUN :$stun_port, XMPP :$xmpp_port"
  echo "run: log in with 10001 (or 13800000001) and the password quillo1"
  sleep 1
fi

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} && -z ${QT_QPA_PLATFORM:-} ]]; then
  echo "run: no display; starting under a virtual X server (xvfb-run)"
  exec_prefix=(xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp")
else
  exec_prefix=()
fi
status=0
"${exec_prefix[@]}" build/app/quillo "$@" || status=$?
exit "$status"

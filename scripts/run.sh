#!/usr/bin/env bash
# Installs what is missing, builds, and runs Quillo. Without a configured operator
# (QUILLO_WEB_PRIMARY unset) it first starts the local simulated operator on loopback.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build build -j "$(nproc)"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

if [[ -z ${QUILLO_WEB_PRIMARY:-} && -x build/tools/opsim/opsim ]]; then
  build/tools/opsim/opsim --listen 127.0.0.1:18080 &
  pids+=($!)
  export QUILLO_WEB_PRIMARY=127.0.0.1:18080 QUILLO_WEB_BACKUP=127.0.0.1:18080
  echo "run: simulated operator on $QUILLO_WEB_PRIMARY"
fi
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} && -z ${QT_QPA_PLATFORM:-} ]]; then
  echo "run: no display; starting under a virtual X server (xvfb-run)"
  exec_prefix=(xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp")
else
  exec_prefix=()
fi
"${exec_prefix[@]}" build/app/quillo "$@"

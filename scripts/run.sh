#!/usr/bin/env bash
# Installs what is missing, builds, provisions a default host root when there is none, and runs
# the agent in its main mode until Ctrl-C.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
"$repo/scripts/install-deps.sh"
build_dir=$("$repo/scripts/build.sh" | tail -n 1)

if [ -z "${ZUV_HOST_ROOT:-}" ]; then
  if [ "$(id -u)" -eq 0 ]; then ZUV_HOST_ROOT=/var/lib/zuvmovara; else ZUV_HOST_ROOT=$HOME/.local/share/zuvmovara; fi
fi
export ZUV_HOST_ROOT
zuvhost=$build_dir/tools/zuvhost/zuvhost
# The plain secret key is kept (mode 0600) only for the demo's management server, which must
# know it to check the agent's signatures.
demo_dir=$ZUV_HOST_ROOT/demo
if [ ! -d "$ZUV_HOST_ROOT" ]; then
  echo "provisioning a default host root in $ZUV_HOST_ROOT"
  mkdir -p "$demo_dir"
  chmod 700 "$demo_dir"
  "$zuvhost" init --sk-file "$demo_dir/sk"
fi

port_file=$("$zuvhost" path 'C:\Program Files\ZUVMovaraAgent\env')
rm -f "$port_file"
"$build_dir/src/agent/ZUVMovaraAgent" > "$ZUV_HOST_ROOT/agent-console.log" 2>&1 &
agent=$!
trap 'kill "$agent" 2>/dev/null; wait "$agent" 2>/dev/null; echo; echo "agent stopped"; exit 0' INT TERM

for _ in $(seq 1 100); do
  [ -s "$port_file" ] && break
  kill -0 "$agent" 2>/dev/null || { echo "the agent ended; see $ZUV_HOST_ROOT/agent-console.log"; exit 1; }
  sleep 0.1
done
port=$(sed -n 's/.*"httpPort":"\([0-9]*\)".*/\1/p' "$port_file")
cat <<MSG
ZUVMovaraAgent runs in main mode (pid $agent), host root $ZUV_HOST_ROOT
  local API:  http://127.0.0.1:$port
  try:        curl http://127.0.0.1:$port/app
  registry:   ZUV_HOST_ROOT=$ZUV_HOST_ROOT $zuvhost reg query 'HKLM\\SOFTWARE\\VELNOR\\ZUVMovaraAgent'
  console:    $ZUV_HOST_ROOT/agent-console.log
Ctrl-C stops it.
MSG
wait "$agent"

#!/usr/bin/env bash
# Installs what is missing, builds, provisions a default host root when there is none, starts a
# local mock management server on 127.0.0.1:8549 and runs the agent in its main mode until
# Ctrl-C.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
"$repo/scripts/install-deps.sh"
build_dir=$("$repo/scripts/build.sh" | tail -n 1)
zuvhost=$build_dir/tools/zuvhost/zuvhost
mock=$build_dir/tools/mockserver/zuv-mock-server

if [ -z "${ZUV_HOST_ROOT:-}" ]; then
  if [ "$(id -u)" -eq 0 ]; then ZUV_HOST_ROOT=/var/lib/zuvmovara; else ZUV_HOST_ROOT=$HOME/.local/share/zuvmovara; fi
fi
export ZUV_HOST_ROOT

# The demo's management server must know the plain secret key to check the agent's signatures:
# it is kept in a file of mode 0600 in a directory of mode 0700, next to the server's
# certificate, which the agent trusts.
demo_dir=$ZUV_HOST_ROOT/demo
if [ ! -d "$ZUV_HOST_ROOT" ]; then
  echo "provisioning a default host root in $ZUV_HOST_ROOT"
  mkdir -p "$demo_dir/files"
  chmod 700 "$demo_dir"
  openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj /CN=localhost \
    -addext subjectAltName=DNS:localhost \
    -keyout "$demo_dir/server.key" -out "$demo_dir/server.crt" 2>/dev/null
  cp "$repo/scripts/demo-answers.json" "$demo_dir/answers.json"
  "$zuvhost" init --sk-file "$demo_dir/sk" --cert "$demo_dir/server.crt" --mzc-ips 127.0.0.1
fi

pids=()
stop() {
  kill "${pids[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
  echo
  echo "stopped"
  exit 0
}
trap stop INT TERM

if [ -f "$demo_dir/sk" ]; then
  "$mock" --cert "$demo_dir/server.crt" --key "$demo_dir/server.key" --secret-file "$demo_dir/sk" \
    --address 127.0.0.1 --port 8549 --answers "$demo_dir/answers.json" \
    --log "$demo_dir/requests.jsonl" --files "$demo_dir/files" --http-port 8550 \
    > "$demo_dir/mock-server.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 50); do
    grep -q '^listening' "$demo_dir/mock-server.log" 2>/dev/null && break
    kill -0 "${pids[0]}" 2>/dev/null || { cat "$demo_dir/mock-server.log"; echo "the mock management server did not start"; exit 1; }
    sleep 0.1
  done
fi

port_file=$("$zuvhost" path 'C:\Program Files\ZUVMovaraAgent\env')
rm -f "$port_file"
"$build_dir/src/agent/ZUVMovaraAgent" > "$ZUV_HOST_ROOT/agent-console.log" 2>&1 &
agent=$!
pids+=("$agent")

for _ in $(seq 1 100); do
  [ -s "$port_file" ] && break
  kill -0 "$agent" 2>/dev/null || { echo "the agent ended; see $ZUV_HOST_ROOT/agent-console.log"; stop; }
  sleep 0.1
done
port=$(sed -n 's/.*"httpPort":"\([0-9]*\)".*/\1/p' "$port_file")
cat <<MSG
ZUVMovaraAgent runs in main mode (pid $agent), host root $ZUV_HOST_ROOT
  local API:        http://127.0.0.1:$port
  try:              curl http://127.0.0.1:$port/app
  registry:         ZUV_HOST_ROOT=$ZUV_HOST_ROOT $zuvhost reg query 'HKLM\\SOFTWARE\\VELNOR\\ZUVMovaraAgent'
  agent console:    $ZUV_HOST_ROOT/agent-console.log
  management mock:  https://127.0.0.1:8549, requests in $demo_dir/requests.jsonl
Ctrl-C stops it.
MSG
wait "$agent"

#!/usr/bin/env bash
# Throughput and p99 latency of the signed block-list query over loopback, with a store of
# 10,000 rules fetched from the mock management server, against nginx answering a fixed 200 on
# loopback in the same run. Runs in a private network namespace (as root), so it needs no free
# ports on the machine. Usage: bench/blocklist/run.sh [SECONDS] [CONNECTIONS]
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-15}
connections=${2:-32}
rules=10000

if [ -z "${ZUV_BENCH_NETNS:-}" ]; then
  "$repo/scripts/install-deps.sh"
  for package in wrk nginx python3; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$package" >/dev/null
  done
  "$repo/scripts/build.sh" >/dev/null
  exec env ZUV_BENCH_NETNS=1 unshare --net bash -c 'ip link set lo up && exec "$@"' bash "$0" "$@"
fi

build=$repo/build
work=$(mktemp -d /tmp/zuv-bench.XXXXXX)
export ZUV_HOST_ROOT=$work/root
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; nginx -c "$work/nginx.conf" -s stop 2>/dev/null; wait 2>/dev/null; [ -n "${ZUV_BENCH_KEEP:-}" ] || rm -rf "$work"' EXIT

openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj /CN=localhost \
  -addext subjectAltName=DNS:localhost -keyout "$work/server.key" -out "$work/server.crt" 2>/dev/null
"$build/tools/zuvhost/zuvhost" init --sk-file "$work/sk" --cert "$work/server.crt" \
  --mzc-ips 127.0.0.1 >/dev/null
python3 "$repo/bench/blocklist/rules.py" "$rules" > "$work/answers.json"

"$build/tools/mockserver/zuv-mock-server" --cert "$work/server.crt" --key "$work/server.key" \
  --secret-file "$work/sk" --answers "$work/answers.json" > "$work/mock.log" 2>&1 &
pids+=($!)
# The agent fetches its rules at once: the server must be listening before it starts.
for _ in $(seq 1 100); do grep -q '^listening' "$work/mock.log" && break; sleep 0.1; done
"$build/src/agent/ZUVMovaraAgent" > "$work/agent.log" 2>&1 &
agent=$!
pids+=("$agent")

port_file=$("$build/tools/zuvhost/zuvhost" path 'C:\Program Files\ZUVMovaraAgent\env')
for _ in $(seq 1 100); do [ -s "$port_file" ] && break; sleep 0.1; done
port=$(sed -n 's/.*"httpPort":"\([0-9]*\)".*/\1/p' "$port_file")
url=http://127.0.0.1:$port/app/block-list/getAppIsOrNotIn

# internalAuth accepts a time stamp from the future: one an hour ahead serves the whole run.
timestamp=$(( $(date +%s%3N) + 3600000 ))
signature=$(printf %s "$timestamp" | openssl dgst -sha256 -hmac "$(head -n1 "$work/sk")" | awk '{print $NF}')
body='{"fileName":"app5000.exe","filePath":"C:\\Program Files\\Vendor5000\\app5000.exe","productName":"Product 5000","version":"1.0.5000","publisher":"CN=Vendor 5000, O=Vendor 5000, L=City, C=CN"}'

blocked=""
for _ in $(seq 1 300); do
  blocked=$(curl -s -X POST -H "Content-Type: application/json" -H "timestamp: $timestamp" \
    -H "signature: $signature" --data "$body" "$url" || true)
  case "$blocked" in *'"isInBlockList":"1"'*) break ;; esac
  sleep 0.2
done
case "$blocked" in
  *'"isInBlockList":"1"'*) ;;
  *) echo "the rules did not arrive: $blocked"; grep -a "fetch\|BlockList\|Error" "$work/agent.log" | tail -20; exit 1 ;;
esac

cat > "$work/post.lua" <<LUA
wrk.method = "POST"
wrk.body = '$body'
wrk.headers["Content-Type"] = "application/json"
wrk.headers["timestamp"] = "$timestamp"
wrk.headers["signature"] = "$signature"
LUA
mkdir -p "$work/nginx"
cat > "$work/nginx.conf" <<NGINX
worker_processes auto;
pid $work/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/nginx;
  proxy_temp_path $work/nginx;
  fastcgi_temp_path $work/nginx;
  uwsgi_temp_path $work/nginx;
  scgi_temp_path $work/nginx;
  server { listen 127.0.0.1:18080; location / { return 200 "ok"; } }
}
NGINX
nginx -c "$work/nginx.conf"

measure() {  # prints "requests_per_second p99_microseconds"
  wrk -t2 -c"$connections" -d"${seconds}s" --latency "$@" | awk '
    /Requests\/sec/ { rps = $2 }
    $1 == "99%" { v = $2; unit = v; sub(/[0-9.]+/, "", unit); sub(/[a-z]+$/, "", v);
                  f = (unit == "us") ? 1 : (unit == "ms") ? 1000 : 1000000; p99 = v * f }
    END { printf "%.0f %.0f\n", rps, p99 }'
}
# ZUV_BENCH_PROFILE=FILE records where the agent's time goes during its run (perf, cpu-clock).
if [ -n "${ZUV_BENCH_PROFILE:-}" ]; then
  perf record -e cpu-clock -F 499 --call-graph dwarf,16384 -p "$agent" -o "$ZUV_BENCH_PROFILE" -- sleep "$seconds" 2>/dev/null &
fi
read -r agent_rps agent_p99 <<< "$(measure -s "$work/post.lua" "$url")"
read -r nginx_rps nginx_p99 <<< "$(measure http://127.0.0.1:18080/)"

echo "store: $rules rules; wrk: 2 threads, $connections connections, ${seconds}s each"
printf '%-8s %12s %12s\n' "" "requests/s" "p99 (us)"
printf '%-8s %12s %12s\n' agent "$agent_rps" "$agent_p99" nginx "$nginx_rps" "$nginx_p99"
awk -v a="$agent_rps" -v n="$nginx_rps" -v ap="$agent_p99" -v np="$nginx_p99" 'BEGIN {
  printf "agent/nginx throughput %.3f (target >= 0.25), p99 %.2f (target <= 3)\n", a / n, ap / np }'

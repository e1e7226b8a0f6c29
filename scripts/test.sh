#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test with ctest; exits non-zero on any failure.
# ZUV_SANITIZE=1 runs the same tests in the ASan+UBSan build.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
"$repo/scripts/install-deps.sh"
build_dir=$("$repo/scripts/build.sh" | tail -n 1)
cd "$build_dir"

# Tests bind fixed loopback ports (9527, 4881, 8549): as root they run in a private network
# namespace, so an agent running on this machine neither disturbs them nor is disturbed.
run_ctest=(ctest --output-on-failure --timeout 300 -j "$(nproc)")
if [ "$(id -u)" -eq 0 ] && unshare --net true 2>/dev/null; then
  exec unshare --net bash -c 'ip link set lo up && exec "$@"' bash "${run_ctest[@]}"
fi
exec "${run_ctest[@]}"

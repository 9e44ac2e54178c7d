#!/usr/bin/env bash
# Installs what is missing, builds, starts a private test database on a free
# port and runs every test through CTest; exits with CTest's code.
set -euo pipefail
. "$(dirname "$0")/common.sh"
bash "$ROOT/scripts/install-deps.sh"
bash "$ROOT/scripts/build.sh"
# A CI run (CI set, as .ci/run sets it) leaves nothing behind: however it ends
# (pass, fail or interrupt), the server stops and its data goes. By hand the
# server stays for the next run.
remove_server() {
  local rc=$?
  trap - EXIT
  bash "$ROOT/scripts/db.sh" remove "$TEST_DATA" || echo "test.sh: could not remove the test server in $TEST_DATA" >&2
  exit "$rc"
}
if [ -n "${CI:-}" ]; then
  trap remove_server EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
fi
port=$(cat "$TEST_DATA/port" 2>/dev/null || true)
if [ -z "$port" ] || ! bash "$ROOT/scripts/db.sh" start "$TEST_DATA" "$port" fast 2>/dev/null; then
  port=$(bash "$ROOT/scripts/db.sh" freeport)
  bash "$ROOT/scripts/db.sh" start "$TEST_DATA" "$port" fast
fi
export VMQ_TEST_DB_PORT=$port
cd "$BUILD_DIR"
ctest --output-on-failure -j"$(nproc)" --timeout 300 "$@"

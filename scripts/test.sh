#!/usr/bin/env bash
# Installs what is missing, builds, starts a private test database on a free
# port and runs every test through CTest.
set -euo pipefail
. "$(dirname "$0")/common.sh"
bash "$ROOT/scripts/install-deps.sh"
bash "$ROOT/scripts/build.sh"
port=$(cat "$TEST_DATA/port" 2>/dev/null || true)
if [ -z "$port" ] || ! bash "$ROOT/scripts/db.sh" start "$TEST_DATA" "$port" fast 2>/dev/null; then
  port=$(bash "$ROOT/scripts/db.sh" freeport)
  bash "$ROOT/scripts/db.sh" start "$TEST_DATA" "$port" fast
fi
export VMQ_TEST_DB_PORT=$port
# A CI run leaves nothing behind; by hand the server stays for the next run.
if [ -n "${CI:-}" ]; then trap 'bash "$ROOT/scripts/db.sh" stop "$TEST_DATA"' EXIT; fi
cd "$BUILD_DIR"
ctest --output-on-failure -j"$(nproc)" --timeout 300 "$@"

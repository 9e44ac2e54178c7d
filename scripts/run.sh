#!/usr/bin/env bash
# The demo: installs what is missing, builds, starts the private database on
# 127.0.0.1:5104 with the schema, points the site at it and starts the desk.
set -euo pipefail
. "$(dirname "$0")/common.sh"
bash "$ROOT/scripts/install-deps.sh"
bash "$ROOT/scripts/build.sh"
bash "$ROOT/scripts/db.sh" start "$DEMO_DATA" "$DEMO_PORT"
# The schema only where the server says the database does not exist: a load
# drops it first, and a busy server must never cost the site its data.
bash "$ROOT/scripts/db.sh" ensure "$DEMO_DATA" vmqueue_db
conf=$BUILD_DIR/site/conf/VMQueue.conf
if [ ! -f "$conf" ]; then
  printf '[default]\r\nServer=127.0.0.1\r\nPort=%s\r\n' "$DEMO_PORT" >"$conf"
fi
echo "database: 127.0.0.1:$DEMO_PORT (vmqueue_db), site: $BUILD_DIR/site"
exec "$BUILD_DIR/site/Bin/VMQueue" "$@"

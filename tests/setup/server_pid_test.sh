#!/usr/bin/env bash
# scripts/db.sh trusts a pid file only where it names the checkout's own server.
# After a crash (and a reboot) the file may name any live process: another
# program's, or another checkout's server. Then start still starts the server,
# and stop and remove leave that process alone. A start that fails says which
# way: the server ended (with the end of its error log), or it was still
# starting at the limit (and is stopped). Two throw-away checkouts, each with
# its own real server.
#   server_pid_test.sh
set -uo pipefail
. "$(dirname "$0")/../../scripts/common.sh"
. "$(dirname "$0")/checkouts.sh"
failed=0
fail() { echo "FAIL: $*"; failed=1; }
die() { echo "FAIL: $*"; exit 1; }

tmp=$(mktemp -d /tmp/vmq-server-pid.XXXXXX)
sleeper=
cleanup() {
  [ -n "$sleeper" ] && kill "$sleeper" 2>/dev/null
  remove_checkout_servers "$tmp"
  rm -rf "$tmp"
}
trap cleanup EXIT

db() { # CHECKOUT COMMAND ARGS...: db.sh on the checkout's test server
  local co=$1 cmd=$2; shift 2
  bash "$co/scripts/db.sh" "$cmd" "$co/.vmqdb/test" "$@" </dev/null
}
pid_file() { echo "$1/.vmqdb/test/mysqld.pid"; } # CHECKOUT
answers() { mariadb --socket="$1/.vmqdb/test/mysqld.sock" -uroot -N -e 'SELECT 1' >/dev/null 2>&1; } # CHECKOUT

# A crash: the server killed, its pid file left behind.
crash() { # CHECKOUT
  local pid; pid=$(cat "$(pid_file "$1")") || die "no pid file in $1"
  kill -KILL "$pid"
  process_ended "$pid" 60 || die "the server of $1 (pid $pid) outlived SIGKILL"
}

a=$(new_checkout "$tmp" a common.sh db.sh) b=$(new_checkout "$tmp" b common.sh db.sh)
port_a=$(bash "$ROOT/scripts/db.sh" freeport)
out=$(db "$a" start "$port_a" fast 2>&1) || die "a: the first start failed: $out"
port_b=$(bash "$ROOT/scripts/db.sh" freeport)
[ "$port_b" != "$port_a" ] || port_b=$(bash "$ROOT/scripts/db.sh" freeport)
out=$(db "$b" start "$port_b" fast 2>&1) || die "b: the first start failed: $out"
server_b=$(cat "$(pid_file "$b")")
sleep infinity &
sleeper=$!

# The pid file names another program's process, then b's server.
while read -r what pid; do
  crash "$a"
  echo "$pid" >"$(pid_file "$a")"
  out=$(db "$a" stop 2>&1) || fail "$what: stop failed: $out"
  process_alive "$pid" || die "$what: stop ended it"
  grep -q 'not this server' <<<"$out" || fail "$what: stop said nothing of the stale pid file: $out"
  [ -e "$(pid_file "$a")" ] && fail "$what: stop left the stale pid file"

  echo "$pid" >"$(pid_file "$a")"
  out=$(db "$a" start "$port_a" fast 2>&1) || fail "$what: start failed: $out"
  process_alive "$pid" || die "$what: start ended it"
  answers "$a" || fail "$what: start returned with no server running: $out"
  [ "$(cat "$(pid_file "$a")")" != "$pid" ] || fail "$what: the pid file still names it"
done <<EOF2
another-program $sleeper
another-checkout's-server $server_b
EOF2
answers "$b" || fail "b's server is gone"

# A start on a port that b's server holds: a's server ends at once.
out=$(db "$a" start "$port_b" fast 2>&1) && fail "a start on a port in use succeeded: $out"
grep -q 'ended while starting' <<<"$out" && grep -q 'Address already in use' <<<"$out" ||
  fail "a server that ended at start, reported as: $out"
answers "$b" || fail "b's server is gone"

# A server that never comes up: given up at the limit, and stopped.
mkdir "$tmp/bin"
printf '#!/bin/sh\nexec sleep 600\n' >"$tmp/bin/mariadbd"
chmod 755 "$tmp/bin/mariadbd"
out=$(env PATH="$tmp/bin:$PATH" VMQ_SERVER_START_LIMIT=2 bash "$a/scripts/db.sh" start "$a/.vmqdb/test" "$port_a" fast 2>&1) &&
  fail "a start that never came up succeeded: $out"
grep -q 'still starting after 2 s' <<<"$out" || fail "a server that never came up, reported as: $out"
hung=$(sed -n 's/.*(pid \([0-9]*\)) was still starting.*/\1/p' <<<"$out")
[ -n "$hung" ] && ! process_alive "$hung" || fail "the server that never came up (pid ${hung:-?}) still runs"

# After all this a start works, and remove also leaves another's process alone.
out=$(db "$a" start "$port_a" fast 2>&1) || fail "start after the failed ones failed: $out"
answers "$a" || fail "start after the failed ones returned with no server running"
place=$(readlink -f "$a/.vmqdb/test")
crash "$a"
echo "$sleeper" >"$(pid_file "$a")"
out=$(db "$a" remove 2>&1) || fail "remove failed: $out"
process_alive "$sleeper" || fail "remove ended another program's process"
[ -e "$place" ] && fail "remove left $place"

[ "$failed" = 0 ] && echo ok
exit "$failed"

#!/usr/bin/env bash
# scripts/db.sh trusts a pid file only where it names the checkout's own server.
# After a crash (and a reboot) the file may name any live process: another
# program's, or another checkout's server. Then start still starts the server,
# and stop and remove leave that process alone. A start that fails says which
# way: the server ended (with the end of its error log), or it was still
# starting at the limit (and is stopped). A pid file may also go while its
# server runs: then start starts no second server beside it and says that it
# runs, stop stops it, and remove stops it before its data goes; a process that
# holds the data open keeps it from going. Two throw-away checkouts, each with
# its own real server.
#   server_pid_test.sh
set -uo pipefail
. "$(dirname "$0")/../../scripts/common.sh"
. "$(dirname "$0")/checkouts.sh"
failed=0
fail() { echo "FAIL: $*"; failed=1; }
die() { echo "FAIL: $*"; exit 1; }

tmp=$(mktemp -d /tmp/vmq-server-pid.XXXXXX)
sleeper= lookalike= holder=
cleanup() {
  local p
  for p in $sleeper $lookalike $holder; do kill "$p" 2>/dev/null; done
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
servers_on() { servers_on_place "$(readlink -f "$1/.vmqdb/test")"; } # CHECKOUT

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

# A process named as a server, of folders whose names begin with a's.
mkdir "$tmp/fake"
cp "$(command -v bash)" "$tmp/fake/mariadbd"
mkfifo "$tmp/fake/never"
real_a=$(readlink -f "$a/.vmqdb/test")
"$tmp/fake/mariadbd" -c 'read -r -t 600 _' lookalike "--datadir=$real_a/data2" "--datadir=$real_a" \
  "--pid-file=$real_a/mysqld.pid.old" <>"$tmp/fake/never" &
lookalike=$!

# The pid file removed under a's running server.
server_a=$(cat "$(pid_file "$a")")
rm "$(pid_file "$a")"
out=$(db "$a" start "$port_a" fast 2>&1) || fail "no pid file: start failed: $out"
grep -q "runs (pid $server_a)" <<<"$out" || fail "no pid file: start did not say that the server runs: $out"
[ "$(servers_on "$a")" = "$server_a" ] || fail "no pid file: start left the servers $(servers_on "$a" | xargs) on a's data"
rm -f "$(pid_file "$a")"
out=$(db "$a" stop 2>&1) || fail "no pid file: stop failed: $out"
process_ended "$server_a" 5 || fail "no pid file: stop left the server (pid $server_a) running"
process_alive "$lookalike" || die "stop ended a process of another folder"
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
sleep 600 <"$place/data/ibdata1" &
holder=$!
out=$(db "$a" remove 2>&1) && fail "remove went on while a process held the data open: $out"
grep -q "process $holder (.*) uses the data" <<<"$out" || fail "remove did not say who held the data: $out"
[ -e "$place/data/ibdata1" ] || fail "remove deleted data that a process held open"
kill "$holder"
process_ended "$holder" 5 || die "the holder (pid $holder) outlived SIGTERM"
echo "$sleeper" >"$(pid_file "$a")"
out=$(db "$a" remove 2>&1) || fail "remove failed: $out"
process_alive "$sleeper" || fail "remove ended another program's process"
[ -e "$place" ] && fail "remove left $place"

# The pid file removed under b's running server: remove stops it first.
place=$(readlink -f "$b/.vmqdb/test")
rm "$(pid_file "$b")"
out=$(db "$b" remove 2>&1) || fail "no pid file: remove failed: $out"
process_ended "$server_b" 5 || fail "no pid file: remove left b's server (pid $server_b) running"
[ -e "$place" ] && fail "no pid file: remove left $place"
process_alive "$lookalike" || fail "remove ended a process of another folder"

[ "$failed" = 0 ] && echo ok
exit "$failed"

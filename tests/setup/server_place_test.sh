#!/usr/bin/env bash
# scripts/db.sh deletes no data it was not asked to delete, and every command
# ends. A start never installs over a data folder that lost its system database
# (a partial copy or restore): it fails and names what is missing. One folder
# is one server, whichever name reaches it (a linked parent, a bind mount):
# start, stop and remove under either name act on that server, and remove
# deletes the data only once it is stopped and no process uses it (holds it
# open, works in it, names it), under any name. Two commands on one folder wait
# for each other. A server that runs but does not answer (SIGSTOP) ends a start
# or a load within the client limit, with a message. The run command's check
# drops nothing of a site's: it loads the schema where the server says the
# database does not exist, or where a load of its own never finished. A new
# checkout where a moved one stood gets a server of its own. Throw-away
# checkouts, each with its own real server.
#   server_place_test.sh
set -uo pipefail
. "$(dirname "$0")/../../scripts/common.sh"
. "$(dirname "$0")/checkouts.sh"
failed=0
fail() { echo "FAIL: $*"; failed=1; }
die() { echo "FAIL: $*"; exit 1; }

tmp=$(mktemp -d /tmp/vmq-server-place.XXXXXX)
holder= stopped=
cleanup() {
  [ -n "$stopped" ] && kill -CONT "$stopped" 2>/dev/null
  [ -n "$holder" ] && kill "$holder" 2>/dev/null
  remove_checkout_servers "$tmp"
  remove_checkout_servers "$tmp/real"
  rm -rf "$tmp"
}
trap cleanup EXIT

db() { # DIR COMMAND ARGS...: db.sh on the server folder DIR (a command that
  # never ends fails the test, not the test run)
  local d=$1 cmd=$2; shift 2
  timeout -k 10 900 bash "$ROOT/scripts/db.sh" "$cmd" "$d" "$@" </dev/null
}
sql() { # DIR SQL
  timeout 60 mariadb --socket="$1/mysqld.sock" -uroot -N -B -e "$2" 2>&1
}
port=$(bash "$ROOT/scripts/db.sh" freeport)

# --- A data folder that cannot be started is left as it is ------------------
a=$(new_checkout "$tmp" keepdata common.sh db.sh)/.vmqdb/test
out=$(db "$a" start "$port" fast 2>&1) || die "a: the first start failed: $out"
place=$(readlink -f "$a")
sql "$a" "CREATE DATABASE vmq_keep; CREATE TABLE vmq_keep.t (v INT); INSERT INTO vmq_keep.t VALUES (7)" >/dev/null ||
  die "a: cannot make the data to keep"
out=$(db "$a" stop 2>&1) || die "a: stop failed: $out"
listing() { (cd "$place/data" && find . -path ./mysql -prune -o -print | sort | xargs -r md5sum 2>/dev/null | sort); }

#  case       what the folder looks like        start
while read -r what arrange; do
  mv "$place/data/mysql" "$tmp/mysql.saved" || die "$what: cannot move the system database aside"
  case "$arrange" in
    none) ;;
    a-file) echo x >"$place/data/mysql" ;;
  esac
  before=$(listing)
  out=$(db "$a" start "$port" fast 2>&1) && fail "$what: a start on data without its system database succeeded: $out"
  grep -qF "$place/data" <<<"$out" && grep -q 'mysql is missing' <<<"$out" ||
    fail "$what: the failed start did not name the folder and what is missing: $out"
  [ "$(listing)" = "$before" ] || fail "$what: the start changed the data folder"
  [ -z "$(servers_on_place "$place")" ] || fail "$what: a server runs on the folder"
  rm -f "$place/data/mysql"
  mv "$tmp/mysql.saved" "$place/data/mysql"
  out=$(db "$a" start "$port" fast 2>&1) || fail "$what: the start with the folder restored failed: $out"
  [ "$(sql "$a" 'SELECT v FROM vmq_keep.t')" = 7 ] || fail "$what: the data is not there after the restore"
  db "$a" stop >/dev/null 2>&1
done <<EOF
no-mysql none
mysql-a-file a-file
EOF

# An empty data folder, no data folder at all, and what an install of ours
# that never finished left (its mark): a new server, nothing else touched.
while read -r what; do
  rm -rf "$place/data" "$place/installing"
  case "$what" in
    empty) install -d -o "$SERVER_USER" "$place/data" ;;
    missing) ;;
    unfinished) install -d -o "$SERVER_USER" "$place/data/mysql" && : >"$place/data/mysql/half.frm" &&
      : >"$place/data/aria_log_control" && : >"$place/installing" ;;
  esac
  out=$(db "$a" start "$port" fast 2>&1) || fail "$what: the start failed: $out"
  [ "$(sql "$a" 'SELECT 1')" = 1 ] || fail "$what: no server answers"
  [ -e "$place/installing" ] && fail "$what: the install's mark stayed"
  [ -e "$place/data/mysql/half.frm" ] && fail "$what: the unfinished install's leftovers stayed"
  db "$a" stop >/dev/null 2>&1
done <<EOF
empty
missing
unfinished
EOF
# The mark of an install that never finished, beside a data folder restored
# afterwards: what no install makes is kept, and the start fails.
rm -rf "$place/data"
out=$(db "$a" start "$port" fast 2>&1) || die "a: the start on an empty folder failed: $out"
sql "$a" "CREATE DATABASE vmq_keep; CREATE TABLE vmq_keep.t (v INT); INSERT INTO vmq_keep.t VALUES (7)" >/dev/null
db "$a" stop >/dev/null 2>&1
: >"$place/installing"
before=$(listing)
out=$(db "$a" start "$port" fast 2>&1) && fail "a start over restored data beside an old mark succeeded: $out"
grep -q 'vmq_keep, which no install makes' <<<"$out" || fail "the refused start did not say what it kept: $out"
[ "$(listing)" = "$before" ] && [ -d "$place/data/mysql" ] || fail "the start beside an old mark changed the data folder"
rm -f "$place/installing"
db "$a" remove >/dev/null 2>&1

# A first start whose install ended but whose server did not come up (its port
# taken) leaves no mark of an unfinished install: data restored into the
# folder afterwards is started, never installed over.
out=$(db "$a" start "$port" fast 2>&1) || die "a: the start failed: $out"
f=$(new_checkout "$tmp" firstfail common.sh db.sh)/.vmqdb/test
out=$(db "$f" start "$port" fast 2>&1) && fail "a start on a port in use succeeded: $out"
fplace=$(readlink -f "$f")
[ -e "$fplace/installing" ] && fail "the failed first start left the mark of an unfinished install"
install -d -o "$SERVER_USER" "$fplace/data/vmq_restored"
port2=$(bash "$ROOT/scripts/db.sh" freeport)
out=$(db "$f" start "$port2" fast 2>&1) || fail "the start after the failed first start failed: $out"
[ -d "$fplace/data/vmq_restored" ] || fail "the start after the failed first start deleted the restored data"
db "$f" remove >/dev/null 2>&1
db "$a" remove >/dev/null 2>&1

# An install that never ends is given up at the limit, with a message.
h=$(new_checkout "$tmp" hunginstall common.sh db.sh)/.vmqdb/test
mkdir -p "$tmp/hungbin"
printf '#!/bin/sh\nexec sleep 600\n' >"$tmp/hungbin/mariadb-install-db"
chmod 755 "$tmp/hungbin/mariadb-install-db"
out=$(PATH="$tmp/hungbin:$PATH" VMQ_SERVER_START_LIMIT=3 db "$h" start "$port" fast 2>&1) &&
  fail "a start whose install never ended succeeded: $out"
grep -q 'given up after 3 s' <<<"$out" || fail "a start whose install never ended, reported as: $out"
[ -e "$(readlink -f "$h")/installing" ] && fail "the given-up install left its mark"
db "$h" remove >/dev/null 2>&1

# --- One folder, several names ---------------------------------------------
# The checkout's parent is reached as real/, through the link alias/ and, where
# this test may mount, through the bind mount bind/.
mkdir "$tmp/real" "$tmp/bind"
ln -s real "$tmp/alias"
co=$(new_checkout "$tmp/real" twonames common.sh db.sh)
pairs="real:alias alias:real"
if mount --bind "$tmp/real" "$tmp/bind" 2>/dev/null; then
  pairs+=" real:bind bind:real"
else
  rmdir "$tmp/bind"
  echo "(no bind mount here: $tmp/bind not tried)"
fi
for pair in $pairs; do
  first=$tmp/${pair%:*}/twonames/.vmqdb/test second=$tmp/${pair#*:}/twonames/.vmqdb/test
  out=$(db "$first" start "$port" fast 2>&1) || die "$pair: the first start failed: $out"
  place=$(readlink -f "$first")
  server=$(servers_on_place "$place")
  out=$(db "$second" start "$port" fast 2>&1) || fail "$pair: the start under the other name failed: $out"
  [ "$(readlink -f "$second")" = "$place" ] || fail "$pair: the other name leads to $(readlink -f "$second"), not $place"
  [ "$(servers_on_place "$place")" = "$server" ] || fail "$pair: servers $(servers_on_place "$place" | xargs) on the data, not $server"
  homes=$(grep -lxF -e "$tmp/real/twonames/.vmqdb" -e "$tmp/alias/twonames/.vmqdb" -e "$tmp/bind/twonames/.vmqdb" \
    "$SERVER_HOME"/*/checkout 2>/dev/null | xargs)
  [ "$(wc -w <<<"$homes")" = 1 ] || fail "$pair: not one place for the folder: $homes"
  out=$(db "$second" stop 2>&1) || fail "$pair: stop under the other name failed: $out"
  [ -z "$(servers_on_place "$place")" ] || fail "$pair: stop under the other name left the server running"
  out=$(db "$first" start "$port" fast 2>&1) || fail "$pair: the start after the stop failed: $out"
  sql "$first" "CREATE DATABASE vmq_named" >/dev/null || fail "$pair: cannot make data"
  out=$(db "$second" remove 2>&1) || fail "$pair: remove under the other name failed: $out"
  [ -z "$(servers_on_place "$place")" ] || fail "$pair: remove left the server running"
  [ -e "$place" ] && fail "$pair: remove left $place"
  [ -e "$first" ] || [ -L "$first" ] && fail "$pair: remove left the link"
done
# Two starts at once under two names of a new folder: one place, one server.
if [[ "$pairs" == *bind* ]]; then
  db "$tmp/real/twonames/.vmqdb/test" start "$port" fast >"$tmp/one.log" 2>&1 &
  one=$!
  db "$tmp/bind/twonames/.vmqdb/test" start "$port" fast >"$tmp/two.log" 2>&1
  two=$?
  wait "$one"
  [ "$?" = 0 ] && [ "$two" = 0 ] || fail "two starts at once under two names: $(cat "$tmp/one.log") / $(cat "$tmp/two.log")"
  homes=$(grep -lxF -e "$tmp/real/twonames/.vmqdb" -e "$tmp/bind/twonames/.vmqdb" "$SERVER_HOME"/*/checkout 2>/dev/null | xargs)
  [ "$(wc -w <<<"$homes")" = 1 ] || fail "two starts at once under two names made the places $homes"
  db "$tmp/real/twonames/.vmqdb/test" remove >/dev/null 2>&1
  umount "$tmp/bind"
fi
# A checkout moved while its server runs is the same folder under its new name.
out=$(db "$tmp/real/twonames/.vmqdb/test" start "$port" fast 2>&1) || die "the start before the move failed: $out"
place=$(readlink -f "$tmp/real/twonames/.vmqdb/test")
server=$(servers_on_place "$place")
mv "$tmp/real/twonames" "$tmp/real/moved"
moved=$tmp/real/moved/.vmqdb/test
out=$(db "$moved" start "$port" fast 2>&1) || fail "the start after the move failed: $out"
[ "$(readlink -f "$moved")" = "$place" ] && [ "$(servers_on_place "$place")" = "$server" ] ||
  fail "after the move: the link leads to $(readlink -f "$moved"), servers $(servers_on_place "$place" | xargs)"
# A new checkout where the moved one stood is another folder: a server of its own.
fresh=$(new_checkout "$tmp/real" twonames common.sh db.sh)/.vmqdb/test
port2=$(bash "$ROOT/scripts/db.sh" freeport)
out=$(db "$fresh" start "$port2" fast 2>&1) || fail "the start of a new checkout at the old name failed: $out"
[ "$(readlink -f "$fresh")" != "$place" ] || fail "the new checkout at the old name took the moved one's place"
[ "$(servers_on_place "$place")" = "$server" ] || fail "the moved checkout's server changed: $(servers_on_place "$place" | xargs)"
db "$fresh" remove >/dev/null 2>&1
out=$(db "$moved" stop 2>&1) || fail "stop after the move failed: $out"
[ -z "$(servers_on_place "$place")" ] || fail "stop after the move left the server running"
db "$moved" remove >/dev/null 2>&1

# --- Two commands at once on one folder wait for each other ----------------
t=$(new_checkout "$tmp" together common.sh db.sh)/.vmqdb/test
db "$t" start "$port" fast >"$tmp/one.log" 2>&1 &
one=$!
db "$t" start "$port" fast >"$tmp/two.log" 2>&1
two=$?
wait "$one"
[ "$?" = 0 ] && [ "$two" = 0 ] || fail "two starts at once on a new folder: $(cat "$tmp/one.log") / $(cat "$tmp/two.log")"
place=$(readlink -f "$t")
[ "$(servers_on_place "$place" | wc -l)" = 1 ] || fail "two starts at once left servers $(servers_on_place "$place" | xargs)"
[ "$(sql "$t" 'SELECT 1')" = 1 ] || fail "two starts at once: no server answers"
db "$t" remove >"$tmp/one.log" 2>&1 &
one=$!
sleep 0.3
db "$t" start "$port" fast >"$tmp/two.log" 2>&1 || fail "a start after a remove failed: $(cat "$tmp/two.log")"
wait "$one"
place=$(readlink -f "$t")
[ -d "$place/data/mysql" ] && [ "$(servers_on_place "$place" | wc -l)" = 1 ] && [ "$(sql "$t" 'SELECT 1')" = 1 ] ||
  fail "a start after a remove left no server of its folder: $(cat "$tmp/one.log") / $(cat "$tmp/two.log")"
db "$t" remove >/dev/null 2>&1

# --- A process using the data keeps remove from deleting it ------------------
c=$(new_checkout "$tmp" inuse common.sh db.sh)/.vmqdb/test
out=$(db "$c" start "$port" fast 2>&1) || die "c: the first start failed: $out"
place=$(readlink -f "$c")
out=$(db "$c" stop 2>&1) || die "c: stop failed: $out"
view=$tmp/dview
mkdir "$view"
mount --bind "$place/data" "$view" 2>/dev/null || view=
while read -r what; do
  case "$what" in
    works-in-it) (cd "$place/data" && exec sleep 600) & ;;
    holds-the-folder) sleep 600 3<"$place/data" & ;;
    holds-a-folder-inside) sleep 600 3<"$place/data/mysql" & ;;
    names-it) tail -q -f /dev/null "$place/data" 2>/dev/null & ;;
    names-it-relatively) (cd "$place" && exec tail -q -f /dev/null data 2>/dev/null) & ;;
    works-in-it-by-another-name)
      [ -n "$view" ] || { echo "(no bind mount here: $what not tried)"; continue; }
      (cd "$view/mysql" && exec sleep 600) & ;;
  esac
  holder=$!
  sleep 0.2
  out=$(db "$c" remove 2>&1) && fail "$what: remove went on while a process used the data: $out"
  grep -q "process $holder (.*) uses the data" <<<"$out" || fail "$what: remove did not say who used the data: $out"
  [ -d "$place/data/mysql" ] || fail "$what: remove deleted data in use"
  kill "$holder"
  process_ended "$holder" 10 || die "$what: the holder (pid $holder) outlived SIGTERM"
  holder=
done <<EOF
works-in-it
holds-the-folder
holds-a-folder-inside
names-it
names-it-relatively
works-in-it-by-another-name
EOF
[ -n "$view" ] && umount "$view"

# A command waiting for its turn uses nothing; a remove run from inside the
# place is not kept back by its own processes.
out=$(db "$c" start "$port" fast 2>&1) || die "c: the start failed: $out"
place=$(readlink -f "$c")
db "$c" remove >"$tmp/one.log" 2>&1 &
one=$!
sleep 0.1
db "$c" stop >/dev/null 2>&1
wait "$one" || fail "a remove beside a waiting stop failed: $(cat "$tmp/one.log")"
[ -e "$place" ] && fail "the remove beside a waiting stop left $place"
out=$(db "$c" start "$port" fast 2>&1) || die "c: the start failed: $out"
place=$(readlink -f "$c")
out=$(db "$c" stop 2>&1) || die "c: stop failed: $out"
out=$(cd "$place/data" && timeout -k 10 900 bash "$ROOT/scripts/db.sh" remove "$c" 2>&1 </dev/null) ||
  fail "a remove run from inside the data folder failed: $out"
[ -e "$place" ] && fail "the remove run from inside the data folder left $place"

# --- A server that runs but does not answer ----------------------------------
out=$(db "$c" start "$port" fast 2>&1) || die "c: the start failed: $out"
place=$(readlink -f "$c")
stopped=$(servers_on_place "$place")
kill -STOP "$stopped"
began=$SECONDS
out=$(VMQ_CLIENT_LIMIT=3 db "$c" start "$port" fast 2>&1) && fail "a start with the server stopped succeeded: $out"
[ $((SECONDS - began)) -lt 120 ] || fail "the start with the server stopped took $((SECONDS - began)) s"
grep -q 'does not answer' <<<"$out" || fail "a start with the server stopped, reported as: $out"
process_alive "$stopped" || fail "the start ended the stopped server"
out=$(VMQ_CLIENT_LIMIT=3 db "$c" load vmq_never 2>&1) && fail "a load with the server stopped succeeded: $out"
grep -q 'did not answer within' <<<"$out" || fail "a load with the server stopped, reported as: $out"
out=$(VMQ_CLIENT_LIMIT=3 db "$c" stop 2>&1) || fail "stop of a stopped server failed: $out"
process_ended "$stopped" 5 || fail "stop left the stopped server (pid $stopped) running"
stopped=
out=$(db "$c" start "$port" fast 2>&1) || fail "the start after all this failed: $out"
place=$(readlink -f "$c")
stopped=$(servers_on_place "$place")
kill -STOP "$stopped"
out=$(VMQ_CLIENT_LIMIT=3 db "$c" remove 2>&1) || fail "remove of a stopped server failed: $out"
process_ended "$stopped" 5 || fail "remove left the stopped server (pid $stopped) running"
stopped=
[ -e "$place" ] && fail "remove left $place"

# --- The run command's check: only "no such database" loads the schema -----
d=$(new_checkout "$tmp" ensure common.sh db.sh)/.vmqdb/test
out=$(db "$d" start "$port" fast 2>&1) || die "d: the first start failed: $out"
out=$(db "$d" ensure vmqueue_db 2>&1) || fail "ensure on a server without the database failed: $out"
[ "$(sql "$d" "SELECT COUNT(*) FROM vmqueue_db.baseinfo_set")" = 1 ] || fail "ensure did not load the schema"
sql "$d" "CREATE TABLE vmqueue_db.vmq_mark (v INT); INSERT INTO vmqueue_db.vmq_mark VALUES (1)" >/dev/null
sql "$d" "DELETE FROM vmqueue_db.user WHERE UserName = 'Admin'" >/dev/null
out=$(db "$d" ensure vmqueue_db 2>&1) || fail "ensure on a complete database failed: $out"
[ "$(sql "$d" "SELECT COUNT(*) FROM vmqueue_db.user WHERE UserName = 'Admin'")" = 0 ] ||
  fail "ensure put back a row the site deleted from a complete database"
sql "$d" "DROP TABLE vmqueue_db.ground_info" >/dev/null
out=$(db "$d" ensure vmqueue_db 2>&1) || fail "ensure on an older database failed: $out"
[ "$(sql "$d" "SELECT v FROM vmqueue_db.vmq_mark")" = 1 ] || fail "ensure dropped an existing database"
[ "$(sql "$d" "SELECT COUNT(*) FROM vmqueue_db.user WHERE UserName = 'Admin'")" = 0 ] ||
  fail "ensure put back a row the site deleted from an older database"
# A load cut short (its mark still on the database) is loaded again.
sql "$d" "CREATE DATABASE vmq_cut COMMENT 'vmq: loading'; CREATE TABLE vmq_cut.user (id INT)" >/dev/null
out=$(db "$d" ensure vmq_cut 2>&1) || fail "ensure on a load cut short failed: $out"
[ "$(sql "$d" "SELECT COUNT(*) FROM vmq_cut.user WHERE UserName = 'Admin'")" = 1 ] &&
  [ "$(sql "$d" "SELECT COUNT(*) FROM vmq_cut.ground_info")" = 1 ] || fail "ensure did not finish a load cut short: $out"
[ "$(sql "$d" "SELECT SCHEMA_COMMENT FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = 'vmq_cut'")" = "" ] ||
  fail "the finished load kept its mark"
mkdir "$tmp/shim"
cat >"$tmp/shim/mariadb" <<'SHIM'
#!/bin/sh
printf '%s\n' "$*" >>"$(dirname "$0")/calls"
echo "ERROR 1040 (HY000): Too many connections" >&2
exit 1
SHIM
chmod 755 "$tmp/shim/mariadb"
out=$(PATH="$tmp/shim:$PATH" db "$d" ensure vmqueue_db 2>&1) && fail "ensure with a failing client call succeeded: $out"
grep -q 'Too many connections' <<<"$out" || fail "ensure did not pass on the server's message: $out"
grep -qi 'drop' "$tmp/shim/calls" && fail "ensure tried to drop the database: $(cat "$tmp/shim/calls")"
[ "$(sql "$d" "SELECT v FROM vmqueue_db.vmq_mark")" = 1 ] || fail "the database is gone"

[ "$failed" = 0 ] && echo ok
exit "$failed"

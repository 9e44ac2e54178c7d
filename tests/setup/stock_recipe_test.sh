#!/usr/bin/env bash
# The README's recipe for a site's own server, followed on a server set up as
# Debian 12's package sets it up: a copy of the installed configuration files, a
# data folder made as the package makes it (root@localhost through unix_socket
# only), the server run as mysql. Then a program on the database PC (127.0.0.1)
# and one on another PC (a network namespace) connect as the site account and
# get its rights alone; the administrator's account stays out of their reach.
#   stock_recipe_test.sh
set -uo pipefail
. "$(dirname "$0")/../../scripts/common.sh"
root=$ROOT
pw=$DB_PASSWORD
conf_file=$root/scripts/site/60-vmqueue.cnf
account_sql=$root/scripts/site/site-account.sql
failed=0
fail() { echo "FAIL: $*"; failed=1; }
die() { echo "FAIL: $*"; exit 1; }

command -v ip >/dev/null || die "no ip (package iproute2)"
[ -f /etc/mysql/my.cnf ] || die "no /etc/mysql/my.cnf (package mariadb-server)"

# The README shows the account's statements as the file holds them.
while IFS= read -r line; do
  grep -qF -- "$line" "$root/README.md" || fail "README lacks the recipe's line: $line"
done < <(grep -v '^--' "$account_sql")
grep -qF 'scripts/site/60-vmqueue.cnf' "$root/README.md" || fail "README does not name scripts/site/60-vmqueue.cnf"

tmp=$(mktemp -d /tmp/vmq-stock.XXXXXX)
ns=vmqstock$$
# A pair of addresses of a range kept for tests (198.18.0.0/15), one per run.
net="198.18.$((($$ >> 6) & 255)).$((($$ & 63) << 2))"
base=${net%.*}; last=${net##*.}
host_ip=$base.$((last + 1)) peer_ip=$base.$((last + 2))
server=
cleanup() {
  if [ -n "$server" ] && process_alive "$server"; then
    kill "$server"
    process_ended "$server" "$SERVER_START_LIMIT" || kill -KILL "$server"
  fi
  ip link del "vq$$a" 2>/dev/null
  ip netns del "$ns" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
chmod 755 "$tmp"

# The stock configuration, read from the copy.
cp -rL /etc/mysql "$tmp/etc"
sed -i "s|/etc/mysql/|$tmp/etc/|g" "$tmp/etc/my.cnf"
grep -qE '^bind-address\s*=\s*127\.0\.0\.1' "$tmp/etc/mariadb.conf.d/50-server.cnf" ||
  die "50-server.cnf is not stock: no bind-address = 127.0.0.1"
# The server's folders (the package's /var/lib/mysql and /run/mysqld).
install -d -o "$SERVER_USER" -g "$SERVER_USER" -m 700 "$tmp/data" "$tmp/files"
install -d -o "$SERVER_USER" -g "$SERVER_USER" -m 755 "$tmp/run"
mariadb-install-db --defaults-file="$tmp/etc/my.cnf" --rpm --cross-bootstrap --user="$SERVER_USER" \
  --datadir="$tmp/data" --disable-log-bin --skip-test-db >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log"; die "mariadb-install-db failed"; }

# Step 1 of the recipe: its settings file beside the stock ones. What differs
# from a site's server is only where this one keeps its files and its port.
cp "$conf_file" "$tmp/etc/mariadb.conf.d/60-vmqueue.cnf"
port=$(bash "$root/scripts/db.sh" freeport)
sock=$tmp/run/mysqld.sock
setsid mariadbd --defaults-file="$tmp/etc/my.cnf" --user="$SERVER_USER" --datadir="$tmp/data" --socket="$sock" \
  --pid-file="$tmp/run/mysqld.pid" --log-error="$tmp/run/error.log" --port="$port" --secure-file-priv="$tmp/files" \
  </dev/null >/dev/null 2>&1 &
server=$!
server_wait_up "$server" "$sock" "$tmp/run/error.log" || die "the stock server did not start"
admin() { mariadb --socket="$sock" "$@"; }
settings='SELECT @@bind_address, @@character_set_server, @@skip_name_resolve, @@have_symlink, @@idle_transaction_timeout'
[ "$(admin -N -e "$settings")" = "$(printf '0.0.0.0\tgbk\t1\tDISABLED\t%s' "$IDLE_TRANSACTION_TIMEOUT")" ] ||
  fail "the settings file did not take: $(admin -N -e "$settings")"

# Steps 2 and 3, as the OS root user over the socket. The account's statements
# run twice, as a site may run them again: the second run succeeds and leaves
# the grants as the first left them.
account_grants() { admin -N -e "SHOW GRANTS FOR 'root'@'127.0.0.1'; SHOW GRANTS FOR 'root'@'%'"; }
admin <"$account_sql" || fail "the account's statements failed"
first_grants=$(account_grants)
admin <"$account_sql" || fail "the account's statements failed when run again"
[ "$(account_grants)" = "$first_grants" ] || fail "run again, the account's statements changed its grants from
$first_grants
to
$(account_grants)"
admin -e 'CREATE DATABASE vmqueue_db DEFAULT CHARACTER SET gbk' || fail "CREATE DATABASE failed"
admin --default-character-set=utf8mb4 vmqueue_db <"$root/common/schema/vmqueue_db.sql" || fail "the schema failed"

# Another PC: a network namespace joined to this one by a veth pair.
if ! ip netns add "$ns" 2>"$tmp/netns.log"; then
  echo "SKIP: no network namespace here: $(cat "$tmp/netns.log")"; exit 77
fi
ip link add "vq$$a" type veth peer name "vq$$b" &&
  ip link set "vq$$b" netns "$ns" &&
  ip addr add "$host_ip/30" dev "vq$$a" && ip link set "vq$$a" up &&
  ip -n "$ns" addr add "$peer_ip/30" dev "vq$$b" && ip -n "$ns" link set "vq$$b" up &&
  ip -n "$ns" link set lo up || die "could not join the namespace"

# A program as the site sees it: the suite's account, no option file.
from_db_pc() { mariadb --no-defaults --protocol=tcp -h127.0.0.1 -P"$port" -uroot -p"$pw" "$@"; }
from_other_pc() { ip netns exec "$ns" mariadb --no-defaults --protocol=tcp -h"$host_ip" -P"$port" -uroot -p"$pw" "$@"; }

for where in from_db_pc from_other_pc; do
  [ "$where" = from_db_pc ] && account="\`root\`@\`127.0.0.1\`" || account="\`root\`@\`%\`"
  grants=$($where -N -e 'SHOW GRANTS' 2>&1) || { fail "$where: refused: $grants"; continue; }
  expected="GRANT USAGE ON *.* TO $account IDENTIFIED BY PASSWORD '$(admin -N -e "SELECT PASSWORD('$pw')")'
GRANT SELECT, INSERT, UPDATE, DELETE, CREATE, INDEX, ALTER ON \`vmqueue_db\`.* TO $account"
  [ "$grants" = "$expected" ] || fail "$where: rights beyond the site account's:
$grants"
  # The programs' own work (they create their monthly tables), nothing more.
  $where vmqueue_db -N -e "SELECT COUNT(*) FROM baseinfo_set; CREATE TABLE IF NOT EXISTS vmq_made (i INT)" >/dev/null ||
    fail "$where: cannot do the programs' work"
  $where vmqueue_db -e 'DROP TABLE vmq_made' >/dev/null 2>&1 && fail "$where: dropped a table"
  # Nothing else: other databases, the privilege tables, files.
  for sql in 'CREATE DATABASE vmq_other' 'SELECT COUNT(*) FROM mysql.global_priv' \
    "GRANT SELECT ON vmqueue_db.* TO 'root'@'localhost'" "SELECT 1 INTO OUTFILE '$tmp/files/out.txt'"; do
    $where -e "$sql" >/dev/null 2>&1 && fail "$where: allowed: $sql"
  done
  open=$(mktemp -d); chmod 1777 "$open"
  $where vmqueue_db -e "CREATE TABLE vmq_placed (i INT) ENGINE=MyISAM DATA DIRECTORY='$open' INDEX DIRECTORY='$open'" >/dev/null 2>&1
  [ -z "$(ls -A "$open")" ] || fail "$where: table files placed outside the data folder: $(ls -A "$open")"
  admin vmqueue_db -e 'DROP TABLE IF EXISTS vmq_placed'
  rm -rf "$open"
done

# The administrator stays the OS root user over the socket: the suite's password
# opens nothing there, for another OS user.
out=$(runuser -u nobody -- mariadb --socket="$sock" -uroot -p"$pw" -e 'SELECT 1' 2>&1) &&
  fail "an unprivileged OS user logged in as root over the socket"

[ "$failed" = 0 ] && echo ok
exit "$failed"

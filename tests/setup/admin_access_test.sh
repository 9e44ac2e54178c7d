#!/usr/bin/env bash
# The private test server (scripts/db.sh) gives administrator rights to the OS
# root user alone: another OS user, the server's own among them, gets none over
# the socket (as root, with or without the suite's password, or as the server's
# own accounts) nor over TCP, where the suite's password gives the site account
# only. The server itself runs as the system user SERVER_USER (scripts/common.sh).
#   admin_access_test.sh
set -uo pipefail
. "$(dirname "$0")/../../scripts/common.sh"
dir=$TEST_DATA
pw=$DB_PASSWORD
port=${VMQ_TEST_DB_PORT:-$(cat "$dir/port" 2>/dev/null)}
sock=$(readlink -f "$dir/mysqld.sock")
failed=0
fail() { echo "FAIL: $*"; failed=1; }

owner=$(stat -c %U "/proc/$(cat "$dir/mysqld.pid")")
[ "$owner" = "$SERVER_USER" ] || fail "the server runs as '$owner', not $SERVER_USER"

# The checks below mean something only if root itself gets in.
mariadb --socket="$sock" -uroot -N -e 'SELECT COUNT(*) FROM mysql.global_priv' >/dev/null ||
  fail "the OS root user is no administrator over the socket"

# The root account alone holds a global right or the grant option: no second
# administrator (mariadb-install-db makes one for the server's OS user).
admins=$(mariadb --socket="$sock" -uroot -N -e "SELECT DISTINCT GRANTEE FROM information_schema.USER_PRIVILEGES
  WHERE PRIVILEGE_TYPE <> 'USAGE' OR IS_GRANTABLE = 'YES' ORDER BY GRANTEE")
[ "$admins" = "'root'@'localhost'" ] || fail "administrators beyond root@localhost: $admins"

# Refused, or connected without any global right, grant option or access to the
# privilege tables.
admin_reached() { # OS-USER how... (mariadb options)
  local user=$1 grants; shift
  grants=$(runuser -u "$user" -- mariadb "$@" -N -e 'SHOW GRANTS' 2>&1) || return 1
  if grep -v '^GRANT USAGE ON \*\.\*' <<<"$grants" | grep -qE 'ON \*\.\*|WITH GRANT OPTION|ALL PRIVILEGES'; then
    echo "$grants"; return 0
  fi
  runuser -u "$user" -- mariadb "$@" -N -e 'SELECT COUNT(*) FROM mysql.global_priv' >/dev/null 2>&1
}

# The server's own OS user is as much another user as any.
while read -r user how; do
  # shellcheck disable=SC2086
  if admin_reached "$user" $how; then fail "the OS user $user gets administrator rights with: $how"; fi
done <<EOF2
nobody --socket=$sock -uroot -p$pw
nobody --socket=$sock -uroot
nobody --socket=$sock -u$SERVER_USER
nobody --socket=$sock -umariadb.sys
$SERVER_USER --socket=$sock -uroot
$SERVER_USER --socket=$sock -u$SERVER_USER
nobody --protocol=tcp -h127.0.0.1 -P$port -uroot -p$pw
nobody --protocol=tcp -h127.0.0.1 -P$port -uroot
nobody --protocol=tcp -h127.0.0.1 -P$port -u$SERVER_USER
nobody --protocol=tcp -h127.0.0.1 -P$port -umariadb.sys
EOF2

# The socket is open to every user (as a stock server's is): the refusal above
# comes from the accounts, not from the folder's mode.
out=$(runuser -u nobody -- mariadb --socket="$sock" -uroot -p"$pw" -e 'SELECT 1' 2>&1)
grep -q 'Access denied' <<<"$out" || fail "over the socket, expected 'Access denied', got: $out"

[ "$failed" = 0 ] && echo "ok"
exit "$failed"

#!/usr/bin/env bash
# The private MariaDB server of the demo and of the tests.
#   db.sh start DATADIR PORT [fast]   start (or reuse) a server; prints nothing on reuse
#                                     (fast: the test server, see grant_network_account)
#   db.sh stop DATADIR                stop it
#   db.sh load DATADIR DATABASE       (re)create DATABASE from the schema file
#   db.sh freeport                    print a free TCP port on 127.0.0.1
set -euo pipefail
. "$(dirname "$0")/common.sh"

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

client() { # DATADIR args...
  local dir=$1; shift
  mariadb --socket="$dir/mysqld.sock" -uroot -p"$DB_PASSWORD" "$@"
}

running() { # DATADIR
  [ -f "$1/mysqld.pid" ] && kill -0 "$(cat "$1/mysqld.pid")" 2>/dev/null
}

# The account the site's PCs use (root from 127.0.0.1 and from any other host)
# gets only what the programs do on vmqueue_db. Full rights stay with root over
# the socket. The test server grants the same on the databases the tests and
# benchmarks make for themselves (all named vmq...), plus what the harness itself
# does there: create and drop those databases, drop a table, lock tables, and
# add triggers that make a statement fail.
grant_network_account() { # DATADIR MODE
  local dir=$1 mode=$2
  local rights="SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, INDEX" scope='`vmqueue_db`.*'
  if [ "$mode" = fast ]; then
    rights="$rights, DROP, LOCK TABLES, TRIGGER"
    scope='`vmq%`.*'
  fi
  local host sql=""
  for host in 127.0.0.1 %; do
    sql+="CREATE USER IF NOT EXISTS 'root'@'$host' IDENTIFIED BY '$DB_PASSWORD';
REVOKE ALL PRIVILEGES, GRANT OPTION FROM 'root'@'$host';
GRANT $rights ON $scope TO 'root'@'$host';
"
  done
  mariadb --socket="$dir/mysqld.sock" -uroot <<SQL
ALTER USER 'root'@'localhost' IDENTIFIED VIA mysql_native_password USING PASSWORD('$DB_PASSWORD') OR unix_socket;
$sql
FLUSH PRIVILEGES;
SQL
}

# A failed set-up leaves nothing behind that a later start would take for a
# working server.
install_failed() { # DATADIR WHAT LOG
  echo "db.sh: $2 failed; its log ($3):" >&2
  cat "$3" >&2 || true
  stop "$1"
  rm -rf "$1/data"
  exit 1
}

start() { # DATADIR PORT [fast]
  local dir=$1 port=$2 mode=${3:-}
  if running "$dir"; then
    if [ "$(cat "$dir/port" 2>/dev/null)" = "$port" ]; then return 0; fi
    stop "$dir"
  fi
  # Its own temporary folder and its own folder for server-side file export, so
  # that nothing clashes with other servers in a shared /tmp and SELECT ... INTO
  # OUTFILE cannot write anywhere else.
  mkdir -p "$dir/tmp" "$dir/files"
  local opts=(--no-defaults --user=root --datadir="$dir/data" --socket="$dir/mysqld.sock"
    --pid-file="$dir/mysqld.pid" --log-error="$dir/error.log" --port="$port" --bind-address=127.0.0.1
    --tmpdir="$dir/tmp" --secure-file-priv="$dir/files"
    --lower-case-table-names="${VMQ_LOWER_CASE_TABLE_NAMES:-1}" --character-set-server=gbk --collation-server=gbk_chinese_ci
    --skip-name-resolve --skip-log-bin --innodb-buffer-pool-size=256M --max-connections=500)
  if [ "$mode" = fast ]; then
    # Tests create a database per test process: keep tables in the system
    # tablespace and skip the flush at every commit.
    opts+=(--innodb-file-per-table=0 --innodb-flush-log-at-trx-commit=2 --innodb-doublewrite=0)
  fi
  local fresh=0
  if [ ! -d "$dir/data/mysql" ]; then
    rm -rf "$dir/data"
    mariadb-install-db --no-defaults --user=root --datadir="$dir/data" --tmpdir="$dir/tmp" \
      --lower-case-table-names="${VMQ_LOWER_CASE_TABLE_NAMES:-1}" \
      --auth-root-authentication-method=socket --skip-test-db >"$dir/install.log" 2>&1 ||
      install_failed "$dir" mariadb-install-db "$dir/install.log"
    fresh=1
  fi
  # Its own session: the server outlives the script and whatever started it.
  setsid mariadbd "${opts[@]}" </dev/null >/dev/null 2>&1 &
  for _ in $(seq 1 100); do
    # root may always log in over the socket (unix_socket), with or without password
    [ -S "$dir/mysqld.sock" ] && mariadb-admin --socket="$dir/mysqld.sock" -uroot ping >/dev/null 2>&1 && break
    sleep 0.2
  done
  if ! grant_network_account "$dir" "$mode" >"$dir/grant.log" 2>&1; then
    if [ "$fresh" = 1 ]; then install_failed "$dir" "setting up the accounts" "$dir/grant.log"; fi
    cat "$dir/grant.log" "$dir/error.log" >&2; exit 1
  fi
  client "$dir" -e 'select 1' >/dev/null || { cat "$dir/error.log" >&2; exit 1; }
  echo "$port" >"$dir/port"
}

stop() { # DATADIR
  local dir=$1
  if running "$dir"; then
    local pid; pid=$(cat "$dir/mysqld.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
  fi
  rm -f "$dir/port"
}

load() { # DATADIR DATABASE
  local dir=$1 db=$2
  client "$dir" -e "DROP DATABASE IF EXISTS \`$db\`; CREATE DATABASE \`$db\` DEFAULT CHARACTER SET gbk;"
  client "$dir" --default-character-set=utf8mb4 "$db" <"$ROOT/common/schema/vmqueue_db.sql"
}

freeport() {
  local p
  for _ in $(seq 1 200); do
    p=$((20000 + RANDOM % 20000))
    listening "$p" || { echo "$p"; return 0; }
  done
  exit 1
}

abs() { mkdir -p "$1"; (cd "$1" && pwd); }

cmd=${1:-}; shift || true
if [ "$#" -ge 1 ] && [ "$cmd" != freeport ]; then
  dir=$(abs "$1"); shift; set -- "$dir" "$@"
fi
case "$cmd" in
  start) start "$@" ;;
  stop) stop "$@" ;;
  load) load "$@" ;;
  freeport) freeport ;;
  *) echo "usage: db.sh start|stop|load|freeport" >&2; exit 2 ;;
esac

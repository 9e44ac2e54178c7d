#!/usr/bin/env bash
# The private MariaDB server of the demo and of the tests.
#   db.sh start DIR PORT [fast]   start (or reuse) a server; prints nothing on reuse,
#                                 unless its pid file was missing
#                                 (fast: the test server, see grant_network_account)
#   db.sh stop DIR                stop it
#   db.sh remove DIR              stop it and delete its data, its folder and DIR
#                                 (never while a server or another process uses the data)
#   db.sh load DIR DATABASE       (re)create DATABASE from the schema file
#   db.sh freeport                print a free TCP port on 127.0.0.1
# DIR (in the checkout) becomes a link to the server's own folder (see place_of).
# Run as root; the server itself runs as the system user mysql.
set -euo pipefail
. "$(dirname "$0")/common.sh"

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# The local administrator: the OS root user over the socket (unix_socket).
client() { # DIR args...
  local dir=$1; shift
  mariadb --socket="$dir/mysqld.sock" -uroot "$@"
}

# PID is a MariaDB server of DIR: its command line names DIR's data folder or
# pid file, as whole arguments (a folder whose name merely begins with DIR's is
# another server's). DIR may be named through its link or by its real path.
# (An earlier version ran it in DIR itself, which may be named through a link.)
server_of() { # PID DIR
  local exe arg real; real=$(readlink -f "$2")
  exe=$(readlink "/proc/$1/exe" 2>/dev/null) || return 1
  exe=${exe% (deleted)} # the package was upgraded under it
  case "${exe##*/}" in mariadbd | mysqld) ;; *) return 1 ;; esac
  while IFS= read -r -d '' arg; do
    case "$arg" in
      "--pid-file=$2/mysqld.pid" | "--pid-file=$real/mysqld.pid" | "--datadir=$2/data" | "--datadir=$real/data") return 0 ;;
    esac
  done 2>/dev/null <"/proc/$1/cmdline"
  return 1
}

# Prints the pid of DIR's server when it runs. A pid file outlives a crash or a
# reboot, and by then its number may be any other program's or another server's:
# only a pid that is this server's is trusted (and ever signalled). A stale file
# goes, so that it misleads no one else. A pid file may also go while its server
# runs (removed by hand or by a cleaner of old files): then the server is found
# by its command line, so that no second server is started on its data.
server_pid() { # DIR
  local dir=$1 pid real
  if [ -f "$dir/mysqld.pid" ]; then
    pid=$(tr -d ' \n' <"$dir/mysqld.pid" 2>/dev/null || true)
    if [[ "$pid" =~ ^[0-9]+$ ]] && server_of "$pid" "$dir"; then
      echo "$pid"
      return 0
    fi
    echo "db.sh: $dir/mysqld.pid names ${pid:-no process}, which is not this server: removed the stale file" >&2
    rm -f "$dir/mysqld.pid"
  fi
  real=$(readlink -f "$dir")
  for pid in $(grep -lzxF -e "--datadir=$dir/data" -e "--datadir=$real/data" -e "--pid-file=$dir/mysqld.pid" \
    -e "--pid-file=$real/mysqld.pid" /proc/[0-9]*/cmdline 2>/dev/null | cut -d/ -f3 || true); do
    if server_of "$pid" "$dir"; then
      echo "$pid"
      return 0
    fi
  done
  return 1
}

# DIR's socket answers: a server of DIR runs, even one whose process this
# script cannot see.
answers() { # DIR
  local sock; sock=$(readlink -f "$1")/mysqld.sock
  [ -S "$sock" ] && mariadb-admin --socket="$sock" -uroot --connect-timeout=10 ping >/dev/null 2>&1
}

running() { # DIR
  server_pid "$1" >/dev/null || answers "$1"
}

# Prints the pid of a process that holds a file of DIR's data open: a server
# that neither its command line nor its socket gave away, or a copy being taken.
data_holder() { # DIR
  local data fd; data=$(readlink -f "$1")/data
  fd=$(find /proc/[0-9]*/fd -maxdepth 1 -lname "$data/*" -print -quit 2>/dev/null)
  [ -n "$fd" ] || return 1
  fd=${fd#/proc/}
  echo "${fd%%/*}"
}

# The server runs as mysql, which may not enter the checkout (under /root, say):
# its folders lie under $SERVER_HOME, one set per checkout folder, named by a
# hash of that folder's path so that two checkouts never share a server.
place_of() { # DIR
  local parent; parent=$(dirname "$1")
  echo "$SERVER_HOME/$(printf '%s' "$parent" | sha256sum | cut -c1-16)/$(basename "$1")"
}

# Makes DIR a link to its place, owned by mysql. A folder left there by an
# earlier version (a server run as root) is stopped and moved in, so the demo
# keeps its data.
prepare() { # DIR
  local dir=$1 place; place=$(place_of "$1")
  [ "$(id -u)" = 0 ] || { echo "db.sh: run as root (the server runs as the system user mysql)" >&2; exit 1; }
  getent passwd "$SERVER_USER" >/dev/null || { echo "db.sh: no system user $SERVER_USER (package mariadb-server)" >&2; exit 1; }
  install -d -m 755 "$SERVER_HOME" "$(dirname "$place")"
  printf '%s\n' "$(dirname "$dir")" >"$(dirname "$place")/checkout"
  if [ -d "$dir" ] && [ ! -L "$dir" ]; then
    stop "$dir"
    if [ ! -e "$place" ]; then mv "$dir" "$place"; else rm -rf "$dir"; fi
    rm -f "$place/mysqld.sock" "$place/mysqld.pid"
    if [ -d "$place/data" ]; then chown -R "$SERVER_USER:$SERVER_USER" "$place/data"; fi
  fi
  install -d -m 755 -o "$SERVER_USER" -g "$SERVER_USER" "$place"
  # The server writes only these; nobody else reads them.
  install -d -m 700 -o "$SERVER_USER" -g "$SERVER_USER" "$place/tmp" "$place/files"
  [ "$(readlink "$dir" 2>/dev/null)" = "$place" ] || ln -sfn "$place" "$dir"
}

# Full rights stay with the OS root user over the socket (unix_socket only: no
# password leads to them). The account the site's PCs use (root from 127.0.0.1
# and from any other host) gets only what the programs do on vmqueue_db. The test
# server grants the same on the databases the tests and benchmarks make for
# themselves (all named vmq...), plus what the harness itself does there: create
# and drop those databases, drop a table, lock tables, and add triggers that make
# a statement fail.
grant_network_account() { # DIR MODE
  local dir=$1 mode=$2
  local rights="SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, INDEX" scope='`vmqueue_db`.*'
  if [ "$mode" = fast ]; then
    rights="$rights, DROP, LOCK TABLES, TRIGGER"
    scope='`vmq%`.*'
  fi
  local host sql=""
  for host in 127.0.0.1 %; do
    sql+="CREATE USER IF NOT EXISTS 'root'@'$host' IDENTIFIED BY '$DB_PASSWORD';
ALTER USER 'root'@'$host' IDENTIFIED BY '$DB_PASSWORD';
REVOKE ALL PRIVILEGES, GRANT OPTION FROM 'root'@'$host';
GRANT $rights ON $scope TO 'root'@'$host';
"
  done
  # mariadb-install-db also makes the server's own OS user an administrator
  # ('$SERVER_USER'@'localhost' through the socket); nothing of ours logs in so.
  client "$dir" <<SQL
ALTER USER 'root'@'localhost' IDENTIFIED VIA unix_socket;
DROP USER IF EXISTS ''@'localhost', ''@'$HOSTNAME', '$SERVER_USER'@'localhost';
$sql
FLUSH PRIVILEGES;
SQL
}

# A failed set-up leaves nothing behind that a later start would take for a
# working server.
install_failed() { # DIR WHAT LOG
  echo "db.sh: $2 failed; its log ($3):" >&2
  cat "$3" >&2 || true
  stop "$1"
  rm -rf "$1/data"
  exit 1
}

start() { # DIR PORT [fast]
  local dir=$1 port=$2 mode=${3:-}
  prepare "$dir"
  local real; real=$(readlink -f "$dir")
  local pid=""
  pid=$(server_pid "$dir") || true
  if [ -n "$pid" ] || answers "$dir"; then
    if [ "$(cat "$dir/port" 2>/dev/null)" = "$port" ]; then
      [ -f "$dir/mysqld.pid" ] ||
        echo "db.sh: the server in $dir runs (pid ${pid:-not seen, its socket answers}), without its pid file" >&2
      # A server an earlier version of this script started gets today's accounts
      # and today's bound on idle transactions.
      grant_network_account "$dir" "$mode" >"$real/grant.log" 2>&1 || { cat "$real/grant.log" >&2; exit 1; }
      client "$dir" -e "SET GLOBAL idle_transaction_timeout = $IDLE_TRANSACTION_TIMEOUT" || exit 1
      return 0
    fi
    stop "$dir" || exit 1
  fi
  # Its own temporary folder and its own folder for server-side file export, so
  # that nothing clashes with other servers in a shared /tmp and SELECT ... INTO
  # OUTFILE cannot write anywhere else. No symbolic links: the server ignores
  # DATA DIRECTORY and INDEX DIRECTORY, which would place table files elsewhere.
  local opts=(--no-defaults --user="$SERVER_USER" --datadir="$real/data" --socket="$real/mysqld.sock"
    --pid-file="$real/mysqld.pid" --log-error="$real/error.log" --port="$port" --bind-address=127.0.0.1
    --tmpdir="$real/tmp" --secure-file-priv="$real/files" --symbolic-links=0
    --lower-case-table-names="${VMQ_LOWER_CASE_TABLE_NAMES:-1}" --character-set-server=gbk --collation-server=gbk_chinese_ci
    --skip-name-resolve --skip-log-bin --innodb-buffer-pool-size=256M --max-connections=500
    --idle-transaction-timeout="$IDLE_TRANSACTION_TIMEOUT")
  if [ "$mode" = fast ]; then
    # Tests create a database per test process: keep tables in the system
    # tablespace and skip the flush at every commit.
    opts+=(--innodb-file-per-table=0 --innodb-flush-log-at-trx-commit=2 --innodb-doublewrite=0)
  fi
  local fresh=0
  if [ ! -d "$real/data/mysql" ]; then
    rm -rf "$real/data"
    mariadb-install-db --no-defaults --user="$SERVER_USER" --datadir="$real/data" --tmpdir="$real/tmp" \
      --lower-case-table-names="${VMQ_LOWER_CASE_TABLE_NAMES:-1}" \
      --auth-root-authentication-method=socket --skip-test-db >"$real/install.log" 2>&1 ||
      install_failed "$dir" mariadb-install-db "$real/install.log"
    fresh=1
  fi
  # Its own session: the server outlives the script and whatever started it.
  # (Started from a script, the job is no process group leader: setsid makes
  # the session in the same process, so $! is the server's pid.)
  setsid mariadbd "${opts[@]}" </dev/null >/dev/null 2>&1 &
  pid=$!
  if ! server_wait_up "$pid" "$real/mysqld.sock" "$real/error.log"; then
    # Still starting: stopped, so that it does not come up later unasked.
    if process_alive "$pid"; then
      kill "$pid" 2>/dev/null || true
      process_ended "$pid" "$SERVER_START_LIMIT" || kill -KILL "$pid" 2>/dev/null || true
    fi
    exit 1
  fi
  if ! grant_network_account "$dir" "$mode" >"$real/grant.log" 2>&1; then
    if [ "$fresh" = 1 ]; then install_failed "$dir" "setting up the accounts" "$real/grant.log"; fi
    cat "$real/grant.log" "$real/error.log" >&2; exit 1
  fi
  client "$dir" -e 'select 1' >/dev/null || { cat "$real/error.log" >&2; exit 1; }
  echo "$port" >"$real/port"
}

stop() { # DIR
  local dir=$1 pid
  rm -f "$dir/port"
  # Every server of DIR: an earlier version, once the pid file was gone, started
  # a second one beside the first.
  while pid=$(server_pid "$dir"); do
    kill "$pid" 2>/dev/null || true
    process_ended "$pid" "$SERVER_START_LIMIT" && continue
    echo "db.sh: the server in $dir (pid $pid) has not stopped within $SERVER_START_LIMIT s" >&2
    return 1
  done
  answers "$dir" || return 0
  # Its process is out of sight (another pid namespace, say): shut down
  # through the socket, and wait until the data is let go.
  local deadline=$((SECONDS + SERVER_START_LIMIT))
  mariadb-admin --socket="$(readlink -f "$dir")/mysqld.sock" -uroot shutdown >/dev/null 2>&1 || true
  while answers "$dir" || data_holder "$dir" >/dev/null; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "db.sh: the server in $dir (its socket answers) has not stopped within $SERVER_START_LIMIT s" >&2
      return 1
    fi
    sleep 0.2
  done
}

# Its folder under $SERVER_HOME goes too, and the checkout's folder there once
# it holds no other server. Never the data of a server that still runs.
remove() { # DIR
  local dir=$1 place; place=$(place_of "$1")
  local pid
  if ! stop "$dir" && pid=$(server_pid "$dir"); then
    kill -KILL "$pid" 2>/dev/null || true
    process_ended "$pid" 60 || { echo "db.sh: the server in $dir (pid $pid) does not stop" >&2; exit 1; }
  fi
  local holder
  if running "$dir"; then
    echo "db.sh: the server in $dir still runs: nothing removed" >&2
    exit 1
  fi
  if holder=$(data_holder "$dir"); then
    echo "db.sh: process $holder holds the data in $dir open: nothing removed" >&2
    exit 1
  fi
  rm -rf "$place"
  if [ -L "$dir" ]; then rm -f "$dir"; else rm -rf "$dir"; fi
  local home; home=$(dirname "$place")
  if [ -d "$home" ] && [ -z "$(ls -A "$home" | grep -vx checkout)" ]; then rm -rf "$home"; fi
  rmdir "$(dirname "$dir")" 2>/dev/null || true
}

load() { # DIR DATABASE
  local dir=$1 db=$2
  client "$dir" -e "DROP DATABASE IF EXISTS \`$db\`; CREATE DATABASE \`$db\` DEFAULT CHARACTER SET gbk;"
  client "$dir" --default-character-set=utf8mb4 "$db" <"$ROOT/common/schema/vmqueue_db.sql"
}

# Not from the range the system takes local ports of outgoing connections
# from: a client's socket there, though it does not listen, keeps a server
# from binding the port.
freeport() {
  local low high from to p
  read -r low high </proc/sys/net/ipv4/ip_local_port_range
  if [ "$low" -ge 12000 ]; then
    from=10000 to=$((low - 1))
  elif [ "$high" -le 63535 ]; then
    from=$((high + 1)) to=65535
  else
    from=20000 to=40000
  fi
  for _ in $(seq 1 200); do
    p=$((from + (RANDOM << 15 | RANDOM) % (to - from + 1)))
    listening "$p" || { echo "$p"; return 0; }
  done
  exit 1
}

# DIR as an absolute path, without following a link at its end.
abs() { mkdir -p "$(dirname "$1")"; echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }

cmd=${1:-}; shift || true
if [ "$#" -ge 1 ] && [ "$cmd" != freeport ]; then
  dir=$(abs "$1"); shift; set -- "$dir" "$@"
fi
case "$cmd" in
  start) start "$@" ;;
  stop) stop "$@" ;;
  remove) remove "$@" ;;
  load) load "$@" ;;
  freeport) freeport ;;
  *) echo "usage: db.sh start|stop|remove|load|freeport" >&2; exit 2 ;;
esac

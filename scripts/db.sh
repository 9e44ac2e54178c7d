#!/usr/bin/env bash
# The private MariaDB server of the demo and of the tests.
#   db.sh start DIR PORT [fast]   start (or reuse) a server; prints nothing on reuse,
#                                 unless its pid file was missing
#                                 (fast: the test server, see grant_network_account)
#   db.sh stop DIR                stop it
#   db.sh remove DIR              stop it and delete its data, its folder and DIR
#                                 (never while a server or another process uses the data)
#   db.sh load DIR DATABASE       (re)create DATABASE from the schema file
#   db.sh ensure DIR DATABASE     load DATABASE only where the server says it
#                                 does not exist, or its own load never finished
#   db.sh freeport                print a free TCP port on 127.0.0.1
# DIR (in the checkout) becomes a link to the server's own folder (see place_of).
# Every command works on that folder, whatever name DIR is reached by (a linked
# parent, a mounted folder). Run as root; the server itself runs as the system
# user mysql. Every client call is bounded: a server that does not answer ends
# the command with a message, never a wait without end.
set -euo pipefail
. "$(dirname "$0")/common.sh"

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# Seconds a client call may take: connecting, and the whole call.
CLIENT_LIMIT=${VMQ_CLIENT_LIMIT:-30}

# The local administrator: the OS root user over the socket (unix_socket),
# bounded by LIMIT seconds (CLIENT_LIMIT unless given).
client() { # args...
  local limit=${LIMIT:-$CLIENT_LIMIT} rc=0
  timeout -k 5 "$limit" mariadb --connect-timeout="$CLIENT_LIMIT" --socket="$place/mysqld.sock" -uroot "$@" || rc=$?
  if [ "$rc" = 124 ] || [ "$rc" = 137 ]; then
    echo "db.sh: the server in $dir did not answer within $limit s" >&2
  fi
  return "$rc"
}

# PID is the MariaDB server of the place: its command line names the place's
# data folder or pid file, as whole arguments (a folder whose name merely
# begins with the place's is another server's). An earlier version ran the
# server in DIR itself, as a plain folder: that server counts too.
server_of() { # PID
  local exe arg
  exe=$(readlink "/proc/$1/exe" 2>/dev/null) || return 1
  exe=${exe% (deleted)} # the package was upgraded under it
  case "${exe##*/}" in mariadbd | mysqld) ;; *) return 1 ;; esac
  while IFS= read -r -d '' arg; do
    case "$arg" in
      "--pid-file=$place/mysqld.pid" | "--datadir=$place/data" | "--pid-file=$dir/mysqld.pid" | "--datadir=$dir/data") return 0 ;;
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
server_pid() {
  local pid
  if [ -f "$place/mysqld.pid" ]; then
    pid=$(tr -d ' \n' <"$place/mysqld.pid" 2>/dev/null || true)
    if [[ "$pid" =~ ^[0-9]+$ ]] && server_of "$pid"; then
      echo "$pid"
      return 0
    fi
    echo "db.sh: $dir/mysqld.pid names ${pid:-no process}, which is not this server: removed the stale file" >&2
    rm -f "$place/mysqld.pid"
  fi
  for pid in $(grep -lzxF -e "--datadir=$place/data" -e "--pid-file=$place/mysqld.pid" -e "--datadir=$dir/data" \
    -e "--pid-file=$dir/mysqld.pid" /proc/[0-9]*/cmdline 2>/dev/null | cut -d/ -f3 || true); do
    if server_of "$pid"; then
      echo "$pid"
      return 0
    fi
  done
  return 1
}

# The place's socket answers within the client limit: a server of the place
# runs, even one whose process this script cannot see.
answers() {
  [ -S "$place/mysqld.sock" ] &&
    timeout -k 5 "$CLIENT_LIMIT" mariadb-admin --socket="$place/mysqld.sock" -uroot --connect-timeout="$CLIENT_LIMIT" \
      ping >/dev/null 2>&1
}

running() {
  server_pid >/dev/null || answers
}

# Prints the pid of a process that uses the place's data: one that holds the
# data folder itself or anything in it open (a server that neither its command
# line nor its socket gave away, a copy or a backup walking the tree), works
# in it, or names it or the place among its arguments (a copy between two
# files holds nothing open). Files are told by device and inode, so a second
# name (a bind mount, a link) hides nothing. The command's own callers are
# left out: they name DIR.
data_holder() {
  local data=$place/data inside callers pid=$$ ppid stat found scan rc=0
  [ -d "$data" ] || return 1
  callers=" $$ $BASHPID "
  while [ "$pid" -gt 1 ] && stat=$(cat "/proc/$pid/stat" 2>/dev/null); do
    stat=${stat##*) }
    ppid=$(cut -d' ' -f2 <<<"$stat")
    callers+="$ppid "
    pid=$ppid
  done
  # Each look is bounded: a file system that does not answer (a hung share a
  # process works in) would stop it for ever. A look that did not end tells
  # nothing, and counts as a use.
  scan=$(mktemp -d)
  {
    timeout -k 2 "$CLIENT_LIMIT" find "$place" -maxdepth 0 -printf '%D:%i\n' >"$scan/inside" 2>/dev/null
    timeout -k 2 "$CLIENT_LIMIT" find "$data" -xdev -printf '%D:%i\n' >>"$scan/inside" 2>/dev/null || [ $? -lt 124 ]
  } || rc=1
  timeout -k 2 "$CLIENT_LIMIT" find -L /proc/[0-9]*/cwd -maxdepth 0 -printf '%D:%i %p\n' >"$scan/seen" 2>/dev/null ||
    [ $? -lt 124 ] || rc=1
  timeout -k 2 "$CLIENT_LIMIT" find -L /proc/[0-9]*/fd -mindepth 1 -maxdepth 1 -printf '%D:%i %p\n' >>"$scan/seen" 2>/dev/null ||
    [ $? -lt 124 ] || rc=1
  named_paths >"$scan/named"
  timeout -k 2 "$CLIENT_LIMIT" xargs -0 -r -a "$scan/named" sh -c 'exec find -L "$@" -maxdepth 0 -printf "%D:%i %p\n"' find \
    >>"$scan/seen" 2>/dev/null || [ $? -lt 124 ] || rc=1
  found=$(awk -v callers="$callers" '
    NR == FNR { inside[$1]; next }
    ($1 in inside) { split($2, p, "/"); if (index(callers, " " p[3] " ") == 0) { print p[3]; exit } }
    ' "$scan/inside" "$scan/seen") || true
  rm -rf "$scan"
  if [ -z "$found" ] && [ "$rc" != 0 ]; then
    found="a look at the processes did not end within $CLIENT_LIMIT s"
  fi
  [ -n "$found" ] || return 1
  echo "$found"
}

# Every argument of every process that may be a path, taken as that process
# takes it (/proc/PID/root/ARG, or /proc/PID/cwd/ARG for a relative one), so
# that each names its process; NUL-separated. Left out: this command and the
# copies of it that it forks (the same arguments, DIR among them), and names
# under /proc (the look itself).
named_paths() {
  local cmdline proc arg args own=""
  while IFS= read -r -d '' arg; do own+="$arg"$'\1'; done </proc/$$/cmdline
  for cmdline in /proc/[0-9]*/cmdline; do
    proc=${cmdline%/cmdline}
    args=()
    while IFS= read -r -d '' arg; do args+=("$arg"); done 2>/dev/null <"$cmdline"
    [ "${#args[@]}" -gt 0 ] || continue
    [ "$(printf '%s\1' "${args[@]}")" != "$own" ] || continue
    # Another db.sh command (or what runs one: timeout, env) touches the
    # place only when its turn comes.
    for arg in "${args[@]}"; do
      case "$arg" in db.sh | */db.sh) continue 2 ;; esac
    done
    for arg in "${args[@]}"; do
      case "$arg" in
        "" | -* | /proc/*) ;;
        /*) printf '%s\0' "$proc/root$arg" ;;
        *) printf '%s\0' "$proc/cwd/$arg" ;;
      esac
    done
  done
}

# The server runs as mysql, which may not enter the checkout (under /root, say):
# its folders lie under $SERVER_HOME, one set per checkout folder, named by a
# hash of that folder's physical path, so that two checkouts never share a
# server and one checkout has one server under every name it is reached by.
# (DIR's parent is already physical: see abs.) A place DIR links to that was
# made for this very folder under another name (a bind mount, the path as an
# earlier version typed it, a name the folder had before it was moved or
# unmounted: its `checkout` file holds the name and the folder's device and
# inode) stays its place, so one folder keeps one server.
place_of() { # DIR
  local parent name computed target owner identity
  parent=$(dirname "$1") name=$(basename "$1")
  # The folder's device and inode are part of the key: a new checkout made
  # where another one stood (moved away with its server) is another folder.
  computed="$server_home/$(printf '%s|%s' "$parent" "$(stat -c %d:%i "$parent")" | sha256sum | cut -c1-16)/$name"
  if [ -L "$1" ]; then
    target=$(readlink "$1")
    if [ "$target" != "$computed" ] && [ -d "$target" ] && [ "$(basename "$target")" = "$name" ] &&
      [ "$(dirname "$(dirname "$target")")" = "$server_home" ]; then
      { read -r owner && read -r identity; } <"$(dirname "$target")/checkout" 2>/dev/null || true
      if { [ -n "${owner:-}" ] && [ "$owner" -ef "$parent" ]; } ||
        { [ -n "${identity:-}" ] && [ "$identity" = "$(stat -c %d:%i "$parent")" ]; }; then
        echo "$target"
        return 0
      fi
    fi
  fi
  echo "$computed"
}

# Makes DIR a link to its place, owned by mysql. A folder left there by an
# earlier version (a server run as root) is stopped and moved in, so the demo
# keeps its data; where the place is taken already, both stay as they are.
prepare() {
  [ "$(id -u)" = 0 ] || { echo "db.sh: run as root (the server runs as the system user mysql)" >&2; exit 1; }
  getent passwd "$SERVER_USER" >/dev/null || { echo "db.sh: no system user $SERVER_USER (package mariadb-server)" >&2; exit 1; }
  install -d -m 755 "$server_home" "$(dirname "$place")"
  printf '%s\n%s\n' "$(dirname "$dir")" "$(stat -c %d:%i "$(dirname "$dir")")" >"$(dirname "$place")/checkout"
  if [ -d "$dir" ] && [ ! -L "$dir" ]; then
    stop || exit 1
    if [ ! -e "$place" ]; then
      mv "$dir" "$place"
    elif ! rmdir "$dir" 2>/dev/null; then
      echo "db.sh: $dir is a folder of its own while the server's folder $place exists too: both left as they are, nothing started; move one of them away" >&2
      exit 1
    fi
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
grant_network_account() { # MODE
  local mode=$1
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
  client <<SQL
ALTER USER 'root'@'localhost' IDENTIFIED VIA unix_socket;
DROP USER IF EXISTS ''@'localhost', ''@'$HOSTNAME', '$SERVER_USER'@'localhost';
$sql
FLUSH PRIVILEGES;
SQL
}

# A failed set-up leaves nothing behind that a later start would take for a
# working server (its mark stays until the data is gone).
install_failed() { # WHAT LOG
  echo "db.sh: $1 failed; its log ($2):" >&2
  cat "$2" >&2 || true
  stop || exit 1
  rm -rf "$place/data"
  rm -f "$place/installing"
  exit 1
}

# A new, empty server's data, made only where no other data can be lost: no
# data folder, an empty one, or what an install of ours that never finished
# left (marked before it began, unmarked as soon as it ends). Any
# other data folder without its system database (a partial copy or restore)
# is left as it is and the start fails.
install_new() {
  local data=$place/data entry
  if [ -e "$place/installing" ]; then
    for entry in "$data"/* "$data"/.[!.]* "$data"/..?*; do
      [ -e "$entry" ] || [ -L "$entry" ] || continue
      case "${entry##*/}" in
        mysql | performance_schema | sys | aria_log.* | aria_log_control | ib_buffer_pool | ibdata* | ib_logfile* | \
          ibtmp* | undo[0-9]* | ddl_recovery*.log | mysql_upgrade_info | tc.log | multi-master.info | *.pid | *.err) ;;
        *)
          echo "db.sh: the data folder $data holds ${entry##*/}, which no install makes, beside the mark of an install that" \
            "never finished ($place/installing): left as it is, nothing started. If the folder holds a whole server" \
            "restored since, delete that mark and start again." >&2
          exit 1
          ;;
      esac
    done
    rm -rf "$data"
  elif [ -L "$data" ] || { [ -e "$data" ] && ! rmdir "$data" 2>/dev/null; }; then
    echo "db.sh: the data folder $data holds no system database (its folder mysql is missing): left as it is, nothing started." \
      "Restore the data folder whole, or remove the server (db.sh remove $dir) to start an empty one." >&2
    exit 1
  fi
  echo "db.sh: no server data in $dir yet: installing a new, empty server" >&2
  : >"$place/installing"
  timeout -k 10 "$SERVER_START_LIMIT" mariadb-install-db --no-defaults --user="$SERVER_USER" --datadir="$data" --tmpdir="$place/tmp" \
    --lower-case-table-names="${VMQ_LOWER_CASE_TABLE_NAMES:-1}" \
    --auth-root-authentication-method=socket --skip-test-db >"$place/install.log" 2>&1 ||
    install_failed "mariadb-install-db (ended or given up after $SERVER_START_LIMIT s)" "$place/install.log"
  rm -f "$place/installing"
}

# A server that runs but does not answer (stopped, stuck on its disk) ends the
# command: nothing is done to it.
not_answering() { # PID
  echo "db.sh: the server in $dir (pid ${1:-not seen}) runs but does not answer within $CLIENT_LIMIT s" \
    "(stopped, or stuck on its disk): nothing done. See $place/error.log; db.sh stop ends it." >&2
  exit 1
}

start() { # PORT [fast]
  local port=$1 mode=${2:-}
  prepare
  local pid=""
  pid=$(server_pid) || true
  if [ -n "$pid" ] || answers; then
    if [ "$(cat "$place/port" 2>/dev/null)" = "$port" ]; then
      answers || not_answering "$pid"
      [ -f "$place/mysqld.pid" ] ||
        echo "db.sh: the server in $dir runs (pid ${pid:-not seen, its socket answers}), without its pid file" >&2
      # A server an earlier version of this script started gets today's accounts
      # and today's bound on idle transactions.
      grant_network_account "$mode" >"$place/grant.log" 2>&1 || { cat "$place/grant.log" >&2; exit 1; }
      client -e "SET GLOBAL idle_transaction_timeout = $IDLE_TRANSACTION_TIMEOUT" || exit 1
      return 0
    fi
    stop || exit 1
  fi
  # Its own temporary folder and its own folder for server-side file export, so
  # that nothing clashes with other servers in a shared /tmp and SELECT ... INTO
  # OUTFILE cannot write anywhere else. No symbolic links: the server ignores
  # DATA DIRECTORY and INDEX DIRECTORY, which would place table files elsewhere.
  local opts=(--no-defaults --user="$SERVER_USER" --datadir="$place/data" --socket="$place/mysqld.sock"
    --pid-file="$place/mysqld.pid" --log-error="$place/error.log" --port="$port" --bind-address=127.0.0.1
    --tmpdir="$place/tmp" --secure-file-priv="$place/files" --symbolic-links=0
    --lower-case-table-names="${VMQ_LOWER_CASE_TABLE_NAMES:-1}" --character-set-server=gbk --collation-server=gbk_chinese_ci
    --skip-name-resolve --skip-log-bin --innodb-buffer-pool-size=256M --max-connections=500
    --idle-transaction-timeout="$IDLE_TRANSACTION_TIMEOUT")
  if [ "$mode" = fast ]; then
    # Tests create a database per test process: keep tables in the system
    # tablespace and skip the flush at every commit.
    opts+=(--innodb-file-per-table=0 --innodb-flush-log-at-trx-commit=2 --innodb-doublewrite=0)
  fi
  local fresh=0
  if [ -e "$place/installing" ] || [ ! -d "$place/data/mysql" ]; then
    install_new
    fresh=1
  fi
  # Its own session: the server outlives the script and whatever started it.
  # (Started from a script, the job is no process group leader: setsid makes
  # the session in the same process, so $! is the server's pid.)
  setsid mariadbd "${opts[@]}" </dev/null >/dev/null 2>&1 9>&- &
  pid=$!
  if ! server_wait_up "$pid" "$place/mysqld.sock" "$place/error.log"; then
    # Still starting: stopped, so that it does not come up later unasked.
    if process_alive "$pid"; then
      kill "$pid" 2>/dev/null || true
      kill -CONT "$pid" 2>/dev/null || true
      process_ended "$pid" "$SERVER_START_LIMIT" || kill -KILL "$pid" 2>/dev/null || true
    fi
    exit 1
  fi
  if ! grant_network_account "$mode" >"$place/grant.log" 2>&1; then
    if [ "$fresh" = 1 ]; then install_failed "setting up the accounts" "$place/grant.log"; fi
    cat "$place/grant.log" "$place/error.log" >&2; exit 1
  fi
  client -e 'select 1' >/dev/null || { cat "$place/error.log" >&2; exit 1; }
  echo "$port" >"$place/port"
}

# A stopped server (SIGSTOP) is let go on, so that it can end as asked.
stop() {
  local pid
  rm -f "$place/port"
  # Every server of the place: an earlier version, once the pid file was gone,
  # started a second one beside the first.
  while pid=$(server_pid); do
    kill "$pid" 2>/dev/null || true
    kill -CONT "$pid" 2>/dev/null || true
    process_ended "$pid" "$SERVER_START_LIMIT" && continue
    echo "db.sh: the server in $dir (pid $pid) has not stopped within $SERVER_START_LIMIT s" >&2
    return 1
  done
  answers || return 0
  # Its process is out of sight (another pid namespace, say): shut down
  # through the socket, and wait until the data is let go.
  local deadline=$((SECONDS + SERVER_START_LIMIT))
  timeout -k 5 "$CLIENT_LIMIT" mariadb-admin --socket="$place/mysqld.sock" -uroot --connect-timeout="$CLIENT_LIMIT" \
    shutdown >/dev/null 2>&1 || true
  while answers || data_holder >/dev/null; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "db.sh: the server in $dir (its socket answers) has not stopped within $SERVER_START_LIMIT s" >&2
      return 1
    fi
    sleep 0.2
  done
}

# The place DIR's server uses goes, with its data, once its server is stopped;
# the checkout's folder under the servers' home goes too once it holds no
# other server. What is deleted is the very place that was tested: never the
# data of a server that runs, nor data a process uses.
remove() {
  local pid holder
  if [ -d "$dir" ] && [ ! -L "$dir" ] && [ -n "$(ls -A "$dir")" ]; then
    echo "db.sh: $dir is a folder of its own, not a link to the server's folder: nothing removed" >&2
    exit 1
  fi
  if ! stop && pid=$(server_pid); then
    kill -KILL "$pid" 2>/dev/null || true
    process_ended "$pid" 60 || { echo "db.sh: the server in $dir (pid $pid) does not stop" >&2; exit 1; }
  fi
  if running; then
    echo "db.sh: the server in $dir still runs: nothing removed" >&2
    exit 1
  fi
  if holder=$(data_holder); then
    if [[ "$holder" =~ ^[0-9]+$ ]]; then
      echo "db.sh: process $holder ($(cat "/proc/$holder/comm" 2>/dev/null || echo ended)) uses the data in $dir" \
        "(holds it open, works in it or names it): nothing removed" >&2
    else
      echo "db.sh: cannot tell whether a process uses the data in $dir ($holder; a file system that does not" \
        "answer?): nothing removed" >&2
    fi
    exit 1
  fi
  rm -rf "$place"
  if [ -L "$dir" ]; then rm -f "$dir"; else rmdir "$dir" 2>/dev/null || true; fi
  local home; home=$(dirname "$place")
  if [ -d "$home" ] && [ -z "$(ls -A "$home" | grep -vx checkout)" ]; then rm -rf "$home"; fi
  rmdir "$(dirname "$dir")" 2>/dev/null || true
}

# The database carries a mark (its comment) until the schema is loaded whole.
LOADING="vmq: loading"

load() { # DATABASE
  local db=$1
  { client -e "DROP DATABASE IF EXISTS \`$db\`; CREATE DATABASE \`$db\` DEFAULT CHARACTER SET gbk COMMENT '$LOADING';" &&
    LIMIT=$SERVER_START_LIMIT client --default-character-set=utf8mb4 "$db" <"$ROOT/common/schema/vmqueue_db.sql" &&
    client -e "ALTER DATABASE \`$db\` COMMENT ''"; } || {
    echo "db.sh: loading $db into the server in $dir failed" >&2
    exit 1
  }
}

# Loads DATABASE (dropping it first) only when the server says it does not
# exist, or that it is one whose load never finished (its mark is still on it:
# nothing but the schema's first rows can be in it). Any other database is
# left as it is. Any other answer (the server busy, out of connections, not
# answering) loads nothing.
ensure() { # DATABASE
  local db=$1 out
  [[ "$db" =~ ^[A-Za-z0-9_]+$ ]] || { echo "db.sh: not a database name: $db" >&2; exit 2; }
  if ! out=$(client -N -B -e "SELECT CONCAT('has:', SCHEMA_COMMENT) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '$db'" 2>&1); then
    echo "db.sh: cannot tell whether $db exists in the server in $dir, nothing loaded: ${out:-no answer}" >&2
    exit 1
  fi
  case "$out" in
    "") load "$db" ;;
    "has:$LOADING")
      echo "db.sh: the load of $db in $dir never finished: loading it again" >&2
      load "$db"
      ;;
    has:*) ;;
    *) echo "db.sh: the server in $dir answered \"$out\" when asked for $db: nothing loaded" >&2; exit 1 ;;
  esac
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

# DIR as an absolute path whose parent is physical (no links in it), without
# following a link at its end: DIR itself is the link to the server's place.
abs() { mkdir -p "$(dirname "$1")"; echo "$(cd "$(dirname "$1")" && pwd -P)/$(basename "$1")"; }

cmd=${1:-}; shift || true
case "$cmd" in
  start | stop | remove | load | ensure)
    [ "$#" -ge 1 ] || { echo "usage: db.sh $cmd DIR ..." >&2; exit 2; }
    server_home=$(readlink -m "$SERVER_HOME")
    dir=$(abs "$1"); shift
    # Nothing this command starts works in the caller's folder (which may be
    # the place itself, and would count as using the data).
    cd /
    # One command at a time on a folder, whichever name it was reached by: a
    # start beside a start or a remove would install, start or delete under
    # the other. The lock is keyed on the checkout itself (device and inode,
    # which no remove takes away) before the place is chosen; it lies outside
    # the place, which a remove deletes; the server is started without it.
    locks=${VMQ_LOCK_DIR:-/run/lock/vmqueue}
    mkdir -p "$locks"
    parent=$(dirname "$dir")
    exec 9>"$locks/$(printf '%s/%s/%s' "$(stat -c %d:%i "$(dirname "$parent")")" "$(basename "$parent")" \
      "$(basename "$dir")" | sha256sum | cut -c1-16).lock"
    # (One start may take a stop, an install and a start, each up to the limit.)
    if ! flock -w "$((SERVER_START_LIMIT * 4 + 60))" 9; then
      echo "db.sh: another db.sh command on $dir has not ended within $((SERVER_START_LIMIT * 4 + 60)) s: nothing done" >&2
      exit 1
    fi
    # A remove before this one's turn may have taken DIR's folder away.
    mkdir -p "$parent"
    place=$(place_of "$dir")
    ;;
esac
case "$cmd" in
  start) start "$@" ;;
  stop) stop "$@" ;;
  remove) remove "$@" ;;
  load) load "$@" ;;
  ensure) ensure "$@" ;;
  freeport) freeport ;;
  *) echo "usage: db.sh start|stop|remove|load|ensure|freeport" >&2; exit 2 ;;
esac

# Shared settings and helpers of the set-up scripts and their tests (sourced).
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${VMQ_BUILD_DIR:-$ROOT/build}
DB_PASSWORD='VmQueue#5104'   # the fixed password of the suite's database account
# Seconds a session may sit idle inside a transaction before the server rolls it
# back (kIdleTransactionTimeoutSec in common/DbConnection.h).
IDLE_TRANSACTION_TIMEOUT=30
DEMO_PORT=5104
DEMO_DATA=$ROOT/.vmqdb/demo
TEST_DATA=$ROOT/.vmqdb/test
# The private servers run as this system user, their folders under SERVER_HOME
# (see db.sh), where it can enter whatever the checkout's own folder allows.
SERVER_USER=mysql
SERVER_HOME=${VMQ_SERVER_HOME:-/var/lib/vmqueue}
# Seconds a server may take to come up, or to go down, while its process lives.
# On a loaded machine, or after a crash (InnoDB recovery), a start takes far
# longer than the usual few seconds, and giving up early leaves a half-started
# server behind a failure that says nothing.
SERVER_START_LIMIT=${VMQ_SERVER_START_LIMIT:-300}

# PID is a live process (a zombie has ended: only its parent has not seen it).
process_alive() { # PID
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

# Waits for PID to end, at most LIMIT seconds.
process_ended() { # PID LIMIT
  local deadline=$((SECONDS + $2))
  while process_alive "$1"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

# Waits until the server process PID (just started, logging to ERRLOG) answers
# on SOCKET: as long as the process lives, up to SERVER_START_LIMIT seconds.
# Otherwise says which happened, the server ended or was still starting at the
# limit, shows the end of its error log and returns 1.
server_wait_up() { # PID SOCKET ERRLOG
  local pid=$1 sock=$2 log=$3 deadline=$((SECONDS + SERVER_START_LIMIT)) what
  while :; do
    if [ -S "$sock" ] && timeout -k 5 10 mariadb-admin --socket="$sock" -uroot --connect-timeout=10 ping >/dev/null 2>&1; then
      return 0
    fi
    if ! process_alive "$pid"; then
      what="the server (pid $pid) ended while starting"
      break
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      what="the server (pid $pid) was still starting after $SERVER_START_LIMIT s"
      break
    fi
    sleep 0.2
  done
  {
    echo "${0##*/}: $what; the end of its error log ($log):"
    tail -n 25 "$log" 2>/dev/null || echo "(no error log)"
  } >&2
  return 1
}

#!/usr/bin/env bash
# A CI run of scripts/test.sh leaves no test server behind, whether its tests
# pass, fail or the run is interrupted, and ends with CTest's code. The run is
# the real script in a checkout of its own (build and package steps stubbed),
# whose CTest holds one stand-in test; the server is real.
#   ci_cleanup_test.sh
set -uo pipefail
. "$(dirname "$0")/../../scripts/common.sh"
. "$(dirname "$0")/checkouts.sh"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

tmp=$(mktemp -d /tmp/vmq-ci-cleanup.XXXXXX)
run_pid=
cleanup() {
  [ -n "$run_pid" ] && kill -KILL -- "-$run_pid" 2>/dev/null
  remove_checkout_servers "$tmp"
  rm -rf "$tmp"
}
trap cleanup EXIT

# A checkout whose one test runs COMMAND, once the test server answers; it
# notes where the server keeps its folder and the server's process.
checkout() { # NAME COMMAND
  local co; co=$(new_checkout "$tmp" "$1" common.sh db.sh test.sh)
  mkdir -p "$co/build"
  printf '#!/usr/bin/env bash\n' >"$co/scripts/install-deps.sh"
  printf '#!/usr/bin/env bash\n' >"$co/scripts/build.sh"
  cat >"$co/run-test.sh" <<EOF
dir=$co/.vmqdb/test
mariadb --protocol=tcp -h127.0.0.1 -P"\$VMQ_TEST_DB_PORT" -uroot -p"$DB_PASSWORD" -e 'SELECT 1' >/dev/null || exit 99
readlink -f "\$dir" >$co/place
cat "\$dir/mysqld.pid" >$co/server.pid
$2
EOF
  printf 'add_test(standin "%s" "%s")\n' "$(command -v bash)" "$co/run-test.sh" >"$co/build/CTestTestfile.cmake"
  echo "$co"
}

# Nothing of the checkout's server is left: no process, no folder of its own,
# no link in the checkout.
left_behind() { # CHECKOUT
  local co=$1 pid place
  pid=$(cat "$co/server.pid" 2>/dev/null) || { echo "the stand-in test never saw the server"; return 0; }
  place=$(cat "$co/place")
  process_alive "$pid" && echo "the server (pid $pid) still runs"
  [ -e "$place" ] && echo "its folder $place is still there"
  [ -e "$(dirname "$place")" ] && echo "the checkout's folder $(dirname "$place") is still there"
  [ -e "$co/.vmqdb" ] && echo "$co/.vmqdb is still there"
  return 0
}

# The stand-in test's command, and the code the run must end with.
while read -r name expected command; do
  co=$(checkout "$name" "$command")
  if [ "$name" = interrupted ]; then
    # Interrupted as a terminal does it: SIGINT to the run's process group,
    # once its test runs.
    set -m
    env -u VMQ_BUILD_DIR CI=true bash "$co/scripts/test.sh" >"$co/out.log" 2>&1 &
    run_pid=$!
    set +m
    # Its server may be slow to start on a loaded machine: waited for as long
    # as the run lives, with room for its start and its build stand-ins.
    deadline=$((SECONDS + 2 * SERVER_START_LIMIT))
    while [ ! -f "$co/running" ] && process_alive "$run_pid" && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.2; done
    [ -f "$co/running" ] || fail "$name: the stand-in test never ran: $(cat "$co/out.log")"
    kill -INT -- "-$run_pid"
    wait "$run_pid"; code=$?
    run_pid=
  else
    env -u VMQ_BUILD_DIR CI=true bash "$co/scripts/test.sh" >"$co/out.log" 2>&1; code=$?
  fi
  [ "$code" = "$expected" ] || fail "$name: ended with $code, not $expected: $(cat "$co/out.log")"
  leftovers=$(left_behind "$co")
  [ -z "$leftovers" ] || fail "$name: $leftovers"
done <<'EOF2'
passed 0 exit 0
failed 8 exit 3
interrupted 130 touch "$(dirname "$0")/running"; exec sleep 600
EOF2

[ "$failed" = 0 ] && echo ok
exit "$failed"

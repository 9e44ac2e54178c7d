# Throw-away checkouts of the set-up tests (sourced after scripts/common.sh):
# folders under a test's own temporary folder, holding copies of some of the
# set-up scripts, each checkout with a test server of its own.

# Makes the checkout NAME under PARENT with copies of scripts/SCRIPTS; prints
# its path.
new_checkout() { # PARENT NAME SCRIPTS...
  local co=$1/$2; shift 2
  mkdir -p "$co/scripts"
  local script
  for script in "$@"; do cp "$ROOT/scripts/$script" "$co/scripts/"; done
  echo "$co"
}

# Removes the test servers of every checkout under PARENT, whatever a failed
# case left, so that the test leaves nothing behind either.
remove_checkout_servers() { # PARENT
  local co
  for co in "$1"/*/; do
    [ -e "$co/.vmqdb/test" ] && bash "$co/scripts/db.sh" remove "$co/.vmqdb/test" >/dev/null 2>&1
  done
  return 0
}

# The pids of the MariaDB servers whose data folder is PLACE/data (a server's
# own folder, as its link in a checkout resolves).
servers_on_place() { # PLACE
  local p; for p in $(grep -lzxF -e "--datadir=$1/data" /proc/[0-9]*/cmdline 2>/dev/null | cut -d/ -f3); do
    [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$(readlink -f "$(command -v mariadbd)")" ] && echo "$p"
  done
}

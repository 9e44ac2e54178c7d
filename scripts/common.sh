# Shared settings of the set-up scripts (sourced).
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${VMQ_BUILD_DIR:-$ROOT/build}
DB_PASSWORD='VmQueue#5104'   # the fixed password of the suite's database account
DEMO_PORT=5104
DEMO_DATA=$ROOT/.vmqdb/demo
TEST_DATA=$ROOT/.vmqdb/test
# The private servers run as this system user, their folders under SERVER_HOME
# (see db.sh), where it can enter whatever the checkout's own folder allows.
SERVER_USER=mysql
SERVER_HOME=${VMQ_SERVER_HOME:-/var/lib/vmqueue}

#!/usr/bin/env bash
# Stops the private database servers of the demo and the tests.
set -euo pipefail
. "$(dirname "$0")/common.sh"
bash "$ROOT/scripts/db.sh" stop "$DEMO_DATA"
bash "$ROOT/scripts/db.sh" stop "$TEST_DATA"

#!/usr/bin/env bash
# Fuzzes the controller library's reply reading with libFuzzer (clang-14 from
# Debian, with libclang-rt-14-dev). Not part of CI.
#   tools/fuzz/fuzz-reply-parser.sh [seconds]     (default 60)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
SECONDS_TO_RUN=${1:-60}
OUT=${FUZZ_DIR:-/tmp/ptr516-fuzz}
mkdir -p "$OUT/corpus"

clang++-14 -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$ROOT/gatelib/include" -I"$ROOT/gatelib/src" -I"$ROOT/gatelib/testing" \
  "$ROOT"/gatelib/src/*.cpp "$ROOT/gatelib/testing/MemoryLine.cpp" "$ROOT/tools/fuzz/ReplyFuzz.cpp" \
  -o "$OUT/reply-fuzz"

# Seeds: a reply without data and one with four data bytes, for each operation.
seed() { printf "$1" >"$OUT/corpus/$2"; }
for op in 0 1 4 5 6; do
  seed "\\x0$op\\x09\\x55\\x00\\x00\\x00\\x01\\x00\\x01\\x00\\x55" "plain$op"
  seed "\\x0$op\\x0a\\x55\\x00\\x00\\x00\\x01\\x00\\x00\\x04\\x00\\x02\\x0a\\x0b\\x00" "data$op"
done

cd "$OUT"
./reply-fuzz -max_total_time="$SECONDS_TO_RUN" -max_len=512 -print_final_stats=1 corpus

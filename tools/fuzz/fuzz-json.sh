#!/usr/bin/env bash
# Builds the ParseJSON fuzz target with clang-14 (libFuzzer, AddressSanitizer with
# leak checks, UndefinedBehaviorSanitizer) and runs it. Not part of CI.
#   tools/fuzz/fuzz-json.sh [seconds, default 600] [extra libFuzzer options...]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
OUT="${FUZZ_DIR:-$ROOT/build-fuzz}"
SECONDS_TO_RUN="${1:-600}"
shift || true
mkdir -p "$OUT/corpus"
SRC="$ROOT/common"
clang++-14 -std=c++20 -g -O1 -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$SRC" $(pkg-config --cflags Qt6Core Qt6Core5Compat) -fPIC \
  "$ROOT/tools/fuzz/JsonFuzz.cpp" "$SRC/JSON.cpp" "$SRC/JSONParse.cpp" "$SRC/Hashes.cpp" \
  "$SRC/FastInt64.cpp" "$SRC/Gbk.cpp" \
  $(pkg-config --libs Qt6Core Qt6Core5Compat) -o "$OUT/json_fuzz"
# A few seeds so the run starts from the shapes the system meets.
printf '%s' '{"code":"1","message":"\u9884\u7ea6"}' > "$OUT/corpus/reply.json"
printf '%s' '[1,-2.5e3,true,null,"a\"\/\\\b\f\n\r\t",{"a":[{}],"a":2}]' > "$OUT/corpus/mixed.json"
exec "$OUT/json_fuzz" -max_total_time="$SECONDS_TO_RUN" -timeout=10 -rss_limit_mb=2048 -max_len=200000 \
  "$@" "$OUT/corpus"

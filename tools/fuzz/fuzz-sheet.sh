#!/usr/bin/env bash
# Builds the two workbook fuzz targets with clang-14 (libFuzzer, AddressSanitizer
# with leak checks, UndefinedBehaviorSanitizer) and runs each for the given time:
# sheet_fuzz, the whole read through a plain workbook reader VMSheetRead beside
# it, and sheet_file_fuzz, the reader's own .xlsx parsing in process. CTest runs
# them for a short time (fuzz_sheet_read).
#   tools/fuzz/fuzz-sheet.sh [seconds each, default 600] [extra libFuzzer options...]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
OUT="${FUZZ_DIR:-$ROOT/build-fuzz}"
SECONDS_TO_RUN="${1:-600}"
shift || true
mkdir -p "$OUT/sheet-corpus"
SRC="$ROOT/common"
QT_CFLAGS=$(pkg-config --cflags Qt6Core)
QT_LIBS=$(pkg-config --libs Qt6Core)
# The reader as the programs start it: no sanitizer (it confines its own memory,
# which the sanitizers' shadow memory would not fit).
clang++-14 -std=c++20 -O1 -g -fPIC -I"$SRC" -I"$SRC/sheetread" $QT_CFLAGS \
  $(pkg-config --cflags freexl quazip1-qt6) \
  "$SRC/sheetread/main.cpp" "$SRC/sheetread/SheetFile.cpp" "$SRC/Spreadsheet.cpp" "$SRC/SheetWire.cpp" "$SRC/RegularFile.cpp" \
  $(pkg-config --libs freexl quazip1-qt6) $QT_LIBS -o "$OUT/VMSheetRead"
clang++-14 -std=c++20 -g -O1 -fno-omit-frame-pointer -fPIC \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$SRC" $QT_CFLAGS \
  "$ROOT/tools/fuzz/SheetFuzz.cpp" "$SRC/Spreadsheet.cpp" "$SRC/SheetWire.cpp" "$SRC/RegularFile.cpp" \
  $QT_LIBS -o "$OUT/sheet_fuzz"
clang++-14 -std=c++20 -g -O1 -fno-omit-frame-pointer -fPIC \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$SRC" -I"$SRC/sheetread" $QT_CFLAGS $(pkg-config --cflags freexl quazip1-qt6) \
  "$ROOT/tools/fuzz/SheetFileFuzz.cpp" "$SRC/sheetread/SheetFile.cpp" "$SRC/Spreadsheet.cpp" "$SRC/SheetWire.cpp" "$SRC/RegularFile.cpp" \
  $(pkg-config --libs freexl quazip1-qt6) $QT_LIBS -o "$OUT/sheet_file_fuzz"
# Seeds: the booking sheets the desk reads, of either kind, and a reader's answer.
cp "$ROOT/tests/desk/data/bookings_vendor.xls" "$OUT/sheet-corpus/vendor.xls"
python3 - "$OUT/sheet-corpus/booking.xlsx" <<'PY'
import sys, zipfile
ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('xl/workbook.xml', f'<workbook {ns}><sheets><sheet name="1" r:id="rId1" '
               'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"/></sheets></workbook>')
    z.writestr('xl/_rels/workbook.xml.rels', '<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/>'
               '</Relationships>')
    z.writestr('xl/sharedStrings.xml', f'<sst {ns}><si><t>姓名</t></si><si><r><t>张</t></r><r><t>三</t></r></si></sst>')
    z.writestr('xl/worksheets/sheet1.xml', f'<worksheet {ns}><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c>'
               '<c r="B1" t="inlineStr"><is><t>x</t></is></c></row><row r="2"><c r="A2" t="s"><v>1</v></c>'
               '<c r="C2"><v>45413</v></c><c r="D2" t="b"><v>1</v></c></row></sheetData></worksheet>')
PY
printf 'VMSHEET1C\001\000\000\000\002\000\000\000\002\000\000\000okE\001\000\000\000' > "$OUT/sheet-corpus/answer"
cd "$OUT"
mkdir -p file-corpus
cp sheet-corpus/booking.xlsx file-corpus/
./sheet_fuzz -max_total_time="$SECONDS_TO_RUN" -timeout=30 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 "$@" sheet-corpus
exec ./sheet_file_fuzz -max_total_time="$SECONDS_TO_RUN" -timeout=15 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 "$@" file-corpus

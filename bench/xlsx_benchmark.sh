#!/bin/sh
# XLSX benchmark: kiv_write_xlsx beside a small C program that writes the same
# cells straight with libxlsxwriter in its constant-memory mode, in one run.
#
# Generates N records (default 1 million) of (long, double, date, string(10))
# as text records, writes them into a workbook with kiv_write_xlsx -x, and
# has the C program (written into the scratch directory and compiled with
# cc -lxlsxwriter) parse the same text and write the same cells: the long
# and the double as number cells, the date as a date cell with the number
# format "YYYY-MM-DD", the string as a text cell. The C program runs twice:
# in constant-memory mode (rows streamed to a temporary file) and in the
# library's default mode, which holds the sheet in memory as kiv_write_xlsx
# does. The first rows of the workbooks are compared with openpyxl. Prints
# seconds, cells per second and peak resident memory for each, and the ratios
# to the constant-memory run.
#
# Usage: bench/xlsx_benchmark.sh <build dir> [records] [scratch dir]
set -eu

. "$(cd "$(dirname "$0")" && pwd)/bench_lib.sh"
bench_setup xlsx_benchmark.sh 1000000 "$@"
PY=/usr/bin/python3

DEF='l long sep="|" d double sep="|" t date sep="|" s string(10) sep="\n"'

# Records (the same every run): long|double|date|string.
order_records "$N" double | awk -F'|' '{ print $1 "|" $5 "|" $4 "|" $2 }' > data.txt

cat > lxw_write.c <<'C'
/* The same cells with libxlsxwriter; constant-memory mode unless the
   second argument is 0. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xlsxwriter.h>

int main(int argc, char** argv) {
  lxw_workbook_options options = {.constant_memory = argc < 3 || argv[2][0] != '0',
                                  .tmpdir = NULL};
  lxw_workbook* workbook = workbook_new_opt(argv[1], &options);
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, NULL);
  lxw_format* date = workbook_add_format(workbook);
  format_set_num_format(date, "YYYY-MM-DD");
  char line[256];
  lxw_row_t row = 0;
  while (fgets(line, sizeof line, stdin) != NULL) {
    char* p = line;
    long l = strtol(p, &p, 10);
    double d = strtod(p + 1, &p);
    lxw_datetime dt = {0};
    dt.year = (int)strtol(p + 1, &p, 10);
    dt.month = (int)strtol(p + 1, &p, 10);
    dt.day = (int)strtol(p + 1, &p, 10);
    char* s = p + 1;
    s[strcspn(s, "\n")] = '\0';
    if (worksheet_write_number(sheet, row, 0, (double)l, NULL) ||
        worksheet_write_number(sheet, row, 1, d, NULL) ||
        worksheet_write_datetime(sheet, row, 2, &dt, date) ||
        worksheet_write_string(sheet, row, 3, s, NULL))
      return 1;
    ++row;
  }
  return workbook_close(workbook) == LXW_NO_ERROR ? 0 : 1;
}
C
cc -O2 -o lxw_write lxw_write.c -lxlsxwriter

seconds_peak kiv "'$BIN/kiv_write_xlsx' -x -d '$DEF' kiv.xlsx < data.txt 2> write.log"
KIV=$SECS
KIV_KB=$PEAK_KB
seconds_peak lxw "./lxw_write lxw.xlsx < data.txt"
LXW=$SECS
LXW_KB=$PEAK_KB
seconds_peak lxw_mem "./lxw_write lxw_mem.xlsx 0 < data.txt"
MEM=$SECS
MEM_KB=$PEAK_KB

# The same values in the first rows of both workbooks.
cat > compare.py <<'PY'
import itertools, sys
import openpyxl
def rows(path):
    sheet = openpyxl.load_workbook(path, read_only=True).active
    return [tuple(c.value for c in row) for row in itertools.islice(sheet.rows, 1000)]
a, b = rows(sys.argv[1]), rows(sys.argv[2])
if a != b:
    sys.exit("the workbooks differ in their first rows")
PY
$PY compare.py kiv.xlsx lxw.xlsx
$PY compare.py kiv.xlsx lxw_mem.xlsx

CELLS=$((N * 4))
rate() { echo "$CELLS / $1" | bc -l; }
echo "records: $N, cells: $CELLS; workbooks: kiv $(stat -c %s kiv.xlsx) bytes, libxlsxwriter $(stat -c %s lxw.xlsx) bytes"
printf '%-44s %7.2f s %11.0f cells/s %8d KB peak\n' "kiv_write_xlsx -x (text -> XLSX)" "$KIV" \
  "$(rate "$KIV")" "$KIV_KB"
printf '%-44s %7.2f s %11.0f cells/s %8d KB peak\n' "libxlsxwriter C, constant memory" "$LXW" \
  "$(rate "$LXW")" "$LXW_KB"
printf '%-44s %7.2f s %11.0f cells/s %8d KB peak\n' "libxlsxwriter C, sheet in memory" "$MEM" \
  "$(rate "$MEM")" "$MEM_KB"
printf 'ratio kiv / C constant memory: time %.2f, peak memory %.2f\n' "$(echo "$KIV / $LXW" | bc -l)" \
  "$(echo "$KIV_KB / $LXW_KB" | bc -l)"
printf 'ratio kiv / C sheet in memory: time %.2f, peak memory %.2f\n' "$(echo "$KIV / $MEM" | bc -l)" \
  "$(echo "$KIV_KB / $MEM_KB" | bc -l)"

#!/bin/sh
# Sort benchmark: kiv_sort against GNU sort and DuckDB on the same records.
#
# Generates N records (default 10 million) of (long, string(10),
# decimal(18,2), date) and sorts them on (string, long):
# - kiv_sort from the binary record stream, with the columns in memory and
#   with file storage (-f), on 1, 2 and all CPUs of this process (taskset;
#   kiv_sort uses every CPU of its affinity mask);
# - `LC_ALL=C sort --parallel=<CPUs> -S <kiv_sort's peak memory>` from the
#   equivalent text on the same CPUs;
# - text to text: `kiv_cat -x | kiv_sort | kiv_cat -y` against DuckDB
#   (npm @duckdb/node-api, installed into the git-ignored .cache/ of the
#   source tree) `COPY (SELECT * FROM read_csv(...) ORDER BY s, l) TO ...`
#   with as many threads as CPUs.
# Prints wall and CPU seconds, peak memory and the ratios. Every kiv_sort
# output must equal the output on one CPU byte for byte; the keys of GNU
# sort's output and DuckDB's whole output must equal kiv_sort's text.
#
# Usage: bench/sort_benchmark.sh <build dir> [records] [scratch dir]
set -eu

SRC=$(cd "$(dirname "$0")/.." && pwd)
. "$SRC/bench/bench_lib.sh"
bench_setup sort_benchmark.sh 10000000 "$@"
mkdir -p tmp
# The references of an earlier run in the same scratch directory.
rm -f ref.bin ref.txt

DEF='l long sep="|" s string(10) sep="|" m decimal(18,2) sep="|" t date sep="\n"'

# The CPUs of this process: the first, the first two, all.
CPUS=$(allowed_cpus)
ALL=$(echo "$CPUS" | awk -F, '{ print NF }')
FIRST1=$(echo "$CPUS" | cut -d, -f1)
FIRST2=$(echo "$CPUS" | cut -d, -f1-2)

# Records: kiv_generate when it is built and its text is plain (no separator
# inside a value), else an awk generator of the same shape.
generated=no
if [ -x "$BIN/kiv_generate" ]; then
  if "$BIN/kiv_generate" -d "$DEF" -n "$N" > data.bin 2> generate.log &&
     "$BIN/kiv_cat" -d "$DEF" -y < data.bin > data.txt 2> cat.log &&
     [ "$(awk -F'|' 'NF != 4 { bad++ } END { print NR + 0, bad + 0 }' data.txt)" = "$N 0" ]; then
    generated=kiv_generate
  fi
fi
if [ "$generated" = no ]; then
  awk -v n="$N" 'BEGIN {
    srand(42); c = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (i = 0; i < n; i++) {
      s = ""; for (k = 0; k < 10; k++) s = s substr(c, int(rand() * 62) + 1, 1);
      printf "%d|%s|%d.%02d|%04d-%02d-%02d\n", int(rand() * 2e9) - 1e9, s,
             int(rand() * 2e6) - 1e6, int(rand() * 100),
             1970 + int(rand() * 60), 1 + int(rand() * 12), 1 + int(rand() * 28)
    }
  }' > data.txt
  "$BIN/kiv_cat" -d "$DEF" -x < data.txt > data.bin 2> cat.log
  generated=awk
fi

# measure <label> <cpus> <output file> <shell command>: the command on the
# CPUs, standard output to the file; wall and CPU seconds and peak KiB into
# $WALL, $CPU, $PEAK.
measure() {
  cat data.bin data.txt > /dev/null
  /usr/bin/time -f '%e %U %S %M' -o "$1.time" taskset -c "$2" sh -c "$4" > "$3" 2> "$1.log" ||
    { echo "failed: $4" >&2; tail -5 "$1.log" >&2; exit 1; }
  WALL=$(awk '{ print $1 }' "$1.time")
  CPU=$(awk '{ print $2 + $3 }' "$1.time")
  PEAK=$(awk '{ print $4 }' "$1.time")
}

report() {  # name wall cpu peak-KiB
  printf '%-44s %8.2f s wall %8.2f s CPU %9.1f MiB peak\n' "$1" "$2" "$3" "$(echo "$4 / 1024" | bc -l)"
}
ratio() { echo "$1 / $2" | bc -l | awk '{ printf "%.2f", $1 }'; }

BIN_BYTES=$(stat -c %s data.bin)
TXT_BYTES=$(stat -c %s data.txt)
echo "records: $N ($generated), binary $BIN_BYTES bytes, text $TXT_BYTES bytes, CPUs $CPUS"
uptime

# The reference is the run on one CPU with the columns in memory.
KIV="KIV_TEMPORARY_FILES_PATH='$WORK/tmp/' '$BIN/kiv_sort' -d '$DEF' -k 's,l'"

for cpus in "$FIRST1" "$FIRST2" "$CPUS"; do
  threads=$(echo "$cpus" | awk -F, '{ print NF }')
  for mode in memory file; do
    flag=""
    [ "$mode" = file ] && flag="-f"
    measure "kiv_$mode$threads" "$cpus" out.bin "$KIV $flag < data.bin"
    [ -f ref.bin ] || mv out.bin ref.bin
    [ ! -f out.bin ] || cmp -s out.bin ref.bin || { echo "kiv_sort $flag on $threads CPUs: output differs" >&2; exit 1; }
    eval "KW_$mode=$WALL KC_$mode=$CPU KP_$mode=$PEAK"
    report "kiv_sort $flag ($threads CPUs)" "$WALL" "$CPU" "$PEAK"
  done
  measure "sort$threads" "$cpus" sorted.txt "LC_ALL=C sort -t'|' -k2,2 -k1,1n --parallel=$threads \
    -S ${KP_memory}K -T '$WORK/tmp' data.txt"
  report "sort --parallel=$threads -S ${KP_memory}K" "$WALL" "$CPU" "$PEAK"
  [ -f ref.txt ] || "$BIN/kiv_cat" -d "$DEF" -y < ref.bin > ref.txt 2> /dev/null
  cut -d'|' -f1,2 sorted.txt > sorted.keys
  cut -d'|' -f1,2 ref.txt > ref.keys
  cmp -s sorted.keys ref.keys || { echo "sort: keys differ from kiv_sort's" >&2; exit 1; }
  echo "ratios ($threads CPUs): wall kiv_sort / sort $(ratio "$KW_memory" "$WALL")," \
    "CPU kiv_sort / sort $(ratio "$KC_memory" "$CPU")," \
    "peak kiv_sort / binary input $(ratio "$((KP_memory * 1024))" "$BIN_BYTES")," \
    "-f / memory $(ratio "$KW_file" "$KW_memory")"
done

# Text to text, on all CPUs.
measure pipeline "$CPUS" out.txt "'$BIN/kiv_cat' -d '$DEF' -x < data.txt 2> /dev/null |
  $KIV 2> /dev/null | '$BIN/kiv_cat' -d '$DEF' -y 2> /dev/null"
cmp -s out.txt ref.txt || { echo "kiv_cat | kiv_sort | kiv_cat: output differs" >&2; exit 1; }
PW=$WALL
report "kiv_cat -x | kiv_sort | kiv_cat -y ($ALL CPUs)" "$WALL" "$CPU" "$PEAK"

NPM_DIR=$SRC/.cache/bench-npm
duck=""
if command -v npm > /dev/null 2>&1 && command -v node > /dev/null 2>&1; then
  mkdir -p "$NPM_DIR"
  if [ -d "$NPM_DIR/node_modules/@duckdb/node-api" ] ||
     (cd "$NPM_DIR" && npm install --silent --no-audit --no-fund @duckdb/node-api > /dev/null 2>&1); then
    cat > "$NPM_DIR/sort.mjs" <<'JS'
import { DuckDBInstance } from '@duckdb/node-api';
const [input, output, threads] = process.argv.slice(2);
const db = await DuckDBInstance.create(':memory:', { threads });
const c = await db.connect();
await c.run(`COPY (SELECT * FROM read_csv('${input}', delim = '|', header = false,
  columns = {'l': 'BIGINT', 's': 'VARCHAR', 'm': 'DECIMAL(18,2)', 't': 'DATE'})
  ORDER BY s, l) TO '${output}' (DELIMITER '|', HEADER false)`);
JS
    duck="node $NPM_DIR/sort.mjs"
  fi
fi
if [ -n "$duck" ]; then
  measure duckdb "$CPUS" /dev/null "$duck '$WORK/data.txt' '$WORK/duck.txt' $ALL"
  report "duckdb COPY ... ORDER BY s, l ($ALL threads)" "$WALL" "$CPU" "$PEAK"
  if cmp -s duck.txt ref.txt; then same=yes; else same=no; fi
  echo "ratio: wall text pipeline / duckdb $(ratio "$PW" "$WALL") (duckdb output equals kiv's: $same)"
else
  echo "duckdb: npm could not install @duckdb/node-api; skipped"
fi

if [ -n "$(ls "$WORK/tmp")" ]; then echo "temporary files left in $WORK/tmp" >&2; exit 1; fi
uptime
echo "scratch: $WORK"

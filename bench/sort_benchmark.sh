#!/bin/sh
# Sort benchmark: kiv_sort against GNU sort on the same records.
#
# Generates N records (default 10 million) of (long, string(10),
# decimal(18,2), date), sorts them on (string, long) with kiv_sort from the
# binary record stream and with `LC_ALL=C sort --parallel -S <kiv_sort's
# peak memory>` from the equivalent text, once with the columns in memory
# and once with file storage (-f), and prints throughput, peak memory and
# the ratios. Every run is measured with /usr/bin/time -v.
#
# Usage: bench/sort_benchmark.sh <build dir> [records] [scratch dir]
set -eu

BUILD=$(cd "${1:?usage: sort_benchmark.sh <build dir> [records] [scratch dir]}" && pwd)
N=${2:-10000000}
WORK=${3:-$(mktemp -d /tmp/kiv_sort_bench.XXXXXX)}
BIN=$BUILD/bin
THREADS=$(nproc)
mkdir -p "$WORK/tmp"
cd "$WORK"

DEF='l long sep="|" s string(10) sep="|" m decimal(18,2) sep="|" t date sep="\n"'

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

# measure <label> <command...>: wall seconds and peak KiB into $WALL, $PEAK.
measure() {
  label=$1
  shift
  /usr/bin/time -v "$@" 2> "$label.time" > /dev/null
  WALL=$(awk -F': ' '/Elapsed \(wall clock\)/ {
    n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$label.time")
  PEAK=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$label.time")
}

report() {
  printf '%-28s %8.2f s %12.0f rec/s %9.1f MiB/s in %8.1f MiB peak\n' "$1" "$2" \
    "$(echo "$N / $2" | bc -l)" "$(echo "$3 / 1048576 / $2" | bc -l)" "$(echo "$4 / 1024" | bc -l)"
}

BIN_BYTES=$(stat -c %s data.bin)
TXT_BYTES=$(stat -c %s data.txt)
echo "records: $N ($generated), binary $BIN_BYTES bytes, text $TXT_BYTES bytes, $THREADS threads"

for mode in memory file; do
  flag=""
  [ "$mode" = file ] && flag="-f"
  KIV_TEMPORARY_FILES_PATH="$WORK/tmp/" measure "kiv_$mode" \
    sh -c "exec '$BIN/kiv_sort' -d '$DEF' -k 's,l' $flag < data.bin"
  KWALL=$WALL
  KPEAK=$PEAK
  measure "sort_$mode" env LC_ALL=C sort -t'|' -k2,2 -k1,1n --parallel="$THREADS" \
    -S "${KPEAK}K" -T "$WORK/tmp" data.txt
  SWALL=$WALL
  SPEAK=$PEAK
  report "kiv_sort $flag" "$KWALL" "$BIN_BYTES" "$KPEAK"
  report "sort -S ${KPEAK}K" "$SWALL" "$TXT_BYTES" "$SPEAK"
  printf 'ratio (%s): kiv_sort time / sort time = %.2f, peak memory kiv_sort / sort = %.2f\n' \
    "$mode" "$(echo "$KWALL / $SWALL" | bc -l)" "$(echo "$KPEAK / $SPEAK" | bc -l)"
done
if [ -n "$(ls "$WORK/tmp")" ]; then echo "temporary files left in $WORK/tmp" >&2; exit 1; fi
echo "scratch: $WORK"

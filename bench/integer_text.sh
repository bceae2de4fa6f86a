#!/bin/bash
# Integer text into records: `kiv_cat -x` (text to binary) and `kiv_sort -x`
# (keyed on the first field, binary output) of N records of two integer
# fields (long, int; about 18 bytes a record), each pinned to one CPU
# (taskset), inputs cached, the best of RUNS runs. With a second build
# directory (an earlier commit's build, say) the same commands of that build
# run in turn with these, and the ratio of the best times is printed; both
# builds must write the same bytes.
#
# Usage: bench/integer_text.sh <build dir> [records] [runs] [baseline build dir]
#   (defaults: 10000000, 5, none)
set -euo pipefail
. "$(cd "$(dirname "$0")" && pwd)/bench_lib.sh"

BUILD=$(cd "${1:?usage: integer_text.sh <build dir> [records] [runs] [baseline build dir]}" && pwd)
N=${2:-10000000}
RUNS=${3:-5}
BASE=${4:+$(cd "$4" && pwd)}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kiv_integer_text.XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM
cd "$WORK"

CPU=$(allowed_cpus | cut -d, -f1)
export KIV_DEFAULT_FIELD_SEPARATOR='|'
export KIV_DEFAULT_RECORD_SEPARATOR='
'
printf 'a long\nb int\n' > def.qrd
awk -v n="$N" 'BEGIN {
  srand(7);
  for (i = 0; i < n; i++)
    printf "%d|%d\n", int(rand() * 2e12) - 1e12, int(rand() * 4e9) - 2e9
}' > data.txt

now() { date +%s%N; }
# best <bin dir> <command with BIN and OUT>: best seconds of RUNS runs; the
# output of the last run stays in OUT.
best() {
  local b="" t0 t1 cmd
  cmd=${2//BIN/$1}
  for _ in $(seq "$RUNS"); do
    cat data.txt > /dev/null
    t0=$(now)
    taskset -c "$CPU" sh -c "$cmd" 2> run.log || { echo "failed: $cmd" >&2; cat run.log >&2; exit 1; }
    t1=$(now)
    b=$(awk -v a="$t0" -v z="$t1" -v b="$b" 'BEGIN { s = (z - a) / 1e9; print (b == "" || s < b) ? s : b }')
  done
  echo "$b"
}

printf '%d records, %.1f MB of text, CPU %s, best of %d\n' "$N" \
  "$(echo "$(stat -c %s data.txt) / 1000000" | bc -l)" "$CPU" "$RUNS"
row() {  # label command
  local k base
  k=$(best "$BUILD/bin" "${2//OUT/out.bin}")
  if [ -n "$BASE" ]; then
    base=$(best "$BASE/bin" "${2//OUT/base.bin}")
    cmp -s out.bin base.bin || { echo "$1: the two builds' outputs differ" >&2; exit 1; }
    awk -v l="$1" -v k="$k" -v b="$base" \
      'BEGIN { printf "  %-28s %7.3f s  baseline %7.3f s  ratio %5.3f\n", l, k, b, k / b }'
  else
    awk -v l="$1" -v k="$k" 'BEGIN { printf "  %-28s %7.3f s\n", l, k }'
  fi
}
row "kiv_cat -x" "BIN/kiv_cat -x def.qrd data.txt > OUT"
row "kiv_sort -x -k a" "BIN/kiv_sort -x -k a def.qrd < data.txt > OUT"

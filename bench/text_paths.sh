#!/bin/bash
# Text in, text out: kiv's programs on text records beside the coreutils
# that do the same work, pinned to two cores (taskset), at 1 M and 10 M
# records of `id|name|amount|day` (long, string(10), decimal(18,2), date;
# about 60 bytes a record; every id twice in a row):
#   kiv_cat -x -y                  cut -d'|' -f1-4 (and kiv_cat -x | kiv_cat -y)
#   kiv_merge -x -y, 4 inputs      sort -m (and kiv_merge on the binary inputs)
#   kiv_uniq -x -y --keep-first    uniq -w 8 (and kiv_uniq on the binary input)
#   kiv_sort -x -y on name         sort -t'|' -k2,2 --parallel=2 and
#                                  kiv_cat -x | kiv_sort | kiv_cat -y
#   kiv_gather -y, 4 binary inputs paste -d'\n' of the 4 text inputs
#   kiv_sort_in_group -x -y,       sort -s -t'|' -k1,1 -k2,2
#     groups of id sorted on name
# Each pair runs RUNS times alternately (outputs to /dev/null after one
# checked run); the medians of both and the median of the paired ratios are
# printed, with the 1 M -> 10 M growth of each kiv program's time. Then the
# peak resident memory of kiv_write_xlsx -x at 100 k and 1 M rows.
#
# Usage: bench/text_paths.sh <build dir> ["sizes"] [runs] [scratch dir]
#   (defaults: "1000000 10000000", 3, a new directory under /tmp)
# ROWS="merge uniq" (any of cat merge uniq sort gather group xlsx) runs only those rows.
set -euo pipefail
. "$(cd "$(dirname "$0")" && pwd)/bench_lib.sh"

SRC=$(cd "$(dirname "$0")/.." && pwd)
SIZES=${2:-"1000000 10000000"}
RUNS=${3:-3}
bench_dirs text_paths.sh \
  "${1:?usage: text_paths.sh <build dir> [sizes] [runs] [scratch dir]}" "${4:-}"
export LC_ALL=C

CPUS=$(allowed_cpus | cut -d, -f1-2)
PIN="taskset -c $CPUS"
ROWS=${ROWS:-"cat merge uniq sort gather group xlsx"}
want() { case " $ROWS " in *" $1 "*) return 0 ;; esac; return 1; }

DEF='id long sep="|" name string(10) sep="|" amount decimal(18,2) sep="|" day date sep="\n"'

# seconds <command>: wall seconds of the command on the pinned cores, to the
# millisecond (a run of 1 M records takes tens of milliseconds).
seconds() {
  local start end
  start=$(date +%s%N)
  $PIN sh -c "$1" > /dev/null 2> run.log ||
    { echo "failed: $1" >&2; tail -3 run.log >&2; exit 1; }
  end=$(date +%s%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", (b - a) / 1e9 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# pair <label> <kiv command> <peer command>: RUNS alternate runs; prints
# the medians and the median ratio, and keeps the kiv median in KIV_<tag>.
pair() {
  local label=$1 kiv=$2 peer=$3 k p
  : > k.times
  : > p.times
  : > r.times
  for _ in $(seq "$RUNS"); do
    k=$(seconds "$kiv")
    p=$(seconds "$peer")
    echo "$k" >> k.times
    echo "$p" >> p.times
    echo "$k $p" | awk '{ printf "%.4f\n", ($2 > 0 ? $1 / $2 : 0) }' >> r.times
  done
  KM=$(median < k.times)
  PM=$(median < p.times)
  RM=$(median < r.times)
  printf '  %-46s %7.3f s  peer %7.3f s  ratio %5.2f\n' "$label" "$KM" "$PM" "$RM"
}

# check <what> <command> <expected file>: one run whose output must equal.
check() {
  $PIN sh -c "$2" > check.out 2> check.log || { echo "failed: $2" >&2; exit 1; }
  cmp -s check.out "$3" || { echo "$1: output differs" >&2; exit 1; }
}

declare -A GROW
for N in $SIZES; do
  # Records in id order, every id twice, random names, amounts and days.
  python3 - "$N" > data.txt <<'PY'
import random, sys
n = int(sys.argv[1])
rng = random.Random(7)
letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
out = []
for i in range(n):
    cents = rng.randrange(-10**12, 10**12)
    sign = "-" if cents < 0 else ""
    out.append("%d|%s|%s%d.%02d|%04d-%02d-%02d\n" % (
        10000000 + i // 2, "".join(rng.choice(letters) for _ in range(10)), sign,
        abs(cents) // 100, abs(cents) % 100, rng.randrange(1970, 2100), rng.randrange(1, 13),
        rng.randrange(1, 29)))
    if len(out) == 100000:
        sys.stdout.write("".join(out))
        out = []
sys.stdout.write("".join(out))
PY
  "$BIN/kiv_cat" -d "$DEF" -x < data.txt > data.bin 2> /dev/null
  # Four sorted inputs (record i to input i mod 4), text and binary.
  for i in 0 1 2 3; do
    awk -v i=$i '(NR - 1) % 4 == i' data.txt > in$i.txt
    "$BIN/kiv_cat" -d "$DEF" -x < in$i.txt > in$i.bin 2> /dev/null
  done
  INS="in0.txt in1.txt in2.txt in3.txt"
  BINS="in0.bin in1.bin in2.bin in3.bin"
  echo "records: $N, text $(stat -c %s data.txt) bytes, CPUs $CPUS, $RUNS paired runs"
  uptime

  K="'$BIN/kiv_cat' -d '$DEF'"
  if want cat; then check "kiv_cat -x -y" "$K -x -y < data.txt" data.txt; fi
  if want merge; then
    check "kiv_merge -x -y" "'$BIN/kiv_merge' -d '$DEF' -k id -x -y $INS" data.txt
    "$BIN/kiv_merge" -d "$DEF" -k id $BINS > merged.bin 2> /dev/null
    cmp -s merged.bin data.bin || { echo "kiv_merge: output differs" >&2; exit 1; }
  fi
  if want uniq; then
    uniq -w 8 data.txt > uniq.txt
    check "kiv_uniq -x -y" "'$BIN/kiv_uniq' -d '$DEF' -k id -x -y --keep-first < data.txt 3>&-" uniq.txt
  fi
  if want sort; then
    "$BIN/kiv_sort" -d "$DEF" -k name < data.bin 2> /dev/null | "$BIN/kiv_cat" -d "$DEF" -y > sorted.txt 2> /dev/null
    check "kiv_sort -x -y" "'$BIN/kiv_sort' -d '$DEF' -k name -x -y < data.txt 3>&-" sorted.txt
  fi
  if want gather; then
    paste -d'\n' $INS > gathered.txt
    check "kiv_gather -y" "'$BIN/kiv_gather' -d '$DEF' -y $BINS" gathered.txt
  fi
  if want group; then
    sort -s -t'|' -k1,1 -k2,2 data.txt > grouped.txt
    check "kiv_sort_in_group -x -y" \
      "'$BIN/kiv_sort_in_group' -d '$DEF' -g id -k name -x -y < data.txt" grouped.txt
  fi

  if want cat; then
    pair "kiv_cat -x -y / cut -d'|' -f1-4" "$K -x -y < data.txt" "cut -d'|' -f1-4 data.txt"
    GROW[cat]="${GROW[cat]:-} $KM"
    pair "kiv_cat -x -y / (kiv_cat -x | kiv_cat -y)" "$K -x -y < data.txt" \
      "$K -x < data.txt 2> /dev/null | $K -y"
  fi
  if want merge; then
    pair "kiv_merge -x -y (4 inputs) / sort -m" "'$BIN/kiv_merge' -d '$DEF' -k id -x -y $INS" \
      "sort -m $INS"
    GROW[merge]="${GROW[merge]:-} $KM"
    pair "kiv_merge (binary, 4 inputs) / sort -m" "'$BIN/kiv_merge' -d '$DEF' -k id $BINS" \
      "sort -m $INS"
    GROW[mergeb]="${GROW[mergeb]:-} $KM"
  fi
  if want uniq; then
    pair "kiv_uniq -x -y --keep-first / uniq -w 8" \
      "'$BIN/kiv_uniq' -d '$DEF' -k id -x -y --keep-first < data.txt 3>&-" "uniq -w 8 data.txt"
    GROW[uniq]="${GROW[uniq]:-} $KM"
    pair "kiv_uniq (binary) --keep-first / uniq -w 8" \
      "'$BIN/kiv_uniq' -d '$DEF' -k id --keep-first < data.bin 3>&-" "uniq -w 8 data.txt"
    GROW[uniqb]="${GROW[uniqb]:-} $KM"
  fi
  if want sort; then
    KS="'$BIN/kiv_sort' -d '$DEF' -k name"
    pair "kiv_sort -x -y / sort -t'|' -k2,2 --parallel=2" "$KS -x -y < data.txt 3>&-" \
      "sort -t'|' -k2,2 --parallel=2 -S 50% -T '$WORK' data.txt"
    GROW[sort]="${GROW[sort]:-} $KM"
    pair "kiv_sort -x -y / kiv_cat -x | kiv_sort | kiv_cat -y" "$KS -x -y < data.txt 3>&-" \
      "$K -x < data.txt 2> /dev/null | $KS 2> /dev/null 3>&- | $K -y"
  fi
  if want gather; then
    pair "kiv_gather -y (4 binary inputs) / paste -d'\n'" "'$BIN/kiv_gather' -d '$DEF' -y $BINS" \
      "paste -d'\n' $INS"
    GROW[gather]="${GROW[gather]:-} $KM"
  fi
  if want group; then
    pair "kiv_sort_in_group -x -y / sort -s -k1,1 -k2,2" \
      "'$BIN/kiv_sort_in_group' -d '$DEF' -g id -k name -x -y < data.txt" \
      "sort -s -t'|' -k1,1 -k2,2 data.txt"
    GROW[group]="${GROW[group]:-} $KM"
  fi
  rm -f in?.txt in?.bin data.bin gathered.txt grouped.txt
done

set -- $SIZES
if [ $# -ge 2 ]; then
  echo "growth of the kiv medians, $1 -> ${!#} records ($(echo "${!#} / $1" | bc)x):"
  for tag in cat merge mergeb uniq uniqb sort gather group; do
    [ -n "${GROW[$tag]:-}" ] || continue
    echo "${GROW[$tag]}" | awk -v t="$tag" '{ printf "  %-8s %7.3f s -> %7.3f s  x%.1f\n", t, $1, $NF, $NF / $1 }'
  done
fi

# Peak memory of kiv_write_xlsx from text records at 100 k and 1 M rows.
want xlsx && for N in 100000 1000000; do
  head -n "$N" data.txt > xlsx.txt
  $PIN /usr/bin/time -v "$BIN/kiv_write_xlsx" -x -d "$DEF" out.xlsx < xlsx.txt 2> xlsx.log > /dev/null ||
    { echo "kiv_write_xlsx failed" >&2; tail -3 xlsx.log >&2; exit 1; }
  awk -v n="$N" '/Maximum resident set size/ { printf "kiv_write_xlsx -x, %d rows: %.1f MiB peak\n", n, $NF / 1024 }' xlsx.log
  awk '/Elapsed \(wall clock\)/ { print "  wall " $NF }' xlsx.log
done
uptime
rm -rf "$WORK"

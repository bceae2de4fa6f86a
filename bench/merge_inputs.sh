#!/bin/bash
# kiv_merge over many inputs, pinned to two cores (taskset): 1,000, 4,000
# and 10,000 sorted input files of `id|name|amount|day` records (long,
# string(10), decimal(18,2), date), one record each and 100 records each,
# merged as text (-x -y) and as the binary record stream. Prints the best
# wall time of RUNS runs of each merge (its output checked once), the peak
# resident memory, and the growth of the time from the fewest to the most
# inputs, which should stay near the growth of the work (x10 for 1,000 ->
# 10,000 inputs).
#
# Every input stays open during the merge: the soft limit of open files
# (ulimit -n) is raised towards the hard one for the run; counts beyond it
# are left out.
#
# Usage: bench/merge_inputs.sh <build dir> ["counts"] ["records per input"] [runs] [scratch dir]
#   (defaults: "1000 4000 10000", "1 100", 3, a new directory under /tmp)
set -euo pipefail
. "$(cd "$(dirname "$0")" && pwd)/bench_lib.sh"

COUNTS=${2:-"1000 4000 10000"}
PER=${3:-"1 100"}
RUNS=${4:-3}
bench_dirs merge_inputs.sh \
  "${1:?usage: merge_inputs.sh <build dir> [counts] [records] [runs] [scratch dir]}" "${5:-}"
export LC_ALL=C

CPUS=$(allowed_cpus | cut -d, -f1-2)
PIN="taskset -c $CPUS"

DEF='id long sep="|" name string(10) sep="|" amount decimal(18,2) sep="|" day date sep="\n"'

most=$(echo $COUNTS | tr ' ' '\n' | sort -n | tail -1)
want=$((most + 64))
hard=$(ulimit -Hn)
if [ "$hard" = unlimited ] || [ "$hard" -ge "$want" ]; then
  [ "$(ulimit -Sn)" != unlimited ] && [ "$(ulimit -Sn)" -lt "$want" ] && ulimit -Sn "$want"
else
  ulimit -Sn "$hard"
fi
limit=$(ulimit -Sn)

# best <command>: the best wall seconds of RUNS runs (to the millisecond) and
# the peak resident memory of the last, as "seconds kilobytes".
best() {
  local b=999999 t m
  for _ in $(seq "$RUNS"); do
    $PIN /usr/bin/time -f '%e %M' -o run.time sh -c "$1" > /dev/null 2> run.log ||
      { echo "failed: $1" >&2; tail -3 run.log >&2; exit 1; }
    read -r t m < run.time
    b=$(awk -v a="$b" -v c="$t" 'BEGIN { print (c < a) ? c : a }')
  done
  echo "$b $m"
}

echo "kiv_merge over many inputs, CPUs $CPUS, best of $RUNS, open files limit $limit"
uptime
declare -A FIRST
for r in $PER; do
  for n in $COUNTS; do
    if [ "$limit" != unlimited ] && [ "$n" -gt $((limit - 16)) ]; then
      echo "  $n inputs: left out (open files limit $limit)"
      continue
    fi
    rm -rf in && mkdir in
    # Input i holds the ids k * n + i (k < r): every input sorted, the whole
    # in id order when merged.
    python3 - "$n" "$r" <<'PY'
import sys
n, r = int(sys.argv[1]), int(sys.argv[2])
def line(key):
    return "%d|nm%08d|%d.%02d|2024-%02d-%02d\n" % (key, key % 99991, key % 100000, key % 100,
                                                  1 + key % 12, 1 + key % 28)
with open("expected.txt", "w") as out:
    out.write("".join(line(key) for key in range(n * r)))
for i in range(n):
    with open("in/%05d.txt" % i, "w") as f:
        f.write("".join(line(k * n + i) for k in range(r)))
PY
    # The binary inputs: records of fixed size, cut from one conversion.
    cat in/*.txt | "$BIN/kiv_cat" -d "$DEF" -x > all.bin 2> /dev/null
    python3 - "$n" "$r" <<'PY'
import sys
n, r = int(sys.argv[1]), int(sys.argv[2])
data = open("all.bin", "rb").read()
size = len(data) // (n * r)
assert size * n * r == len(data)
for i in range(n):
    with open("in/%05d.bin" % i, "wb") as f:
        f.write(b"".join(data[(k * n + i) * size:(k * n + i + 1) * size] for k in range(r)))
PY
    "$BIN/kiv_cat" -d "$DEF" -x < expected.txt > expected.bin 2> /dev/null
    M="'$BIN/kiv_merge' -d '$DEF' -k id"
    $PIN sh -c "$M -x -y in/*.txt" > merged.txt 2> /dev/null
    cmp -s merged.txt expected.txt || { echo "kiv_merge -x -y, $n inputs: output differs" >&2; exit 1; }
    $PIN sh -c "$M in/*.bin" > merged.bin 2> /dev/null
    cmp -s merged.bin expected.bin || { echo "kiv_merge, $n inputs: output differs" >&2; exit 1; }
    for mode in text binary; do
      if [ $mode = text ]; then cmd="$M -x -y in/*.txt"; else cmd="$M in/*.bin"; fi
      read -r secs kb <<< "$(best "$cmd")"
      key="$mode $r"
      [ -n "${FIRST[$key]:-}" ] || FIRST[$key]="$n $secs"
      read -r n0 s0 <<< "${FIRST[$key]}"
      awk -v n="$n" -v r="$r" -v mode="$mode" -v s="$secs" -v kb="$kb" -v n0="$n0" -v s0="$s0" 'BEGIN {
        printf "  %-6s %6d inputs x %3d records  %7.3f s  %7.1f MiB", mode, n, r, s, kb / 1024
        if (n != n0) printf "  x%.1f for x%.0f inputs", (s0 > 0 ? s / s0 : 0), n / n0
        printf "\n" }'
    done
  done
done
rm -rf in all.bin expected.txt expected.bin merged.txt merged.bin
uptime

#!/bin/bash
# Scale-out recipe on one machine: kiv_partition N ways by key, N kiv_sort
# processes in parallel, kiv_merge of their outputs, against one kiv_sort of
# the whole input (N = 2, 4, 8); then kiv_merge against `sort -m` and
# kiv_uniq against `uniq` on the same data.
#
# Records (default 10 million) are (k string, n long, id long) with k one of
# about a million fixed-width values "k0000000", so a key has about ten
# records. Every stage works on files, as Hadoop-streaming-style stages
# would; each is timed with /usr/bin/time and the merged result is compared
# byte for byte with the single sort.
#
# Usage: bench/scale_out.sh <build dir> [records] [scratch dir]
set -euo pipefail

. "$(cd "$(dirname "$0")" && pwd)/bench_lib.sh"
bench_setup scale_out.sh 10000000 "$@"
export LC_ALL=C
unset KIV_DEBUG_MODE KIV_PARTITIONS

DEF='k string sep="|" n long sep="|" id long sep="\n"'
KEYS='k,id'

awk -v n="$N" 'BEGIN {
  srand(42);
  for (i = 0; i < n; i++)
    printf "k%07d|%d|%d\n", int(rand() * 1000000), int(rand() * 2e9) - 1e9, i
}' > data.txt
"$BIN/kiv_cat" -d "$DEF" -x < data.txt > data.bin 2> /dev/null

# wall <command...>: runs the command (output discarded unless redirected
# inside it), its wall seconds in $WALL.
wall() {
  /usr/bin/time -f '%e' -o time.out "$@" > /dev/null
  WALL=$(cat time.out)
}

echo "records: $N, binary $(stat -c %s data.bin) bytes, text $(stat -c %s data.txt) bytes," \
  "nproc $(nproc), load average $(cut -d' ' -f1-3 /proc/loadavg)"

wall sh -c "exec '$BIN/kiv_sort' -d '$DEF' -k '$KEYS' < data.bin > one.bin 2> one.log"
ONE=$WALL
printf '%-34s %8.2f s\n' "one kiv_sort -k '$KEYS'" "$ONE"

for parts in 2 4 8; do
  redirects="> p0"
  sorts=""
  merged=""
  for ((i = 1; i < parts; i++)); do redirects+=" $((i + 2))> p$i"; done
  for ((i = 0; i < parts; i++)); do
    sorts+="'$BIN/kiv_sort' -d '$DEF' -k '$KEYS' < p$i > s$i 2> s$i.log & "
    merged+=" s$i"
  done
  wall bash -c "KIV_PARTITIONS=$parts exec '$BIN/kiv_partition' -d '$DEF' -k k < data.bin \
    $redirects 2> partition.log"
  PART=$WALL
  wall bash -c "${sorts}wait"
  SORT=$WALL
  wall bash -c "exec '$BIN/kiv_merge' -d '$DEF' -k '$KEYS' $merged > merged.bin 2> merge.log"
  MERGE=$WALL
  same=identical
  cmp -s merged.bin one.bin || same=DIFFERENT
  TOTAL=$(echo "$PART + $SORT + $MERGE" | bc -l)
  printf 'N=%d: partition %6.2f s, %d sorts %6.2f s, merge %6.2f s, total %6.2f s,' \
    "$parts" "$PART" "$parts" "$SORT" "$MERGE" "$TOTAL"
  printf ' speed-up %.2f (output %s)\n' "$(echo "$ONE / $TOTAL" | bc -l)" "$same"
  [ "$same" = identical ] || exit 1
done

# kiv_merge against sort -m: the eight sorted partitions of the last round,
# binary and as text.
texts=""
for ((i = 0; i < 8; i++)); do
  "$BIN/kiv_cat" -d "$DEF" -y < "s$i" > "t$i" 2> /dev/null
  texts+=" t$i"
done
wall bash -c "exec '$BIN/kiv_merge' -d '$DEF' -k '$KEYS' $merged > /dev/null 2> merge.log"
KMERGE=$WALL
wall bash -c "exec '$BIN/kiv_merge' -x -y -d '$DEF' -k '$KEYS' $texts > kmerge.txt 2> merge.log"
KMERGET=$WALL
wall bash -c "exec sort -m -t'|' -k1,1 -k3,3n $texts > smerge.txt"
SMERGE=$WALL
cmp -s kmerge.txt smerge.txt || { echo "kiv_merge -x -y and sort -m differ"; exit 1; }
printf '%-34s %8.2f s\n' "kiv_merge (binary, 8 inputs)" "$KMERGE" \
  "kiv_merge -x -y (text, 8 inputs)" "$KMERGET" "sort -m (text, 8 inputs)" "$SMERGE"
printf 'ratio: kiv_merge -x -y / sort -m = %.2f, binary kiv_merge / sort -m = %.2f\n' \
  "$(echo "$KMERGET / $SMERGE" | bc -l)" "$(echo "$KMERGE / $SMERGE" | bc -l)"

# kiv_uniq against uniq: one record per k (the first) of the sorted data;
# k has a fixed width of 8 characters, so uniq -w 8 compares exactly k.
"$BIN/kiv_cat" -d "$DEF" -y < one.bin > one.txt 2> /dev/null
wall bash -c "exec '$BIN/kiv_uniq' --keep-first -d '$DEF' -k k < one.bin > /dev/null \
  2> uniq.log 3>&-"
KUNIQ=$WALL
wall bash -c "exec '$BIN/kiv_uniq' -x -y --keep-first -d '$DEF' -k k < one.txt > kuniq.txt \
  2> uniq.log 3>&-"
KUNIQT=$WALL
wall bash -c "exec uniq -w 8 < one.txt > suniq.txt"
SUNIQ=$WALL
cmp -s kuniq.txt suniq.txt || { echo "kiv_uniq -x -y and uniq -w 8 differ"; exit 1; }
printf '%-34s %8.2f s\n' "kiv_uniq (binary)" "$KUNIQ" "kiv_uniq -x -y (text)" "$KUNIQT" \
  "uniq -w 8 (text)" "$SUNIQ"
printf 'ratio: kiv_uniq -x -y / uniq = %.2f, binary kiv_uniq / uniq = %.2f\n' \
  "$(echo "$KUNIQT / $SUNIQ" | bc -l)" "$(echo "$KUNIQ / $SUNIQ" | bc -l)"

[ -n "${3:-}" ] || rm -rf "$WORK"

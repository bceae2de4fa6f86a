#!/bin/bash
# A copy mapping (tests/join_mapping) over two sorted binary inputs of N
# records each, one match per key, against LC_ALL=C join on the same data as
# text. Usage: bench/join_benchmark.sh [build-dir] [records]
set -euo pipefail
BUILD=${1:-build}
N=${2:-5000000}
MAP=$BUILD/tests/join_mapping
BIN=$BUILD/bin
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
cd "$DIR"
printf 'k string sep="|"\nv string sep="\\n"\n' > in.qrd
printf 'k string sep="|"\nl string sep="|" null="NULL"\nr string sep="\\n" null="NULL"\n' > out.qrd
awk -v n="$N" 'BEGIN { for (i = 0; i < n; i++) printf "k%09d|left%d\n", i, i }' > left.txt
awk -v n="$N" 'BEGIN { for (i = 0; i < n; i++) printf "k%09d|right%d\n", i, i }' > right.txt
"$OLDPWD/$BIN/kiv_cat" -x in.qrd < left.txt > left.bin 2>/dev/null
"$OLDPWD/$BIN/kiv_cat" -x in.qrd < right.txt > right.bin 2>/dev/null
cd "$OLDPWD"
# seconds OUT CMD...: runs CMD with standard output to OUT; the wall seconds.
seconds() { local out=$1; shift; local s=$(date +%s.%N); "$@" > "$out" 2>/dev/null; echo "$(date +%s.%N) - $s" | bc; }
t_kiv=$(seconds "$DIR/kiv.out" "$MAP" "$DIR/in.qrd" "$DIR/in.qrd" "$DIR/out.qrd" --key-left k --key-right k \
  -t inner "$DIR/left.bin" "$DIR/right.bin")
t_join=$(seconds "$DIR/join.out" env LC_ALL=C join -t'|' -o 0,1.2,2.2 "$DIR/left.txt" "$DIR/right.txt")
[ "$(wc -c < "$DIR/kiv.out")" -gt 0 ] || { echo "no kiv output" >&2; exit 20; }
echo "records per side: $N"
printf 'libkivjoin copy mapping (binary): %.2f s, %.0f records/s\n' "$t_kiv" "$(echo "$N / $t_kiv" | bc -l)"
printf 'LC_ALL=C join (text):             %.2f s, %.0f records/s\n' "$t_join" "$(echo "$N / $t_join" | bc -l)"
printf 'ratio (join time / kiv time):     %.2f\n' "$(echo "$t_join / $t_kiv" | bc -l)"

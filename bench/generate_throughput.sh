#!/bin/sh
# Records per second of kiv_generate for a (long, string(10), decimal(18,2),
# date) definition, binary output to /dev/null.
# Usage: bench/generate_throughput.sh [build dir] [records]   (defaults: the
# build tree next to this script's directory, 10000000)
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
records=${2:-10000000}
bin=$build/bin
[ -x "$bin/kiv_generate" ] || { echo "no kiv_generate in $bin" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kiv_generate_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

printf 'id long\ncode string(10)\namount decimal(18,2)\nday date\n' > "$work/def.qrd"

now() { date +%s.%N; }
t0=$(now)
"$bin/kiv_generate" -n "$records" "$work/def.qrd" > /dev/null 2> "$work/log"
t1=$(now)
grep -q '|SUCC|' "$work/log" || { cat "$work/log" >&2; exit 1; }

awk -v n="$records" -v s="$(echo "$t1 - $t0" | bc -l)" 'BEGIN {
  printf "kiv_generate: %d records in %.2f s: %.0f records/s\n", n, s, n / s }'

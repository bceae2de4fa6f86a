#!/bin/sh
# Memory and time per field of a wide definition: kiv_cat with N int fields
# on empty input, against the same program with one field; the difference
# divided by N is the cost of one field type without values.
# Usage: bench/definition_fields.sh [build dir] [field counts]   (defaults:
# the build tree next to this script's directory, "10000 1000000")
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
counts=${2:-10000 1000000}
bin=$build/bin
[ -x "$bin/kiv_cat" ] || { echo "no kiv_cat in $bin" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kiv_fields_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# Peak resident KiB and seconds of kiv_cat on a definition, empty input.
measure() {
  /usr/bin/time -f '%M %e' "$bin/kiv_cat" -y "$1" < /dev/null 2>&1 > /dev/null | tail -n 1
}

printf 'f int\n' > "$work/one.qrd"
set -- $(measure "$work/one.qrd")
base_kib=$1 base_s=$2
printf '%10s %14s %10s %14s\n' fields 'peak KiB' seconds 'bytes/field'
printf '%10s %14s %10s %14s\n' 1 "$base_kib" "$base_s" -
for n in $counts; do
  awk -v n="$n" 'BEGIN { for (i = 0; i < n; i++) printf "f%d int\n", i }' > "$work/wide.qrd"
  set -- $(measure "$work/wide.qrd")
  printf '%10s %14s %10s %14s\n' "$n" "$1" "$2" $(( ($1 - base_kib) * 1024 / n ))
done

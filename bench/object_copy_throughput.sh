#!/bin/sh
# Throughput of records copied through kiv::ObjectRecord (the object_copy test
# helper, -m direct, binary -> binary) against kiv_cat (held values, field by
# field) on the same generated binary records, about 1 GiB.
# Usage: bench/object_copy_throughput.sh [build dir] [MiB]   (defaults: the
# build tree next to this script's directory, 1024)
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
mib=${2:-1024}
[ -x "$build/tests/object_copy" ] || { echo "no tests/object_copy in $build" >&2; exit 1; }
[ -x "$build/bin/kiv_generate" ] || { echo "no kiv_generate in $build/bin" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kiv_object_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

cat > "$work/def.qrd" <<'QRD'
id long
customer string
amount decimal(18,2) null
day date
created timestamp
rate double null
note ustring null
address struct null
  city string
  zip int
tags vector
  string(4)
QRD

# Size one record from a sample, then generate about the wanted bytes.
"$build/bin/kiv_generate" -n 10000 "$work/def.qrd" > "$work/sample.bin" 2> /dev/null
per=$(( $(stat -c %s "$work/sample.bin") / 10000 ))
n=$(( mib * 1024 * 1024 / per ))
"$build/bin/kiv_generate" -n "$n" "$work/def.qrd" > "$work/data.bin" 2> /dev/null
bytes=$(stat -c %s "$work/data.bin")

now() { date +%s.%N; }
run() {  # seconds of one run of "$@" < data > /dev/null, the input cached
  cat "$work/data.bin" > /dev/null
  t0=$(now)
  "$@" < "$work/data.bin" > /dev/null 2> "$work/log"
  t1=$(now)
  echo "$t1 - $t0" | bc -l
}

o=$(run "$build/tests/object_copy" -m direct "$work/def.qrd")
k=$(run "$build/bin/kiv_cat" "$work/def.qrd")
awk -v b="$bytes" -v n="$n" -v o="$o" -v k="$k" 'BEGIN {
  printf "%.1f MB, %d records, binary -> binary\n", b / 1e6, n;
  printf "object_copy -m direct %8.1f MB/s (%6.2f s)\n", b / 1e6 / o, o;
  printf "kiv_cat               %8.1f MB/s (%6.2f s)\n", b / 1e6 / k, k;
  printf "ratio kiv_cat/object_copy %5.2f\n", o / k }'

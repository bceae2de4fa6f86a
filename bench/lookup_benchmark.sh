#!/bin/sh
# Lookup tables: kiv_lookup_create time and image size for N records
# "id|name|amount" (default 10 million), then the time to open and the
# lookups per second of the same table attached from shared memory, loaded
# by kiv::table from the text file, and read into a std::unordered_map (the
# lookup_bench test helper).
# Usage: bench/lookup_benchmark.sh [build dir] [records] [lookups]
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
n=${2:-10000000}
count=${3:-5000000}
[ -x "$build/tests/lookup_bench" ] || { echo "no tests/lookup_bench in $build" >&2; exit 1; }
[ -x "$build/bin/kiv_lookup_create" ] || { echo "no kiv_lookup_create in $build/bin" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kiv_lookup_bench.XXXXXX")
KIV_LOOKUP_PREFIX="kivbench_$$_"
export KIV_LOOKUP_PREFIX
KIV_DEFAULT_FIELD_SEPARATOR='|'
KIV_DEFAULT_RECORD_SEPARATOR='
'
export KIV_DEFAULT_FIELD_SEPARATOR KIV_DEFAULT_RECORD_SEPARATOR
trap '"$build/bin/kiv_lookup_remove" T 2>/dev/null || true; rm -rf "$work"' EXIT INT TERM

printf 'id long\nname string\namount double\n' > "$work/def.qrd"
awk -v n="$n" 'BEGIN { for (i = 0; i < n; i++) printf "%d|name%d|%d.25\n", i, i * 7, i % 1000 }' \
  > "$work/data.txt"

start=$(date +%s.%N)
"$build/bin/kiv_lookup_create" -x -k id "$work/def.qrd" T < "$work/data.txt" 2>/dev/null
end=$(date +%s.%N)
size=$(stat -c %s "/dev/shm/${KIV_LOOKUP_PREFIX}T")
echo "records: $n, lookups: $count"
echo "kiv_lookup_create: $(echo "$end - $start" | bc) s, image $size bytes ($(stat -c %s "$work/data.txt") bytes of text)"
printf '%-28s %12s %14s\n' "table" "open (s)" "lookups/s"
set -- $("$build/tests/lookup_bench" shm T "$n" "$count")
printf '%-28s %12s %14s\n' "shared memory (kiv::table)" "$1" "$2"
set -- $("$build/tests/lookup_bench" file "$work/def.qrd" "$work/data.txt" "$n" "$count")
printf '%-28s %12s %14s\n' "data file (kiv::table)" "$1" "$2"
set -- $("$build/tests/lookup_bench" map "$work/data.txt" "$n" "$count")
printf '%-28s %12s %14s\n' "std::unordered_map" "$1" "$2"

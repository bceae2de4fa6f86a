#!/bin/sh
# Throughput of kiv_cat against plain cat on about 1 GiB of records:
# binary -> binary and text -> binary, each against cat of the same bytes.
# Usage: bench/cat_throughput.sh [build dir] [MiB of text]   (defaults:
# the build tree next to this script's directory, 1024)
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
mib=${2:-1024}
bin=$build/bin
[ -x "$bin/kiv_cat" ] || { echo "no kiv_cat in $bin" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kiv_cat_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

export KIV_DEFAULT_FIELD_SEPARATOR='|'
export KIV_DEFAULT_RECORD_SEPARATOR='
'
printf 'id long\ncustomer string\namount int\ncountry string(2)\nnote string null="\\\\N"\n' > "$work/def.qrd"

# Records of about 60 bytes: ascending ids, varying names, a NULL in every
# seventh note.
python3 - "$work/data.txt" "$mib" <<'PY'
import sys
path, mib = sys.argv[1], int(sys.argv[2])
target = mib * 1024 * 1024
names = ["anna", "bert", "carla", "dieter", "eva-maria", "franz", "gudrun"]
countries = ["DE", "AT", "CH", "NL", "FR"]
with open(path, "w") as out:
    written, i, block = 0, 0, []
    while written < target:
        note = "\\N" if i % 7 == 0 else "note %d" % (i * 31 % 100000)
        line = "%d|%s %d|%d|%s|%s\n" % (i, names[i % 7], i % 1000, (i * 7919) % 2000000 - 1000000,
                                       countries[i % 5], note)
        block.append(line)
        written += len(line)
        i += 1
        if len(block) == 10000:
            out.write("".join(block))
            block = []
    out.write("".join(block))
PY

"$bin/kiv_cat" -x "$work/def.qrd" "$work/data.txt" > "$work/data.bin" 2> /dev/null

now() { date +%s.%N; }
# seconds of one run of "$@" with output to /dev/null, the input cached
run() {
  cat "$1" > /dev/null
  shift
  t0=$(now)
  "$@" > /dev/null 2> "$work/log"
  t1=$(now)
  echo "$t1 - $t0" | bc -l
}

txt_bytes=$(stat -c %s "$work/data.txt")
bin_bytes=$(stat -c %s "$work/data.bin")

report() {  # name bytes kiv-seconds cat-seconds
  awk -v n="$1" -v b="$2" -v k="$3" -v c="$4" 'BEGIN {
    mk = b / 1e6 / k; mc = b / 1e6 / c;
    printf "%-16s %8.1f MB in: kiv_cat %8.1f MB/s (%6.2f s)  cat %8.1f MB/s (%6.2f s)  ratio cat/kiv_cat %5.2f\n",
           n, b / 1e6, mk, k, mc, c, mc / mk }'
}

k=$(run "$work/data.bin" "$bin/kiv_cat" "$work/def.qrd" "$work/data.bin")
c=$(run "$work/data.bin" cat "$work/data.bin")
report "binary->binary" "$bin_bytes" "$k" "$c"

k=$(run "$work/data.txt" "$bin/kiv_cat" -x "$work/def.qrd" "$work/data.txt")
c=$(run "$work/data.txt" cat "$work/data.txt")
report "text->binary" "$txt_bytes" "$k" "$c"

#!/bin/sh
# Throughput of kiv_gather over four binary inputs, in turn and --parallel,
# against cat of the same four files (which copies them one after the other)
# and kiv_cat (which parses and writes the same records without gathering).
# Usage: bench/gather_throughput.sh [build dir] [MiB per input]   (defaults:
# the build tree next to this script's directory, 256)
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
mib=${2:-256}
bin=$build/bin
[ -x "$bin/kiv_gather" ] || { echo "no kiv_gather in $bin" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kiv_gather_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

printf 'id long\ncustomer string\namount int\nnote string null="N"\n' > "$work/def.qrd"

# Binary records of about 45 bytes: ascending ids, varying names and notes,
# a NULL in every seventh note; one input made, three copies of it.
python3 - "$work/in0.bin" "$mib" <<'PY'
import struct, sys
path, mib = sys.argv[1], int(sys.argv[2])
target = mib * 1024 * 1024
names = [b"anna", b"bert", b"carla", b"dieter", b"eva-maria", b"franz", b"gudrun"]
with open(path, "wb") as out:
    written, i, block = 0, 0, []
    while written < target:
        name = names[i % 7] + b" %d" % (i % 1000)
        rec = struct.pack("<qI", i, len(name)) + name + struct.pack("<i", (i * 7919) % 2000000 - 1000000)
        if i % 7 == 0:
            rec += b"\x01"
        else:
            note = b"note %d" % (i * 31 % 100000)
            rec += b"\x00" + struct.pack("<I", len(note)) + note
        block.append(rec)
        written += len(rec)
        i += 1
        if len(block) == 20000:
            out.write(b"".join(block))
            block = []
    out.write(b"".join(block))
PY
for f in 1 2 3; do cp "$work/in0.bin" "$work/in$f.bin"; done

inputs="$work/in0.bin $work/in1.bin $work/in2.bin $work/in3.bin"
bytes=$(cat $inputs | wc -c)

now() { date +%s.%N; }
# best seconds of three runs of "$@" with output to /dev/null, the inputs cached
run() {
  cat $inputs > /dev/null
  best=""
  for _ in 1 2 3; do
    t0=$(now)
    "$@" > /dev/null 2> "$work/log"
    t1=$(now)
    t=$(echo "$t1 - $t0" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}

report() {  # name seconds
  awk -v n="$1" -v b="$bytes" -v s="$2" 'BEGIN {
    printf "%-22s %8.1f MB in %6.2f s: %8.1f MB/s\n", n, b / 1e6, s, b / 1e6 / s }'
}

c=$(run cat $inputs)
report "cat" "$c"
# kiv_cat copies the same records one input after the other: the cost of
# reading and writing the records without gathering.
# shellcheck disable=SC2086
k=$(run "$bin/kiv_cat" "$work/def.qrd" $inputs)
report "kiv_cat" "$k"
# shellcheck disable=SC2086
s=$(run "$bin/kiv_gather" "$work/def.qrd" $inputs)
grep -q '|SUCC|' "$work/log" || { cat "$work/log" >&2; exit 1; }
report "kiv_gather (in turn)" "$s"
# shellcheck disable=SC2086
p=$(run "$bin/kiv_gather" --parallel "$work/def.qrd" $inputs)
grep -q '|SUCC|' "$work/log" || { cat "$work/log" >&2; exit 1; }
report "kiv_gather --parallel" "$p"
awk -v c="$c" -v s="$s" -v p="$p" 'BEGIN {
  printf "time against cat: in turn %.2fx, --parallel %.2fx\n", s / c, p / c }'

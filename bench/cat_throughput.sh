#!/bin/bash
# Throughput of kiv_cat beside the tools a user would otherwise pipe records
# through, each run as `cat INPUT | TOOL | cmp - EXPECTED`, so that every tool
# reads and writes through the same pipes and every run's output is checked:
#   binary -> binary   kiv_cat DEF            against cat
#   text -> binary     kiv_cat -x DEF         against LC_ALL=C cut -d'|' -f1-4
#                                             (and cat)
#   binary -> text     kiv_cat -y DEF         against cat of the text
# on records of about 60 bytes (long, string, int, string(2), nullable
# string) and on the sort benchmark's records (long, string(10),
# decimal(18,2), date). The expected binary records are made by python's
# struct, not by kiv_cat. Each figure is the best of RUNS runs.
# Usage: bench/cat_throughput.sh [build dir] [MiB of text] [runs]
#   (defaults: the build tree next to this script's directory, 1024, 3)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
mib=${2:-1024}
runs=${3:-3}
bin=$build/bin
[ -x "$bin/kiv_cat" ] || { echo "no kiv_cat in $bin" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kiv_cat_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

export KIV_DEFAULT_FIELD_SEPARATOR='|'
export KIV_DEFAULT_RECORD_SEPARATOR='
'
printf 'id long\ncustomer string\namount int\ncountry string(2)\nnote string null="\\\\N"\n' > "$work/def.qrd"
printf 'l long\ns string(10)\nd decimal(18,2)\nt date\n' > "$work/sort.qrd"

# Records of about 60 bytes: ascending ids, varying names, a NULL in every
# seventh note; the sort benchmark's records at half the size. Text, the
# binary records and what cut keeps.
python3 - "$work" "$mib" <<'PY'
import random, struct, sys
work, mib = sys.argv[1], int(sys.argv[2])

def write(name, target, record):
    with open(f"{work}/{name}.txt", "w") as txt, open(f"{work}/{name}.bin", "wb") as binary, \
         open(f"{work}/{name}.cut", "w") as cut:
        written, i = 0, 0
        while written < target:
            t, b, c = [], [], []
            for _ in range(10000):
                text, data = record(i)
                t.append(text)
                b.append(data)
                c.append("|".join(text.split("|")[:4]).rstrip("\n") + "\n")
                written += len(text)
                i += 1
            txt.write("".join(t))
            binary.write(b"".join(b))
            cut.write("".join(c))

names = ["anna", "bert", "carla", "dieter", "eva-maria", "franz", "gudrun"]
countries = ["DE", "AT", "CH", "NL", "FR"]

def cat_record(i):
    name = "%s %d" % (names[i % 7], i % 1000)
    amount = (i * 7919) % 2000000 - 1000000
    note = None if i % 7 == 0 else "note %d" % (i * 31 % 100000)
    text = "%d|%s|%d|%s|%s\n" % (i, name, amount, countries[i % 5], "\\N" if note is None else note)
    data = struct.pack("<qI", i, len(name)) + name.encode() + struct.pack("<i", amount) + \
        countries[i % 5].encode()
    data += b"\x01" if note is None else b"\x00" + struct.pack("<I", len(note)) + note.encode()
    return text, data

rng = random.Random(29)
letters = "abcdefghijklmnopqrstuvwxyz"

def sort_record(i):
    l = rng.randrange(-2**62, 2**62)
    s = "".join(rng.choice(letters) for _ in range(10))
    cents = rng.randrange(-10**12, 10**12)
    y, m, d = rng.randrange(1970, 2100), rng.randrange(1, 13), rng.randrange(1, 29)
    sign = "-" if cents < 0 else ""
    text = "%d|%s|%s%d.%02d|%04d-%02d-%02d\n" % (l, s, sign, abs(cents) // 100, abs(cents) % 100, y, m, d)
    data = struct.pack("<q", l) + s.encode() + struct.pack("<qI", cents, (y << 16) | (m << 8) | d)
    return text, data

write("cat", mib * 1024 * 1024, cat_record)
write("sort", mib * 1024 * 1024 // 2, sort_record)
PY

now() { date +%s.%N; }
# Best seconds of `runs` runs of the pipeline "$@" (a command line), the
# inputs cached; a run whose output differs from the expected one fails the
# benchmark.
best() {
  local b="" t0 t1 s
  for _ in $(seq "$runs"); do
    cat "$work"/*.txt "$work"/*.bin > /dev/null
    t0=$(now)
    if ! bash -o pipefail -c "$1" 2> "$work/log"; then
      echo "output check failed: $1" >&2
      cat "$work/log" >&2
      exit 1
    fi
    t1=$(now)
    s=$(echo "$t1 - $t0" | bc -l)
    if [ -z "$b" ] || [ "$(echo "$s < $b" | bc -l)" = 1 ]; then b=$s; fi
  done
  echo "$b"
}

report() {  # name bytes kiv-seconds other-name other-seconds
  awk -v n="$1" -v b="$2" -v k="$3" -v o="$4" -v c="$5" 'BEGIN {
    mk = b / 1e6 / k; mc = b / 1e6 / c;
    printf "%-22s %7.1f MB in: kiv_cat %7.1f MB/s (%5.2f s)  %-4s %7.1f MB/s (%5.2f s)  kiv_cat/%s %5.2f\n",
           n, b / 1e6, mk, k, o, mc, c, o, mk / mc }'
}

w=$work
size() { stat -c %s "$1"; }

k=$(best "cat $w/cat.bin | $bin/kiv_cat $w/def.qrd 2>/dev/null | cmp - $w/cat.bin")
c=$(best "cat $w/cat.bin | cat | cmp - $w/cat.bin")
report "binary->binary" "$(size "$w/cat.bin")" "$k" cat "$c"

k=$(best "cat $w/cat.txt | $bin/kiv_cat -x $w/def.qrd 2>/dev/null | cmp - $w/cat.bin")
c=$(best "cat $w/cat.txt | LC_ALL=C cut -d'|' -f1-4 | cmp - $w/cat.cut")
p=$(best "cat $w/cat.txt | cat | cmp - $w/cat.txt")
report "text->binary" "$(size "$w/cat.txt")" "$k" cut "$c"
report "text->binary" "$(size "$w/cat.txt")" "$k" cat "$p"

k=$(best "cat $w/sort.txt | $bin/kiv_cat -x $w/sort.qrd 2>/dev/null | cmp - $w/sort.bin")
c=$(best "cat $w/sort.txt | LC_ALL=C cut -d'|' -f1-4 | cmp - $w/sort.cut")
report "text->binary (sort)" "$(size "$w/sort.txt")" "$k" cut "$c"
k=$(best "cat $w/sort.bin | $bin/kiv_cat $w/sort.qrd 2>/dev/null | cmp - $w/sort.bin")
c=$(best "cat $w/sort.bin | cat | cmp - $w/sort.bin")
report "binary->binary (sort)" "$(size "$w/sort.bin")" "$k" cat "$c"

k=$(best "cat $w/cat.bin | $bin/kiv_cat -y $w/def.qrd 2>/dev/null | cmp - $w/cat.txt")
report "binary->text" "$(size "$w/cat.bin")" "$k" cat "$p"
k=$(best "cat $w/sort.bin | $bin/kiv_cat -y $w/sort.qrd 2>/dev/null | cmp - $w/sort.txt")
c=$(best "cat $w/sort.txt | cat | cmp - $w/sort.txt")
report "binary->text (sort)" "$(size "$w/sort.bin")" "$k" cat "$c"

#!/bin/sh
# Definition inference: json_to_qrd over about 1 GiB of JSON lines and over the
# same objects as one top-level array, side by side with kiv_read_json reading
# the same JSON lines with the inferred definition into /dev/null (the goal:
# json_to_qrd at least as fast), the same for 600,000 objects whose strings are
# mostly dates and date-times, `jq -c keys` over the first file and, when npm
# can install it, DuckDB's read_json_auto(..., sample_size=-1); MB/s and peak
# RSS of each. Then csv_to_qrd's wall time on a 1 GiB and a 1 MiB CSV (equal:
# only the first 1001 lines are read).
# Usage: bench/inference_benchmark.sh [build dir] [MiB of JSON]   (defaults:
# build-release next to this script's directory, configured as a Release
# build with ccache and built when its programs are missing; 1024)
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-release}
mib=${2:-1024}
programs="json_to_qrd csv_to_qrd kiv_read_json"
for p in $programs; do
  [ -x "$build/bin/$p" ] && continue
  [ -z "${1:-}" ] || { echo "no $p in $build/bin" >&2; exit 1; }
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache > /dev/null
  cmake --build "$build" -j4 --target $programs > /dev/null
  break
done
build=$(cd "$build" && pwd)
bin=$build/bin

work=$(mktemp -d "${TMPDIR:-/tmp}/kiv_inference_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# Objects of about 330 bytes with every kind the inference tells apart, nested
# structs and arrays, some members missing or null. A 16 MiB block is written
# once and repeated.
python3 - "$work" "$mib" <<'PY'
import json, sys
work, mib = sys.argv[1], int(sys.argv[2])
rows = []
size = 0
i = 0
while size < 16 * 1024 * 1024:
    o = {"id": i, "big": 2**40 + i, "flag": i % 2 == 0, "price": "%d.%02d" % (i % 1000, i % 100),
         "ratio": i / 7.0, "day": "2024-%02d-%02d" % (i % 12 + 1, i % 28 + 1),
         "at": "2024-01-31 10:%02d:%02d" % (i % 60, i % 60), "clock": "%02d:00:00" % (i % 24),
         "name": "customer %d" % (i % 5000),
         "address": {"street": "street %d" % (i % 300), "zip": "%05d" % (i % 99999),
                     "geo": {"lat": 48.1 + i % 10, "lon": 11.5}},
         "tags": ["t%d" % (i % 7), "x"], "scores": [i % 10, i % 3],
         "note": None if i % 3 else "n%d" % i}
    if i % 5 == 0:
        del o["note"]
    line = json.dumps(o)
    rows.append(line)
    size += len(line) + 1
    i += 1
with open(work + "/block.jsonl", "w") as f:
    f.write("\n".join(rows) + "\n")
with open(work + "/block.array", "w") as f:
    f.write(",\n".join(rows) + ",\n")
with open(work + "/last.json", "w") as f:
    f.write(rows[0])
PY
reps=$(( (mib + 15) / 16 ))
i=0
: > "$work/data.jsonl"
printf '[\n' > "$work/data.array.json"
while [ $i -lt $reps ]; do
  cat "$work/block.jsonl" >> "$work/data.jsonl"
  cat "$work/block.array" >> "$work/data.array.json"
  i=$((i + 1))
done
cat "$work/last.json" >> "$work/data.array.json"
printf '\n]\n' >> "$work/data.array.json"

# DuckDB's node package, when the npm registry can be reached.
duck=""
if command -v npm > /dev/null 2>&1 && command -v node > /dev/null 2>&1; then
  if (cd "$work" && npm install --silent --no-audit --no-fund @duckdb/node-api > /dev/null 2>&1); then
    cat > "$work/duck.mjs" <<'JS'
import { DuckDBInstance } from '@duckdb/node-api';
const db = await DuckDBInstance.create(':memory:');
const c = await db.connect();
const r = await c.runAndReadAll(
  `DESCRIBE SELECT * FROM read_json_auto('${process.argv[2]}', sample_size=-1)`);
console.log(r.getRows().length + ' columns');
JS
    duck="node $work/duck.mjs"
  fi
fi

# "<seconds> <peak RSS KiB> <user CPU s> <system CPU s>" of one run of "$@"
# (input cached, output kept in
# $work/out; with measure_to, written to the file given first).
measure() { measure_to "$work/out" "$@"; }
measure_to() {
  output=$1
  input=$2
  shift 2
  cat "$input" > /dev/null
  /usr/bin/time -f '%e %M %U %S' -o "$work/time" "$@" < "$input" > "$output" 2> "$work/log" ||
    { echo "failed: $*" >&2; cat "$work/log" >&2; exit 1; }
  cat "$work/time"
}

# The CPU seconds show the speed on a machine shared with other work too.
report() {  # name bytes "<seconds> <KiB> <user s> <system s>"
  echo "$2 $3" | awk -v name="$1" '{ mb = $1 / 1e6; s = $2 > 0 ? $2 : 0.01; c = $4 + $5;
    c = c > 0 ? c : 0.01;
    printf "%-42s %7.1f MB %7.2f s %7.1f MB/s %7.2f s CPU %7.1f MB/s CPU %7.1f MiB peak RSS\n",
      name, mb, s, mb / s, c, mb / c, $3 / 1024 }'
}

# json_to_qrd over JSON lines, then kiv_read_json reading them into /dev/null
# with the definition it printed (kept in the file given): both reported and
# json_to_qrd's speed relative to kiv_read_json's.
infer_and_read() {  # name input definition [json_to_qrd options]
  name=$1
  input=$2
  definition=$3
  shift 3
  bytes=$(stat -c %s "$input")
  infer=$(measure "$input" "$bin/json_to_qrd" "$@")
  report "json_to_qrd, $name" "$bytes" "$infer"
  cp "$work/out" "$definition"
  read=$(measure_to /dev/null "$input" "$bin/kiv_read_json" "$definition")
  report "kiv_read_json, $name to /dev/null" "$bytes" "$read"
  echo "$infer $read" | awk -v name="$name" '{
    printf "json_to_qrd / kiv_read_json speed, %s: %.2f (CPU: %.2f)\n", name, $5 / $1,
      ($7 + $8) / ($3 + $4) }'
}

jsonl_bytes=$(stat -c %s "$work/data.jsonl")
array_bytes=$(stat -c %s "$work/data.array.json")
echo "JSON: $jsonl_bytes bytes of JSON lines, $array_bytes bytes as one array"
# With --null every field is nullable, so kiv_read_json reads the nulls and
# the missing members with the definition json_to_qrd printed.
infer_and_read "JSON lines" "$work/data.jsonl" "$work/lines.qrd" --null null
report "json_to_qrd, one top-level array" "$array_bytes" \
  "$(measure "$work/data.array.json" "$bin/json_to_qrd" --null null)"
cmp -s "$work/out" "$work/lines.qrd" || { echo "definitions differ" >&2; exit 1; }

# Date-heavy objects, most strings dates and date-times: 600,000 objects of an
# id, a name, an amount as a string, a date and a date-time, the dates spread
# over 40 years; json_to_qrd beside kiv_read_json of the same file again.
python3 - "$work" <<'PY'
import random, sys
r = random.Random(7)
with open(sys.argv[1] + "/dates.jsonl", "w") as f:
    for i in range(600000):
        f.write('{"id": %d, "name": "customer %d", "amount": "%d.%02d", "day": "%04d-%02d-%02d", '
                '"at": "%04d-%02d-%02d %02d:%02d:%02d"}\n'
                % (i, i % 5000, r.randint(0, 99999), r.randint(0, 99), r.randint(1990, 2030),
                   r.randint(1, 12), r.randint(1, 28), r.randint(1990, 2030), r.randint(1, 12),
                   r.randint(1, 28), r.randint(0, 23), r.randint(0, 59), r.randint(0, 59)))
PY
infer_and_read "date-heavy JSON lines" "$work/dates.jsonl" "$work/dates.qrd"
report "jq -c keys, JSON lines" "$jsonl_bytes" "$(measure "$work/data.jsonl" jq -c keys)"
report "jq -c keys, one top-level array" "$array_bytes" \
  "$(measure "$work/data.array.json" jq -c keys)"
if [ -n "$duck" ]; then
  report "duckdb read_json_auto, JSON lines" "$jsonl_bytes" \
    "$(measure /dev/null $duck "$work/data.jsonl")"
  report "duckdb read_json_auto, one top-level array" "$array_bytes" \
    "$(measure /dev/null $duck "$work/data.array.json")"
else
  echo "duckdb: npm could not install @duckdb/node-api; skipped"
fi
echo "definition:"
sed 's/^/  /' "$work/lines.qrd"

# CSV: the same rows as delimited text, 1 GiB and 1 MiB.
python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
with open(work + "/block.csv", "w") as f:
    for i in range(200000):
        f.write("%d;customer %d;%d,%02d;2024-%02d-%02d;%02d:00:00\n"
                % (i, i % 5000, i % 1000, i % 100, i % 12 + 1, i % 28 + 1, i % 24))
PY
printf 'id;name;amount;day;clock\n' > "$work/big.csv"
block=$(stat -c %s "$work/block.csv")
n=0
while [ $(( n * block )) -lt $(( 1024 * 1024 * 1024 )) ]; do
  cat "$work/block.csv" >> "$work/big.csv"
  n=$((n + 1))
done
head -c $((1024 * 1024)) "$work/big.csv" | sed '$d' > "$work/small.csv"
for f in big small; do
  bytes=$(stat -c %s "$work/$f.csv")
  t=$(measure /dev/null "$bin/csv_to_qrd" -i "$work/$f.csv")
  echo "$bytes $t" | awk '{ printf "%-44s %8.2f s wall %9.1f MiB peak RSS\n",
    sprintf("csv_to_qrd, %.1f MiB CSV", $1 / 1048576), $2, $3 / 1024 }'
done

#!/bin/sh
# JSON benchmark: kiv_write_json (binary records -> JSON) and kiv_read_json
# (JSON -> binary records) beside `jq -c .` and a python3 json loads+dumps
# loop over the same JSON text, in one run.
#
# Generates N records (default 1 million) of (long, string(10),
# decimal(18,2), date, double), writes them as JSON with kiv_write_json,
# reads that JSON back with kiv_read_json (checking that the records come
# back byte for byte), and passes the same JSON through jq and python3.
# Prints seconds and MB/s of JSON text for each, and the ratios.
#
# Usage: bench/json_benchmark.sh <build dir> [records] [scratch dir]
set -eu

. "$(cd "$(dirname "$0")" && pwd)/bench_lib.sh"
bench_setup json_benchmark.sh 1000000 "$@"

DEF='l long sep="|" s string(10) sep="|" m decimal(18,2) sep="|" t date sep="|" d double sep="\n"'

# Records (the same every run), as binary.
order_records "$N" double > data.txt
"$BIN/kiv_cat" -d "$DEF" -x < data.txt > data.bin 2> cat.log

seconds write_json "'$BIN/kiv_write_json' -d '$DEF' < data.bin > data.json 2> write.log"
WRITE=$SECS
seconds read_json "'$BIN/kiv_read_json' -d '$DEF' < data.json > back.bin 2> read.log"
READ=$SECS
cmp data.bin back.bin
seconds jq "jq -c . < data.json > jq.json"
JQ=$SECS
seconds python "python3 -c '
import json, sys
out = sys.stdout
for line in sys.stdin:
    out.write(json.dumps(json.loads(line), separators=(\",\", \":\")) + \"\\n\")
' < data.json > py.json"
PY=$SECS
cmp jq.json py.json > /dev/null || echo "note: jq and python3 texts differ (number spelling)"

BYTES=$(stat -c %s data.json)
echo "records: $N, binary $(stat -c %s data.bin) bytes, JSON $BYTES bytes"
printf '%-32s %7.2f s %8.1f MB/s of JSON\n' "kiv_write_json (binary -> JSON)" "$WRITE" \
  "$(mbs "$BYTES" "$WRITE")"
printf '%-32s %7.2f s %8.1f MB/s of JSON\n' "kiv_read_json (JSON -> binary)" "$READ" \
  "$(mbs "$BYTES" "$READ")"
printf '%-32s %7.2f s %8.1f MB/s of JSON\n' "jq -c ." "$JQ" "$(mbs "$BYTES" "$JQ")"
printf '%-32s %7.2f s %8.1f MB/s of JSON\n' "python3 json loads+dumps" "$PY" "$(mbs "$BYTES" "$PY")"
printf 'speed ratios: kiv_read_json / jq = %.2f, kiv_write_json / jq = %.2f, ' \
  "$(echo "$JQ / $READ" | bc -l)" "$(echo "$JQ / $WRITE" | bc -l)"
printf 'kiv_read_json / python3 = %.2f, kiv_write_json / python3 = %.2f\n' \
  "$(echo "$PY / $READ" | bc -l)" "$(echo "$PY / $WRITE" | bc -l)"
echo "scratch: $WORK"

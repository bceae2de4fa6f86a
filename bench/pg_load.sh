#!/bin/sh
# PostgreSQL binary COPY load: rows per second of
#   kiv_write_pg < records | psql -c "COPY ... FROM STDIN (FORMAT binary)"
# against loading PostgreSQL's own binary dump of the same rows the same way
# (cat dump | psql ...), each into an UNLOGGED table, in one run on a
# server of its own (scripts/with-postgres); and kiv_read_pg rows per second
# on that dump. Records: long, decimal(18,2), string, date, timestamp from
# kiv_generate. Figures and the ratio (kiv / PostgreSQL dump) on standard
# output.
# Usage: bench/pg_load.sh [build dir] [records]   (defaults: the build tree
#   next to this script's directory, 5000000)
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
records=${2:-5000000}
bin=$build/bin
for p in kiv_generate kiv_write_pg kiv_read_pg; do
  [ -x "$bin/$p" ] || { echo "no $p in $bin" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kiv_pg_bench.XXXXXX")
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT INT TERM

cat > "$work/def.qrd" << 'DEF'
id long
amount decimal(18,2)
name string
day date
at timestamp
DEF
"$bin/kiv_generate" -n "$records" "$work/def.qrd" > "$work/records.bin" 2> /dev/null

cat > "$work/run.sh" << 'RUN'
set -eu
cd "$WORK"
sql() { psql -X -q -v ON_ERROR_STOP=1 -c "$1"; }
now() { date +%s.%N; }
for t in warm kiv dump; do
  sql "create unlogged table $t (id int8, amount numeric(18,2), name text, day date, at timestamp)"
done
# The dump to compare with: PostgreSQL's own binary form of the same rows.
"$BIN/kiv_write_pg" def.qrd < records.bin 2> /dev/null | sql "COPY warm FROM STDIN (FORMAT binary)"
sql "COPY warm TO STDOUT (FORMAT binary)" > dump.pg
# Alternating rounds into truncated tables; the best time of each counts
# (the machine may be busy with other work).
best_dump=999999 best_kiv=999999
for round in 1 2 3; do
  sql "truncate kiv, dump"
  t0=$(now)
  cat dump.pg | sql "COPY dump FROM STDIN (FORMAT binary)"
  t1=$(now)
  "$BIN/kiv_write_pg" def.qrd < records.bin 2> /dev/null | sql "COPY kiv FROM STDIN (FORMAT binary)"
  t2=$(now)
  best_dump=$(echo "$t1 $t0 $best_dump" | awk '{ d = $1 - $2; print d < $3 ? d : $3 }')
  best_kiv=$(echo "$t2 $t1 $best_kiv" | awk '{ d = $1 - $2; print d < $3 ? d : $3 }')
done
t2=$(now)
"$BIN/kiv_read_pg" def.qrd < dump.pg > /dev/null 2> /dev/null
t3=$(now)
same=$(psql -X -At -c "select count(*) from (select * from kiv except all select * from dump) x")
echo "$best_dump $best_kiv $(echo "$t3 $t2" | awk '{ print $1 - $2 }') $same"
RUN
set -- $(WORK="$work" BIN="$bin" "$here/scripts/with-postgres" sh "$work/run.sh")
awk -v n="$records" -v td="$1" -v tk="$2" -v tr="$3" -v diff="$4" 'BEGIN {
  pg = n / td; kiv = n / tk; rd = n / tr
  printf "%-52s %12s %10s\n", "measurement (" n " rows; loads: best of 3)", "rows/s", "seconds"
  printf "%-52s %12.0f %10.2f\n", "COPY FROM binary: PostgreSQL dump | psql", pg, td
  printf "%-52s %12.0f %10.2f\n", "COPY FROM binary: kiv_write_pg | psql", kiv, tk
  printf "%-52s %12.2f\n", "ratio kiv / dump", kiv / pg
  printf "%-52s %12.0f %10.2f\n", "kiv_read_pg on the dump", rd, tr
  printf "rows differing between the two tables: %s\n", diff
}'

#!/bin/sh
# XML benchmark: kiv_write_xml (binary records -> XML) and kiv_read_xml
# (XML -> binary records) beside python3-lxml on the same data, in one run:
# etree.xmlfile writing the same document from the text records, and
# iterparse reading it back into text records.
#
# Generates N records (default 1 million) of (long, string(10),
# decimal(18,2), date), writes them as XML with kiv_write_xml, reads that XML
# back with kiv_read_xml (checking that the records come back byte for byte),
# and does the same two steps with lxml (checking that its document is the
# same text and its records the same text records). Prints seconds and MB/s
# of XML text for each, and the ratios.
#
# Usage: bench/xml_benchmark.sh <build dir> [records] [scratch dir]
set -eu

. "$(cd "$(dirname "$0")" && pwd)/bench_lib.sh"
bench_setup xml_benchmark.sh 1000000 "$@"
PY=/usr/bin/python3

DEF='l long sep="|" s string(10) sep="|" m decimal(18,2) sep="|" t date sep="\n"'

# Records (the same every run), as binary.
order_records "$N" > data.txt
"$BIN/kiv_cat" -d "$DEF" -x < data.txt > data.bin 2> cat.log

seconds write_xml "'$BIN/kiv_write_xml' -d '$DEF' < data.bin > data.xml 2> write.log"
WRITE=$SECS
seconds read_xml "'$BIN/kiv_read_xml' -d '$DEF' < data.xml > back.bin 2> read.log"
READ=$SECS
cmp data.bin back.bin

cat > lxml_write.py <<'PY'
import sys
from lxml import etree
names = ('l', 's', 'm', 't')
with etree.xmlfile(sys.stdout.buffer, encoding='UTF-8') as xf:
    xf.write_declaration(standalone=None)
    with xf.element('document'):
        for line in sys.stdin:
            with xf.element('record'):
                for name, value in zip(names, line.rstrip('\n').split('|')):
                    with xf.element(name):
                        xf.write(value)
PY
cat > lxml_read.py <<'PY'
import sys
from lxml import etree
out = sys.stdout
for _, record in etree.iterparse(sys.stdin.buffer, tag='record'):
    out.write('|'.join(e.text or '' for e in record) + '\n')
    record.clear()
    while record.getprevious() is not None:
        del record.getparent()[0]
PY
seconds lxml_write "$PY lxml_write.py < data.txt > lxml.xml"
LWRITE=$SECS
seconds lxml_read "$PY lxml_read.py < data.xml > lxml.txt"
LREAD=$SECS
cmp data.txt lxml.txt
# The same document but for the declaration's spelling and the final line end.
sed 1d lxml.xml | tr -d '\n' > lxml.body
sed 1d data.xml | tr -d '\n' > kiv.body
cmp kiv.body lxml.body > /dev/null || echo "note: the lxml and kiv_write_xml documents differ"

BYTES=$(stat -c %s data.xml)
echo "records: $N, binary $(stat -c %s data.bin) bytes, XML $BYTES bytes"
printf '%-34s %7.2f s %8.1f MB/s of XML\n' "kiv_write_xml (binary -> XML)" "$WRITE" \
  "$(mbs "$BYTES" "$WRITE")"
printf '%-34s %7.2f s %8.1f MB/s of XML\n' "kiv_read_xml (XML -> binary)" "$READ" \
  "$(mbs "$BYTES" "$READ")"
printf '%-34s %7.2f s %8.1f MB/s of XML\n' "lxml xmlfile (text -> XML)" "$LWRITE" \
  "$(mbs "$BYTES" "$LWRITE")"
printf '%-34s %7.2f s %8.1f MB/s of XML\n' "lxml iterparse (XML -> text)" "$LREAD" \
  "$(mbs "$BYTES" "$LREAD")"
printf 'speed ratios: kiv_write_xml / lxml xmlfile = %.2f, kiv_read_xml / lxml iterparse = %.2f\n' \
  "$(echo "$LWRITE / $WRITE" | bc -l)" "$(echo "$LREAD / $READ" | bc -l)"
echo "scratch: $WORK"

"""Peer of the Avro tests, on python3-avro.

avro_peer.py check FILE         the records of FILE are those of avro_all.txt
avro_peer.py rewrite IN OUT     IN's records into OUT (deflate, IN's schema)
avro_peer.py write SCHEMA OUT V...  for each triple, OUT with one record {"v": V}
                                (JSON; {"hex": ..} for bytes) under the field
                                type SCHEMA (JSON)
Exit status 0, or 1 with the differences on standard error.
"""
import datetime
import json
import sys
from decimal import Decimal

import avro.datafile
import avro.io
import avro.schema

UTC = datetime.timezone.utc


def utc(*args):
    return datetime.datetime(*args, tzinfo=UTC)


def le(value, size):
    return (value % (1 << (8 * size))).to_bytes(size, "little")


EXPECTED = [
    {"c": -128, "uc": 255, "s": -32768, "us": 65535, "i": -2**31, "ui": 2**32 - 1,
     "l": -2**63, "ul": le(2**64 - 1, 8), "h": le(-2**127, 16), "uh": le(2**128 - 1, 16),
     "f": 1.5, "d": -2.25, "small": Decimal("-1.00"),
     "big": Decimal("12345678901234567890123456.7890"),
     "day": datetime.date(1969, 12, 31), "moment": utc(1969, 12, 31, 23, 59, 58),
     "ts": utc(1969, 12, 31, 23, 59, 59, 999999), "tz": utc(2024, 2, 29, 12, 0, 0, 1),
     "t": datetime.time(23, 59, 59), "tn": datetime.time(0, 0, 0, 1),
     "code": "abcd", "text": "h\u00e9llo", "customer": {"name": "Ann", "zip": 12345},
     "tags": ["a", None, ""],
     "lines": [{"sku": "AB1", "qty": 5}, {"sku": "CD2", "qty": None}]},
    {"c": 0, "uc": None, "s": 0, "us": None, "i": 0, "ui": None, "l": 0, "ul": None,
     "h": le(0, 16), "uh": None, "f": 0.0, "d": None, "small": Decimal("0.00"), "big": None,
     "day": datetime.date(1970, 1, 1), "moment": None, "ts": utc(1970, 1, 1), "tz": None,
     "t": datetime.time(0, 0), "tn": None, "code": "wxyz", "text": None, "customer": None,
     "tags": [], "lines": None},
    {"c": 127, "uc": 0, "s": 1, "us": 1, "i": 2**31 - 1, "ui": 0, "l": 2**63 - 1,
     "ul": le(0, 8), "h": le(1, 16), "uh": le(0, 16), "f": -0.5, "d": 1e300,
     "small": Decimal("99999999.99"), "big": Decimal("-0.0001"),
     "day": datetime.date(2000, 2, 29), "moment": utc(2024, 2, 29, 12),
     "ts": utc(2100, 1, 1, 0, 0, 0, 500000), "tz": utc(1900, 1, 1),
     "t": datetime.time(12, 34, 56), "tn": datetime.time(23, 59, 59, 999999),
     "code": "1234", "text": "", "customer": {"name": "", "zip": None}, "tags": [None],
     "lines": []},
]


def check(path):
    with avro.datafile.DataFileReader(open(path, "rb"), avro.io.DatumReader()) as reader:
        records = list(reader)
    if len(records) != len(EXPECTED):
        sys.exit("%d records, expected %d" % (len(records), len(EXPECTED)))
    bad = []
    for n, (got, want) in enumerate(zip(records, EXPECTED), 1):
        for key in want:
            if got.get(key) != want[key] or type(got.get(key)) is not type(want[key]):
                bad.append("record %d %s: %r, expected %r" % (n, key, got.get(key), want[key]))
        if set(got) != set(want):
            bad.append("record %d fields %s" % (n, sorted(got)))
    if bad:
        sys.exit("\n".join(bad))


def rewrite(source, target):
    with avro.datafile.DataFileReader(open(source, "rb"), avro.io.DatumReader()) as reader:
        schema = reader.datum_reader.writers_schema
        records = list(reader)
    with avro.datafile.DataFileWriter(open(target, "wb"), avro.io.DatumWriter(), schema,
                                      codec="deflate") as writer:
        for record in records:
            writer.append(record)


def write(*triples):
    for i in range(0, len(triples), 3):
        write_one(*triples[i:i + 3])


def write_one(field_type, target, value):
    schema = avro.schema.parse(json.dumps(
        {"type": "record", "name": "kiv_record",
         "fields": [{"name": "v", "type": json.loads(field_type)}]}))
    value = json.loads(value)
    if isinstance(value, dict):
        value = bytes.fromhex(value["hex"])
    with avro.datafile.DataFileWriter(open(target, "wb"), avro.io.DatumWriter(), schema,
                                      codec="deflate") as writer:
        writer.append({"v": value})


if __name__ == "__main__":
    {"check": check, "rewrite": rewrite, "write": write}[sys.argv[1]](*sys.argv[2:])

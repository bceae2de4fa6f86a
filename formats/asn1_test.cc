// format_records asn1-read against BER that python3-pyasn1 encodes: members in
// definition order and reversed, definite and indefinite lengths, omitted
// optional members, negative integers, 255 in a uchar, CHOICE (tagged and as
// vector elements) and vectors give the binary stream python expects; the
// reading problems end the run with their FAIL line.
#include <gtest/gtest.h>

#include <string>

#include "testing/numeric_fields.h"
#include "testing/scratch_dir.h"

namespace kiv {
namespace {

using testing::Quote;
using testing::ScratchDir;

// The path of the program under test. It goes through Quote wherever a shell command is built from
// it, so a build directory with spaces still works.
const std::string kFormatRecords = std::string(KIV_BINARY_DIR) + "/tests/format_records";

// The field order here is the order of the binary stream, and the tag numbers are the application
// tags that app(n) gives in the encoder. A field marked null has a flag byte before its value: 0
// when present, 1 when absent. MEMBERS, RECORDS and expected() in the script below repeat this
// layout by hand, so a new or moved field has to be changed in all of them.
const char* const kDefinition = R"(rec struct
  id int asn1:tag="0"
  small short asn1:tag="1"
  neg long asn1:tag="2"
  u uchar asn1:tag="3"
  name string asn1:tag="4"
  code string(3) null asn1:tag="5"
  opt int null asn1:tag="6"
  big uint128 null asn1:tag="7"
  inner struct null asn1:tag="8"
    x ushort asn1:tag="0"
    y string null asn1:tag="1"
  list vector null asn1:tag="9"
    int asn1:tag="0"
  choice struct null asn1:choice asn1:tag="10"
    n int null asn1:tag="0"
    t string null asn1:tag="1"
  choices vector null asn1:tag="11"
    struct asn1:choice
      n int null asn1:tag="0"
      t string null asn1:tag="1"
)";

// Writes the records as BER (argv[1]) and as the binary stream of the
// definition above (argv[2]).
const char* const kEncoder = R"PY(
import struct, sys
from pyasn1.type import univ, char, namedtype, tag
from pyasn1.codec.ber import encoder

def app(n, constructed=False):
    return tag.Tag(tag.tagClassApplication,
                   tag.tagFormatConstructed if constructed else tag.tagFormatSimple, n)

def integer(n):
    return univ.Integer().subtype(implicitTag=app(n))

def octets(n):
    return univ.OctetString().subtype(implicitTag=app(n))

class Inner(univ.Sequence):
    componentType = namedtype.NamedTypes(
        namedtype.NamedType('x', integer(0)),
        namedtype.OptionalNamedType('y', char.UTF8String().subtype(implicitTag=app(1))))

class Alt(univ.Choice):
    componentType = namedtype.NamedTypes(
        namedtype.NamedType('n', integer(0)),
        namedtype.NamedType('t', octets(1)))

MEMBERS = [
    namedtype.NamedType('id', integer(0)),
    namedtype.NamedType('small', integer(1)),
    namedtype.NamedType('neg', integer(2)),
    namedtype.NamedType('u', integer(3)),
    namedtype.NamedType('name', octets(4)),
    namedtype.OptionalNamedType('code', octets(5)),
    namedtype.OptionalNamedType('opt', integer(6)),
    namedtype.OptionalNamedType('big', integer(7)),
    namedtype.OptionalNamedType('inner', Inner().subtype(implicitTag=app(8, True))),
    namedtype.OptionalNamedType('list', univ.SequenceOf(componentType=integer(0)).subtype(
        implicitTag=app(9, True))),
    namedtype.OptionalNamedType('choice', Alt().subtype(explicitTag=app(10, True))),
    namedtype.OptionalNamedType('choices', univ.SequenceOf(componentType=Alt()).subtype(
        implicitTag=app(11, True))),
]

class Rec(univ.Sequence):
    componentType = namedtype.NamedTypes(*MEMBERS)

class Reversed(univ.Sequence):  # the same members, written in the other order
    componentType = namedtype.NamedTypes(*reversed(MEMBERS))

RECORDS = [
    dict(id=1, small=-1, neg=-9223372036854775808, u=255, name=b'abc', code=b'XYZW', opt=-129,
         big=2**128 - 1, inner=dict(x=65535, y='h\u00e9'), list=[0, -1, -2**31, 2**31 - 1],
         choice=('t', b'alt'), choices=[('n', -5), ('t', b''), ('n', 300)]),
    dict(id=-2147483648, small=-32768, neg=-1, u=0, name=b''),
    dict(id=7, small=200, neg=1 << 40, u=128, name=b'x' * 300, inner=dict(x=0), list=[],
         choice=('n', 2**31 - 1), choices=[]),
]

def value(cls, r):
    v = cls()
    for k, x in r.items():
        if k == 'inner':
            inner = v.setComponentByName('inner').getComponentByName('inner')
            for ik, ix in x.items():
                inner.setComponentByName(ik, ix)
        elif k in ('list', 'choices'):
            lst = v.setComponentByName(k).getComponentByName(k)
            lst.clear()  # an empty list is a value too
            for i, e in enumerate(x):
                if k == 'list':
                    lst.setComponentByPosition(i, e)
                else:
                    lst.setComponentByPosition(i).getComponentByPosition(i).setComponentByName(*e)
        elif k == 'choice':
            v.setComponentByName('choice').getComponentByName('choice').setComponentByName(*x)
        else:
            v.setComponentByName(k, x)
    return v

def flag(present):
    return b'\0' if present else b'\1'

def text(b):
    return struct.pack('<I', len(b)) + b

def alt(a):
    k, x = a
    return (flag(k == 'n') + (struct.pack('<i', x) if k == 'n' else b'') +
            flag(k == 't') + (text(x) if k == 't' else b''))

def expected(r):
    out = struct.pack('<ihqB', r['id'], r['small'], r['neg'], r['u']) + text(r['name'])
    out += flag('code' in r) + r.get('code', b'')[:3]
    out += flag('opt' in r) + (struct.pack('<i', r['opt']) if 'opt' in r else b'')
    out += flag('big' in r) + (r['big'].to_bytes(16, 'little') if 'big' in r else b'')
    out += flag('inner' in r)
    if 'inner' in r:
        i = r['inner']
        out += struct.pack('<H', i['x']) + flag('y' in i)
        out += text(i['y'].encode()) if 'y' in i else b''
    out += flag('list' in r)
    if 'list' in r:
        out += struct.pack('<I', len(r['list']))
        out += b''.join(struct.pack('<i', e) for e in r['list'])
    out += flag('choice' in r) + (alt(r['choice']) if 'choice' in r else b'')
    out += flag('choices' in r)
    if 'choices' in r:
        out += struct.pack('<I', len(r['choices'])) + b''.join(alt(a) for a in r['choices'])
    return out

ber, stream = b'', b''
for r in RECORDS:
    for cls in (Rec, Reversed):
        for definite in (True, False):
            ber += encoder.encode(value(cls, r), defMode=definite)
            stream += expected(r)
open(sys.argv[1], 'wb').write(ber)
open(sys.argv[2], 'wb').write(stream)
)PY";

// Three records, two member orders and two length forms make twelve encodings in rec.ber. The
// script adds the same expected(r) for all four forms of a record, so neither the order of the
// members nor the form of the lengths may show in the output. The values sit at limits: 255 in the
// uchar needs two content octets in BER because of its sign bit, and the four bytes XYZW in
// string(3) must come out as XYZ.
TEST(Asn1Read, PyAsn1RecordsGiveTheExpectedStream) {
  ScratchDir dir;
  dir.Put("rec.qrd", kDefinition);
  dir.Put("encode.py", kEncoder);
  const auto encoded = dir.Run(KIV_PYTHON " encode.py rec.ber expected.bin");
  // Stops the test when Python or pyasn1 fails, since the reader would then have no input to be
  // judged by.
  ASSERT_EQ(encoded.status, 0) << encoded.err;
  const auto r = dir.Run(Quote(kFormatRecords) + " asn1-read rec.qrd rec.ber");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string expected = testing::ReadFile(dir / "expected.bin");
  // The sizes are compared on their own so that a mismatch prints two numbers; the comparison of
  // the contents prints no bytes of the binary streams.
  EXPECT_EQ(r.out.size(), expected.size());
  EXPECT_TRUE(r.out == expected);
}

// Each case must end with status 20 and exactly one FAIL line. The offset in a message is where
// the record starts, not where the bad element is: the second record of the unknown-tag case
// starts at 5, after two header bytes and three of content.
TEST(Asn1Read, Failures) {
  ScratchDir dir;
  // Field a must be present and b may be missing, so one definition serves both the missing-member
  // case and the unknown-tag case.
  dir.Put("r.qrd", "r struct\n  a int asn1:tag=\"1\"\n  b int null asn1:tag=\"2\"\n");
  // Two top-level fields instead of one struct; double.qrd below has the struct but a member type
  // that the reader refuses.
  dir.Put("two.qrd", "a int\nb int\n");
  dir.Put("double.qrd", "r struct\n  d double asn1:tag=\"1\"\n");
  struct Case {
    // In the bytes, 30 opens a sequence and 41, 42 and 43 are application tags 1, 2 and 3. 81 is
    // tag 1 of the context-specific class, which the message gives as class 2. A length of 80 is
    // the indefinite form, which BER allows for constructed values only, so it cannot stand on an
    // integer. In "30 03 41 01" the sequence announces three bytes and two follow.
    std::string what, definition, ber, failure;
  } cases[] = {
      {"indefinite integer length", "r.qrd", "30 06 41 80 01 00 00 00",
       "Field reading failed: 'r.a' (record no. 1, offset: 0)."},
      {"context-specific tag", "r.qrd", "30 03 81 01 01",
       "Unrecognized tag class 2: 'r' (record no. 1, offset: 0)."},
      {"missing member that is not nullable", "r.qrd", "30 03 42 01 01",
       "No data for field: 'r.a' (record no. 1, offset: 0)."},
      {"unknown tag in the second record", "r.qrd", "30 03 41 01 01 30 03 43 01 01",
       "Unrecognized tag 3: 'r' (record no. 2, offset: 5)."},
      {"element cut short", "r.qrd", "30 03 41 01",
       "Field reading failed: 'r.a' (record no. 1, offset: 0)."},
      {"no struct", "two.qrd", "", "The definition must have one top-level struct field."},
      {"member without ASN.1", "double.qrd", "",
       "'r.d' field data type is not supported: 'double'."},
  };
  for (const Case& c : cases) {
    // The last two cases have no bytes at all, as their expected failure concerns the definition.
    dir.Put("in.ber", testing::Unhex(c.ber));
    const auto r = dir.Run(Quote(kFormatRecords) + " asn1-read " + c.definition + " in.ber");
    EXPECT_EQ(r.status, 20) << c.what;
    EXPECT_EQ(r.Failures(), std::vector<std::string>{c.failure}) << c.what << "\n" << r.err;
  }
  // A file that does not exist gives one FAIL line as well, without a record number or offset.
  const auto missing = dir.Run(Quote(kFormatRecords) + " asn1-read r.qrd nofile.ber");
  EXPECT_EQ(missing.Failures(), std::vector<std::string>{"Can't open input file: 'nofile.ber'."});
}

}  // namespace
}  // namespace kiv

// format_records qvx-write against outside readers: the table header is
// well-formed XML (xmllint) and python, decoding the data from nothing but
// each field's Type, Extent, ByteWidth, NullRepresentation and
// FixPointDecimals, finds the values kiv prints for the same records.
#include <gtest/gtest.h>

#include <string>

#include "testing/scratch_dir.h"

namespace kiv {
namespace {

using testing::Quote;
using testing::ScratchDir;

// Goes through Quote wherever it enters a command line, because a build path may hold spaces or
// other characters special to the shell.
const std::string kFormatRecords = std::string(KIV_BINARY_DIR) + "/tests/format_records";

// Reads FILE's header with ElementTree and prints its records as kiv's text
// stream prints them (fields by "|", NULL as "NULL").
const char* const kDecoder = R"PY(
import struct, sys, xml.etree.ElementTree as ET
from decimal import Decimal
data = open(sys.argv[1], 'rb').read()
end = data.index(b'\0')
fields = []
for h in ET.fromstring(data[:end]).iter('QvxFieldHeader'):
    g = lambda k: h.findtext(k)
    fields.append((g('Type'), g('Extent'), int(g('ByteWidth')),
                   g('NullRepresentation'), int(g('FixPointDecimals') or -1)))
pos = end + 1
def take(n):
    global pos
    b = data[pos:pos + n]
    assert len(b) == n, 'data ends inside a value'
    pos += n
    return b
while pos < len(data):
    out = []
    for t, extent, w, nullrep, dec in fields:
        if nullrep == 'QVX_NULL_FLAG_SUPPRESS_DATA' and take(1) == b'\1':
            out.append('NULL')
            continue
        assert nullrep in ('QVX_NULL_FLAG_SUPPRESS_DATA', 'QVX_NULL_NEVER')
        if extent == 'QVX_COUNTED':
            assert t == 'QVX_TEXT'
            out.append(take(int.from_bytes(take(w), 'little')).decode())
            continue
        assert extent == 'QVX_FIX'
        b = take(w)
        if t == 'QVX_IEEE_REAL':
            v = struct.unpack('<f' if w == 4 else '<d', b)[0]
            out.append(('%.9g' if w == 4 else '%.17g') % v)
        else:
            v = int.from_bytes(b, 'little', signed=(t == 'QVX_SIGNED_INTEGER'))
            if dec >= 0:
                out.append(str(Decimal(v).scaleb(-dec).quantize(Decimal(1).scaleb(-dec))))
            else:
                out.append(str(v))
    print('|'.join(out))
)PY";

// One random record set feeds both sides: r.bin is converted to QVX and also printed by kiv_cat,
// and the Python decoding of the QVX file has to give the same text.
TEST(QvxWrite, HeaderIsXmlAndPythonFindsTheValues) {
  ScratchDir dir;
  // The first field's name needs XML escaping. Mixing nullable and plain fields exercises values
  // both with and without a null flag, and decimal(5,0) covers a scale of zero.
  dir.Put("r.qrd",
          "\"a&b<c>\" char null=\"NULL\"\n"
          "uc uchar\n"
          "sh short null=\"NULL\"\n"
          "us ushort\n"
          "i int\n"
          "ui uint null=\"NULL\"\n"
          "l long\n"
          "ul ulong null=\"NULL\"\n"
          "f float\n"
          "d double null=\"NULL\"\n"
          "m decimal(18,4) null=\"NULL\"\n"
          "z decimal(5,0)\n"
          "day date null=\"NULL\"\n"
          "at datetime null=\"NULL\"\n"
          "dt datetime\n"
          "s string null=\"NULL\"\n"
          "s3 string(3)\n");
  dir.Put("decode.py", kDecoder);
  // The separators have to match the decoder, which joins fields with "|" and ends each record
  // with a line feed; the C++ escape puts a real line feed between the quotes. The null
  // probability makes NULLs frequent among 300 records.
  const std::string env =
      "KIV_DEFAULT_FIELD_SEPARATOR='|' KIV_DEFAULT_RECORD_SEPARATOR='\n' "
      "KIV_GENERATE_NULL_PROBABILITY=0.3";
  // Chained with && so that a failure in any step shows in the status. The first step's output is
  // redirected and the second writes its data to r.qvx, so r.out is the text from kiv_cat.
  const auto r = dir.Run("$BIN/kiv_generate -n 300 r.qrd > r.bin && " + Quote(kFormatRecords) +
                             " qvx-write r.qrd r.qvx < r.bin && $BIN/kiv_cat -y r.qrd < r.bin",
                         "", false, env);
  ASSERT_EQ(r.status, 0) << r.err;

  // The header: everything before the NUL byte.
  const std::string qvx = testing::ReadFile(dir / "r.qvx");
  const size_t end = qvx.find('\0');
  // Must stop the test here: with npos, substr would take the whole file, and binary data would go
  // to xmllint as if it were the header.
  ASSERT_NE(end, std::string::npos);
  dir.Put("header.xml", qvx.substr(0, end));
  const auto lint = dir.Run("xmllint --noout header.xml");
  EXPECT_EQ(lint.status, 0) << lint.err;
  // Well-formedness alone would not show that the name survived, since a header that dropped the
  // special characters would pass xmllint too.
  EXPECT_NE(qvx.find("<FieldName>a&amp;b&lt;c&gt;</FieldName>"), std::string::npos);

  const auto decoded = dir.Run(KIV_PYTHON " decode.py r.qvx");
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  EXPECT_EQ(decoded.out, r.out);
  // Guards the comparison above: without a NULL in the records it would say nothing about null
  // flags.
  EXPECT_NE(r.out.find("NULL"), std::string::npos);
}

// Each case stops QvxWrite at a later stage: the type check, opening the output, then reading the
// first record. The first two fail before standard input is read, so they need no input file.
TEST(QvxWrite, Failures) {
  ScratchDir dir;
  dir.Put("wide.qrd", "a int\nb int128\n");
  dir.Put("i.qrd", "a int\n");
  // The explicit length keeps the second byte, which is NUL. The data ends inside the first value,
  // which must count as a failure and not as the normal end of input.
  dir.Put("short.bin", std::string("\1\0", 2));
  struct Case {
    std::string args, in, failure;
  } cases[] = {
      {"wide.qrd out.qvx", "", "'b' field data type is not supported: 'int128'."},
      {"i.qrd nodir/out.qvx", "", "Can't open file for output: 'nodir/out.qvx'."},
      {"i.qrd out.qvx", dir / "short.bin", "Field reading failed: 'a' (record no. 1)."},
  };
  for (const Case& c : cases) {
    const auto r = dir.Run(Quote(kFormatRecords) + " qvx-write " + c.args, c.in);
    EXPECT_EQ(r.status, 20) << c.args;
    // Comparing the whole list also proves that there is exactly one FAIL line.
    EXPECT_EQ(r.Failures(), std::vector<std::string>{c.failure}) << c.args << r.err;
  }
}

}  // namespace
}  // namespace kiv

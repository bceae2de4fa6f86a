// Values at the edges of their types through the text, XML and JSON forms, as
// processes: the extreme finite floats and doubles come back bit for bit, and
// years below 1000 are written with four digits that python3 and an XML
// Schema validator accept.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

// Binary records of a double and a float, one "<double bits> <float bits>"
// line each in hexadecimal.
std::string RecordBits(const std::string& bytes) {
  std::string lines;
  for (size_t at = 0; at + 12 <= bytes.size(); at += 12) {
    uint64_t d;
    uint32_t f;
    std::memcpy(&d, bytes.data() + at, 8);
    std::memcpy(&f, bytes.data() + at + 8, 4);
    char line[40];
    std::snprintf(line, sizeof line, "%016llx %08x\n", static_cast<unsigned long long>(d), f);
    lines += line;
  }
  return lines;
}

// The smallest and largest subnormal, the smallest normal and the largest
// finite value of double and float, both signs: binary -> form -> binary is
// the identity.
TEST(ValueFormsTest, ExtremeFloatingValuesComeBackExactly) {
  ScratchDir dir;
  dir.Put("d.qrd", "d double\nf float\n");
  const struct {
    uint64_t d;
    uint32_t f;
  } extremes[] = {
      {0x0000000000000001, 0x00000001},
      {0x000fffffffffffff, 0x007fffff},
      {0x0010000000000000, 0x00800000},
      {0x7fefffffffffffff, 0x7f7fffff},
  };
  std::string records;
  for (const uint64_t sign : {uint64_t{0}, uint64_t{1}}) {
    for (const auto& e : extremes) {
      const uint64_t d = e.d | sign << 63;
      const uint32_t f = e.f | static_cast<uint32_t>(sign) << 31;
      records.append(reinterpret_cast<const char*>(&d), 8);
      records.append(reinterpret_cast<const char*>(&f), 4);
    }
  }
  dir.Put("in.bin", records);
  const struct {
    const char* form;
    const char* write;
    const char* read;
  } forms[] = {
      {"text", "$BIN/kiv_cat -y d.qrd", "$BIN/kiv_cat -x d.qrd"},
      {"XML", "$BIN/kiv_write_xml d.qrd", "$BIN/kiv_read_xml d.qrd"},
      {"JSON", "$BIN/kiv_write_json d.qrd", "$BIN/kiv_read_json d.qrd"},
  };
  for (const auto& f : forms) {
    std::remove((dir / "out.bin").c_str());
    const RunResult r =
        dir.Run(std::string(f.write) + " < in.bin > form && " + f.read + " < form > out.bin", "",
                false, kTextEnv);
    EXPECT_EQ(r.status, 0) << f.form << "\n" << r.err;
    EXPECT_EQ(RecordBits(ReadFile(dir / "out.bin")), RecordBits(records)) << f.form << ":\n"
                                                                          << ReadFile(dir / "form");
  }
}

// The temporal types with a year, written in ISO patterns.
const char* const kYearDefinition =
    "a date\n"
    "b datetime(\"%Y-%m-%dT%H:%M:%S\")\n"
    "c timestamp(\"%Y-%m-%dT%H:%M:%E*S\")\n"
    "e timestamp_tz(\"%Y-%m-%dT%H:%M:%E*S%Ez\")\n";

// Every JSON string member parsed by python3's date.fromisoformat (member a)
// or datetime.fromisoformat; prints the years of each record.
const char* const kFromIsoFormat = R"PY(
import json, sys
from datetime import date, datetime
for line in open(sys.argv[1], encoding='utf-8'):
    r = json.loads(line)
    print(*[(date if k == 'a' else datetime).fromisoformat(v).year for k, v in r.items()])
)PY";

const char* const kYearSchema = R"XSD(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="document">
    <xs:complexType><xs:sequence>
      <xs:element name="record" maxOccurs="unbounded">
        <xs:complexType><xs:sequence>
          <xs:element name="a" type="xs:date"/>
          <xs:element name="b" type="xs:dateTime"/>
          <xs:element name="c" type="xs:dateTime"/>
          <xs:element name="e" type="xs:dateTime"/>
        </xs:sequence></xs:complexType>
      </xs:element>
    </xs:sequence></xs:complexType>
  </xs:element>
</xs:schema>
)XSD";

// Years 9, 99, 999 and 1000 in the JSON and XML forms: the peers accept the
// texts, the text shows four digits, and the records read back unchanged.
TEST(ValueFormsTest, YearsHaveFourDigitsInJsonAndXml) {
  ScratchDir dir;
  dir.Put("d.qrd", kYearDefinition);
  dir.Put("iso.py", kFromIsoFormat);
  dir.Put("s.xsd", kYearSchema);
  std::string text;
  for (const char* y : {"0009", "0099", "0999", "1000"}) {
    const std::string year(y);
    text += year + "-11-02," + year + "-11-02T10:20:30," + year + "-11-02T10:20:30.5," + year +
            "-11-02T10:20:30.25+02:00\n";
  }
  dir.Put("in.txt", text);
  const auto run = [&dir](const std::string& shell) {
    const RunResult r = dir.Run(shell, "", false, kTextEnv);
    EXPECT_EQ(r.status, 0) << shell << "\n" << r.err;
    return r;
  };
  run("$BIN/kiv_cat -x d.qrd < in.txt > in.bin");

  run("$BIN/kiv_write_json d.qrd < in.bin > out.json");
  EXPECT_EQ(run(std::string(KIV_PYTHON) + " iso.py out.json").out,
            "9 9 9 9\n99 99 99 99\n999 999 999 999\n1000 1000 1000 1000\n");
  EXPECT_EQ(Lines(ReadFile(dir / "out.json"))[0],
            "{\"a\":\"0009-11-02\",\"b\":\"0009-11-02T10:20:30\",\"c\":\"0009-11-02T10:20:30.5\","
            "\"e\":\"0009-11-02T10:20:30.25+02:00\"}");
  run("$BIN/kiv_read_json d.qrd < out.json > json.bin && cmp in.bin json.bin");

  run("$BIN/kiv_write_xml d.qrd < in.bin > out.xml");
  run("xmllint --noout --schema s.xsd out.xml");
  run("$BIN/kiv_read_xml d.qrd < out.xml > xml.bin && cmp in.bin xml.bin");

  // The text form keeps the pattern: %Y writes the year as it is.
  EXPECT_EQ(Lines(run("$BIN/kiv_cat -y d.qrd < in.bin").out)[0],
            "9-11-02,9-11-02T10:20:30,9-11-02T10:20:30.5,9-11-02T10:20:30.25+02:00");
}

}  // namespace
}  // namespace kiv::testing

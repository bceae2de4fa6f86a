// Values at the edges of their types through the text, XML and JSON forms, as
// processes: the extreme finite floats and doubles come back bit for bit.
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

}  // namespace
}  // namespace kiv::testing

// The text printer against Read and Print of every field: generated records
// of every type with a fast form, extremes of every kind, quoted fields,
// other null tokens, separators and patterns; cut and changed bytes; and a
// stream whose writes fail, where the failing record must be the one whose
// Print fails.
#include "common/types/fastpaths/record_printer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/definitions/type_traits_parser.h"
#include "common/runtime/io/file_output.h"
#include "common/types/classes/date_type_traits.h"
#include "common/types/fastpaths/record_test_util.h"
#include "testing/numeric_fields.h"
#include "testing/record_printer_check.h"

namespace kiv {
namespace {

using testing::DefineFields;
using testing::GenerateRecords;

// Every type with a fast form, nullable and not, nested.
const char kPrinterTypes[] =
    "c char\nuc uchar null\ns short\nus ushort null\ni int null=\"NULL\"\nui uint\n"
    "l long null\nul ulong\ni128 int128 null\nu128 uint128\nf float null\nd double\n"
    "d2 decimal(10,2) null\nd30 decimal(30,5)\ndt date null\ndtm datetime\nts timestamp null\n"
    "tz timestamp_tz\ntm time\ntn time_ns null\niv interval\nivn interval_ns null\n"
    "fs string(3) null\nvs string null=\"N\"\nst struct null\n  a int\n"
    "  b string null\nv vector null\n  int null\nvv vector\n  struct\n    x double\n"
    "    y string(2)\nlast string\n";

// What a stream received; a fresh temporary file or /dev/full.
struct Stream {
  explicit Stream(bool full) : file(full ? std::fopen("/dev/full", "w") : std::tmpfile()) {}
  ~Stream() { std::fclose(file); }
  std::string text() {
    std::fflush(file);
    std::string t(static_cast<size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    EXPECT_EQ(std::fread(t.data(), 1, t.size(), file), t.size());
    return t;
  }
  FILE* file;
};

using testing::PrintOutcome;

// Prints `bytes` both ways into files and compares; returns the printer's
// share of the records.
size_t Compare(TypeTraitsCollection& fields, const std::string& bytes) {
  TextRecordPrinter printer(fields);
  EXPECT_TRUE(printer.Usable());
  Stream general(false), fast(false);
  const PrintOutcome g = testing::PrintGeneral(fields, bytes, general.file);
  const PrintOutcome f = testing::PrintFast(printer, fields, bytes, fast.file);
  EXPECT_EQ(f.records, g.records);
  EXPECT_EQ(f.failedAt, 0u);
  // The first difference and what follows it, not the whole texts.
  const std::string a = fast.text(), b = general.text();
  const size_t at =
      std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin()).first -
      a.begin();
  EXPECT_EQ(a.size(), b.size());
  EXPECT_EQ(a.substr(at, 80), b.substr(at, 80)) << "at byte " << at;
  return f.fast;
}

size_t Compare(const std::string& definition, const std::string& bytes) {
  SCOPED_TRACE(definition);
  TypeTraitsCollection fields = DefineFields(definition);
  return Compare(fields, bytes);
}

TEST(TextRecordPrinter, PrintsGeneratedRecordsOfEveryTypeAsPrintDoes) {
  const std::vector<std::string> definitions = {
      kPrinterTypes,
      // Quoted fields, other and missing separators, other null tokens,
      // patterns and decimal separators.
      "a int quote=\"'\" null=\"'x'\"\nb string quote=\"'\" sep=\"|\"\n"
      "c decimal(12,3) quote=\"\\\"\" null\nd date quote=\"'\"\nst struct null quote=\"'\"\n"
      "  m string quote=\"'\" null=\"N\"\nv vector null=\"V\" quote=\"'\"\n  string(2) sep=\";\"\n"
      "e string sep=\"\"\nlast long sep=\"\\t\"\n",
      "a date(\"%d.%m.%Y\") null\nb datetime(\"%Y%m%dT%H%M%S\")\nc decimal(18,4) decimal_sep=\",\" "
      "thousands_sep=\".\"\nd decimal(9,2) decimal_sep=\",\"\ne decimal(38,0) null\n"
      "last decimal(18,0)\n",
  };
  for (const std::string& d : definitions) {
    SCOPED_TRACE(d);
    TypeTraitsCollection fields = DefineFields(d);
    const std::string bytes = GenerateRecords(fields, 3000);
    EXPECT_GT(Compare(fields, bytes), 2900u);
    // Two-character record separators (the DOS end of line).
    fields.back()->printSeparator = Separator{{'\r', '\n'}, 2};
    EXPECT_GT(Compare(fields, bytes), 2900u);
  }
}

// Little-endian stream bytes of one value.
template <typename T>
std::string Bytes(T v) {
  std::string b(sizeof v, '\0');
  std::memcpy(b.data(), static_cast<const void*>(&v), sizeof v);
  return b;
}

std::string Text(const std::string& s) { return Bytes(static_cast<uint32_t>(s.size())) + s; }

TEST(TextRecordPrinter, PrintsExtremesAsPrintDoes) {
  using L = std::numeric_limits<long>;
  using I = std::numeric_limits<__int128>;
  __int128 max38 = 1;
  for (int i = 0; i < 38; ++i) max38 *= 10;
  max38 -= 1;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<std::vector<std::string>> columns = {
      {Bytes(L::min()), Bytes(L::max()), Bytes(0L), Bytes(-1L)},
      {Bytes(std::numeric_limits<unsigned long>::max()), Bytes(0UL)},
      {Bytes(I::min()), Bytes(I::max()), Bytes(static_cast<__int128>(0))},
      {Bytes(static_cast<signed char>(-128)), Bytes(static_cast<signed char>(127))},
      // decimal(38,10): the limits, a magnitude beyond the precision.
      {Bytes(max38), Bytes(-max38), Bytes(I::min()), Bytes(I::max()),
       Bytes(static_cast<__int128>(-7))},
      // decimal(18,2) and decimal(18,18).
      {Bytes(L::min()), Bytes(L::max()), Bytes(-5L), Bytes(0L), Bytes(99L), Bytes(100L)},
      {Bytes(L::min()), Bytes(-1L), Bytes(999999999999999999L), Bytes(0L)},
      // date: years 0 and 9999, months and days out of range, the largest.
      {Bytes(DateType::Pack(0, 1, 1)), Bytes(DateType::Pack(9999, 12, 31)),
       Bytes(DateType::Pack(0, 0, 0)), Bytes(DateType::Pack(65535, 255, 255)),
       Bytes(DateType::Pack(5, 13, 100))},
      // datetime: the ends of the years 0 to 9999 and beyond.
      {Bytes(-62167219200L), Bytes(-62167219201L), Bytes(253402300799L), Bytes(253402300800L),
       Bytes(0L), Bytes(-1L), Bytes(951782400L), Bytes(L::min()), Bytes(L::max())},
      {Bytes(nan), Bytes(-nan), Bytes(inf), Bytes(-inf), Bytes(-0.0),
       Bytes(std::numeric_limits<double>::denorm_min()), Bytes(std::numeric_limits<double>::max())},
      {Bytes(std::numeric_limits<float>::quiet_NaN()), Bytes(-0.0f), Bytes(1e-45f), Bytes(3.4e38f)},
      {Text(""), Text("a,b"), Text("\"q\"\""), Text("\n"), Text("'")},
      {"    ", ",,,,", "\"\"\"\"", "'\n'x"},
  };
  const std::string types =
      "a long\nb ulong\nc int128\nd char\ne decimal(38,10)\nf decimal(18,2)\ng decimal(18,18)\n"
      "h date\ni datetime\nj double\nk float\nm string\nn string(4)\n";
  // Every digit count.
  for (long p = 1; p <= L::max() / 10; p *= 10)
    for (long v : {p - 1, p, -p, 1 - p}) columns.front().push_back(Bytes(v));
  std::string bytes;
  for (size_t r = 0; r < 100; ++r)
    for (const auto& column : columns) bytes += column[r % column.size()];
  // Plain, quoted with '"' and with '\''.
  std::string quoted, quoted2;
  for (size_t i = 0; i < types.size(); ++i) {
    quoted += types[i] == '\n' ? std::string(" quote=\"\\\"\"\n") : std::string(1, types[i]);
    quoted2 +=
        types[i] == '\n' ? std::string(" quote=\"'\" sep=\"\\t\"\n") : std::string(1, types[i]);
  }
  EXPECT_GT(Compare(types, bytes), 50u);
  EXPECT_GT(Compare(quoted, bytes), 50u);
  EXPECT_GT(Compare(quoted2, bytes), 50u);
}

TEST(TextRecordPrinter, LeavesCutAndChangedRecordsToTheGeneralPath) {
  TypeTraitsCollection fields = DefineFields(kPrinterTypes);
  const std::string bytes = GenerateRecords(fields, 400);
  std::mt19937_64 rng(29);
  for (int i = 0; i < 60; ++i) Compare(kPrinterTypes, bytes.substr(0, rng() % bytes.size()));
  for (int i = 0; i < 150; ++i) {
    std::string bad = bytes;
    for (int k = 0; k < 3; ++k)
      bad[rng() % bad.size()] = static_cast<char>(rng() % 3 == 0 ? rng() % 4 : rng());
    Compare(kPrinterTypes, bad);
  }
}

TEST(TextRecordPrinter, NotUsableWithoutFastForms) {
  const char* const definitions[] = {"a int\nb ustring\n", "a int\nv vector\n  ustring\n",
                                     "a struct\n  b ustring\n"};
  for (const char* d : definitions) {
    TypeTraitsCollection fields = DefineFields(d);
    EXPECT_FALSE(TextRecordPrinter(fields).Usable()) << d;
  }
  // A stream without its buffer yet, or without a buffer, takes no record.
  TypeTraitsCollection fields = DefineFields("a long\n");
  TextRecordPrinter printer(fields);
  const std::string bytes = Bytes(1L) + Bytes(2L);
  size_t n = 9;
  bool failed = true;
  Stream fresh(false);
  EXPECT_EQ(printer.Print(fresh.file, bytes.data(), bytes.size(), 1000, n, failed), 0u);
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(failed);
  Stream unbuffered(false);
  std::setvbuf(unbuffered.file, nullptr, _IONBF, 0);
  std::fputc('x', unbuffered.file);
  EXPECT_EQ(printer.Print(unbuffered.file, bytes.data(), bytes.size(), 1000, n, failed), 0u);
}

// On a stream whose every flush fails the printer stops at the record whose
// Print fails, after any text already held in the stream's buffer, with
// records short and long against the buffer.
TEST(TextRecordPrinter, FailsAtTheRecordWhosePrintFails) {
  for (const char* d : {"a long\nb string\n", "a string\n"}) {
    TypeTraitsCollection fields = DefineFields(d);
    TextRecordPrinter printer(fields);
    for (size_t length : {0, 1, 7, 200, 4095, 4096, 5000, 9000})
      for (size_t held : {0, 1, 3000, 4095}) {
        SCOPED_TRACE(std::string(d) + " length " + std::to_string(length) + " held " +
                     std::to_string(held));
        std::string bytes;
        for (long i = 0; i < 3000; ++i) {
          if (fields.size() == 2) bytes += Bytes(i * 7919);
          bytes += Text(std::string(length + static_cast<size_t>(i) % 5, 'x'));
        }
        Stream general(true), fast(true);
        for (Stream* s : {&general, &fast}) {
          std::setvbuf(s->file, nullptr, _IOFBF, 4096);
          std::fwrite(std::string(held, 'h').data(), 1, held, s->file);
        }
        const PrintOutcome g = testing::PrintGeneral(fields, bytes, general.file);
        const PrintOutcome f = testing::PrintFast(printer, fields, bytes, fast.file);
        EXPECT_NE(g.failedAt, 0u);
        EXPECT_EQ(f.failedAt, g.failedAt);
        EXPECT_EQ(f.records, g.records);
      }
  }
}

}  // namespace
}  // namespace kiv

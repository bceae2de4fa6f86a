// The JSON slots of every field type family: what each value read gives (the
// value written back, or the problem left in the read context), that the
// record-memory writer matches the held-value writer, and the struct and
// vector matching rules.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/definitions/type_traits_parser.h"
#include "common/runtime/io/json_io.h"
#include "common/runtime/io/json_reader.h"
#include "common/types/classes/read_context.h"
#include "common/types/json/json_writer.h"
#include "testing/numeric_fields.h"
#include "timezone/civil_time.h"

namespace kiv {
namespace {

using testing::MakeField;

// Keeps the WARNING reports.
class TestContext : public ReadContext {
 public:
  explicit TestContext(uint64_t& counter) : ReadContext(counter) {}
  void Report(int32_t level, const std::string& name, int32_t problem) override {
    reports.push_back(std::to_string(level) + ":" + name + ":" + std::to_string(problem));
  }
  std::vector<std::string> reports;
};

struct Settings {
  bool matchByName = false;
  bool tolerateMissing = true;
  bool skipUnknown = false;
  bool omitNullFields = false;
};

// Writes one value of f with a JsonWriter: the held value, or (cursor not
// null) the value in record memory. "<false>" when Write answers false.
std::string WriteJson(const TypeTraits& f, bool omitNullFields, const void** cursor = nullptr,
                      unsigned long size = 0) {
  char* bytes = nullptr;
  size_t length = 0;
  FILE* file = open_memstream(&bytes, &length);
  bool ok;
  {
    auto out = JsonOutput::Create(file, false);
    JsonWriter writer(*out, omitNullFields);
    ok = cursor != nullptr ? f.Write(writer, *cursor, size, true) : f.Write(writer);
    out->Flush();
  }
  std::fclose(file);
  std::string text(bytes, length);
  std::free(bytes);
  return ok ? text : "<false>";
}

// Reads `json` as a member value into f (flag byte counted) and gives the
// value written back, or "fail:<name>:<kind>" with the context's problem.
// Checks that Dump fills exactly the size counted and that the record-memory
// writer gives the held writer's text and steps over exactly that size.
std::string Slot(TypeTraits& f, const std::string& json, const Settings& s = {},
                 std::vector<std::string>* reports = nullptr) {
  const std::string doc = "{\"v\":" + json + "}";
  FILE* file = fmemopen(const_cast<char*>(doc.data()), doc.size(), "rb");
  auto input = JsonInput::Create(file, false, false);
  JsonReader reader(*input, s.matchByName, s.tolerateMissing, s.skipUnknown);
  EXPECT_TRUE(reader.StartRecord() && reader.ReadKey()) << json;
  uint64_t counter = 0;
  TestContext ctx(counter);
  unsigned long size = 0;
  bool isNull = true;
  f.Read(reader, size, isNull, ctx);
  input.reset();
  std::fclose(file);
  if (reports != nullptr) *reports = ctx.reports;
  if (ctx.status != 0) {
    const std::string name =
        ctx.field != nullptr ? ctx.field->GetFullName(ctx.path) : ctx.fieldName;
    return "fail:" + name + ":" + (ctx.problem ? std::to_string(*ctx.problem) : "-");
  }
  EXPECT_EQ(isNull, f.IsNull()) << json;
  const std::string held = WriteJson(f, s.omitNullFields);
  std::vector<char> memory(size + 1);
  void* end = memory.data();
  f.Dump(end, true);
  EXPECT_EQ(static_cast<char*>(end) - memory.data(), static_cast<long>(size)) << json;
  const void* cursor = memory.data();
  EXPECT_EQ(WriteJson(f, s.omitNullFields, &cursor, size), held) << json;
  EXPECT_EQ(cursor, static_cast<const void*>(memory.data() + size)) << json;
  return held;
}

// The first field of a definition, prepared.
std::unique_ptr<TypeTraits> Define(const std::string& text) {
  testing::EnsureOptions();
  TypeTraitsCollection fields;
  const auto error = TypeTraitsParser::ParseFields(text, fields);
  EXPECT_FALSE(error) << *error;
  fields[0]->Prepare();
  return std::move(fields[0]);
}

struct Case {
  std::string type;  // MakeField type word, or a definition line
  bool nullable;
  std::string json;
  std::string result;
  std::string pattern = "";
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    auto f = c.type.find(' ') != std::string::npos ? Define(c.type)
                                                   : MakeField(c.type, c.nullable, c.pattern);
    ASSERT_TRUE(f) << c.type;
    EXPECT_EQ(Slot(*f, c.json), c.result) << c.type << " " << c.json;
  }
}

TEST(JsonSlotsTest, Numeric) {
  RunCases({
      {"int", false, "42", "42"},
      {"int", false, "true", "1"},
      {"int", false, "false", "0"},
      {"int", false, "-2147483648", "-2147483648"},
      {"int", false, "2147483648", "fail:f:-"},
      {"int", false, "42.0", "fail:f:-"},
      {"int", false, "4.2e1", "fail:f:-"},
      {"int", false, "\"42\"", "fail:f:-"},
      {"int", false, "[42]", "fail:f:-"},
      {"int", false, "null", "fail:f:2"},
      {"int", true, "null", "null"},
      {"char", false, "-128", "-128"},
      {"char", false, "128", "fail:f:-"},
      {"uchar", false, "255", "255"},
      {"uchar", false, "256", "fail:f:-"},
      {"uchar", false, "-1", "fail:f:-"},
      {"short", false, "-32769", "fail:f:-"},
      {"ushort", false, "65535", "65535"},
      {"uint", false, "4294967295", "4294967295"},
      {"uint", false, "4294967296", "fail:f:-"},
      {"long", false, "-9223372036854775808", "-9223372036854775808"},
      {"long", false, "9223372036854775808", "fail:f:-"},
      {"ulong", false, "18446744073709551615", "18446744073709551615"},
      {"ulong", false, "18446744073709551616", "fail:f:-"},
      {"ulong", false, "-1", "fail:f:-"},
      {"double", false, "1", "1.0"},
      {"double", false, "-0.0", "-0.0"},
      {"double", false, "1e21", "1e21"},
      // Not always the shortest text, but always one that reads back exactly.
      {"double", false, "0.30000000000000004", "0.30000000000000007"},
      {"double", false, "1.7976931348623157e308", "1.7976931348623157e308"},
      {"double", false, "1.8e308", "fail:f:-"},
      {"double", false, "true", "fail:f:-"},
      {"double", false, "\"1\"", "fail:f:-"},
      {"double", true, "null", "null"},
      {"float", false, "0.1", "0.10000000149011612"},
      {"float", false, "3.5e38", "fail:f:-"},
      {"float", false, "1e-50", "0.0"},
      {"decimal(7,2)", false, "\"123.456\"", "\"123.45\""},
      {"decimal(7,2)", false, "\"1.5e2\"", "\"150.00\""},
      {"decimal(7,2)", false, "\"-0.05\"", "\"-0.05\""},
      {"decimal(7,2)", false, "\"100000\"", "fail:f:-"},
      {"decimal(7,2)", false, "123.45", "fail:f:-"},
      {"decimal(7,2)", false, "{\"a\":1}", "fail:f:-"},
      {"decimal(7,2)", true, "null", "null"},
      {"decimal(38,10)", false, "\"-9999999999999999999999999999.9999999999\"",
       "\"-9999999999999999999999999999.9999999999\""},
  });
}

TEST(JsonSlotsTest, NumericWrites) {
  // A held NaN (from another format) cannot be written.
  auto d = MakeField("double", false);
  static_cast<FloatingPointTypeTraits<double>&>(*d).value =
      std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(WriteJson(*d, false), "<false>");
  // Thousands separator in force.
  auto dec = MakeField("decimal(7,2)", false);
  auto& decimal = static_cast<DecimalType&>(*dec);
  decimal.thousandsSeparator = ',';
  decimal.value = 100050;
  EXPECT_EQ(WriteJson(*dec, false), "\"1,000.50\"");
  // int128 has no JSON form: nothing read, nothing written.
  for (const char* type : {"int128", "uint128"}) {
    auto wide = MakeField(type, true);
    EXPECT_FALSE(wide->IsJsonSupported());
    EXPECT_EQ(WriteJson(*wide, false), "<false>");
    uint64_t counter = 0;
    ReadContext ctx(counter);
    FILE* file = fmemopen(const_cast<char*>("1"), 1, "rb");
    auto input = JsonInput::Create(file, false, false);
    JsonReader reader(*input, false, true, false);
    unsigned long size = 0;
    bool isNull = true;
    wide->Read(reader, size, isNull, ctx);
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(isNull);
    EXPECT_EQ(ctx.status, 0);
    EXPECT_EQ(input->tell(), 0u);
    input.reset();
    std::fclose(file);
  }
}

// Programs run with denormals treated as zero; a negative subnormal keeps its
// sign through the writer, and its text reads back to the same value.
TEST(JsonSlotsTest, SubnormalsWhileDenormalsAreZero) {
  const unsigned saved = _mm_getcsr();
  _mm_setcsr(saved | 0x8040);  // FTZ and DAZ
  std::vector<std::string> written;
  for (const char* text : {"-1.3062462374989894e-308", "-5e-324", "5e-324", "-0.0"}) {
    auto d = MakeField("double", false);
    written.push_back(Slot(*d, text));
    auto again = MakeField("double", false);
    written.push_back(Slot(*again, written.back()));
  }
  _mm_setcsr(saved);
  EXPECT_EQ(written,
            (std::vector<std::string>{"-1.3062462374989895e-308", "-1.3062462374989895e-308",
                                      "-5e-324", "-5e-324", "5e-324", "5e-324", "-0.0", "-0.0"}));
}

// A float subnormal is read as the float nearest to the number (ties to even)
// and written as the double it widens to, which reads back to that float.
TEST(JsonSlotsTest, FloatSubnormalsWhileDenormalsAreZero) {
  struct Case {
    const char* json;
    const char* written;
  } cases[] = {
      {"1e-40", "9.99994610111476e-41"},
      {"-1e-45", "-1.401298464324817e-45"},
      {"1.1754942106924411e-38", "1.1754942106924411e-38"},  // the largest
      // 1.5 and 2.5 units of the smallest: 2; half a unit below the smallest
      // normal float: that float.
      {"2.1019476964872256e-45", "2.802596928649634e-45"},
      {"3.5032461608120427e-45", "2.802596928649634e-45"},
      {"1.1754942807573643e-38", "1.1754943508222876e-38"},
      // Half the smallest: 0; a little more: the smallest.
      {"7.006492321624085e-46", "0.0"},
      {"-7.006493722922549e-46", "-1.401298464324817e-45"},
      {"-5e-324", "-0.0"},
  };
  const unsigned saved = _mm_getcsr();
  _mm_setcsr(saved | 0x8040);  // FTZ and DAZ
  std::vector<std::string> written, again;
  for (const Case& c : cases) {
    auto f = MakeField("float", false);
    written.push_back(Slot(*f, c.json));
    auto g = MakeField("float", false);
    again.push_back(Slot(*g, written.back()));
  }
  _mm_setcsr(saved);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(written[i], cases[i].written) << cases[i].json;
    EXPECT_EQ(again[i], cases[i].written) << cases[i].json;
  }
}

TEST(JsonSlotsTest, Temporal) {
  const std::string tz = "%Y-%m-%d %H:%M:%S%Ez";
  RunCases({
      {"date", false, "\"2024-02-30\"", "\"2024-02-30\""},
      {"date", false, "\"2024-01-15xyz\"", "\"2024-01-15\""},
      {"date", false, "20240115", "fail:f:-"},
      {"date", true, "null", "null"},
      {"datetime", false, "\"1969-12-31 23:59:59\"", "\"1969-12-31 23:59:59\""},
      {"datetime", false, "\"1900-01-01 00:00:00\"", "\"1900-01-01 00:00:00\""},
      {"datetime", false, "\"2024-02-30 00:00:00\"", "\"2024-03-01 00:00:00\""},
      {"datetime", false, "1700000000", "fail:f:-"},
      {"timestamp", false, "\"2024-01-15 10:20:30.5\"", "\"2024-01-15 10:20:30.5\""},
      {"timestamp", false, "\"1969-12-31 23:59:59.25\"", "\"1969-12-31 23:59:59.25\""},
      {"timestamp_tz", false, "\"2024-01-15 10:00:00+02:00\"", "\"2024-01-15 10:00:00+02:00\"", tz},
      {"timestamp_tz", false, "\"2024-01-15 10:00:00-05:30\"", "\"2024-01-15 10:00:00-05:30\"", tz},
      {"time", false, "\"23:59:59\"", "\"23:59:59\""},
      {"time", false, "\"24:00:00\"", "fail:f:-"},
      {"time", false, "null", "fail:f:2"},
      {"time_ns", false, "\"01:02:03.000000004\"", "\"01:02:03.000000004\""},
      {"interval", false, "\"-0:30:00\"", "\"-0:30:00\""},
      {"interval", false, "\"1:60:00\"", "fail:f:-"},
      {"interval", false, "\"596523:00:00\"", "fail:f:-"},
      {"interval", false, "3600", "fail:f:-"},
      {"interval_ns", false, "\"0:00:01.5\"", "\"0:00:01.000000005\""},
      {"interval_ns", false, "\"0:00:01\"", "fail:f:-"},
  });
  // timestamp_tz under the default pattern writes the local time of the
  // stored offset without the offset.
  auto withOffset = MakeField("timestamp_tz", false, tz);
  ASSERT_EQ(Slot(*withOffset, "\"2024-01-15 10:00:00+02:00\""), "\"2024-01-15 10:00:00+02:00\"");
  static_cast<TimeStampOffsetType&>(*withOffset).format.reset();
  EXPECT_EQ(WriteJson(*withOffset, false), "\"2024-01-15 10:00:00\"");
}

// The year of %Y (also within %F) is written with at least four digits, the
// sign not counted: the year the text shows, so a timestamp_tz's at its own
// offset. The rest of the pattern stays as it is.
TEST(JsonSlotsTest, TemporalYearsHaveFourDigits) {
  const std::string tz = "%Y-%m-%d %H:%M:%S%Ez";
  RunCases({
      {"date", false, "\"9-11-02\"", "\"0009-11-02\""},
      {"date", false, "\"0000-01-01\"", "\"0000-01-01\""},
      {"date", false, "\"0999-12-31\"", "\"0999-12-31\""},
      {"date", false, "\"1000-01-01\"", "\"1000-01-01\""},
      {"date", false, "\"99-01-02\"", "\"0099-01-02\"", "%F"},
      {"date", false, "\"%Y 5.1.2\"", "\"%Y 0005.1.2\"", "%%Y %Y.%-m.%-d"},
      {"datetime", false, "\"0099-01-01 00:00:00\"", "\"0099-01-01 00:00:00\""},
      {"datetime", false, "\"0999-12-31 23:59:59\"", "\"0999-12-31 23:59:59\""},
      {"timestamp", false, "\"9-11-02 10:20:30.5\"", "\"0009-11-02 10:20:30.5\""},
      {"timestamp", false, "\"0999-12-31 23:59:59.999999999\"",
       "\"0999-12-31 23:59:59.999999999\""},
      {"timestamp", false, "\"-1-01-01 00:00:00\"", "\"-0001-01-01 00:00:00\""},
      {"timestamp", false, "\"-999-12-31 00:00:00\"", "\"-0999-12-31 00:00:00\""},
      {"timestamp", false, "\"-1000-01-01 00:00:00\"", "\"-1000-01-01 00:00:00\""},
      {"timestamp", false, "\"12345-01-01 00:00:00\"", "\"12345-01-01 00:00:00\""},
      // Local year 999, UTC year 1000; and the other way round.
      {"timestamp_tz", false, "\"0999-12-31 23:30:00-01:00\"", "\"0999-12-31 23:30:00-01:00\"", tz},
      {"timestamp_tz", false, "\"1000-01-01 00:30:00+01:00\"", "\"1000-01-01 00:30:00+01:00\"", tz},
  });
  // A datetime before the year 0 (binary records hold any second).
  auto before = MakeField("datetime", false);
  static_cast<DateTimeType&>(*before).value =
      cctz::civil_second(-5, 6, 1) - cctz::civil_second(1970);
  EXPECT_EQ(WriteJson(*before, false), "\"-0005-06-01 00:00:00\"");
}

TEST(JsonSlotsTest, Strings) {
  RunCases({
      {"s string", false, "\"a\\\"b\\\\c\\u0000\\u001f\\n\"", "\"a\\\"b\\\\c\\u0000\\u001F\\n\""},
      {"s string", false, "\"\\ud83d\\ude00 \xC3\xA9\"", "\"\xF0\x9F\x98\x80 \xC3\xA9\""},
      {"s string", false, "\"\"", "\"\""},
      {"s string", false, "null", "fail:s:2"},
      {"s string null", false, "null", "null"},
      {"s string", false, "{\"x\": [1, 2]}", "\"{\\\"x\\\":[1,2]}\""},
      {"s string", false, "12", "fail:s:-"},
      {"s string", false, "true", "fail:s:-"},
      {"s string(4)", false, "\"abcdef\"", "\"abcd\""},
      {"s string(4)", false, "\"abcd\"", "\"abcd\""},
      {"s string(4)", false, "\"ab\"", "fail:s:-"},
      {"s string(4) enc=\"utf-8\"", false, "\"\xC3\x84\xC3\x96\xC3\x9C\xC3\x9Fxy\"",
       "\"\xC3\x84\xC3\x96\xC3\x9C\xC3\x9F\""},
      {"s string(4) enc=\"utf-8\"", false, "\"\xC3\x84x\"", "fail:s:-"},
  });
}

TEST(JsonSlotsTest, StructMatching) {
  const std::string def = "s struct\n  a int null\n  b int\n";
  Settings byName{true, true, false};
  Settings byNameSkip{true, true, true};
  Settings byNameAll{true, false, false};
  Settings inOrder{false, true, false};
  Settings positional{false, false, false};
  Settings positionalSkip{false, false, true};
  struct StructCase {
    Settings settings;
    std::string json;
    std::string result;
    std::vector<std::string> reports;
  } cases[] = {
      {byName, "{\"b\": 1}", "{\"a\":null,\"b\":1}", {}},
      {byName, "{\"b\":2,\"a\":1}", "{\"a\":1,\"b\":2}", {}},
      {byName, "{\"a\": 1}", "fail:s.b:2", {}},
      {byName, "{\"c\": 1, \"b\": 2}", "fail:s.c:0", {}},
      {byName, "{\"b\":1,\"b\":2}", "fail:s.b:0", {}},
      {byNameSkip, "{\"c\": {\"x\":[1]}, \"b\": 2}", "{\"a\":null,\"b\":2}", {"1:s.c:0"}},
      {byNameAll, "{\"b\": 1}", "fail:s.a:1", {}},
      {byName, "{\"b\": 1 \"a\"", "fail:s:-", {}},
      {byName, "[1]", "fail:s:-", {}},
      {byName, "null", "fail:s:2", {}},
      {inOrder, "{\"b\": 7}", "{\"a\":null,\"b\":7}", {}},
      {inOrder, "{\"a\": 1}", "fail:s.b:2", {}},
      {inOrder, "{\"b\": 7, \"a\": 1}", "fail:s.a:0", {}},
      {positional, "{\"x\": 1, \"y\": 2}", "{\"a\":1,\"b\":2}", {}},
      {positional, "{\"x\": 1, \"y\": 2, \"z\": 3}", "fail:s.z:0", {}},
      {positional, "{\"x\": 1}", "fail:s.b:1", {}},
      // Only skipUnknown: the value goes to the current member whatever its name.
      {positionalSkip, "{\"b\": 1, \"a\": 2}", "fail:s.b:1", {"1:s.a:0"}},
      {positionalSkip, "{\"q\": 1, \"a\": 2, \"b\": 3}", "{\"a\":2,\"b\":3}", {"1:s.q:0"}},
  };
  for (const StructCase& c : cases) {
    auto s = Define(def);
    std::vector<std::string> reports;
    EXPECT_EQ(Slot(*s, c.json, c.settings, &reports), c.result) << c.json;
    EXPECT_EQ(reports, c.reports) << c.json;
  }
  // A NULL member is left out with omit-null-fields, in both writers.
  auto s = Define("s struct null\n  a int null\n");
  Settings omit{true, true, false, true};
  EXPECT_EQ(Slot(*s, "{}", omit), "{}");
  EXPECT_EQ(Slot(*s, "null", omit), "null");
}

TEST(JsonSlotsTest, Vectors) {
  RunCases({
      {"v vector\n  long null\n", false, "[]", "[]"},
      {"v vector\n  long null\n", false, "[1, null, -3]", "[1,null,-3]"},
      {"v vector\n  long\n", false, "null", "fail:v:2"},
      {"v vector null\n  long\n", false, "null", "null"},
      {"v vector\n  long\n", false, "[1, null]", "fail:v[1]:2"},
      {"v vector\n  long\n", false, "{}", "fail:v:-"},
      {"v vector\n  long\n", false, "[1,", "fail:v[1]:-"},
      {"v vector\n  vector\n    string\n", false, "[[\"a\"],[],[\"b\",\"c\"]]",
       "[[\"a\"],[],[\"b\",\"c\"]]"},
      {"v vector\n  struct\n    a int\n    w vector\n      double\n", false,
       "[{\"a\":1,\"w\":[0.5]},{\"a\":2,\"w\":[]}]", "[{\"a\":1,\"w\":[0.5]},{\"a\":2,\"w\":[]}]"},
      {"v vector\n  struct\n    a int\n", false, "[{\"a\":1},{\"a\":\"x\"}]", "fail:v[1].a:-"},
  });
}

}  // namespace
}  // namespace kiv

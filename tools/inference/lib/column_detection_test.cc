/*
 * Runs the column tests on small one-column samples and compares the type text they give with the
 * expected one. Detect turns the values into rows, tries the tests in the caller's order and
 * prints the field of the first that accepts. FloatingPointColumn calls its detector directly,
 * because in the chain the integer and decimal tests take short values such as 7.50 before it is
 * reached.
 */
#include "tools/inference/lib/column_detection.h"

#include <gtest/gtest.h>

#include "common/definitions/writer.h"
#include "common/runtime/boot.h"
#include "tools/inference/lib/text_tests.h"

namespace kiv {
namespace {

// Each value becomes a row with a single field, so the detectors are called with column index 0.
SampleRows Column(const std::vector<std::string>& values) {
  SampleRows rows;
  for (const std::string& v : values) rows.push_back({v});
  return rows;
}

// The definition text of the first detector that accepts the column, in the
// program's order with its default formats; "" when none does.
std::string Detect(const std::vector<std::string>& values, const NullText& null = std::nullopt) {
  const SampleRows rows = Column(values);
  // The chain of || stops at the first non-null pointer, so f keeps the winner; when every test
  // fails, the last assignment leaves it null.
  std::unique_ptr<TypeTraits> f;
  (f = DetectTimestampColumn(rows, 0, {"%Y-%m-%d %H:%M:%S.%E*f", kLocalTimeStampPattern}, null,
                             "c")) ||
      (f = DetectDateTimeColumn(rows, 0, {"%Y-%m-%d %H:%M:%S"}, null, "c")) ||
      (f = DetectDateColumn(rows, 0, {"%Y-%m-%d", "%d.%m.%Y"}, null, "c")) ||
      (f = DetectTimeColumn(rows, 0, {"%H:%M:%S"}, null, "c")) ||
      (f = DetectTimeNsColumn(rows, 0, {"%H:%M:%E*S"}, null, "c")) ||
      (f = DetectIntervalColumn(rows, 0, null, "c")) ||
      (f = DetectIntervalNsColumn(rows, 0, null, "c")) ||
      (f = DetectIntColumn(rows, 0, null, "c")) || (f = DetectLongColumn(rows, 0, null, "c")) ||
      (f = DetectInt128Column(rows, 0, null, "c")) ||
      (f = DetectDecimalColumn(rows, 0, null, "c")) ||
      (f = DetectFloatingPointColumn(rows, 0, null, "c"));
  if (!f) return "";
  f->Prepare();
  TypeTraitsToStringContext context{false, " ", 0, false, false};
  // The first two characters are the one-letter field name and the blank after it; a longer name
  // in the calls above would need a longer cut.
  return ToString(*f, context).substr(2);
}

TEST(ColumnDetection, Table) {
  Boot("column_detection_test");
  // 1 followed by 39 zeros is 10^39, above the largest float (about 3.4 * 10^38), so that column
  // is double, while 10^37 beside 0.5 is still float. Neither is decimal: 10^37 alone has 38
  // digits before the point, and 0.5 needs one more after it.
  const std::string zeros39(39, '0');
  // 20 digits before the point in one value and these 19 after it in the other make 39, one more
  // than a decimal holds, and both values have too many digits for double.
  const std::string ones19(19, '1');
  struct Case {
    std::vector<std::string> values;
    // {} means that there is no null token, while "" makes empty values null: the column 1,25 and
    // an empty value is decimal with "" and has no type with {}.
    NullText null;
    // Empty when no detector accepts the column, the case in which the inference falls back to
    // string.
    std::string type;
  };
  // The integer cases sit just past a limit: 2147483648 is one above the largest 32-bit value and
  // gives long, 9223372036854775808 is one above the largest 64-bit value and gives int128. The
  // decimal scale leaves out trailing zeros, so 7.50 with 12.5 has scale 1.
  const Case cases[] = {
      {{"1", "2", "N"}, "N", "int"},
      {{"N", "N"}, "N", ""},
      // Zero-padded codes and signed values: no number type prints them back.
      {{"007", "010"}, {}, ""},
      {{"1", "0150"}, {}, ""},
      {{"00.5"}, {}, ""},
      {{"-01"}, {}, ""},
      {{"+5", "6"}, {}, ""},
      {{"+1.5"}, {}, ""},
      {{"+1:02:03"}, {}, ""},
      {{"0", "-0", "10"}, {}, "int"},
      {{"0.5", "-0.5", "0"}, {}, "decimal(38,1) decimal_sep=\".\" thousands_sep=\"\""},
      {{"2147483648"}, {}, "long"},
      {{"-2147483649", "1"}, {}, "long"},
      {{"9223372036854775808"}, {}, "int128"},
      {{std::string(40, '9')}, {}, ""},
      {{std::string("1").append(37, '0'), "0.5"}, {}, "float"},
      {{"1" + zeros39, "0.5"}, {}, "double"},  // beyond the float range
      {{"2024-01-31", "31.01.2024"}, {}, ""},
      {{"31.01.2024"}, {}, R"(date("%d.%m.%Y"))"},
      {{"2024-01-31", "2024-02-01"}, {}, R"(date("%Y-%m-%d"))"},
      {{"2024-01-31 10:00:00"}, {}, R"(datetime("%Y-%m-%d %H:%M:%S"))"},
      {{"2024-01-31 10:00:00.5", "2024-01-31 10:00:00.123456"},
       {},
       R"(timestamp("%Y-%m-%d %H:%M:%S.%E*f"))"},
      // strptime ignores the fraction: a mixed column is datetime.
      {{"2024-01-31 10:00:00.5", "2024-01-31 10:00:00"}, {}, R"(datetime("%Y-%m-%d %H:%M:%S"))"},
      // Without an offset: the ISO form with T keeps its time (and fraction).
      {{"2024-05-01T10:30:00", "2024-05-01T10:30:00.25"},
       {},
       R"(timestamp("%Y-%m-%dT%H:%M:%E*S"))"},
      {{"2024-05-01T10:30:00", "2024-05-01T10:30:00x"}, {}, R"(date("%Y-%m-%d"))"},
      {{"10:00:00"}, {}, R"(time("%H:%M:%S"))"},
      {{"10:00:00.25"}, {}, R"(time_ns("%H:%M:%E*S"))"},
      {{"1:02:03", "123:04:05"}, {}, "interval"},
      {{"123:04:05.5"}, {}, "interval_ns"},
      {{"1:60:00"}, {}, ""},
      {{"1:-5:00"}, {}, ""},
      {{"596523:00:00"}, {}, ""},
      {{"7.50", "-1,25"}, {}, ""},
      {{"7.50", "12.5"}, {}, "decimal(38,1) decimal_sep=\".\" thousands_sep=\"\""},
      {{"1,25"}, {}, "decimal(38,2) decimal_sep=\",\" thousands_sep=\"\""},
      {{"1,25", ""}, "", "decimal(38,2) decimal_sep=\",\" thousands_sep=\"\""},
      {{"1,25", ""}, {}, ""},
      {{std::string(20, '1').append(".1"), "1." + ones19}, {}, ""},
      {{"."}, {}, ""},
      {{"-"}, {}, ""},
      {{"1.5", "-0.0"}, {}, "decimal(38,1) decimal_sep=\".\" thousands_sep=\"\""},
      {{"1234567.5"}, {}, "decimal(38,1) decimal_sep=\".\" thousands_sep=\"\""},
  };
  for (const Case& c : cases) {
    // The brackets keep an empty value visible in the failure message, as in [1,25][].
    std::string shown;
    for (const std::string& v : c.values) shown += "[" + v + "]";
    EXPECT_EQ(Detect(c.values, c.null), c.type) << shown;
  }
}

TEST(FloatingPointColumn, SignificantDigits) {
  struct Case {
    std::vector<std::string> values;
    std::string type;
  };
  // The limits are tried from both sides: 6 digits give float and 7 double, 15 give double and 16
  // nothing. Few digits are not enough, since the value must also be in range: 1 with 400 zeros is
  // above the largest double, and the fraction with 400 zeros before its 1 is below the smallest.
  const Case cases[] = {
      {{"7.50", "1200", "0.00120"}, "float"},
      {{"1", "00.5"}, ""},
      {{"0", "-0.0"}, "float"},
      {{"123456"}, "float"},
      {{"1234567"}, "double"},
      {{"0.1234567"}, "double"},
      {{"123456789012345"}, "double"},
      {{"1234567890123456"}, ""},
      {{"1" + std::string(400, '0')}, ""},  // beyond the double range
      {{"0." + std::string(400, '0') + "1"}, ""},
      {{"1e5"}, ""},
      {{"1,5"}, ""},
      {{"-."}, ""},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TypeTraits> f = DetectFloatingPointColumn(Column(c.values), 0, {}, "c");
    // A null result counts as the empty type. The message shows just the first value of the case,
    // which need not be the one that failed.
    EXPECT_EQ(f ? f->typeName : "", c.type) << c.values.front();
  }
}

}  // namespace
}  // namespace kiv

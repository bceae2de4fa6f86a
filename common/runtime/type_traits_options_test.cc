/*
 * Checks how the field-type defaults are built from the environment, comparing both the resulting
 * values and the exact warnings. The fixture clears the variables and boots the library, which
 * supplies the logger the warnings need. Most checks then go through one helper that sets
 * variables, constructs a separate options object while standard error is captured, and clears the
 * variables again. The last test instead looks at the process-wide instance and what a second boot
 * does to it.
 */
#include "common/runtime/type_traits_options.h"

#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/runtime/boot.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using Options = kiv::TypeTraitsOptions;

// Serves two purposes: the list of variables to clear, and the order in which the constructor
// reads them. VariablesAreReadInOrder builds its expected log from it, so a new variable belongs
// at the position where it is read.
const char* const kVariables[] = {
    "KIV_DEFAULT_FIELD_SEPARATOR",   "KIV_DEFAULT_RECORD_SEPARATOR",  "KIV_DEFAULT_DECIMAL_SEPARATOR",
    "KIV_DEFAULT_THOUSANDS_SEPARATOR", "KIV_DEFAULT_DATE_PATTERN",    "KIV_DEFAULT_DATETIME_PATTERN",
    "KIV_DEFAULT_TIMESTAMP_PATTERN", "KIV_DEFAULT_TIME_PATTERN",      "KIV_DEFAULT_TIME_NANO_PATTERN",
    "KIV_DEFAULT_DECIMAL_PRECISION", "KIV_DEFAULT_DECIMAL_SCALE"};

class TypeTraitsOptionsTest : public testing::Test {
 protected:
  // Clearing comes first because Boot reads the same variables; a value left in the environment
  // would otherwise add warnings or change the process-wide defaults.
  void SetUp() override {
    clear();
    kiv::Boot("defaults_test");
  }
  void TearDown() override { clear(); }
  static void clear() {
    for (const char* v : kVariables) unsetenv(v);
  }

  // The defaults read with the given variables set; the log with its seconds
  // fields removed ("defaults_test|WARNING|||...").
  static Options read(const std::vector<std::pair<const char*, std::string>>& env, std::string& log) {
    for (const auto& [name, value] : env) setenv(name, value.c_str(), 1);
    CaptureStderr();
    // The constructor reads the environment at this point, so the variables must be set and the
    // capture running before it. The object is independent of kiv::g_TypeTraitsOptions.
    Options options;
    // Turns "defaults_test|12|WARNING|||..." into "defaults_test|WARNING|||...", since the seconds
    // differ from run to run.
    log = std::regex_replace(GetCapturedStderr(), std::regex("\\|[0-9]+\\|"), "|");
    clear();
    return options;
  }
};

// An unset separator becomes "none", which no one-character separator can equal.
std::string sep(const std::optional<kiv::Separator>& s) {
  if (!s) return "none";
  return std::string(s->chars, s->length);
}

// An empty log matters as much as the values: unset variables must not warn.
TEST_F(TypeTraitsOptionsTest, BuiltInValues) {
  std::string log;
  const Options o = read({}, log);
  EXPECT_EQ(log, "");
  EXPECT_FALSE(o.fieldSeparator);
  EXPECT_FALSE(o.recordSeparator);
  EXPECT_EQ(o.decimalSeparator, '.');
  EXPECT_EQ(o.thousandsSeparator, 0);
  EXPECT_EQ(o.decimalPrecision, 18);
  EXPECT_EQ(o.decimalScale, 2);
  EXPECT_EQ(o.datePattern, "%Y-%m-%d");
  EXPECT_EQ(o.dateTimePattern, "%Y-%m-%d %H:%M:%S");
  EXPECT_EQ(o.timeStampFormat.format, "%Y-%m-%d %H:%M:%E*S");
  EXPECT_FALSE(o.timeStampFormat.precision);
  EXPECT_EQ(o.timeFormat.format, "%H:%M:%S");
  EXPECT_EQ(o.timeNanoFormat.format, "%H:%M:%E*S");
  EXPECT_EQ(o.xlsxDateFormat, "YYYY-MM-DD");
  EXPECT_EQ(o.xlsxDateTimeFormat, "YYYY-MM-DD HH:MM:SS");
  EXPECT_EQ(o.xlsxTimeFormat, "HH:MM:SS");
  EXPECT_EQ(o.qvdDateFormat + o.qvdTimeFormat + o.qvdIntervalFormat + o.qvdTimeStampFormat, "");
  EXPECT_FALSE(o.randomNullToken);
  EXPECT_EQ(o.textInputEol, 0);
  EXPECT_EQ(o.textOutputEol, 0);
  EXPECT_FALSE(o.allowMissingSeparatorAtEof);
}

// One variable with one value. The getter turns the affected field into text so that characters,
// numbers and patterns fit in one table; log is the whole expected output, empty when no warning
// is due.
struct Case {
  const char* variable;
  std::string value;
  std::function<std::string(const Options&)> get;
  std::string expected;
  std::string log;
};

TEST_F(TypeTraitsOptionsTest, Variables) {
  const auto field = [](const Options& o) { return sep(o.fieldSeparator); };
  const auto record = [](const Options& o) { return sep(o.recordSeparator); };
  const auto decimal = [](const Options& o) { return std::string(1, o.decimalSeparator); };
  const auto thousands = [](const Options& o) { return std::string(1, o.thousandsSeparator); };
  const auto precision = [](const Options& o) { return std::to_string(o.decimalPrecision); };
  const auto scale = [](const Options& o) { return std::to_string(o.decimalScale); };
  const auto date = [](const Options& o) { return o.datePattern; };
  const auto time = [](const Options& o) { return o.timeFormat.format; };
  const auto empty = [](const char* v) {
    return std::string("defaults_test|WARNING|||") + v + " variable doesn't contain any character.\n";
  };
  // The count n is the length after unescaping, not that of the variable's text: "\t;" is three
  // characters in the environment but is reported as 2.
  const auto longer = [](const char* v, int n) {
    return std::string("defaults_test|WARNING|||") + v + " variable contains " + std::to_string(n) +
           " characters, using first character.\n";
  };
  const auto invalid = [](const char* v) {
    return std::string("defaults_test|WARNING|||") + v + " variable doesn't contain valid number.\n";
  };
  const char* F = "KIV_DEFAULT_FIELD_SEPARATOR";
  const char* R = "KIV_DEFAULT_RECORD_SEPARATOR";
  const char* D = "KIV_DEFAULT_DECIMAL_SEPARATOR";
  const char* T = "KIV_DEFAULT_THOUSANDS_SEPARATOR";
  const char* P = "KIV_DEFAULT_DECIMAL_PRECISION";
  const char* S = "KIV_DEFAULT_DECIMAL_SCALE";
  const char* DP = "KIV_DEFAULT_DATE_PATTERN";
  const char* TP = "KIV_DEFAULT_TIME_PATTERN";
  // Separators are unescaped, so "\x7C" becomes "|". A backslash before a quote stays as two
  // characters, and the first of them, the backslash, is taken. "\xFF" is refused by the
  // unescaping with a warning of its own and stays four characters long, which gives the second
  // warning. Date and time patterns are not unescaped: "\t%Y" keeps its backslash. For numbers 255
  // is the last accepted value and 256 falls back to the default.
  const std::vector<Case> cases = {
      {F, "\\t", field, "\t", ""},
      {F, "\\t;", field, "\t", longer(F, 2)},
      {F, ";", field, ";", ""},
      {F, "", field, "none", empty(F)},
      {F, "\\x7C", field, "|", ""},
      {F, "\\\"", field, "\\", longer(F, 2)},
      {F, "\\xFF", field, "\\",
       "defaults_test|WARNING|||Invalid character '\\xFF'.\n" + longer(F, 4)},
      {R, "\\n", record, "\n", ""},
      {R, "", record, "none", empty(R)},
      {D, ",", decimal, ",", ""},
      {D, "", decimal, ".", empty(D)},
      {D, ",;", decimal, ",", longer(D, 2)},
      {T, "'", thousands, "'", ""},
      {T, "", thousands, std::string(1, '\0'), empty(T)},
      {P, "20", precision, "20", ""},
      {P, "7x", precision, "7", ""},
      {P, "0", precision, "0", ""},
      {P, "255", precision, "255", ""},
      {P, "256", precision, "18", invalid(P)},
      {P, "x", precision, "18", invalid(P)},
      {P, "", precision, "18", invalid(P)},
      {P, " 5", precision, "18", invalid(P)},
      {P, "-1", precision, "18", invalid(P)},
      {P, "99999999999999999999", precision, "18", invalid(P)},
      {S, "4", scale, "4", ""},
      {S, "+4", scale, "2", invalid(S)},
      {DP, "%d.%m.%Y", date, "%d.%m.%Y", ""},
      {DP, "", date, "", empty(DP)},
      {DP, "\\t%Y", date, "\\t%Y", ""},
      {TP, "", time, "", empty(TP)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
    std::string log;
    // Each row builds a new object, so a value accepted in one row cannot carry over into the
    // next.
    const Options o = read({{c.variable, c.value}}, log);
    EXPECT_EQ(c.get(o), c.expected);
    EXPECT_EQ(log, c.log);
  }
}

// The variables are set in exactly the reverse of the reading order, so the expected log can come
// only from the order of the constructor's calls. Each value is unusable or empty, which makes
// every variable leave one line.
TEST_F(TypeTraitsOptionsTest, VariablesAreReadInOrder) {
  std::string log;
  read({{"KIV_DEFAULT_DECIMAL_SCALE", "x"},
        {"KIV_DEFAULT_DECIMAL_PRECISION", "x"},
        {"KIV_DEFAULT_TIME_NANO_PATTERN", ""},
        {"KIV_DEFAULT_TIME_PATTERN", ""},
        {"KIV_DEFAULT_TIMESTAMP_PATTERN", ""},
        {"KIV_DEFAULT_DATETIME_PATTERN", ""},
        {"KIV_DEFAULT_DATE_PATTERN", ""},
        {"KIV_DEFAULT_THOUSANDS_SEPARATOR", ""},
        {"KIV_DEFAULT_DECIMAL_SEPARATOR", ""},
        {"KIV_DEFAULT_RECORD_SEPARATOR", ""},
        {"KIV_DEFAULT_FIELD_SEPARATOR", ""}},
       log);
  std::string expected;
  // The two numeric variables, recognized by the ends of their names, report an invalid number;
  // the others report a missing character.
  for (const char* v : kVariables) {
    const std::string name(v);
    expected += "defaults_test|WARNING|||" + name +
                (name.ends_with("PRECISION") || name.ends_with("SCALE") ? " variable doesn't contain valid number.\n"
                                                                        : " variable doesn't contain any character.\n");
  }
  EXPECT_EQ(log, expected);
}

// Precision 0 from "%E0S" is a value and differs from no precision at all. In "%EaS %E4f" the
// first part has no digit and is skipped, so the search goes on to 4. The reads at the end check
// that an environment pattern passes through the same parsing.
TEST_F(TypeTraitsOptionsTest, TimeFormatPrecision) {
  const std::vector<std::pair<std::string, std::optional<std::uint8_t>>> cases = {
      {"%H:%M:%E3S", 3}, {"%H:%M:%E*S", std::nullopt}, {"%H:%M:%S", std::nullopt},
      {"%E6f %E2S", 6},  {"%E0S", 0},                   {"%E9S", 9},
      {"%E10S", std::nullopt}, {"%EaS %E4f", 4},       {"", std::nullopt}};
  for (const auto& [pattern, precision] : cases) {
    SCOPED_TRACE(pattern);
    const Options::TimeFormat format(pattern);
    EXPECT_EQ(format.format, pattern);
    EXPECT_EQ(format.precision, precision);
  }
  std::string log;
  const Options o = read({{"KIV_DEFAULT_TIMESTAMP_PATTERN", "%Y-%m-%d %H:%M:%E6S"}}, log);
  EXPECT_EQ(o.timeStampFormat.format, "%Y-%m-%d %H:%M:%E6S");
  EXPECT_EQ(o.timeStampFormat.precision, 6);
  // The empty pattern replaces the built-in format as a whole, and nothing is left to take a
  // precision from.
  const Options n = read({{"KIV_DEFAULT_TIME_NANO_PATTERN", ""}}, log);
  EXPECT_EQ(n.timeNanoFormat.format, "");
  EXPECT_FALSE(n.timeNanoFormat.precision);
}

// The scale is set after the boot in SetUp, so only the second Boot can see it. The flags changed
// here belong to the earlier instance; their return to false and 0 shows that Boot installs a new
// object instead of reading the variables into the old one. A pointer saved before a Boot must
// therefore not be used after it.
TEST_F(TypeTraitsOptionsTest, BootInstallsDefaultsWithClearedFlags) {
  setenv("KIV_DEFAULT_DECIMAL_SCALE", "5", 1);
  kiv::g_TypeTraitsOptions->allowMissingSeparatorAtEof = true;
  kiv::g_TypeTraitsOptions->textOutputEol = 1;
  kiv::Boot("defaults_test");
  ASSERT_NE(kiv::g_TypeTraitsOptions, nullptr);
  EXPECT_EQ(kiv::g_TypeTraitsOptions->decimalScale, 5);
  EXPECT_FALSE(kiv::g_TypeTraitsOptions->allowMissingSeparatorAtEof);
  EXPECT_EQ(kiv::g_TypeTraitsOptions->textOutputEol, 0);
}

}  // namespace

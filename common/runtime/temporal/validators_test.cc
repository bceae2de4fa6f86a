/*
 * Checks the validators in two ways. Numeric ones get fixed texts at and just past the limits of
 * their types. Temporal ones run over a table of texts, where the validator, the parser and the
 * converting constructor must tell the same story through ExpectAgreement. The table states no
 * expected verdicts, so a change that moved all three together would pass the loop; the spot
 * checks after it pin some verdicts down.
 */
#include "common/runtime/temporal/validators.h"

#include <string>

#include <gtest/gtest.h>

#include "common/runtime/temporal/date.h"
#include "common/runtime/temporal/datetime.h"
#include "common/runtime/temporal/interval.h"
#include "common/runtime/temporal/libc_text.h"
#include "common/runtime/temporal/temporal_text.h"
#include "common/runtime/temporal/time_of_day.h"
#include "common/runtime/temporal/timestamp.h"

namespace kiv {
namespace {

TEST(Validators, NumericTypesUseTheNumberReader) {
  EXPECT_FALSE(is_valid_int(std::string()));
  // Text after the number is ignored and a leading blank is skipped, but a number must come first,
  // so "x1" fails further down.
  EXPECT_TRUE(is_valid_int(std::string("12abc")));
  EXPECT_TRUE(is_valid_int(std::string(" 42")));
  // One above the largest int, 2^31 - 1 = 2147483647. The other integer checks probe their limits
  // likewise, such as 255 and 256 for uchar.
  EXPECT_FALSE(is_valid_int(std::string("2147483648")));
  EXPECT_TRUE(is_valid_uchar(std::string("255")));
  EXPECT_FALSE(is_valid_uchar(std::string("256")));
  EXPECT_TRUE(is_valid_char(std::string("-128")));
  EXPECT_FALSE(is_valid_char(std::string("128")));
  EXPECT_TRUE(is_valid_ushort(std::string("65535")));
  EXPECT_FALSE(is_valid_short(std::string("x1")));
  EXPECT_TRUE(is_valid_uint(std::string("4294967295")));
  EXPECT_TRUE(is_valid_long(std::string("-9223372036854775808")));
  EXPECT_TRUE(is_valid_ulong(std::string("18446744073709551615")));
  EXPECT_TRUE(is_valid_int128(std::string("-170141183460469231731687303715884105728")));
  // This is 2^127, one too many for a signed 128-bit value, while its negative in the line before
  // is exactly the minimum.
  EXPECT_FALSE(is_valid_int128(std::string("170141183460469231731687303715884105728")));
  EXPECT_TRUE(is_valid_uint128(std::string("340282366920938463463374607431768211455")));
  EXPECT_FALSE(is_valid_uint128(std::string("-1")));
  EXPECT_TRUE(is_valid_double(std::string("1e300")));
  // Overflow counts as invalid and does not become infinity: a double ends near 1.8e308 and a
  // float near 3.4e38.
  EXPECT_FALSE(is_valid_double(std::string("1e400")));
  EXPECT_FALSE(is_valid_float(std::string("1e40")));
  const std::string* none = nullptr;
  using Validator = bool (*)(const std::string*);
  // Each name is overloaded for a reference and a pointer, so the cast is needed to pick the
  // pointer version and to give the list one element type.
  for (Validator f : {Validator(&is_valid_char), Validator(&is_valid_uchar), Validator(&is_valid_short),
                      Validator(&is_valid_ushort), Validator(&is_valid_int),
                      Validator(&is_valid_uint), Validator(&is_valid_long),
                      Validator(&is_valid_ulong), Validator(&is_valid_int128),
                      Validator(&is_valid_uint128), Validator(&is_valid_float),
                      Validator(&is_valid_double)})
    EXPECT_TRUE(f(none));
}

// Every temporal validator answers exactly as its conversion: the parse
// functions of the record values report the same success, a rejected text
// leaves the default value, and a value other than the default was accepted.
template <typename V>
void ExpectAgreement(bool valid, bool parsed, const V& value) {
  EXPECT_EQ(valid, parsed);
  // Nothing is asserted about the value of an accepted text, because a valid text may spell out
  // the default value itself.
  if (!valid) {
    EXPECT_EQ(value, V());
  }
}

TEST(Validators, TemporalValidatorsAgreeWithConversions) {
  // The texts mix impossible dates, trailing characters, fractions, signs and blanks. The two near
  // 596523 hours lie close to the 32-bit limit: 596523 * 3600 = 2147482800, which is 847 below
  // 2^31 - 1.
  const char* texts[] = {"2023-02-31",          "2023-12-31xyz",        "2023-02-31 00:00:00",
                         "1970-01-01",          "1970-01-01 00:00:00",  "12:34:56",
                         "12:34:56x",           "00:00:00",             "24:00:00",
                         "12:34:56.5",          "1:00:00",              "1:00:00.000000001",
                         "596522:59:59",        "596523:00:00",         "-0:30:00",
                         "1:60:00",             "2024-01-01 00:00:00.5", "31.12.2023",
                         "",                    "   ",                  "0:00:00",
                         "0:00:00.000000000",   "1969-12-31 23:59:59.25", "2024-01-01 12:00:00 +0200"};
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    const std::string s(t);
    internal::LibcFields fields;
    // The patterns are written out here instead of taken from the library's default functions, so
    // a changed default shows up as a disagreement.
    ExpectAgreement(is_valid_date(t), internal::LibcParse(t, "%Y-%m-%d", fields), date(t));
    ExpectAgreement(is_valid_datetime(t), internal::LibcParse(t, "%Y-%m-%d %H:%M:%S", fields),
                    datetime(t));
    TimeStampOffset ts;
    ExpectAgreement(is_valid_timestamp(t), internal::ParseTimeStamp(s, "%Y-%m-%d %H:%M:%E*S", ts),
                    timestamp(t));
    Time tm;
    ExpectAgreement(is_valid_time(t), __detail::ParseTime(s, nullptr, tm), time(t));
    TimeNano tn;
    ExpectAgreement(is_valid_time_ns(t), __detail::ParseTimeNs(s, nullptr, tn), time_ns(t));
    Interval iv;
    ExpectAgreement(is_valid_interval(t), internal::ParseInterval(s, iv), interval(t));
    IntervalNano ivn;
    ExpectAgreement(is_valid_interval_ns(t), __detail::ParseIntervalNs(s, nullptr, ivn),
                    interval_ns(t));
    if (date(t) != date()) {
      EXPECT_TRUE(is_valid_date(t));
    }
    if (timestamp(t) != timestamp()) {
      EXPECT_TRUE(is_valid_timestamp(t));
    }
    if (interval_ns(t) != interval_ns()) {
      EXPECT_TRUE(is_valid_interval_ns(t));
    }
    EXPECT_EQ(is_valid_date(&s), is_valid_date(s));
    // An explicit pattern through the pointer overload has to match the default pattern through
    // the const char* overload.
    EXPECT_EQ(is_valid_time_ns(&s, "%H:%M:%E*S"), is_valid_time_ns(t));
  }
  // Spot checks of the same rules.
  EXPECT_TRUE(is_valid_date("2023-02-31"));
  // The strptime reader holds the day to 1-31 whatever the month, so 31 February passes as a date,
  // while the timestamp parse rejects a day the month lacks.
  EXPECT_FALSE(is_valid_timestamp("2023-02-31 00:00:00"));
  EXPECT_TRUE(is_valid_time("12:34:56"));
  EXPECT_FALSE(is_valid_time("12:34:56x"));
  EXPECT_TRUE(is_valid_time_ns("12:34:56"));
  EXPECT_TRUE(is_valid_date("31.12.2023", "%d.%m.%Y"));
  // With the day first, %d takes "20" and the pattern then wants a dot but meets "2".
  EXPECT_FALSE(is_valid_date(std::string("2023-12-31"), std::string("%d.%m.%Y")));
  // The nulls need typed variables, since a bare nullptr would be ambiguous between the two
  // pointer overloads.
  const char* nullText = nullptr;
  const std::string* nullString = nullptr;
  EXPECT_TRUE(is_valid_date(nullText, "%Y"));
  EXPECT_TRUE(is_valid_datetime(nullString, std::string("%Y")));
  EXPECT_TRUE(is_valid_timestamp(nullText));
  EXPECT_TRUE(is_valid_time(nullString));
  EXPECT_TRUE(is_valid_time_ns(nullText, nullText));
  EXPECT_TRUE(is_valid_interval(nullText));
  EXPECT_TRUE(is_valid_interval_ns(nullString));
}

}  // namespace
}  // namespace kiv

/*
 * Checks the nanosecond timestamp against Python's datetime and decimal modules and against fixed
 * values. Cases go to Python as lines of text and the rows come back in the same order, so index i
 * ties the two together. The same text is read through the class, the record-level functions and
 * the validator, and the results must match. Further tests cover carries between nanoseconds and
 * civil fields, decimal seconds, extreme arguments and the clock functions, the last of them in a
 * helper program started with its own local zone.
 */
#include "common/runtime/temporal/timestamp.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/runtime/temporal/date.h"
#include "common/runtime/temporal/datetime.h"
#include "common/runtime/temporal/temporal_test_util.h"
#include "common/runtime/temporal/temporal_text.h"
#include "common/runtime/temporal/time_of_day.h"
#include "common/runtime/temporal/timezone.h"
#include "common/runtime/temporal/validators.h"
#include "common/runtime/values/decimal.h"

namespace kiv {
namespace {

using testing::PythonRows;

const char* kWithZone = "%Y-%m-%d %H:%M:%S %z";

// Printing applies the stored offset, so a caller that wants the UTC fields has to set the offset
// to 0 first, on a copy if the value is used again.
std::string Civil(const timestamp& t) { return t.to_string("%Y-%m-%d %H:%M:%S"); }

// Python reads the same texts; its result is the UTC instant and the offset.
TEST(TimeStamp, OffsetTextMatchesPython) {
  // The ends stay inside Python's years 1 to 9999 after conversion: 9999-12-30 23:59:59 -2359 is
  // 9999-12-31 23:58:59 in UTC, and 0001-01-01 has offset 0 because a positive one would fall
  // before year 1.
  const std::vector<std::string> texts = {
      "2024-01-01 12:00:00 +0200", "2024-01-01 10:00:00 +0000", "2024-01-01 00:30:00 +0200",
      "1969-12-31 23:59:59 -0130", "1970-01-01 00:00:00 +1400", "2024-02-29 23:59:59 -1200",
      "1900-03-01 12:00:00 +0545", "2038-01-19 03:14:08 +0000", "9999-12-30 23:59:59 -2359",
      "0001-01-01 00:00:00 +0000"};
  const auto rows = PythonRows(R"(
import datetime
for l in lines:
    v = datetime.datetime.strptime(l, '%Y-%m-%d %H:%M:%S %z')
    u = v.astimezone(datetime.timezone.utc)
    print(int((v - datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)).total_seconds()),
          int(v.utcoffset().total_seconds()), u.strftime('%Y-%m-%d %H:%M:%S').rjust(19, '0'), sep='\t')
)", texts);
  ASSERT_EQ(rows.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    TimeStampOffset record;
    ASSERT_TRUE(internal::ParseTimeStamp(texts[i], kWithZone, record));
    EXPECT_EQ(std::to_string(record.seconds), rows[i][0]);
    EXPECT_EQ(std::to_string(record.offset), rows[i][1]);
    EXPECT_EQ(record.nanoseconds, 0u);
    const timestamp t(texts[i], kWithZone);
    EXPECT_EQ(std::to_string(t.epoch_time()), rows[i][0]);
    EXPECT_EQ(std::to_string(t._utc_offset()), rows[i][1]);
    std::string civil = Civil(timestamp(t)._set_utc_offset(0));
    // Pads a short year to the 19 characters of Python's column; std::min keeps the unsigned
    // subtraction from wrapping when the text is longer.
    civil.insert(0, 19 - std::min<size_t>(19, civil.size()), '0');
    EXPECT_EQ(civil, rows[i][2]);
    // Printed back with the same pattern it reads as written.
    std::string back = t.to_string(kWithZone);
    back.insert(0, texts[i].size() - std::min(texts[i].size(), back.size()), '0');
    EXPECT_EQ(back, texts[i]);
    EXPECT_EQ(internal::PrintTimeStamp(record, kWithZone), t.to_string(kWithZone));
    EXPECT_TRUE(is_valid_timestamp(texts[i], kWithZone));
  }
  const timestamp a("2024-01-01 12:00:00 +0200", kWithZone);
  EXPECT_EQ(Civil(timestamp(a)._set_utc_offset(0)), "2024-01-01 10:00:00");
  EXPECT_EQ(a._utc_offset(), 7200);
  EXPECT_EQ(a.to_string(kWithZone), "2024-01-01 12:00:00 +0200");
  // Equality looks at the UTC fields and the nanoseconds only, so 12:00 +0200 equals 10:00 +0000.
  EXPECT_EQ(a, timestamp("2024-01-01 10:00:00 +0000", kWithZone));
  // 00:30 +0200 is 22:30 UTC on the day before, and to_date follows the UTC fields.
  EXPECT_EQ(timestamp("2024-01-01 00:30:00 +0200", kWithZone).to_date(), date(2023, 12, 31));
}

TEST(TimeStamp, FractionsMatchPython) {
  // Digits past the ninth are dropped, as the twelve-digit fraction shows. The last text is 2^63 -
  // 1 nanoseconds after 1970, the end of a signed 64-bit count.
  const std::vector<std::string> texts = {
      "2024-02-29 23:59:59.999999999", "2024-01-01 00:00:00.5", "1969-12-31 23:59:59.25",
      "1969-12-31 23:59:58.000000001", "1970-01-01 00:00:00", "1960-06-15 12:00:00.123456789123",
      "2262-04-11 23:47:16.854775807"};
  const auto rows = PythonRows(R"(
import datetime
for l in lines:
    base, _, frac = l.partition('.')
    v = datetime.datetime.strptime(base, '%Y-%m-%d %H:%M:%S')
    s = int((v - datetime.datetime(1970, 1, 1)).total_seconds())
    ns = int((frac + '000000000')[:9])
    shown = base + ('.' + ('%09d' % ns).rstrip('0') if ns else '')
    print(s, ns, shown, sep='\t')
)", texts);
  ASSERT_EQ(rows.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    TimeStamp record;
    ASSERT_TRUE(internal::ParseTimeStamp(texts[i], internal::DefaultTimeStampPattern(), record));
    EXPECT_EQ(std::to_string(record.seconds), rows[i][0]);
    EXPECT_EQ(std::to_string(record.nanoseconds), rows[i][1]);
    const timestamp t(texts[i]);
    EXPECT_EQ(std::to_string(t.epoch_time()), rows[i][0]);
    EXPECT_EQ(std::to_string(t.nanosecond()), rows[i][1]);
    EXPECT_EQ(t.to_string(), rows[i][2]);
    EXPECT_EQ(internal::PrintTimeStamp(record, internal::DefaultTimeStampPattern()), rows[i][2]);
    EXPECT_TRUE(is_valid_timestamp(texts[i]));
  }
  // One and three quarter seconds before 1970 as record and value.
  TimeStamp record;
  ASSERT_TRUE(internal::ParseTimeStamp("1969-12-31 23:59:59.25", "%Y-%m-%d %H:%M:%E*S", record));
  // The fraction counts forward from the whole second: -1 + 0.25 = -0.75 s from the epoch.
  EXPECT_EQ(record.seconds, -1);
  EXPECT_EQ(record.nanoseconds, 250000000u);
}

TEST(TimeStamp, InvalidTextsLeaveDefaultAndValidatorAgrees) {
  const char* texts[] = {"2024-02-30 00:00:00", "2024-01-01 00:00:00x", "2024-01-01",
                         "2024-01-01 24:00:00", "", "2024-01-01 00:00:00."};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(timestamp(text), timestamp());
    EXPECT_EQ(timestamp(text)._utc_offset(), 0);
    EXPECT_FALSE(is_valid_timestamp(text));
    EXPECT_FALSE(is_valid_timestamp(std::string(text), static_cast<const char*>(nullptr)));
    // Marker values: a failed parse must not touch the record.
    TimeStampOffset record{5, 6, 7};
    EXPECT_FALSE(internal::ParseTimeStamp(text, internal::DefaultTimeStampPattern(), record));
    EXPECT_EQ(record.seconds, 5);
    EXPECT_EQ(record.offset, 7);
  }
  EXPECT_TRUE(is_valid_timestamp(static_cast<const char*>(nullptr)));
  EXPECT_TRUE(is_valid_timestamp(" 2024-01-01 00:00:00 "));
  EXPECT_THROW(timestamp(static_cast<const char*>(nullptr)), std::logic_error);
}

TEST(TimeStamp, NanosecondArithmetic) {
  timestamp t(2024, 1, 1, 0, 0, 0, -1);
  EXPECT_EQ(t.to_string("%Y-%m-%d %H:%M:%E9S"), "2023-12-31 23:59:59.999999999");
  EXPECT_EQ(t.add_nanosecond(1).to_string("%Y-%m-%d %H:%M:%E9S"), "2024-01-01 00:00:00.000000000");
  EXPECT_EQ(timestamp(2024, 1, 1, 0, 0, 0, 5).add_millisecond(-1).nanosecond(), 999000005u);
  EXPECT_EQ(timestamp(2024, 1, 31, 0, 0, 0, 5).add_month(1), timestamp(2024, 3, 2, 0, 0, 0, 5));
  // 2025-02-29 does not exist and runs over into 1 March; it is not clamped to the 28th.
  EXPECT_EQ(timestamp(2024, 2, 29, 0, 0, 0, 0).add_year(1), timestamp(2025, 3, 1, 0, 0, 0, 0));
  EXPECT_EQ(timestamp(2024, 1, 1, 0, 0, 0, 7) - 1, timestamp(2023, 12, 31, 23, 59, 59, 7));
  // -2 s + 0.5 s is 1.5 s before 1970, hence 23:59:58.5.
  EXPECT_EQ(timestamp::from_epoch_time(-2, 500000000).to_string(), "1969-12-31 23:59:58.5");
  EXPECT_EQ(timestamp::from_epoch_time(0, -1), timestamp(1969, 12, 31, 23, 59, 59, 999999999));
  EXPECT_LT(timestamp(2024, 1, 1, 0, 0, 0, 1), timestamp(2024, 1, 1, 0, 0, 0, 2));
  timestamp s(2024, 1, 1, 0, 0, 0, 0);
  s._set_utc_offset(3600);
  EXPECT_EQ(s.to_string(), "2024-01-01 01:00:00");
  EXPECT_EQ(s.epoch_time(), timestamp(2024, 1, 1, 0, 0, 0, 0).epoch_time());
  EXPECT_EQ(s, timestamp(2024, 1, 1, 0, 0, 0, 0));
  EXPECT_EQ(timestamp(2024, 5, 8, 1, 2, 3, 4).to_time_ns(), time_ns(1, 2, 3, 4));
  EXPECT_EQ(timestamp(2024, 5, 8, 1, 2, 3, 4).to_datetime(), datetime(2024, 5, 8, 1, 2, 3));
  // The two getters overlap: millisecond() is 4567891 / 1000000 = 4, and microsecond() is 4567891
  // / 1000 = 4567, milliseconds included.
  EXPECT_EQ(timestamp(2024, 5, 8, 1, 2, 3, 4567891).millisecond(), 4u);
  EXPECT_EQ(timestamp(2024, 5, 8, 1, 2, 3, 4567891).microsecond(), 4567u);
  // Nothing is compared in this loop; the calls only have to finish with the extreme arguments,
  // where plain long arithmetic could overflow.
  for (long n : {LONG_MAX, LONG_MIN}) {
    timestamp(2024, 1, 1, 0, 0, 0, 0).add_nanosecond(n).add_millisecond(n).add_microsecond(n);
    timestamp(2024, 1, 1, 0, 0, 0, 0).add_year(n).add_month(n).add_day(n).add_hour(n).add_minute(n);
    timestamp(n, n, n, n, n, n, n);
    timestamp::from_epoch_time(n, n);
  }
  timestamp a(2024, 1, 1, 0, 0, 0, 0), b(2024, 1, 1, 0, 0, 0, 0);
  // Subtracting LONG_MIN moves forward by 2^63 seconds, one more than LONG_MAX, so b needs the
  // extra ++ to reach the same value.
  a -= LONG_MIN;
  b += LONG_MAX;
  ++b;
  EXPECT_EQ(a, b);
}

// Decimal seconds: whole seconds truncated toward zero, the fraction cut to
// nanoseconds toward zero; the difference is exact at scale 9.
TEST(TimeStamp, DecimalArithmeticMatchesPython) {
  const timestamp bases[] = {timestamp(2024, 1, 1, 0, 0, 0, 700000000),
                             timestamp(1969, 12, 31, 23, 59, 59, 0),
                             timestamp(2000, 2, 29, 12, 0, 0, 999999999)};
  // Ten decimals test the cut to nanoseconds: 0.0000000019 adds 1 ns, and -1.9999999999 moves back
  // 1 s and 999999999 ns.
  const char* amounts[] = {"1.5", "-0.000000001", "0.0000000019", "-1.9999999999", "86400.25",
                           "-31622400.123456789", "123456789012.5", "0"};
  std::vector<std::string> cases;
  for (const auto& b : bases)
    for (const char* d : amounts)
      cases.push_back(std::to_string(b.epoch_time()) + "\t" + std::to_string(b.nanosecond()) +
                      "\t" + d);
  // int() truncates toward zero as the class does, while divmod floors, which keeps the printed
  // nanoseconds non-negative. Precision 60 avoids rounding in the products. A sum outside Python's
  // date range yields an empty date.
  const auto rows = PythonRows(R"(
import datetime
from decimal import Decimal, getcontext
getcontext().prec = 60
epoch = datetime.datetime(1970, 1, 1)
def show(total):
    s, ns = divmod(total, 10**9)
    try: v = (epoch + datetime.timedelta(seconds=s)).strftime('%Y-%m-%d %H:%M:%S')
    except OverflowError: v = ''
    return v + '.%09d' % ns
for l in lines:
    s, ns, d = l.split('\t')
    base = int(s) * 10**9 + int(ns)
    d = Decimal(d)
    whole = int(d)
    frac = int((d - whole) * 10**9)
    print(show(base + whole * 10**9 + frac), show(base - whole * 10**9 - frac), sep='\t')
)", cases);
  ASSERT_EQ(rows.size(), cases.size());
  const char* f = "%Y-%m-%d %H:%M:%E9S";
  size_t i = 0;
  for (const auto& b : bases)
    for (const char* d : amounts) {
      SCOPED_TRACE(cases[i]);
      const decimal x(d, 10);
      // A full row has 19 + 10 = 29 characters; one with an empty date has only 10 and is skipped.
      if (rows[i][0].size() > 19) {
        EXPECT_EQ((b + x).to_string(f), rows[i][0]);
      }
      if (rows[i][1].size() > 19) {
        EXPECT_EQ((b - x).to_string(f), rows[i][1]);
      }
      ++i;
    }
  EXPECT_EQ((timestamp(2024, 1, 1, 0, 0, 0, 700000000) + decimal("1.5", 1)).to_string(f),
            "2024-01-01 00:00:02.200000000");
  EXPECT_EQ((timestamp(2024, 1, 1, 0, 0, 0, 0) - decimal("0.000000001", 9)).to_string(f),
            "2023-12-31 23:59:59.999999999");
  const decimal diff = timestamp("2024-01-01 00:00:01.25") - timestamp("2024-01-01 00:00:00.5");
  EXPECT_EQ(diff, decimal("0.75", 9));
  EXPECT_EQ(diff.to_string('.', 0), "0.750000000");
  // 2024-01-01 is 1704067200 s after 1970 and the first value 86400 s before it, together
  // 1704153600; the nanoseconds, 1 - 2, add the last digit.
  EXPECT_EQ((timestamp(1969, 12, 31, 0, 0, 0, 1) - timestamp(2024, 1, 1, 0, 0, 0, 2)).to_string('.', 0),
            "-1704153600.000000001");
}

TEST(TimeStamp, NowFollowsTheZones) {
  const timezone plusOne = timezone::cache("Fixed/UTC+01:00:00");
  // The clock runs on between the calls, so the zone value is only required to lie between two UTC
  // readings, each moved by one hour.
  const timestamp before = timestamp::utc_now();
  const timestamp z = timestamp::now(plusOne);
  const timestamp after = timestamp::utc_now();
  EXPECT_EQ(z._utc_offset(), 0);
  EXPECT_LE(before + 3600, z);
  EXPECT_LE(z, after + 3600);
  const timezone paris = timezone::cache("Europe/Paris");
  // Paris is on summer time in July, two hours ahead of UTC; the nanoseconds stay.
  EXPECT_EQ(timestamp(2024, 7, 1, 12, 0, 0, 5).timezone_shift(timezone::_utc, paris),
            timestamp(2024, 7, 1, 14, 0, 0, 5));
  // The result is the offset of the second zone minus that of the first, so Paris to UTC is
  // negative.
  EXPECT_EQ(timestamp(2024, 7, 1, 12, 0, 0, 5).timezone_offset(paris, timezone::_utc), -7200);
}

}  // namespace
}  // namespace kiv

namespace kiv {
namespace {

// The local zone is taken from TZ when the library starts.
TEST(TimeStamp, NowUsesTheLocalZoneOfStartUp) {
  // In the Etc names the sign is reversed: GMT-1 is one hour ahead of UTC, which gives the 3600
  // below. A child process is needed because the zone is read at start-up, too early for this
  // process to change it.
  const std::string command =
      std::string("TZ=Etc/GMT-1 ") + KIV_BINARY_DIR + "/tests/temporal_now";
  FILE* p = ::popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  long before = 0, local = 0, after = 0;
  int offset = -1;
  ASSERT_EQ(std::fscanf(p, "%ld %ld %ld %d", &before, &local, &after, &offset), 4);
  EXPECT_EQ(::pclose(p), 0);
  EXPECT_LE(before + 3600, local);
  EXPECT_LE(local, after + 3600);
  EXPECT_EQ(offset, 0);
}

}  // namespace
}  // namespace kiv

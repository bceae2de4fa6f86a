// Generators as the field types build them in Prepare: decimal, temporal,
// string and vector generators.
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <unicode/unistr.h>

#include "common/generators/date_generator.h"
#include "common/generators/decimal_generator.h"
#include "common/generators/generator_test_util.h"
#include "common/generators/string_generator.h"
#include "common/generators/time_generator.h"
#include "common/generators/vector_generator.h"
#include "common/types/classes/string_type_traits.h"
#include "common/types/classes/ustring_type_traits.h"
#include "common/types/classes/vector_type_traits.h"

namespace kiv {
namespace {

using test::CountNulls;
using test::Draw;
using test::Spec;

// The generator a prepared field built, as G.
template <typename G, typename F>
G& GeneratorOf(F& field) {
  // Prepare has to run first because it creates the generator. The field keeps owning it, so the
  // returned reference must not outlive the field.
  field.Prepare();
  G* g = dynamic_cast<G*>(field.generator.get());
  EXPECT_NE(g, nullptr);
  return *g;
}

TEST(DecimalGenerator, DecimalTextInTheFieldsPrecisionAndScale) {
  DecimalType field("d");
  field.precision = 5;
  field.scale = 2;
  auto& g = GeneratorOf<DecimalFieldGenerator>(field);
  // Ranges hold unscaled integers: precision 5 gives 10^5 - 1 = 99999, which at scale 2 stands for
  // 999.99.
  EXPECT_EQ(g.Ranges(), (std::vector<std::pair<__int128, __int128>>{{-99999, 99999}}));
  // "1000.00" would need six digits, the 7 is not a string and the range has no max, so only
  // 999.99 and 1.5 remain, sorted as 150 and 99999. The null is one more choice beside these two,
  // hence 1/3.
  g.Setup(Spec(R"({"values": ["999.99", "1000.00", "1.5", 7, null], "range": {"min": "1"}})"));
  EXPECT_EQ(g.Values(), (std::vector<__int128>{150, 99999}));
  EXPECT_TRUE(g.Ranges().empty());
  EXPECT_DOUBLE_EQ(*g.NullProbability(), 1.0 / 3);
  // Reversed ends are swapped. At scale 2 the range becomes 0 .. 1000 with both ends included, so
  // 1001 values.
  g.Setup(Spec(R"({"range": {"min": "10", "max": "0"}})"));
  EXPECT_EQ(g.Size(), 1001u);
  for (const auto& v : Draw<__int128>(g, 500)) EXPECT_TRUE(*v >= 0 && *v <= 1000);

  DecimalType wide("w");  // precision 38
  auto& all = GeneratorOf<DecimalFieldGenerator>(wide);
  EXPECT_EQ(all.Ranges().front().second, decimalPow10[38] - 1);
}

TEST(DateGenerator, TextsDomainAndRecordForm) {
  DateType field("day");
  field.nullable = true;
  auto& g = GeneratorOf<DateFieldGenerator>(field);
  // The domain runs from 1970-01-01 to 2199-12-31: 230 years of 365 days plus 56 leap days (2100
  // has none) make 84006. Values count days from 0000-01-01, which puts 1970-01-01 at 719528.
  EXPECT_EQ(g.Size(), 84006u);
  EXPECT_EQ(g.ValueAt(0), 719528u);
  EXPECT_EQ(DateFieldGenerator::Record(g.ValueAt(84005)), (2199u << 16) + (12u << 8) + 31u);
  // The record form of every day of the domain agrees with the calendar.
  date d(1970, 1, 1);
  for (unsigned k = 0; k < 84006; ++k, ++d) {
    const auto [y, m, dd] = d.tuple();
    ASSERT_EQ(DateFieldGenerator::Record(g.ValueAt(k)), (unsigned(y) << 16) + (unsigned(m) << 8) + unsigned(dd)) << k;
  }
  EXPECT_EQ(DateFieldGenerator::Record(0), (1u << 8) + 1u);
  EXPECT_EQ(DateFieldGenerator::Record(59), (2u << 8) + 29u);  // year 0 is a leap year
  EXPECT_EQ(DateFieldGenerator::Record(60), (3u << 8) + 1u);

  // The first two texts miss the domain by one day at either end, and the third element is a
  // number, not a text.
  g.Setup(Spec(R"({"values": ["1969-12-31", "2200-01-01", 20200101]})"));
  EXPECT_EQ(g.Size(), 84006u);  // all dropped: the default range
  // A day past the end of its month rolls over, so February 30 of the leap year 2020 becomes March
  // 1. A time after the date is ignored. The list is sorted, so the second text comes out first.
  g.Setup(Spec(R"({"values": ["2020-02-30", "2020-01-01T10:00"]})"));
  ASSERT_EQ(g.Values().size(), 2u);
  EXPECT_EQ(DateFieldGenerator::Record(g.Values()[0]), (2020u << 16) + (1u << 8) + 1u);
  EXPECT_EQ(DateFieldGenerator::Record(g.Values()[1]), (2020u << 16) + (3u << 8) + 1u);
  // Reversed ends are swapped and both count, which gives the 366 days of a leap year. The range
  // without a max below is dropped, so the default domain returns.
  g.Setup(Spec(R"({"range": {"min": "2020-12-31", "max": "2020-01-01"}})"));
  EXPECT_EQ(g.Size(), 366u);
  g.Setup(Spec(R"({"range": {"min": "2020-01-01"}})"));
  EXPECT_EQ(g.Size(), 84006u);

  // A year that does not fit 16 bits is not wrapped into the domain.
  long days;
  // 67506 - 65536 = 1970, so a year cut to 16 bits would pass as a valid date.
  EXPECT_FALSE(DateFieldGenerator::DaysOf("67506-01-01", "%Y-%m-%d", days));

  // One listed date plus null gives a null probability of 1/2. About 1000 of 2000 draws are null
  // with a standard deviation near 22, so the bounds leave more than six deviations on each side.
  g.Setup(Spec(R"({"values": [null, "2020-01-01"]})"));
  const auto v = Draw<unsigned>(g, 2000);
  for (const auto& x : v) EXPECT_TRUE(!x || *x == (2020u << 16) + (1u << 8) + 1u);
  EXPECT_GT(CountNulls(v), 850);
  EXPECT_LT(CountNulls(v), 1150);
}

TEST(DateTimeGenerator, LastDayOnlyAtMidnight) {
  DateTimeType field("dt");
  auto& g = GeneratorOf<DateTimeFieldGenerator>(field);
  // 84005 days of 86400 seconds give 7258032000, the midnight that starts 2199-12-31. The second
  // listed text below is one second beyond it and is dropped.
  EXPECT_EQ(g.Ranges(), (std::vector<std::pair<long, long>>{{0, 7258032000}}));
  g.Setup(Spec(R"({"values": ["2199-12-31 00:00:00", "2199-12-31 00:00:01", "2020-01-01 12:00:00"]})"));
  EXPECT_EQ(g.Values(), (std::vector<long>{1577880000, 7258032000}));
}

TEST(TimeStampGenerator, InstantsToTheNanosecond) {
  TimeStampType field("ts");
  auto& g = GeneratorOf<TimeStampFieldGenerator>(field);
  g.Setup(Spec(R"({"values": ["2020-01-01 12:00:00.5"]})"));
  for (const auto& v : Draw<TimeStamp>(g, 3)) {
    EXPECT_EQ(v->seconds, 1577880000);
    EXPECT_EQ(v->nanoseconds, 500000000u);
  }
  // The ends are swapped and the range is counted in nanoseconds, both ends included: 750000000 -
  // 250000000 + 1 values.
  g.Setup(Spec(R"({"range": {"min": "2020-01-01 12:00:00.75", "max": "2020-01-01 12:00:00.25"}})"));
  EXPECT_EQ(g.Size(), 500000001u);
  for (const auto& v : Draw<TimeStamp>(g, 200)) {
    EXPECT_EQ(v->seconds, 1577880000);
    EXPECT_TRUE(v->nanoseconds >= 250000000u && v->nanoseconds <= 750000000u);
  }

  TimeStampOffsetType tz("tz");
  tz.format = TypeTraitsOptions::TimeFormat("%Y-%m-%d %H:%M:%S %z");
  auto& o = GeneratorOf<TimeStampOffsetFieldGenerator>(tz);
  // The text's offset is applied when reading: 10:00 at +0200 is 08:00 UTC, or 1577836800 + 28800
  // seconds. The record then carries offset 0, not the offset of the text.
  o.Setup(Spec(R"({"values": ["2020-01-01 10:00:00 +0200"]})"));
  const auto v = Draw<TimeStampOffset>(o, 1);
  EXPECT_EQ(v[0]->seconds, 1577865600);
  EXPECT_EQ(v[0]->nanoseconds, 0u);
  EXPECT_EQ(v[0]->offset, 0);
}

TEST(TimeGenerator, TextsAndRecordForms) {
  TimeType time("t");
  auto& t = GeneratorOf<TimeFieldGenerator>(time);
  EXPECT_EQ(t.Size(), 86400u);
  // 24:00:00 is second 86400, one past the last valid one. The range ends are swapped to 3600 ..
  // 82800, and a listed value inside a range is absorbed by it instead of being kept twice.
  t.Setup(Spec(R"({"values": ["24:00:00", "12:34:56.5", "12:34:56"], "range": {"min": "23:00:00", "max": "01:00:00"}})"));
  EXPECT_EQ(t.Values(), std::vector<long>{});  // 12:34:56 lies in the range
  EXPECT_EQ(t.Ranges(), (std::vector<std::pair<long, long>>{{3600, 82800}}));

  TimeNanoType timeNs("tn");
  auto& tn = GeneratorOf<TimeNanoFieldGenerator>(timeNs);
  tn.Setup(Spec(R"({"values": ["12:34:56.5"]})"));
  const auto n = Draw<TimeNano>(tn, 1);
  EXPECT_EQ(n[0]->seconds, 45296u);
  EXPECT_EQ(n[0]->nanoseconds, 500000000u);

  IntervalType interval("iv");
  auto& iv = GeneratorOf<IntervalFieldGenerator>(interval);
  // The domain is symmetric, -86399 .. 86399 seconds, so it has 2 * 86399 + 1 values.
  EXPECT_EQ(iv.Size(), 172799u);
  // 25:00:00 is outside the domain and minute 60 is rejected rather than carried. The minus sign
  // counts even though the hour is zero, which gives -1800.
  iv.Setup(Spec(R"({"values": ["25:00:00", "-0:30:00", "1:60:00"]})"));
  EXPECT_EQ(iv.Values(), std::vector<long>{-1800});
  EXPECT_EQ(Draw<Interval>(iv, 1)[0]->seconds, -1800);

  IntervalNanoType intervalNs("ivn");
  auto& ivn = GeneratorOf<IntervalNanoFieldGenerator>(intervalNs);
  // The digits after the point are taken as a number of nanoseconds, so .5 yields 5 and .500000000
  // yields 500000000. The text without a fraction adds no value.
  ivn.Setup(Spec(R"({"values": ["0:00:00.5", "0:00:00.500000000", "1:00:00", "-1:00:00.250000000"]})"));
  EXPECT_EQ(ivn.Values(), (std::vector<__int128>{-3600250000000, 5, 500000000}));
  // Both parts of the record carry the sign: -3600250000000 splits into -3600 seconds and
  // -250000000 nanoseconds, not into -3601 and a positive rest.
  const IntervalNano r = IntervalNanoFieldGenerator::ToRecord(-3600250000000);
  EXPECT_EQ(r.seconds, -3600);
  EXPECT_EQ(r.nanoseconds, -250000000);
}

bool Alphanumeric(const std::string& s) {
  // The cast is needed because isalnum is undefined for negative char values other than EOF. An
  // empty string passes.
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

TEST(StringGenerators, ByteStrings) {
  VariableStringTypeTraits text("s", "string");
  text.nullable = true;
  auto& v = GeneratorOf<VariableStringGenerator>(text);
  // Collects the lengths seen, to show that both ends of the default 0 .. 10 are reachable. With
  // so many draws, missing one of eleven equally likely lengths is practically impossible.
  std::set<size_t> lengths;
  for (const auto& s : Draw<std::string>(v, 2000)) {
    if (!s) continue;
    EXPECT_TRUE(Alphanumeric(*s));
    lengths.insert(s->size());
  }
  EXPECT_EQ(lengths, (std::set<size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

  // The underlying integers are lengths, or indexes into the list once a listed string is usable,
  // in which case the length keys no longer matter. Equal ends become a single value. A lone
  // min-length of 20 is paired with the default 10 and swapped, while lengths that are negative or
  // too large are ignored.
  struct Case {
    const char* json;
    std::vector<std::pair<unsigned long, unsigned long>> ranges;
    std::vector<unsigned long> values;
  } cases[] = {
      {R"({"min-length": 3, "max-length": 3})", {}, {3}},
      {R"({"min-length": 20})", {{10, 20}}, {}},
      {R"({"max-length": 2000000})", {{0, 10}}, {}},
      {R"({"max-length": 1048576, "min-length": -1})", {{0, 1048576}}, {}},
      {R"({"values": ["ab"], "min-length": 100})", {}, {0}},
      {R"({"values": ["a", "b", 1, "c"]})", {{0, 2}}, {}},
  };
  for (const Case& c : cases) {
    v.Setup(Spec(c.json));
    EXPECT_EQ(v.Ranges(), c.ranges) << c.json;
    EXPECT_EQ(v.Values(), c.values) << c.json;
  }
  v.Setup(Spec(R"({"values": [null, "x"]})"));
  const auto halves = Draw<std::string>(v, 2000);
  for (const auto& s : halves) EXPECT_TRUE(!s || *s == "x");
  EXPECT_GT(CountNulls(halves), 850);
  EXPECT_LT(CountNulls(halves), 1150);

  FixedStringTypeTraits fixed("f", "string", 2);
  auto& f = GeneratorOf<FixedStringGenerator>(fixed);
  // A listed string must have exactly the field's length, so "abc" is dropped and "ab" is the only
  // choice.
  f.Setup(Spec(R"({"values": ["ab", "abc"]})"));
  for (const auto& s : Draw<std::string>(f, 50)) EXPECT_TRUE(!s || *s == "ab");
  // Without a UTF-8 locale the length counts bytes, and the two accented letters take four.
  // Nothing listed fits, so random strings of length 2 are drawn instead.
  f.Setup(Spec(R"({"values": ["abc", "\u00e9\u00e9"]})"));
  for (const auto& s : Draw<std::string>(f, 50)) EXPECT_TRUE(!s || (s->size() == 2 && Alphanumeric(*s)));

  // Under a UTF-8 locale string(n) counts characters.
  FixedStringTypeTraits utf8("u", "string", 2);
  utf8.SetLocale(Locale(std::nullopt, std::string("UTF-8")));
  auto& u = GeneratorOf<FixedStringGenerator>(utf8);
  // The first text is two characters in three bytes and now fits, while the single accented letter
  // is too short.
  u.Setup(Spec(R"({"values": ["\u00e9x", "ab", "\u00e9"]})"));
  std::set<std::string> seen;
  for (const auto& s : Draw<std::string>(u, 200))
    if (s) seen.insert(*s);
  EXPECT_EQ(seen, (std::set<std::string>{"ab", "\xc3\xa9x"}));
}

TEST(StringGenerators, UnicodeStrings) {
  UnicodeStringTypeTraits fixed("u", "ustring", 3);
  auto& f = GeneratorOf<FixedUnicodeStringGenerator>(fixed);
  // The explicit null probability of 0 keeps nulls out, so the draws can be dereferenced. The
  // second text has two characters instead of three and is dropped.
  f.Setup(Spec(R"({"values": ["\u00e4\u00f6\u00fc", "a\u00e9"], "null": 0})"));
  for (const auto& s : Draw<icu::UnicodeString>(f, 20)) EXPECT_EQ(*s, icu::UnicodeString(u"äöü"));

  // Exemplar characters outside the BMP come as well-formed surrogate pairs.
  UnicodeStringTypeTraits chakma("c", "ustring", 4);
  chakma.locale = Locale(std::string("ccp"));
  auto& c = GeneratorOf<FixedUnicodeStringGenerator>(chakma);
  int pairs = 0;
  for (const auto& s : Draw<icu::UnicodeString>(c, 100)) {
    if (!s) continue;
    EXPECT_EQ(s->countChar32(), 4);
    EXPECT_FALSE(s->isBogus());
    // length() counts UTF-16 units and countChar32() counts characters, so a length above 4 means
    // that the string holds at least one surrogate pair.
    pairs += s->length() > 4;
    for (int32_t i = 0; i < s->length(); ++i) {
      const char16_t unit = s->charAt(i);
      // The increment steps over the trail unit of a pair, so a trail unit met at the top of the
      // loop is a stray one. The && keeps the index from moving past the end.
      if (U16_IS_LEAD(unit)) EXPECT_TRUE(i + 1 < s->length() && U16_IS_TRAIL(s->charAt(++i)));
      else EXPECT_FALSE(U16_IS_TRAIL(unit));
    }
  }
  EXPECT_GT(pairs, 50);

  UnicodeStringTypeTraits variable("v", "ustring", std::nullopt);
  auto& v = GeneratorOf<VariableUnicodeStringGenerator>(variable);
  EXPECT_FALSE(v.Alphabet().empty());
  // Lengths of unicode strings count code points too, whatever number of UTF-16 units they take.
  v.Setup(Spec(R"({"min-length": 5, "max-length": 5, "null": 0})"));
  for (const auto& s : Draw<icu::UnicodeString>(v, 50)) EXPECT_EQ(s->countChar32(), 5);
}

TEST(VectorGenerator, ElementCounts) {
  VectorTypeTraits vec("v", "vector");
  vec.SetElement(std::make_unique<VariableStringTypeTraits>("", "string"));
  auto& g = GeneratorOf<VectorGenerator<unsigned long>>(vec);
  using R = std::vector<std::pair<unsigned long, unsigned long>>;
  EXPECT_EQ(g.Ranges(), (R{{0, 10}}));
  // A count of 1000000000 is accepted but 2000000000 is ignored. The keys "values" and "range"
  // have no effect here, nor does a count given as a string.
  struct Case {
    const char* json;
    R ranges;
    std::vector<unsigned long> values;
  } cases[] = {
      {R"({"min-elements": 5, "max-elements": 5})", {}, {5}},
      {R"({"min-elements": 20})", {{10, 20}}, {}},
      {R"({"max-elements": 2000000000})", {{0, 10}}, {}},
      {R"({"min-elements": 1000000000, "max-elements": 1000000000})", {}, {1000000000}},
      {R"({"values": [3], "range": {"min": 1, "max": 2}, "min-elements": "4"})", {{0, 10}}, {}},
  };
  for (const Case& c : cases) {
    // Only the lists are compared and no vector is drawn, so the huge count costs no memory.
    g.Setup(Spec(c.json));
    EXPECT_EQ(g.Ranges(), c.ranges) << c.json;
    EXPECT_EQ(g.Values(), c.values) << c.json;
  }
}

}  // namespace
}  // namespace kiv

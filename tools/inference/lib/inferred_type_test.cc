/*
 * Pins down the rules by which texts and JSON-like values get a type, and by which types and
 * member orders from several objects are combined. Small builders make the type values by hand,
 * and most tests then walk a table of inputs and expected results, naming the failing entry by its
 * text or index. MergeTypes takes the source first and changes its second argument in place.
 * Classification reads the global g_InferenceSettings, so tests that depend on it set it before
 * their first call.
 */
#include "tools/inference/lib/inferred_type.h"

#include <gtest/gtest.h>

#include "tools/inference/lib/definition_builder.h"

namespace kiv {
namespace {

// Precision counts the digits on both sides of the separator and scale those after it, so Dec(3,
// 1, '.') has two digits before the point. Passing {} for sep means that no separator was seen.
InferredType Dec(uint64_t precision, uint64_t scale, std::optional<char> sep) {
  return {InferredDecimal{precision, scale, sep}};
}
InferredType Str() { return {std::string()}; }
// The vector holds at most one type, the merged one of all elements; Vec({}) is an array whose
// element type is still unknown.
InferredType Vec(std::vector<InferredType> element) { return {InferredVector{std::move(element)}}; }
// Gives the type that a single object with these members would have. Names must differ: emplace
// ignores a repeated name, while the sequence would still list it twice.
InferredType Struct(std::vector<std::pair<std::string, InferredType>> members) {
  InferredStruct s;
  MemberSequence names;
  for (auto& [name, type] : members) {
    InferredField field;
    // Taken before the emplace below, so the first member gets 0 and the next 1.
    field.order = s.fields.size();
    field.type = type;
    // Counts the objects in which the member had a value other than null, here one at most.
    field.valued = type.kind() == Kind::Null ? 0 : 1;
    s.fields.emplace(name, field);
    names.push_back(name);
  }
  s.sequences.insert(names);
  s.objects = 1;
  return {s};
}

TEST(ClassifyString, DetectorChain) {
  // The settings are global to the process, so the defaults are put back before the table relies
  // on them.
  g_InferenceSettings = InferenceSettings();
  struct Case {
    const char* text;
    Kind kind;
  };
  const Case cases[] = {
      {"123", Kind::Decimal},
      {"", Kind::String},
      {"-", Kind::String},
      {".", Kind::String},
      {"-.", Kind::String},
      {"1.2.3", Kind::String},
      {"2024-01-31T10:00:00", Kind::TimeStamp},  // no offset: the local form
      {"2024-01-31T10:00:00.25", Kind::TimeStamp},
      {"2024-01-31T10:00:00 x", Kind::Date},
      {"00042", Kind::String},
      {"-01.5", Kind::String},
      {"+5", Kind::String},
      {"0", Kind::Decimal},
      {"-0.5", Kind::Decimal},
      {"+1:02:03", Kind::String},
      {"2024-01-31 10:00:00.5", Kind::DateTime},
      {"2024-01-31T10:00:00+01:00", Kind::TimeStamp},
      {"2024-02-31T10:00:00+01:00", Kind::Date},  // no such day for the zone library
      {"2024-13-01", Kind::String},
      {"10:00:00", Kind::Time},
      {"10:00:00.123", Kind::TimeNano},
      {"25:00:00", Kind::Interval},
      {"-1:00:00", Kind::Interval},
      {"123:04:05", Kind::Interval},
      {"123:04:05.5", Kind::IntervalNano},
      {"1:02:03 x", Kind::String},  // nothing may follow the seconds
      {"596523:00:00", Kind::String},
      {"1:60:00", Kind::String},
      {"hello", Kind::String},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyString(c.text).kind(), c.kind) << c.text;
  EXPECT_EQ(std::get<std::string>(ClassifyString("hello").value), "hello");
  EXPECT_TRUE(std::get<TimeStampKind>(ClassifyString("2024-01-31T10:00:00").value).local);
  EXPECT_FALSE(std::get<TimeStampKind>(ClassifyString("2024-01-31T10:00:00+01:00").value).local);

  // A UTC offset other than 0, which the timestamp read loses, is kept with
  // where it starts.
  const auto offset = [](const char* text) {
    // Must stay a named variable, as d refers into it.
    const InferredType type = ClassifyString(text);
    const DroppedText& d = std::get<TimeStampKind>(type.value).offset;
    // The kept text may begin before the offset; d.kept is the index at which the offset starts,
    // so substr leaves just "+01:00". "-" stands for no offset kept.
    return d.length == 0 ? std::string("-") : std::string(d.text, d.length).substr(d.kept);
  };
  EXPECT_EQ(offset("2024-01-31T10:00:00+01:00"), "+01:00");
  EXPECT_EQ(offset("2024-01-31T10:00:00.5-05:30"), "-05:30");
  EXPECT_EQ(offset("2024-01-31T10:00:00+0100"), "+0100");
  EXPECT_EQ(offset("2024-01-31T10:00:00Z"), "-");
  EXPECT_EQ(offset("2024-01-31T10:00:00+00:00"), "-");
  EXPECT_EQ(offset("2024-01-31T10:00:00"), "-");
}

TEST(ClassifyString, PatternsFromTheSettings) {
  g_InferenceSettings = InferenceSettings();
  // The pattern replaces the default rather than adding to it, so the year-first date on the
  // second check falls through to a string.
  g_InferenceSettings.datePattern = "%d.%m.%Y";
  EXPECT_EQ(ClassifyString("31.01.2024").kind(), Kind::Date);
  EXPECT_EQ(ClassifyString("2024-01-31").kind(), Kind::String);
  // A datetime pattern that takes the T form comes before the local timestamp.
  g_InferenceSettings = InferenceSettings();
  g_InferenceSettings.dateTimePattern = "%Y-%m-%dT%H:%M:%S";
  EXPECT_EQ(ClassifyString("2024-01-31T10:00:00").kind(), Kind::DateTime);
  // Later tests in the same process would otherwise classify with the pattern set above.
  g_InferenceSettings = InferenceSettings();
}

TEST(ParseDecimalText, Digits) {
  struct Case {
    const char* text;
    std::optional<InferredDecimal> expected;
  };
  // A lone zero before the separator and trailing zeros after it do not count, but a zero right
  // after the separator does: "0.50" gives {1, 1}, "0.05" gives {2, 2}. A comma is a decimal
  // separator too, so "1,000" is 1 with an empty fraction, yet the comma is remembered. Extra
  // leading zeros make the text no decimal.
  const Case cases[] = {
      {"123", InferredDecimal{3, 0, std::nullopt}},
      {"0", InferredDecimal{0, 0, std::nullopt}},
      {"0.50", InferredDecimal{1, 1, '.'}},
      {"1,000", InferredDecimal{1, 0, ','}},
      {"-7.250", InferredDecimal{3, 2, '.'}},
      {"-007.250", std::nullopt},
      {"00", std::nullopt},
      {"0.05", InferredDecimal{2, 2, '.'}},
      {".5", InferredDecimal{1, 1, '.'}},
      {"5.", InferredDecimal{1, 0, '.'}},
      {"", std::nullopt},
      {"-", std::nullopt},
      {",", std::nullopt},
      {"1e5", std::nullopt},
      {"+1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDecimalText(c.text), c.expected) << c.text;
}

TEST(MergeTypes, Table) {
  const InferredType null, uchar{static_cast<unsigned char>(1)}, i{int32_t{1}}, l{int64_t{1}},
      ul{uint64_t{1}}, d{1.0}, date{DateKind{}}, time{TimeKind{}},
      str = Str(), zoned{TimeStampKind{false}}, local{TimeStampKind{true}};
  struct Case {
    // The destination comes first here, the reverse of the argument order of MergeTypes.
    InferredType dst, src;
    std::optional<Kind> result;  // none: "Incompatible types."
  };
  // Numbers widen in either direction, null gives way to the other type, and two differing text
  // kinds fall back to a string. A boolean (UChar) does not merge with a number, nor a number with
  // a text kind.
  const Case cases[] = {
      {i, l, Kind::Long},
      {l, i, Kind::Long},
      {l, ul, Kind::ULong},
      {i, d, Kind::Double},
      {d, i, Kind::Double},
      {uchar, uchar, Kind::UChar},
      {uchar, i, std::nullopt},
      {i, uchar, std::nullopt},
      {null, i, Kind::Int},
      {i, null, Kind::Int},
      {null, null, Kind::Null},
      {str, null, Kind::String},
      {date, date, Kind::Date},
      {date, time, Kind::String},
      {local, local, Kind::TimeStamp},
      {zoned, local, Kind::String},
      {local, zoned, Kind::String},
      {Dec(1, 0, {}), date, Kind::String},
      {date, Dec(1, 0, {}), Kind::String},
      {Dec(1, 0, '.'), Dec(1, 0, ','), Kind::String},
      {str, date, Kind::String},
      {date, str, Kind::String},
      {i, Dec(1, 0, {}), std::nullopt},
      {Dec(1, 0, {}), i, std::nullopt},
      {i, str, std::nullopt},
      {str, i, std::nullopt},
      {date, i, std::nullopt},
      {str, uchar, std::nullopt},
      {Struct({{"a", i}}), Vec({}), std::nullopt},
      {Vec({}), Struct({{"a", i}}), std::nullopt},
      {Vec({}), Vec({i}), Kind::Vector},
      {Vec({i}), Vec({}), Kind::Vector},
      {Vec({i}), Vec({str}), std::nullopt},
  };
  for (size_t n = 0; n < std::size(cases); ++n) {
    // A copy, since the merge changes its destination and the table is const.
    InferredType dst = cases[n].dst;
    if (!cases[n].result) {
      EXPECT_THROW(
          {
            try {
              MergeTypes(cases[n].src, dst);
            } catch (const ValueError& e) {
              EXPECT_STREQ(e.what(), "Incompatible types.");
              // Thrown again after the message check, because EXPECT_THROW has to see the
              // exception itself.
              throw;
            }
          },
          ValueError)
          << "case " << n;
      continue;
    }
    MergeTypes(cases[n].src, dst);
    EXPECT_EQ(dst.kind(), *cases[n].result) << "case " << n;
  }
}

TEST(MergeTypes, DecimalsAndVectorsToAnyDepth) {
  InferredType dst = Dec(3, 1, '.');
  MergeTypes(Dec(5, 0, std::nullopt), dst);
  // Digits before the point and scale are each maximized on their own: max(3-1, 5-0) = 5 and
  // max(1, 0) = 1, so precision is 6, more than either input has.
  EXPECT_EQ(std::get<InferredDecimal>(dst.value), (InferredDecimal{6, 1, '.'}));

  dst = Dec(2, 0, std::nullopt);
  MergeTypes(Dec(4, 3, ','), dst);
  EXPECT_EQ(std::get<InferredDecimal>(dst.value), (InferredDecimal{5, 3, ','}));

  dst = Vec({Vec({InferredType{int32_t{1}}})});
  MergeTypes(Vec({Vec({InferredType{1.5}})}), dst);
  // Refers into dst, so it must not be used once dst is assigned again below.
  const InferredType& inner = std::get<InferredVector>(dst.value).element.front();
  EXPECT_EQ(std::get<InferredVector>(inner.value).element.front().kind(), Kind::Double);

  // A null element seen in either array stays known.
  InferredType withNull = Vec({InferredType{int32_t{1}}});
  std::get<InferredVector>(withNull.value).nullElement = true;
  dst = Vec({InferredType{int32_t{2}}});
  MergeTypes(withNull, dst);
  EXPECT_TRUE(std::get<InferredVector>(dst.value).nullElement);
  // An empty array brings no element type and must not clear the flag either.
  MergeTypes(Vec({}), dst);
  EXPECT_TRUE(std::get<InferredVector>(dst.value).nullElement);
}

TEST(MergeInferredStruct, OrderAndSequences) {
  const InferredType i{int32_t{1}};
  InferredType dst = Struct({{"a", i}, {"b", i}});
  MergeTypes(Struct({{"b", InferredType{int64_t{1}}}, {"c", i}}), dst);
  // A reference, so it also shows the third object merged further down.
  const InferredStruct& s = std::get<InferredStruct>(dst.value);
  const std::vector<OrderedField> fields = FieldsInFirstSeenOrder(s);
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0].name, "a");
  EXPECT_EQ(fields[1].name, "b");
  EXPECT_EQ(fields[1].type.kind(), Kind::Long);
  EXPECT_EQ(fields[2].name, "c");
  // c was second in its own object but is the third name known to the destination, hence order 2.
  EXPECT_EQ(fields[2].order, 2u);
  EXPECT_EQ(s.sequences, (SequenceSet{{"a", "b"}, {"b", "c"}}));
  // Two objects, a member named in both only where it had a value in both.
  EXPECT_EQ(s.objects, 2u);
  EXPECT_EQ(std::vector<uint64_t>({fields[0].valued, fields[1].valued, fields[2].valued}),
            (std::vector<uint64_t>{1, 2, 1}));
  // The null adds to the object count but not to a's valued count, which stays at 1.
  MergeTypes(Struct({{"a", InferredType{NullKind{}}}, {"b", i}, {"c", i}}), dst);
  EXPECT_EQ(FieldsInFirstSeenOrder(s).front().valued, 1u);
  EXPECT_EQ(s.objects, 3u);

  // First-seen order, not name order; an identical sequence is kept once.
  InferredType empty{InferredStruct{}};
  MergeTypes(Struct({{"b", i}, {"a", i}}), empty);
  MergeTypes(Struct({{"b", i}, {"a", i}}), empty);
  const InferredStruct& e = std::get<InferredStruct>(empty.value);
  EXPECT_EQ(FieldsInFirstSeenOrder(e).front().name, "b");
  EXPECT_EQ(e.sequences.size(), 1u);
}

TEST(OrderMembers, Table) {
  using R = MemberOrder::Result;
  struct Case {
    SequenceSet sequences;
    R result;
    std::vector<std::string> placed;
    std::vector<std::string> ready;
    std::string last;
  };
  // A member can be placed once all that precede it in some sequence are placed. One candidate is
  // placed, several make the order ambiguous, and none while members remain is a conflict. With
  // {a, c} and {a, b, c}, c waits for b, which gives a, b, c. In the final case x is placed, then
  // y and z wait for each other.
  const Case cases[] = {
      {{{"a", "b"}, {"b", "a"}}, R::Conflicting, {}, {}, ""},
      {{{"a", "b"}, {"a", "c"}}, R::Ambiguous, {"a"}, {"b", "c"}, "a"},
      {{{"b"}, {"a"}}, R::Ambiguous, {}, {"a", "b"}, ""},
      {{{"a", "c"}, {"a", "b", "c"}}, R::Placed, {"a", "b", "c"}, {}, "c"},
      {{{"a", "b", "a"}}, R::Conflicting, {}, {}, ""},
      {{{"x", "a", "b"}, {"b", "c"}}, R::Placed, {"x", "a", "b", "c"}, {}, "c"},
      {{{"x", "y"}, {"y", "z"}, {"z", "y"}}, R::Conflicting, {"x"}, {}, "x"},
  };
  for (size_t n = 0; n < std::size(cases); ++n) {
    const MemberOrder order = OrderMembers(cases[n].sequences);
    EXPECT_EQ(order.result, cases[n].result) << "case " << n;
    EXPECT_EQ(order.placed, cases[n].placed) << "case " << n;
    EXPECT_EQ(order.ready, cases[n].ready) << "case " << n;
    EXPECT_EQ(order.lastPlaced, cases[n].last) << "case " << n;
  }
}

}  // namespace
}  // namespace kiv

/*
 * Tests the field class lookup and the visitor built on it. They check that parsed fields, the
 * class list and the enum share one order, that a visit passes the exact class with the field's
 * constness, that classes outside the list are refused, and that keywords match only as whole,
 * case-sensitive words.
 */
#include "common/types/classes/field_visitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/definitions/type_traits_parser.h"
#include "testing/test_field.h"

namespace kiv {
namespace {

// One field of every type keyword, in the order of the list.
const char* const kEveryClass =
    "a char\nb uchar\nc short\nd ushort\ne int\nf uint\ng long\nh ulong\ni int128\n"
    "j uint128\nk float\nl double\nm decimal(10,2)\nn date\no datetime\np timestamp\n"
    "q timestamp_tz\nr time\ns time_ns\nt interval\nu interval_ns\nv string(4)\nw string\n"
    "x ustring\ny struct\n  z int\nv2 vector\n  int\n";

struct Listed {
  FieldClass kind;
  const char* keyword;
};

// Expands the class list itself, so the expected values follow any change to it; kEveryClass is
// written by hand and has to be extended along with it.
std::vector<Listed> ListedClasses() {
  std::vector<Listed> listed;
#define KIV_LISTED(Class, Name, keyword) listed.push_back({FieldClass::Name, keyword});
  KIV_FIELD_CLASSES(KIV_LISTED)
#undef KIV_LISTED
  return listed;
}

TEST(FieldVisitor, ParsedFieldsHaveTheClassOfTheirKeyword) {
  TypeTraitsCollection fields;
  ASSERT_EQ(TypeTraitsParser::ParseFields(kEveryClass, fields), std::nullopt);
  const std::vector<Listed> listed = ListedClasses();
  ASSERT_EQ(fields.size(), listed.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    const TypeTraits& field = *fields[i];
    FieldClass kind;
    ASSERT_TRUE(ExactFieldClass(field, kind)) << field.name;
    EXPECT_EQ(kind, listed[i].kind) << field.name;
    // Pins the enum value to the list position, which ExactFieldClass depends on when it casts a
    // table index to FieldClass.
    EXPECT_EQ(static_cast<size_t>(kind), i) << field.name;
    EXPECT_EQ(field.typeName, listed[i].keyword) << field.name;
    EXPECT_TRUE(IsFieldClassKeyword(field.typeName)) << field.name;
  }
}

TEST(FieldVisitor, VisitsTheExactClassWithItsConstness) {
  IntegralTypeTraits<int> plain("i");
  TypeTraits& field = plain;
  const TypeTraits& constField = plain;
  // The result tells which overload was chosen: 1 for a mutable field, 2 for a const one. The
  // TypeTraits overload is needed to compile, since VisitFieldClass instantiates the visitor for
  // every class in the list.
  auto kinds = Overloaded{
      [](IntegralTypeTraits<int>&) { return 1; },
      [](const IntegralTypeTraits<int>&) { return 2; },
      [](const TypeTraits&) { return 3; },
  };
  int seen = 0;
  EXPECT_TRUE(VisitFieldClass(field, [&](auto& f) { seen = kinds(f); }));
  EXPECT_EQ(seen, 1);
  EXPECT_TRUE(VisitFieldClass(constField, [&](auto& f) { seen = kinds(f); }));
  EXPECT_EQ(seen, 2);
}

// A class derived from a listed one, or any other class, is none of the list.
class DerivedDate : public DateType {
 public:
  using DateType::DateType;
};

TEST(FieldVisitor, OtherClassesAreNotVisited) {
  DerivedDate derived("d");
  testing::TestIntField other;
  for (const TypeTraits* field :
       {static_cast<const TypeTraits*>(&derived), static_cast<const TypeTraits*>(&other)}) {
    // Catches a visitor that is called although the result is false.
    bool visited = false;
    EXPECT_FALSE(VisitFieldClass(*field, [&](const auto&) { visited = true; }));
    EXPECT_FALSE(visited);
    FieldClass kind;
    EXPECT_FALSE(ExactFieldClass(*field, kind));
  }
}

TEST(FieldVisitor, ValueClassOfKeyword) {
  // The string, ustring and struct keywords belong to field classes but not to fixed-size value
  // classes, so they give nothing here. The last three entries show that case and trailing blanks
  // are not forgiven and that an empty word matches nothing.
  const std::pair<const char*, std::optional<FieldClass>> cases[] = {
      {"char", FieldClass::Int8},
      {"uint128", FieldClass::UInt128},
      {"decimal", FieldClass::Decimal},
      {"timestamp_tz", FieldClass::TimeStampOffset},
      {"interval_ns", FieldClass::IntervalNano},
      {"string", std::nullopt},
      {"ustring", std::nullopt},
      {"struct", std::nullopt},
      {"Int", std::nullopt},
      {"int ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [word, expected] : cases) {
    std::optional<FieldClass> found;
    const bool known = WithValueClass(word, [&]<typename C>(std::type_identity<C>) {
      // Building a real field of the class found lets ExactFieldClass confirm that the keyword led
      // to the right type.
      const C field("f");
      FieldClass kind;
      if (ExactFieldClass(field, kind)) found = kind;
    });
    EXPECT_EQ(known, expected.has_value()) << word;
    EXPECT_EQ(found, expected) << word;
  }
  for (const char* word : {"Int", "int ", "", "strings", "vectors"})
    EXPECT_FALSE(IsFieldClassKeyword(word)) << word;
}

}  // namespace
}  // namespace kiv

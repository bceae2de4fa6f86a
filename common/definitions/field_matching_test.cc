/*
 * Checks how fields of two small definitions are paired for comparing and for assigning. The
 * definitions are parsed from text, and the slot arrays stay filled with null, since the results
 * are judged by slot address alone. Captured stderr shows which matches were logged, so Boot has
 * to run before the matching calls.
 */
#include <gtest/gtest.h>

#include "common/definitions/field_matching.h"
#include "common/definitions/type_traits_parser.h"
#include "common/runtime/boot.h"

namespace kiv {
namespace {

TypeTraitsCollection parse(const char* text) {
  TypeTraitsCollection fields;
  EXPECT_EQ(TypeTraitsParser::ParseFields(text, fields), std::nullopt) << text;
  return fields;
}

TEST(FieldMatching, CompareAndAssignByName) {
  Boot("field_matching_test");
  const TypeTraitsCollection left = parse("a string\nname string\nb string");
  // The shared names stand at other positions than on the left, so pairing by index would fail.
  // Only `a` is nullable here, which does not hinder comparing.
  const TypeTraitsCollection right = parse("name string\nx string\na string null");
  std::vector<void*> leftObjects(3), rightObjects(3);

  SlotPairs leftPairs, rightPairs;
  testing::internal::CaptureStderr();
  FindAutoCompareFields(left, right, leftObjects, rightObjects, leftPairs, rightPairs);
  std::string log = testing::internal::GetCapturedStderr();
  ASSERT_EQ(leftPairs.size(), 3u);
  EXPECT_EQ(leftPairs[0], std::make_pair(&leftObjects[0], &rightObjects[2]));
  EXPECT_EQ(leftPairs[1], std::make_pair(&leftObjects[1], &rightObjects[0]));
  EXPECT_EQ(leftPairs[2].second, nullptr);
  ASSERT_EQ(rightPairs.size(), 3u);
  EXPECT_EQ(rightPairs[1].second, nullptr);
  EXPECT_NE(log.find("|INFO|auto-compare fields|'a', 'name'|"), std::string::npos) << log;

  // A nullable source cannot hand its value to a field that is not nullable.
  SlotPairs assigned;
  testing::internal::CaptureStderr();
  FindAutoAssignFields(right, left, rightObjects, leftObjects, assigned, "auto-map fields (right)");
  log = testing::internal::GetCapturedStderr();
  ASSERT_EQ(assigned.size(), 3u);
  EXPECT_EQ(assigned[0].second, &leftObjects[1]);
  EXPECT_EQ(assigned[2].second, nullptr);
  EXPECT_NE(log.find("|INFO|auto-map fields (right)|'name'|"), std::string::npos) << log;

  std::vector<std::optional<unsigned long>> positions;
  testing::internal::CaptureStderr();
  // No name is shared, so the log stays empty, yet there is still one valueless position for each
  // of the three source fields.
  FindAutoAssignFields(left, parse("q string"), positions, "auto-map fields");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(positions, (std::vector<std::optional<unsigned long>>(3)));
}

}  // namespace
}  // namespace kiv

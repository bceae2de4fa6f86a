/*
 * Checks that the factories reuse pooled objects and clear them. The test draws one object of
 * several kinds, leaves a non-default value in each, recycles and draws again, expecting the same
 * address with default contents. Within a type the draws must come in the same order both times.
 */
#include "common/functions/calling_forms.h"

#include <gtest/gtest.h>

#include "common/runtime/temporal/temporal.h"
#include "common/runtime/values/decimal.h"
#include "testing/functions_support.h"

namespace kiv {
namespace {

using testing::CacheScope;

TEST(CallingForms, FactoriesHandOutResetPooledObjects) {
  CacheScope scope;
  timestamp* t = __detail::create_object<timestamp>();
  *t = timestamp::from_epoch_time(1700000000, 5);
  std::string* s = __detail::create_object<std::string>();
  *s = "left over";
  icu::UnicodeString* u = __detail::create_object<icu::UnicodeString>();
  // Bogus is ICU's state for an invalid string, and isEmpty is true for it as well, so the later
  // check needs isBogus to prove a real reset.
  u->setToBogus();
  decimal* d = __detail::create_object<decimal>();
  *d = decimal(12345L, 2);
  long* n = __detail::create_object<long>();
  *n = 7;
  void** members = __detail::create_struct(3);
  // Leaves a stale pointer behind that the second create_struct(3) has to null.
  members[1] = n;
  std::vector<void*>* v = __detail::create_vector();
  v->push_back(s);
  scope.cache.Recycle();

  EXPECT_EQ(__detail::create_object<timestamp>(), t);
  EXPECT_EQ(t->to_string(), timestamp().to_string());
  EXPECT_EQ(t->epoch_time(), 0);
  EXPECT_EQ(t->nanosecond(), 0u);
  EXPECT_EQ(__detail::create_object<std::string>(), s);
  EXPECT_TRUE(s->empty());
  EXPECT_EQ(__detail::create_object<icu::UnicodeString>(), u);
  EXPECT_FALSE(u->isBogus());
  EXPECT_TRUE(u->isEmpty());
  EXPECT_EQ(__detail::create_object<decimal>(), d);
  EXPECT_EQ(d->get_value(), 0);
  EXPECT_EQ(d->get_scale(), 0);
  EXPECT_EQ(*__detail::create_object<long>(), 0);
  void** again = __detail::create_struct(3);
  EXPECT_EQ(again, members);
  EXPECT_EQ(again[1], nullptr);
  EXPECT_EQ(__detail::create_vector(), v);
  EXPECT_TRUE(v->empty());
  // Even an array without members has an address, so null cannot be mistaken for an empty struct.
  EXPECT_NE(__detail::create_struct(0), nullptr);
  EXPECT_EQ(__detail::create_object<interval>()->to_string(), "0:00:00");
  EXPECT_EQ(__detail::create_object<date>()->to_string(), "1970-01-01");
}

}  // namespace
}  // namespace kiv

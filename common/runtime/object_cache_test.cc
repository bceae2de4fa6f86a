/*
 * Checks the reuse rules of the cache by comparing addresses and contents before and after
 * Recycle. Each test builds its own local caches, so the process-wide one plays no part and pool
 * positions start at zero. The expected addresses rest on order: after a Recycle the first request
 * of a type or length must return the first object handed out before it. Values are changed in
 * between, so that a kept object can be told from a reset one.
 */
#include "common/runtime/object_cache.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/unistr.h>

namespace {

// Non-zero defaults let a reset through Point{} be told apart from zeroed memory.
struct Point {
  long x = 1;
  long y = 2;
};

TEST(ObjectCache, PoolsHandOutTheSameObjectsAfterRecycle) {
  kiv::ObjectCache cache;
  int* a = cache.Get<int, false>();
  int* b = cache.Get<int, false>();
  EXPECT_NE(a, b);
  EXPECT_EQ(*a, 0);
  *a = 10;
  *b = 20;
  // Pools are per type: a long does not come from the int pool.
  long* l = cache.Get<long>();
  EXPECT_NE(static_cast<void*>(l), static_cast<void*>(a));
  EXPECT_NE(static_cast<void*>(l), static_cast<void*>(b));
  cache.Recycle();
  EXPECT_EQ(cache.Get<int>(), a);
  EXPECT_EQ(cache.Get<int>(), b);
  EXPECT_EQ(*a, 10);
  EXPECT_EQ(*b, 20);
  // Both pooled ints are out again, so a third request has to create a new one.
  int* c = cache.Get<int>();
  EXPECT_NE(c, a);
  EXPECT_NE(c, b);
  EXPECT_EQ(cache.Get<long>(), l);
}

TEST(ObjectCache, ResetGivesTheDefaultValue) {
  kiv::ObjectCache cache;
  std::string* s = cache.Get<std::string, true>();
  s->assign(100, 'x');
  const size_t capacity = s->capacity();
  Point* p = cache.Get<Point>();
  EXPECT_EQ(p->x, 1);
  p->x = 9;
  icu::UnicodeString* u = cache.Get<icu::UnicodeString>();
  // A bogus string holds no valid text; the reset below goes through remove(), which makes it
  // valid and empty.
  u->setToBogus();
  double* d = cache.Get<double>();
  *d = 1.5;
  cache.Recycle();
  // The extra parentheses keep the comma of the template arguments from splitting the macro's
  // arguments.
  EXPECT_EQ((cache.Get<std::string, true>()), s);
  EXPECT_TRUE(s->empty());
  EXPECT_EQ(s->capacity(), capacity);
  EXPECT_EQ((cache.Get<Point, false>()), p);
  EXPECT_EQ(p->x, 9);
  cache.Recycle();
  EXPECT_EQ((cache.Get<Point, true>()), p);
  EXPECT_EQ(p->x, 1);
  EXPECT_EQ((cache.Get<icu::UnicodeString, true>()), u);
  EXPECT_FALSE(u->isBogus());
  EXPECT_TRUE(u->isEmpty());
  EXPECT_EQ((cache.Get<double, true>()), d);
  EXPECT_EQ(*d, 0.0);
}

TEST(ObjectCache, Vectors) {
  kiv::ObjectCache cache;
  int marks[5];
  std::vector<void*>* five = cache.GetVector(5);
  ASSERT_EQ(five->size(), 5u);
  for (void* e : *five) EXPECT_EQ(e, nullptr);
  for (int i = 0; i < 5; ++i) (*five)[i] = &marks[i];
  std::vector<void*>* one = cache.GetVector(1);
  (*one)[0] = &marks[0];
  cache.Recycle();
  // Cut from 5 to 3, keeping the first three pointers.
  EXPECT_EQ(cache.GetVector(3), five);
  EXPECT_EQ(*five, (std::vector<void*>{&marks[0], &marks[1], &marks[2]}));
  // Grown from 1 to 3 with null pointers.
  EXPECT_EQ(cache.GetVector(3), one);
  EXPECT_EQ(*one, (std::vector<void*>{&marks[0], nullptr, nullptr}));
  EXPECT_NE(cache.GetVector(0), nullptr);
}

TEST(ObjectCache, StructArrays) {
  kiv::ObjectCache cache;
  int member;
  void** two = cache.GetStruct(2, true);
  void** three = cache.GetStruct(3, true);
  EXPECT_NE(two, three);
  EXPECT_EQ(two[0], nullptr);
  EXPECT_EQ(two[1], nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(three[i], nullptr);
  two[0] = &member;
  two[1] = &member;
  // The first array of length 2 is still out, so this one is new.
  void** second = cache.GetStruct(2);
  EXPECT_NE(second, two);
  cache.Recycle();
  // Without zero the first array comes back with its pointers.
  EXPECT_EQ(cache.GetStruct(2, false), two);
  EXPECT_EQ(two[0], &member);
  EXPECT_EQ(cache.GetStruct(2, true), second);
  EXPECT_EQ(cache.GetStruct(3, false), three);
  cache.Recycle();
  EXPECT_EQ(cache.GetStruct(2, true), two);
  EXPECT_EQ(two[0], nullptr);
  // Even a zero-length array allocation yields a non-null pointer.
  EXPECT_NE(cache.GetStruct(0, true), nullptr);
}

TEST(ObjectCache, ManyTypesAndCachesStayApart) {
  kiv::ObjectCache first;
  kiv::ObjectCache second;
  // Both caches use the same slot for the type, but each owns its pools.
  EXPECT_NE(first.Get<unsigned short>(), second.Get<unsigned short>());
  unsigned __int128* wide = first.Get<unsigned __int128>();
  *wide = ~static_cast<unsigned __int128>(0);
  char* c = first.Get<char>();
  signed char* sc = first.Get<signed char>();
  // char and signed char are distinct types in C++, so they get separate pools.
  EXPECT_NE(static_cast<void*>(c), static_cast<void*>(sc));
  // Objects pile up within one record and are reused after the recycle.
  std::vector<std::string*> strings;
  for (int i = 0; i < 100; ++i) strings.push_back(first.Get<std::string>());
  first.Recycle();
  for (int i = 0; i < 100; ++i) EXPECT_EQ(first.Get<std::string>(), strings[i]);
  EXPECT_EQ(first.Get<unsigned __int128>(), wide);
  EXPECT_EQ(*wide, ~static_cast<unsigned __int128>(0));
}

}  // namespace

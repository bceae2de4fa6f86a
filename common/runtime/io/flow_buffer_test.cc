#include "common/runtime/io/flow_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace kiv {
namespace {

TEST(FlowBuffer, SlidingWindowSettlesInItsFirstStorage) {
  FlowBuffer b;
  const char* storage = b.Data();
  std::string record(100, 'r');
  for (uint64_t i = 0; i < 10000; ++i) {
    record[0] = static_cast<char>(i);
    ASSERT_EQ(b.AddData(record.data(), record.size()), i * 100);
    if (i >= 3) b.Flush(100);  // keep the last 3 records
    ASSERT_EQ(*b.At(i * 100), static_cast<char>(i));
  }
  EXPECT_EQ(b.Capacity(), 65536u);
  EXPECT_EQ(b.Length(), 300u);
  EXPECT_EQ(b.BeginOffset(), 9997u * 100);
  EXPECT_GE(b.Data(), storage);
  EXPECT_LT(b.Data(), storage + 65536);
}

TEST(FlowBuffer, GrowthCompactionAndRestart) {
  FlowBuffer b;
  // A value larger than twice the capacity gets exactly the size it needs.
  std::string big(200000, 'b');
  EXPECT_EQ(b.AddData(big.data(), big.size()), 0u);
  EXPECT_EQ(b.Capacity(), 200000u);
  // Releasing everything restarts at the front of the storage.
  b.Flush(200000);
  EXPECT_EQ(b.Length(), 0u);
  EXPECT_EQ(b.EndOffset(), 200000u);
  EXPECT_EQ(b.IncreaseSize(10), 200000u);
  // A front release of at least half of what must be held compacts in place.
  FlowBuffer c;
  std::string a(60000, 'a');
  c.AddData(a.data(), a.size());
  c.Flush(40000);
  c.AddData("xyz", 3);
  const uint64_t at = c.AddData(a.data(), 20000);  // 20003 + 20000 fits after moving
  EXPECT_EQ(c.Capacity(), 65536u);
  EXPECT_EQ(at, 60003u);
  EXPECT_EQ(std::string(c.At(60000), 3), "xyz");
  EXPECT_EQ(c.BeginOffset(), 40000u);
  // When the released front is smaller than half, the storage grows instead.
  FlowBuffer d;
  d.AddData(a.data(), 60000);
  d.Flush(10000);
  d.AddData(a.data(), 10000);
  EXPECT_EQ(d.Capacity(), 131072u);
  EXPECT_EQ(d.Length(), 60000u);
  EXPECT_EQ(std::string(d.Data(), 3), "aaa");
  d.DecreaseSize(100);
  EXPECT_EQ(d.EndOffset(), 69900u);
  EXPECT_EQ(b.AddData(nullptr, 0), 200010u);
}

}  // namespace
}  // namespace kiv

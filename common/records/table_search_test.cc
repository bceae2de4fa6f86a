// The key-column searches against python3's bisect on random sorted columns,
// with the midpoint results and the interval cases of the searches' contract.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/records/lookup_image.h"
#include "common/records/table_search.h"
#include "common/runtime/boot.h"
#include "common/types/classes/integral_type_traits.h"
#include "testing/reference_values.h"

namespace kiv {
namespace {

using Range = std::pair<unsigned long, unsigned long>;

// A long key column attached over its image bytes.
class Column {
 public:
  // Builds a table image by hand, the byte length of the keys and then the keys: five values store
  // 40 in an image of 48 bytes. The values must arrive sorted, since nothing here sorts them.
  explicit Column(const std::vector<long>& values) : field_("k") {
    field_.Prepare();
    image_.resize(8 + 8 * values.size());
    void* cursor = image_.data();
    PutU64(cursor, 8 * values.size());
    PutBytes(cursor, values.data(), 8 * values.size());
    ImageCursor reader(image_.data(), image_.data() + image_.size(), "test");
    column_ = TableDataSet::Attach(field_, reader, values.size());
  }
  // The comparator holds references into this object, so the Column has to outlive each search
  // that uses it.
  KeyComparator Comparator() const { return KeyComparator(*column_, field_.cachedFunctors[4]); }

 private:
  // Declared before column_, as is image_, so both are still alive when the column attached over
  // them is destroyed.
  IntegralTypeTraits<long> field_;
  std::vector<char> image_;
  std::unique_ptr<TableDataSet> column_;
};

Range Equal(const Column& c, long v, unsigned long n) {
  Range r{0, n};
  EqualRange(&v, 8, c.Comparator(), r.first, r.second);
  return r;
}

Range Binary(const Column& c, long v, unsigned long n, bool unique) {
  Range r{0, n};
  BinarySearch(&v, 8, c.Comparator(), unique, r.first, r.second);
  return r;
}

Range Interval(const Column& low, const Column& high, long v, unsigned long n, bool unique,
               bool lowerExclusive, bool upperExclusive) {
  Range r{0, n};
  SelectSearchRange(unique, lowerExclusive, upperExclusive)(&v, 8, low.Comparator(),
                                                            high.Comparator(), r.first, r.second);
  return r;
}

class TableSearchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Boot("table_search_test"); }
};

TEST_F(TableSearchTest, MidpointResults) {
  const std::vector<long> values{5, 7, 7, 7, 9};
  Column c(values);
  EXPECT_EQ(Binary(c, 7, 5, false), Range(1, 2));
  // The middle of [0, 5) is record 2, already a 7, so a unique search stops there; the search
  // above has to go on to record 1.
  EXPECT_EQ(Binary(c, 7, 5, true), Range(2, 3));
  EXPECT_EQ(Binary(c, 8, 5, false), Range(4, 4));  // insertion point, not reset
  EXPECT_EQ(Equal(c, 7, 5), Range(1, 4));
  EXPECT_EQ(Equal(c, 8, 5), Range(0, 0));
  EXPECT_EQ(Equal(c, 7, 0), Range(0, 0));
  // A narrowed start: the first equal record at or after it.
  Range r{2, 5};
  // values[1] is a 7. Record 1 holds it too but lies before the start of the range, so record 2 is
  // the answer.
  BinarySearch(&values[1], 8, c.Comparator(), false, r.first, r.second);
  EXPECT_EQ(r, Range(2, 3));
}

TEST_F(TableSearchTest, IntervalExamples) {
  Column low({1, 3, 6}), high({5, 8, 9});
  // The intervals are [1, 5], [3, 8] and [6, 9]. The value 4 lies in the first two, and the lower
  // index wins.
  EXPECT_EQ(Interval(low, high, 4, 3, false, false, false), Range(0, 1));
  // With upper bounds excluded, 5 falls out of [1, 5) and the next interval, [3, 8), takes it.
  EXPECT_EQ(Interval(low, high, 5, 3, false, false, true), Range(1, 2));
  // 10 is past each upper bound. The contract promises an empty range but no position, so the ends
  // are compared with each other.
  EXPECT_EQ(Interval(low, high, 10, 3, false, false, false).first,
            Interval(low, high, 10, 3, false, false, false).second);
  // [10, 20] and [20, 30] in a table that is not unique: 20 under each bound
  // choice.
  Column l2({10, 20}), h2({20, 30});
  EXPECT_EQ(Interval(l2, h2, 20, 2, false, false, false), Range(0, 1));
  EXPECT_EQ(Interval(l2, h2, 20, 2, false, true, false), Range(0, 1));
  EXPECT_EQ(Interval(l2, h2, 20, 2, false, false, true), Range(1, 2));
  const Range none = Interval(l2, h2, 20, 2, false, true, true);
  EXPECT_EQ(none.first, none.second);
}

// Random columns with many repeats; every search is checked against bisect.
TEST_F(TableSearchTest, AgreesWithBisect) {
  std::mt19937_64 random(20);
  std::ostringstream script;
  script << "import bisect\n";
  struct Query {
    size_t column;
    long value;
  };
  std::vector<std::vector<long>> columns;
  std::vector<Query> queries;
  for (int c = 0; c < 40; ++c) {
    const size_t n = random() % 60;
    std::vector<long> v(n);
    // The cast comes before the subtraction, which would wrap in unsigned arithmetic. Values run
    // from -10 to 19, so longer columns must repeat some.
    for (long& x : v) x = static_cast<long>(random() % 30) - 10;
    std::sort(v.begin(), v.end());
    columns.push_back(v);
    script << "c" << c << " = [";
    for (long x : v) script << x << ",";
    script << "]\n";
    // The first query, -12, is below and the last, 21, above whatever a column holds.
    for (long q = -12; q <= 21; q += 3) queries.push_back({static_cast<size_t>(c), q});
  }
  // One script answers all queries in a single run, one output line each in the order of queries;
  // the index i below relies on that.
  for (const Query& q : queries)
    script << "a = c" << q.column << "; l = bisect.bisect_left(a, " << q.value
           << "); r = bisect.bisect_right(a, " << q.value << "); print(l, r)\n";
  const std::vector<std::string> lines = testing::PythonLines(script.str());
  ASSERT_EQ(lines.size(), queries.size());
  for (size_t i = 0; i < queries.size(); ++i) {
    const std::vector<long>& v = columns[queries[i].column];
    const long value = queries[i].value;
    unsigned long l, r;
    std::istringstream(lines[i]) >> l >> r;
    Column c(v);
    const std::string where =
        "column " + std::to_string(queries[i].column) + " value " + std::to_string(value);
    // Equal l and r mean the value is absent: EqualRange then resets to [0, 0), while BinarySearch
    // stays at the insertion point l.
    EXPECT_EQ(Equal(c, value, v.size()), l == r ? Range(0, 0) : Range(l, r)) << where;
    EXPECT_EQ(Binary(c, value, v.size(), false), l == r ? Range(l, l) : Range(l, l + 1)) << where;
    const Range u = Binary(c, value, v.size(), true);
    // A unique search over repeats may land on whichever equal record it meets first, so the test
    // asks for one record within [l, r), not a fixed index.
    if (l == r) {
      EXPECT_EQ(u.first, u.second) << where;
    } else {
      EXPECT_EQ(u.second, u.first + 1) << where;
      EXPECT_TRUE(u.first >= l && u.first < r) << where;
    }
  }
}

// Random intervals sorted by lower bound: the first containing one (SearchRange)
// after bisect's partition, and the one containing one among disjoint intervals
// (SearchRangeUnique).
TEST_F(TableSearchTest, RangeSearchesAgreeWithBisect) {
  std::mt19937_64 random(21);
  std::ostringstream script;
  script << "import bisect\n";
  struct Case {
    std::vector<long> low, high;
    long value;
    bool unique, lowerExclusive, upperExclusive;
  };
  std::vector<Case> cases;
  for (int c = 0; c < 30; ++c) {
    const bool unique = c % 2 == 1;
    std::vector<long> low, high;
    long at = 0;
    for (size_t i = 0, n = random() % 12; i < n; ++i) {
      if (unique) {
        at += static_cast<long>(random() % 4) + 1;  // disjoint: each starts after the last end
        low.push_back(at);
        at += static_cast<long>(random() % 4);
        high.push_back(at);
      } else {
        // Steps of 0 to 2 let lower bounds repeat and intervals overlap. Upper bounds are not
        // sorted: [3, 10] may be followed by [4, 4].
        at += static_cast<long>(random() % 3);
        low.push_back(at);
        high.push_back(at + static_cast<long>(random() % 8));
      }
    }
    // Starts below each lower bound and goes past the last one. Bit 0 of bounds excludes the lower
    // bound, bit 1 the upper.
    for (long v = -1; v <= at + 2; ++v)
      for (int bounds = 0; bounds < 4; ++bounds)
        cases.push_back({low, high, v, unique, (bounds & 1) != 0, (bounds & 2) != 0});
  }
  for (const Case& k : cases) {
    script << "lo = [";
    for (long x : k.low) script << x << ",";
    script << "]; hi = [";
    for (long x : k.high) script << x << ",";
    script << "]; v = " << k.value << "\n";
    // n is how many lower bounds admit v. For lo = [1, 3, 6] and v = 3, bisect_right gives 2 and
    // bisect_left, which leaves out the equal bound, gives 1.
    script << "n = bisect.bisect_" << (k.lowerExclusive ? "left" : "right") << "(lo, v)\n";
    script << "up = (lambda b: v < b) if " << (k.upperExclusive ? "True" : "False")
           << " else (lambda b: v <= b)\n";
    // Scans those n records for upper bounds that hold; the first hit is expected. Disjoint
    // intervals give at most one, so the same script serves SearchRangeUnique.
    script << "m = [i for i in range(n) if up(hi[i])]\n";
    script << "print(m[0] if m else -1)\n";
  }
  const std::vector<std::string> lines = testing::PythonLines(script.str());
  ASSERT_EQ(lines.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& k = cases[i];
    Column low(k.low), high(k.high);
    const Range r =
        Interval(low, high, k.value, k.low.size(), k.unique, k.lowerExclusive, k.upperExclusive);
    const long expected = std::stol(lines[i]);
    const std::string where = "case " + std::to_string(i) + " value " + std::to_string(k.value);
    if (expected < 0)
      EXPECT_EQ(r.first, r.second) << where;
    else
      EXPECT_EQ(r, Range(expected, expected + 1)) << where;
  }
}

}  // namespace
}  // namespace kiv

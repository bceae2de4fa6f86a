#include "components/sort/lib/index.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/definitions/type_traits_parser.h"
#include "common/runtime/boot.h"
#include "common/runtime/io/memory_input.h"
#include "testing/scratch_dir.h"

namespace kiv {
namespace {

// A definition, its columns filled from text records, and an index over them.
struct SortCase {
  TypeTraitsCollection fields;
  Columns columns;
  std::vector<DataSet*> keys;
  Index index;

  SortCase(const std::string& definition, const std::string& keyText, const std::string& text,
           bool ignoreCase = false) {
    EXPECT_EQ(TypeTraitsParser::ParseInlineFields(definition, fields), std::nullopt);
    std::vector<TypeTraitsParser::Key> keyList;
    EXPECT_EQ(TypeTraitsParser::ParseSortKeys(keyText, keyList), std::nullopt);
    EXPECT_EQ(CheckKeyCandidatesAndApplyOrderDirection(fields, keyList), std::nullopt);
    for (auto& f : fields) f->Prepare();
    for (auto& f : fields) columns.push_back(DataSet::Create(*f, true));
    for (const auto& key : keyList)
      for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i]->name == key.name) keys.push_back(columns[i].get());
    auto input = IMemoryInput::Create(false, text.data(), text.size());
    for (uint64_t n = 0;; ++n) {
      if (columns[0]->ReadValue(*input) != 0) break;
      for (size_t i = 1; i < columns.size(); ++i) EXPECT_EQ(columns[i]->ReadValue(*input), 0);
      index.Append(n);
    }
    index.settings.ignoreCase = ignoreCase;
    index.settings.textOutput = true;
  }

  // The records in index order as text.
  std::string Text() const {
    char* data = nullptr;
    size_t length = 0;
    FILE* memory = open_memstream(&data, &length);
    for (uint64_t j = 0; j < index.GetCount(); ++j)
      for (const auto& column : columns) column->PrintValue(index.Get(j), memory);
    std::fclose(memory);
    std::string text(data, length);
    std::free(data);
    return text;
  }
};

class IndexTest : public ::testing::Test {
 protected:
  void SetUp() override { Boot("kiv_sort_test"); }
};

constexpr const char* kPair = "a int sep=\",\" b string sep=\";\" null=\"-\"";

TEST_F(IndexTest, MultiKeySortFollowsDirectionsNullsAndCase) {
  struct Case {
    const char* keys;
    bool ignoreCase;
    const char* input;
    const char* sorted;
  } cases[] = {
      {"a, b desc", false, "1,x;0,y;1,z;0,x;", "0,y;0,x;1,z;1,x;"},
      {"b desc, a", false, "1,x;0,y;1,z;0,x;", "1,z;0,y;0,x;1,x;"},
      {"b", false, "1,x;2,-;3,a;", "2,-;3,a;1,x;"},       // NULL first ascending
      {"b desc", false, "1,x;2,-;3,a;", "1,x;3,a;2,-;"},  // and last descending
      {"b", false, "1,B;2,a;", "1,B;2,a;"},
      {"b", true, "1,B;2,a;", "2,a;1,B;"},
      {"b, a desc", true, "1,a;2,A;3,b;", "2,A;1,a;3,b;"},  // A and a are equal
      {"a", false, "", ""},
      {"a", false, "5,x;", "5,x;"},
  };
  for (const Case& c : cases) {
    SortCase s(kPair, c.keys, c.input, c.ignoreCase);
    s.index.sort(s.keys, 0, 0, s.index.GetCount());
    EXPECT_EQ(s.Text(), c.sorted) << c.keys << " / " << c.input;
  }
}

// The file-storage sort, one key column in memory at a time, orders exactly
// as the memory sort.
TEST_F(IndexTest, FileStorageSortEqualsMemorySort) {
  const testing::ScratchDir scratch;
  const std::string dir = scratch.path().string();
  setenv("KIV_TEMPORARY_FILES_PATH", (dir + "/").c_str(), 1);
  Boot("kiv_sort_test");

  std::mt19937 engine(7);
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    text += std::to_string(engine() % 5) + "," + std::string(1, 'a' + engine() % 4) + "," +
            (engine() % 9 == 0 ? std::string("-") : std::to_string(engine() % 50)) + ";";
  }
  const std::string definition =
      "k int sep=\",\" s string sep=\",\" n long sep=\";\" null=\"-\"";
  SortCase memory(definition, "s desc, k, n", text);
  memory.index.sort(memory.keys, 0, 0, memory.index.GetCount());

  SortCase file(definition, "s desc, k, n", text);
  for (auto& column : file.columns) ASSERT_TRUE(column->SetStorage(DataSet::kFile));
  std::vector<Index::Range> ranges{{0, file.index.GetCount()}};
  ASSERT_TRUE(file.index.sortWithFileStorage(file.keys, 0, ranges, true));
  EXPECT_TRUE(ranges.empty());
  // Every column back in its file but the last key sorted.
  for (auto& column : file.columns) {
    EXPECT_EQ(column->GetStorage(),
              column.get() == file.keys.back() ? DataSet::kMemory : DataSet::kFile);
    ASSERT_TRUE(column->SetStorage(DataSet::kMemory));
  }
  EXPECT_EQ(file.Text(), memory.Text());

  unsetenv("KIV_TEMPORARY_FILES_PATH");
  memory.columns.clear();
  file.columns.clear();
  EXPECT_TRUE(std::filesystem::is_empty(dir)) << "temporary files left in " << dir;
}

// Equal keys keep their input order whatever the number of threads, in the
// memory sort and in the file-storage sort: the order is that of a stable
// sort (ranges long enough for the sort on all threads and shorter ones).
TEST_F(IndexTest, EqualKeysKeepInputOrderOnEveryThreadCount) {
  const testing::ScratchDir scratch;
  const std::string dir = scratch.path().string();
  setenv("KIV_TEMPORARY_FILES_PATH", (dir + "/").c_str(), 1);
  Boot("kiv_sort_test");

  struct Row {
    int k;
    std::string s;
    long n;
  };
  std::mt19937 engine(29);
  std::vector<Row> rows;
  std::string text;
  for (int i = 0; i < 30000; ++i) {
    // Few values of k and s: long runs of equal keys; n numbers the rows.
    Row row{static_cast<int>(engine() % 3) - 1, std::string(engine() % 3, 'a' + engine() % 3), i};
    text += std::to_string(row.k) + "," + row.s + "," + std::to_string(row.n) + ";";
    rows.push_back(row);
  }
  std::vector<Row> expected = rows;
  std::stable_sort(expected.begin(), expected.end(), [](const Row& a, const Row& b) {
    return a.s != b.s ? a.s > b.s : a.k < b.k;
  });
  std::string sorted;
  for (const Row& row : expected)
    sorted += std::to_string(row.k) + "," + row.s + "," + std::to_string(row.n) + ";";

  const std::string definition = "k int sep=\",\" s string sep=\",\" n long sep=\";\"";
  for (const unsigned threads : {1u, 2u, 5u}) {
    SortCase memory(definition, "s desc, k", text);
    memory.index.settings.threads = threads;
    memory.index.sort(memory.keys, 0, 0, memory.index.GetCount());
    EXPECT_EQ(memory.Text(), sorted) << threads << " threads";

    SortCase file(definition, "s desc, k", text);
    file.index.settings.threads = threads;
    for (auto& column : file.columns) ASSERT_TRUE(column->SetStorage(DataSet::kFile));
    std::vector<Index::Range> ranges{{0, file.index.GetCount()}};
    ASSERT_TRUE(file.index.sortWithFileStorage(file.keys, 0, ranges, true));
    for (auto& column : file.columns) ASSERT_TRUE(column->SetStorage(DataSet::kMemory));
    EXPECT_EQ(file.Text(), sorted) << threads << " threads, file storage";
  }
  unsetenv("KIV_TEMPORARY_FILES_PATH");
  EXPECT_TRUE(std::filesystem::is_empty(dir)) << "temporary files left in " << dir;
}

}  // namespace
}  // namespace kiv

namespace kiv {
namespace {

// The record numbers in 32 bits (12-byte entries) and in 64 bits (16-byte
// entries; reached by lowering the limit), stored from the start or only
// once sorted, widened while appended or when first stored, give the order
// of a stable sort on every thread count: ranges long enough for the sort
// on all threads and shorter ones, long runs of equal keys, a compact
// decimal key with NULLs and extremes, and an index over a part of the
// records numbered from an offset (as a group of kiv_sort_in_group).
TEST_F(IndexTest, EveryNumberWidthGivesTheStableOrder) {
  struct Row {
    int k;
    std::string s;
    std::optional<int64_t> m;  // cents; NULL first
    long n;
  };
  auto cents = [](int64_t c) {
    const uint64_t a = c < 0 ? 0 - static_cast<uint64_t>(c) : static_cast<uint64_t>(c);
    std::string digits = std::to_string(a % 100);
    if (digits.size() < 2) digits = "0" + digits;
    std::string text = c < 0 ? "-" : "";
    text += std::to_string(a / 100) + "." + digits;
    return text;
  };
  const int64_t extreme = 999999999999999999;
  const int64_t values[] = {0, 5, -5, 125, -125, extreme, -extreme};
  std::mt19937 engine(41);
  std::vector<Row> rows;
  std::string text;
  for (int i = 0; i < 40000; ++i) {
    Row row{static_cast<int>(engine() % 3) - 1, std::string(engine() % 3, 'a' + engine() % 3),
            std::nullopt, i};
    if (engine() % 8 != 0) row.m = values[engine() % 7];
    text += std::to_string(row.k) + "," + row.s + "," + (row.m ? cents(*row.m) : "-") + "," +
            std::to_string(row.n) + ";";
    rows.push_back(row);
  }
  const std::string definition =
      "k int sep=\",\" s string sep=\",\" m decimal(18,2) sep=\",\" null=\"-\" n long sep=\";\"";

  struct Numbering {
    uint64_t first;  // records first .. end - 1 are indexed
    uint64_t limit;  // narrowLimit
  } numberings[] = {
      {0, Index::kNarrowLimit},  // identity, 32 bits
      {0, 0},                    // identity, 64 bits when stored
      {0, 1000},                 // identity beyond the limit: 64 bits when stored
      {7000, Index::kNarrowLimit},
      {7000, 20000},  // widened while appended
      {7000, 0},
  };
  for (const Numbering& numbering : numberings) {
    std::vector<Row> expected(rows.begin() + numbering.first, rows.end());
    std::stable_sort(expected.begin(), expected.end(), [](const Row& a, const Row& b) {
      if (a.s != b.s) return a.s > b.s;
      if (a.m != b.m) return !a.m || (b.m && *a.m < *b.m);
      return a.k < b.k;
    });
    std::string sorted;
    for (const Row& row : expected)
      sorted += std::to_string(row.k) + "," + row.s + "," + (row.m ? cents(*row.m) : "-") + "," +
                std::to_string(row.n) + ";";
    for (const unsigned threads : {1u, 3u}) {
      SortCase s(definition, "s desc, m, k", "");
      auto input = IMemoryInput::Create(false, text.data(), text.size());
      for (uint64_t n = 0; n < rows.size(); ++n)
        for (auto& column : s.columns) ASSERT_EQ(column->ReadValue(*input), 0);
      s.index.narrowLimit = numbering.limit;
      for (uint64_t n = numbering.first; n < rows.size(); ++n) s.index.Append(n);
      s.index.settings.threads = threads;
      s.index.sort(s.keys, 0, 0, s.index.GetCount());
      EXPECT_TRUE(s.Text() == sorted) << "from " << numbering.first << ", limit " << numbering.limit
                                      << ", " << threads << " threads";
    }
  }
}

}  // namespace
}  // namespace kiv

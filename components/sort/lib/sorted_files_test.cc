#include "components/sort/lib/sorted_files.h"
#include "components/skeleton/text_record_writer.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/definitions/type_traits_parser.h"
#include "common/runtime/boot.h"
#include "components/sort/lib/temporary_files.h"
#include "testing/scratch_dir.h"

namespace kiv {
namespace {

std::string Int(unsigned char flag, int value) {
  return std::string(1, static_cast<char>(flag)) +
         std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

std::string Str(const std::string& text) {
  const auto length = static_cast<uint32_t>(text.size());
  return std::string(reinterpret_cast<const char*>(&length), sizeof length) + text;
}

// Sorted column files with the given contents and block ends, in a scratch
// directory of their own.
class ColumnFiles {
 public:
  ColumnFiles(const std::vector<std::string>& contents,
              const std::vector<std::vector<uint64_t>>& blockEnds) {
    for (size_t c = 0; c < contents.size(); ++c) {
      const std::string path = dir_ + "/c" + std::to_string(c);
      FILE* file = CreateTemporaryFile(path);
      EXPECT_NE(file, nullptr);
      std::fwrite(contents[c].data(), 1, contents[c].size(), file);
      std::fflush(file);
      std::fseek(file, 0, SEEK_SET);
      sorted.files.emplace_back(file, path);
      sorted.inputs.push_back(std::make_unique<BufferedFileInput>(file, false));
    }
    sorted.blockEnds = blockEnds;
  }
  ~ColumnFiles() {
    sorted.inputs.clear();
    sorted.files.clear();
    EXPECT_TRUE(std::filesystem::is_empty(dir_));
  }

  SortedColumnFiles sorted;

 private:
  testing::ScratchDir scratch_;
  const std::string dir_ = scratch_.path().string();
};

struct Written {
  bool ok;
  std::string bytes;
  unsigned long records;
};

// Writes `count` records with the copier (workers threads) or, with
// workers 0, with the fields' Read and Write record by record.
Written WriteRecords(const TypeTraitsCollection& fields, ColumnFiles& files, uint64_t count,
                     uint64_t blockLength, unsigned workers) {
  char* data = nullptr;
  size_t size = 0;
  FILE* memory = open_memstream(&data, &size);
  Written w{true, {}, 0};
  {
    IFileOutput output(memory, false);
    SortOutput out{output, nullptr, w.records};
    if (workers == 0) {
      for (uint64_t j = 0; j < count && w.ok; ++j) {
        w.ok = ReadSortedFields(fields, files.sorted) &&
               WriteHeldFields(fields, output, false, w.records + 1, "standard output");
        if (w.ok) ++w.records;
      }
    } else {
      Index index;
      for (uint64_t j = 0; j < count; ++j) index.Append(j);
      const SortedFileCopier copier(fields);
      EXPECT_TRUE(copier.Usable());
      files.sorted.blockLength = blockLength;
      w.ok = copier.Write(files.sorted, index, workers, UniqueKeep::kAll, out);
    }
    output.Finish();
  }
  std::fclose(memory);
  w.bytes.assign(data, size);
  std::free(data);
  return w;
}

class SortedFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { Boot("kiv_sort_test"); }
};

// The copier writes what the fields read and write: values copied as they
// lie, a value the frame does not take (a flag byte the reader takes bit 0
// of) and everything after it left to the fields, a short file failing
// where the fields fail, on one thread and on several.
TEST_F(SortedFilesTest, CopiesWhatTheFieldsReadAndWrite) {
  TypeTraitsCollection fields;
  ASSERT_EQ(TypeTraitsParser::ParseInlineFields("a int null b string", fields), std::nullopt);
  for (auto& f : fields) f->Prepare();

  const std::string null(1, '\x01');
  using Values = std::vector<std::string>;
  const Values a = {Int(0, 1), null, Int(0, -7), Int(0, 3), null};
  const Values b = {Str("x"), Str(""), Str("yz"), Str("w"), Str("vvvv")};
  struct Case {
    const char* name;
    Values a, b;
    size_t cut;  // bytes of b's file lost at its end
    bool ok;
  } cases[] = {
      {"plain", a, b, 0, true},
      {"flag 2 in the third block", {a[0], a[1], a[2], a[3], Int(2, 5)}, b, 0, true},
      {"flag 3 in the first block", {Int(3, 9), a[1], a[2], a[3], a[4]}, b, 0, true},
      {"b cut short", a, b, 12, false},
  };
  for (const Case& c : cases) {
    // Blocks of two positions.
    std::vector<std::string> contents(2);
    std::vector<std::vector<uint64_t>> ends(2);
    for (size_t j = 0; j < 5; ++j) {
      contents[0] += c.a[j];
      contents[1] += c.b[j];
      if (j % 2 == 1 || j == 4)
        for (size_t k = 0; k < 2; ++k) ends[k].push_back(contents[k].size());
    }
    contents[1].resize(contents[1].size() - c.cut);
    ColumnFiles general(contents, ends);
    const Written want = WriteRecords(fields, general, 5, 2, 0);
    EXPECT_EQ(want.ok, c.ok) << c.name;
    for (const unsigned workers : {1u, 3u}) {
      ColumnFiles files(contents, ends);
      const Written got = WriteRecords(fields, files, 5, 2, workers);
      EXPECT_EQ(got.ok, want.ok) << c.name << ", " << workers << " workers";
      EXPECT_EQ(got.records, want.records) << c.name << ", " << workers << " workers";
      EXPECT_TRUE(got.bytes == want.bytes) << c.name << ", " << workers << " workers";
    }
  }
}

}  // namespace
}  // namespace kiv

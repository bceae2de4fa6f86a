/*
 * These tests fill sort columns from a binary or text record stream held in memory, then check the
 * values through the column's view, its field type's output and the files it leaves on disk. Each
 * test takes a field type from the fixture, creates a column on it, appends values until the read
 * status is no longer 0, and compares. Tests of file storage switch the column to files before or
 * instead of reading, and switch it back before touching a value. The fixture gives each test a
 * scratch directory of its own, so a listing of that directory shows exactly which spill files
 * exist.
 */
#include "components/sort/lib/data_set.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/definitions/type_traits_parser.h"
#include "common/runtime/boot.h"
#include "common/runtime/io/file_output.h"
#include "common/runtime/io/memory_input.h"
#include "components/sort/lib/temporary_files.h"
#include "testing/scratch_dir.h"

namespace kiv {
namespace {

// Returns the names as a set, so comparisons do not depend on the order in which readdir gives
// them. A directory that cannot be opened gives the same empty set as an empty one.
std::set<std::string> ListDirectory(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// Boots with KIV_TEMPORARY_FILES_PATH naming a fresh scratch directory.
class DataSetTest : public ::testing::Test {
 protected:
  // The slash matters: the prefix is put straight in front of the file name, so without it the
  // files would land beside the scratch directory rather than in it.
  void SetUp() override { setPrefix(dir_ + "/"); }

  void TearDown() override { unsetenv("KIV_TEMPORARY_FILES_PATH"); }

  // Boot comes after setenv so that it runs with the new value in place. A test may call this
  // again to change the prefix midway.
  void setPrefix(const std::string& prefix) {
    setenv("KIV_TEMPORARY_FILES_PATH", prefix.c_str(), 1);
    Boot("kiv_sort_test");
  }

  // Clears the fields of the previous call first, so a reference returned earlier dangles from
  // here on. A column made on an earlier field must be gone before the next call, which is why the
  // loops create their columns inside the body.
  TypeTraits& field(const std::string& definition) {
    fields_.clear();
    EXPECT_EQ(TypeTraitsParser::ParseInlineFields(definition, fields_), std::nullopt);
    for (auto& f : fields_) f->Prepare();
    return *fields_[0];
  }

  // Appends every value of `bytes` (binary record stream) to the column.
  static void readAll(DataSet& column, const std::string& bytes) {
    // The loop ends at the first nonzero status, whether that is the end of the input or a broken
    // value. Callers therefore check GetCount afterwards to know that everything was taken.
    auto input = IMemoryInput::Create(false, bytes.data(), bytes.size());
    while (column.ReadValue(*input) == 0) {
    }
  }

  static std::string pid() { return std::to_string(getpid()); }

  testing::ScratchDir scratch_;
  // Initialized from scratch_, so it has to stay declared after it.
  const std::string dir_ = scratch_.path().string();
  TypeTraitsCollection fields_;
};

// Takes ints so that bytes above 127, such as 0xff, can stand in a braced list without a narrowing
// error.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

TEST_F(DataSetTest, NullableIntColumnKeepsPlacesOfNulls) {
  auto column = DataSet::Create(field("n int null"), false);
  ASSERT_NE(dynamic_cast<FixedSizeNullableDataSet*>(column.get()), nullptr);
  // The stream is flag 0 with 5, flag 1 alone for NULL, then flag 0 with 7. A NULL has no value
  // bytes in the stream.
  readAll(*column, Bytes({0, 5, 0, 0, 0, 1, 0, 7, 0, 0, 0}));
  ASSERT_EQ(column->GetCount(), 3u);
  const ColumnView view = column->GetView();
  // Three places of 4 bytes: the NULL occupies zero bytes in the column, so value i stays at 4 * i
  // and value 2 is found at byte 8.
  EXPECT_EQ(view.dataSize, 12u);
  EXPECT_TRUE(view.present(0));
  EXPECT_FALSE(view.present(1));
  EXPECT_TRUE(view.present(2));
  uint64_t size;
  WideValue wide;
  EXPECT_EQ(column->GetValue(1, size, wide), nullptr);
  // For a fixed-size column the size of a NULL is still the field's size; the variable-size test
  // below expects 0 instead.
  EXPECT_EQ(size, 4u);
  const char* third = static_cast<const char*>(column->GetValue(2, size, wide));
  EXPECT_EQ(third, view.data + 8);
  EXPECT_EQ(third[0], 7);
}

TEST_F(DataSetTest, NullableStringColumnOffsets) {
  auto column = DataSet::Create(field("s string null"), false);
  ASSERT_NE(dynamic_cast<VariableSizeNullableDataSet*>(column.get()), nullptr);
  // "ab", NULL, "" in the binary stream: flag byte, u32 length, bytes.
  readAll(*column, Bytes({0, 2, 0, 0, 0, 'a', 'b', 1, 0, 0, 0, 0, 0}));
  ASSERT_EQ(column->GetCount(), 3u);
  const ColumnView view = column->GetView();
  EXPECT_EQ(view.offset(0), 0u);
  // "ab" covers bytes 0 to 2, and neither the NULL nor the empty string adds any, so both have
  // offset 2. The presence bit is what tells them apart: the NULL gives a null pointer, the empty
  // string a non-null one with size 0.
  EXPECT_EQ(view.offset(1), 2u);
  EXPECT_EQ(view.offset(2), 2u);
  EXPECT_EQ(view.dataSize, 2u);
  uint64_t size;
  WideValue wide;
  const void* first = column->GetValue(0, size, wide);
  EXPECT_EQ(std::string(static_cast<const char*>(first), size), "ab");
  EXPECT_EQ(column->GetValue(1, size, wide), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_NE(column->GetValue(2, size, wide), nullptr);
  EXPECT_EQ(size, 0u);
}

// A value appended in record memory is held as the same value read from
// the binary stream: every kind of column, NULLs and compact decimals.
TEST_F(DataSetTest, AppendedValuesEqualReadValues) {
  // In the decimal case 0x39, 0x30 is 12345 with the low byte first, which is 123.45 at scale 2,
  // and eight 0xff bytes are -1, which is -0.01. The negative value shows that the sign survives
  // widening to 16 bytes and narrowing back.
  struct Case {
    const char* definition;
    std::string bytes;  // binary record stream of three values
  } cases[] = {
      {"n int", Bytes({5, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0})},
      {"n int null", Bytes({0, 5, 0, 0, 0, 1, 0, 7, 0, 0, 0})},
      {"d decimal(10,2) null", Bytes({0, 0x39, 0x30, 0, 0, 0, 0, 0, 0, 1, 0, 0xff, 0xff, 0xff, 0xff,
                                      0xff, 0xff, 0xff, 0xff})},
      {"s string", Bytes({2, 0, 0, 0, 'a', 'b', 0, 0, 0, 0, 1, 0, 0, 0, 'c'})},
      {"s string null", Bytes({0, 1, 0, 0, 0, 'x', 1, 0, 0, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    TypeTraits& type = field(c.definition);
    auto read = DataSet::Create(type, false);
    readAll(*read, c.bytes);
    ASSERT_EQ(read->GetCount(), 3u) << c.definition;
    auto appended = DataSet::Create(type, false);
    for (uint64_t i = 0; i < 3; ++i) {
      uint64_t size;
      WideValue wide;
      // For the compact decimal this pointer leads into `wide`, so `wide` has to live until
      // AppendValue has taken the value.
      const void* value = read->GetValue(i, size, wide);
      appended->AppendValue(value, size);
    }
    const ColumnView a = read->GetView(), b = appended->GetView();
    ASSERT_EQ(b.count, 3u) << c.definition;
    // The held bytes are compared whole, which also covers the zero bytes standing in for
    // fixed-size NULLs.
    ASSERT_EQ(b.dataSize, a.dataSize) << c.definition;
    EXPECT_EQ(std::string(b.data, b.dataSize), std::string(a.data, a.dataSize)) << c.definition;
    for (uint64_t i = 0; i < 3; ++i) {
      EXPECT_EQ(b.present(i), a.present(i)) << c.definition << " value " << i;
      // A fixed-size view has no offsets array, so offset() may be called for variable-size
      // columns alone.
      if (a.fixedSize == 0) {
        EXPECT_EQ(b.offset(i), a.offset(i)) << c.definition << " value " << i;
      }
    }
  }
}

// The second value is cut at different points: inside the number, inside a string's bytes and
// inside its length. Each time the column must keep its one value and drop whatever part of the
// second it had read.
TEST_F(DataSetTest, FailedReadLeavesColumnUnchanged) {
  struct Case {
    const char* definition;
    std::string bytes;  // one whole value, then a cut one
  } cases[] = {
      {"n int", Bytes({1, 0, 0, 0, 2, 0})},
      {"n int null", Bytes({0, 1, 0, 0, 0, 0, 2})},
      {"s string", Bytes({1, 0, 0, 0, 'x', 3, 0, 0, 0, 'y'})},
      {"s string null", Bytes({0, 1, 0, 0, 0, 'x', 0, 3, 0})},
  };
  for (const Case& c : cases) {
    auto column = DataSet::Create(field(c.definition), false);
    auto input = IMemoryInput::Create(false, c.bytes.data(), c.bytes.size());
    ASSERT_EQ(column->ReadValue(*input), 0) << c.definition;
    EXPECT_EQ(column->ReadValue(*input), 2) << c.definition;
    EXPECT_EQ(column->GetCount(), 1u) << c.definition;
    const ColumnView view = column->GetView();
    // One value's worth of bytes must remain: 4 for the int columns, and 1 for the strings, the
    // single 'x'.
    EXPECT_EQ(view.dataSize, 1u * (view.fixedSize ? view.fixedSize : 1)) << c.definition;
  }
}

TEST_F(DataSetTest, TextInputParsesIntoTheColumn) {
  // The definition has two fields, but the column is made on the first, so each read takes one
  // "|"-ended token: 12, then -7. The field b has no part in the input.
  auto column = DataSet::Create(field("a long sep=\"|\" b string"), true);
  const std::string text = "12|-7|";
  readAll(*column, text);
  ASSERT_EQ(column->GetCount(), 2u);
  uint64_t size;
  WideValue wide;
  int64_t v;
  std::memcpy(&v, column->GetValue(1, size, wide), sizeof v);
  EXPECT_EQ(v, -7);
}

TEST_F(DataSetTest, FileNamesCarryKindFieldAndProcess) {
  setPrefix("tmp");  // no slash: a file in the current directory
  char cwd[4096];
  // The relative prefix resolves against the current directory, which belongs to the whole
  // process; it is saved here and restored at the end for the tests that follow.
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  {
    auto column = DataSet::Create(field("id string null"), false);
    ASSERT_TRUE(column->SetStorage(DataSet::kFile));
    EXPECT_TRUE(column->SetStorage(DataSet::kFile));  // already: nothing happens
    // A nullable string column has three buffers, for value bytes, offsets and presence bits,
    // hence three files. They vanish with the column at the end of the inner block, before the
    // directory is listed again.
    EXPECT_EQ(ListDirectory(dir_), (std::set<std::string>{"tmpkiv_sort:buffer:id:" + pid(),
                                                          "tmpkiv_sort:indexbuffer:id:" + pid(),
                                                          "tmpkiv_sort:nullbuffer:id:" + pid()}));
  }
  EXPECT_TRUE(ListDirectory(dir_).empty());
  ASSERT_EQ(chdir(cwd), 0);
}

// The slash is encoded so that a field name cannot open a directory level, and the percent sign
// too, so that a name holding a literal "%2F" differs from one holding a slash. Dots stay as they
// are, since without a slash they are just part of a file name.
TEST_F(DataSetTest, FieldNamesNeverAddPathComponents) {
  EXPECT_EQ(EncodeTemporaryFileField("amount"), "amount");
  EXPECT_EQ(EncodeTemporaryFileField("a/b"), "a%2Fb");
  EXPECT_EQ(EncodeTemporaryFileField("../x y%"), "..%2Fx%20y%25");
  EXPECT_EQ(EncodeTemporaryFileField(std::string("\n\xff", 2)), "%0A%FF");
  // The two names differ in their 300th character alone, while the encoded form is limited to 160.
  // Plain cutting would make them equal and the two columns would want the same file.
  const std::string longA(300, 'a');
  const std::string longB = std::string(299, 'a') + "b";
  EXPECT_LE(EncodeTemporaryFileField(longA).size(), 160u);
  EXPECT_NE(EncodeTemporaryFileField(longA), EncodeTemporaryFileField(longB));

  auto column = DataSet::Create(field("\"../a/b\" int"), false);
  ASSERT_TRUE(column->SetStorage(DataSet::kFile));
  EXPECT_EQ(ListDirectory(dir_), (std::set<std::string>{"kiv_sort:buffer:..%2Fa%2Fb:" + pid()}));
}

TEST_F(DataSetTest, ExistingFileOrLinkIsNeverReused) {
  const std::string target = dir_ + "/target";
  std::ofstream(target) << "keep";
  // This is the very name the column will choose for its data buffer, so the link stands where the
  // spill file should go. The switch must fail instead of following the link, and the target must
  // keep its content.
  const std::string path = dir_ + "/kiv_sort:buffer:n:" + pid();
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  auto column = DataSet::Create(field("n int"), false);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(column->SetStorage(DataSet::kFile));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("|FAIL|||Can't open temporary file for writing: '" + path + "'."),
            std::string::npos)
      << log;
  std::ifstream in(target);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "keep");
  unlink(path.c_str());
}

TEST_F(DataSetTest, FileStorageGivesEveryValueBack) {
  // More than 64 KiB per buffer, NULLs and empty values included.
  for (const char* definition : {"s string null", "n long null", "s string", "n long"}) {
    // The column is switched to files while still empty, so the values are appended to file
    // storage and come back through the switch to memory below.
    auto column = DataSet::Create(field(definition), false);
    ASSERT_TRUE(column->SetStorage(DataSet::kFile));
    const bool text = std::string(definition)[0] == 's';
    const bool nullable = std::string(definition).find("null") != std::string::npos;
    std::string bytes;
    std::vector<std::string> expected;
    for (int i = 0; i < 30000; ++i) {
      // Values 3, 10, 17 and so on are NULL in the nullable columns. The marker "<null>" cannot be
      // mistaken for a value, as the strings repeat one letter and the numbers are 8 bytes long.
      const bool isNull = nullable && i % 7 == 3;
      if (nullable) bytes.push_back(isNull ? 1 : 0);
      std::string value =
          text ? std::string(i % 11, static_cast<char>('a' + i % 26))
               : std::string(reinterpret_cast<const char*>(&i), 4) + std::string(4, '\0');
      expected.push_back(isNull ? "<null>" : value);
      // A NULL ends with its flag byte; a length or value after it would shift every later value
      // of the stream.
      if (isNull) continue;
      if (text) {
        const uint32_t n = value.size();
        bytes.append(reinterpret_cast<const char*>(&n), 4);
      }
      bytes += value;
    }
    readAll(*column, bytes);
    ASSERT_EQ(column->GetCount(), expected.size()) << definition;
    ASSERT_TRUE(column->SetStorage(DataSet::kMemory)) << definition;
    for (size_t i = 0; i < expected.size(); ++i) {
      uint64_t size;
      WideValue wide;
      const void* p = column->GetValue(i, size, wide);
      ASSERT_EQ(p == nullptr ? "<null>" : std::string(static_cast<const char*>(p), size),
                expected[i])
          << definition << " value " << i;
    }
  }
  EXPECT_TRUE(ListDirectory(dir_).empty());
}

TEST_F(DataSetTest, WriteAndPrintGoThroughTheFieldType) {
  auto column = DataSet::Create(field("s string sep=\"|\" null=\"N\""), false);
  // The null text in the definition makes the field nullable, so each value starts with a flag
  // byte: "ab", then a NULL. Printed, each token is followed by the separator, which gives
  // "ab|N|".
  readAll(*column, Bytes({0, 2, 0, 0, 0, 'a', 'b', 1}));
  char* text = nullptr;
  size_t length = 0;
  FILE* memory = open_memstream(&text, &length);
  ASSERT_NE(column->PrintValue(0, memory), 0);
  ASSERT_NE(column->PrintValue(1, memory), 0);
  // open_memstream settles the text pointer and length when the stream is flushed or closed, so
  // they are read after this.
  std::fclose(memory);
  EXPECT_EQ(std::string(text, length), "ab|N|");
  std::free(text);

  FILE* binary = tmpfile();
  {
    BufferedFileOutput out(binary, false);
    // Written in reverse order, since the sort too asks for values by number and not in the order
    // they were read. The NULL comes out as its flag byte alone.
    ASSERT_NE(column->WriteValue(1, out), 0);
    ASSERT_NE(column->WriteValue(0, out), 0);
    // Finish pushes the buffered bytes out before the file is rewound and read.
    ASSERT_TRUE(out.Finish());
  }
  std::rewind(binary);
  char got[16];
  const size_t n = std::fread(got, 1, sizeof got, binary);
  std::fclose(binary);
  EXPECT_EQ(std::string(got, n), Bytes({1, 0, 2, 0, 0, 0, 'a', 'b'}));
}

}  // namespace
}  // namespace kiv

namespace kiv {
namespace {

// A decimal column of every precision, from text and from the binary record
// stream, in memory and back from file storage, gives every value in the
// record-memory form the field type itself reads (the general path): NULLs,
// negative values and the extremes of the precision included. Precisions up
// to 18 are held in 8 bytes, larger ones in 16; writing the column back
// gives the input stream byte for byte.
TEST_F(DataSetTest, CompactDecimalsGiveTheFieldTypesValues) {
  // The fixed seed makes the random digits the same in every run, so a failure can be repeated.
  std::mt19937_64 engine(5);
  for (int precision = 1; precision <= 38; ++precision) {
    for (const bool nullable : {false, true}) {
      // The scale runs through 0 to 3 but stays below the precision: precision 3 gets scale 0,
      // because 3 % 4 is not below 3, and precision 7 gets scale 3. At least one digit is thus
      // left before the point.
      const int scale = precision % 4 < precision ? precision % 4 : 0;
      const std::string definition = "d decimal(" + std::to_string(precision) + "," +
                                     std::to_string(scale) + ") sep=\";\"" +
                                     (nullable ? " null=\"-\"" : "");
      const std::string what = definition;
      TypeTraits& type = field(definition);
      // Texts: zero, one unit, the extremes, random digits.
      std::vector<std::string> tokens{"0", "-0", std::string(precision - scale, '9')};
      // Tokens 2 and 3 are the largest and smallest values. For precision 5 and scale 1 they
      // become 9999.9 and -9999.9 once the fraction is added, and -0.1 is appended as the negative
      // value nearest zero.
      tokens.push_back("-" + tokens.back());
      if (scale > 0) {
        tokens[2] += "." + std::string(scale, '9');
        tokens[3] += "." + std::string(scale, '9');
        tokens.push_back("-0." + std::string(scale - 1, '0') + "1");
      }
      for (int i = 0; i < 200; ++i) {
        std::string digits;
        const int n =
            1 + static_cast<int>(engine() % (precision - scale > 0 ? precision - scale : 1));
        for (int k = 0; k < n; ++k) digits.push_back(static_cast<char>('0' + engine() % 10));
        if (precision == scale) digits = "0";
        if (scale > 0) {
          digits += ".";
          for (int k = 0; k < scale; ++k) digits.push_back(static_cast<char>('0' + engine() % 10));
        }
        tokens.push_back((engine() % 2 ? "-" : "") + digits);
        if (nullable && i % 9 == 0) tokens.push_back("-");
      }
      std::string text;
      for (const std::string& token : tokens) text += token + ";";

      // The general path: the field type parses each value, dumps its
      // record-memory form and writes its binary stream form.
      std::vector<std::string> expected;
      std::string stream;
      {
        char* data = nullptr;
        size_t length = 0;
        FILE* file = open_memstream(&data, &length);
        BufferedFileOutput out(file, false);
        auto input = IMemoryInput::Create(false, text.data(), text.size());
        for (size_t i = 0; i < tokens.size(); ++i) {
          unsigned long size = 0;
          bool isNull = false;
          ASSERT_EQ(type.Parse(*input, size, isNull), 0) << what << " " << tokens[i];
          if (isNull) {
            expected.push_back("<null>");
          } else {
            // Decimals of all these precisions take 16 bytes in record memory, which is also the
            // fixedSize checked below, so the dumped string can be compared directly with what
            // GetValue returns.
            std::string memory(16, '\0');
            void* cursor = memory.data();
            type.Dump(cursor, false);
            expected.push_back(memory);
          }
          // Write puts out the value the field type holds from the last Parse, so it has to come
          // before the next token is parsed.
          ASSERT_NE(type.Write(out), 0) << what;
        }
        ASSERT_TRUE(out.Finish());
        std::fclose(file);
        stream.assign(data, length);
        std::free(data);
      }

      // Each definition is tried four ways, from text or binary and with or without file storage.
      // The binary input is the stream the general path has just written, so all four must give
      // the same values.
      for (const bool textInput : {true, false}) {
        for (const bool spill : {false, true}) {
          const std::string how =
              what + (textInput ? " text" : " binary") + (spill ? " spilled" : "");
          auto column = DataSet::Create(type, textInput);
          if (spill) {
            ASSERT_TRUE(column->SetStorage(DataSet::kFile)) << how;
          }
          readAll(*column, textInput ? text : stream);
          if (spill) {
            ASSERT_TRUE(column->SetStorage(DataSet::kMemory)) << how;
          }
          ASSERT_EQ(column->GetCount(), expected.size()) << how;
          const ColumnView view = column->GetView();
          EXPECT_EQ(view.fixedSize, 16u) << how;
          // The largest value of 18 digits, 10^18 - 1, is below 2^63 and fits 8 bytes; 19 nines
          // would not.
          EXPECT_EQ(view.stride, precision <= 18 ? 8u : 16u) << how;
          char* data = nullptr;
          size_t length = 0;
          FILE* file = open_memstream(&data, &length);
          {
            BufferedFileOutput out(file, false);
            for (size_t i = 0; i < expected.size(); ++i) {
              uint64_t size;
              WideValue wide;
              const void* p = column->GetValue(i, size, wide);
              EXPECT_EQ(p == nullptr ? "<null>" : std::string(static_cast<const char*>(p), size),
                        expected[i])
                  << how << " value " << tokens[i];
              ASSERT_NE(column->WriteValue(i, out), 0) << how;
            }
            ASSERT_TRUE(out.Finish());
          }
          std::fclose(file);
          EXPECT_TRUE(std::string(data, length) == stream) << how;
          std::free(data);
        }
      }
    }
  }
  EXPECT_TRUE(ListDirectory(dir_).empty());
}

}  // namespace
}  // namespace kiv

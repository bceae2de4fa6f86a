#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/records/flow_data_set.h"
#include "common/records/memory_record.h"
#include "common/records/object_record.h"
#include "common/runtime/logger.h"
#include "common/records/output_error.h"
#include "testing/test_field.h"

namespace kiv {
namespace {

using testing::TestContainerField;
using testing::TestIntField;

// Gives the logger a known name for the tests and restores the old one.
class OutputErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_Logger;
    g_Logger = &logger_;
  }
  void TearDown() override { g_Logger = saved_; }

  // The stderr lines written by `check`, with the seconds field removed.
  template <typename Fn>
  std::vector<std::string> Lines(Fn check) {
    ::testing::internal::CaptureStderr();
    check();
    const std::string err = ::testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < err.size()) {
      size_t end = err.find('\n', start);
      if (end == std::string::npos) end = err.size();
      std::string line = err.substr(start, end - start);
      const size_t a = line.find('|');
      const size_t b = line.find('|', a + 1);
      if (a != std::string::npos && b != std::string::npos) line.erase(a + 1, b - a - 1);
      lines.push_back(line);
      start = end + 1;
    }
    return lines;
  }

  Logger logger_{"kiv_test"};
  Logger* saved_ = nullptr;
};

const std::string kMissing = "kiv_test||DEBUG|null check|missing null text token in output field|";
const std::string kNotNullable = "kiv_test||DEBUG|null check|null value in non-nullable output field|";

TEST_F(OutputErrorTest, HeldValue) {
  TestIntField withToken("a", true), bare("b", true), present("c", true);
  withToken.AddNullToken("NULL");
  unsigned long size = 0;
  withToken.Null(size, false);
  bare.Null(size, false);
  present.Set(1);
  EXPECT_TRUE(Lines([&] { FindAndLogOutputErrors(withToken, OutputErrorContext{true}); }).empty());
  EXPECT_EQ(Lines([&] { FindAndLogOutputErrors(bare, OutputErrorContext{true}); }),
            std::vector<std::string>{kMissing + "b"});
  EXPECT_TRUE(Lines([&] { FindAndLogOutputErrors(bare, OutputErrorContext{false}); }).empty());
  EXPECT_TRUE(Lines([&] { FindAndLogOutputErrors(present, OutputErrorContext{true}); }).empty());
}

TEST_F(OutputErrorTest, Collection) {
  TypeTraitsCollection fields;
  EXPECT_TRUE(Lines([&] { FindAndLogOutputErrors(fields, OutputErrorContext{true}); }).empty());
  for (const char* n : {"x", "y", "z"}) fields.push_back(std::make_unique<TestIntField>(n, true));
  unsigned long size = 0;
  fields[0]->Null(size, false);
  fields[2]->Null(size, false);
  static_cast<TestIntField&>(*fields[1]).Set(3);
  EXPECT_EQ(Lines([&] { FindAndLogOutputErrors(fields, OutputErrorContext{true}); }),
            (std::vector<std::string>{kMissing + "x", kMissing + "z"}));
}

TEST_F(OutputErrorTest, MemoryRecord) {
  TypeTraitsCollection fields;
  fields.push_back(std::make_unique<TestIntField>("p", true));
  fields.push_back(std::make_unique<TestIntField>("q", true));
  for (auto& f : fields) f->Prepare();
  const int value = 4;
  MemoryRecord record;
  record.definition = &fields;
  record.buffers.resize(2, std::string(4, '\0'));
  record.data = {nullptr, &value};
  EXPECT_EQ(Lines([&] { FindAndLogOutputErrors(record, OutputErrorContext{true}); }),
            std::vector<std::string>{kMissing + "p"});
  EXPECT_TRUE(Lines([&] { FindAndLogOutputErrors(record, 1, OutputErrorContext{true}); }).empty());
  TestIntField other("other", true);
  EXPECT_EQ(Lines([&] { FindAndLogOutputErrors(record, 0, other, OutputErrorContext{true}); }),
            std::vector<std::string>{kMissing + "other"});
  EXPECT_TRUE(Lines([&] { FindAndLogOutputErrors(record, OutputErrorContext{false}); }).empty());
}

TEST_F(OutputErrorTest, ObjectRecord) {
  TypeTraitsCollection fields;
  fields.push_back(std::make_unique<TestIntField>("m", false));
  fields.push_back(std::make_unique<TestIntField>("n", true));
  fields.push_back(std::make_unique<TestIntField>("o", false));
  fields[1]->AddNullToken("-");
  int value = 1;
  ObjectRecord record;
  record.definition = &fields;
  record.values = {nullptr, nullptr, &value};
  // Whatever the output kind, a NULL in a field that is not nullable.
  for (bool text : {false, true})
    EXPECT_EQ(Lines([&] { FindAndLogOutputErrors(record, OutputErrorContext{text}); }),
              std::vector<std::string>{kNotNullable + "m"});
  fields[1]->nullTokens.clear();
  EXPECT_EQ(Lines([&] { FindAndLogOutputErrors(record, OutputErrorContext{true}); }),
            (std::vector<std::string>{kNotNullable + "m", kMissing + "n"}));
}

class TestDataSet : public FlowDataSet {
 public:
  using FlowDataSet::FlowDataSet;
  void AddRecord(const void* data, unsigned long) override { values.push_back(data); }
  const int& ReadRecord(IDataInput&, unsigned long&) override { return status; }
  bool ReadRecord(ParquetReaderBase&) override { return false; }
  const void* GetRecord(unsigned long index, unsigned long& size) const override {
    size = 4;
    return values[index];
  }
  void ReleaseRecords(unsigned long) override {}
  void FillObject(unsigned long, ObjectCache&, ObjectRecord&, unsigned long) const override {}
  std::vector<const void*> values;
};

TEST_F(OutputErrorTest, FlowDataSet) {
  TestIntField f("d", true);
  const int value = 2;
  TestDataSet text(&f, false, true), binary(&f, false, false);
  for (TestDataSet* ds : {&text, &binary}) {
    ds->AddRecord(&value, 4);
    ds->AddRecord(nullptr, 0);
  }
  EXPECT_TRUE(Lines([&] { FindAndLogOutputErrors(text, 0); }).empty());
  EXPECT_EQ(Lines([&] { FindAndLogOutputErrors(text, 1); }), std::vector<std::string>{kMissing + "d"});
  EXPECT_TRUE(Lines([&] { FindAndLogOutputErrors(binary, 1); }).empty());
}

TEST_F(OutputErrorTest, FullNameCarriesVectorPath) {
  // s.v[2].b: member b of a struct element of vector v inside struct s.
  TestContainerField s("s", false), v("v", true), element("", false);
  TestIntField b("b", true);
  v.parent = &s;
  element.parent = &v;
  b.parent = &element;
  OutputErrorContext ctx{true};
  ctx.path = {2};
  b.findObjectOutputNullErrors(ctx);
  EXPECT_EQ(Lines([&] { LogOutputErrors(ctx.errors); }), std::vector<std::string>{kMissing + "s.v[2].b"});
  // Unknown kinds write nothing.
  EXPECT_TRUE(Lines([&] { LogOutputError(OutputErrorData{7, &b, {}}); }).empty());
}

}  // namespace
}  // namespace kiv

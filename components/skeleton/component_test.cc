// The skeleton's write checks in process: a NULL that a field cannot carry
// and a failed output are FAIL lines naming the field or output and record.
#include "components/skeleton/component.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace kiv {
namespace {

class ComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "kiv_skeleton_test";
    char def[] = "-d";
    char text[] = "a int b int null=\"N\"";
    char* argv[] = {name, def, text, nullptr};
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(component.ParseOptions(3, argv));
    component.PrepareFields();
    ::testing::internal::GetCapturedStderr();
  }

  // The FAIL lines written while f runs.
  template <typename F>
  std::string Failures(F f) {
    ::testing::internal::CaptureStderr();
    f();
    const std::string err = ::testing::internal::GetCapturedStderr();
    std::string out;
    for (size_t p = err.find("|FAIL|||"); p != std::string::npos; p = err.find("|FAIL|||", p + 1))
      out += err.substr(p + 8, err.find('\n', p) - p - 8) + "\n";
    return out;
  }

  Component component{"kiv_skeleton_test", ":d:xyv", Component::CAT_OPTIONS};
};

TEST_F(ComponentTest, NullInAFieldThatIsNotNullable) {
  FILE* file = std::tmpfile();
  auto out = IFileOutput::Create(file, false);
  unsigned long size = 0;
  component.fields[0]->Null(size, false);
  component.fields[1]->Null(size, false);
  EXPECT_EQ(Failures([&] { EXPECT_FALSE(component.WriteRecord(*out, 7, false)); }),
            "Field writing failed: 'a' (record no. 7), NULL in non-nullable field.\n");
  EXPECT_FALSE(out->HasFailed());
  std::fclose(file);
}

TEST_F(ComponentTest, FailedOutput) {
  FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  std::setvbuf(full, nullptr, _IONBF, 0);
  auto out = IFileOutput::Create(full, true);
  EXPECT_EQ(Failures([&] { EXPECT_FALSE(component.WriteRecord(*out, 3, false)); }),
            "Output writing failed: 'standard output' (record no. 3).\n");
  EXPECT_EQ(
      Failures([&] { CheckWrite(0, *component.fields[0], *out, 4, "descriptor 3"); }),
      "Output writing failed: 'descriptor 3' (record no. 4).\n");
  out.reset();
  std::fclose(full);
}

TEST(DescriptorOutput, ClosedDescriptorGivesNoOutput) {
  DescriptorOutput none(1000, false);
  EXPECT_FALSE(none);
  EXPECT_TRUE(none.Close());
}

}  // namespace
}  // namespace kiv

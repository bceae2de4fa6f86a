// The skeleton's write checks in process: a NULL that a field cannot carry
// and a failed output are FAIL lines naming the field or output and record.
#include "components/skeleton/component.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace kiv {
namespace {

// Component and output objects are driven directly, and their return values, state and log lines
// caught from stderr are checked. The fixture parses an inline definition before it prepares the
// fields; WriteRecord then takes its values from those fields, so a test sets them first where the
// value matters. Failures captures stderr around one call and cuts out the messages. Captures
// cannot nest, so SetUp ends its own before a test starts another.
class ComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "kiv_skeleton_test";
    char def[] = "-d";
    // Of the two fields only b can carry NULL, so a NULL in both must be reported for a alone.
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
    // The marker is 8 characters long, so each message starts at p + 8 and runs to the end of its
    // line.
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
  // Without a stdio buffer the bytes reach the device at once, so the error is not put off until
  // fclose.
  std::setvbuf(full, nullptr, _IONBF, 0);
  auto out = IFileOutput::Create(full, true);
  EXPECT_EQ(Failures([&] { EXPECT_FALSE(component.WriteRecord(*out, 3, false)); }),
            "Output writing failed: 'standard output' (record no. 3).\n");
  // 0 is the result of a failed write. The output has already failed above, so the message names
  // it and not the field.
  EXPECT_EQ(
      Failures([&] { CheckWrite(0, *component.fields[0], *out, 4, "descriptor 3"); }),
      "Output writing failed: 'descriptor 3' (record no. 4).\n");
  out.reset();
  std::fclose(full);
}

// A run that throws: one FAIL line with the message, the failure end (the
// profiler line after it), status 20.
TEST(ComponentMain, ExceptionIsAFailure) {
  struct Throwing : Component {
    Throwing() : Component("kiv_skeleton_test", ":d:xyv", CAT_OPTIONS) {}
    int Run() override {
      StartProfiler();
      CreateOutput();
      throw std::runtime_error("Disk on fire: 100% 'x'.");
    }
  } component;
  char name[] = "kiv_skeleton_test";
  char def[] = "-d";
  char text[] = "a int";
  char* argv[] = {name, def, text, nullptr};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(component.Main(3, argv), 20);
  const std::string err = ::testing::internal::GetCapturedStderr();
  const size_t fail = err.find("|FAIL|||Disk on fire: 100% 'x'.\n");
  EXPECT_NE(fail, std::string::npos) << err;
  EXPECT_GT(err.find("|DEBUG|profiler|skeleton_test|"), fail) << err;
  // Main has let go of the output that Run created, although Run left by an exception.
  EXPECT_EQ(component.output, nullptr);
}

TEST(DescriptorOutput, ClosedDescriptorGivesNoOutput) {
  DescriptorOutput none(1000, false);
  EXPECT_FALSE(none);
  EXPECT_TRUE(none.Close());
}

}  // namespace
}  // namespace kiv

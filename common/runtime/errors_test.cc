/*
 * Provokes each throwing helper and checks both the message and the kind byte of what it throws.
 */
#include "common/runtime/errors.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

using kiv::__detail::user_space_error;

TEST(Errors, GetenvOrThrow) {
  // The variable might be inherited from the environment of the test run.
  unsetenv("KIV_TEST_UNSET_VARIABLE");
  try {
    kiv::__detail::getenv::getenv_or_throw("KIV_TEST_UNSET_VARIABLE");
    FAIL() << "no exception";
  } catch (const user_space_error& e) {
    EXPECT_STREQ(e.what(), "Environment variable 'KIV_TEST_UNSET_VARIABLE' is not set.");
    EXPECT_EQ(e.kind(), 0);
  }
  setenv("KIV_TEST_EMPTY_VARIABLE", "", 1);
  EXPECT_STREQ(kiv::__detail::getenv::getenv_or_throw("KIV_TEST_EMPTY_VARIABLE"), "");
  unsetenv("KIV_TEST_EMPTY_VARIABLE");
}

TEST(Errors, ParseErrorAndFail) {
  try {
    kiv::__detail::getenv::throw_env_parse_error("KIV_X");
  } catch (const user_space_error& e) {
    EXPECT_STREQ(e.what(), "Error parsing environment variable 'KIV_X'.");
    EXPECT_EQ(e.kind(), 0);
  }
  try {
    kiv::fail("stop: 'x'");
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "stop: 'x'");
    // Must stop the test on failure, since the reference cast below would throw std::bad_cast
    // where the pointer cast gives null.
    ASSERT_NE(dynamic_cast<const user_space_error*>(&e), nullptr);
    EXPECT_EQ(dynamic_cast<const user_space_error&>(e).kind(), 1);
  }
  // A message of 4096 bytes or more becomes the empty text.
  try {
    // The fixed text adds 38 characters, so the 4090 of the name make 4128, beyond the limit.
    kiv::__detail::getenv::throw_env_parse_error(std::string(4090, 'N'));
  } catch (const user_space_error& e) {
    EXPECT_STREQ(e.what(), "");
  }
}

}  // namespace

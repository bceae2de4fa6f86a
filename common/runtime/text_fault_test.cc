#include "common/runtime/text_fault.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// The first fault of a text, the text shown around it, for XML and JSON.
TEST(TextFault, FirstFaultShownAroundIt) {
  std::string longText(40, 'a');
  longText.append("\xe2\x82\xac").append(14, 'b').append("\xc3").append(40, 'c');
  struct Case {
    std::string text;
    bool xml;
    std::string reason;
  } cases[] = {
      {"K\xc3\xb6ln \"\\\t", true, ""},
      {"K\xf6ln", false, "\"K\\xF6ln\" is not UTF-8 at byte offset 1"},
      {"ab\xc3", false, "\"ab\\xC3\" is not UTF-8 at byte offset 2"},
      // An overlong form, a surrogate, beyond U+10FFFF.
      {"\xc0\xaf", false, "\"\\xC0\\xAF\" is not UTF-8 at byte offset 0"},
      {"x\xed\xa0\x80", true, "\"x\\xED\\xA0\\x80\" is not UTF-8 at byte offset 1"},
      {"\xf4\x90\x80\x80", false, "\"\\xF4\\x90\\x80\\x80\" is not UTF-8 at byte offset 0"},
      // Characters XML cannot carry are JSON's.
      {"a\x01\"b", true,
       "\"a\\x01\\\"b\" holds U+0001 at byte offset 1, which XML 1.0 cannot carry"},
      {"a\x01", false, ""},
      {"\xef\xbf\xbe", true,
       "\"\\xEF\\xBF\\xBE\" holds U+FFFE at byte offset 0, which XML 1.0 cannot carry"},
      // Far in: sixteen bytes before the fault (back to a character's start),
      // thirty-two in all, whole characters.
      {longText, false,
       "\"...\xe2\x82\xac" + std::string(14, 'b') + "\\xC3" + std::string(14, 'c') +
           "...\" is not UTF-8 at byte offset 57"},
  };
  for (const Case& c : cases) EXPECT_EQ(kiv::DescribeTextFault(c.text, c.xml), c.reason) << c.text;
}

}  // namespace

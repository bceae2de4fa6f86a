/*
 * Checks the ustring field in the forms that carry it: delimited text in a field encoding, the
 * binary stream with a 4-byte length, and record memory with an 8-byte length. Several tests push
 * bytes through a field in one direction, compare the result with expected bytes, then convert
 * back and expect the input again. Options such as encoding and nullability are set before
 * Prepare, and a test that changes one on a prepared field calls Prepare again. Status 0 means a
 * value was read, 1 that the input ended before a value began, 2 that the value was broken or cut
 * short.
 */
#include "common/types/classes/ustring_type_traits.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/records/output_error.h"
#include "testing/shell.h"
#include "testing/string_test_support.h"

namespace kiv {
namespace {

using testing::Bytes;

// Returns a prepared field. The encoding is assigned ahead of Prepare because Prepare opens the
// converter; a null encoding leaves the option unset, so the KIV_DEFAULT_ENCODING fallback
// applies.
std::unique_ptr<UnicodeStringTypeTraits> Make(std::optional<uint64_t> n,
                                              const char* encoding = nullptr,
                                              char sep = ',') {
  auto f = std::make_unique<UnicodeStringTypeTraits>("u", "ustring", n);
  f->SetSeparator(sep);
  if (encoding != nullptr) f->encoding = encoding;
  f->Prepare();
  return f;
}

TEST(UnicodeStringTest, CodePageTextBecomesUtf16) {
  auto f = Make(std::nullopt, "ISO-8859-1");
  ASSERT_NE(f->converter, nullptr);
  int end = 0;
  const std::string binary = testing::TextToBinary({f.get()}, "\xE9,", end);
  EXPECT_EQ(end, 1);
  EXPECT_EQ(binary, Bytes({2, 0, 0, 0, 0xE9, 0}));
  EXPECT_EQ(testing::BinaryToText({f.get()}, binary, end), "\xE9,");
}

TEST(UnicodeStringTest, CodePageConversionMatchesIconv) {
  // Every Latin-1 byte but the separator, converted by iconv for reference.
  std::string latin1;
  // Starting at 1 and skipping the comma leaves 254 bytes. Each becomes one UTF-16 code unit, so
  // iconv has to return 508 bytes.
  for (int b = 1; b < 256; ++b)
    if (b != ',') latin1.push_back(static_cast<char>(b));
  const std::string path = ::testing::TempDir() + "ustring_latin1.txt";
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  fwrite(latin1.data(), 1, latin1.size(), file);
  fclose(file);
  const std::string expected =
      kiv::testing::CommandOutput("iconv -f ISO-8859-1 -t UTF-16LE " + path);
  ASSERT_EQ(expected.size(), 2 * latin1.size());

  auto f = Make(std::nullopt, "ISO-8859-1");
  int end = 0;
  const std::string binary = testing::TextToBinary({f.get()}, latin1 + ",", end);
  // The stream's length counts bytes, not code units: 508 for these 254 characters.
  const uint32_t length = static_cast<uint32_t>(expected.size());
  EXPECT_EQ(binary, std::string(reinterpret_cast<const char*>(&length), 4) + expected);
  EXPECT_EQ(testing::BinaryToText({f.get()}, binary, end), latin1 + ",");
}

TEST(UnicodeStringTest, Utf8EncodingNamesUseNoConverter) {
  for (const char* name : {"utf8", "UTF-8", "Utf-8", "UTF8"}) {
    auto f = Make(std::nullopt, name);
    EXPECT_EQ(f->converter, nullptr) << name;
  }
  // With no enc the environment decides, so this expectation needs KIV_DEFAULT_ENCODING to be
  // unset, empty or a UTF-8 name while the test runs.
  EXPECT_EQ(Make(std::nullopt)->converter, nullptr);
}

// Without enc the field reads KIV_DEFAULT_ENCODING; its own enc wins; an
// empty variable means UTF-8.
TEST(UnicodeStringTest, DefaultEncodingFromTheEnvironment) {
  // The windows-1252 row tells that code page from Latin-1: byte 0x80 becomes U+20AC, stored as AC
  // 20, where Latin-1 would give U+0080.
  struct Case {
    const char* variable;
    const char* encoding;
    std::string text;
    std::string units;
  } cases[] = {
      {"ISO-8859-1", nullptr, "\xE4,", Bytes({0xE4, 0})},
      {"windows-1252", nullptr, "\x80,", Bytes({0xAC, 0x20})},
      {"ISO-8859-1", "UTF-8", "\xC3\xA4,", Bytes({0xE4, 0})},
      {"UTF-8", "ISO-8859-1", "\xE4,", Bytes({0xE4, 0})},
      {"", nullptr, "\xC3\xA4,", Bytes({0xE4, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + " / " + (c.encoding ? c.encoding : "no enc"));
    // The variable is set just around Make, since Prepare is what reads it. The conversions below
    // run after it is gone, so they show that the field keeps its converter, and the next case
    // starts clean.
    setenv("KIV_DEFAULT_ENCODING", c.variable, 1);
    auto f = Make(std::nullopt, c.encoding);
    unsetenv("KIV_DEFAULT_ENCODING");
    // A default taken from the environment must not be written back into the field's own enc
    // option.
    EXPECT_EQ(f->encoding, c.encoding ? std::optional<std::string>(c.encoding) : std::nullopt);
    int end = 0;
    const std::string binary = testing::TextToBinary({f.get()}, c.text, end);
    EXPECT_EQ(binary, Bytes({2, 0, 0, 0}) + c.units);
    EXPECT_EQ(testing::BinaryToText({f.get()}, binary, end), c.text);
  }
}

TEST(UnicodeStringDeathTest, UnknownEncodingEndsTheRun) {
  // The field is built in the child process of the death test, so the exit with status 20 does not
  // end the test program.
  EXPECT_EXIT(Make(std::nullopt, "no-such-encoding-x"), ::testing::ExitedWithCode(20),
              "Failed to create 'no-such-encoding-x' ustring converter.");
}

TEST(UnicodeStringTest, LengthFit) {
  // Length is counted in characters, not code units. The surrogate pair row keeps a, the pair and
  // b: three characters, four code units, 8 bytes.
  struct Case {
    const char* name;
    std::string input;
    std::string binary;  // empty: status 2 expected
    std::string printed;
  };
  const std::vector<Case> cases = {
      {"five characters keep three", "abcde,", Bytes({6, 0, 0, 0}) + Bytes({'a', 0, 'b', 0, 'c', 0}), "abc,"},
      {"exactly three", "\xC3\xA9xy,", Bytes({6, 0, 0, 0}) + Bytes({0xE9, 0, 'x', 0, 'y', 0}), "\xC3\xA9xy,"},
      {"two characters are too few", "ab,", "", ""},
      {"a surrogate pair is one character", "a\xF0\x9F\x98\x80" "bc,",
       Bytes({8, 0, 0, 0}) + Bytes({'a', 0, 0x3D, 0xD8, 0x00, 0xDE, 'b', 0}),
       "a\xF0\x9F\x98\x80" "b,"},
  };
  for (const Case& c : cases) {
    auto f = Make(3);
    MemoryInput in(false, c.input.data(), c.input.size());
    unsigned long size = 0;
    bool isNull = true;
    const int r = f->Parse(in, size, isNull);
    if (c.binary.empty()) {
      EXPECT_EQ(r, 2) << c.name;
      continue;
    }
    ASSERT_EQ(r, 0) << c.name;
    // The expected stream bytes include a 4-byte length where record memory has 8, hence the swap.
    // "abcde" cut to "abc" gives 10 stream bytes and a size of 8 + 10 - 4 = 14.
    EXPECT_EQ(size, 8 + c.binary.size() - 4) << c.name;
    EXPECT_EQ(testing::WriteHeld(*f), c.binary) << c.name;
    EXPECT_EQ(testing::PrintHeld(*f), c.printed) << c.name;
  }
  EXPECT_EQ(Make(3)->GetTypeDesc(), "ustring(3)");
  EXPECT_EQ(Make(std::nullopt)->GetTypeDesc(), "ustring");
}

// Status 1 is kept for input that ends before the first byte of a value. Once a null flag or part
// of a length has been read, running out of input is status 2.
TEST(UnicodeStringTest, BinaryReadRules) {
  struct Case {
    const char* name;
    bool nullable;
    std::string input;
    int status;
  };
  const std::vector<Case> cases = {
      {"empty input", false, "", 1},
      {"nullable, empty input", true, "", 1},
      {"nullable, end after flag", true, Bytes({0}), 2},
      {"short length", false, Bytes({2, 0}), 2},
      {"odd byte length", false, Bytes({3, 0, 0, 0, 'a', 0, 'b'}), 2},
      {"short units", false, Bytes({4, 0, 0, 0, 'a', 0}), 2},
      {"corrupt huge length", false, Bytes({0xFE, 0xFF, 0xFF, 0xFF, 'a', 0}), 2},
      {"value", false, Bytes({2, 0, 0, 0, 'a', 0}), 0},
      {"nullable NULL", true, Bytes({1}), 0},
  };
  for (const Case& c : cases) {
    auto f = std::make_unique<UnicodeStringTypeTraits>("u", "ustring", std::nullopt);
    f->nullable = c.nullable;
    f->Prepare();
    MemoryInput in(false, c.input.data(), c.input.size());
    unsigned long size = 0;
    bool isNull = true;
    EXPECT_EQ(f->Read(in, size, isNull), c.status) << c.name;
    // The corrupt length asks for 4294967294 bytes, an even number that passes the odd-length
    // rule. The capacity limit shows that the buffer grows with the data that arrives and is not
    // reserved from the claimed length.
    EXPECT_LT(f->unicodeValue.getCapacity(), 4 << 20) << c.name;
  }
}

TEST(UnicodeStringTest, NullFromBinaryPrintsTheNullToken) {
  auto f = std::make_unique<UnicodeStringTypeTraits>("u", "ustring", std::nullopt);
  f->nullable = true;
  f->AddNullToken("<none>");
  f->SetSeparator(',');
  f->Prepare();
  int end = 0;
  // A NULL is the single byte 1 with no length after it; the 0 that follows is already the next
  // record's flag.
  EXPECT_EQ(testing::BinaryToText({f.get()}, Bytes({1, 0, 2, 0, 0, 0, 'x', 0}), end),
            "<none>,x,");
  EXPECT_EQ(end, 1);
  EXPECT_EQ(testing::TextToBinary({f.get()}, "<none>,x,", end),
            Bytes({1, 0, 2, 0, 0, 0, 'x', 0}));

  // Without the nullable option the stream has no flag byte that could express a NULL, so Write
  // has to fail and leave the output empty.
  auto g = Make(std::nullopt);
  unsigned long size = 0;
  g->Null(size, false);
  int result = -1;
  EXPECT_EQ(testing::WriteHeld(*g, &result), "");
  EXPECT_EQ(result, 0);  // not nullable: nothing can be written
}

TEST(UnicodeStringTest, RecordMemoryForms) {
  auto f = Make(std::nullopt, "ISO-8859-1");
  f->nullable = true;
  f->AddNullToken("N");
  // Make has already prepared the field as not nullable, so it is prepared again with the new
  // options.
  f->Prepare();
  const std::string text = "\xE9t\xE9,N,";
  MemoryInput in(false, text.data(), text.size());
  std::string memory(64, '\0');
  void* cursor = memory.data();
  unsigned long total = 0;
  for (int i = 0; i < 2; ++i) {
    bool isNull = true;
    ASSERT_EQ(f->Parse(in, total, isNull), 0);
    f->Dump(cursor, true);
  }
  // The first value takes 1 flag byte, 8 length bytes and 6 bytes of units, and the NULL takes its
  // flag alone. The total added up over both Parse calls is therefore 16.
  const std::string expected =
      Bytes({0, 6, 0, 0, 0, 0, 0, 0, 0, 0xE9, 0, 't', 0, 0xE9, 0}) + Bytes({1});
  EXPECT_EQ(total, expected.size());
  EXPECT_EQ(memory.substr(0, expected.size()), expected);

  const void* p = memory.data();
  testing::Capture printed;
  f->Print(printed.file(), p, 0, true);
  f->Print(printed.file(), p, 0, true);
  EXPECT_EQ(printed.str(), text);
  EXPECT_EQ(p, memory.data() + expected.size());

  testing::Capture binary;
  {
    BufferedFileOutput out(binary.file(), false);
    p = memory.data();
    EXPECT_EQ(f->Write(out, p, 0, true), 1);
    EXPECT_EQ(f->Write(out, p, 0, true), 1);
    out.flush();
  }
  // The same two values take 12 bytes in the stream: 1 + 4 + 6 for the first and 1 for the NULL.
  EXPECT_EQ(binary.str(), Bytes({0, 6, 0, 0, 0, 0xE9, 0, 't', 0, 0xE9, 0, 1}));

  OutputErrorContext ctx;
  ctx.textOutput = true;
  // This field has no null token, so of the two values the NULL is the one reported for text
  // output. It can read memory filled by a Latin-1 field because record memory holds UTF-16
  // whatever the encoding. The cursor must still pass both values.
  auto bare = std::make_unique<UnicodeStringTypeTraits>("u", "ustring", std::nullopt);
  bare->nullable = true;
  bare->Prepare();
  p = memory.data();
  bare->FindOutputErrors(ctx, p, 0, true);
  bare->FindOutputErrors(ctx, p, 0, true);
  EXPECT_EQ(ctx.errors.size(), 1u);
  EXPECT_EQ(p, memory.data() + expected.size());
}

TEST(UnicodeStringTest, TypeComparisons) {
  auto a = Make(3);
  auto b = Make(3);
  b->locale = Locale(std::string("de_DE"));
  b->Prepare();
  EXPECT_TRUE(a->MemoryEqual(*b));
  EXPECT_TRUE(a->MemoryComparable(*b));  // locales are not compared
  // An unlimited ustring and one of another length each count as a different memory type, although
  // the byte layout is the same.
  EXPECT_FALSE(a->MemoryEqual(*Make(std::nullopt)));
  EXPECT_FALSE(a->MemoryEqual(*Make(4)));
}

TEST(UnicodeStringTest, TextBinaryTextRoundTrip) {
  testing::ScopedOptions options;
  // The fields set no separators of their own, so these options supply them: '|' after the first
  // two and the newline after the one marked lastField.
  options.options.fieldSeparator = testing::Sep('|');
  options.options.recordSeparator = testing::Sep('\n');
  UnicodeStringTypeTraits utf8("a", "ustring", std::nullopt);
  UnicodeStringTypeTraits latin("b", "ustring", std::nullopt);
  latin.encoding = "ISO-8859-1";
  UnicodeStringTypeTraits fixed("c", "ustring", uint64_t{2});
  fixed.nullable = true;
  fixed.AddNullToken("");
  fixed.quote = '"';
  fixed.quoted = true;
  fixed.lastField = true;
  const testing::Fields fields{&utf8, &latin, &fixed};
  for (TypeTraits* f : fields) f->Prepare();
  // The quoted value is a euro sign and a doubled quote, which stands for one quote character, so
  // it fills ustring(2) exactly.
  const std::string text =
      "gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80|gr\xFC\xDF|\"\xE2\x82\xAC\"\"\"\n"
      "|\xE9|\"\"\n";
  int end = 0;
  const std::string binary = testing::TextToBinary(fields, text, end);
  EXPECT_EQ(end, 1);
  EXPECT_EQ(testing::BinaryToText(fields, binary, end), text);
  EXPECT_EQ(end, 1);
}

}  // namespace
}  // namespace kiv

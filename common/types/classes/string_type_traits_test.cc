/*
 * The tests check string fields by sending short literal inputs through text, binary and record
 * memory and comparing the exact bytes, statuses and cursor positions that come back. The small
 * builders return fields on which Prepare has already run, and a test that changes nullability,
 * null tokens or quoting afterwards runs Prepare again before using the field. A parse or read
 * leaves its result in the field's held value, and the later print, write and dump steps work from
 * that value or from record memory dumped from it. Status 0 means a value was read, 1 that the
 * input ended before a value began, and 2 that the value was cut short or rejected.
 */
#include "common/types/classes/string_type_traits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/records/output_error.h"
#include "testing/string_test_support.h"

namespace kiv {
namespace {

using testing::Bytes;
using testing::Sep;

// The length n counts bytes without an encoding and characters with a UTF-8 one. Without sep no
// separator is set at all, and values are then told apart by length alone.
std::unique_ptr<FixedStringTypeTraits> Fixed(uint64_t n, std::optional<char> sep,
                                             const char* encoding = nullptr) {
  auto f = std::make_unique<FixedStringTypeTraits>("s", "string", n);
  if (sep) f->SetSeparator(sep);
  if (encoding != nullptr) f->SetLocale(Locale(std::nullopt, std::string(encoding)));
  f->Prepare();
  return f;
}

// Null tokens are registered even when nullable is false, so a test can show that such a field
// reads them as ordinary text.
std::unique_ptr<VariableStringTypeTraits> Variable(std::optional<char> sep, bool nullable = false,
                                                   std::vector<std::string> nulls = {}) {
  auto f = std::make_unique<VariableStringTypeTraits>("v", "string");
  f->SetSeparator(sep);
  f->nullable = nullable;
  for (const auto& t : nulls) f->AddNullToken(t);
  f->Prepare();
  return f;
}

// Parses values until a non-zero status: the values read, then the status.
std::vector<std::string> ParseValues(StringTypeTraits& f, const std::string& input) {
  MemoryInput in(false, input.data(), input.size());
  std::vector<std::string> out;
  // The loop ends only on a non-zero status, so each successful Parse has to consume input. The
  // flags are reset on every pass because isNull is both an input and a result.
  for (;;) {
    unsigned long size = 0;
    bool isNull = true;
    const int r = f.Parse(in, size, isNull);
    if (r != 0) {
      out.push_back("status " + std::to_string(r));
      return out;
    }
    out.push_back(isNull ? "<null>" : std::string(f.value.data, f.value.size));
  }
}

// With a separator, a long token is cut to n and the rest is skipped up to the separator: "abcde,"
// with n = 3 gives "abc", and the next value starts at "xyz". A short token is rejected, not
// padded. Without a separator "abcdefgh" gives "abc" and "def", then status 2 for the two bytes
// left over, while "abcdef" ends on a value boundary and gives status 1.
TEST(FixedStringTest, TextCutAndRejectRules) {
  struct Case {
    const char* name;
    uint64_t n;
    std::optional<char> sep;
    const char* encoding;
    std::string input;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"fixed width tokens", 3, std::nullopt, nullptr, "abcdefgh",
       {"abc", "def", "status 2"}},
      {"fixed width exact end", 3, std::nullopt, nullptr, "abcdef", {"abc", "def", "status 1"}},
      {"separator: short token rejected", 3, ',', nullptr, "ab,", {"status 2"}},
      {"separator: long token cut", 3, ',', nullptr, "abcde,xyz,", {"abc", "xyz", "status 1"}},
      {"utf-8: two characters of three", 2, ',', "utf-8", "\xC3\xA9" "ab,",
       {"\xC3\xA9" "a", "status 1"}},
      {"utf-8: one character too few", 2, ',', "UTF-8", "\xC3\xA9,", {"status 2"}},
      {"utf-8: second character cut", 2, ',', "Utf8", "a\xC3,", {"status 2"}},
      {"utf-8: no separator reads characters", 2, std::nullopt, "utf8",
       "\xC3\xA9" "a\xE2\x82\xAC" "b", {"\xC3\xA9" "a", "\xE2\x82\xAC" "b", "status 1"}},
      {"utf-8: no separator, end inside value", 2, std::nullopt, "utf8", "abc",
       {"ab", "status 2"}},
  };
  for (const Case& c : cases) {
    auto f = Fixed(c.n, c.sep, c.encoding);
    EXPECT_EQ(ParseValues(*f, c.input), c.expected) << c.name;
  }
}

// A length of two characters does not fix the number of bytes, so the UTF-8 field reports
// fixedSize 0 and carries a length in front of its data.
TEST(FixedStringTest, Utf8LocaleIsStoredLikeAVariableString) {
  auto bytes = Fixed(2, ',');
  auto chars = Fixed(2, ',', "utf-8");
  EXPECT_EQ(bytes->fixedSize, 2u);
  EXPECT_EQ(chars->fixedSize, 0u);
  EXPECT_EQ(bytes->GetTypeDesc(), "string(2)");
  MemoryInput in(false, "\xC3\xA9" "a,", 4);
  unsigned long size = 0;
  bool isNull = true;
  ASSERT_EQ(chars->Parse(in, size, isNull), 0);
  // Record memory takes an 8-byte length plus the 3 bytes of text, with no flag because the field
  // is not nullable. The binary stream checked next uses a 4-byte length for the same value.
  EXPECT_EQ(size, 8u + 3u);
  EXPECT_EQ(testing::WriteHeld(*chars), Bytes({3, 0, 0, 0}) + "\xC3\xA9" "a");
}

// A value moves dst forward by n bytes, ready for the next row, while NULL sets dst to null. That
// is why dst is pointed back at column before each further call. The last token, "xy", has two of
// the three bytes and fails with status 2.
TEST(FixedStringTest, ParseFixedSizeWritesIntoColumnMemory) {
  auto f = Fixed(3, ',');
  f->nullable = true;
  f->AddNullToken("N");
  // Runs again because the field became nullable and gained a token after the builder had prepared
  // it.
  f->Prepare();
  const std::string input = "abcd,N,xy,";
  MemoryInput in(false, input.data(), input.size());
  char column[3] = {};
  void* dst = column;
  ASSERT_EQ(f->ParseFixedSize(in, dst), 0);
  EXPECT_EQ(std::string(column, 3), "abc");
  EXPECT_EQ(dst, column + 3);
  dst = column;
  ASSERT_EQ(f->ParseFixedSize(in, dst), 0);
  EXPECT_EQ(dst, nullptr);
  dst = column;
  EXPECT_EQ(f->ParseFixedSize(in, dst), 2);
}

// With "" as a null token, the empty text between two separators is NULL. In the field that is not
// nullable, the same input gives the text "NULL" and an empty string.
TEST(StringTest, NullTokensAndText) {
  auto f = Variable(',', true, {"NULL", ""});
  EXPECT_EQ(ParseValues(*f, "NULL,,x,"),
            (std::vector<std::string>{"<null>", "<null>", "x", "status 1"}));
  auto g = Variable(',', false, {"NULL"});
  EXPECT_EQ(ParseValues(*g, "NULL,,"), (std::vector<std::string>{"NULL", "", "status 1"}));
}

// A quote character inside the text is doubled and a separator inside quotes stays plain data, so
// the five bytes a"b,c keep their comma. The null token goes through the same quoting: N" is
// printed with its quote doubled.
TEST(StringTest, PrintQuotesAndSeparators) {
  auto f = Variable(',', true, {"N\""});
  f->quote = '"';
  f->quoted = true;
  f->Prepare();
  f->value = {"a\"b,c", 5};
  EXPECT_EQ(testing::PrintHeld(*f), "\"a\"\"b,c\",");
  unsigned long size = 0;
  f->Null(size, true);
  // Only the flag byte is counted for NULL, since no length or text follows it.
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(testing::PrintHeld(*f), "\"N\"\"\",");
  auto raw = Variable(',');
  raw->value = {"a,b", 3};
  EXPECT_EQ(testing::PrintHeld(*raw), "a,b,");
}

// A nullable value is a flag byte, a 4-byte length with the low byte first, then the text. NULL is
// the flag alone, and an empty string is flag 0 with length 0, so the two stay distinct. A fixed
// field that is not nullable has neither flag nor length, and "abc" and "xyz" simply follow each
// other.
TEST(StringTest, BinaryForms) {
  auto f = Variable(',', true, {"N"});
  int end = 0;
  const std::string binary = testing::TextToBinary({f.get()}, "N,ab,,", end);
  EXPECT_EQ(end, 1);
  EXPECT_EQ(binary, Bytes({1}) + Bytes({0, 2, 0, 0, 0}) + "ab" + Bytes({0, 0, 0, 0, 0}));
  EXPECT_EQ(testing::BinaryToText({f.get()}, binary, end), "N,ab,,");
  EXPECT_EQ(end, 1);
  // A flag byte with bit 0 set is NULL; 2 is a value.
  EXPECT_EQ(testing::BinaryToText({f.get()}, Bytes({3, 2, 1, 0, 0, 0}) + "z", end), "N,z,");

  auto fixed = Fixed(3, ',');
  EXPECT_EQ(testing::TextToBinary({fixed.get()}, "abc,xyz,", end), "abcxyz");
  EXPECT_EQ(testing::BinaryToText({fixed.get()}, "abcxyz", end), "abc,xyz,");
}

// Status 1 is reserved for input that ends before the first byte of a value. Once a flag, part of
// a length or part of the text has been read, the end of input gives status 2.
TEST(StringTest, BinaryEndOfInput) {
  struct Case {
    const char* name;
    bool fixed;
    bool nullable;
    std::string input;
    int status;
  };
  const std::vector<Case> cases = {
      {"variable, empty input", false, false, "", 1},
      {"variable nullable, empty input", false, true, "", 1},
      {"fixed, empty input", true, false, "", 1},
      {"fixed nullable, empty input", true, true, "", 1},
      {"variable nullable, after flag", false, true, Bytes({0}), 2},
      {"fixed nullable, after flag", true, true, Bytes({0}), 2},
      {"variable, short length", false, false, Bytes({1, 0}), 2},
      {"variable, short bytes", false, false, Bytes({3, 0, 0, 0}) + "ab", 2},
      {"fixed, short bytes", true, false, "ab", 2},
      {"variable, corrupt huge length", false, false, Bytes({0xFF, 0xFF, 0xFF, 0xFF}) + "ab", 2},
  };
  for (const Case& c : cases) {
    std::unique_ptr<StringTypeTraits> f;
    if (c.fixed)
      f = std::make_unique<FixedStringTypeTraits>("s", "string", 3);
    else
      f = std::make_unique<VariableStringTypeTraits>("s", "string");
    f->nullable = c.nullable;
    f->Prepare();
    MemoryInput in(false, c.input.data(), c.input.size());
    unsigned long size = 0;
    bool isNull = true;
    EXPECT_EQ(f->Read(in, size, isNull), c.status) << c.name;
    // The corrupt case claims 4294967295 bytes but supplies two. The bound of 4194304 bytes on the
    // token buffer means a length from the input must not be reserved in full before the bytes
    // have arrived.
    EXPECT_LT(f->token.capacity(), 4u << 20) << c.name;
  }
}

// Two values have no binary form: NULL in a field that is not nullable, because there is no flag
// byte to hold it, and a fixed value whose size is not n, because a reader would lose its place.
// Both must return 0 and leave the output empty.
TEST(StringTest, WriteRefusesWhatTheStreamCannotCarry) {
  auto f = Variable(',');
  unsigned long size = 0;
  f->Null(size, false);
  int result = -1;
  EXPECT_EQ(testing::WriteHeld(*f, &result), "");
  EXPECT_EQ(result, 0);
  auto fixed = Fixed(3, ',');
  fixed->value = {"ab", 2};  // not n bytes
  EXPECT_EQ(testing::WriteHeld(*fixed, &result), "");
  EXPECT_EQ(result, 0);
}

// Each case takes one value from text to record memory and back out in both formats. "ab" in a
// nullable field needs 1 flag byte, 8 length bytes and 2 text bytes, so Parse must report 11,
// which is also how far Dump must move its cursor.
TEST(StringTest, RecordMemoryForms) {
  struct Case {
    std::unique_ptr<StringTypeTraits> field;
    std::string text;
    std::string memory;  // with the flag
  };
  std::vector<Case> cases;
  cases.push_back({Variable(',', true, {"N"}), "ab,", Bytes({0, 2, 0, 0, 0, 0, 0, 0, 0}) + "ab"});
  cases.push_back({Variable(',', true, {"N"}), "N,", Bytes({1})});
  cases.push_back({Fixed(3, ','), "xyz,", "xyz"});
  cases.push_back({Fixed(1, ',', "utf-8"), "\xC3\xA9,",
                   Bytes({2, 0, 0, 0, 0, 0, 0, 0}) + "\xC3\xA9"});
  for (Case& c : cases) {
    StringTypeTraits& f = *c.field;
    MemoryInput in(false, c.text.data(), c.text.size());
    unsigned long size = 0;
    bool isNull = true;
    ASSERT_EQ(f.Parse(in, size, isNull), 0) << c.text;
    EXPECT_EQ(size, c.memory.size()) << c.text;
    // The 0x7F fill differs from every expected byte, so one that Dump fails to write shows up in
    // the comparison.
    std::string memory(c.memory.size() + 4, '\x7F');
    void* cursor = memory.data();
    f.Dump(cursor, true);
    EXPECT_EQ(static_cast<char*>(cursor) - memory.data(), static_cast<long>(c.memory.size()));
    EXPECT_EQ(memory.substr(0, c.memory.size()), c.memory) << c.text;

    // Printing and writing from record memory match the held value.
    const void* p = memory.data();
    testing::Capture text;
    f.Print(text.file(), p, 0, true);
    EXPECT_EQ(text.str(), c.text);
    EXPECT_EQ(p, memory.data() + c.memory.size());
    const std::string held = testing::WriteHeld(f);
    testing::Capture binary;
    {
      BufferedFileOutput out(binary.file(), false);
      // Print has moved p past the value, so it goes back to the start before the same memory is
      // written as binary.
      p = memory.data();
      EXPECT_EQ(f.Write(out, p, 0, true), 1);
      out.flush();
    }
    EXPECT_EQ(binary.str(), held);

    // Column form: the bytes with the size given; a null cursor is NULL.
    if (!isNull) {
      p = f.value.data;
      testing::Capture column;
      f.Print(column.file(), p, f.value.size, false);
      EXPECT_EQ(column.str(), c.text);
    }
  }
}

// NULL cannot be shown as text when no null token exists, so the first value adds an error. The
// second is the valid text "x", and the count stays at 1. The cursor moves on in both cases: by 1
// byte for NULL, then by 1 + 8 + 1 = 10 bytes to the end of the array.
TEST(StringTest, OutputErrorsFromRecordMemory) {
  auto f = Variable(',', true);  // nullable without a null token
  OutputErrorContext ctx;
  ctx.textOutput = true;
  const char memory[] = {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 'x'};
  const void* p = memory;
  f->FindOutputErrors(ctx, p, 0, true);
  EXPECT_EQ(ctx.errors.size(), 1u);
  EXPECT_EQ(p, memory + 1);
  f->FindOutputErrors(ctx, p, 0, true);
  EXPECT_EQ(ctx.errors.size(), 1u);
  EXPECT_EQ(p, memory + sizeof memory);
}

// Memory equality depends on how a value is stored, so a different separator does not matter but a
// different n does. Comparability also takes the locale and the sort direction into account.
TEST(StringTest, TypeComparisons) {
  auto a = Fixed(3, ',');
  auto b = Fixed(3, ';');
  auto c = Fixed(4, ',');
  auto v = Variable(',');
  auto u = Fixed(3, ',', "utf-8");
  EXPECT_TRUE(a->MemoryEqual(*b));
  EXPECT_FALSE(a->MemoryEqual(*c));
  EXPECT_FALSE(a->MemoryEqual(*v));
  EXPECT_FALSE(u->MemoryEqual(*v));  // other classes, though both variable-size
  EXPECT_TRUE(a->MemoryComparable(*b));
  EXPECT_FALSE(a->MemoryComparable(*u));  // one has a locale
  auto v2 = Variable(',');
  v2->orderDirection = 1;
  EXPECT_FALSE(v->MemoryComparable(*v2));
  EXPECT_TRUE(a->IsKeyCandidate());
  EXPECT_EQ(v->GetTypeDesc(), "string");
}

// The fields set no separator of their own: '|' and the newline come from the scoped options,
// which are in place before Prepare and stay so for the whole test. The name field holds three
// characters in each row but 5, 3 and 9 bytes, so a byte count used in place of a character count
// would break the trip.
TEST(StringTest, TextBinaryTextRoundTrip) {
  testing::ScopedOptions options;
  options.options.fieldSeparator = Sep('|');
  options.options.recordSeparator = Sep('\n');
  auto code = std::make_unique<FixedStringTypeTraits>("code", "string", 2);
  auto name = std::make_unique<FixedStringTypeTraits>("name", "string", 3);
  name->SetLocale(Locale(std::nullopt, std::string("UTF-8")));
  auto note = std::make_unique<VariableStringTypeTraits>("note", "string");
  note->nullable = true;
  note->AddNullToken("-");
  note->quote = '\'';
  note->quoted = true;
  // Makes this field end with the record separator, the newline, instead of '|'.
  note->lastField = true;
  for (TypeTraits* f : testing::Fields{code.get(), name.get(), note.get()}) f->Prepare();
  const testing::Fields fields{code.get(), name.get(), note.get()};
  const std::string text =
      "ab|\xC3\xA9t\xC3\xA9|'it''s'\n"
      "cd|xyz|'-'\n"
      "ef|\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC|''\n";
  int end = 0;
  const std::string binary = testing::TextToBinary(fields, text, end);
  EXPECT_EQ(end, 1);
  EXPECT_EQ(testing::BinaryToText(fields, binary, end), text);
  EXPECT_EQ(end, 1);
}

}  // namespace
}  // namespace kiv

// kiv::JsonReader and kiv::JsonInput: records and tokens of valid inputs
// (cross-checked with python3's json module), the error code, text and offset
// of malformed ones, the value reads, and the three input kinds.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/runtime/io/json_io.h"
#include "common/runtime/io/json_reader.h"
#include "testing/buffered_output.h"
#include "testing/scratch_dir.h"

namespace kiv {
namespace {

using testing::ScratchDir;
using testing::WriteFile;

// A reader over the bytes of a file, with its own input of one kind.
class Source {
 public:
  // The input reads from file_ but does not own it, so the destructor closes the file. The
  // reader's flags mean members are not matched by name, missing ones are tolerated and unknown
  // ones are not skipped.
  Source(const std::string& bytes, bool unbuffered = false, bool debug = false) {
    testing::BootOnce();
    WriteFile(dir_ / "in.json", bytes);
    file_ = std::fopen((dir_ / "in.json").c_str(), "rb");
    input = JsonInput::Create(file_, unbuffered, debug);
    reader = std::make_unique<JsonReader>(*input, false, true, false);
  }
  // Taken down in reverse order of use: the reader refers to the input, and the input to file_.
  // The scratch directory is a member, so it goes only after this body has closed the file.
  ~Source() {
    reader.reset();
    input.reset();
    std::fclose(file_);
  }

  // Public so that a test can ask for the position or the debug dump while the reader works on the
  // same input.
  std::unique_ptr<JsonInput> input;
  std::unique_ptr<JsonReader> reader;

 private:
  ScratchDir dir_;
  FILE* file_;
};

// One token as text: { } [ ] k:key n b:1 i:7 d:%.17g s:text.
std::string Render(const JsonReader& r) {
  // The longest %.17g text has a sign, 17 digits, a point and an exponent such as e-308, 24
  // characters in all, so 40 leaves room for the prefix and the final zero byte.
  char number[40];
  switch (r.kind) {
    case JsonReader::OBJECT_START: return "{";
    case JsonReader::OBJECT_END: return "}";
    case JsonReader::ARRAY_START: return "[";
    case JsonReader::ARRAY_END: return "]";
    case JsonReader::KEY: return "k:" + r.key;
    case JsonReader::NULL_VALUE: return "n";
    case JsonReader::BOOL: return r.boolean ? "b:1" : "b:0";
    case JsonReader::INT: {
      const bool minus = r.integer < 0;
      // The cast comes before the negation, so even the lowest 128-bit value gives its magnitude
      // without signed overflow. For -5 the cast gives 2^128 - 5, and negating that modulo 2^128
      // gives 5.
      unsigned __int128 m = minus ? -static_cast<unsigned __int128>(r.integer)
                                  : static_cast<unsigned __int128>(r.integer);
      std::string digits;
      // Digits come out lowest first and go in at the front. The test sits at the end of the loop
      // so that 0 still yields one digit.
      do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
        m /= 10;
      } while (m != 0);
      return std::string("i:") + (minus ? "-" : "") + digits;
    }
    case JsonReader::DOUBLE:
      // 17 significant digits tell any two different doubles apart and keep the sign of -0. The
      // value 1.0 prints as d:1, so only the prefix separates it from the integer i:1.
      std::snprintf(number, sizeof number, "d:%.17g", r.number);
      return number;
    case JsonReader::STRING: return "s:" + r.text;
    default: return "?";
  }
}

// Every record's tokens, then "end" (records ended), "err:<code>@<offset>"
// or "notobject".
std::string ReadAll(JsonReader& r) {
  std::string out;
  while (r.StartRecord()) {
    out += "{";
    // Depth starts at 1 for the brace that StartRecord has already taken. For {"a":[1]} it goes to
    // 2 at the opening bracket, back to 1 at the closing one and to 0 at the final brace, which
    // ends the record.
    for (int depth = 1; depth != 0;) {
      // A failed token leaves only the inner loop, so a broken record is also followed by a bar
      // but lacks its closing brace: "{ k:a i:1|err:4@7". The outer loop then ends because
      // StartRecord fails once there is an error.
      if (!r.Next()) break;
      out += ' ';
      out += Render(r);
      if (r.kind == JsonReader::OBJECT_START || r.kind == JsonReader::ARRAY_START) ++depth;
      if (r.kind == JsonReader::OBJECT_END || r.kind == JsonReader::ARRAY_END) --depth;
    }
    out += "|";
  }
  // The error is looked at first. Without one, records that have not ended mean that a value other
  // than an object stood where a record should begin.
  if (r.ErrorCode() != 0)
    return out + "err:" + std::to_string(r.ErrorCode()) + "@" + std::to_string(r.ErrorOffset());
  return out + (r.RecordsEnded() ? "end" : "notobject");
}

// The same rendering computed by python3's json module.
std::string PythonRender(const std::string& text) {
  ScratchDir dir;
  WriteFile(dir / "in.json", text);
  // The script tests for booleans before integers because Python's True is also an int. Integers
  // outside -2^63 to 2^64 - 1 become floats, as the reader is expected to treat them. A single
  // top-level array is unwrapped into its elements, while several documents are taken as one
  // record each. A dict keeps only the last of equal keys, so an input compared this way must not
  // repeat a key within an object.
  WriteFile(dir / "render.py", R"PY(
import json, sys
def tok(v, out):
    if isinstance(v, dict):
        out.append('{')
        for k, x in v.items():
            out.append('k:' + k); tok(x, out)
        out.append('}')
    elif isinstance(v, list):
        out.append('['); [tok(x, out) for x in v]; out.append(']')
    elif v is None: out.append('n')
    elif v is True or v is False: out.append('b:%d' % v)
    elif isinstance(v, int) and -2**63 <= v < 2**64: out.append('i:%d' % v)
    elif isinstance(v, (int, float)): out.append('d:%.17g' % float(v))
    else: out.append('s:' + v)
text = open(sys.argv[1], 'rb').read().decode('utf-8', 'surrogatepass')
dec = json.JSONDecoder()
pos, docs = 0, []
while True:
    while pos < len(text) and text[pos] in ' \t\r\n': pos += 1
    if pos == len(text): break
    v, pos = dec.raw_decode(text, pos); docs.append(v)
recs = docs[0] if len(docs) == 1 and isinstance(docs[0], list) else docs
res = ''
for r in recs:
    out = []; tok(r, out); res += ' '.join(out) + '|'
sys.stdout.buffer.write((res + 'end').encode('utf-8', 'surrogatepass'))
)PY");
  const std::string cmd = std::string(KIV_PYTHON) + " " + (dir / "render.py") + " " +
                          (dir / "in.json") + " > " + (dir / "out");
  // An input that Python rejects ends the script with a nonzero status, so a case that is not
  // valid JSON shows up here as well as in the comparison.
  EXPECT_EQ(std::system(cmd.c_str()), 0) << text;
  return testing::ReadFile(dir / "out");
}

TEST(JsonReaderTest, ValidInputs) {
  // Longer than a 64 KiB block (65536 bytes), so this one string has to be put together from two
  // blocks.
  const std::string big(70000, 'x');
  struct Case {
    std::string in;
    std::string tokens;
  } cases[] = {
      {"", "end"},
      {" \n\t\r ", "end"},
      {"[]", "end"},
      {" [ ] \n", "end"},
      {"{}", "{ }|end"},
      {"{\"a\":1}{\"a\":2}", "{ k:a i:1 }|{ k:a i:2 }|end"},
      {"{\"a\":1}\n {\"a\":2}\n", "{ k:a i:1 }|{ k:a i:2 }|end"},
      {"[{\"a\":1}, {\"b\":[true,false,null]}]", "{ k:a i:1 }|{ k:b [ b:1 b:0 n ] }|end"},
      {"{\"i\":[0,-0,9223372036854775807,-9223372036854775808,18446744073709551615]}",
       "{ k:i [ i:0 i:0 i:9223372036854775807 i:-9223372036854775808 "
       "i:18446744073709551615 ] }|end"},
      {"{\"d\":[18446744073709551616,-9223372036854775809,1.0,-0.0,1e21,2.5E-3,"
       "0.30000000000000004,123456789012345678901234567890]}",
       "{ k:d [ d:1.8446744073709552e+19 d:-9.2233720368547758e+18 d:1 d:-0 d:1e+21 "
       "d:0.0025000000000000001 d:0.30000000000000004 d:1.2345678901234568e+29 ] }|end"},
      // Correct rounding: the halfway cases a fast conversion gets wrong.
      {"{\"d\":[2.2250738585072011e-308,9007199254740993.0,0.1e-1]}",
       "{ k:d [ d:2.2250738585072009e-308 d:9007199254740992 d:0.01 ] }|end"},
      {"{\"s\":\"q\\\"b\\\\s\\/\\b\\f\\n\\r\\t\\u0000\\u00e9\\u20ac\\ud83d\\ude00\"}",
       std::string("{ k:s s:q\"b\\s/\b\f\n\r\t") + std::string(1, '\0') +
           "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 }|end"},
      {"{\"raw\xC3\xA9\":\"\xE2\x82\xAC\"}", "{ k:raw\xC3\xA9 s:\xE2\x82\xAC }|end"},
      // The first and last code points of each length, and around the surrogates.
      {"{\"s\":\"\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF0\x90\x80\x80"
       "\xF4\x8F\xBF\xBF\"}",
       "{ k:s s:\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF0\x90\x80\x80"
       "\xF4\x8F\xBF\xBF }|end"},
      {"{\"n\":{\"x\":{\"y\":[[],{}]}}}", "{ k:n { k:x { k:y [ [ ] { } ] } } }|end"},
      {"{\"big\":\"" + big + "\"}", "{ k:big s:" + big + " }|end"},
  };
  for (const Case& c : cases) {
    Source s(c.in);
    EXPECT_EQ(ReadAll(*s.reader), c.tokens) << c.in;
    // The expected text is held against a second parser too, so a mistake in the table cannot pass
    // just because the reader makes the same one.
    EXPECT_EQ(PythonRender(c.in), c.tokens) << c.in;
  }
}

// Offsets count bytes from 0. In {"a":1,} the closing brace is byte 7, where a name was due, hence
// err:4@7. A bad escape is reported at its backslash, a number too big at its first digit, and
// input that stops too early at its length.
TEST(JsonReaderTest, MalformedInputs) {
  struct Case {
    std::string in;
    std::string result;  // records read, then err:<code>@<offset> or notobject
    // Left empty for the notobject cases, which set no error code; the checks on the text and on
    // the lasting error are then passed over.
    std::string text;    // error text
  } cases[] = {
      {"{\"a\":1,}", "{ k:a i:1|err:4@7", "Missing a name for object member."},
      {"{\"a\" 1}", "{ k:a|err:5@5", "Missing a colon after a name of object member."},
      {"{\"a\":1 \"b\":2}", "{ k:a i:1|err:6@7", "Missing a comma or '}' after an object member."},
      {"[{\"a\":1} {\"a\":2}]", "{ k:a i:1 }|err:7@9",
       "Missing a comma or ']' after an array element."},
      {"{\"a\":}", "{ k:a|err:3@5", "Invalid value."},
      {"{\"a\":[1,]}", "{ k:a [ i:1|err:3@8", "Invalid value."},
      {"{\"a\":nul}", "{ k:a|err:3@8", "Invalid value."},
      {"{\"a\":-x}", "{ k:a|err:3@6", "Invalid value."},
      {"{\"a\":x}", "{ k:a|err:3@5", "Invalid value."},
      {"}", "err:1@0", "The document is empty."},
      {"[{}] x", "{ }|err:2@5", "The document root must not be followed by other values."},
      {"[{\"a\":1}][{\"a\":2}]", "{ k:a i:1 }|err:2@9",
       "The document root must not be followed by other values."},
      {"{\"a\":\"\\u12G4\"}", "{ k:a|err:8@6", "Incorrect hex digit after \\u escape in string."},
      {"{\"a\":\"\\ud800x\"}", "{ k:a|err:9@6", "The surrogate pair in string is invalid."},
      {"{\"a\":\"\\ud800\\u0041\"}", "{ k:a|err:9@6", "The surrogate pair in string is invalid."},
      {"{\"a\":\"\\udc00\"}", "{ k:a|err:9@6", "The surrogate pair in string is invalid."},
      // Bytes that are not UTF-8, in a value, a key and a nested value: the
      // offset of the sequence's first byte.
      {"{\"a\":\"\xFF\"}", "{ k:a|err:12@6", "Invalid encoding in string."},
      {"{\"a\":\"\xC3\xA9\xA9\"}", "{ k:a|err:12@8", "Invalid encoding in string."},
      {"{\"a\":\"x\xE2\x82\"}", "{ k:a|err:12@7", "Invalid encoding in string."},
      {"{\"a\":\"\xE0\x80\xAF\"}", "{ k:a|err:12@6", "Invalid encoding in string."},
      {"{\"a\":\"\xF4\x90\x80\x80\"}", "{ k:a|err:12@6", "Invalid encoding in string."},
      {"{\"a\":1,\"b\xC0\xAF\":2}", "{ k:a i:1|err:12@9", "Invalid encoding in string."},
      {"{\"a\":[1,{\"x\":\"ok\xED\xA0\x80\"}]}", "{ k:a [ i:1 { k:x|err:12@16",
       "Invalid encoding in string."},
      {"{\"a\":\"\xF0\x9F", "{ k:a|err:12@6", "Invalid encoding in string."},
      {"{\"a\":\"\\x\"}", "{ k:a|err:10@6", "Invalid escape character in string."},
      {"{\"a\":\"x\ty\"}", "{ k:a|err:10@7", "Invalid escape character in string."},
      {"{\"a\":\"abc", "{ k:a|err:11@9", "Missing a closing quotation mark in string."},
      {"{\"a\":1e999}", "{ k:a|err:13@5", "Number too big to be stored in double."},
      {"{\"a\":1.}", "{ k:a|err:14@7", "Miss fraction part in number."},
      {"{\"a\":1e+}", "{ k:a|err:15@8", "Miss exponent in number."},
      {"{\"a\":1", "{ k:a i:1|err:6@6", "Missing a comma or '}' after an object member."},
      {"{\"a\"", "{ k:a|err:5@4", "Missing a colon after a name of object member."},
      // A 0 byte is a character, not the end of input.
      {std::string("{\"a\":1}\0{\"a\":2}", 15), "{ k:a i:1 }|err:3@7", "Invalid value."},
      {std::string("{\"a\":1,\0}", 9), "{ k:a i:1|err:4@7", "Missing a name for object member."},
      {std::string("{\"a\":\"x\0\"}", 10), "{ k:a|err:11@7",
       "Missing a closing quotation mark in string."},
      // Values that are not objects where a record begins.
      {"5", "notobject", ""},
      {"{\"a\":1} [1]", "{ k:a i:1 }|notobject", ""},
      {"[{\"a\":1},2]", "{ k:a i:1 }|notobject", ""},
      {"[[]]", "notobject", ""},
  };
  for (const Case& c : cases) {
    Source s(c.in);
    EXPECT_EQ(ReadAll(*s.reader), c.result) << c.in;
    if (!c.text.empty()) {
      EXPECT_EQ(JsonReader::ErrorText(s.reader->ErrorCode()), c.text) << c.in;
    }
    // After an error every call fails and the error stays.
    if (!c.text.empty()) {
      const int code = s.reader->ErrorCode();
      // Next has to fail for StartRecord to be tried at all, so this one line puts both calls to
      // the test. The code is compared afterwards to show that neither call replaced it.
      EXPECT_FALSE(s.reader->Next() || s.reader->StartRecord());
      EXPECT_EQ(s.reader->ErrorCode(), code);
    }
  }
  // None of the inputs above produces these two codes, so their texts are asked for directly.
  EXPECT_STREQ(JsonReader::ErrorText(17), "Unspecific syntax error.");
  EXPECT_STREQ(JsonReader::ErrorText(99), "Unknown error.");
}

TEST(JsonReaderTest, ValueReads) {
  Source s("{\"t\":true,\"f\":false,\"i\":12,\"n\":null,\"s\":\"x\",\"d\":1.5,"
           "\"o\":{\"a\": [1, \"b\\n\", {\"c\" : null}]},\"e\":[ ]}");
  JsonReader& r = *s.reader;
  // The value reads hand back pointers rather than copies, which lets a null pointer stand for a
  // JSON null.
  const __int128* i;
  const double* d;
  const std::string* text;
  bool isNull;
  ASSERT_TRUE(r.StartRecord());
  ASSERT_TRUE(r.ReadKey());
  EXPECT_EQ(r.key, "t");
  // Booleans read as integers, true as 1 and false as 0, though ReadDouble refuses them further
  // down.
  ASSERT_TRUE(r.ReadInt(i));
  EXPECT_EQ(*i, 1);
  ASSERT_TRUE(r.ReadKey() && r.ReadInt(i));
  EXPECT_EQ(*i, 0);
  ASSERT_TRUE(r.ReadKey());
  // A value of the wrong type fails the read without ending the record: the number is used up and
  // the next ReadKey finds "n".
  EXPECT_FALSE(r.ReadString(text));  // 12 is no string
  ASSERT_TRUE(r.ReadKey() && r.ReadDouble(d));
  // The read of a null succeeds, so a caller must test the pointer before following it, whatever
  // the call returned.
  EXPECT_EQ(d, nullptr);
  ASSERT_TRUE(r.ReadKey() && r.ReadString(text));
  EXPECT_EQ(*text, "x");
  ASSERT_TRUE(r.ReadKey() && r.ReadDouble(d));
  EXPECT_EQ(*d, 1.5);
  // A nested value comes back as compact JSON.
  ASSERT_TRUE(r.ReadKey() && r.ReadString(text));
  // The spaces of the input are gone, and the newline inside the string is written as an escape
  // again, so the text is itself valid JSON.
  EXPECT_EQ(*text, "{\"a\":[1,\"b\\n\",{\"c\":null}]}");
  ASSERT_TRUE(r.ReadKey() && r.StartArray(isNull));
  EXPECT_FALSE(isNull);
  // The array is still open, so the first call takes its closing bracket, finds that it is no end
  // of a record and returns false. The kind is compared after the call because it describes the
  // token just taken. The second call then takes the record's brace.
  EXPECT_TRUE(r.EndRecord() == false && r.kind == JsonReader::ARRAY_END);
  EXPECT_TRUE(r.EndRecord());

  Source b("{\"a\":true,\"b\":{\"x\":[1,{}]},\"c\":null,\"d\":[1}");
  JsonReader& q = *b.reader;
  ASSERT_TRUE(q.StartRecord());
  ASSERT_TRUE(q.ReadKey());
  EXPECT_FALSE(q.ReadDouble(d));  // booleans are no doubles
  // Skip passes over the whole nested object, so the next key is "c" and not "x".
  ASSERT_TRUE(q.ReadKey() && q.Skip());
  ASSERT_TRUE(q.ReadKey() && q.StartObject(isNull));
  // A null in place of an object counts as a successful start with nothing opened; the next key is
  // read straight away, with no end to consume.
  EXPECT_TRUE(isNull);
  ASSERT_TRUE(q.ReadKey());
  // Skipping still parses: in [1} the brace stands where a comma or a closing bracket is due,
  // which gives code 7.
  EXPECT_FALSE(q.Skip());
  EXPECT_EQ(q.ErrorCode(), 7);
}

// The three input kinds give the same tokens and offsets, across blocks.
TEST(JsonReaderTest, InputKinds) {
  // The 3000 records come to about 114,000 bytes, enough to cross the end of a 64 KiB block, and
  // the changing string lengths vary the size of the records.
  std::string text = "[";
  for (int i = 0; i < 3000; ++i)
    text += (i ? ",\n" : "") + std::string("{\"k\":") + std::to_string(i) + ",\"s\":\"" +
            std::string(static_cast<size_t>(i % 40), 'x') + "\"}";
  // The stray x is the last byte, so the error must lie at size - 1, a place reached only after
  // all records have been read.
  text += "] x";
  std::string expected;
  for (auto [unbuffered, debug] : {std::pair{false, false}, {true, false}, {false, true}}) {
    Source s(text, unbuffered, debug);
    EXPECT_EQ(s.input->tell(), 0u);
    s.input->peek();
    EXPECT_EQ(s.input->tell(), 0u);  // a peek takes nothing
    const std::string all = ReadAll(*s.reader);
    // The tail is 12 characters long: 6 for "err:2@" and 6 for the offset. A text of under 100,000
    // bytes would have a shorter offset and need another number here.
    EXPECT_EQ(all.substr(all.size() - 12), "err:2@" + std::to_string(text.size() - 1));
    // The offending byte is looked at but not taken, so the input's position equals the error's
    // offset.
    EXPECT_EQ(s.input->tell(), text.size() - 1);
    // The first kind of input sets the result that the other two must repeat.
    if (expected.empty()) expected = all;
    EXPECT_EQ(all, expected);
    if (debug) {
      // The dump reaches back to the first byte of the text, so it opens with the array's bracket
      // and record 0.
      EXPECT_EQ(s.input->GetDebugDump().substr(0, 8), "[{\"k\":0,");  // no record start marked
    }
  }
}

// A sequence across the end of a 64 KiB block: read whole when valid, the
// same error and offset when cut, whatever the input kind.
TEST(JsonReaderTest, SequencesAcrossBlocks) {
  // The sequence starts at this offset, and the block ends at 65536. From 65530 to 65532 all four
  // bytes fit in the first block; 65533 to 65535 leave three, two or one of them there and the
  // rest in the next.
  for (size_t before : {65530u, 65531u, 65532u, 65533u, 65534u, 65535u}) {
    // The 6 characters that open the record are taken off the filler, so that head is exactly
    // `before` bytes long.
    const std::string head = "{\"s\":\"" + std::string(before - 6, 'x');
    const std::string four = "\xF0\x9F\x98\x80";
    const std::string good = head + four + "y\"}";
    // The first two bytes of the sequence are followed by a letter, which cannot continue it. At
    // 65534 those two just fit and the letter opens the next block.
    const std::string bad = head + four.substr(0, 2) + "y\"}";
    for (auto [unbuffered, debug] : {std::pair{false, false}, {true, false}, {false, true}}) {
      Source g(good, unbuffered, debug);
      EXPECT_EQ(ReadAll(*g.reader), "{ k:s s:" + std::string(before - 6, 'x') + four + "y }|end");
      Source b(bad, unbuffered, debug);
      EXPECT_EQ(ReadAll(*b.reader), "{ k:s|err:12@" + std::to_string(before)) << before;
      // The error names the first byte of the sequence, while the input has moved past the two
      // good bytes and stopped at the y.
      EXPECT_EQ(b.input->tell(), before + 2) << before;
    }
  }
}

// The sinks: what is put arrives, a failed write is remembered.
TEST(JsonOutputTest, Sinks) {
  ScratchDir dir;
  for (bool unbuffered : {false, true}) {
    FILE* f = std::fopen((dir / "out").c_str(), "wb");
    {
      auto out = JsonOutput::Create(f, unbuffered);
      for (int i = 0; i < 70000; ++i) out->Put(static_cast<char>('a' + i % 26));
      // Bytes may still sit in the sink's buffer before this, so Failed gives the final answer
      // only after a flush.
      out->Flush();
      EXPECT_FALSE(out->Failed());
    }
    std::fclose(f);
    EXPECT_EQ(testing::ReadFile(dir / "out").size(), 70000u);
    // On Linux this device opens normally but refuses writes as if the disk were full.
    FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // Without stdio's own buffer a byte passed to the stream goes to the device at once, so the
    // failure shows in that write. The call must come before any other use of the stream.
    std::setvbuf(full, nullptr, _IONBF, 0);
    auto out = JsonOutput::Create(full, unbuffered);
    out->Put('x');
    out->Flush();
    EXPECT_TRUE(out->Failed());
    out.reset();
    std::fclose(full);
  }
}

}  // namespace
}  // namespace kiv

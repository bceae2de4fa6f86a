// The libxml2 reader and writer of the XML programs, and the XML slots of
// every field type family driven through them: the reader operations and
// their positions on small documents, what each element content reads as
// (the value written back), and the texts the writer refuses.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "common/definitions/type_traits_parser.h"
#include "common/runtime/boot.h"
#include "common/types/classes/type_traits.h"
#include "components/adapters/xml/xml_reader.h"
#include "components/adapters/xml/xml_writer.h"

namespace kiv {
namespace {

// A descriptor reading `text` from its start.
int Source(const std::string& text) {
  const int fd = memfd_create("xml", 0);
  EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

std::string ReadAll(int fd) {
  std::string text;
  ::lseek(fd, 0, SEEK_SET);
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  return text;
}

// A reader over a document, with its descriptor.
struct Doc {
  explicit Doc(const std::string& text, bool matchFields = false, bool missingAllowed = true)
      : fd(Source(text)), reader(matchFields, missingAllowed, fd) {}
  ~Doc() { ::close(fd); }
  int fd;
  XmlReader reader;
};

class XmlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Boot("xml_test");
    XmlBase::_vectorElementTag = "element";
  }
};

// --- reader operations

TEST_F(XmlTest, ElementsTextAndEndTags) {
  Doc d("<?xml version=\"1.0\"?><!-- c --><doc><r><a>1</a><b/><c></c><d> </d></r><r/></doc>");
  XmlReader& x = d.reader;
  const char* text;
  ASSERT_TRUE(x.NextElement());
  EXPECT_STREQ(x.ElementName(), "doc");
  ASSERT_TRUE(x.ExpectElement("r"));
  ASSERT_TRUE(x.NextElement());
  EXPECT_STREQ(x.ElementName(), "a");
  ASSERT_TRUE(x.ReadValue(text));
  EXPECT_STREQ(text, "1");
  EXPECT_TRUE(x.EndElement());
  // An empty element: the empty text, its end already taken.
  ASSERT_TRUE(x.ExpectElement("b"));
  ASSERT_TRUE(x.ReadValue(text));
  EXPECT_STREQ(text, "");
  EXPECT_TRUE(x.EndElement());
  ASSERT_TRUE(x.NextElement());
  ASSERT_TRUE(x.ReadValue(text));
  EXPECT_STREQ(text, "");
  EXPECT_TRUE(x.EndElement());
  // White space only is the text.
  ASSERT_TRUE(x.NextElement());
  ASSERT_TRUE(x.ReadValue(text));
  EXPECT_STREQ(text, " ");
  EXPECT_TRUE(x.EndElement());
  // The record's end: no element, the reader still ok.
  EXPECT_FALSE(x.NextElement());
  EXPECT_TRUE(x.ok);
  EXPECT_TRUE(x.EndElement());
  // A self-closing record: no child, its end taken by EndElement.
  ASSERT_TRUE(x.ExpectElement("r"));
  EXPECT_FALSE(x.NextElement());
  EXPECT_TRUE(x.EndElement());
  EXPECT_FALSE(x.ExpectElement("r"));
  EXPECT_TRUE(x.ok);
  EXPECT_TRUE(x.EndElement());
  EXPECT_TRUE(x.ReadToEnd());
}

TEST_F(XmlTest, ReadAheadChildAndSkips) {
  Doc d("<doc><s><m>1</m><x><y>2</y><y/></x><m2/></s><t><u/></t></doc>");
  XmlReader& x = d.reader;
  const char* text = "";
  ASSERT_TRUE(x.NextElement());
  ASSERT_TRUE(x.NextElement());
  // A child where text could be: null, the child read ahead.
  ASSERT_TRUE(x.ReadValue(text));
  EXPECT_EQ(text, nullptr);
  ASSERT_TRUE(x.NextElement());
  EXPECT_STREQ(x.ElementName(), "m");
  ASSERT_TRUE(x.ReadValue(text));
  ASSERT_TRUE(x.EndElement());
  ASSERT_TRUE(x.NextElement());
  EXPECT_STREQ(x.ElementName(), "x");
  // Skipping x with its subtree reads its sibling ahead.
  ASSERT_TRUE(x.SkipElement());
  ASSERT_TRUE(x.NextElement());
  EXPECT_STREQ(x.ElementName(), "m2");
  // Skipping the last child ends at the enclosing end tag.
  ASSERT_TRUE(x.SkipElement());
  EXPECT_FALSE(x.NextElement());
  EXPECT_TRUE(x.ok);
  ASSERT_TRUE(x.EndElement());
  ASSERT_TRUE(x.ExpectElement("t"));
  // An element of another name fails the reader.
  EXPECT_FALSE(x.ExpectElement("v"));
  EXPECT_FALSE(x.ok);
  EXPECT_EQ(x.ElementName(), nullptr);
  EXPECT_FALSE(x.NextElement());
}

// An element refused after a skipped subtree and a child read ahead is told
// where its start tag begins; the reader stays usable.
TEST_F(XmlTest, RefusedElementIsLocated) {
  Doc d("<doc>\n<s><x><y/><y>1</y><!-- <y/> --></x>\n  <m><y/></m>\n</s></doc>", true);
  XmlReader& x = d.reader;
  const char* text;
  ASSERT_TRUE(x.NextElement() && x.NextElement());
  ASSERT_TRUE(x.NextElement());
  EXPECT_STREQ(x.ElementName(), "x");
  ASSERT_TRUE(x.SkipElement());
  ASSERT_TRUE(x.NextElement());
  EXPECT_STREQ(x.ElementName(), "m");
  ASSERT_TRUE(x.ReadValue(text));
  ASSERT_TRUE(x.NextElement());
  ::testing::internal::CaptureStderr();
  x.RefuseElement("a member of 'm'");
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("|FAIL|||XML error: Unexpected element, a member of 'm' expected: 'y' (line "
                     "3, column 6).\n"),
            std::string::npos)
      << log;
  EXPECT_TRUE(x.ok);
  EXPECT_TRUE(x.EndElement());
  EXPECT_FALSE(x.NextElement());
}

TEST_F(XmlTest, NodesThatFailTheReader) {
  const char* text;
  for (const char* doc :
       {"<d><a><![CDATA[1]]></a></d>", "<d><a><!-- c -->1</a></d>", "<d><a><?pi x?>1</a></d>"}) {
    Doc d(doc);
    ASSERT_TRUE(d.reader.NextElement() && d.reader.NextElement()) << doc;
    EXPECT_FALSE(d.reader.ReadValue(text)) << doc;
    EXPECT_FALSE(d.reader.ok) << doc;
  }
  // Between elements (the last one found by skipping a).
  for (const char* doc : {"<d><!-- c --><a/></d>", "<d>text<a/></d>", "<d><a/>text</d>"}) {
    Doc d(doc);
    ASSERT_TRUE(d.reader.NextElement()) << doc;
    EXPECT_FALSE(d.reader.NextElement() && d.reader.SkipElement()) << doc;
    EXPECT_FALSE(d.reader.ok) << doc;
  }
  // Malformed: libxml2 finds it as soon as it parses that far.
  Doc bad("<d><a>1</b></d>");
  EXPECT_FALSE(bad.reader.NextElement() && bad.reader.NextElement() && bad.reader.ReadValue(text) &&
               bad.reader.EndElement());
  EXPECT_FALSE(bad.reader.ok);
}

TEST_F(XmlTest, AfterTheDocumentElement) {
  for (const auto& [doc, ok] : std::vector<std::pair<std::string, bool>>{
           {"<d/>\n<!-- end --><?pi?>\n", true}, {"<d/><d/>", false}, {"<d/>x", false}}) {
    Doc d(doc);
    XmlReader& x = d.reader;
    EXPECT_EQ(x.NextElement() && !x.NextElement() && x.EndElement() && x.ReadToEnd(), ok) << doc;
  }
}

TEST_F(XmlTest, LongTextInOneValue) {
  const std::string big(100000, 'x');
  Doc d("<d><a>" + big + "&amp;" + big + "</a></d>");
  const char* text;
  ASSERT_TRUE(d.reader.NextElement() && d.reader.NextElement());
  ASSERT_TRUE(d.reader.ReadValue(text));
  EXPECT_EQ(std::string(text), big + "&" + big);
  EXPECT_TRUE(d.reader.EndElement());
}

// --- writer

// The document a writer made of `steps` (on a descriptor of its own).
template <typename Steps>
std::string Written(Steps&& steps, bool* finished = nullptr) {
  const int fd = memfd_create("xml", 0);
  {
    XmlWriter w(fd);
    EXPECT_TRUE(w.ok);
    steps(w);
    if (finished != nullptr) *finished = w.Finish();
  }
  std::string text = ReadAll(fd);
  ::close(fd);
  return text;
}

TEST_F(XmlTest, WriterEscapesAndRefuses) {
  EXPECT_EQ(Written([](XmlWriter& w) {
              ASSERT_TRUE(w.StartElement("a"));
              ASSERT_TRUE(w.WriteString("<&>\"'\r\n\t \xc3\xa9\xf0\x9f\x98\x80"));
            }),
            "<?xml version=\"1.0\"?>\n<a>&lt;&amp;&gt;\"'&#13;\n\t \xc3\xa9\xf0\x9f\x98\x80</a>\n");
  for (const std::string& bad :
       {std::string("a\0b", 3), std::string("\x01"), std::string("\x0b"), std::string("\x1f"),
        std::string("\xc3"), std::string("\xc0\x80"), std::string("\xed\xa0\x80"),
        std::string("\xef\xbf\xbe"), std::string("\xf4\x90\x80\x80"), std::string("\x80")}) {
    bool finished = false;
    const std::string doc = Written(
        [&bad](XmlWriter& w) {
          ASSERT_TRUE(w.StartElement("a"));
          EXPECT_FALSE(w.WriteString(bad.data(), bad.size())) << bad;
        },
        &finished);
    // Nothing of the text; the element still closed.
    EXPECT_EQ(doc, "<?xml version=\"1.0\"?>\n<a/>\n");
  }
  // The destructor closes what a failure left open.
  EXPECT_EQ(Written([](XmlWriter& w) { w.StartElement("d") && w.StartElement("r"); }),
            "<?xml version=\"1.0\"?>\n<d><r/></d>\n");
}

TEST_F(XmlTest, ElementNames) {
  for (const char* good : {"a", "_x", "a-b.c", "\xc3\xa9t\xc3\xa9", "A1"})
    EXPECT_TRUE(IsXmlElementName(good)) << good;
  for (const char* bad : {"", "1a", "order id", "a:b", "-a", "a<b", "x&"})
    EXPECT_FALSE(IsXmlElementName(bad)) << bad;
}

TEST_F(XmlTest, FailedOutputIsReported) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  std::signal(SIGPIPE, SIG_IGN);
  XmlWriter w(fds[1]);
  ASSERT_TRUE(w.ok);
  ASSERT_TRUE(w.StartElement("d"));
  EXPECT_FALSE(w.EndElement() && w.Finish());
  ::close(fds[1]);
}

// --- slots

// The first field of a definition, prepared.
std::unique_ptr<TypeTraits> Define(const std::string& text) {
  TypeTraitsCollection fields;
  const auto error = TypeTraitsParser::ParseFields(text, fields);
  EXPECT_FALSE(error) << *error;
  fields[0]->Prepare();
  return std::move(fields[0]);
}

// The content f writes: its held value, or (cursor not null) the value in
// record memory. "<false>" when Write answers false.
std::string WriteContent(TypeTraits& f, const void** cursor = nullptr, unsigned long size = 0) {
  bool ok = false;
  const std::string doc = Written([&](XmlWriter& w) {
    ASSERT_TRUE(w.StartElement("v"));
    ok = cursor != nullptr ? f.Write(w, *cursor, size, true) : f.Write(w);
  });
  if (!ok) return "<false>";
  const size_t begin = doc.find("<v");
  std::string content = doc.substr(begin, doc.rfind('\n') - begin);
  if (content == "<v/>") return "";
  return content.substr(3, content.size() - 7);
}

struct Options {
  bool matchFields = false;
  bool missingAllowed = true;
};

// Reads `content` as the element of f (flag byte counted) and gives the
// content written back, or "fail" (with the reader's state: "fail:ok" when
// the reader is still usable). Checks that Dump fills exactly the size
// counted and that the record-memory writer gives the held writer's text.
std::string Slot(TypeTraits& f, const std::string& content, Options o = {}) {
  Doc d("<d><v>" + content + "</v></d>", o.matchFields, o.missingAllowed);
  EXPECT_TRUE(d.reader.NextElement() && d.reader.NextElement()) << content;
  unsigned long size = 0;
  bool isNull = true;
  if (!f.Read(d.reader, size, isNull)) return d.reader.ok ? "fail:ok" : "fail";
  if (!d.reader.EndElement()) return "fail:end";
  EXPECT_EQ(isNull, f.IsNull()) << content;
  const std::string held = WriteContent(f);
  std::vector<char> memory(size + 1);
  void* end = memory.data();
  f.Dump(end, true);
  EXPECT_EQ(static_cast<char*>(end) - memory.data(), static_cast<long>(size)) << content;
  const void* cursor = memory.data();
  EXPECT_EQ(WriteContent(f, &cursor, size), held) << content;
  EXPECT_EQ(cursor, static_cast<const void*>(memory.data() + size)) << content;
  return isNull ? "NULL:" + held : held;
}

struct Case {
  std::string definition;
  std::string content;
  std::string result;
  Options options = {};
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    auto f = Define(c.definition);
    EXPECT_TRUE(f->IsXmlSupported()) << c.definition;
    EXPECT_EQ(Slot(*f, c.content, c.options), c.result) << c.definition << " | " << c.content;
  }
}

TEST_F(XmlTest, NumericSlots) {
  RunCases({
      {"f int", "42", "42"},
      {"f int", " 42", "42"},
      {"f int", "42abc", "42"},
      {"f int", "+7", "7"},
      {"f int", "2147483648", "fail:ok"},
      {"f int", "", "fail:ok"},
      {"f int", "<x/>", "fail:ok"},
      {"f int null=\"NULL\" null=\"\"", "NULL", "NULL:NULL"},
      {"f int null=\"NULL\" null=\"\"", "", "NULL:NULL"},
      // As the text stream reads it: no negative unsigned number.
      {"f ulong", "-1", "fail:ok"},
      {"f uint", "-1", "fail:ok"},
      {"f char", "-128", "-128"},
      {"f uchar", "256", "fail:ok"},
      {"f int128", "-170141183460469231731687303715884105728",
       "-170141183460469231731687303715884105728"},
      {"f uint128", "340282366920938463463374607431768211455",
       "340282366920938463463374607431768211455"},
      {"f int128", "+5", "fail:ok"},
      {"f int128", " 5", "fail:ok"},
      {"f double", "0.1", "0.10000000000000001"},
      {"f double", "nan", "nan"},
      {"f double", "-inf", "-inf"},
      {"f float", "0.1", "0.100000001"},
      {"f float", "1e-50", "fail:ok"},
      {"f decimal(7,2)", "123.45", "123.45"},
      {"f decimal(7,2)", "-0.05", "-0.05"},
      {"f decimal(7,2)", "100000", "fail:ok"},
      {"f decimal(38,10) null=\"N\"", "N", "NULL:N"},
      // The empty element of a nullable field without null tokens is NULL;
      // with a token, or not nullable, it fails.
      {"f int null", "", "NULL:"},
      {"f uint128 null", "", "NULL:"},
      {"f double null", "", "NULL:"},
      {"f decimal(7,2) null", "", "NULL:"},
      {"f int null", "0", "0"},
      {"f int null", " ", "fail:ok"},
      {"f int null=\"N\"", "", "fail:ok"},
  });
}

TEST_F(XmlTest, TemporalSlots) {
  RunCases({
      {"f date", "2024-02-29", "2024-02-29"},
      {"f date", "2023-13-01", "fail:ok"},
      {"f date(\"%d.%m.%Y\")", "24.12.1990", "24.12.1990"},
      {"f datetime", "1969-07-20 20:17:40", "1969-07-20 20:17:40"},
      {"f timestamp", "2024-01-15 10:20:30.5", "2024-01-15 10:20:30.5"},
      {"f timestamp_tz(\"%Y-%m-%d %H:%M:%E*S%Ez\")", "2000-06-30 23:59:59.123456789-05:30",
       "2000-06-30 23:59:59.123456789-05:30"},
      {"f time", "23:59:59", "23:59:59"},
      {"f time_ns", "00:00:00.000000001", "00:00:00.000000001"},
      {"f interval", "-596522:00:00", "-596522:00:00"},
      {"f interval_ns", "1:00:00.500000000", "1:00:00.500000000"},
      {"f date null=\"\"", "", "NULL:"},
      {"f time", "x", "fail:ok"},
      {"f date null", "", "NULL:"},
      {"f timestamp_tz null", "", "NULL:"},
      {"f interval_ns null", "", "NULL:"},
      {"f time null=\"N\"", "", "fail:ok"},
      {"f date", "", "fail:ok"},
  });
}

TEST_F(XmlTest, StringSlots) {
  RunCases({
      {"f string", "a &lt;&amp;&gt; \"'", "a &lt;&amp;&gt; \"'"},
      {"f string", "", ""},
      {"f string", "   ", "   "},
      {"f string", "a&#13;&#10;b\tc", "a&#13;\nb\tc"},
      {"f string null=\"NULL\"", "NULL", "NULL:NULL"},
      {"f string null=\"NULL\"", "", ""},
      {"f string null=\"\"", "", "NULL:"},
      // A child element instead of text fails the read.
      {"f string", "<x/>", "fail:ok"},
      {"f string", "a<x/>", "fail:end"},
      {"f string(3)", "abc", "abc"},
      {"f string(3)", "ab", "fail:ok"},
      {"f string(3)", "abcd", "abc"},
      // Without null tokens: a string takes the empty text, a string(3)
      // cannot, so its empty element is NULL.
      {"f string null", "", ""},
      {"f string(3) null", "", "NULL:"},
      {"f string(3) null", "ab", "fail:ok"},
      {"f string(3)", "", "fail:ok"},
  });
  // ustring has no XML form.
  EXPECT_FALSE(Define("f ustring")->IsXmlSupported());
}

TEST_F(XmlTest, StructAndVectorSlots) {
  const std::string s = "f struct null=\"N\"\n  a int null=\"-\"\n  b int\n";
  const std::string ordered = "f struct\n  a int null=\"-\"\n  b int\n";
  const std::string v = "f vector null=\"N\"\n  int null=\"-\"\n";
  const std::string vEmptyNull = "f vector null=\"\"\n  int\n";
  const std::string vs = "f vector\n  struct\n    a int\n    w vector\n      string null=\"\"\n";
  RunCases({
      {s, "<a>1</a><b>2</b>", "<a>1</a><b>2</b>"},
      {s, "N", "NULL:N"},
      {s, "", "fail:ok"},
      {s, "x", "fail:ok"},
      {s, "<b>2</b>", "<a>-</a><b>2</b>"},
      {s, "<a>1</a>", "fail:ok"},
      {s, "<a>1</a><b>2</b><c/>", "fail:ok"},
      // Positional without missing fields: the names are not compared.
      {ordered, "<x>1</x><y>2</y>", "<a>1</a><b>2</b>", {false, false}},
      {ordered, "<x>1</x>", "fail:ok", {false, false}},
      // By name: any order, unknown and repeated elements skipped.
      {ordered, "<b>2</b><z><q/></z><a>1</a><a>3</a>", "<a>1</a><b>2</b>", {true, true}},
      {ordered, "<b>2</b>", "<a>-</a><b>2</b>", {true, true}},
      {ordered, "<a>1</a>", "fail:ok", {true, true}},
      {ordered, "<b>2</b>", "fail:ok", {true, false}},
      {v, "<element>1</element><element>-</element>", "<element>1</element><element>-</element>"},
      {v, "N", "NULL:N"},
      // An empty vector written with a non-empty null token reads back.
      {v, "", ""},
      {v, "<item>1</item>", "fail"},
      {v, "<element>x</element>", "fail:ok"},
      {vEmptyNull, "", "NULL:"},
      // Without null tokens: an empty struct element is NULL, an empty
      // vector element the empty vector.
      {"f struct null\n  a int\n", "", "NULL:"},
      {"f struct null\n  a int\n", "<a>1</a>", "<a>1</a>"},
      {"f vector null\n  int\n", "", ""},
      {"f vector\n  int null\n", "<element/><element>2</element>",
       "<element></element><element>2</element>"},
      {vEmptyNull, "<element>7</element>", "<element>7</element>"},
      {vs, "<element><a>1</a><w/></element><element><a>2</a><w><element/></w></element>",
       "<element><a>1</a><w/></element><element><a>2</a><w><element></element></w></element>"},
  });
  // Another vector element tag.
  XmlBase::_vectorElementTag = "item";
  RunCases({{v, "<item>1</item>", "<item>1</item>"}, {v, "<element>1</element>", "fail"}});
}

}  // namespace
}  // namespace kiv

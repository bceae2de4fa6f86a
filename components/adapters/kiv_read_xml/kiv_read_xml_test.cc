// kiv_read_xml and kiv_write_xml run as processes: the round trip of every
// XML type through both programs against documents of python3-lxml (its C14N
// compares the texts) and xmllint, the tag options, the matching modes, the
// failures of the reader and of the writer's output.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/dropped_text_check.h"
#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

using Strings = std::vector<std::string>;

// Every type with an XML form, with null tokens, and nested fields.
const char* const kDefinition =
    "c char null=\"N\"\n"
    "uc uchar null=\"N\"\n"
    "s short null=\"N\"\n"
    "us ushort null=\"N\"\n"
    "i int null=\"N\"\n"
    "ui uint null=\"N\"\n"
    "l long null=\"N\"\n"
    "ul ulong null=\"N\"\n"
    "h int128 null=\"N\"\n"
    "uh uint128 null=\"N\"\n"
    "f float null=\"N\"\n"
    "d double null=\"N\"\n"
    "dec decimal(38,10) null=\"N\"\n"
    "dt date null=\"N\"\n"
    "dtm datetime null=\"N\"\n"
    "ts timestamp null=\"N\"\n"
    "tz timestamp_tz(\"%Y-%m-%d %H:%M:%E*S%Ez\") null=\"N\"\n"
    "t time null=\"N\"\n"
    "tn time_ns null=\"N\"\n"
    "iv interval null=\"N\"\n"
    "ivn interval_ns null=\"N\"\n"
    "fs string(3) null=\"N\"\n"
    "vs string null=\"NULL\"\n"
    "st struct null=\"N\"\n"
    "  v vector null=\"N\"\n"
    "    string null=\"NULL\"\n"
    "vst vector\n"
    "  struct\n"
    "    a long\n"
    "    b string null=\"N\"\n";

// X0 (and its pretty-printed and shuffled forms) written by lxml, values in
// their text forms; a script that compares the C14N of two documents.
const char* const kMakeX0 = R"PY(
import random, struct
from lxml import etree
def f9(v): return '%.9g' % struct.unpack('f', struct.pack('f', v))[0]
names = ['c','uc','s','us','i','ui','l','ul','h','uh','f','d','dec','dt','dtm','ts','tz','t',
         'tn','iv','ivn','fs','vs','st','vst']
lo = ['-128','0','-32768','0',str(-2**31),'0',str(-2**63),'0',str(-2**127),'0',
      f9(-3.4028234663852886e38),'%.17g' % (0.1+0.2),'-9999999999999999999999999999.9999999999',
      '2024-02-29','1969-07-20 20:17:40','1969-12-31 23:59:59.25',
      '2000-06-30 23:59:59.123456789-05:30','00:00:00','23:59:59.999999999','-596522:00:00',
      '-0:00:01.000000005','<&>','q< & > " \' \r\n\tx \u00e9\u20ac\U0001F600',
      ('v', ['x', 'NULL', '   ', '<&>']), [('2**63-1', 'N'), ('-1', 'x')]]
hi = ['127','255','32767','65535',str(2**31-1),str(2**32-1),str(2**63-1),str(2**64-1),
      str(2**127-1),str(2**128-1),f9(0.1),'%.17g' % 1.7976931348623157e308,'0.0000000001',
      '1970-01-01','2038-01-19 03:14:08','2024-01-15 10:20:30.5','2024-01-15 10:00:00+02:00',
      '12:34:56','00:00:00.000000001','596522:59:59','0:00:00.000000000','   ','y' * 100000,
      ('v', []), [('0', '')]]
odd = ['0','1','0','1','0','1','0','1','0','1','nan','-inf','12.5000000000','1900-03-01',
       '1900-01-01 00:00:00','1900-01-01 00:00:00','1969-12-31 23:00:00-01:00','23:59:59',
       '01:02:03.4','-0:30:00','1:00:00.500000000','abc','  lead and trail  ','N',[]]
nulls = ['N'] * 22 + ['NULL', 'N', []]
def fill(parent, name, value):
    e = etree.SubElement(parent, name)
    if name == 'vst':
        for a, b in value:
            el = etree.SubElement(e, 'element')
            etree.SubElement(el, 'a').text = str(eval(a)) if '*' in a else a
            etree.SubElement(el, 'b').text = b
    elif isinstance(value, tuple):
        v = etree.SubElement(e, 'v')
        for x in value[1]: etree.SubElement(v, 'element').text = x
    else:
        e.text = value
doc = etree.Element('document')
for rec in (lo, nulls, hi, odd):
    r = etree.SubElement(doc, 'record')
    for n, v in zip(names, rec): fill(r, n, v)
tree = etree.ElementTree(doc)
tree.write('x0.xml', xml_declaration=True, encoding='UTF-8')
etree.ElementTree(etree.fromstring(etree.tostring(doc), etree.XMLParser(remove_blank_text=True))
                  ).write('x0_pretty.xml', pretty_print=True, xml_declaration=True, encoding='UTF-8')
random.seed(7)
for r in doc:
    for parent in [r] + [e for e in r if e.tag == 'st']:
        kids = list(parent); random.shuffle(kids)
        for k in kids: parent.remove(k)
        for k in kids: parent.append(k)
tree.write('x0_shuffled.xml', xml_declaration=True, encoding='UTF-8')
)PY";

const char* const kSameC14n = R"PY(
import sys
from lxml import etree
a, b = (etree.tostring(etree.parse(p), method='c14n') for p in sys.argv[1:3])
sys.exit(0 if a == b else 'C14N differs')
)PY";

// Runs a program with its standard output on a pipe whose reading end is
// closed; prints the exit status.
const char* const kClosedPipe = R"PY(
import os, subprocess, sys
r, w = os.pipe()
os.close(r)
print(subprocess.run(sys.argv[1:], stdout=w, stdin=open('r1.bin', 'rb'),
                     stderr=open('pipe.err', 'w')).returncode)
)PY";

class KivXmlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Put("d.qrd", kDefinition);
    dir.Put("make_x0.py", kMakeX0);
    dir.Put("same_c14n.py", kSameC14n);
    dir.Put("closed_pipe.py", kClosedPipe);
  }
  RunResult Run(const std::string& cmd, const std::string& in = "") {
    return dir.Run(cmd, in, false, "LC_ALL=C.UTF-8");
  }
  void MakeR1() {
    ASSERT_EQ(Run(std::string(KIV_PYTHON) + " make_x0.py").status, 0);
    RunResult read = Run("$BIN/kiv_read_xml d.qrd < x0.xml > r1.bin");
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_TRUE(read.HasLine("SUCC|4|"));
    EXPECT_EQ(read.Messages(), (Strings{"INFO|fields|25|", "INFO|document-tag|document|",
                                        "INFO|record-tag|record|"}));
  }
  ScratchDir dir;
};

TEST_F(KivXmlTest, RoundTripOfEveryType) {
  MakeR1();
  RunResult write = Run("$BIN/kiv_write_xml d.qrd < r1.bin > x1.xml");
  ASSERT_EQ(write.status, 0) << write.err;
  EXPECT_TRUE(write.HasLine("SUCC|4|"));
  EXPECT_EQ(Run("xmllint --noout x1.xml").status, 0);
  RunResult same = Run(std::string(KIV_PYTHON) + " same_c14n.py x0.xml x1.xml");
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(Run("$BIN/kiv_read_xml d.qrd < x1.xml > r2.bin && cmp r1.bin r2.bin").status, 0);
  // Pretty-printed, and with field and member elements in any order under -m.
  EXPECT_EQ(Run("$BIN/kiv_read_xml d.qrd < x0_pretty.xml > r3.bin && cmp r1.bin r3.bin").status, 0);
  EXPECT_EQ(
      Run("$BIN/kiv_read_xml -m d.qrd < x0_shuffled.xml > r4.bin && cmp r1.bin r4.bin").status, 0);
  EXPECT_EQ(
      Run("$BIN/kiv_read_xml --unbuffered d.qrd < x1.xml > r5.bin && cmp r1.bin r5.bin").status, 0);
}

// Values made only of blanks, at every depth: records -> XML -> records is
// the identity, and a pretty-printed document reads the same records.
TEST_F(KivXmlTest, BlankValuesAtEveryDepth) {
  dir.Put("b.qrd",
          "s string\nst struct\n  m string\nvs vector\n  string\n"
          "vst vector\n  struct\n    x long\n    y string\n"
          "ns struct null=\"N\"\n  m string\nnv vector null=\"N\"\n  string\n");
  const std::string compact =
      "<?xml version=\"1.0\"?>\n<document><record><s>\t</s><st><m>  </m></st>"
      "<vs><element> </element><element>\t\t</element></vs>"
      "<vst><element><x>1</x><y>\t</y></element><element><x>2</x><y> \n </y></element></vst>"
      "<ns><m>\t</m></ns><nv/></record></document>\n";
  const std::string pretty =
      "<document>\n  <record>\n    <s>\t</s>\n    <st>\n      <m>  </m>\n    </st>\n"
      "    <vs>\n      <element> </element>\n      <element>\t\t</element>\n    </vs>\n"
      "    <vst>\n      <element>\n        <x>1</x>\n        <y>\t</y>\n      </element>\n"
      "      <element>\n        <x>2</x>\n        <y> \n </y>\n      </element>\n    </vst>\n"
      "    <ns>\n      <m>\t</m>\n    </ns>\n    <nv>\n    </nv>\n  </record>\n</document>\n";
  dir.Put("compact.xml", compact);
  dir.Put("pretty.xml", pretty);
  for (const char* args : {"", "-m "}) {
    RunResult read = Run(std::string("$BIN/kiv_read_xml ") + args + "b.qrd < compact.xml > c.bin");
    ASSERT_EQ(read.status, 0) << args << read.err;
    RunResult back = Run("$BIN/kiv_write_xml b.qrd < c.bin");
    EXPECT_EQ(back.out, compact) << args;
    EXPECT_EQ(Run(std::string("$BIN/kiv_read_xml ") + args +
                  "b.qrd < pretty.xml > p.bin && cmp c.bin p.bin")
                  .status,
              0)
        << args;
  }
}

TEST_F(KivXmlTest, TagOptionsRenameEveryElement) {
  MakeR1();
  const std::string tags = " --document-tag D --record-tag R --vector-element-tag E";
  RunResult write = Run("$BIN/kiv_write_xml" + tags + " d.qrd < r1.bin > t.xml");
  ASSERT_EQ(write.status, 0) << write.err;
  EXPECT_EQ(write.Messages(), (Strings{"INFO|document-tag|D|", "INFO|record-tag|R|",
                                       "INFO|vector-element-tag|E|", "INFO|fields|25|"}));
  const std::string x = ReadFile(dir / "t.xml");
  EXPECT_EQ(x.find("<document"), std::string::npos);
  EXPECT_EQ(x.find("<record"), std::string::npos);
  EXPECT_EQ(x.find("<element"), std::string::npos);
  EXPECT_NE(x.find("<D><R><c>-128</c>"), std::string::npos);
  EXPECT_NE(x.find("<v><E>x</E>"), std::string::npos);
  EXPECT_NE(x.find("<vst><E><a>"), std::string::npos);
  EXPECT_EQ(Run("$BIN/kiv_read_xml" + tags + " d.qrd < t.xml > r2.bin && cmp r1.bin r2.bin").status,
            0);
  // Without the two outer tags they are taken from the document.
  RunResult r = Run("$BIN/kiv_read_xml --vector-element-tag E d.qrd < t.xml > r3.bin");
  EXPECT_EQ(r.Messages(), (Strings{"INFO|vector-element-tag|E|", "INFO|fields|25|",
                                   "INFO|document-tag|D|", "INFO|record-tag|R|"}));
  EXPECT_EQ(Run("cmp r1.bin r3.bin").status, 0);
}

TEST_F(KivXmlTest, MatchingAndFailures) {
  dir.Put("ab.qrd", "a int null=\"N\" sep=\",\"\nb int sep=\"\\n\"\n");
  dir.Put("i.qrd", "i int sep=\"\\n\"\n");
  struct Case {
    std::string args;
    std::string xml;
    std::string out;
    Strings failures;  // empty: success
  } cases[] = {
      {"ab.qrd", "<d/>", "", {}},
      {"ab.qrd", "<d></d>", "", {}},
      {"ab.qrd", "<d><r><b>2</b></r></d>", "N,2\n", {}},
      // A failing record leaves nothing of itself behind.
      {"ab.qrd",
       "<d><r><a>0</a><b>0</b></r><r><a>1</a></r></d>",
       "0,0\n",
       {"No data for field: 'b' (record no. 2)."}},
      // A child that names no field is named, with where it starts, before the
      // step's FAIL line; not one that names a field out of its place, nor
      // one that -a takes by position.
      {"ab.qrd",
       "<d><r><a>1</a><b>2</b><c/></r></d>",
       "",
       {"XML error: Unexpected element, a field expected: 'c' (line 1, column 23).",
        "Unrecognized field name: 'c' (record no. 1)."}},
      {"i.qrd",
       "<d>\n <r>\n  <configItem>1</configItem>\n  <i>1</i>\n </r>\n</d>",
       "",
       {"XML error: Unexpected element, a field expected: 'configItem' (line 3, column 3).",
        "Can't assign null value to non-nullable field: 'i' (record no. 1)."}},
      {"ab.qrd",
       "<d><r><b>2</b><a>1</a></r></d>",
       "",
       {"Unrecognized field name: 'a' (record no. 1)."}},
      {"-a ab.qrd",
       "<d><r><x>1</x><y>2</y><z/></r></d>",
       "",
       {"Unrecognized field name: 'z' (record no. 1)."}},
      {"-a ab.qrd", "<d><r><x>1</x><y>2</y></r></d>", "1,2\n", {}},
      {"-m ab.qrd", "<d><r><b>2</b><z><q/></z><a>1</a><b>3</b></r></d>", "1,2\n", {}},
      {"-m -a ab.qrd", "<d><r><z/></r></d>", "", {"No data for field: 'a' (record no. 1)."}},
      // An element of another name is named, with where it starts.
      {"--document-tag x ab.qrd",
       "<d/>",
       "",
       {"XML error: Unexpected element, 'x' expected: 'd' (line 1, column 1).",
        "Document opening tag read error."}},
      {"--record-tag r ab.qrd",
       "<d><q/></d>",
       "",
       {"XML error: Unexpected element, 'r' expected: 'q' (line 1, column 4).",
        "Document closing tag read error."}},
      // A later record element of another name, after the records before it.
      {"ab.qrd",
       "<d><r><b>1</b></r><r><b>2</b></r><s><b>3</b></s></d>",
       "N,1\nN,2\n",
       {"XML error: Unexpected element, 'r' expected: 's' (line 1, column 34).",
        "Document closing tag read error."}},
      {"ab.qrd",
       "<?xml version=\"1.0\"?>\n<!-- <s/> -->\n<!DOCTYPE d [<!ELEMENT d ANY>]>\n<d>\n"
       " <r a=\"r>\"><b>1</b></r>\n <r\n><b>2</b></r> <rr/><r/></d>",
       "N,1\nN,2\n",
       {"XML error: Unexpected element, 'r' expected: 'rr' (line 7, column 15).",
        "Document closing tag read error."}},
      {"--record-tag r ab.qrd",
       "<d>\n\t<q><b>1</b></q></d>",
       "",
       {"XML error: Unexpected element, 'r' expected: 'q' (line 2, column 2).",
        "Document closing tag read error."}},
      // An empty element: NULL in a field without null tokens only.
      {"ab.qrd", "<d><r><a/><b>1</b></r></d>", "", {"Field reading failed: 'a' (record no. 1)."}},
      {"i.qrd", "<d><r><i></i></r></d>", "", {"Field reading failed: 'i' (record no. 1)."}},
      {"-d 'i int null sep=\"\\n\"'", "<d><r><i/></r><r><i>2</i></r></d>", "\n2\n", {}},
      // A node of another kind than an element or a value is named, with
      // where it stands: among the records, before the first one, inside a
      // record and inside a value.
      {"i.qrd",
       "<d><r><i>1</i></r>\n<!-- c -->\n<r><i>2</i></r></d>",
       "1\n",
       {"XML error: Unexpected comment, 'r' expected (line 2, column 1).",
        "Document closing tag read error."}},
      {"i.qrd",
       "<d>\n  <!-- c -->\n  <r><i>2</i></r></d>",
       "",
       {"XML error: Unexpected comment, a record element expected (line 2, column 3).",
        "Document closing tag read error."}},
      {"--record-tag r i.qrd",
       "<d><?pi x?><r><i>2</i></r></d>",
       "",
       {"XML error: Unexpected processing instruction, 'r' expected: 'pi' (line 1, column 4).",
        "Document closing tag read error."}},
      {"i.qrd",
       "<d><r><i>1</i></r>\n\t stray &amp; text\n  more<r><i>2</i></r></d>",
       "1\n",
       {"XML error: Unexpected text, 'r' expected: 'stray & text' (line 2, column 3).",
        "Document closing tag read error."}},
      {"i.qrd",
       "<d><r><i>1</i></r><![CDATA[x]]></d>",
       "1\n",
       {"XML error: Unexpected CDATA section, 'r' expected (line 1, column 19).",
        "Document closing tag read error."}},
      {"i.qrd",
       "<!DOCTYPE d [<!ENTITY co \"ACME\">]>\n<d> &co;<r><i>1</i></r></d>",
       "",
       {"XML error: Unexpected entity reference, a record element expected: '&co;' (line 2, "
        "column 5).",
        "Document closing tag read error."}},
      {"i.qrd",
       "<d><r><i><![CDATA[1]]></i></r></d>",
       "",
       {"XML error: Unexpected CDATA section (line 1, column 10).",
        "Field reading failed: 'i' (record no. 1).", "Record reading failed (record no. 1)."}},
      {"i.qrd", "<d><r><i>x</i></r></d>", "", {"Field reading failed: 'i' (record no. 1)."}},
      {"i.qrd",
       "<d><r><!-- c --><i>1</i></r></d>",
       "",
       {"XML error: Unexpected comment, an element expected (line 1, column 7).",
        "Record reading failed (record no. 1)."}},
      {"i.qrd",
       "<d><r><i>&#49;<!-- c --></i></r></d>",
       "",
       {"XML error: Unexpected comment (line 1, column 15).",
        "Field reading failed: 'i' (record no. 1).", "Record reading failed (record no. 1)."}},
      {"-d 'a string sep=\"\\n\"'",
       "<d><r><a> <?pi?></a></r></d>",
       "",
       {"XML error: Unexpected processing instruction: 'pi' (line 1, column 11).",
        "Field reading failed: 'a' (record no. 1).", "Record reading failed (record no. 1)."}},
      // An entity reference declared in the document type is not expanded;
      // the five predefined ones and character references are read.
      {"-d 'a string sep=\"\\n\"'",
       "<!DOCTYPE d [<!ENTITY co \"ACME\">]><d><r><a>x &lt;&#65;&amp; &co; y</a></r></d>",
       "",
       {"XML error: Unexpected entity reference: '&co;' (line 1, column 61).",
        "Field reading failed: 'a' (record no. 1).", "Record reading failed (record no. 1)."}},
      {"-m -d 'a string sep=\"\\n\"'",
       "<!DOCTYPE d [<!ENTITY co \"ACME\">]><d><r><a>&co;</a></r></d>",
       "",
       {"XML error: Unexpected entity reference: '&co;' (line 1, column 44).",
        "Field reading failed: 'a' (record no. 1)."}},
      // After a skipped element (which may have held the first one), where
      // it stands is not told.
      {"-m i.qrd",
       "<d><r><z><!-- c --></z><i>1</i><!-- c2 --></r></d>",
       "",
       {"XML error: Unexpected comment, an element expected.",
        "Record reading failed (record no. 1)."}},
      {"i.qrd",
       "<d><r>abc<i>1</i></r></d>",
       "",
       {"XML error: Unexpected text, an element expected: 'abc'.",
        "Record reading failed (record no. 1)."}},
      // What follows the document element is named, after the records.
      {"i.qrd",
       "<d><r><i>1</i></r></d><d/>",
       "1\n",
       {"XML error: Extra content at the end of the document: '<d/>' (line 1, column 23).",
        "Document closing tag read error."}},
      {"i.qrd",
       "<d><r><i>1</i></r></d>\n<!-- c --><?pi x?>\n  text",
       "1\n",
       {"XML error: Extra content at the end of the document: 'text' (line 3, column 3).",
        "Document closing tag read error."}},
      {"i.qrd", "<d><r><i>1</i></r></d>\n<!-- c --><?pi x?>\n", "1\n", {}},
      // libxml2 finds malformed input as soon as it parses that far (here at
      // once): its message, then the step under way.
      {"i.qrd",
       "<d><r><i>1</i></r><r><i>2</j></r></d>",
       "",
       {"XML error: Opening and ending tag mismatch: i line 1 and j (line 1, column 30).",
        "Document opening tag read error."}},
      {"i.qrd",
       "",
       "",
       {"XML error: Extra content at the end of the document (line 1, column 1).",
        "Document opening tag read error."}},
  };
  for (const Case& c : cases) {
    dir.Put("in.xml", c.xml);
    RunResult r = Run("$BIN/kiv_read_xml -y " + c.args, dir / "in.xml");
    EXPECT_EQ(r.status, c.failures.empty() ? 0 : 20) << c.args << " " << c.xml;
    EXPECT_EQ(r.out, c.out) << c.args << " " << c.xml;
    EXPECT_EQ(r.Failures(), c.failures) << c.args << " " << c.xml;
    EXPECT_EQ(r.HasLine("SUCC"), c.failures.empty()) << c.args << " " << c.xml;
  }
  // Further in: the records before the failure stay written.
  std::string many = "<d>";
  for (int i = 0; i < 500; ++i) many += "<r><i>" + std::to_string(i) + "</i></r>";
  for (const char* tail : {"</d>x", "</d><d/>", "<r><i>1</j></r></d>"}) {
    dir.Put("in.xml", many + tail);
    RunResult r = Run("$BIN/kiv_read_xml -y i.qrd", dir / "in.xml");
    EXPECT_EQ(r.status, 20) << tail;
    EXPECT_EQ(r.out.rfind("0\n1\n2\n", 0), 0u) << tail;
    ASSERT_GE(r.Failures().size(), 2u) << tail;
    EXPECT_EQ(r.Failures()[0].rfind("XML error: ", 0), 0u) << tail;
    EXPECT_FALSE(r.HasLine("SUCC")) << tail;
  }
  // Nested fields without an XML form fail before any record.
  for (const std::string& def :
       {std::string("u ustring\n"), std::string("s struct\n  v vector\n    ustring\n")}) {
    dir.Put("bad.qrd", def);
    for (const char* program : {"kiv_read_xml", "kiv_write_xml"}) {
      RunResult r = Run(std::string("$BIN/") + program + " bad.qrd", dir / "in.xml");
      EXPECT_EQ(r.status, 20) << def;
      EXPECT_EQ(r.Failures().size(), 1u) << def;
      EXPECT_NE(r.err.find("field data type is not supported: 'ustring'"), std::string::npos);
    }
  }
}

// A registry of one kind of record element followed by another kind, over
// many blocks and more lines than 16 bits count: the records before are
// written, then the element met is named with its line and column.
TEST_F(KivXmlTest, AnotherRecordElementIsLocated) {
  dir.Put("lang.qrd",
          "subtag string sep=\",\"\ndescription string sep=\",\"\nadded date sep=\"\\n\"\n");
  const int records = 14000;
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- languages -->\n<registry>\n";
  for (int i = 0; i < records; ++i)
    xml += std::string("  <language") + (i % 7 == 0 ? " scope=\"macrolanguage\"" : "") +
           ">\n    <subtag>l" + std::to_string(i) + "</subtag>\n    <description>Language " +
           std::to_string(i) + "</description>\n    <added>2005-10-16</added>\n  </language>\n";
  const int extlangLine = 4 + 5 * records;
  xml += "  <extlang>\n    <subtag>aao</subtag>\n  </extlang>\n</registry>\n";
  dir.Put("registry.xml", xml);
  RunResult r = Run("$BIN/kiv_read_xml -y lang.qrd < registry.xml > out.txt");
  EXPECT_EQ(r.status, 20);
  EXPECT_EQ(r.Failures(),
            (Strings{"XML error: Unexpected element, 'language' expected: 'extlang' (line " +
                         std::to_string(extlangLine) + ", column 3).",
                     "Document closing tag read error."}));
  EXPECT_FALSE(r.HasLine("SUCC"));
  const std::string out = ReadFile(dir / "out.txt");
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), records);
  EXPECT_EQ(out.rfind("l0,Language 0,2005-10-16\n", 0), 0u);
  EXPECT_NE(out.find("l13999,Language 13999,2005-10-16\n"), std::string::npos);
  // The line and column of its start tag, as the document holds them.
  EXPECT_EQ(Run("xmllint --noout registry.xml").status, 0);
  EXPECT_EQ(Run("sed -n " + std::to_string(extlangLine) + "p registry.xml").out, "  <extlang>\n");
}

// A configuration export whose last item holds, inside a struct, an element
// that is no member of it: over many blocks and more lines than 16 bits
// count, the items before are written, then the element is named with its
// line and column before "Field reading failed". A member out of its place is
// not named so.
TEST_F(KivXmlTest, ElementThatIsNoMemberIsLocated) {
  dir.Put("cfg.qrd",
          "id int sep=\",\"\n"
          "configItem struct null=\"N\" sep=\",\"\n"
          "  key string sep=\";\"\n"
          "  value string null=\"N\" sep=\";\"\n"
          "tags vector null=\"N\" sep=\"\\n\"\n"
          "  struct\n"
          "    name string sep=\";\"\n");
  const int items = 14000;
  std::string before = "<?xml version=\"1.0\"?>\n<!-- export -->\n<config>\n";
  for (int i = 1; i < items; ++i)
    before += "  <item>\n    <id>" + std::to_string(i) +
              "</id>\n    <configItem>\n      <key>k</key>\n      <value>v</value>\n"
              "    </configItem>\n  </item>\n";
  const int last = 4 + 7 * (items - 1);  // the line of the last <item>
  const std::string failed = "Field reading failed: 'configItem' (record no. 14000).";
  const auto unexpected = [](const std::string& expected, const std::string& found, int line,
                             int column) {
    return "XML error: Unexpected element, " + expected + " expected: '" + found + "' (line " +
           std::to_string(line) + ", column " + std::to_string(column) + ").";
  };
  struct Case {
    std::string item;  // the last <item>'s children
    Strings failures;
  } cases[] = {
      {"    <id>0</id>\n    <configItem>\n      <key>k</key>\n      <value>v</value>\n"
       "      <description lang=\"en\">legacy</description>\n    </configItem>\n",
       {unexpected("a member of 'configItem'", "description", last + 5, 7), failed}},
      // Before a member that is not nullable.
      {"    <id>0</id>\n    <configItem>\n\t<description/><key>k</key>\n    </configItem>\n",
       {unexpected("a member of 'configItem'", "description", last + 3, 2), failed}},
      // In the struct elements of a vector.
      {"    <id>0</id>\n    <tags>\n      <element><name>a</name></element>\n"
       "      <element><name>b</name><color>red</color></element>\n    </tags>\n",
       {unexpected("a member of 'tags[]'", "color", last + 4, 30),
        "Field reading failed: 'tags' (record no. 14000)."}},
      {"    <id>0</id>\n    <configItem>\n      <value>v</value>\n      <key>k</key>\n"
       "    </configItem>\n",
       {failed}},
  };
  for (const Case& c : cases) {
    dir.Put("config.xml", before + "  <item>\n" + c.item + "  </item>\n</config>\n");
    RunResult r = Run("$BIN/kiv_read_xml -y cfg.qrd < config.xml > out.txt");
    EXPECT_EQ(r.status, 20) << c.item;
    EXPECT_EQ(r.Failures(), c.failures) << c.item;
    const std::string out = ReadFile(dir / "out.txt");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), items - 1) << c.item;
    EXPECT_EQ(out.rfind("1,STRUCT;k;v;,N;\n", 0), 0u) << c.item;
  }
  // Valid XML, where the lines and columns are.
  EXPECT_EQ(Run("xmllint --noout config.xml").status, 0);
  EXPECT_EQ(Run("sed -n " + std::to_string(last) + "p config.xml").out, "  <item>\n");
}

// Real files hold comments between the records and entity references in
// values: over many blocks and more lines than 16 bits count, the records
// before are written, then the node met is named with its line and column.
TEST_F(KivXmlTest, NodesOfAnotherKindAreLocated) {
  dir.Put("lang.qrd", "subtag string sep=\",\"\nadded date sep=\"\\n\"\n");
  const int records = 14000;
  std::string head =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE registry [<!ENTITY co \"x\">]>\n<registry>\n";
  for (int i = 0; i < records; ++i)
    head += "  <language>\n    <subtag>l" + std::to_string(i) +
            "&amp;</subtag>\n    <added>2005-10-16</added>\n  </language>\n";
  const std::string line = std::to_string(4 + 4 * records);
  struct Case {
    std::string tail;
    Strings failures;
  } cases[] = {
      {"  <!-- defined in RFC 2311 -->\n  <language/>\n</registry>\n",
       {"XML error: Unexpected comment, 'language' expected (line " + line + ", column 3).",
        "Document closing tag read error."}},
      {"  <language><subtag>a\n &co;</subtag></language>\n</registry>\n",
       {"XML error: Unexpected entity reference: '&co;' (line " + std::to_string(5 + 4 * records) +
            ", column 2).",
        "Field reading failed: 'subtag' (record no. " + std::to_string(records + 1) + ").",
        "Record reading failed (record no. " + std::to_string(records + 1) + ")."}},
  };
  for (const Case& c : cases) {
    dir.Put("registry.xml", head + c.tail);
    RunResult r = Run("$BIN/kiv_read_xml -y lang.qrd < registry.xml > out.txt");
    EXPECT_EQ(r.status, 20);
    EXPECT_EQ(r.Failures(), c.failures);
    EXPECT_FALSE(r.HasLine("SUCC"));
    const std::string out = ReadFile(dir / "out.txt");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), records);
    EXPECT_NE(out.find("l13999&,2005-10-16\n"), std::string::npos);
    EXPECT_EQ(Run("xmllint --noout registry.xml").status, 0);
  }
}

// Attributes are not read. A field without its element whose name the
// record element carries as an attribute is told once per run.
TEST_F(KivXmlTest, AttributesAreNotRead) {
  const std::string nullable = "-d 'Id int null sep=\",\" Title string null=\"\" sep=\"\\n\"'";
  const std::string strict = "-d 'Id int sep=\",\" Title string null=\"\" sep=\"\\n\"'";
  const std::string warning =
      "WARNING|||Record element 'row' has an attribute 'Id' and no element 'Id': attributes are "
      "not read (record no. ";
  struct Case {
    std::string args;
    std::string xml;
    std::string out;
    Strings messages;  // WARNING and FAIL lines
  } cases[] = {
      {nullable,
       "<posts><row Id=\"1\" Title=\"Hello\"/><row Id=\"2\" Title=\"x\"/></posts>",
       ",\n,\n",
       {warning + "1)."}},
      {"-m " + nullable,
       "<posts><row><Id>1</Id></row><row Id=\"2\"><Title>x</Title></row></posts>",
       "1,\n,x\n",
       {warning + "2)."}},
      {strict,
       "<posts><row Id=\"1\" Title=\"Hello\"/></posts>",
       "",
       {warning + "1).", "FAIL|||No data for field: 'Id' (record no. 1)."}},
      {strict,
       "<posts><row Id=\"1\"><Title>t</Title></row></posts>",
       "",
       {warning + "1).",
        "FAIL|||Can't assign null value to non-nullable field: 'Id' (record no. 1)."}},
      {"-m " + strict,
       "<posts><row Id=\"1\"><Title>t</Title></row></posts>",
       "",
       {warning + "1).",
        "FAIL|||Can't assign null value to non-nullable field: 'Id' (record no. 1)."}},
      {"-a " + strict,
       "<posts><row Title=\"t\"><x>1</x></row></posts>",
       "",
       {"WARNING|||Record element 'row' has an attribute 'Title' and no element 'Title': "
        "attributes are not read (record no. 1).",
        "FAIL|||No data for field: 'Title' (record no. 1)."}},
      // Not told: the field has its element; the attribute is another's or
      // a field element's.
      {nullable, "<posts><row Id=\"1\"><Id>5</Id></row></posts>", "5,\n", {}},
      {nullable, "<posts><row id=\"1\" x=\"2\"><Title>t</Title></row></posts>", ",t\n", {}},
      {strict,
       "<posts><row><Title Id=\"1\">t</Title></row></posts>",
       "",
       {"FAIL|||Can't assign null value to non-nullable field: 'Id' (record no. 1)."}},
  };
  for (const Case& c : cases) {
    dir.Put("in.xml", c.xml);
    RunResult r = Run("$BIN/kiv_read_xml -y " + c.args, dir / "in.xml");
    const bool failed = !c.messages.empty() && c.messages.back().rfind("FAIL", 0) == 0;
    EXPECT_EQ(r.status, failed ? 20 : 0) << c.args << " " << c.xml;
    EXPECT_EQ(r.out, c.out) << c.args << " " << c.xml;
    Strings messages;
    for (const std::string& m : r.Messages())
      if (m.rfind("INFO", 0) != 0) messages.push_back(m);
    EXPECT_EQ(messages, c.messages) << c.args << " " << c.xml;
  }
}

// A field declared `null` without a token: kiv_write_xml writes its NULL as
// the empty element, and kiv_read_xml reads that back as NULL for every type
// whose empty text is no value; binary -> XML -> binary is the identity.
TEST_F(KivXmlTest, NullWithoutTokenRoundTrip) {
  struct Column {
    const char* name;
    const char* type;  // NULLABLE stands for the null option
    const char* value;
    const char* null;  // the NULL record's content, in the definition with tokens
  } columns[] = {
      {"c", "char NULLABLE", "-128", "N"},
      {"uc", "uchar NULLABLE", "255", "N"},
      {"s", "short NULLABLE", "-32768", "N"},
      {"us", "ushort NULLABLE", "65535", "N"},
      {"i", "int NULLABLE", "-2147483648", "N"},
      {"ui", "uint NULLABLE", "4294967295", "N"},
      {"l", "long NULLABLE", "-9223372036854775808", "N"},
      {"ul", "ulong NULLABLE", "18446744073709551615", "N"},
      {"h", "int128 NULLABLE", "-170141183460469231731687303715884105728", "N"},
      {"uh", "uint128 NULLABLE", "340282366920938463463374607431768211455", "N"},
      {"f", "float NULLABLE", "0.100000001", "N"},
      {"d", "double NULLABLE", "-inf", "N"},
      {"dec", "decimal(10,2) NULLABLE", "-12.50", "N"},
      {"dt", "date NULLABLE", "2024-02-29", "N"},
      {"dtm", "datetime NULLABLE", "1969-07-20 20:17:40", "N"},
      {"ts", "timestamp NULLABLE", "2024-01-15 10:20:30.5", "N"},
      {"tz", "timestamp_tz(\"%Y-%m-%d %H:%M:%E*S%Ez\") NULLABLE",
       "2000-06-30 23:59:59.123456789-05:30", "N"},
      {"t", "time NULLABLE", "23:59:59", "N"},
      {"tn", "time_ns NULLABLE", "00:00:00.000000001", "N"},
      {"iv", "interval NULLABLE", "-0:30:00", "N"},
      {"ivn", "interval_ns NULLABLE", "1:00:00.500000000", "N"},
      {"fs", "string(3) NULLABLE", "abc", "N"},
      // A string takes the empty text as its value, a vector the empty
      // vector: theirs stay values.
      {"vs", "string NULLABLE", "x", ""},
      {"st", "struct NULLABLE\n  a int NULLABLE\n  b date NULLABLE", "<a>1</a><b>2024-01-01</b>",
       "N"},
      {"sm", "struct\n  a time NULLABLE\n  b decimal(5,1) NULLABLE", "<a>N</a><b>N</b>",
       "<a>N</a><b>1.5</b>"},
      {"v", "vector NULLABLE\n  double NULLABLE", "<element>1.5</element><element>N</element>", ""},
      {"vst", "vector\n  struct NULLABLE\n    x interval NULLABLE\n    y uint128 NULLABLE",
       "<element>N</element><element><x>N</x><y>7</y></element>",
       "<element><x>1:00:00</x><y>N</y></element>"},
  };
  std::string definition;
  std::string values = "<record>";
  std::string nulls = "<record>";
  for (const Column& c : columns) {
    definition += std::string(c.name) + " " + c.type + "\n";
    values += std::string("<") + c.name + ">" + c.value + "</" + c.name + ">";
    nulls += std::string("<") + c.name + ">" + c.null + "</" + c.name + ">";
  }
  auto with = [&](const std::string& option) {
    std::string text = definition;
    for (size_t at; (at = text.find("NULLABLE")) != std::string::npos;) text.replace(at, 8, option);
    return text;
  };
  dir.Put("tokens.qrd", with("null=\"N\""));
  dir.Put("bare.qrd", with("null"));
  dir.Put("in.xml", "<document>" + nulls + "</record>" + values + "</record></document>");
  // The records, NULLs given by the token N.
  RunResult read = Run("$BIN/kiv_read_xml tokens.qrd < in.xml > r1.bin");
  ASSERT_EQ(read.status, 0) << read.err;
  RunResult write = Run("$BIN/kiv_write_xml bare.qrd < r1.bin > x1.xml");
  ASSERT_EQ(write.status, 0) << write.err;
  EXPECT_EQ(Run("xmllint --noout x1.xml").status, 0);
  // The first record's NULLs are empty elements: the 22 scalars, st, sm's a
  // and vst's y; so are vs's empty string and v's empty vector.
  EXPECT_EQ(Run("xmllint --xpath 'count(/document/record[1]//*[not(node())])' x1.xml").out, "27\n");
  RunResult back = Run("$BIN/kiv_read_xml bare.qrd < x1.xml > r2.bin");
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_TRUE(back.HasLine("SUCC|2|"));
  EXPECT_EQ(Run("cmp r1.bin r2.bin").status, 0);
  // With -m and pretty-printed as xmllint formats it: the same records.
  EXPECT_EQ(Run("xmllint --format x1.xml > x2.xml && $BIN/kiv_read_xml -m bare.qrd < x2.xml > "
                "r3.bin && cmp r1.bin r3.bin")
                .status,
            0);
  // A string's NULL comes back as the empty string (printed here with the
  // token definition); a non-nullable field's empty element still fails.
  dir.Put("s.qrd", "s string null=\"N\" sep=\",\"\nn int null=\"N\" sep=\"\\n\"\n");
  EXPECT_EQ(Run("printf 'N,N\\n' | $BIN/kiv_cat -x -d 's string null=\"N\" sep=\",\" n int "
                "null=\"N\" sep=\"\\n\"' | $BIN/kiv_write_xml -d 's string null n int null' | "
                "$BIN/kiv_read_xml -d 's string null n int null' | $BIN/kiv_cat -y s.qrd")
                .out,
            ",N\n");
  RunResult strict = Run("printf '<d><r><i/></r></d>' | $BIN/kiv_read_xml -d 'i int'");
  EXPECT_EQ(strict.status, 20);
  EXPECT_EQ(strict.Failures(), (Strings{"Field reading failed: 'i' (record no. 1)."}));
}

TEST_F(KivXmlTest, WriterRefusals) {
  struct Case {
    std::string args;
    std::string input;  // text records
    std::string out;
    Strings failures;
  } cases[] = {
      {"-d 'a int sep=\"\\n\"'", "", "<?xml version=\"1.0\"?>\n<document/>\n", {}},
      {"-d 'a int sep=\",\" b string sep=\"\\n\"'",
       "1,<&>\n2,x\n",
       "<?xml version=\"1.0\"?>\n<document><record><a>1</a><b>&lt;&amp;&gt;</b></record>"
       "<record><a>2</a><b>x</b></record></document>\n",
       {}},
      {"--record-tag 'a b' -d 'a int sep=\"\\n\"'",
       "1\n",
       "",
       {"Invalid XML element name: 'a b'."}},
      {"s.qrd", "1;\n", "", {"Invalid XML element name: 'x:y'."}},
      // A byte XML cannot carry, in the first, a middle or the last record,
      // in any field, also nested: the field fails with the reason, its
      // record is taken back and the document closed.
      {"-d 'a string sep=\"\\n\"'",
       "ok\nx\x01y\n",
       "<?xml version=\"1.0\"?>\n<document><record><a>ok</a></record></document>\n",
       {"Field write error: 'a' (record no. 2), \"x\\x01y\" holds U+0001 at byte offset 1, which "
        "XML 1.0 cannot carry."}},
      {"-d 'city string sep=\";\" n int sep=\"\\n\"'",
       "K\xf6ln;2\n",
       "<?xml version=\"1.0\"?>\n<document></document>\n",
       {"Field write error: 'city' (record no. 1), \"K\\xF6ln\" is not UTF-8 at byte offset 1."}},
      {"-d 'city string sep=\";\" n int sep=\"\\n\"'",
       "Bonn;1\nK\xf6ln;2\nRom;3\n",
       "<?xml version=\"1.0\"?>\n<document><record><city>Bonn</city><n>1</n></record></document>\n",
       {"Field write error: 'city' (record no. 2), \"K\\xF6ln\" is not UTF-8 at byte offset 1."}},
      {"-d 'n int sep=\";\" city string sep=\"\\n\"'",
       "1;\xef\xbf\xbf\n",
       "<?xml version=\"1.0\"?>\n<document></document>\n",
       {"Field write error: 'city' (record no. 1), \"\\xEF\\xBF\\xBF\" holds U+FFFF at byte offset "
        "0, which XML 1.0 cannot carry."}},
      {"n.qrd",
       "1,x;y\xc3;\n",
       "<?xml version=\"1.0\"?>\n<document></document>\n",
       {"Field write error: 's' (record no. 1), \"y\\xC3\" is not UTF-8 at byte offset 1."}},
      {"-d 'a int sep=\",\" b int sep=\"\\n\"'",
       "1,2\n3,",
       "<?xml version=\"1.0\"?>\n<document><record><a>1</a><b>2</b></record></document>\n",
       {"Field reading failed: 'b' (record no. 2), \"\" is not 'int'."}},
      {"--allow-missing-separator-at-eof -d 'a int sep=\"\\n\"'",
       "1\n",
       "",
       {"--allow-missing-separator-at-eof option can be used with --text-input option only."}},
  };
  dir.Put("s.qrd", "s struct sep=\"\\n\"\n  x:y int sep=\";\"\n");
  dir.Put("n.qrd",
          "i int sep=\",\"\ns struct sep=\"\\n\"\n  a string sep=\";\"\n  b string sep=\";\"\n");
  for (const Case& c : cases) {
    dir.Put("in.txt", c.input);
    const bool text = c.args.find("allow-missing") == std::string::npos;
    RunResult r =
        Run("$BIN/kiv_write_xml " + std::string(text ? "-x " : "") + c.args, dir / "in.txt");
    EXPECT_EQ(r.status, c.failures.empty() ? 0 : 20) << c.args;
    EXPECT_EQ(r.out, c.out) << c.args;
    EXPECT_EQ(r.Failures(), c.failures) << c.args;
    EXPECT_EQ(r.HasLine("SUCC"), c.failures.empty()) << c.args;
    // What is written is a whole document.
    if (c.out.empty()) continue;
    dir.Put("out.xml", r.out);
    EXPECT_EQ(Run("xmllint --noout out.xml").status, 0) << c.args << " " << r.out;
  }
}

TEST_F(KivXmlTest, OutputKeptAppendedAndChecked) {
  MakeR1();
  // Appending keeps what the file held.
  dir.Put("out.xml", "before\n");
  ASSERT_EQ(Run("$BIN/kiv_write_xml d.qrd < r1.bin >> out.xml").status, 0);
  EXPECT_EQ(Run("$BIN/kiv_write_xml d.qrd < r1.bin > x1.xml && (echo before; cat x1.xml) | "
                "cmp - out.xml")
                .status,
            0);
  // A full disk and a closed pipe: status 20, no SUCC.
  RunResult full = Run("$BIN/kiv_write_xml d.qrd < r1.bin > /dev/full");
  EXPECT_EQ(full.status, 20);
  EXPECT_FALSE(full.HasLine("SUCC"));
  // libxml2 names the write that failed (here the one at the end).
  EXPECT_EQ(full.Failures(),
            (Strings{"XML error: flush error.", "Document closing tag write error."}));
  // A small document fails when it is ended and flushed, before SUCC.
  RunResult small = Run("printf '1\\n' | $BIN/kiv_write_xml -x -d 'a int sep=\"\\n\"' > /dev/full");
  EXPECT_EQ(small.status, 20);
  EXPECT_EQ(small.Failures(),
            (Strings{"XML error: flush error.", "Document closing tag write error."}));
  EXPECT_FALSE(small.HasLine("SUCC"));
  RunResult pipe = Run(std::string(KIV_PYTHON) + " closed_pipe.py $BIN/kiv_write_xml d.qrd");
  EXPECT_EQ(pipe.out, "20\n");
  EXPECT_EQ(ReadFile(dir / "pipe.err").find("SUCC"), std::string::npos);
  // Standard input read where it stands: after the first line of a file.
  dir.Put("tail.xml", "skip\n<d><r><i>5</i></r></d>");
  EXPECT_EQ(
      Run("(read skip; $BIN/kiv_read_xml -y -d 'i int sep=\"\\n\"') < tail.xml 2>/dev/null").out,
      "5\n");
}

// Element texts of which a value takes only the front: one WARNING per field
// at its first such record; the records, the output and the status stay
// those of the same document without the rests. White space around a value
// (an indented document) is no rest.
TEST_F(KivXmlTest, DroppedTextWarnedOncePerField) {
  dir.Put("f.qrd", "n int sep=\",\"\nd date sep=\",\"\nk int sep=\"\\n\"\n");
  struct Value {
    const char* clean;
    const char* dirty;
  };
  // n, d per record; record 4 drops text in both fields again.
  const Value records[][2] = {
      {{"1", "1"}, {"2024-01-01", "2024-01-01"}},
      {{"0", "0.25"}, {"2024-01-02", "2024-01-02"}},
      {{"3", "3"}, {"2024-01-03", "2024-01-03T10:00:00"}},
      {{"4", "4.5"}, {"2024-01-04", "2024-01-04 x"}},
      {{"5", "5"}, {"2024-01-05", "2024-01-05"}},
  };
  auto document = [&](bool dirty, bool indented, bool bad) {
    const std::string in = indented ? "\n      " : "", out = indented ? "\n    " : "";
    std::string xml = "<document>";
    int k = 0;
    for (const auto& r : records) {
      xml += std::string(indented ? "\n  " : "") + "<record>";
      const std::string last = bad && k == 4 ? "x" : std::to_string(++k);
      for (const auto& [name, text] :
           {std::pair<const char*, std::string>{"n", dirty ? r[0].dirty : r[0].clean},
            {"d", dirty ? r[1].dirty : r[1].clean},
            {"k", last}})
        xml += std::string(indented ? "\n    " : "") + "<" + name + ">" + in + text + out + "</" +
               name + ">";
      xml += std::string(indented ? "\n  " : "") + "</record>";
    }
    return xml + "\n</document>\n";
  };
  const Strings warnings = {
      "WARNING|||Field 'n' (record no. 2): \"0.25\" read as 0; the rest of the token ('.25') was "
      "ignored.",
      "WARNING|||Field 'd' (record no. 3): \"2024-01-03T10:00:00\" read as 2024-01-03; the rest "
      "of the token ('T10:00:00') was ignored.",
  };
  for (const char* args : {"-y", "", "-y -m", "-a"}) {
    for (const bool bad : {false, true}) {
      for (const bool indented : {false, true}) {
        SCOPED_TRACE(std::string(args) + (bad ? " bad" : "") + (indented ? " indented" : ""));
        dir.Put("clean.xml", document(false, indented, bad));
        dir.Put("dirty.xml", document(true, indented, bad));
        const std::string command = std::string("$BIN/kiv_read_xml ") + args + " f.qrd";
        RunResult clean = Run(command, dir / "clean.xml");
        RunResult dirty = Run(command, dir / "dirty.xml");
        EXPECT_EQ(clean.status, bad ? 20 : 0) << clean.err;
        ExpectOnlyDroppedTextWarnings(dirty, clean, warnings);
      }
    }
  }
}

}  // namespace
}  // namespace kiv::testing

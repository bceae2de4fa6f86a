// Zone files: zic-built fixtures (fat and slim, with and without a footer
// rule), hand-made version-1 and malformed TZif bytes, names and warnings.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "timezone/posix_rule.h"
#include "timezone/test_util.h"
#include "timezone/time_zone.h"
#include "timezone/zone_info.h"

namespace {

using cctz::civil_second;
using cctz::time_zone;
using TP = cctz::time_point<cctz::seconds>;
using kivtz_test::ScratchDir;
using kivtz_test::WriteFile;

// At and Sec are inverses, so the tests can write instants as plain seconds since 1970.
TP At(std::int64_t s) { return TP(cctz::seconds(s)); }
std::int64_t Sec(TP tp) { return tp.time_since_epoch().count(); }

// zic source: a zone with DST to this day, and one whose DST ended in 1990.
const char kZicSource[] = R"(Rule TR 1990 max - Mar lastSun 2:00 1:00 D
Rule TR 1990 max - Oct lastSun 3:00 0 S
Zone Test/Dst 1:00 TR X%sT
Rule OLD 1980 1990 - Apr 1 2:00 1:00 D
Rule OLD 1980 1990 - Sep 30 3:00 0 S
Zone Test/Old 1:00 OLD X%sT
Rule SH 2000 max - Apr Sun>=1 3:00 0 S
Rule SH 2000 max - Oct Sun>=1 2:00 0:30 D
Zone Test/South 10:30 SH +1030/+11
Zone Test/Lmt 0:09:21 - LMT 1911 Mar 11
  1:00 TR X%sT
)";

// Compiles kZicSource once for the whole suite, in both zic output styles, and the tests only read
// the results. The suite needs a working /usr/sbin/zic.
class ZicFixtures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    WriteFile(dir_->path().string() + "/src.zi", kZicSource);
    // The mode doubles as the output directory name, which is how Path later tells the two builds
    // of a zone apart.
    for (const char* mode : {"fat", "slim"}) {
      int status = 0;
      kivtz_test::CommandOutput(std::string("/usr/sbin/zic -b ") + mode + " -d " +
                                    dir_->path().string() + "/" + mode + " " +
                                    dir_->path().string() + "/src.zi 2>&1",
                                &status);
      ASSERT_EQ(status, 0) << mode;
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string Path(const std::string& mode, const std::string& zone) {
    return dir_->path().string() + "/" + mode + "/" + zone;
  }
  static ScratchDir* dir_;
};
ScratchDir* ZicFixtures::dir_ = nullptr;

// The system's zdump reading of the fat file is the reference for both files. The sweep afterwards
// compares the two directly, also in the years that the zdump ranges leave out.
TEST_F(ZicFixtures, FatAndSlimMatchZdumpAndEachOther) {
  for (const char* zone : {"Test/Dst", "Test/Old", "Test/South", "Test/Lmt"}) {
    // Test/Dst has no type before its first change but daylight time; its
    // slim file is compared from then on.
    const int from = std::string(zone) == "Test/Dst" ? 1991 : 1850;
    time_zone fat, slim;
    ASSERT_TRUE(cctz::load_time_zone(Path("fat", zone), &fat)) << zone;
    ASSERT_TRUE(cctz::load_time_zone(Path("slim", zone), &slim)) << zone;
    // The last two ranges lie far past 2037, where a fat file's stored transitions end, so for
    // zones that still have DST both files must answer there from the footer rule.
    for (const auto& range : {std::pair{from, 2060}, std::pair{2380, 2450}, std::pair{3000, 3002}}) {
      for (const auto& z : kivtz_test::Zdump(Path("fat", zone), range.first, range.second)) {
        for (const time_zone& tz : {fat, slim}) {
          const auto info = tz.lookup(At(z.t));
          ASSERT_EQ(info.civil, z.local) << zone << " t=" << z.t << " " << tz.summary();
          ASSERT_EQ(info.utc_offset, z.offset) << zone << " t=" << z.t;
          ASSERT_EQ(info.dst, z.dst) << zone << " t=" << z.t;
          ASSERT_STREQ(info.abbreviation, z.abbr.c_str()) << zone << " t=" << z.t;
        }
      }
    }
    // A sweep of instants and civil times: both files say the same.
    const std::int64_t step = 86400 * 9 + 3607;
    // The step is nine days plus 3607 seconds, so the time of day drifts from one sample to the
    // next instead of hitting the same hour. The end, 32503680000, is the start of the year 3000
    // in UTC.
    for (std::int64_t t = civil_second(from, 1, 1) - civil_second(); t < 32503680000; t += step) {
      const auto a = fat.lookup(At(t)), b = slim.lookup(At(t));
      ASSERT_EQ(a.civil, b.civil) << zone << " t=" << t;
      ASSERT_EQ(a.utc_offset, b.utc_offset) << zone << " t=" << t;
      ASSERT_STREQ(a.abbreviation, b.abbreviation) << zone << " t=" << t;
      // The civil time comes from an instant, so it exists in the zone. Comparing kind and both
      // instants also covers repeated hours, where the two instants differ.
      const auto ra = fat.lookup(a.civil), rb = slim.lookup(a.civil);
      ASSERT_EQ(ra.kind, rb.kind) << zone << " t=" << t;
      ASSERT_EQ(Sec(ra.with_old_offset), Sec(rb.with_old_offset)) << zone << " t=" << t;
      ASSERT_EQ(Sec(ra.with_new_offset), Sec(rb.with_new_offset)) << zone << " t=" << t;
    }
  }
  // Loads the implementation class directly, because extended() and Describe() show whether the
  // footer rule was applied, which equal lookup results alone would not reveal.
  auto info = [](const std::string& path) {
    cctz::TimeZoneInfo z;
    EXPECT_TRUE(z.Load(path)) << path;
    return std::pair{z.extended(), z.Describe()};
  };
  EXPECT_TRUE(info(Path("slim", "Test/Dst")).first);
  EXPECT_TRUE(info(Path("fat", "Test/Dst")).first);
  // The OLD rules end in 1990, so the footer is a bare standard offset and there is nothing to
  // extend. POSIX counts offsets west of UTC, so a zone one hour east is written XST-1.
  EXPECT_FALSE(info(Path("slim", "Test/Old")).first);
  EXPECT_NE(info(Path("slim", "Test/Old")).second.find(" spec='XST-1'"), std::string::npos);
  EXPECT_NE(info(Path("fat", "Test/South")).second.find(" spec='<+1030>-10:30<+11>-11,M10.1.0,M4.1.0/3'"),
            std::string::npos);
}

// Footer rule replaced: the rule text is between the last two newlines.
std::string WithFooter(std::string bytes, const std::string& rule) {
  // The last byte is the newline that closes the footer, so the search starts one before it and
  // finds the newline that opens it. Everything up to that opening newline is kept. Newline bytes
  // inside the binary table do no harm, since the search runs backwards from the end.
  const std::size_t last = bytes.size() - 1;
  const std::size_t prev = bytes.rfind('\n', last - 1);
  return bytes.substr(0, prev + 1) + rule + "\n";
}

std::string ReadAll(const std::string& path) {
  // Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that
  // cannot be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Captures std::clog during one load.
std::string LoadWarnings(const std::string& path, bool* ok, cctz::TimeZoneInfo* z) {
  std::ostringstream captured;
  std::streambuf* old = std::clog.rdbuf(captured.rdbuf());
  *ok = z->Load(path);
  // The old buffer must go back before captured is destroyed, or std::clog would write to a dead
  // buffer.
  std::clog.rdbuf(old);
  return captured.str();
}

TEST_F(ZicFixtures, FooterRulesAndWarnings) {
  const std::string fat = ReadAll(Path("fat", "Test/Dst"));
  const std::string slim = ReadAll(Path("slim", "Test/Dst"));
  // Only the footer changes, so the stored table can contradict it. EST5EDT has no change dates
  // and does not parse. ABC differs from the stored XST in name alone, and XDT-3 means 10800
  // seconds against the stored 7200; both warn but still extend. <+0330>-3:30 warns too, and
  // having no daylight part it leaves the zone unextended.
  struct Case {
    std::string bytes;
    std::string warning;  // after the path
    bool extended;
  } cases[] = {
      {slim, "", true},
      {WithFooter(slim, "EST5EDT"), ": Failed to parse 'EST5EDT'\n", false},
      {WithFooter(slim, ""), "", false},
      {WithFooter(fat, ""), "", false},
      {WithFooter(fat, "ABC-1XDT,M3.5.0,M10.5.0/3"),
       ": Transition offset=3600/STD/abbr=XST does not match POSIX spec "
       "'ABC-1XDT,M3.5.0,M10.5.0/3'\n",
       true},
      {WithFooter(fat, "XST-1XDT-3,M3.5.0,M10.5.0/3"),
       ": Transition offset=7200/DST/abbr=XDT does not match POSIX spec "
       "'XST-1XDT-3,M3.5.0,M10.5.0/3'\n",
       true},
      {WithFooter(fat, "<+0330>-3:30"),
       ": Transition offset=3600/STD/abbr=XST does not match POSIX spec '<+0330>-3:30'\n", false},
  };
  ScratchDir dir;
  int n = 0;
  for (const Case& c : cases) {
    // n is raised here, so the failure messages below show the index of the case plus one.
    const std::string path = dir.path().string() + "/z" + std::to_string(n++);
    WriteFile(path, c.bytes);
    cctz::TimeZoneInfo z;
    bool ok = false;
    const std::string warning = LoadWarnings(path, &ok, &z);
    ASSERT_TRUE(ok) << n;
    // An empty warning means that the load must print nothing at all, not even the path.
    EXPECT_EQ(warning, c.warning.empty() ? "" : path + c.warning) << n;
    EXPECT_EQ(z.extended(), c.extended) << n;
    // Without extension the last stored type stays in force.
    if (!c.extended) {
      // The instant is in the 33rd century, long after the last stored change, so the answer shows
      // which type stays in force at the end of the table.
      const auto far = z.ToCivil(At(40000000000));
      EXPECT_EQ(far.utc_offset, z.types()[z.changes().back().type_index].utc_offset);
    }
  }
  // Without a rule, a fat file still answers from its stored table.
  time_zone tz;
  const std::string path = dir.path().string() + "/fat-no-rule";
  WriteFile(path, WithFooter(fat, ""));
  ASSERT_TRUE(cctz::load_time_zone(path, &tz));
  EXPECT_EQ(tz.lookup(civil_second(2030, 7, 1)).kind, time_zone::civil_resolution::single);
  // July 2030 is still inside the stored transitions of a fat file: one hour of standard offset
  // plus one of daylight time gives 7200.
  EXPECT_EQ(tz.lookup(At(civil_second(2030, 7, 1) - civil_second())).utc_offset, 7200);
}

// Hand-made TZif bytes.
struct Type {
  // Seconds east of UTC, so 3600 is one hour ahead.
  std::int32_t off;
  bool dst;
  // Byte position in Tzif::chars where the abbreviation starts: with "AAA\0BBB\0", 4 selects BBB.
  std::uint8_t ai;
};
// Input for Block, which writes it without checking. Lists and counts may contradict each other,
// and that is how the malformed files are made. A version of NUL gives a file with a single 32-bit
// block.
struct Tzif {
  char version = '\0';
  std::vector<std::int64_t> times;
  std::vector<std::uint8_t> idx;
  std::vector<Type> types;
  std::string chars;
  // These set the header counts, and Block adds zero bytes of matching length. A file with leapcnt
  // = 1 therefore has its full size, and its rejection is due to the count and not to missing
  // data.
  std::int32_t leapcnt = 0, isstdcnt = 0, isutcnt = 0;
  std::string footer;
};

// Writes the most significant byte first, as TZif requires, and keeps only the low 32 bits:
// -100000 becomes ff fe 79 60.
void Put32(std::string* s, std::int64_t v) {
  for (int i = 3; i >= 0; --i) s->push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void Put64(std::string* s, std::int64_t v) {
  for (int i = 7; i >= 0; --i) s->push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Writes one header and its data, with transition times of len bytes, 4 or 8. The header takes 4 +
// 1 + 15 + 6 * 4 = 44 bytes, which puts the transition count at bytes 32 to 35; the tests that
// patch counts rely on that position.
std::string Block(const Tzif& f, int len) {
  std::string s = "TZif";
  s.push_back(f.version);
  s.append(15, '\0');
  Put32(&s, f.isutcnt);
  Put32(&s, f.isstdcnt);
  Put32(&s, f.leapcnt);
  Put32(&s, static_cast<std::int64_t>(f.times.size()));
  Put32(&s, static_cast<std::int64_t>(f.types.size()));
  Put32(&s, static_cast<std::int64_t>(f.chars.size()));
  for (std::int64_t t : f.times) len == 4 ? Put32(&s, t) : Put64(&s, t);
  for (std::uint8_t i : f.idx) s.push_back(static_cast<char>(i));
  for (const Type& t : f.types) {
    Put32(&s, t.off);
    s.push_back(t.dst ? 1 : 0);
    s.push_back(static_cast<char>(t.ai));
  }
  s += f.chars;
  // A leap record is a time of len bytes plus a 4-byte correction; the two indicator lists take
  // one byte per entry.
  s.append(static_cast<std::size_t>(f.leapcnt) * (len + 4) + f.isstdcnt + f.isutcnt, '\0');
  return s;
}

std::string Build(const Tzif& f) {
  if (f.version == '\0') return Block(f, 4);
  // From version 2 on, the 32-bit block is followed by a complete second block with 64-bit times,
  // then by the rule between two newlines, which are present even when the rule is empty.
  return Block(f, 4) + Block(f, 8) + "\n" + f.footer + "\n";
}

// Baseline that the other tests alter: one hour ahead as AAA, two hours ahead as BBB from -100000,
// and back to AAA at -50000.
Tzif Simple() {
  Tzif f;
  f.times = {-100000, -50000};
  f.idx = {1, 0};
  f.types = {{3600, false, 0}, {7200, false, 4}};
  // The explicit length keeps the embedded NULs; without it the string would end after the first
  // AAA.
  f.chars = std::string("AAA\0BBB\0", 8);
  return f;
}

// Goes through a real file and Load, whereas the MemorySource tests hand their bytes straight to
// LoadFromSource.
bool LoadBytes(const std::string& bytes, cctz::TimeZoneInfo* z) {
  ScratchDir dir;
  WriteFile(dir.path().string() + "/zone", bytes);
  return z->Load(dir.path().string() + "/zone");
}

TEST(TzifBytes, VersionOneFile) {
  cctz::TimeZoneInfo z;
  ASSERT_TRUE(LoadBytes(Build(Simple()), &z));
  EXPECT_EQ(z.rule_text(), "");
  EXPECT_FALSE(z.extended());
  // Last change before 1970: a change at 2147483647 is appended.
  EXPECT_EQ(z.Describe(), "#trans=3 #types=2 spec=''");
  EXPECT_EQ(z.changes().back().at, 2147483647);
  auto info = z.ToCivil(At(-200000));
  EXPECT_EQ(info.utc_offset, 3600);  // default type 0
  EXPECT_STREQ(info.abbreviation, "AAA");
  info = z.ToCivil(At(-60000));
  EXPECT_EQ(info.utc_offset, 7200);
  EXPECT_STREQ(info.abbreviation, "BBB");
  info = z.ToCivil(At(0));
  EXPECT_EQ(info.civil, civil_second(1970, 1, 1, 1, 0, 0));
  // Version 2 with the same table in both blocks and a rule without DST.
  Tzif v2 = Simple();
  v2.version = '2';
  // The rule agrees with type 0 in name and offset and has no daylight part, so it adds no
  // transitions: the third one is again the appended change.
  v2.footer = "AAA-1";
  cctz::TimeZoneInfo z2;
  ASSERT_TRUE(LoadBytes(Build(v2), &z2));
  EXPECT_EQ(z2.rule_text(), "AAA-1");
  EXPECT_EQ(z2.Describe(), "#trans=3 #types=2 spec='AAA-1'");
}

TEST(TzifBytes, DefaultTypeSkipsDaylightTypes) {
  // Type 0 is daylight time here, so the time before the first change takes the first standard
  // type, 1. The instant 50 therefore reads 3600 and not 7200.
  Tzif f;
  f.times = {100, 100000};
  f.idx = {0, 1};
  f.types = {{7200, true, 0}, {3600, false, 4}};
  f.chars = std::string("DDD\0SSS\0", 8);
  cctz::TimeZoneInfo z;
  ASSERT_TRUE(LoadBytes(Build(f), &z));
  EXPECT_EQ(z.default_type(), 1);
  EXPECT_EQ(z.ToCivil(At(50)).utc_offset, 3600);
  // First change at or after 1970: the sentinel goes in front.
  EXPECT_EQ(z.changes().front().at, -(std::int64_t{1} << 59));
}

TEST(TzifBytes, TrailingRepeatsAreDropped) {
  Tzif f = Simple();
  f.times = {-300000, -200000, -100000, 100};
  f.idx = {1, 0, 0, 0};
  cctz::TimeZoneInfo z;
  ASSERT_TRUE(LoadBytes(Build(f), &z));
  // -100 and 100 repeat type 0 and go; the 2038 change is appended.
  ASSERT_EQ(z.changes().size(), 3u);
  EXPECT_EQ(z.changes()[1].at, -200000);
  time_zone::civil_change ch;
  // NextChange looks strictly after the instant and PrevChange strictly before it. Asking at
  // -300000 therefore gives the change at -200000 in one direction and nothing in the other.
  ASSERT_TRUE(z.NextChange(At(-1000000), &ch));
  EXPECT_EQ(ch.new_civil, cctz::CivilAt(-300000, 7200));
  // Before the first change the default type 0 applies, so the old reading uses 3600 and the clock
  // jumps forward by an hour.
  EXPECT_EQ(ch.old_civil, cctz::CivilAt(-300000, 3600));
  ASSERT_TRUE(z.NextChange(At(-300000), &ch));
  EXPECT_EQ(ch.new_civil, cctz::CivilAt(-200000, 3600));
  // The appended change at 2147483647 repeats the type and is not reported.
  EXPECT_FALSE(z.NextChange(At(-200000), &ch));
  ASSERT_TRUE(z.PrevChange(At(2147483647 + 1LL), &ch));
  EXPECT_EQ(ch.new_civil, cctz::CivilAt(-200000, 3600));
  EXPECT_FALSE(z.PrevChange(At(-300000), &ch));
}

TEST(TzifBytes, MalformedFilesDoNotLoad) {
  struct Case {
    const char* what;
    std::string bytes;
    bool loads;
  };
  std::vector<Case> cases;
  // Applies one alteration to the baseline file, so that a rejected case can be traced to that
  // alteration.
  auto mod = [](auto fn) {
    Tzif f = Simple();
    fn(f);
    return Build(f);
  };
  cases.push_back({"bad magic", "TZIF" + Build(Simple()).substr(4), false});
  cases.push_back({"short header", Build(Simple()).substr(0, 30), false});
  cases.push_back({"short data", Build(Simple()).substr(0, Build(Simple()).size() - 1), false});
  cases.push_back({"leap records", mod([](Tzif& f) { f.leapcnt = 1; }), false});
  // Transitions go along with the types, as their indexes would otherwise point at types that do
  // not exist and could be the cause of the failure.
  cases.push_back({"no types", mod([](Tzif& f) {
                     f.types.clear();
                     f.times.clear();
                     f.idx.clear();
                   }),
                   false});
  // The indicator counts must be zero or equal to the number of types. With two types, 1 and 3 are
  // refused and 2 is accepted.
  cases.push_back({"isstd count", mod([](Tzif& f) { f.isstdcnt = 1; }), false});
  cases.push_back({"isstd = typecnt", mod([](Tzif& f) { f.isstdcnt = 2; }), true});
  cases.push_back({"isut count", mod([](Tzif& f) { f.isutcnt = 3; }), false});
  cases.push_back({"offset 86400", mod([](Tzif& f) { f.types[1].off = 86400; }), false});
  // Offsets must stay strictly within a day. The two changes are moved 500000 seconds apart, well
  // beyond the jump of 86399 - 3600 = 82799 seconds, so that only the offset limit is tested and
  // not the spacing of the changes.
  cases.push_back({"offset 86399", mod([](Tzif& f) {
                     f.times = {-1000000, -500000};
                     f.types[1].off = 86399;
                   }),
                   true});
  cases.push_back({"offset -86400", mod([](Tzif& f) { f.types[1].off = -86400; }), false});
  // Transition times must increase strictly, so equal neighbours are refused as well as falling
  // ones.
  cases.push_back({"equal times", mod([](Tzif& f) { f.times = {-100, -100}; }), false});
  cases.push_back({"decreasing times", mod([](Tzif& f) { f.times = {-100, -200}; }), false});
  cases.push_back({"type index", mod([](Tzif& f) { f.idx = {1, 2}; }), false});
  // The baseline has 8 abbreviation bytes, positions 0 to 7, so 8 is the first position outside
  // them.
  cases.push_back({"abbreviation index", mod([](Tzif& f) { f.types[1].ai = 8; }), false});
  // One second after jumping far ahead, the local clock falls back by 172798 seconds, so the civil
  // times of the two changes come in the reverse order.
  cases.push_back({"crossing offsets", mod([](Tzif& f) {
                     f.times = {-100, -99};
                     f.types[1].off = 86399;
                     f.types[0].off = -86399;
                   }),
                   false});
  Tzif v2 = Simple();
  v2.version = '2';
  std::string no_newline = Block(v2, 4) + Block(v2, 8) + "X";
  cases.push_back({"footer without newline", no_newline, false});
  cases.push_back({"footer not closed", Block(v2, 4) + Block(v2, 8) + "\nAAA-1", false});
  // The first header announces version 2 but the second carries a NUL version, and that mismatch
  // must be refused.
  std::string v1_second = Block(v2, 4) + Block(Simple(), 8) + "\n\n";
  cases.push_back({"second header version 1", v1_second, false});
  // A header announcing 2^31 - 1 transitions in a tiny file: fails without
  // allocating what the header claims.
  std::string huge = Block(Simple(), 4);
  huge[32] = 0x7f;
  huge[33] = huge[34] = huge[35] = static_cast<char>(0xff);
  cases.push_back({"huge count", huge, false});
  std::string negative = Block(Simple(), 4);
  // Setting the top bit turns the stored count of 2 into 0x80000002, which is negative as a signed
  // 32-bit number.
  negative[32] = static_cast<char>(0x80);
  cases.push_back({"negative count", negative, false});
  // Abbreviations without a final NUL stay terminated.
  cases.push_back({"unterminated abbreviation", mod([](Tzif& f) { f.chars = "AAA\0BBB"; f.chars.resize(7); }), true});

  for (const Case& c : cases) {
    cctz::TimeZoneInfo z;
    EXPECT_EQ(LoadBytes(c.bytes, &z), c.loads) << c.what;
  }
  cctz::TimeZoneInfo z;
  ASSERT_TRUE(LoadBytes(mod([](Tzif& f) { f.chars = std::string("AAA\0BBB", 7); }), &z));
  EXPECT_STREQ(z.ToCivil(At(-60000)).abbreviation, "BBB");
}

// A source over bytes in memory that records the largest read asked for.
class MemorySource : public cctz::ZoneInfoSource {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t ReadBytes(void* buffer, std::size_t n) override {
    // Recorded before n is cut to what is left, so it shows what the loader asked for and not what
    // it received.
    largest_read = std::max(largest_read, n);
    n = std::min(n, bytes_.size() - pos_);
    std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  // A skip past the end stops there and still returns 0; the shortfall shows only in
  // RemainingBytes and in later short reads.
  int SkipBytes(std::size_t n) override {
    pos_ += std::min(n, bytes_.size() - pos_);
    return 0;
  }
  std::size_t RemainingBytes() const override { return bytes_.size() - pos_; }
  std::size_t largest_read = 0;

 private:
  std::string bytes_;
  // Stays at or below bytes_.size(), because reading and skipping both limit their advance. The
  // unsigned subtractions above therefore cannot wrap.
  std::size_t pos_ = 0;
};

TEST(TzifBytes, HugeHeaderCountsAreNotAllocated) {
  Tzif v2 = Simple();
  v2.version = '2';
  std::string bytes = Build(v2);
  // Second header: timecnt = 2^31 - 1.
  const std::size_t second = Block(v2, 4).size();
  // Patches the transition count of the second header, which begins right behind the first block;
  // the first block stays valid, so loading gets as far as the second.
  bytes[second + 32] = 0x7f;
  bytes[second + 33] = bytes[second + 34] = bytes[second + 35] = static_cast<char>(0xff);
  MemorySource source(bytes);
  cctz::TimeZoneInfo z;
  EXPECT_FALSE(z.LoadFromSource("huge", &source));
  // 44 is the size of a header, so the loader must give up before it requests the announced table.
  EXPECT_LE(source.largest_read, 44u);
  MemorySource good(Build(v2));
  // The same object is used again on purpose: a failed load must not prevent a later good one.
  EXPECT_TRUE(z.LoadFromSource("good", &good));
}

// Damaged copies of a real zone file load or fail, but never read out of
// bounds or misbehave in lookups (the sanitizer build checks).
TEST(TzifBytes, DamagedFilesAreHandledSafely) {
  const std::string paris = ReadAll("/usr/share/zoneinfo/Europe/Paris");
  ASSERT_GT(paris.size(), 100u);
  // A fixed seed makes every run produce the same damage, so a failing i can be reproduced. An
  // xorshift state must not be zero, or it would stay zero.
  std::uint64_t state = 88172645463325252ULL;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  int loaded = 0;
  for (int i = 0; i < 1500; ++i) {
    std::string bytes = paris;
    const int flips = 1 + static_cast<int>(next() % 3);
    for (int k = 0; k < flips; ++k) bytes[next() % bytes.size()] = static_cast<char>(next());
    // Every fifth copy is also cut to a random length, which may be zero.
    if (i % 5 == 0) bytes.resize(next() % bytes.size());
    MemorySource source(bytes);
    cctz::TimeZoneInfo z;
    std::ostringstream sink;
    std::streambuf* old = std::clog.rdbuf(sink.rdbuf());
    const bool ok = z.LoadFromSource("damaged", &source);
    std::clog.rdbuf(old);
    if (!ok) continue;
    ++loaded;
    for (std::int64_t t : {INT64_MIN, std::int64_t{-5000000000}, std::int64_t{0},
                           std::int64_t{1700000000}, std::int64_t{40000000000}, INT64_MAX}) {
      const auto info = z.ToCivil(At(t));
      ASSERT_NE(info.abbreviation, nullptr);
      const auto r = z.FromCivil(info.civil);
      (void)r;
      time_zone::civil_change ch;
      z.NextChange(At(t), &ch);
      z.PrevChange(At(t), &ch);
    }
  }
  // Without a single loaded copy the lookups above would not have run and the test would prove
  // nothing about them.
  EXPECT_GT(loaded, 0);
}

// Transition times at the ends of the 64-bit range: lookups stay defined.
TEST(TzifBytes, ExtremeTransitionTimes) {
  const std::vector<std::vector<std::int64_t>> tables = {
      {INT64_MIN, 100},
      {INT64_MIN + 1, 100},
      {-100, std::int64_t{1} << 62},
      {-100, INT64_MAX},
      {INT64_MIN, INT64_MAX},
  };
  int loaded = 0;
  for (const auto& times : tables) {
    for (const char* footer : {"", "EST5EDT,M3.2.0,M11.1.0", "AAA-1"}) {
      Tzif f = Simple();
      f.version = '2';
      f.times = times;
      // The types match the EST5EDT footer in offsets and names, while AAA-1 contradicts them.
      f.types = {{-18000, false, 0}, {-14400, true, 4}};
      f.chars = std::string("EST\0EDT\0", 8);
      f.footer = footer;
      MemorySource source(Build(f));
      cctz::TimeZoneInfo z;
      std::ostringstream sink;
      std::streambuf* old = std::clog.rdbuf(sink.rdbuf());
      const bool ok = z.LoadFromSource("extreme", &source);
      std::clog.rdbuf(old);
      if (!ok) continue;  // a rule may not fit such a table; then UTC
      ++loaded;
      for (std::int64_t t : {INT64_MIN, INT64_MIN + 1, std::int64_t{-1}, std::int64_t{0},
                             std::int64_t{99}, std::int64_t{100}, std::int64_t{1} << 62,
                             INT64_MAX - 1, INT64_MAX}) {
        const auto info = z.ToCivil(At(t));
        // CivilAt adds the instant and the offset in two steps to a civil time, so INT64_MIN with
        // a negative offset does not overflow a 64-bit sum.
        EXPECT_EQ(info.civil, cctz::CivilAt(t, info.utc_offset)) << t;
        const auto r = z.FromCivil(info.civil);
        EXPECT_TRUE(Sec(r.with_old_offset) == t || Sec(r.with_new_offset) == t) << t << " " << footer;
        time_zone::civil_change ch;
        z.NextChange(At(t), &ch);
        z.PrevChange(At(t), &ch);
      }
      // These civil times may lie outside the instants that 64 bits can hold. Results are not
      // compared; the calls only have to complete.
      for (const civil_second& cs : {civil_second::min(), civil_second::max(), civil_second()}) {
        z.FromCivil(cs);
      }
    }
  }
  // Five tables with three footers make 15 files, of which at most three may be refused.
  EXPECT_GE(loaded, 12);
}

TEST(TzifBytes, FewTransitionsForRule) {
  Tzif f;
  f.version = '2';
  // One type and no transitions leave the daylight rule nothing to attach to. The load still
  // succeeds, with a warning and without extension.
  f.types = {{-18000, false, 0}};
  f.chars = std::string("EST\0", 4);
  f.footer = "EST5EDT,M3.2.0,M11.1.0";
  ScratchDir dir;
  const std::string path = dir.path().string() + "/few";
  WriteFile(path, Build(f));
  cctz::TimeZoneInfo z;
  bool ok = false;
  EXPECT_EQ(LoadWarnings(path, &ok, &z), path + ": Too few transitions for POSIX spec\n");
  EXPECT_TRUE(ok);
  EXPECT_FALSE(z.extended());
}

TEST(ZoneNames, PathsPrefixesAndDirectory) {
  ScratchDir dir;
  std::filesystem::create_directories(dir.path().string() + "/zi/sub");
  const std::string bytes = Build(Simple());
  WriteFile(dir.path().string() + "/zi/sub/Zone", bytes);
  // A valid zone sits just outside the zone directory, so the climbing names below fail because
  // they are refused and not because the file is absent.
  WriteFile(dir.path().string() + "/outside", bytes);
  kivtz_test::ScopedEnv env("TZDIR", (dir.path().string() + "/zi").c_str());
  time_zone tz;
  EXPECT_TRUE(cctz::load_time_zone("sub/Zone", &tz));
  EXPECT_EQ(tz.zone_name(), "sub/Zone");
  // The prefix may be repeated, and the lookup that follows confirms that the right file was read.
  EXPECT_TRUE(cctz::load_time_zone("file:file:sub/Zone", &tz));
  EXPECT_EQ(tz.lookup(At(-60000)).utc_offset, 7200);
  // Relative names may not climb out of the zone directory.
  for (const char* name : {"../outside", "sub/../../outside", "file:../outside", ".."}) {
    EXPECT_FALSE(cctz::load_time_zone(name, &tz)) << name;
    EXPECT_EQ(tz.rep(), cctz::utc_time_zone().rep()) << name;
  }
  // Absolute paths stay as they are, ".." included.
  EXPECT_TRUE(cctz::load_time_zone(dir.path().string() + "/zi/../outside", &tz));
  EXPECT_TRUE(cctz::load_time_zone("file:" + dir.path().string() + "/zi/sub/../sub/Zone", &tz));
  {
    kivtz_test::ScopedEnv empty("TZDIR", "");
    time_zone a, b;
    EXPECT_TRUE(cctz::load_time_zone("Europe/Rome", &a));
    EXPECT_TRUE(cctz::load_time_zone("file:Europe/Rome", &b));
    EXPECT_EQ(a.summary(), b.summary());
    EXPECT_EQ(a.lookup(At(1600000000)).civil, b.lookup(At(1600000000)).civil);
  }
}

TEST(ZoneNames, FailuresAreCachedAsUtc) {
  ScratchDir dir;
  const std::string path = dir.path().string() + "/later";
  // Starts from a zone other than UTC, so that the reset caused by the failed load is visible.
  time_zone tz = cctz::fixed_time_zone(cctz::seconds(3600));
  EXPECT_FALSE(cctz::load_time_zone(path, &tz));
  EXPECT_EQ(tz.rep(), cctz::utc_time_zone().rep());
  EXPECT_EQ(tz.zone_name(), "UTC");
  // The name stays UTC: the file that appears later is not read.
  WriteFile(path, Build(Simple()));
  EXPECT_FALSE(cctz::load_time_zone(path, &tz));
  EXPECT_FALSE(cctz::load_time_zone("", &tz));
  EXPECT_FALSE(cctz::load_time_zone("No/Such_Zone", &tz));
  // One second beyond 24 hours, which is outside the accepted range of fixed offsets.
  EXPECT_FALSE(cctz::load_time_zone("Fixed/UTC+24:00:01", &tz));
  // After clearing the cache the name is read again; old handles stay valid.
  time_zone paris;
  ASSERT_TRUE(cctz::load_time_zone("Europe/Paris", &paris));
  cctz::clear_zone_cache();
  EXPECT_TRUE(cctz::load_time_zone(path, &tz));
  EXPECT_EQ(paris.lookup(At(0)).utc_offset, 3600);
  time_zone paris2;
  ASSERT_TRUE(cctz::load_time_zone("Europe/Paris", &paris2));
  // Clearing makes the next load build a new record, while the old handle keeps its own and has
  // just answered from it.
  EXPECT_NE(paris.rep(), paris2.rep());
}

TEST(PosixRule, Grammar) {
  // Limits the table probes: abbreviations need three characters, offsets end at 24 hours and
  // change times at 167:59:59. Jn days run from 1 to 365 and plain days from 0 to 365, so J0 and
  // 366 fail. A daylight name needs both change dates.
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"EST5EDT,M3.2.0,M11.1.0", true},
      {"CET-1CEST,M3.5.0,M10.5.0/3", true},
      {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", true},
      {"<-03>3", true},
      {"AAA-1", true},
      {"IST-2IDT,M3.4.4/26,M10.5.0", true},
      {"XXX3YYY,J60/-1:30,300/167:59:59", true},
      {"EST5EDT", false},
      {":EST5EDT", false},
      {"EST5EDT,M3.2.0", false},
      {"EST5EDT,M3.2,M11.1.0", false},
      {"EST5EDT,M13.2.0,M11.1.0", false},
      {"EST5EDT,M3.6.0,M11.1.0", false},
      {"EST5EDT,M3.2.7,M11.1.0", false},
      {"EST5EDT,J0,J365", false},
      {"EST5EDT,0,366", false},
      {"EST5EDT,M3.2.0/168,M11.1.0", false},
      {"ES5", false},
      {"<ABC5", false},
      {"EST25", false},
      {"EST5:60", false},
      {"EST5EDT,M3.2.0,M11.1.0x", false},
      {"", false},
  };
  for (const Case& c : cases) {
    cctz::PosixRule r;
    EXPECT_EQ(cctz::ParsePosixRule(c.text, &r), c.ok) << c.text;
  }
  cctz::PosixRule r;
  ASSERT_TRUE(cctz::ParsePosixRule("<+1030>-10:30<+11>-11,M10.1.0,M4.1.0/3", &r));
  EXPECT_EQ(r.std_abbr, "+1030");
  // The sign is turned round from the text: -10:30 lies east of UTC, giving 10 * 3600 + 30 * 60 =
  // 37800.
  EXPECT_EQ(r.std_offset, 37800);
  EXPECT_EQ(r.dst_abbr, "+11");
  EXPECT_EQ(r.dst_offset, 39600);
  EXPECT_EQ(r.dst_end.time, 10800);
  ASSERT_TRUE(cctz::ParsePosixRule("EST5EDT,M3.2.0,M11.1.0", &r));
  EXPECT_EQ(r.std_offset, -18000);
  // Without an offset of its own, daylight time is one hour ahead of standard: -18000 + 3600. A
  // change without a time happens at 02:00, hence 7200 below.
  EXPECT_EQ(r.dst_offset, -14400);
  EXPECT_EQ(r.dst_start.time, 7200);
  ASSERT_TRUE(cctz::ParsePosixRule("<+0330>-3:30", &r));
  EXPECT_EQ(r.std_offset, 12600);
  // r still held EDT from the previous parse, so this also shows that parsing clears an old
  // daylight part. An empty name marks a rule without one.
  EXPECT_TRUE(r.dst_abbr.empty());
}

TEST(PosixRule, ChangeOffsets) {
  // 2021 starts on a Friday (5), 2020 (leap) on a Wednesday (3).
  cctz::PosixRule r;
  ASSERT_TRUE(cctz::ParsePosixRule("AAA0BBB,M3.5.0,M2.5.6/0", &r));
  // Week 5 means the last such weekday. In 2021 the last Sunday of March is the 28th, so 31 + 28 +
  // 27 full days precede it, plus the default two hours.
  EXPECT_EQ(cctz::RuleChangeOffset(false, 5, r.dst_start), (31 + 28 + 27) * 86400LL + 7200);
  EXPECT_EQ(cctz::RuleChangeOffset(true, 3, r.dst_end), (31 + 28) * 86400LL);  // Sat 29 Feb 2020
  ASSERT_TRUE(cctz::ParsePosixRule("AAA0BBB,J60,59", &r));
  // J60 ignores 29 February and is 1 March in both kinds of year, 59 or 60 days in. Plain 59
  // counts from zero and includes the leap day, so in 2020 it falls on 29 February.
  EXPECT_EQ(cctz::RuleChangeOffset(false, 5, r.dst_start), 59 * 86400LL + 7200);
  EXPECT_EQ(cctz::RuleChangeOffset(true, 3, r.dst_start), 60 * 86400LL + 7200);
  EXPECT_EQ(cctz::RuleChangeOffset(true, 3, r.dst_end), 59 * 86400LL + 7200);
  ASSERT_TRUE(cctz::ParsePosixRule("AAA0BBB,M1.1.5,M12.5.5", &r));
  EXPECT_EQ(cctz::RuleChangeOffset(false, 5, r.dst_start), 7200);  // Fri 1 Jan 2021
  EXPECT_EQ(cctz::RuleChangeOffset(false, 5, r.dst_end), 364 * 86400LL + 7200);  // Fri 31 Dec
}

}  // namespace

// Fuzz finds: a Lord Howe file whose daylight type no longer matches its
// rule. Past the table's last change the civil time read for an instant
// must resolve back to that instant (it used to come from the period 400
// years earlier, which the file's own mismatched transitions fill).
TEST(TzifBytes, InstantsPastTheTableResolveBack) {
  cctz::TimeZoneInfo z;
  ASSERT_TRUE(z.Load(std::string(KIV_SOURCE_DIR) + "/timezone/fuzz_corpus/rule_mismatch_at_table_end.tzif"));
  ASSERT_TRUE(z.extended());
  const civil_second epoch(1970, 1, 1, 0, 0, 0);
  const std::int64_t last = z.changes().back().at;
  // The probes sit on both sides of the last stored change and then 200 and 800 days beyond it.
  // 12622780800 seconds are 400 Gregorian years, so the last probe is 1200 years out.
  for (const std::int64_t at : {last - 1, last, last + 1, last + 86400 * 200, last + 86400 * 800,
                                last + std::int64_t{12622780800} * 3}) {
    const auto info = z.ToCivil(At(at));
    EXPECT_EQ(info.civil - epoch, at + info.utc_offset) << at;
    const auto back = z.FromCivil(info.civil);
    EXPECT_NE(back.kind, cctz::time_zone::civil_resolution::gap) << at;
    EXPECT_TRUE(back.with_old_offset == At(at) || back.with_new_offset == At(at)) << at;
  }
  // A change takes effect at its own instant, so the last stored type already applies there, even
  // where the rule disagrees.
  EXPECT_EQ(z.ToCivil(At(last)).utc_offset, z.types()[z.changes().back().type_index].utc_offset);
}

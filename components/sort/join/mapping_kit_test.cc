// The mapping kit: kiv_mapping_gen's exact texts and refusals, the printed
// records of every field type compiled against the installed headers, the
// README's mapping built with the installed kiv_mapping_gen and pkg-config
// kivjoin from a scratch install and run, and installed programs that run
// wherever the prefix is moved.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

using Strings = std::vector<std::string>;

RunResult Gen(ScratchDir& dir, const std::string& args) {
  return dir.Run("$BIN/kiv_mapping_gen " + args);
}

const char* const kAccessor =
    "template <std::size_t N>\n"
    "typename std::remove_pointer<\n"
    "    typename std::tuple_element<\n"
    "        N % __detail::tuple_chunk_size,\n"
    "        typename std::tuple_element<N / __detail::tuple_chunk_size, __tuple2>::type\n"
    "    >::type\n"
    ">::type& get()\n"
    "{\n"
    "  using helper_type = typename std::tuple_element<\n"
    "                          N % __detail::tuple_chunk_size,\n"
    "                          typename std::tuple_element<N / __detail::tuple_chunk_size, "
    "__tuple2>::type\n"
    "                      >::type;\n"
    "\n"
    "  return *(reinterpret_cast<helper_type>(reinterpret_cast<void**>(this) + N));\n"
    "}\n"
    "};\n\n";

TEST(MappingGenTest, ExactTexts) {
  ScratchDir dir;
  RunResult r = Gen(dir, "-d 'a int'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string("struct Record\n{\nstd::int32_t* a;\n\nusing __tuple = std::tuple<\n"
                               "    std::int32_t*\n>;\n\nusing __tuple2 = std::tuple<\n"
                               "    std::tuple<\n        std::int32_t**\n    >\n>;\n\n"
                               "static constexpr std::array<std::string_view, 1> __name\n{\n"
                               "    std::string_view { \"\\x61\", 1 },\n};\n\n") +
                       kAccessor + "constexpr std::array<std::string_view, 1> Record::__name;\n");
  EXPECT_EQ(r.Messages(), Strings{"INFO|fields|1|"});
  // class -> _class; the secondary's same-named fields of another type or
  // not nullable do not match.
  r = Gen(dir, "-d 'class string, n long null, m long null' -s 'm long, n long null, class int'");
  EXPECT_NE(r.out.find("std::string* _class;\n"), std::string::npos);
  EXPECT_NE(r.out.find("\"\\x63\\x6C\\x61\\x73\\x73\", 5 },\n"), std::string::npos);
  EXPECT_NE(r.out.find("};\n\nusing __assign = std::integer_sequence<std::size_t,\n"
                       "    std::numeric_limits<std::size_t>::max(),\n    1,\n"
                       "    std::numeric_limits<std::size_t>::max()\n>;\n\ntemplate"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.Messages(),
            (Strings{"INFO|fields|3|", "INFO|fields (secondary)|3|", "INFO|auto-map fields|'n'|"}));
  // 129 fields: two chunks.
  std::string many;
  for (int i = 0; i < 129; ++i) {
    many += i ? ",f" : "f";
    many += std::to_string(i) + " int";
  }
  r = Gen(dir, "-d '" + many + "'");
  const size_t chunk2 = r.out.find("        std::int32_t**\n    >,\n    std::tuple<\n");
  EXPECT_NE(chunk2, std::string::npos);
  EXPECT_NE(r.out.find("    std::tuple<\n        std::int32_t**\n    >\n>;\n", chunk2),
            std::string::npos);
  // Struct and vector fields; a positional file is not read when -d and -s
  // were given.
  dir.Put("s.qrd", "s struct\n  a int\n  b string\nv vector\n  int\n");
  r = Gen(dir, "s.qrd");
  EXPECT_NE(r.out.find("struct struct_s\n{\nstd::int32_t* a;\nstd::string* b;\n"
                       "using __tuple = std::tuple<std::int32_t*, std::string*>;\n"
                       "static constexpr std::array<std::string_view, 2> __name {std::string_view "
                       "{ \"\\x61\", 1 }, std::string_view { \"\\x62\", 1 }, };\n};\nstruct_s* s;\n"
                       "using vector_v = std::vector<std::int32_t*>;\nvector_v* v;\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Record::__name;\nconstexpr std::array<std::string_view, 2> "
                       "Record::struct_s::__name;\n"),
            std::string::npos);
  r = Gen(dir, "-d 'a int' -s 'a int' s.qrd");
  EXPECT_EQ(r.Messages()[1], "INFO|fields (secondary)|1|");
}

TEST(MappingGenTest, Refusals) {
  ScratchDir dir;
  dir.Put("nest.qrd", "s struct\n  s struct\n    x int\n");
  dir.Put("vec.qrd", "x vector\n  int\nvector_x int\n");
  struct Case {
    std::string args;
    std::string failure;
  } cases[] = {
      {"-d 'a-b int, a_b int'", "Field name clash in mapping code: 'a_b'."},
      {"-d 'get int'", "Field name clash in mapping code: 'get'."},
      {"-d 'Record int'", "Field name clash in mapping code: 'Record'."},
      {"-d '__tuple2 int'", "Field name clash in mapping code: '__tuple2'."},
      {"vec.qrd", "Field name clash in mapping code: 'vector_x'."},
      {"nest.qrd", "Field name clash in mapping code: 's.s'."},
      {"-d 'a int, a int'", "Duplicate field name defined: 'a'."},
      {"-d 'a int' -s 'b int, b int'", "(secondary) Duplicate field name defined: 'b'."},
      {"", "No fields defined. (No definition given: name a definition file or use -d.)"},
      {"-d ''", "No fields defined."},
      {"-q", "Unrecognized option: '-q'."},
      {"-d", "Option '-d' requires an argument."},
      {"missing.qrd", "Can't open file: 'missing.qrd'."},
  };
  for (const Case& c : cases) {
    RunResult r = Gen(dir, c.args);
    EXPECT_EQ(r.status, 20) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_EQ(r.Failures(), Strings{c.failure}) << c.args << r.err;
  }
}

// Installs into a scratch prefix once for the tests below.
class MappingKitTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = new ScratchDir();
    const RunResult r = prefix_->Run("cmake --install " + std::string(KIV_BINARY_DIR) +
                                     " --prefix " + Quote(prefix_->path().string()));
    // The kit's parts; programs elsewhere in the tree are not this test's.
    const RunResult kit = prefix_->Run(
        "test -f include/kiv/mapping.h && test -f lib/libkivstart.a && "
        "test -f lib/pkgconfig/kivjoin.pc && test -f lib/libkivjoin.so && "
        "test -f lib/libkivcommon.so");
    installStatus_ = kit.status;
    installLog_ = r.out + r.err;
  }
  static void TearDownTestSuite() { delete prefix_; }

  // Runs cmd with the installed programs first on PATH.
  RunResult Build(ScratchDir& dir, const std::string& cmd) {
    return dir.Run(cmd, "", false,
                   "PKG_CONFIG_PATH=" + Quote(prefix_->path().string() + "/lib/pkgconfig") +
                       " PATH=" + Quote(prefix_->path().string() + "/bin") + ":\"$PATH\"");
  }

  static inline ScratchDir* prefix_ = nullptr;
  static inline int installStatus_ = -1;
  static inline std::string installLog_;
};

// libkivjoin names neither a kiv library nor ICU: a mapping program links them
// itself (the README's mapping example is built and run by the docs test).
TEST_F(MappingKitTest, JoinLibraryNeedsNoKivLibrary) {
  ASSERT_EQ(installStatus_, 0) << installLog_;
  ScratchDir dir;
  const RunResult r =
      Build(dir, "readelf -d " + prefix_->path().string() + "/lib/libkivjoin.so | grep NEEDED");
  EXPECT_EQ(r.out.find("kiv"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("icu"), std::string::npos) << r.out;
}

// Installed programs find the libraries beside their bin/ directory, also
// after the prefix moved; the installed record.qrd describes the records of
// kiv_read_qrd, and so does the repository's copy that the README names.
TEST_F(MappingKitTest, InstalledProgramsRunFromAnyPrefix) {
  ASSERT_EQ(installStatus_, 0) << installLog_;
  ScratchDir dir;
  ASSERT_EQ(dir.Run("cp -a " + Quote(prefix_->path().string()) + " moved").status, 0);
  RunResult r = dir.Run("moved/bin/kiv_mapping_gen -d 'id long' 2>/dev/null | head -3");
  EXPECT_EQ(r.out, "struct Record\n{\nstd::int64_t* id;\n") << r.err;
  // Definition -> field descriptions -> definition, with either record.qrd
  // and either set of programs.
  const std::string source = KIV_SOURCE_DIR;
  std::string first;
  for (const std::string& qrd :
       {std::string("moved/share/record.qrd"), Quote(source + "/tools/definitions/record.qrd")}) {
    for (const char* bin : {"moved/bin", "$BIN"}) {
      const std::string cmd = "export KIV_QRD_QRD=" + qrd + "; " + bin + "/kiv_read_qrd < " +
                              Quote(source + "/examples/orders.qrd") + " > fd.bin && " + bin +
                              "/kiv_write_qrd < fd.bin";
      r = dir.Run(cmd);
      EXPECT_EQ(r.status, 0) << cmd << "\n" << r.err;
      if (first.empty()) first = r.out;
      EXPECT_NE(r.out.find("customer"), std::string::npos) << cmd << "\n" << r.out;
      EXPECT_EQ(r.out, first) << cmd;
    }
  }
}

// Printed records of every field type compile; get<N>() reads field N, also
// past the first tuple chunk. A program linked through kivjoin.pc carries the
// start-up code (denormals flushed to zero).
TEST_F(MappingKitTest, PrintedRecordsCompile) {
  ASSERT_EQ(installStatus_, 0) << installLog_;
  ScratchDir dir;
  std::string fields =
      "c char, uc uchar, s short, i int, l long, us ushort, ui uint, ul ulong, f float, "
      "d double, dec decimal(10,2), dt date, dtm datetime, t time, tn time_ns, ts timestamp, "
      "tz timestamp_tz, iv interval, ivn interval_ns, str string, fs string(3), u ustring, "
      "fu ustring(2), class string";
  for (int i = 0; i < 120; ++i) fields += ", g" + std::to_string(i) + " long";
  dir.Put("nested.qrd",
          "s struct\n  a int\n  w vector\n    struct\n      x string\nv vector\n"
          "  vector\n    int\n");
  dir.Put("main.cc",
          "#include <kiv/mapping.h>\n"
          "#include <xmmintrin.h>\n"
          "namespace kiv::all {\n#include \"all.h\"\n}\n"
          "namespace kiv::nested {\n#include \"nested.h\"\n}\n"
          "int kiv_main() {\n"
          "  void* slots[144] = {};\n"
          "  std::int64_t v = 42;\n"
          "  slots[143] = &v;\n"
          "  auto* r = reinterpret_cast<kiv::all::Record*>(slots);\n"
          "  static_assert(sizeof(kiv::all::Record) == 144 * 8);\n"
          "  static_assert(std::is_same_v<decltype(r->u), kiv::ustring*>);\n"
          "  static_assert(kiv::all::Record::__name.size() == 144);\n"
          "  kiv::nested::Record n{};\n"
          "  (void)n.get<1>();\n"
          "  return *r->get<143>() == 42 && r->_class == nullptr ? 0 : 1;\n"
          "}\n"
          // Linked as a mapping, with a main of its own in place of the
          // join's: the start-up code of the archive has set FTZ and DAZ.
          "const std::uint64_t kiv::Mapping::LEFT_RECORD_SIZE = 8;\n"
          "const std::uint64_t kiv::Mapping::RIGHT_RECORD_SIZE = 8;\n"
          "const std::uint64_t kiv::Mapping::OUTPUT_RECORD_SIZE = 8;\n"
          "void kiv::MappingPrivate::Init(void*, void*, void*, const SlotPairs&,\n"
          "    const SlotPairs&, const SlotPairs&, const SlotPairs&) {}\n"
          "template <> void kiv::Mapping::Map<void, void, void>(void*, void*, void*) {}\n"
          "int main() { return (_mm_getcsr() & 0x8040) == 0x8040 ? kiv_main() : 2; }\n");
  RunResult r = Build(dir, "kiv_mapping_gen -d '" + fields +
                               "' > all.h && kiv_mapping_gen nested.qrd > nested.h && "
                               "g++ -std=gnu++20 -O0 -Wall -Wextra -Werror main.cc "
                               "$(pkg-config --cflags --libs kivjoin) -o main && ./main");
  EXPECT_EQ(r.status, 0) << r.err << r.out;
}

// Quoted includes of an installed header, resolved as the kit's -I flags do
// (include/kiv, then include); the unresolved ones are returned by name.
std::vector<std::string> InstalledIncludes(const std::filesystem::path& include,
                                           const std::filesystem::path& header,
                                           std::vector<std::string>& missing) {
  static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<std::string> found;
  std::ifstream in(header);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, kInclude)) continue;
    if (std::filesystem::exists(include / "kiv" / m[1].str()))
      found.push_back(std::filesystem::relative(include / "kiv" / m[1].str(), include).string());
    else if (std::filesystem::exists(include / m[1].str()))
      found.push_back(m[1].str());
    else
      missing.push_back(std::filesystem::relative(header, include).string() + " -> " + m[1].str());
  }
  return found;
}

// The installed headers are those that the public ones (mapping.h,
// anonymize.h, the formats headers) reach, no more: every include of an
// installed header resolves in the prefix, and every installed header is
// reached.
TEST_F(MappingKitTest, InstalledHeadersAreTheClosureOfThePublicOnes) {
  ASSERT_EQ(installStatus_, 0) << installLog_;
  namespace fs = std::filesystem;
  const fs::path include = prefix_->path() / "include";
  std::set<std::string> installed;
  for (const auto& e : fs::recursive_directory_iterator(include))
    if (e.is_regular_file()) installed.insert(fs::relative(e.path(), include).string());
  std::vector<std::string> todo{"kiv/mapping.h", "kiv/anon/anonymize.h"};
  for (const std::string& h : installed)
    if (h.rfind("kiv/formats/", 0) == 0) todo.push_back(h);
  std::set<std::string> reached;
  std::vector<std::string> missing;
  while (!todo.empty()) {
    const std::string h = todo.back();
    todo.pop_back();
    if (!reached.insert(h).second) continue;
    for (const std::string& next : InstalledIncludes(include, include / h, missing))
      todo.push_back(next);
  }
  EXPECT_EQ(missing, std::vector<std::string>{});
  EXPECT_EQ(installed, reached);
  // Headers of the build that no public header reaches stay out.
  for (const char* h : {"kiv/common/definitions/type_traits_parser.h", "kiv/common/runtime/boot.h",
                        "kiv/timezone/zone_info.h"})
    EXPECT_EQ(installed.count(h), 0u) << h;
}

}  // namespace
}  // namespace kiv::testing

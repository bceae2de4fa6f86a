/*
 * Checks the identifier rules and the Avro schema text. The schema tests do not rely on string
 * comparison alone: they write the schema to a file in the test directory, let a Python child
 * parse it with the avro package, and compare the line it prints. They therefore need an
 * interpreter at KIV_PYTHON with that package installed. Both call Boot before they parse field
 * definitions.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "common/definitions/definitions.h"
#include "common/types/classes/names.h"
#include "common/runtime/boot.h"

namespace kiv {
namespace {

TEST(SafeLanguageName, Table) {
  // The pair Class and class shows that the reserved-word lookup minds case.
  const std::pair<const char*, const char*> cases[] = {
      {"order id", "order_id"}, {"2nd", "_2nd"},
      {"class", "_class"},      {"Class", "Class"},
      {"a.b", "a_b"},           {"thread-local", "thread_local"},
      {"alignas", "alignas"},   {"", ""},
      {"pr\xC3\xA9", "pr__"},   {"int", "_int"},
      {"9class", "_9class"},
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(SafeLanguageName(name), safe) << name;
  EXPECT_EQ(NormalizeName("A b"), "A b");
}

TEST(AvroScheme, EmptyCollection) {
  EXPECT_EQ(ToAvroScheme({}), "{\"type\": \"record\", \"name\": \"kiv_record\", \"fields\": [\n]}");
}

TEST(AvroScheme, EntriesOfEveryTypeAreAcceptedByAvro) {
  Boot("names_test");
  TypeTraitsCollection fields;
  ASSERT_EQ(LoadAndParseFields(KIV_SOURCE_DIR "/common/definitions/testdata/avro.qrd", fields),
            std::nullopt);
  const std::string schema = ToAvroScheme(fields);
  // The leading tab and the trailing comma pin the entry layout, and the union with null shows a
  // nullable field.
  EXPECT_NE(schema.find("\t{\"name\": \"i\", \"type\": [\"null\", \"int\"]},\n"), std::string::npos)
      << schema;
  EXPECT_NE(schema.find("{\"name\": \"big\", \"type\": [\"null\", {\"name\": \"kiv_decimal_big\", "
                        "\"type\": \"fixed\", \"size\": 16, \"logicalType\": \"decimal\", "
                        "\"precision\": 30, \"scale\": 4}]}"),
            std::string::npos)
      << schema;
  EXPECT_EQ(schema.find("\"u\""), std::string::npos) << "ustring has no Avro form";

  const std::string path = ::testing::TempDir() + "/kiv_schema.avsc";
  // The temporary stream is destroyed at the end of this statement, which closes the file before
  // Python opens it.
  std::ofstream(path) << schema;
  const std::string command = KIV_PYTHON
                              " -c 'import sys, avro.schema; "
                              "s = avro.schema.parse(open(sys.argv[1]).read()); "
                              "print(len(s.fields))' " +
                              path;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[64] = {};
  const bool read = fgets(line, sizeof line, pipe) != nullptr;
  // A schema that avro rejects raises an exception in Python, so the exit status is not 0. This
  // check comes before the one on read so that the schema is printed in that case.
  EXPECT_EQ(pclose(pipe), 0) << schema;
  ASSERT_TRUE(read);
  // Exactly one field of the definition file, the ustring, may be missing from the schema.
  EXPECT_EQ(std::stoul(line), fields.size() - 1);
}

// A ustring has no Avro form: it is left out at every depth, with a struct or
// vector that holds nothing else, and the text stays valid JSON and a schema.
// Python's avro lists the leaf paths of the schema it parsed.
TEST(AvroScheme, UnicodeStringsLeftOutAtEveryDepth) {
  Boot("names_test");
  const std::string script = ::testing::TempDir() + "/kiv_avro_paths.py";
  // json.loads runs first, so a stray comma fails as JSON. walk then steps through a union to its
  // non-null branch, adds a dot and the name for a record field and [] for an array, and collects
  // the path at each leaf. For the vector of structs below, the path grows from l to l[] to l[].q.
  std::ofstream(script)
      << "import sys, json, avro.schema as S\n"
         "text = open(sys.argv[1]).read()\n"
         "json.loads(text)\n"
         "def walk(t, path, out):\n"
         "    if isinstance(t, S.UnionSchema):\n"
         "        t = [x for x in t.schemas if x.type != 'null'][0]\n"
         "    if isinstance(t, S.RecordSchema):\n"
         "        for f in t.fields: walk(f.type, path + ('.' if path else '') + f.name, out)\n"
         "    elif isinstance(t, S.ArraySchema): walk(t.items, path + '[]', out)\n"
         "    else: out.append(path)\n"
         "out = []\n"
         "walk(S.parse(text), '', out)\n"
         "print(' '.join(out))\n";
  // Each case pairs a definition with the leaf paths expected in field order. In m vector, vector,
  // ustring the omission passes up through both vectors, so only z remains.
  const std::pair<const char*, const char*> cases[] = {
      {"a int\ns struct\n  u ustring\n  x int\n", "a s.x"},
      {"s struct\n  x int\n  u ustring null\n", "s.x"},
      {"v vector\n  ustring\nb int\n", "b"},
      {"v vector null\n  ustring null\na int\n", "a"},
      {"s struct\n  u ustring\na int\n", "a"},
      {"l vector\n  struct\n    u ustring\n    q int\n", "l[].q"},
      {"m vector\n  vector\n    ustring\nz int\n", "z"},
      {"s struct\n  t struct\n    u ustring\n  y int\n", "s.y"},
      {"u ustring\nv vector\n  long\n", "v[]"},
  };
  const std::string path = ::testing::TempDir() + "/kiv_avro_depth.avsc";
  for (const auto& [definition, paths] : cases) {
    // Names the definition in every failure message of this round.
    SCOPED_TRACE(definition);
    TypeTraitsCollection fields;
    ASSERT_EQ(TypeTraitsParser::ParseFields(definition, fields), std::nullopt);
    const std::string schema = ToAvroScheme(fields);
    std::ofstream(path) << schema;
    FILE* pipe = popen((KIV_PYTHON " " + script + " " + path).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[256] = {};
    const bool read = fgets(line, sizeof line, pipe) != nullptr;
    EXPECT_EQ(pclose(pipe), 0) << schema;
    EXPECT_TRUE(read) << schema;
    // The whole line is compared, with the newline that print adds, so an extra, missing or
    // reordered leaf fails.
    EXPECT_EQ(std::string(line), std::string(paths) + "\n") << schema;
  }
}

}  // namespace
}  // namespace kiv

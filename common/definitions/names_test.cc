/*
 * Checks how names are turned into identifiers and how a field collection is turned into an Avro
 * schema. The schema is tested twice: by searching its text for exact entries, and by saving it to
 * a temporary file that a Python child process parses and answers with the number of fields.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "common/definitions/definitions.h"
#include "common/definitions/names.h"
#include "common/runtime/boot.h"

namespace kiv {
namespace {

TEST(SafeLanguageName, Table) {
  // Each byte that can't stand in an identifier becomes one underscore, so the two bytes \xC3\xA9
  // give two. The leading underscore for a digit or a listed word is added once: 9class gives
  // _9class.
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
  ASSERT_EQ(LoadAndParseFields(
                std::string(KIV_SOURCE_DIR) + "/common/definitions/testdata/avro.qrd", fields),
            std::nullopt);
  const std::string schema = ToAvroScheme(fields);
  EXPECT_NE(schema.find("\t{\"name\": \"i\", \"type\": [\"null\", \"int\"]},\n"), std::string::npos)
      << schema;
  EXPECT_NE(schema.find("{\"name\": \"big\", \"type\": [\"null\", {\"name\": \"kiv_decimal_big\", "
                        "\"type\": \"fixed\", \"size\": 16, \"logicalType\": \"decimal\", "
                        "\"precision\": 30, \"scale\": 4}]}"),
            std::string::npos)
      << schema;
  EXPECT_EQ(schema.find("\"u\""), std::string::npos) << "ustring has no Avro form";

  const std::string path = ::testing::TempDir() + "/kiv_schema.avsc";
  // The temporary stream is closed at the end of this statement, so the schema is on disk before
  // Python opens it.
  std::ofstream(path) << schema;
  const std::string command = std::string(KIV_PYTHON) +
                              " -c 'import sys, avro.schema; "
                              "s = avro.schema.parse(open(sys.argv[1]).read()); "
                              "print(len(s.fields))' " +
                              path;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[64] = {};
  const bool read = fgets(line, sizeof line, pipe) != nullptr;
  EXPECT_EQ(pclose(pipe), 0) << schema;
  ASSERT_TRUE(read);
  // The ustring field u has no entry, hence one field fewer than the collection holds.
  EXPECT_EQ(std::stoul(line), fields.size() - 1);
}

}  // namespace
}  // namespace kiv

// kiv_write_pg and kiv_read_pg against a real PostgreSQL 15 server (run
// through scripts/with-postgres, which sets PGHOST): every supported type
// with its edge values is loaded with COPY FROM STDIN (FORMAT binary), shows
// the same values in PostgreSQL's own text output, is dumped byte for byte
// as kiv wrote it and reads back. kiv runs in New York time and psql in
// Kolkata time: nothing may shift.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "testing/scratch_dir.h"

namespace kiv::testing {
namespace {

// Fields and PostgreSQL columns side by side.
const char* const kColumns[][2] = {
    {"c char", "\"char\""},
    {"uc uchar", "\"char\""},
    {"s short", "int2"},
    {"us ushort", "int2"},
    {"i int", "int4"},
    {"u uint", "int4"},
    {"l long", "int8"},
    {"ul ulong", "int8"},
    {"f float", "float4"},
    {"d double", "float8"},
    {"n decimal(38,4)", "numeric(38,4)"},
    {"m decimal(10,2) pg:money", "money"},
    {"dt date", "date"},
    {"dtm datetime", "timestamp"},
    {"ts timestamp", "timestamp"},
    {"tz timestamp_tz(\"%Y-%m-%d %H:%M:%E*S%Ez\")", "timestamptz"},
    {"str string", "text"},
    {"bin string", "bytea"},
    {"fs string(3)", "char(3)"},
    {"ustr ustring", "text"},
};

// The records as kiv reads them, and as kiv_read_pg gives them back (the
// offset of timestamp_tz is not carried: the instant comes back in UTC).
const char* const kRecords =
    "-128|255|-32768|65535|-2147483648|4294967295|-9223372036854775808|18446744073709551615|"
    "nan|-inf|1234567890123456789012345678901234.5678|-0.01|1999-12-31|1969-12-31 23:59:59|"
    "1969-07-20 20:17:40.123456|2024-05-06 12:00:00.25-05:30|h\xC3\xA9llo w\xC3\xB6rld|abc|abc|"
    "\xC3\xBCn\xC3\xAF\n"
    "127|0|32767|0|2147483647|1|9223372036854775807|9223372036854775808|-0|0.10000000000000001|"
    "-0.0050|12.34|2000-01-01|2000-01-01 00:00:00|1999-12-31 23:59:59.999999|"
    "1960-01-01 00:00:00+14:00||x|q r|\n"
    "0|1|-1|1|-1|0|-1|0|inf|1.5|0.0000|0.00|9999-12-31|9999-12-31 23:59:59|"
    "2000-01-01 00:00:00.5|1999-12-31 "
    "23:59:59.000001+00:00|a,b;c|\\|xyz|\xE6\x97\xA5\xE6\x9C\xAC\n";
const char* const kNullRecord =
    "NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|"
    "NULL|NULL\n";

// PostgreSQL's text output of the same rows in Asia/Kolkata ('|' for tabs):
// unsigned values as their bit pattern, floats by value, the instants of
// timestamptz at +05:30.
const char* const kPostgresText =
    "\\\\200|\\\\377|-32768|-1|-2147483648|-1|-9223372036854775808|-1|NaN|-Infinity|"
    "1234567890123456789012345678901234.5678|-$0.01|1999-12-31|1969-12-31 23:59:59|"
    "1969-07-20 20:17:40.123456|2024-05-06 23:00:00.25+05:30|h\xC3\xA9llo w\xC3\xB6rld|"
    "\\\\x616263|abc|\xC3\xBCn\xC3\xAF\n"
    "\x7F||32767|0|2147483647|1|9223372036854775807|-9223372036854775808|-0|0.1|-0.0050|$12.34|"
    "2000-01-01|2000-01-01 00:00:00|1999-12-31 23:59:59.999999|1959-12-31 15:30:00+05:30||"
    "\\\\x78|q r|\n"
    "|\x01|-1|1|-1|0|-1|0|Infinity|1.5|0.0000|$0.00|9999-12-31|9999-12-31 23:59:59|"
    "2000-01-01 00:00:00.5|2000-01-01 05:29:59.000001+05:30|a,b;c|\\\\x5c|xyz|"
    "\xE6\x97\xA5\xE6\x9C\xAC\n";

const char* const kReadBack[] = {"2024-05-06 17:30:00.25+00:00", "1959-12-31 10:00:00+00:00"};

std::string Tabs(std::string text) {
  for (char& c : text)
    if (c == '|') c = '\t';
  return text;
}

class KivPgServerTest : public ::testing::Test {
 protected:
  RunResult Run(const std::string& cmd, const std::string& in = "") {
    return dir.Run(cmd, in, false, "TZ=America/New_York PGTZ=Asia/Kolkata");
  }
  // Runs one SQL command through psql; its standard output.
  std::string Sql(const std::string& sql, const std::string& in = "") {
    RunResult r = Run("psql -X -q -v ON_ERROR_STOP=1 -c " + Quote(sql), in);
    EXPECT_EQ(r.status, 0) << sql << "\n" << r.err;
    return r.out;
  }
  ScratchDir dir;
};

TEST_F(KivPgServerTest, EveryTypeLoadsDumpsAndReadsBack) {
  for (const bool nullable : {true, false}) {
    SCOPED_TRACE(nullable ? "nullable" : "not nullable");
    const std::string table = nullable ? "all_nullable" : "all_not_null";
    std::string definition, columns;
    for (size_t i = 0; i < std::size(kColumns); ++i) {
      const bool last = i + 1 == std::size(kColumns);
      definition += std::string(kColumns[i][0]) + (nullable ? " null=\"NULL\"" : "") +
                    (last ? " sep=\"\\n\"\n" : " sep=\"|\"\n");
      columns += std::string(i ? ", " : "") +
                 std::regex_replace(kColumns[i][0], std::regex(" .*"), "") + " " + kColumns[i][1] +
                 (nullable ? "" : " not null");
    }
    dir.Put("d.qrd", definition);
    const std::string records = std::string(kRecords) + (nullable ? kNullRecord : "");
    dir.Put("in.txt", records);

    RunResult w = Run("$BIN/kiv_write_pg -x d.qrd > kiv.pg", dir / "in.txt");
    ASSERT_EQ(w.status, 0) << w.err;
    Sql("create table " + table + " (" + columns + ")");
    EXPECT_EQ(Run("psql -X -v ON_ERROR_STOP=1 -c " +
                      Quote("COPY " + table + " FROM STDIN (FORMAT binary)"),
                  dir / "kiv.pg")
                  .out,
              nullable ? "COPY 4\n" : "COPY 3\n");

    std::string text = Tabs(kPostgresText);
    if (nullable) {
      for (size_t i = 0; i < std::size(kColumns); ++i) text += i ? "\t\\N" : "\\N";
      text += "\n";
    }
    EXPECT_EQ(Sql("COPY " + table + " TO STDOUT"), text);

    Run("psql -X -q -c " + Quote("COPY " + table + " TO STDOUT (FORMAT binary)") + " > pg.pg");
    EXPECT_EQ(ReadFile(dir / "pg.pg"), ReadFile(dir / "kiv.pg"));

    RunResult r = Run("$BIN/kiv_read_pg -y d.qrd", dir / "pg.pg");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected = records;
    expected.replace(expected.find("2024-05-06 12:00:00.25-05:30"), 28, kReadBack[0]);
    expected.replace(expected.find("1960-01-01 00:00:00+14:00"), 25, kReadBack[1]);
    EXPECT_EQ(r.out, expected);
  }
}

TEST_F(KivPgServerTest, EmptyInputIsAFileOfNoRows) {
  Sql("create table empty_load (a int4, b text)");
  RunResult w = Run("$BIN/kiv_write_pg -x -d 'a int sep=\",\" b string sep=\"\\n\"' > e.pg");
  ASSERT_EQ(w.status, 0) << w.err;
  EXPECT_EQ(ReadFile(dir / "e.pg").size(), 21u);
  EXPECT_EQ(
      Run("psql -X -c " + Quote("COPY empty_load FROM STDIN (FORMAT binary)"), dir / "e.pg").out,
      "COPY 0\n");
}

}  // namespace
}  // namespace kiv::testing

// format_records parquet-write and parquet-read against DuckDB (its node
// package in peers/, installed by scripts/install-deps).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/scratch_dir.h"

namespace kiv {
namespace {

using testing::Quote;
using testing::RunResult;
using testing::ScratchDir;

const std::string kData = std::string(KIV_SOURCE_DIR) + "/formats/testdata/";
const std::string kPeers = std::string(KIV_SOURCE_DIR) + "/peers";
const std::string kFormatRecords = Quote(std::string(KIV_BINARY_DIR) + "/tests/format_records");

class ParquetPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kPeers + "/node_modules/@duckdb/node-api"))
        << "DuckDB, the Parquet peer, is missing from " << kPeers
        << ": run scripts/install-deps (it installs @duckdb/node-api there with npm)";
  }

  // The rows DuckDB gives for the statements, run in `dir` (the last one's
  // rows; tab-separated columns, NULL for null).
  static RunResult DuckDB(ScratchDir& dir, std::initializer_list<std::string> statements) {
    std::string command = "node " + Quote(kData + "duckdb.mjs") + " " + Quote(kPeers);
    for (const std::string& s : statements) {
      command += ' ';
      command += Quote(s);
    }
    return dir.Run(command);
  }

  // The binary records of parquet_all.txt, in dir/all.bin.
  static void MakeRecords(ScratchDir& dir) {
    ASSERT_EQ(dir.Run("$BIN/kiv_cat -x " + Quote(kData + "parquet_all.qrd") + " > all.bin",
                      kData + "parquet_all.txt")
                  .status,
              0);
  }
};

// Every type with a Parquet form goes out to DuckDB, which shows the values
// and the logical types.
TEST_F(ParquetPeer, DuckDBReadsEveryType) {
  ScratchDir dir;
  MakeRecords(dir);
  RunResult r = dir.Run(
      kFormatRecords + " parquet-write " + Quote(kData + "parquet_all.qrd") + " kiv.parquet",
      dir / "all.bin");
  ASSERT_EQ(r.status, 0) << r.err;
  // Byte arrays come as BLOB: decoded to text here.
  r = DuckDB(dir, {"SELECT * REPLACE (decode(code) AS code, decode(text) AS text) "
                   "FROM read_parquet('kiv.parquet')"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "-128\t255\t-32768\t65535\t-2147483648\t4294967295\t-9223372036854775808\t"
            "18446744073709551615\ttrue\ttrue\t1.5\t-2.25\t-99999999.99\t"
            "12345678901234567890123456.7890\t1969-12-31\t1969-12-31 23:59:58\t"
            "1969-12-31 23:59:59.999999999\t2024-02-29 12:00:00.000001\t23:59:59\t"
            "00:00:00.000000001\tabcd\th\xc3\xa9llo\n"
            "127\tNULL\tNULL\t0\t2147483647\tNULL\tNULL\t0\tNULL\tfalse\tNULL\t1e+300\tNULL\t"
            "-0.0001\tNULL\t2024-02-29 12:00:00\tNULL\t1900-01-01 00:00:00\tNULL\t"
            "23:59:59.999999999\tNULL\tNULL\n"
            "0\t0\t32767\t1\t0\t0\t9223372036854775807\t1\tfalse\ttrue\t-0.5\t0\t0.01\t"
            "-99999999999999999999999999.9999\t9999-12-31\t1970-01-01 00:00:00\t"
            "2262-01-01 00:00:00.000000001\t1678-01-01 00:00:00.999999999\t00:00:00\t"
            "12:34:56.123456789\twxyz\t\n");
  r = DuckDB(dir, {"SELECT name, type, type_length, repetition_type, converted_type, scale, "
                   "precision, regexp_replace(logical_type, 'bitWidth=.*, ', '') "
                   "FROM parquet_schema('kiv.parquet') WHERE name <> 'schema'"});
  ASSERT_EQ(r.status, 0) << r.err;
  const char* const time = "unit=TimeUnit(MILLIS=<null>, MICROS=<null>, NANOS=NanoSeconds()))";
  const char* const timeMicros =
      "unit=TimeUnit(MILLIS=<null>, MICROS=MicroSeconds(), NANOS=<null>))";
  EXPECT_EQ(r.out,
            "c\tINT32\tNULL\tREQUIRED\tINT_8\tNULL\tNULL\tIntType(isSigned=1)\n"
            "uc\tINT32\tNULL\tOPTIONAL\tUINT_8\tNULL\tNULL\tIntType(isSigned=0)\n"
            "s\tINT32\tNULL\tOPTIONAL\tINT_16\tNULL\tNULL\tIntType(isSigned=1)\n"
            "us\tINT32\tNULL\tREQUIRED\tUINT_16\tNULL\tNULL\tIntType(isSigned=0)\n"
            "i\tINT32\tNULL\tREQUIRED\tINT_32\tNULL\tNULL\tIntType(isSigned=1)\n"
            "ui\tINT32\tNULL\tOPTIONAL\tUINT_32\tNULL\tNULL\tIntType(isSigned=0)\n"
            "l\tINT64\tNULL\tOPTIONAL\tINT_64\tNULL\tNULL\tIntType(isSigned=1)\n"
            "ul\tINT64\tNULL\tREQUIRED\tUINT_64\tNULL\tNULL\tIntType(isSigned=0)\n"
            "flag\tBOOLEAN\tNULL\tOPTIONAL\tNULL\tNULL\tNULL\tNULL\n"
            "yes\tBOOLEAN\tNULL\tREQUIRED\tNULL\tNULL\tNULL\tNULL\n"
            "f\tFLOAT\tNULL\tOPTIONAL\tNULL\tNULL\tNULL\tNULL\n"
            "d\tDOUBLE\tNULL\tREQUIRED\tNULL\tNULL\tNULL\tNULL\n"
            "small\tINT64\tNULL\tOPTIONAL\tDECIMAL\t2\t10\tDecimalType(scale=2, precision=10)\n"
            "big\tFIXED_LEN_BYTE_ARRAY\t16\tREQUIRED\tDECIMAL\t4\t30\t"
            "DecimalType(scale=4, precision=30)\n"
            "day\tINT32\tNULL\tOPTIONAL\tDATE\tNULL\tNULL\tDateType()\n"
            "moment\tINT64\tNULL\tREQUIRED\tTIMESTAMP_MICROS\tNULL\tNULL\t"
            "TimestampType(isAdjustedToUTC=0, " +
                std::string(timeMicros) +
                "\n"
                "ts\tINT64\tNULL\tOPTIONAL\tNULL\tNULL\tNULL\tTimestampType(isAdjustedToUTC=0, " +
                time +
                "\n"
                "tz\tINT64\tNULL\tREQUIRED\tNULL\tNULL\tNULL\tTimestampType(isAdjustedToUTC=0, " +
                time +
                "\n"
                "t\tINT64\tNULL\tOPTIONAL\tTIME_MICROS\tNULL\tNULL\tTimeType(isAdjustedToUTC=0, " +
                timeMicros +
                "\n"
                "tn\tINT64\tNULL\tREQUIRED\tNULL\tNULL\tNULL\tTimeType(isAdjustedToUTC=0, " +
                time +
                "\n"
                "code\tFIXED_LEN_BYTE_ARRAY\t4\tOPTIONAL\tNULL\tNULL\tNULL\tNULL\n"
                "text\tBYTE_ARRAY\tNULL\tOPTIONAL\tNULL\tNULL\tNULL\tNULL\n");
}

// The same values written by DuckDB with its defaults (snappy; dictionaries
// for the repeated values) read back as the original records, 50 times over.
TEST_F(ParquetPeer, DuckDBFileReadsBackAsTheRecords) {
  ScratchDir dir;
  MakeRecords(dir);
  const std::string values =
      "(1, -128, 255, -32768, 65535, -2147483648, 4294967295, -9223372036854775808, "
      "18446744073709551615, true, true, 1.5, -2.25, -99999999.99, "
      "12345678901234567890123456.7890, '1969-12-31', '1969-12-31 23:59:58', "
      "'1969-12-31 23:59:59.999999999', '2024-02-29 12:00:00.000001', '23:59:59', "
      "'00:00:00.000000001', 'abcd', 'h\xc3\xa9llo'), "
      "(2, 127, NULL, NULL, 0, 2147483647, NULL, NULL, 0, NULL, false, NULL, 1e300, NULL, "
      "-0.0001, NULL, '2024-02-29 12:00:00', NULL, '1900-01-01 00:00:00', NULL, "
      "'23:59:59.999999999', NULL, NULL), "
      "(3, 0, 0, 32767, 1, 0, 0, 9223372036854775807, 1, false, true, -0.5, 0, 0.01, "
      "-99999999999999999999999999.9999, '9999-12-31', '1970-01-01 00:00:00', "
      "'2262-01-01 00:00:00.000000001', '1678-01-01 00:00:00.999999999', '00:00:00', "
      "'12:34:56.123456789', 'wxyz', '')";
  const char* const columns[][2] = {{"c", "TINYINT"},
                                    {"uc", "UTINYINT"},
                                    {"s", "SMALLINT"},
                                    {"us", "USMALLINT"},
                                    {"i", "INTEGER"},
                                    {"ui", "UINTEGER"},
                                    {"l", "BIGINT"},
                                    {"ul", "UBIGINT"},
                                    {"flag", "BOOLEAN"},
                                    {"yes", "BOOLEAN"},
                                    {"f", "FLOAT"},
                                    {"d", "DOUBLE"},
                                    {"small", "DECIMAL(10,2)"},
                                    {"big", "DECIMAL(30,4)"},
                                    {"day", "DATE"},
                                    {"moment", "TIMESTAMP"},
                                    {"ts", "TIMESTAMP_NS"},
                                    {"tz", "TIMESTAMP_NS"},
                                    {"t", "TIME"},
                                    {"tn", "TIME_NS"},
                                    {"code", "VARCHAR"},
                                    {"text", "VARCHAR"}};
  std::string select, names = "\"n\"";
  for (const auto& c : columns) {
    select += std::string(select.empty() ? "" : ", ") + "CAST(\"" + c[0] + "\" AS " + c[1] +
              ") AS \"" + c[0] + "\"";
    names += std::string(", \"") + c[0] + "\"";
  }
  RunResult r = DuckDB(dir, {"COPY (SELECT " + select + " FROM range(50) r(k), (VALUES " + values +
                                 ") v(" + names + ") ORDER BY k, n) TO 'duckdb.parquet'",
                             "SELECT count(*) FROM parquet_metadata('duckdb.parquet') "
                             "WHERE encodings LIKE '%DICTIONARY%' AND compression = 'SNAPPY'"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out, "0\n") << "no dictionary-encoded column";
  r = dir.Run(kFormatRecords + " parquet-read " + Quote(kData + "parquet_all.qrd") +
              " duckdb.parquet");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string expected;
  const std::string once = testing::ReadFile(dir / "all.bin");
  for (int i = 0; i < 50; ++i) expected += once;
  EXPECT_TRUE(r.out == expected);
}

// DuckDB's version 2 pages (dictionary strings, plain booleans) read as its
// version 1 pages do.
TEST_F(ParquetPeer, VersionTwoPagesReadAsVersionOne) {
  ScratchDir dir;
  const std::string select =
      "SELECT CASE WHEN i % 4 = 0 THEN NULL ELSE 'v' || (i % 7) END s, i % 3 = 0 b "
      "FROM range(3000) r(i)";
  ASSERT_EQ(DuckDB(dir, {"COPY (" + select + ") TO 'v1.parquet'",
                         "COPY (" + select + ") TO 'v2.parquet' (PARQUET_VERSION V2)"})
                .status,
            0);
  dir.Put("sb.qrd", "s string null\nb char parquet:bool\n");
  const RunResult v1 = dir.Run(kFormatRecords + " parquet-read sb.qrd v1.parquet");
  const RunResult v2 = dir.Run(kFormatRecords + " parquet-read sb.qrd v2.parquet");
  ASSERT_EQ(v1.status, 0) << v1.err;
  ASSERT_EQ(v2.status, 0) << v2.err;
  EXPECT_GT(v1.out.size(), 3000u);
  EXPECT_TRUE(v1.out == v2.out);
}

// Files kiv cannot read, or values the definition cannot hold, fail with
// their reason.
TEST_F(ParquetPeer, ReadFailures) {
  const struct {
    const char* name;
    const char* copy;  // COPY statement writing f.parquet
    const char* def;
    const char* fail;  // part of the FAIL line
  } cases[] = {
      {"NULL in a field that is not nullable",
       "COPY (SELECT CASE WHEN i = 3 THEN NULL ELSE i END::INTEGER n FROM range(5) r(i)) "
       "TO 'f.parquet'",
       "n int\n", "column 'n', record 4: NULL for a field that is not nullable"},
      {"a value beyond the field's type",
       "COPY (SELECT (i * 100)::INTEGER n FROM range(5) r(i)) TO 'f.parquet'", "n uchar\n",
       "column 'n', record 4: 300 does not fit uint8"},
      {"a date beyond the packed date", "COPY (SELECT DATE '5881580-01-01' d) TO 'f.parquet'",
       "d date\n", "Field reading failed: 'd' (record no. 1)."},
      {"a column of another type", "COPY (SELECT 'x' n) TO 'f.parquet'", "n int null\n",
       "Parquet column 'n' (BYTE_ARRAY (converted type 0) OPTIONAL) does not fit field 'n'"},
      {"unsupported encoding",
       "COPY (SELECT i::BIGINT n FROM range(1000) r(i)) TO 'f.parquet' (PARQUET_VERSION V2)",
       "n long\n", "values in DELTA_BINARY_PACKED: not supported"},
      {"unsupported codec", "COPY (SELECT 1::INTEGER n) TO 'f.parquet' (COMPRESSION zstd)",
       "n int null\n", "compression codec 6: not supported"},
      {"nested columns", "COPY (SELECT {'a': 1} n) TO 'f.parquet'", "n int null\n",
       "column 'n' is a group (nested schemas are not supported)"},
      {"more columns than fields", "COPY (SELECT 1 a, 2 b) TO 'f.parquet'", "a int null\n",
       "has 2 columns for 1 fields"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    RunResult r = DuckDB(dir, {c.copy});
    ASSERT_EQ(r.status, 0) << r.err;
    dir.Put("f.qrd", c.def);
    r = dir.Run(kFormatRecords + " parquet-read f.qrd f.parquet");
    EXPECT_EQ(r.status, 20);
    EXPECT_NE(r.err.find(c.fail), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace kiv

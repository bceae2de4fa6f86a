// The fast readers against the general ones: the plain integer, decimal and
// ISO date readers against parse<T>, the full decimal reader and strptime on
// generated texts; the binary frame and the text converter against Read or
// Parse and Write of every field on generated records of every type.
#include <gtest/gtest.h>

#include <ctime>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/types/every_type_definition.h"
#include "common/definitions/type_traits_parser.h"
#include "common/runtime/convert.h"
#include "common/runtime/io/file_output.h"
#include "common/runtime/io/memory_input.h"
#include "common/runtime/temporal/libc_text.h"
#include "common/runtime/values/decimal.h"
#include "common/types/numeric_test_util.h"
#include "common/types/record_paths.h"

namespace kiv {
namespace {

using testing::MemoryFile;

// Texts near the plain forms: signs, digit runs of every length, separators
// and a stray character now and then.
std::string NearPlainText(std::mt19937_64& rng, const std::string& alphabet) {
  std::string t;
  const auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  if (pick(3) == 0) t += "+-"[pick(2)];
  for (size_t i = 0, n = pick(23); i < n; ++i) t += static_cast<char>('0' + pick(10));
  if (pick(2) == 0) {
    t += ".,"[pick(2)];
    for (size_t i = 0, n = pick(23); i < n; ++i) t += static_cast<char>('0' + pick(10));
  }
  if (pick(6) == 0 && !t.empty()) t[pick(t.size())] = alphabet[pick(alphabet.size())];
  if (pick(8) == 0) t.insert(pick(t.size() + 1), 1, alphabet[pick(alphabet.size())]);
  return t;
}

template <typename T>
void ComparePlainInteger(std::mt19937_64& rng, size_t& plain) {
  using L = std::numeric_limits<T>;
  std::vector<std::string> texts = {std::to_string(L::min()), std::to_string(L::max()),
                                    "-0", "+0", "0", "-", "+", "", "9223372036854775808",
                                    "-9223372036854775809", "18446744073709551616", "00000000000000000001"};
  texts.push_back(std::to_string(static_cast<long double>(L::max()) + 1).substr(0, 20));
  for (int i = 0; i < 20000; ++i) texts.push_back(NearPlainText(rng, " x-+e.\t"));
  for (const std::string& t : texts) {
    T fast{}, general{};
    if (!__detail::convert::parsePlain<T>(t, fast)) continue;
    ++plain;
    ASSERT_TRUE(__detail::convert::parse<T>(t, general)) << t;
    EXPECT_EQ(fast, general) << t;
  }
}

TEST(PlainReaders, IntegersGiveWhatParseGives) {
  std::mt19937_64 rng(29);
  size_t plain = 0;
  ComparePlainInteger<signed char>(rng, plain);
  ComparePlainInteger<unsigned char>(rng, plain);
  ComparePlainInteger<short>(rng, plain);
  ComparePlainInteger<unsigned short>(rng, plain);
  ComparePlainInteger<int>(rng, plain);
  ComparePlainInteger<unsigned int>(rng, plain);
  ComparePlainInteger<long>(rng, plain);
  ComparePlainInteger<unsigned long>(rng, plain);
  EXPECT_GT(plain, 20000u);
}

TEST(PlainReaders, DecimalsGiveWhatTheFullReaderGives) {
  std::mt19937_64 rng(29);
  struct Form {
    int precision, scale;
    char dsep, tsep;
  };
  // Separators that the plain reader must leave alone among them: a digit
  // or the decimal separator as thousands separator, a blank as decimal one.
  const std::vector<Form> forms = {{18, 2, '.', 0},  {38, 5, '.', 0},   {10, 0, ',', '.'},
                                   {19, 19, '.', 0}, {38, 20, '.', 0},  {1, 0, '.', ','},
                                   {20, 4, '.', '1'}, {18, 2, '.', '.'}, {18, 2, ' ', 0},
                                   {7, 2, 'e', 0},  {38, 38, ',', ' '}};
  size_t plain = 0;
  for (const Form& f : forms) {
    for (int i = 0; i < 20000; ++i) {
      const std::string t = NearPlainText(rng, " x-+eE.,1");
      __int128 fast = 0, general = 0;
      if (!__detail::ParsePlainDecimalText(t, f.precision, f.scale, fast, f.dsep, f.tsep)) continue;
      ++plain;
      ASSERT_TRUE(__detail::ParseDecimalTextInFull(t, f.precision, f.scale, general, f.dsep, f.tsep))
          << t << " (" << f.precision << "," << f.scale << ")";
      EXPECT_TRUE(fast == general) << t << " (" << f.precision << "," << f.scale << ")";
    }
  }
  EXPECT_GT(plain, 20000u);
  // The common text is read by the plain reader.
  __int128 v = 0;
  EXPECT_TRUE(__detail::ParsePlainDecimalText("-1234567.89", 18, 2, v, '.', 0));
  EXPECT_TRUE(v == -123456789);
}

TEST(PlainReaders, IsoDatesGiveWhatStrptimeGives) {
  std::mt19937_64 rng(29);
  std::vector<std::string> texts;
  const char* years[] = {"0000", "0001", "1899", "1900", "1969", "1970", "2024", "9999"};
  for (const char* y : years)
    for (int m = 0; m <= 13; ++m)
      for (int d = 0; d <= 32; ++d) {
        char t[16];
        std::snprintf(t, sizeof t, "%s-%02d-%02d", y, m, d);
        texts.push_back(t);
      }
  const std::string odd = " +-x9:/";
  for (int i = 0; i < 20000; ++i) {
    std::string t = texts[rng() % texts.size()];
    t[rng() % t.size()] = odd[rng() % odd.size()];
    if (rng() % 4 == 0) t.insert(rng() % (t.size() + 1), 1, odd[rng() % odd.size()]);
    if (rng() % 4 == 0) t.erase(rng() % t.size(), 1);
    texts.push_back(t);
  }
  size_t iso = 0;
  for (const std::string& t : texts) {
    long y, m, d;
    if (!__detail::ParseIsoDate(t, y, m, d)) continue;
    ++iso;
    std::tm tm{};
    ASSERT_NE(strptime(t.c_str(), "%Y-%m-%d", &tm), nullptr) << t;
    EXPECT_EQ(y, tm.tm_year + 1900L) << t;
    EXPECT_EQ(m, tm.tm_mon + 1L) << t;
    EXPECT_EQ(d, tm.tm_mday) << t;
  }
  EXPECT_GT(iso, 3000u);
}

// --- records

// Prepared fields separated by ',' and '\n' (the process defaults are
// restored afterwards).
TypeTraitsCollection Define(const std::string& text) {
  testing::EnsureOptions();
  const auto fieldSeparator = g_TypeTraitsOptions->fieldSeparator;
  const auto recordSeparator = g_TypeTraitsOptions->recordSeparator;
  g_TypeTraitsOptions->fieldSeparator = Separator{{',', 0}, 1};
  g_TypeTraitsOptions->recordSeparator = Separator{{'\n', 0}, 1};
  TypeTraitsCollection fields;
  const auto error = TypeTraitsParser::ParseFields(text, fields);
  EXPECT_FALSE(error) << *error;
  for (auto& f : fields) f->Prepare();
  g_TypeTraitsOptions->fieldSeparator = fieldSeparator;
  g_TypeTraitsOptions->recordSeparator = recordSeparator;
  return fields;
}

// n generated records, as the binary stream (or the text stream).
std::string Generate(TypeTraitsCollection& fields, int n, bool text) {
  MemoryFile m;
  {
    BufferedFileOutput out(m.get(), false);
    for (int i = 0; i < n; ++i)
      for (auto& f : fields) {
        unsigned long size = 0;
        bool isNull = false;
        f->Generate(size, isNull);
        if (text) {
          out.flush();
          f->Print(m.get());
        } else {
          f->Write(out);
        }
      }
  }
  return m.str();
}

// The general path: every record read with Read (or Parse) and written with
// Write, up to the first record that fails.
std::string General(TypeTraitsCollection& fields, const std::string& bytes, bool text) {
  MemoryInput in(false, bytes.data(), bytes.size());
  MemoryFile m;
  {
    BufferedFileOutput out(m.get(), false);
    for (bool more = true; more;) {
      for (auto& f : fields) {
        unsigned long size = 0;
        bool isNull = false;
        if ((text ? f->Parse(in, size, isNull) : f->Read(in, size, isNull)) != 0) more = false;
      }
      if (more)
        for (auto& f : fields) f->Write(out);
    }
  }
  return m.str();
}

const char* const kEveryType = testing::kEveryTypeDefinition;

TEST(BinaryRecordFrame, TakesGeneratedRecordsOfEveryTypeAsTheFieldsReadThem) {
  TypeTraitsCollection fields = Define(kEveryType);
  const std::string bytes = Generate(fields, 300, false);
  BinaryRecordFrame frame(fields);
  ASSERT_TRUE(frame.Usable());
  size_t records = 0;
  EXPECT_EQ(frame.Measure(bytes.data(), bytes.size(), 1000, records), bytes.size());
  EXPECT_EQ(records, 300u);
  EXPECT_EQ(General(fields, bytes, false), bytes);
  EXPECT_LT(frame.Measure(bytes.data(), bytes.size(), 7, records), bytes.size());
  EXPECT_EQ(records, 7u);
  // A record taken after any change of a byte is what the fields read and
  // write back.
  std::mt19937_64 rng(29);
  for (int i = 0; i < 400; ++i) {
    std::string bad = bytes;
    bad[rng() % bad.size()] = static_cast<char>(rng() % 4 == 0 ? 2 : rng());
    const size_t taken = frame.Measure(bad.data(), bad.size(), 1000, records);
    const std::string general = General(fields, bad, false);
    ASSERT_GE(general.size(), taken);
    EXPECT_EQ(general.substr(0, taken), bad.substr(0, taken));
  }
}

// Converts `text` whole with a new converter and compares with Parse and
// Write; then the same after changes of single characters.
void CompareConversions(TypeTraitsCollection& fields, const std::string& text, size_t records) {
  TextRecordConverter converter(fields);
  ASSERT_TRUE(converter.Usable());
  MemoryInput in(false, text.data(), text.size());
  std::string out(text.size() * 2 + 64, '\0');
  size_t n = 0, written = 0;
  EXPECT_EQ(converter.Convert(text.data(), text.size(), out.data(), out.size(), 100000, in, 0, n,
                              written),
            text.size());
  EXPECT_EQ(n, records);
  EXPECT_EQ(out.substr(0, written), General(fields, text, true));
  std::mt19937_64 rng(29);
  const std::string odd = " x-+.,\n9eN:";
  for (int i = 0; i < 100; ++i) {
    std::string bad = text;
    bad[rng() % bad.size()] = odd[rng() % odd.size()];
    const size_t taken =
        converter.Convert(bad.data(), bad.size(), out.data(), out.size(), 100000, in, 0, n, written);
    EXPECT_EQ(out.substr(0, written), General(fields, bad.substr(0, taken), true));
  }
}

TEST(TextRecordConverter, ConvertsGeneratedRecordsAsParseAndWriteDo) {
  const std::vector<std::string> types = {
      "char", "uchar", "short", "ushort", "int", "uint", "long", "ulong", "int128", "uint128",
      "float", "double", "decimal(10,2)", "decimal(30,5)", "decimal(38,0)", "date", "datetime",
      "timestamp", "timestamp_tz", "time", "time_ns", "interval", "interval_ns", "string(3)",
      "string"};
  for (const std::string& type : types)
    for (const char* null : {"", " null=\"NULL\""}) {
      SCOPED_TRACE(type + null);
      TypeTraitsCollection fields = Define("a int\nf " + type + null + "\nlast string\n");
      CompareConversions(fields, Generate(fields, 100, true), 100);
    }
}

}  // namespace
}  // namespace kiv

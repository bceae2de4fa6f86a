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

#include "common/definitions/type_traits_parser.h"
#include "common/runtime/convert.h"
#include "common/runtime/io/file_output.h"
#include "common/runtime/io/memory_input.h"
#include "common/runtime/temporal/libc_text.h"
#include "common/runtime/values/decimal.h"
#include "common/types/fastpaths/record_paths.h"
#include "common/types/fastpaths/record_test_util.h"
#include "testing/every_type_definition.h"
#include "testing/numeric_fields.h"

namespace kiv {
namespace {

using testing::DefineFields;
using testing::GenerateRecords;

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
      if (!internal::ParsePlainDecimalText(t, f.precision, f.scale, fast, f.dsep, f.tsep)) continue;
      ++plain;
      ASSERT_TRUE(
          internal::ParseDecimalTextInFull(t, f.precision, f.scale, general, f.dsep, f.tsep))
          << t << " (" << f.precision << "," << f.scale << ")";
      EXPECT_TRUE(fast == general) << t << " (" << f.precision << "," << f.scale << ")";
    }
  }
  EXPECT_GT(plain, 20000u);
  // The common text is read by the plain reader.
  __int128 v = 0;
  EXPECT_TRUE(internal::ParsePlainDecimalText("-1234567.89", 18, 2, v, '.', 0));
  EXPECT_TRUE(v == -123456789);
}

TEST(PlainReaders, IsoDatesGiveWhatStrptimeGives) {
  std::mt19937_64 rng(29);
  std::vector<std::string> texts;
  const char* years[] = {"0000", "0001", "1899", "1900", "1969", "1970", "2024", "9999"};
  for (const char* y : years)
    for (int m = 0; m <= 13; ++m)
      for (int d = 0; d <= 32; ++d) {
        char t[32];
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
    if (!internal::ParseIsoDate(t, y, m, d)) continue;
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
  TypeTraitsCollection fields = DefineFields(kEveryType);
  const std::string bytes = GenerateRecords(fields, 300, false);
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
      TypeTraitsCollection fields = DefineFields("a int\nf " + type + null + "\nlast string\n");
      CompareConversions(fields, GenerateRecords(fields, 100, true), 100);
    }
}

// Tokens of one kind of field: the plain forms (digit runs of every length,
// extremes, strings around the copy sizes) and odd ones (other forms that
// Parse may take, stray bytes, NULL tokens and near ones).
struct TokenPool {
  std::vector<std::string> plain, odd;
};

TokenPool Tokens(char kind) {
  TokenPool pool;
  pool.odd = {"", "N", "NULL", "NU", "NULLX", "-", "x", "+", " "};
  const auto add = [](std::vector<std::string>& to, std::initializer_list<const char*> tokens) {
    to.insert(to.end(), tokens.begin(), tokens.end());
  };
  switch (kind) {
    case 'i': {
      add(pool.plain, {"0", "-0", "+0", "+7", "007", "127", "128", "-128", "-129", "255", "256",
                       "32767", "-32768", "65535", "65536", "2147483647", "-2147483648",
                       "2147483648", "4294967295", "4294967296", "9223372036854775807",
                       "-9223372036854775808", "9223372036854775808", "-9223372036854775809",
                       "18446744073709551615", "18446744073709551616", "-18446744073709551615",
                       "99999999999999999999", "00000000000000000001", "000000000000000000001"});
      add(pool.odd, {"--0", "+-1", "-+1", " 1", "1 ", "1x", "0x10", "1e3", "1.0"});
      std::string digits;
      for (int n = 1; n <= 21; ++n) {
        digits += static_cast<char>('0' + (n * 7) % 10);
        const std::string nines(static_cast<size_t>(n), '9');
        for (const std::string& t : {digits, "-" + digits, nines, "-" + nines, "+" + digits})
          pool.plain.push_back(t);
        // A stray byte at each end and in the middle.
        std::string middle = digits;
        middle[middle.size() / 2] = '/';
        for (const std::string& t : {digits + ":", "/" + digits, middle}) pool.odd.push_back(t);
      }
      break;
    }
    case 'd':
      add(pool.plain, {"0", "-0", "-0.00", "1.", "1.5", "12.345", "12.3456789", "-12.34",
                       "+3.14", "1,5", "99999999.99", "100000000.00", "9999999999999999.99",
                       "-9999999999999999.99", "99999999999999999.99", "1234567890123456789",
                       "0.1234567890123456789", "0.12345678901234567890123",
                       "00000000000000000001.5", "12345678901234567890.1", "-123,45",
                       "1234567,891", "7"});
      add(pool.odd, {".5", "-.5", "1.234,5", "1,234.5", "1e2", "1.5E-1", " 1.5", "1.5 ", "1..5",
                     "1.-5", "1.5x"});
      break;
    case 't':
      add(pool.plain, {"2024-05-06", "1970-01-01", "0000-01-01", "9999-12-31", "2024-12-31",
                       "1999-10-01", "06.05.2024"});
      add(pool.odd, {"2024-13-01", "2024-00-10", "2024-05-00", "2024-05-32", "2024-5-06",
                     "2024-05-6", "2024/05/06", "2024-05-06x", "2024-05-06 12:00", " 2024-05-06",
                     "20240506", "2024-05--6", "-024-05-06", "6.5.2024"});
      break;
    case 's':
      for (const size_t n : {1, 2, 3, 4, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 300}) {
        std::string t;
        for (size_t i = 0; i < n; ++i) t += static_cast<char>('a' + i % 26);
        pool.plain.push_back(t);
      }
      add(pool.odd, {"with ,comma", "with \nline", "|", "||", ";", "\r", "NULL NULL"});
      break;
  }
  return pool;
}

// Whether the field's Parse takes the token.
bool Takes(TypeTraits& field, const std::string& token) {
  const Separator& sep = *field.parseSeparator;
  const std::string text = token + std::string(sep.chars, sep.length);
  MemoryInput in(false, text.data(), text.size());
  unsigned long size = 0;
  bool isNull = false;
  return field.Parse(in, size, isNull) == 0 && in.GetPosition() == text.size();
}

// A text of `records` records of the fields (each field's tokens given by
// its letter in `kinds`): in about half of them one token or more of the
// odd ones, or random bytes; about one record in a hundred has a token that
// Parse may fail, the others are records that Parse takes.
std::string HandMadeText(TypeTraitsCollection& fields, const std::string& kinds, int records,
                         std::mt19937_64& rng) {
  std::vector<TokenPool> pools;
  for (const char k : kinds) pools.push_back(Tokens(k));
  const std::string bytes = "0123456789-+.,|;\r\n eNx";
  std::string text;
  for (int r = 0; r < records; ++r) {
    const size_t unchecked = rng() % (100 * fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
      const TokenPool& pool = pools[i];
      std::string token;
      for (int tries = 0; tries < 1000; ++tries) {
        const auto& from = rng() % (2 * fields.size()) == 0 ? pool.odd : pool.plain;
        token = from[rng() % from.size()];
        if (rng() % (10 * fields.size()) == 0) {
          token.clear();
          for (size_t n = rng() % 12; n != 0; --n) token += bytes[rng() % bytes.size()];
        }
        if (i == unchecked || Takes(*fields[i], token)) break;
      }
      const Separator& sep = *fields[i]->parseSeparator;
      text += token;
      text.append(sep.chars, sep.length);
    }
  }
  return text;
}

// The record loop on [from, to) of text, in a block of exactly that size:
// the converter on what is left, then one record by Parse, and so on up to a
// record that Parse fails. Each run of the converter against Parse and
// Write: the same bytes and token-end marks. Returns the records converted.
size_t CompareSlice(TypeTraitsCollection& fields, TextRecordConverter& converter,
                    const std::string& text, size_t from, size_t to) {
  const std::vector<char> block(text.begin() + static_cast<ptrdiff_t>(from),
                                text.begin() + static_cast<ptrdiff_t>(to));
  std::string out(block.size() * 2 + 64, '\0');
  size_t converted = 0;
  for (size_t at = 0; at < block.size();) {
    const char* data = block.data() + at;
    const size_t left = block.size() - at;
    MemoryInput in(false, data, left);
    size_t n = 0, written = 0;
    const size_t taken =
        converter.Convert(data, left, out.data(), out.size(), 100000, in, at, n, written);
    std::vector<uint64_t> marks;
    for (const auto& f : fields) marks.push_back(f->lastToken.end);
    const std::string general = General(fields, std::string(data, taken), true);
    EXPECT_EQ(out.substr(0, written), general) << "from " << from << " to " << to << " at " << at;
    if (n != 0) {
      for (size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(converter.Marks()[i].input, &in);
        EXPECT_EQ(converter.Marks()[i].end, marks[i]);
        EXPECT_EQ(marks[i], at + fields[i]->lastToken.end) << "from " << from << " at " << at;
      }
    }
    converted += n;
    at += taken;
    // One record by Parse.
    MemoryInput rest(false, block.data() + at, block.size() - at);
    for (auto& f : fields) {
      unsigned long size = 0;
      bool isNull = false;
      if (f->Parse(rest, size, isNull) != 0) return converted;
    }
    at += rest.GetPosition();
  }
  return converted;
}

TEST(TextRecordConverter, TakesHandMadeTokensAsParseAndWriteDo) {
  struct Case {
    const char* definition;
    const char* kinds;  // the token pool of each field
    Separator field, record;
  };
  const Separator comma{{',', 0}, 1}, newline{{'\n', 0}, 1}, bars{{'|', '|'}, 2},
      crlf{{'\r', '\n'}, 2};
  // Separators of one and two bytes, NULL tokens that are prefixes of
  // values and the other way round, separators inside other fields' tokens.
  const std::vector<Case> cases = {
      {"a int null=\"N\"\nb long\nc uint\nd short null=[\"NULL\", \"\"]\ne uchar\n"
       "f char\ng ushort\nh ulong\n",
       "iiiiiiii", comma, newline},
      {"a string null=[\"NULL\", \"\"]\nb string(3) null=\"N\"\nc string\n"
       "d decimal(18,2) null=\"-\"\ne decimal(38,4)\nf decimal(5,0)\ng date null=\"NULL\"\n"
       "h date(\"%d.%m.%Y\")\n",
       "sssdddtt", comma, newline},
      {"a long\nb string null=\"NU\"\nc decimal(10,2) sep=\";\" decimal_sep=\",\" "
       "thousands_sep=\".\"\nd decimal(19,3) sep=\"|\" decimal_sep=\",\"\ne string(2)\n",
       "isdds", bars, crlf},
      {"a date sep=\"\\n\"\nb string\nc int null=\"\"\n", "tsi", comma, crlf},
  };
  std::mt19937_64 rng(29);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.definition);
    TypeTraitsCollection fields = DefineFields(c.definition, c.field, c.record);
    TextRecordConverter converter(fields);
    ASSERT_TRUE(converter.Usable());
    const std::string text = HandMadeText(fields, c.kinds, 300, rng);
    // Tokens near the block start (little to look back on) and blocks that
    // end anywhere in a record.
    size_t converted = 0;
    for (size_t from = 0; from < 40; ++from)
      converted += CompareSlice(fields, converter, text, from, text.size());
    for (size_t cut = 0; cut < 200; ++cut)
      converted += CompareSlice(fields, converter, text, 0, text.size() - cut);
    for (int i = 0; i < 100; ++i) {
      const size_t from = rng() % text.size();
      const size_t to = from + rng() % (text.size() - from + 1);
      converted += CompareSlice(fields, converter, text, from, to);
    }
    EXPECT_GT(converted, 5000u);
  }
}

TEST(TextRecordConverter, WritesNothingBeyondItsRoom) {
  TypeTraitsCollection fields = DefineFields("a string\nb string(2) null=\"N\"\nc long\n");
  std::string text;
  for (int i = 0; i < 50; ++i)
    text += std::string(static_cast<size_t>(i), 's') + ",ab," + std::to_string(i) + "\n";
  const std::string whole = General(fields, text, true);
  TextRecordConverter converter(fields);
  MemoryInput in(false, text.data(), text.size());
  for (size_t room = 0; room < whole.size() + 64; room += 7) {
    std::string out(room + 64, '#');
    size_t n = 0, written = 0;
    converter.Convert(text.data(), text.size(), out.data(), room, 1000, in, 0, n, written);
    ASSERT_LE(written, room);
    EXPECT_EQ(out.substr(0, written), whole.substr(0, written));
    EXPECT_EQ(out.substr(room), std::string(64, '#')) << room;
  }
}

// A converter on another thread than the parses gives its token marks
// without setting them in the fields.
TEST(TextRecordConverter, MarksStayOutOfTheFieldsWhenAsked) {
  TypeTraitsCollection fields = DefineFields("a string\nb long\n");
  const std::string text = "x,1\nyy,22\n";
  MemoryInput in(false, text.data(), text.size());
  TextRecordConverter converter(fields);
  converter.MarkFields(false);
  std::string out(256, '\0');
  size_t n = 0, written = 0;
  converter.Convert(text.data(), text.size(), out.data(), out.size(), 1000, in, 5, n, written);
  ASSERT_EQ(n, 2u);
  for (const auto& f : fields) EXPECT_EQ(f->lastToken.input, nullptr);
  ASSERT_EQ(converter.Marks().size(), 2u);
  EXPECT_EQ(converter.Marks()[0].end, 5u + 7);
  EXPECT_EQ(converter.Marks()[1].end, 5u + 10);
  EXPECT_EQ(converter.Marks()[1].input, &in);
}

}  // namespace
}  // namespace kiv

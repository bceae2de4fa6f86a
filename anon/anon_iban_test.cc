// IBAN anonymisation: the country table, the three modes and forms checked by
// python3-stdnum, check digits, layouts and distinctness.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "anon/anon_test_util.h"
#include "anon/anonymize.h"
#include "anon/iban_rules.h"

namespace kiv {
namespace {

using testing::AnonPython;
using testing::Mismatches;
using testing::Split;

// The tests hold anonymize_iban, GenerateCheckDigits and the C++ country table against a Python
// model built from the text table kIbanTable. IbanPython puts that table and the shared helpers in
// front of a script, so a script can use TABLE, iban, mod97 and with_check at once. In the main
// test one script makes IBANs, C++ anonymises them, and a second script gets the results as rows,
// computes each one again and prints what differs. The other tests work in C++ alone and cover
// check digits, unsupported, short and overlong text, and collisions.
std::vector<std::string> IbanPython(const std::string& script) {
  std::string program = "TAB = '";
  program += testing::kIbanTable;
  program += "'\n";
  program += testing::kIbanPython;
  program += script;
  return AnonPython(program);
}

// Turns the kind letter of a table segment into the number stored in IbanSegment::kind: a is 0, n
// is 1, and the remaining letter c is 2.
int KindValue(char k) { return k == 'n' ? 1 : k == 'a' ? 0 : 2; }

TEST(AnonIban, CountryTableMatchesItsLayouts) {
  std::istringstream table(testing::kIbanTable);
  std::string token;
  int index = 0;
  while (table >> token) {
    // Stops before a surplus token would index past the 77 rows; the count after the loop catches
    // a table that is too short.
    ASSERT_LT(index, 77);
    const internal::IbanLayout& row = internal::ibanLayouts[index];
    // The empty field after the last colon has to survive the split: "AE23:3n/16n:" must give
    // three parts, the third one empty, because most countries fix nothing.
    const auto parts = Split(token, ':');
    ASSERT_EQ(parts.size(), 3u) << token;
    EXPECT_EQ(parts[0].substr(0, 2), row.code);
    EXPECT_STREQ(iban_countries[index], row.code);
    // The first part joins code and length, so "CR22" is split into CR and 22.
    EXPECT_EQ(std::stoi(parts[0].substr(2)), row.length) << token;
    const auto groups = Split(parts[1], '/');
    const auto bank = Split(groups[0], ','), further = Split(groups[1], ',');
    EXPECT_EQ(bank.size(), row.bankSegments) << token;
    ASSERT_EQ(bank.size() + further.size(), row.segmentCount) << token;
    // Segments cover 4 .. length - 1 without gap or overlap.
    unsigned position = 4, i = 0;
    // Bank segments come before the further ones, the same order as in row.segments, so one
    // running index i serves both lists. For AD, 4n/4n,12c gives the positions 4, 8 and 12 and
    // ends at 24, the country's length.
    for (const auto* list : {&bank, &further})
      for (const std::string& s : *list) {
        const IbanSegment& seg = row.segments[i++];
        EXPECT_EQ(seg.position, position) << token;
        // stoi stops at the kind letter, so "12c" gives length 12 and back() gives the kind c.
        EXPECT_EQ(seg.length, std::stoi(s)) << token;
        EXPECT_EQ(seg.kind, KindValue(s.back())) << token;
        position += seg.length;
      }
    EXPECT_EQ(position, row.length) << token;
    const std::string fixed = parts[2];
    // The third part has two notations. "cd=25" names check digits that the keep modes hold
    // constant, while "24=000" means the characters 000 from position 24. An empty part requires
    // both row fields to be empty strings.
    if (fixed.rfind("cd=", 0) == 0) {
      EXPECT_EQ(fixed.substr(3), row.checkDigits) << token;
    } else if (!fixed.empty()) {
      EXPECT_EQ(fixed, std::to_string(row.fixedPosition) + "=" + row.fixedText) << token;
    } else {
      EXPECT_STREQ(row.fixedText, "");
      EXPECT_STREQ(row.checkDigits, "");
    }
    ++index;
  }
  EXPECT_EQ(index, 77);
  // The exported arrays are the four segments after the bank part.
  const std::pair<const char*, const IbanSegment*> arrays[] = {{"HU", CountryHU::form},
                                                               {"BR", CountryBR::form},
                                                               {"MU", CountryMU::form},
                                                               {"ES", CountryES::form}};
  for (auto [code, form] : arrays) {
    const auto& row =
        *std::find_if(std::begin(internal::ibanLayouts), std::end(internal::ibanLayouts),
                      [code](const auto& r) { return std::string(r.code) == code; });
    // HU has the layout 3n/4n,1n,15n,1n: one bank segment and four further ones, so form[0]
    // corresponds to segments[1]. MU has two bank segments, so there the offset is 2.
    ASSERT_EQ(row.segmentCount, row.bankSegments + 4) << code;
    // Starting at the first exported position and adding the four lengths must reach the end of
    // the IBAN. For HU that is 7 + 4 + 1 + 15 + 1 = 28.
    unsigned length = form[0].position;
    for (int i = 0; i < 4; ++i) {
      const IbanSegment& s = row.segments[row.bankSegments + i];
      EXPECT_EQ(form[i].kind, s.kind) << code;
      EXPECT_EQ(form[i].position, s.position) << code;
      EXPECT_EQ(form[i].length, s.length) << code;
      length += form[i].length;
    }
    EXPECT_EQ(length, row.length) << code;
  }
}

// Makes the lower-case, spaced spelling of an IBAN: "DE8937" becomes "de89 37". A space goes in
// only before a character, so the result neither starts nor ends with one. The cast keeps tolower
// from getting a negative value.
std::string Grouped(const std::string& compact) {
  std::string out;
  for (std::size_t i = 0; i < compact.size(); ++i) {
    if (i && i % 4 == 0) out += ' ';
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(compact[i])));
  }
  return out;
}

TEST(AnonIban, EveryCountryModeAndFormIsValid) {
  // The fixed seed gives the same 12 IBANs per country on each run, so a reported row can be
  // reproduced.
  const auto ibans = IbanPython(R"(
rng = random.Random(27)
for code in TABLE:
    for _ in range(12): print(iban(code, rng))
)");
  ASSERT_EQ(ibans.size(), 77u * 12);
  std::ostringstream rows;
  // Each IBAN gives 20 rows, four modes times five spellings. Mode 7 and form 5 are outside the
  // named values: the script expects mode 7 to act like mode 1 and form 5 to give compact text.
  for (const std::string& in : ibans)
    for (int mode : {0, 1, 2, 7}) {
      for (int form : {0, 1, 2, 5})
        rows << in << '|' << mode << '|' << form << "|0|"
             << anonymize_iban(in, iban_anon(mode), iban_form(form)) << '\n';
      // The spaced lower-case input is recorded under its compact source with the blanks flag 1.
      // The script therefore expects the same characters as for the compact input, but in groups
      // of four.
      rows << in << '|' << mode << "|0|1|"
           << anonymize_iban(Grouped(in), iban_anon(mode), iban_form::as_input) << '\n';
    }
  // In the keep modes the model reads a segment as a number in base 10, 26 or 36, adds the salt
  // and writes back as many digits as fit: 9999 plus a salt ending in 0003 gives 0002. Mode 0 adds
  // up all segment values, adds the salt and writes that one number into each segment of the
  // target country, chosen from the two letters plus the salt modulo 77. With fixed check digits
  // the last two digits are searched instead; 00 to 99 spans more than 97 values, so two may fit
  // and the smaller is taken.
  const auto bad = Mismatches(IbanPython(R"(
import stdnum.iban
from stdnum import numdb
DB = numdb.get('iban')
FIXED_CD = {c: f[3:] for c, (l, b, r, f) in TABLE.items() if f.startswith('cd=')}
def fixed_chars(code):
    f = TABLE[code][3]
    if not f or f.startswith('cd='): return None
    p, t = f.split('='); return int(p), t
def layout_ok(s):
    length, bank, further, _ = TABLE[s[:2]]
    if len(s) != length: return False
    p = 4
    for n, k in bank + further:
        if any(c not in CHARS[k] for c in s[p:p + n]): return False
        p += n
    return True
def valid(s):
    if DB.info(s)[0][1]:
        try: stdnum.iban.validate(s, check_country=False); return True
        except Exception: return False
    return s[:2] in TABLE and mod97(s) == 1 and layout_ok(s)
BASE = {'n': 10, 'a': 26, 'c': 36}
def segments(code):
    length, bank, further, _ = TABLE[code]
    p, out = 4, []
    for n, k in bank + further:
        out.append((p, n, k)); p += n
    return out
def value(s, p, n, k):
    v = 0
    for c in s[p:p + n]:
        d = int(c) if c.isdigit() else ord(c) - 65 + (0 if k == 'a' else 10) if 'A' <= c <= 'Z' else 0
        v = v * BASE[k] + d
    return v
def text(x, n, k):
    out = ''
    for _ in range(n):
        d = x % BASE[k]; x //= BASE[k]
        out = (chr(65 + d) if k == 'a' else '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ'[d]) + out
    return out
def put(s, p, t): return s[:p] + t + s[p + len(t):]
def expected(src, mode):
    code = src[:2]
    if mode == 0:
        n = sum(value(src, p, l, k) for p, l, k in segments(code)) % 2**128
        code = list(TABLE)[((ord(code[0]) - 65) * 26 + ord(code[1]) - 65 + S128) % 77]
        s = code + '00' + ''.join(text((n + S128) % 2**128, l, k) for p, l, k in segments(code))
    else:
        s = src
        for i, (p, l, k) in enumerate(segments(code)):
            if mode != 2 or i >= len(TABLE[code][1]):
                s = put(s, p, text(value(s, p, l, k) + S128, l, k))
    if fixed_chars(code): s = put(s, *fixed_chars(code))
    if mode and code in FIXED_CD:
        last = TABLE[code][0] - 2
        dd = min(d for d in range(100) if mod97(put(put(s, last, '%02d' % d), 2, FIXED_CD[code])) == 1)
        return put(put(s, last, '%02d' % dd), 2, FIXED_CD[code])
    return with_check(s)
targets, compacts = {}, {}
rows = """)" + rows.str() + R"("""
for line in rows.split('\n'):
    if not line: continue
    src, mode, form, blanks, out = line.split('|'); mode, form = int(mode), int(form)
    c = out.replace(' ', '')
    grouped = ' '.join(c[i:i + 4] for i in range(0, len(c), 4))
    if out != (grouped if form == 2 or (form == 0 and blanks == '1') else c): print('form', line)
    if compacts.setdefault((src, mode), c) != c: print('forms differ', line)
    code = src[:2]
    if c != expected(src, mode if mode in (0, 2) else 1): print('reference', line)
    fx = fixed_chars(c[:2])
    if mode == 0:
        if targets.setdefault(code, c[:2]) != c[:2]: print('two targets', line)
        if not valid(c): print('invalid', line)
        if fx and c[fx[0]:fx[0] + len(fx[1])] != fx[1]: print('fixed characters', line)
        continue
    if len(c) != len(src) or c[:2] != code: print('kept', line)
    if code in FIXED_CD:
        if c[2:4] != FIXED_CD[code]: print('fixed check digits', line)
    if not valid(c): print('invalid', line)
    if fx and c[fx[0]:fx[0] + len(fx[1])] != fx[1]: print('fixed characters', line)
    if mode == 2:
        n = sum(l for l, k in TABLE[code][1])
        if c[4:4 + n] != src[4:4 + n] and not (fx and fx[0] < 4 + n): print('bank part', line)
    elif c[4:] == src[4:]: print('unchanged', line)
print('ok')
)"));
  EXPECT_TRUE(bad.empty()) << bad.size()
                           << " problems, first: " << (bad.empty() ? "" : bad.front());
}

TEST(AnonIban, CheckDigitsAndLayouts) {
  for (std::string iban : {"DE89370400440532013000", "GB29NWBK60161331926819", "NO9386011117947"}) {
    std::string copy = iban;
    // With 00 in place the German IBAN leaves remainder 9 modulo 97, and 98 - 9 gives back the 89.
    copy[2] = copy[3] = '0';
    GenerateCheckDigits(copy);
    EXPECT_EQ(copy, iban);
    // The digits already present must not influence the result, so 79 in the German IBAN has to
    // become 89 again just as 00 did.
    copy[2] = '7';
    GenerateCheckDigits(copy);
    EXPECT_EQ(copy, iban);
  }
  // Text of fewer than four characters has no room for both check digits and must come back
  // unchanged.
  for (std::string shortText : {"", "D", "DE8"}) {
    const std::string before = shortText;
    GenerateCheckDigits(shortText);
    EXPECT_EQ(shortText, before);
  }
  // {input, mode, form, output} for text that is not anonymised.
  const std::tuple<const char*, iban_anon, iban_form, const char*> plain[] = {
      {"us12 3456 78", iban_anon::all, iban_form::as_input, "US12 3456 78"},
      {"us12 3456 78", iban_anon::keep_bank, iban_form::electronic, "US12345678"},
      {"US12345678", iban_anon::keep_country, iban_form::print, "US12 3456 78"},
      {"US12345678", iban_anon::all, iban_form::as_input, "US12345678"},
      {"", iban_anon::all, iban_form::print, ""},
      {"a bc", iban_anon::all, iban_form::print, "ABC"},
      {"D1370400440532013000", iban_anon::all, iban_form::electronic, "D1370400440532013000"},
  };
  // US is not in the country table, and D1 and AB are not codes in it either, so only case and
  // spacing may change. With as_input, blanks in the input lead to groups of four and their
  // absence to compact text.
  for (auto [in, mode, form, want] : plain) EXPECT_EQ(anonymize_iban(in, mode, form), want) << in;

  const std::string de = "DE89370400440532013000";
  const std::string kept =
      anonymize_iban("de89 3704 0044 0532 0130 00", iban_anon::keep_bank, iban_form::electronic);
  // Germany's bank part is the 8 digits from position 4. The check digits at 2 and 3 follow the
  // new account number, so they are taken from the result instead of being predicted.
  EXPECT_EQ(kept.substr(0, 12), de.substr(0, 2) + kept.substr(2, 2) + "37040044");
  // The account number moves by the salt modulo 10^10, which must not be zero for the salt in use.
  EXPECT_NE(kept, de);
  const std::string printed = anonymize_iban(de, iban_anon::all, iban_form::print);
  const std::string electronic = anonymize_iban(de, iban_anon::all, iban_form::electronic);
  // The target country, and so the length, depends on the salt. A space stands before each fourth
  // character except the first, which makes (n - 1) / 4 of them: 5 for 22 characters, 27 in total.
  EXPECT_EQ(printed.size(), electronic.size() + (electronic.size() - 1) / 4);
  // A digit segment holding a letter reads with the letter's value 10; a
  // letter segment reads digits with their own value.
  // {text, same segment value written plainly, segment}
  const std::tuple<const char*, const char*, int, int> sameValue[] = {
      {"DE000370400A0532013000", "DE00037040100532013000", 4, 8},
      {"GB29AAAA60161331926819",
       "GB290000601613"
       "31926819",
       4, 4},
  };
  // In the German pair 0370400A reads as 370400 * 10 + 10 = 3704010, the same as 03704010. In the
  // British pair AAAA and 0000 are both zero. Equal values must give equal output segments.
  for (auto [text, plainText, from, length] : sameValue)
    EXPECT_EQ(
        anonymize_iban(text, iban_anon::keep_country, iban_form::electronic).substr(from, length),
        anonymize_iban(plainText, iban_anon::keep_country, iban_form::electronic)
            .substr(from, length))
        << text;
  // Characters past the country's length stay and count for the check digits.
  const std::string longer =
      anonymize_iban(de + "XY", iban_anon::keep_country, iban_form::electronic);
  ASSERT_EQ(longer.size(), de.size() + 2);
  EXPECT_EQ(longer.substr(22), "XY");
  // Generating the check digits again must change nothing. Digits computed over the first 22
  // characters alone would not fit the text with XY.
  std::string check = longer;
  GenerateCheckDigits(check);
  EXPECT_EQ(check, longer);
}

TEST(AnonIban, ShortTextStaysInsideItself) {
  // The cut falls inside the bank part: only 6 of its 8 digits are there. The keep modes must
  // neither lengthen the text nor touch what lies beyond it.
  const std::string cut = "DE89370400";
  const std::string country = anonymize_iban(cut, iban_anon::keep_country, iban_form::electronic);
  const std::string bank = anonymize_iban(cut, iban_anon::keep_bank, iban_form::electronic);
  ASSERT_EQ(country.size(), cut.size());
  ASSERT_EQ(bank.size(), cut.size());
  EXPECT_EQ(country.substr(0, 2), "DE");
  EXPECT_EQ(bank.substr(4), "370400");
  EXPECT_NE(country.substr(4), "370400");
  std::string check = country;
  GenerateCheckDigits(check);
  EXPECT_EQ(check, country);
  // Mode all gives a whole IBAN of the new country with correct check digits.
  const std::string all = anonymize_iban("DE", iban_anon::all, iban_form::electronic);
  // Missing characters count as zeros. "DE" alone has the segment sum 0, just like 18 written
  // zeros, and the target country depends on the two letters only.
  const std::string full =
      anonymize_iban("DE00000000000000000000", iban_anon::all, iban_form::electronic);
  EXPECT_EQ(all, full);
  check = all;
  GenerateCheckDigits(check);
  EXPECT_EQ(check, all);
}

TEST(AnonIban, DistinctInputsStayDistinct) {
  std::vector<std::string> ibans;
  ibans.reserve(200000);
  char buffer[40];
  for (unsigned i = 0; i < 100000; ++i) {
    // The values stay within their fields: the bank part is at most 10000000 + 36 * 1234567 =
    // 54444412, and i * 7919 stays below 2^32. The account numbers differ for each i, which makes
    // the IBANs distinct.
    std::snprintf(buffer, sizeof buffer, "DE00%08u%010u", 10000000 + i % 37 * 1234567, i * 7919u);
    ibans.emplace_back(buffer);
    std::snprintf(buffer, sizeof buffer, "GB00%c%c%c%c%06u%08u", 'A' + i % 5, 'B' + i % 3, 'N', 'K',
                  i % 11 * 4321, i * 31u);
    ibans.emplace_back(buffer);
  }
  for (std::string& s : ibans) GenerateCheckDigits(s);
  // Collisions are counted against the number of inputs, so the inputs themselves must be free of
  // duplicates.
  ASSERT_EQ(std::unordered_set<std::string>(ibans.begin(), ibans.end()).size(), ibans.size());
  for (iban_anon mode : {iban_anon::keep_country, iban_anon::keep_bank, iban_anon::all}) {
    std::unordered_set<std::string> seen;
    seen.reserve(ibans.size());
    for (const std::string& s : ibans) seen.insert(anonymize_iban(s, mode, iban_form::electronic));
    const std::size_t collisions = ibans.size() - seen.size();
    // Mode all keeps only the sum of the segments: bank 1 with account 2 and bank 2 with account 1
    // both give 3. Collisions are therefore possible and only reported.
    if (mode == iban_anon::all) {
      std::cout << "mode all: " << collisions << " of " << ibans.size()
                << " distinct DE and GB IBANs collide\n";
      ::testing::Test::RecordProperty("all_mode_collisions", static_cast<int>(collisions));
    } else {
      // Adding a constant modulo the size of a segment is one-to-one, so the keep modes may not
      // merge two inputs.
      EXPECT_EQ(collisions, 0u) << static_cast<int>(mode);
    }
  }
}

}  // namespace
}  // namespace kiv

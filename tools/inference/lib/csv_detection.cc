/*
 * Finds separator and quote by counting: a candidate fits when it occurs in every line as often as
 * in the first. With a quote, the text counted is quote, separator, quote, which passes over
 * separators inside quoted values. FindQuotedSplit does not count but splits each line with
 * SplitQuotedLine, the parser that ParseHeader also uses, so it can handle lines where some values
 * are unquoted. The settings found are returned to the caller, who passes them on to the header
 * and line splitting.
 */
#include "tools/inference/lib/csv_detection.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>

#include "common/types/classes/names.h"
#include "common/functions/byte_string.h"
#include "common/runtime/logger.h"

namespace kiv {

namespace {

// Every line starts and ends with q and, with a pattern, holds `count`
// occurrences of it.
bool allLinesFit(const std::vector<std::string>& lines, const std::string& q,
                 const std::string* pattern, unsigned long count) {
  for (const std::string& line : lines) {
    // An empty line fails here, while a line that is one lone quote passes, its single byte being
    // both first and last.
    if (!starts_with(line, q) || !ends_with(line, q)) return false;
    if (pattern != nullptr && str_count(line, *pattern) != count) return false;
  }
  return true;
}

// With quote ' and separator , the pattern is ',' and occurs once in 'a;b','c'; the pattern ';'
// does not occur there, as the semicolon has no quotes around it.
std::string separatorPattern(char quote, char c) {
  return quote != 0 ? std::string{quote, c, quote} : std::string(1, c);
}

std::vector<std::string> finishNames(std::vector<std::string> names) {
  for (std::string& name : names) name = NormalizeName(trim(name, ' '));
  return names;
}

}  // namespace

std::optional<QuoteSetting> DetectQuote(const std::vector<std::string>& lines, char separator,
                                        size_t expectedFields) {
  if (lines.empty()) return std::nullopt;
  for (char quote : kCandidateQuotes) {
    const std::string q(1, quote);
    if (separator == 0) {
      // Without a separator just the two ends of each line are tested, and expectedFields plays no
      // part.
      if (allLinesFit(lines, q, nullptr, 0)) return QuoteSetting{quote, false};
      continue;
    }
    const std::string pattern{quote, separator, quote};
    const unsigned long n = str_count(lines.front(), pattern);
    // A separator that does not occur is no match. Otherwise wholly quoted lines such as 'a;b'
    // would fit any separator, and a caller that tries the candidates in turn would stop at the
    // first.
    if (n == 0) continue;
    // n separators make n + 1 fields.
    if (expectedFields != 0 && n + 1 != expectedFields) continue;
    if (allLinesFit(lines, q, &pattern, n)) return QuoteSetting{quote, false};
  }
  return std::nullopt;
}

std::optional<char> DetectSeparator(const std::vector<std::string>& lines, char quote,
                                    size_t expectedFields) {
  if (lines.empty()) return std::nullopt;
  // Sorted by falling count, so the first entry is the most frequent candidate.
  std::map<unsigned long, char, std::greater<unsigned long>> table;
  // The candidates run backwards because a later one overwrites an entry with the same count: for
  // a,b;c the semicolon is stored under 1 first and the comma then replaces it, so the earlier
  // candidate wins a tie.
  for (size_t i = std::size(kCandidateSeparators); i-- > 0;) {
    const char c = kCandidateSeparators[i];
    const std::string pattern = separatorPattern(quote, c);
    const unsigned long n = str_count(lines.front(), pattern);
    if (n == 0) continue;
    if (expectedFields != 0 && n + 1 != expectedFields) continue;
    bool same = true;
    for (const std::string& line : lines) same = same && str_count(line, pattern) == n;
    if (!same) continue;
    table[n] = c;
  }
  if (table.empty()) return std::nullopt;
  auto winner = table.begin();
  // A blank is often part of the text, so it yields to the next count: in "a b,c d" it occurs
  // twice and the comma once, and the comma is returned.
  if (winner->second == ' ' && table.size() > 1) ++winner;
  return winner->second;
}

std::vector<SeparatorMismatch> SeparatorMismatches(const std::vector<std::string>& lines,
                                                   char quote) {
  std::vector<SeparatorMismatch> out;
  if (lines.empty()) return out;
  for (char c : kCandidateSeparators) {
    const std::string pattern = separatorPattern(quote, c);
    const unsigned long n = str_count(lines.front(), pattern);
    if (n == 0) continue;
    for (size_t i = 1; i < lines.size(); ++i) {
      const unsigned long m = str_count(lines[i], pattern);
      if (m != n) {
        // The index is turned into a line number from 1, and the break keeps one entry per
        // candidate, that of its first differing line.
        out.push_back({pattern, n, i + 1, m});
        break;
      }
    }
  }
  return out;
}

std::optional<QuotedSplit> FindQuotedSplit(const std::vector<std::string>& lines, char quote,
                                           size_t expectedFields, bool optional) {
  if (lines.empty()) return std::nullopt;
  std::vector<std::string> fields;
  for (char q : kCandidateQuotes) {
    // A given quote replaces the candidate, and the break at the end of the loop body then stops
    // after this one round.
    if (quote != 0) q = quote;
    // The quote must occur somewhere in the lines; an optional quote would otherwise fit plain
    // unquoted lines too.
    const bool seen = std::any_of(lines.begin(), lines.end(), [q](const std::string& line) {
      return line.find(q) != std::string::npos;
    });
    for (char s : kCandidateSeparators) {
      if (!seen || lines.front().find(s) == std::string::npos) continue;
      const auto splits = [&](const std::string& line, size_t count) {
        return SplitQuotedLine(line, s, {q, optional}, fields) && fields.size() == count;
      };
      if (!SplitQuotedLine(lines.front(), s, {q, optional}, fields)) continue;
      // Copied now because the checks of the other lines refill the fields vector.
      const size_t count = fields.size();
      // One field means that the separator was found just inside a quoted value, as in 'a;b'.
      if (count < 2 || (expectedFields != 0 && count != expectedFields)) continue;
      if (std::all_of(lines.begin() + 1, lines.end(),
                      [&](const std::string& line) { return splits(line, count); }))
        return QuotedSplit{s, q, optional, count};
    }
    if (quote != 0) break;
  }
  return std::nullopt;
}

// Doubled quotes inside stay doubled: 'a''b' gives a''b here but a'b from SplitQuotedLine.
std::string StripQuotePair(const std::string& text, char quote) {
  if (text.empty() || text.front() != quote || text.back() != quote) return text;
  return text.size() < 2 ? std::string() : text.substr(1, text.size() - 2);
}

bool SplitQuotedLine(const std::string& line, char separator, QuoteSetting quote,
                     std::vector<std::string>& fields) {
  // When the split fails, the fields read up to that point stay in the vector, so callers must
  // look at the result first.
  fields.clear();
  const char q = quote.quote;
  // At the top of the loop p is at the start of a field; after a field it is at the line end or at
  // the byte that must be the separator.
  size_t p = 0;
  for (;;) {
    if (p == line.size()) {
      // Nothing after a separator (or an empty line): an empty field where
      // one may be unquoted.
      if (quote.optional) fields.emplace_back();
      break;
    }
    if (line[p] == q) {
      // A doubled quote inside is one quote, as the text reader takes it.
      std::string field;
      // Each round copies up to the next quote. For 'a''b' it copies a, finds a quote at 2 and
      // another at 3, adds one quote and goes on at 4, copies b and stops at the closing quote at
      // 5.
      for (++p;; p += 2) {
        const size_t close = line.find(q, p);
        if (close == std::string::npos) return false;
        field.append(line, p, close - p);
        p = close;
        if (p + 1 == line.size() || line[p + 1] != q) break;
        field.push_back(q);
      }
      fields.push_back(std::move(field));
      ++p;
    } else if (!quote.optional) {
      return false;
    } else {
      // An unquoted field runs to the next separator or the line end, and a quote inside it is
      // plain text: a"b,c gives a"b and c.
      const size_t end = std::min(line.find(separator, p), line.size());
      fields.push_back(line.substr(p, end - p));
      p = end;
    }
    if (p == line.size()) break;
    // After a closing quote nothing but the separator may follow, so 'a' 'b' does not split at a
    // comma.
    if (line[p] != separator) return false;
    ++p;
  }
  return true;
}

// An empty result is how the caller learns that the header could not be parsed.
std::vector<std::string> ParseHeader(const std::string& line, char separator, QuoteSetting quote) {
  const char q = quote.quote;
  if (q == 0) {
    // Here a separator at the very end does add an empty name: a,,b, gives four names.
    if (separator != 0) return finishNames(split(line, separator));
    return finishNames({line});
  }
  const std::string qs(1, q);
  if (!quote.optional) {
    if (!starts_with(line, qs)) {
      g_Logger->Log(FAIL, "Quote at line beginning not found (header).");
      return {};
    }
    if (!ends_with(line, qs)) {
      g_Logger->Log(FAIL, "Quote at line end not found (header).");
      return {};
    }
  }
  if (separator == 0) return finishNames({StripQuotePair(line, q)});
  std::vector<std::string> names;
  // An empty line is rejected first, as under an optional quote it would split into one empty
  // name.
  if (line.empty() || !SplitQuotedLine(line, separator, quote, names)) return {};
  // A separator at the very end of the header line adds no name.
  if (line.back() == separator && !names.empty() && names.back().empty()) names.pop_back();
  return finishNames(std::move(names));
}

}  // namespace kiv

// Separator, quote and header-line detection over the sample lines of
// delimited text (line ends removed).
//
// Contract: pure functions over the lines given, except that ParseHeader logs
// a missing mandatory quote as a FAIL line (through kiv::g_Logger). Nothing
// is kept between calls.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kiv {

// The candidates, in the order they are tried: ',', ';', '|', tab, ':', blank
// and the double, then the single quote.
inline constexpr char kCandidateSeparators[] = {',', ';', '|', '\t', ':', ' '};
inline constexpr char kCandidateQuotes[] = {'"', '\''};

struct QuoteSetting {
  char quote = 0;  // 0: no quote
  bool optional = false;

  bool operator==(const QuoteSetting&) const = default;
};

// separator 0: none given; expectedFields 0: no field count expected. The
// quote found is never optional.
std::optional<QuoteSetting> DetectQuote(const std::vector<std::string>& lines, char separator,
                                        size_t expectedFields);
// quote 0: no quote.
std::optional<char> DetectSeparator(const std::vector<std::string>& lines, char quote,
                                    size_t expectedFields);
// Why no separator fitted: every candidate that occurs in the first line
// (with a quote: the pattern quote, candidate, quote) with its count there,
// and the first line (numbered from 1) where the count differs, with the
// count there. Candidates whose count is the same in every line are left out.
struct SeparatorMismatch {
  std::string pattern;
  unsigned long count = 0;
  size_t line = 0;
  unsigned long lineCount = 0;
};
std::vector<SeparatorMismatch> SeparatorMismatches(const std::vector<std::string>& lines,
                                                   char quote);
// Options that split every line into the same number of fields (at least
// two; expectedFields when not 0): the first candidate separator of the
// first line and the first candidate quote seen in the lines (only `quote`
// when not 0) with which, the quote optional or (optional false) every value
// quoted, the lines split so. With the quote optional it is a way out when no
// separator fits because only some values are quoted.
struct QuotedSplit {
  char separator = 0;
  char quote = 0;
  bool optional = false;
  size_t fields = 0;
};
std::optional<QuotedSplit> FindQuotedSplit(const std::vector<std::string>& lines, char quote,
                                           size_t expectedFields, bool optional);
// The text without its first and last byte when both are the quote (a lone
// quote gives the empty text); otherwise the text unchanged.
std::string StripQuotePair(const std::string& text, char quote);

// Splits a line at the separator with the quote in effect: a field that
// starts with the quote ends at the next quote that is not doubled (a doubled
// quote inside is one quote), other fields only under an optional quote;
// there an unquoted field may be empty, also after a separator at the very
// end and on an empty line, as the text read of the definition takes it.
// False when the line does not split that way.
bool SplitQuotedLine(const std::string& line, char separator, QuoteSetting quote,
                     std::vector<std::string>& fields);

// The field names of a header line, trimmed of blanks; empty when the line
// does not split (or is empty). A separator at the very end adds no name.
std::vector<std::string> ParseHeader(const std::string& line, char separator, QuoteSetting quote);

}  // namespace kiv

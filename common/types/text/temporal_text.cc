/*
 * Rewrites a date pattern so that short years are zero-padded, and keeps the last rewrite per
 * thread and sign, so a run of values with one pattern costs only a comparison each.
 */
#include "common/types/text/temporal_text.h"

namespace kiv::internal {

const std::string& FourDigitYearPattern(const std::string& pattern, ShortYear year) {
  // The last pattern rewritten for each kind of year, kept with its source.
  struct Kept {
    std::string source;
    std::string padded;
  };
  thread_local Kept kept[2];
  const bool negative = year == ShortYear::Negative;
  Kept& k = kept[negative ? 1 : 0];
  if (k.source == pattern) return k.padded;
  k.source = pattern;
  k.padded.clear();
  const char* const padded = negative ? "%5Y" : "%4Y";
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      k.padded += pattern[i];
      continue;
    }
    // Taking the character after % along with it keeps %%Y intact: a literal percent, then a plain
    // Y.
    const char conversion = pattern[++i];
    if (conversion == 'Y') {
      k.padded += padded;
    } else if (conversion == 'F') {
      k.padded += padded;
      k.padded += "-%m-%d";
    } else {
      k.padded += '%';
      k.padded += conversion;
    }
  }
  return k.padded;
}

}  // namespace kiv::internal

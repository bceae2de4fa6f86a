// Cell-text check and day numbers shared by the XLSX slots and writers.
#include "common/types/xlsx_base.h"

namespace kiv {

namespace {
// Epoch seconds of 1899-12-30 00:00:00, spreadsheet day 0.
constexpr long kDayZero = -2209161600L;
}  // namespace

bool IsXlsxText(const char* data, unsigned long size) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  const auto* end = p + size;
  unsigned long units = 0;
  while (p < end) {
    unsigned char c = *p;
    if (c < 0x80) {
      if (c == 0) return false;
      ++p;
      ++units;
      continue;
    }
    // Length of the sequence and the bounds of its second byte (shortest
    // forms only, no surrogates, nothing beyond U+10FFFF).
    unsigned long n;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (static_cast<unsigned long>(end - p) < n || p[1] < lo || p[1] > hi) return false;
    for (unsigned long i = 2; i < n; ++i)
      if ((p[i] & 0xC0) != 0x80) return false;
    p += n;
    units += n == 4 ? 2 : 1;
  }
  return units <= kXlsxMaxTextLength;
}

double XlsxDayNumber(const datetime& value) {
  return static_cast<double>(value.epoch_time() - kDayZero) / 86400.0;
}

}  // namespace kiv

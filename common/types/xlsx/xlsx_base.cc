// Cell-text check and day numbers shared by the XLSX slots and writers, and
// the non-template part of the slot frame.
#include <string>

#include "common/types/xlsx/xlsx_base.h"
#include "common/types/xlsx/xlsx_slots.h"

namespace kiv {

namespace {
// Day number of 1970-01-01.
constexpr long kEpochDay = 25569;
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
  return internal::XlsxDayNumberOfSeconds(value.epoch_time());
}

namespace internal {

double XlsxDayNumberOfSeconds(long seconds) {
  // Whole days and the seconds into the day apart, so that no sum overflows
  // and the fraction keeps its precision.
  long days = seconds / 86400, rest = seconds % 86400;
  if (rest < 0) {
    --days;
    rest += 86400;
  }
  return static_cast<double>(days + kEpochDay) + static_cast<double>(rest) / 86400.0;
}

XlsxTake ReadXlsxToken(TypeTraits& field, XlsxReaderBase& reader) {
  const char* text;
  if (!reader.ReadString(text)) return XlsxTake::Other;
  if (text != nullptr)
    field.token.assign(text);
  else
    field.token.clear();
  return field.isParseTokenNull() ? XlsxTake::Null : XlsxTake::Text;
}

bool WriteXlsxText(XlsxWriterBase& writer, std::string_view text) {
  if (!IsXlsxText(text.data(), text.size())) return false;
  // The writer takes a NUL-terminated text; the views passed here need not
  // be terminated. The copy keeps its capacity from cell to cell.
  thread_local std::string copy;
  copy.assign(text);
  return writer.WriteString(copy.c_str());
}

}  // namespace internal

}  // namespace kiv

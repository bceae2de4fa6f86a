/*
 * Builds the markup and count bytes of QVX and QVD fields, and takes QVD symbols apart for their
 * readers. The header functions emit their fragments in file order through WriteQvText and return
 * the result of the final write, so an earlier failed write does not show in it. DecodeQvdSymbol
 * goes the other way, from raw bytes to a QvdSymbol. No state is kept between calls.
 */
#include "common/types/qv/qv_slots.h"

#include <cstdio>

namespace kiv::internal {

bool WriteXmlEscaped(BufferedFileOutput& out, std::string_view text) {
  bool ok = true;
  size_t from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char* entity = text[i] == '&'   ? "&amp;"
                         : text[i] == '<' ? "&lt;"
                         : text[i] == '>' ? "&gt;"
                                          : nullptr;
    if (entity == nullptr) continue;
    // Copies the run since the last entity, then the entity: "a&b" gives "a", "&amp;" and, after
    // the loop, "b".
    ok = WriteQvText(out, text.substr(from, i - from)) && WriteQvText(out, entity);
    from = i + 1;
  }
  // Empty text still makes one write, so the result comes from the output.
  if (from < text.size() || text.empty()) ok = WriteQvText(out, text.substr(from));
  return ok;
}

int WriteQvxTypeLines(BufferedFileOutput& out, std::string_view type, std::string_view extent,
                      unsigned width, int decimals, std::string_view format) {
  char digits[16];
  WriteQvText(out, "      <Type>");
  WriteQvText(out, type);
  WriteQvText(out, "</Type>\n      <Extent>");
  WriteQvText(out, extent);
  WriteQvText(out, "</Extent>\n      <ByteWidth>");
  WriteQvText(out, std::string_view(digits, std::snprintf(digits, sizeof digits, "%u", width)));
  WriteQvText(out, "</ByteWidth>\n");
  // Scale 0 still gets the element; -1 leaves it out.
  if (decimals >= 0) {
    WriteQvText(out, "      <FixPointDecimals>");
    WriteQvText(out,
                std::string_view(digits, std::snprintf(digits, sizeof digits, "%d", decimals)));
    WriteQvText(out, "</FixPointDecimals>\n");
  }
  WriteQvText(out, "      <FieldFormat>\n");
  WriteQvText(out, format);
  return WriteQvText(out, "      </FieldFormat>\n");
}

void WriteQvxCounted(BufferedFileOutput& out, const char* data, uint64_t size,
                     unsigned countBytes) {
  unsigned char count[8];
  // Low byte first: 300 in two bytes is 2C 01. countBytes must not exceed 8.
  for (unsigned i = 0; i < countBytes; ++i) count[i] = static_cast<unsigned char>(size >> (8 * i));
  out.Write(count, countBytes);
  out.Write(data, size);
}

int WriteQvdTags(BufferedFileOutput& out, std::initializer_list<std::string_view> tags) {
  WriteQvText(out, "      <Tags>\n");
  for (std::string_view tag : tags) {
    WriteQvText(out, "        <String>");
    WriteQvText(out, tag);
    WriteQvText(out, "</String>\n");
  }
  return WriteQvText(out, "      </Tags>\n");
}

bool DecodeQvdSymbol(const void* p, QvdSymbol& s) {
  const auto* b = static_cast<const unsigned char*>(p);
  s = QvdSymbol{};
  s.kind = b[0];
  const char* rest = reinterpret_cast<const char*>(b + 1);
  switch (s.kind) {
    case kQvdInt:
    case kQvdDualInt:
      s.isInt = true;
      // Copied because the number after the kind byte may be unaligned.
      std::memcpy(&s.intValue, rest, sizeof s.intValue);
      // Points into the caller's bytes, which must outlive s.
      if (s.kind == kQvdDualInt) s.text = rest + sizeof s.intValue;
      return true;
    case kQvdDouble:
    case kQvdDualDouble:
      s.isDouble = true;
      std::memcpy(&s.doubleValue, rest, sizeof s.doubleValue);
      if (s.kind == kQvdDualDouble) s.text = rest + sizeof s.doubleValue;
      return true;
    case kQvdText:
      s.text = rest;
      return true;
    default:
      return false;
  }
}

}  // namespace kiv::internal

// QVX, QVD and ASN.1 BER forms of the byte-string field types.
#include <cstdio>

#include "common/runtime/io/asn1_reader.h"
#include "common/types/qv/qv_slots.h"
#include "common/types/classes/read_context.h"
#include "common/types/classes/string_type_traits.h"

namespace kiv {

int StringTypeTraits::WriteQvxHeader(BufferedFileOutput& out) const {
  TypeTraits::WriteQvxHeader(out);
  // The 8 is the width of the count in bytes and has to match the 8 that WriteQvx passes to
  // WriteQvxCounted.
  return internal::WriteQvxTypeLines(out, "QVX_TEXT", "QVX_COUNTED", 8, -1,
                                     "        <Type>UNKNOWN</Type>\n");
}

void StringTypeTraits::WriteQvx(BufferedFileOutput& out) const {
  // Null is judged by the data pointer, not the size, so an empty string with a pointer still gets
  // a count of zero.
  if (internal::WriteQvxFlag(out, nullable, value.data == nullptr))
    internal::WriteQvxCounted(out, value.data, value.size, 8);
}

// Takes text and numeric symbols alike: text is copied into token, numbers are formatted first,
// and takeToken then converts and counts the result. With 17 significant digits a double survives
// the round trip, so 1.5 becomes "1.5" but 0.1 becomes "0.10000000000000001".
bool StringTypeTraits::ReadQvdSymbol(const void* symbol, const QvdFieldMetadata&,
                                     unsigned long& size) {
  internal::QvdSymbol s;
  if (!internal::DecodeQvdSymbol(symbol, s)) return false;
  if (s.text != nullptr) {
    token.assign(s.text);
  } else {
    char text[256];
    const int n = s.isInt ? std::snprintf(text, sizeof text, "%d", s.intValue)
                          : std::snprintf(text, sizeof text, "%.17g", s.doubleValue);
    token.assign(text, static_cast<size_t>(n));
  }
  // Counted as a top-level value without the flag: its bytes only.
  status = takeToken(size, false) ? 0 : 2;
  return status == 0;
}

unsigned long StringTypeTraits::GetQvdSymbolSize(const void*, unsigned long size) const {
  return internal::QvdTextSize(size);
}

int StringTypeTraits::WriteQvdHeader(BufferedFileOutput& out) const {
  TypeTraits::WriteQvdHeader(out);
  return internal::WriteQvdTags(out, {"$text"});
}

void StringTypeTraits::WriteQvdSymbol(BufferedFileOutput& out, const void* data,
                                      unsigned long size) const {
  internal::WriteQvdText(out, static_cast<const char*>(data), size);
}

void StringTypeTraits::ReadAsn1(Asn1Reader& reader, unsigned long& size, bool& isNull,
                                ReadContext& ctx) {
  // On entry isNull says whether the flag byte is to be counted in size; it is saved here because
  // the same variable carries the result out. On failure it keeps its entry value, while size may
  // already have grown by one.
  const bool countFlag = isNull;
  if (countFlag && nullable) ++size;
  std::optional<unsigned long> length;
  if (reader.ReadLength(length) != 0 || !length || reader.ReadContent(token, *length) != 0 ||
      !takeToken(size, countFlag)) {
    ctx.Fail(this);
    return;
  }
  isNull = false;
}

}  // namespace kiv

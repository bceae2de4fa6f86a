/*
 * Implements the Unicode string field, which holds its value in up to two forms: bytes in the
 * field's encoding (internalMemory) and UTF-16 units (unicodeMemory), each with a valid flag.
 * Parse fills the byte form, while Read and Generate fill the unit form. The update methods derive
 * the missing form when it is needed: Print wants bytes, Write and Dump want units. The forms only
 * point at their data, usually in token or unicodeValue, so overwriting either of these ends the
 * form built on it. Prepare comes first, because it opens the converter that both directions of
 * conversion use.
 */
#include "common/types/classes/ustring_type_traits.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <unicode/stringpiece.h>
#include <unicode/utf16.h>
#include <unicode/ustring.h>

#include "common/runtime/errors.h"
#include "common/runtime/string_case.h"
#include "common/generators/string_generator.h"
#include "common/runtime/io/data_input.h"
#include "common/runtime/io/file_output.h"
#include "common/runtime/logger.h"
#include "common/types/order/collation.h"
#include "common/types/text/string_print.h"

namespace kiv {

// When n is given, text input must have at least n code points and is cut to n. Without it the
// length is free.
UnicodeStringTypeTraits::UnicodeStringTypeTraits(const std::string& name,
                                                 const std::string& typeName,
                                                 const std::optional<uint64_t>& n)
    : TypeTraits(name, typeName), length(n), defaultLocale(std::nullopt) {}

// The converter is not copied, since two fields holding one handle would both close it. The held
// value stays behind too, because its pointers lead into the other object's buffers.
UnicodeStringTypeTraits::UnicodeStringTypeTraits(const UnicodeStringTypeTraits& other)
    : TypeTraits(other),
      length(other.length),
      defaultLocale(other.defaultLocale),
      locale(other.locale),
      maxBytes(other.maxBytes),
      maxChars(other.maxChars) {}

UnicodeStringTypeTraits::~UnicodeStringTypeTraits() { closeConverter(); }

// Clearing the pointer lets Prepare run again and the destructor follow without closing the same
// converter twice.
void UnicodeStringTypeTraits::closeConverter() {
  if (converter != nullptr) ucnv_close(converter);
  converter = nullptr;
}

std::string UnicodeStringTypeTraits::GetTypeDesc() const {
  return length ? typeName + "(" + std::to_string(*length) + ")" : typeName;
}

void UnicodeStringTypeTraits::Prepare() {
  TypeTraits::Prepare();
  // The size varies even when a length is declared, because a code point takes one or two UTF-16
  // units.
  fixedSize = 0;
  objectSize = sizeof(icu::UnicodeString);
  objectAlignment = alignof(icu::UnicodeString);
  closeConverter();
  // The field's enc, else KIV_DEFAULT_ENCODING (set but empty: none, the
  // parser warned); never the empty name, which ICU takes as the caller's
  // default code page.
  std::optional<std::string> name = encoding;
  if (!name)
    if (const char* value = std::getenv("KIV_DEFAULT_ENCODING"); value != nullptr && *value != 0)
      name = value;
  if (name) {
    const std::string lower = lowercase(*name);
    // UTF-8 gets no converter: a null converter is the sign for toUnicode and fromUnicode to use
    // ICU's own UTF-8 routines. The name is lowercased first, so "UTF-8" and "Utf8" match as well.
    if (lower != "utf8" && lower != "utf-8") {
      UErrorCode error = U_ZERO_ERROR;
      // An empty name skips ucnv_open and leaves error at zero, so the null test below is what
      // catches it.
      UConverter* c = name->empty() ? nullptr : ucnv_open(name->c_str(), &error);
      if (U_FAILURE(error) || c == nullptr) {
        if (c != nullptr) ucnv_close(c);
        // Reading the text as UTF-8 instead would corrupt it: stop the run.
        if (g_Logger != nullptr)
          g_Logger->Log(FAIL, "Failed to create '%s' ustring converter.", name->c_str());
        else
          fprintf(stderr, "Failed to create '%s' ustring converter.\n", name->c_str());
        fflush(stderr);
        std::exit(kFailureStatus);
      }
      converter = c;
    }
  }
  // Bytes held from before belong to the former encoding, so neither form may count as valid after
  // the converter changes.
  invalidateMemory();
  // The field's own locale wins, then defaultLocale, and en_US is used when the chosen one has no
  // ICU locale.
  const Locale& l = locale ? *locale : defaultLocale;
  const icu::Locale icuLocale = l.icuLocale ? *l.icuLocale : icu::Locale("en_US");
  if (length)
    generator = std::make_unique<FixedUnicodeStringGenerator>(nullable, *length, icuLocale);
  else
    generator = std::make_unique<VariableUnicodeStringGenerator>(
        nullable, 0, internal::kMaxStringLength, 0, internal::kDefaultMaxStringLength, icuLocale);
}

// The declared lengths must match as well: 5 equals 5, and none equals none, but 5 and none
// differ.
bool UnicodeStringTypeTraits::MemoryEqual(const TypeTraits& other) const {
  const UnicodeStringTypeTraits* o = other.AsUnicodeString();
  return o != nullptr && TypeTraits::MemoryEqual(other) && o->length == length;
}

// The declared length is left out on purpose of comparison: strings of different lengths can still
// be ordered against each other.
bool UnicodeStringTypeTraits::MemoryComparable(const TypeTraits& other) const {
  return other.AsUnicodeString() != nullptr && TypeTraits::MemoryComparable(other);
}

bool UnicodeStringTypeTraits::ObjectComparable(const TypeTraits& other) const {
  return TypeTraits::ObjectComparable(other) && other.AsUnicodeString() != nullptr;
}

bool UnicodeStringTypeTraits::ObjectPtrAssignable(const TypeTraits& other) const {
  return TypeTraits::ObjectPtrAssignable(other) && other.AsUnicodeString() != nullptr;
}

// --- memory modes

void UnicodeStringTypeTraits::invalidateMemory() {
  // With both flags off the field has no usable value until a new one is set, and IsNull answers
  // false.
  internalMemory.valid = false;
  unicodeMemory.valid = false;
}

void UnicodeStringTypeTraits::activateInternalMemory() {
  // Callers set data and size first, then call this. Turning the other flag off keeps units of an
  // earlier value from being taken for this one.
  internalMemory.valid = true;
  unicodeMemory.valid = false;
}

void UnicodeStringTypeTraits::activateUnicodeMemory() {
  internalMemory.valid = false;
  unicodeMemory.valid = true;
}

void UnicodeStringTypeTraits::updateUnicodeMemory() {
  // A valid form is kept as it is, so repeated calls cost nothing and a cut made by trim is not
  // undone.
  if (unicodeMemory.valid) return;
  if (internalMemory.data != nullptr) {
    // A failed conversion can leave an empty string that is not NULL. Only conversionFailed_ then
    // tells it from a real empty value.
    conversionFailed_ = !toUnicode(internalMemory.data, internalMemory.size, unicodeValue);
    unicodeMemory.data = unicodeValue.isBogus() ? nullptr : unicodeValue.getBuffer();
    unicodeMemory.size = unicodeMemory.data ? unicodeValue.length() : 0;
  } else {
    unicodeMemory.data = nullptr;
    unicodeMemory.size = 0;
  }
  unicodeMemory.valid = true;
}

void UnicodeStringTypeTraits::updateInternalMemory() {
  if (internalMemory.valid) return;
  if (unicodeMemory.data != nullptr) {
    // The bytes go into token, so this replaces the last text token read, and the byte form lasts
    // only until token changes again.
    conversionFailed_ = !fromUnicode(unicodeMemory.data, unicodeMemory.size, token);
    // For an empty string data() is still not null, which keeps the empty value distinct from
    // NULL.
    internalMemory.data = token.data();
    internalMemory.size = token.size();
  } else {
    internalMemory.data = nullptr;
    internalMemory.size = 0;
  }
  internalMemory.valid = true;
}

// --- conversions

bool UnicodeStringTypeTraits::toUnicode(const char* bytes, uint64_t size,
                                        icu::UnicodeString& target) const {
  // The buffer below has 2 units for each byte, and ICU counts in int32_t, so a size above half of
  // INT32_MAX would overflow the capacity.
  if (size > static_cast<uint64_t>(INT32_MAX / 2)) {
    target.remove();
    return false;
  }
  if (converter == nullptr) {
    // Malformed UTF-8 turns into U+FFFD and still counts as success. Only a bogus string, as after
    // a failed allocation, is reported as failure.
    target = icu::UnicodeString::fromUTF8(icu::StringPiece(bytes, static_cast<int32_t>(size)));
    return !target.isBogus();
  }
  // The converter carries state from one call to the next, which must not reach an unrelated text.
  // It also changes inside this const method, so const does not make the field shareable between
  // threads.
  ucnv_resetToUnicode(converter);
  if (size == 0) {
    target.remove();
    return true;
  }
  // Three bytes, for example, get room for six units.
  const int32_t capacity = static_cast<int32_t>(2 * size);
  char16_t* buffer = target.getBuffer(capacity);
  if (buffer == nullptr) return false;
  UErrorCode error = U_ZERO_ERROR;
  const int32_t n =
      ucnv_toUChars(converter, buffer, capacity, bytes, static_cast<int32_t>(size), &error);
  const bool ok = U_SUCCESS(error) && n <= capacity;
  // getBuffer with a capacity locks the string until releaseBuffer, so the release happens on
  // failure too, with length 0.
  target.releaseBuffer(ok ? n : 0);
  return ok;
}

// The parameter length is the byte count and hides the field's declared length, so no cut to the
// declared length takes place here. On failure the valid flags stay as they were.
bool UnicodeStringTypeTraits::takeUtf8(const char* bytes, int32_t length) {
  // UTF-16 never takes more units than UTF-8 takes bytes. The buffer of
  // unicodeValue is reused.
  char16_t* units = unicodeValue.getBuffer(length > 0 ? length : 1);
  if (units == nullptr) return false;
  UErrorCode error = U_ZERO_ERROR;
  int32_t count = 0;
  // Malformed sequences are replaced with U+FFFD instead of making the call fail.
  u_strFromUTF8WithSub(units, length > 0 ? length : 1, &count, bytes, length, 0xFFFD, nullptr,
                       &error);
  unicodeValue.releaseBuffer(U_SUCCESS(error) ? count : 0);
  if (U_FAILURE(error)) return false;
  // The pointer is taken again after the release, because the writable one is no longer to be used
  // then.
  unicodeMemory.data = unicodeValue.getBuffer();
  unicodeMemory.size = static_cast<uint64_t>(unicodeValue.length());
  activateUnicodeMemory();
  return true;
}

bool UnicodeStringTypeTraits::fromUnicode(const char16_t* units, uint64_t count,
                                          std::string& target) const {
  // Up to 4 bytes per unit are reserved below, and that total has to fit in int32_t.
  if (count > static_cast<uint64_t>(INT32_MAX / 4)) {
    target.clear();
    return false;
  }
  if (converter == nullptr) {
    target.clear();
    // The alias reads the caller's units without copying them. toUTF8String appends, which is why
    // target is cleared first.
    icu::UnicodeString alias(false, units, static_cast<int32_t>(count));
    alias.toUTF8String(target);
    return true;
  }
  target.resize(4 * count);
  ucnv_resetFromUnicode(converter);
  UErrorCode error = U_ZERO_ERROR;
  int32_t n = ucnv_fromUChars(converter, target.data(), static_cast<int32_t>(target.size()),
                              units, static_cast<int32_t>(count), &error);
  // On overflow ICU returns the length that the whole text needs, so the second call gets a buffer
  // of exactly that size.
  if (error == U_BUFFER_OVERFLOW_ERROR) {
    // Stateful encodings may need more than 4 bytes per unit.
    target.resize(static_cast<size_t>(n));
    ucnv_resetFromUnicode(converter);
    error = U_ZERO_ERROR;
    n = ucnv_fromUChars(converter, target.data(), static_cast<int32_t>(target.size()), units,
                        static_cast<int32_t>(count), &error);
  }
  if (U_FAILURE(error)) {
    target.clear();
    return false;
  }
  // The string was sized for the worst case and shrinks here to the bytes really written.
  target.resize(static_cast<size_t>(n));
  return true;
}

// Enforces the declared length in code points: a shorter value gives false, a longer one is cut.
// With n = 2 and the units a, lead, trail, b, pos goes to 1 and then to 3, so 3 of the 4 units
// stay.
bool UnicodeStringTypeTraits::trim() {
  updateUnicodeMemory();
  if (!length || unicodeMemory.data == nullptr) return true;
  const uint64_t n = *length;
  const char16_t* u = unicodeMemory.data;
  const uint64_t units = unicodeMemory.size;
  uint64_t pos = 0;
  for (uint64_t i = 0; i < n; ++i) {
    if (pos >= units) return false;
    // A surrogate pair is stepped over as one code point, so a cut never splits it. An unpaired
    // surrogate counts as one by itself.
    pos += (U16_IS_LEAD(u[pos]) && pos + 1 < units && U16_IS_TRAIL(u[pos + 1])) ? 2 : 1;
  }
  if (pos < units) {
    // Only the size shrinks, and the units stay in place. The byte form still has the uncut text,
    // so it is dropped and Print encodes the cut value anew.
    unicodeMemory.size = pos;
    activateUnicodeMemory();
  }
  return true;
}

// --- held value

void UnicodeStringTypeTraits::Null(unsigned long& size, bool withNullFlag) {
  if (withNullFlag) size += 1;
  internalMemory.data = nullptr;
  internalMemory.size = 0;
  activateInternalMemory();
}

bool UnicodeStringTypeTraits::IsNull() const {
  // A pointer counts only while its form is valid. After Null and then Generate,
  // internalMemory.data is still null, but its flag is off and the value is not NULL.
  return (internalMemory.valid && internalMemory.data == nullptr) ||
         (unicodeMemory.valid && unicodeMemory.data == nullptr);
}

void UnicodeStringTypeTraits::Generate(unsigned long& size, bool& isNull) {
  // isNull is both request and result, so the request is saved before it is overwritten. Parse and
  // Read do the same.
  const bool countFlag = isNull;
  if (nullable && countFlag) size += 1;
  // The generator gets the address of the target and reports NULL by setting the pointer itself to
  // null.
  void* out = &unicodeValue;
  if (generator)
    generator->Generate(out);
  else
    unicodeValue.remove();
  if (out == nullptr) {
    unicodeMemory.data = nullptr;
    unicodeMemory.size = 0;
    isNull = true;
  } else {
    unicodeMemory.data = unicodeValue.getBuffer();
    unicodeMemory.size = unicodeValue.length();
    // Five units with the flag counted in a nullable field add 1 + 10 + 8 = 19 bytes. Without the
    // flag request only the 10 bytes of text count.
    size += 2 * unicodeMemory.size + (countFlag ? sizeof(uint64_t) : 0);
    isNull = false;
  }
  activateUnicodeMemory();
}

// The caller provides room for the size counted earlier. "ab" in a nullable field with the flag
// gives a 0 byte, an 8-byte length of 4 and 4 bytes of text, moving the cursor by 13.
void UnicodeStringTypeTraits::Dump(void*& cursor, bool withNullFlag) {
  updateUnicodeMemory();
  char* p = static_cast<char*>(cursor);
  const bool isNullValue = unicodeMemory.data == nullptr;
  if (withNullFlag) {
    if (nullable) *p++ = isNullValue ? 1 : 0;
    if (isNullValue) {
      cursor = p;
      return;
    }
    const uint64_t bytes = 2 * unicodeMemory.size;
    // The length is in bytes, not units, as locate expects. It may follow a single flag byte and
    // so be unaligned, hence memcpy.
    std::memcpy(p, &bytes, sizeof bytes);
    p += sizeof bytes;
  } else if (isNullValue) {
    return;
  }
  std::memcpy(p, unicodeMemory.data, 2 * unicodeMemory.size);
  cursor = p + 2 * unicodeMemory.size;
}

const char* UnicodeStringTypeTraits::locate(const void*& cursor, unsigned long size,
                                            bool withNullFlag, uint64_t& bytes) const {
  // The value's length is known only after its prefix is read, so size 0 is passed here and the
  // cursor is set past the value below.
  const char* p = static_cast<const char*>(getDataAndAdvance(cursor, 0, withNullFlag));
  bytes = 0;
  if (p == nullptr) return nullptr;
  if (withNullFlag) {
    std::memcpy(&bytes, p, sizeof bytes);
    p += sizeof bytes;
  } else {
    // Without the flag there is no length prefix either, and the caller's size is the byte count.
    bytes = size;
  }
  cursor = p + bytes;
  return p;
}

void UnicodeStringTypeTraits::FindOutputErrors(OutputErrorContext& ctx, const void*& cursor,
                                               unsigned long size, bool withNullFlag) const {
  uint64_t bytes;
  // locate moves the cursor even when there is nothing to report, so a walk over the record can go
  // on with the next field.
  if (locate(cursor, size, withNullFlag, bytes) == nullptr) findOutputNullErrors(ctx);
}

// --- text

const int& UnicodeStringTypeTraits::Parse(IDataInput& input, unsigned long& size, bool& isNull) {
  const bool countFlag = isNull;
  if (nullable && countFlag) size += 1;
  const int r = readParseToken(input);
  if (r != 0) return status = r;
  if (isParseTokenNull()) {
    internalMemory.data = nullptr;
    internalMemory.size = 0;
    activateInternalMemory();
    isNull = true;
    return status = 0;
  }
  // The byte form borrows token without a copy, so it is good only until the next token is read.
  internalMemory.data = token.data();
  internalMemory.size = token.size();
  activateInternalMemory();
  // The order matters: trim converts the token first, and only then does conversionFailed_ speak
  // about this token.
  if (!trim() || conversionFailed_) return status = 2;
  updateUnicodeMemory();
  // The size counts UTF-16 bytes, not token bytes: the ASCII token abc adds 6, plus 8 for the
  // length when the flag is counted.
  size += 2 * unicodeMemory.size + (countFlag ? sizeof(uint64_t) : 0);
  isNull = false;
  return status = 0;
}

int UnicodeStringTypeTraits::print(FILE* out, const char* bytes, uint64_t n) {
  return internal::PrintTextValue(*this, out, bytes, n);
}

int UnicodeStringTypeTraits::Print(FILE* out) {
  updateInternalMemory();
  // A value that could not be encoded is refused instead of being printed as empty text.
  if (conversionFailed_ && internalMemory.data != nullptr) return 0;
  return print(out, internalMemory.data, internalMemory.size);
}

int UnicodeStringTypeTraits::Print(FILE* out, const void*& cursor, unsigned long size,
                                   bool withNullFlag) {
  uint64_t bytes;
  const char* p = locate(cursor, size, withNullFlag, bytes);
  if (p == nullptr) return print(out, nullptr, 0);
  const bool ok = fromUnicode(reinterpret_cast<const char16_t*>(p), bytes / 2, token);
  // token served as the conversion buffer and may have backed the held value, so printing from
  // record memory gives the held value up.
  invalidateMemory();
  if (!ok) return 0;
  return print(out, token.data(), token.size());
}

// --- binary

bool UnicodeStringTypeTraits::readUnits(IDataInput& input, uint64_t count) {
  // Grow with the units that arrive, so that a corrupt length fails at the
  // end of the input instead of reserving memory it never fills.
  constexpr uint64_t kStep = 1 << 19;
  unicodeValue.remove();
  if (unicodeValue.isBogus()) unicodeValue = icu::UnicodeString();
  uint64_t got = 0;
  while (got < count) {
    // A count of 1200000 arrives in steps of 524288, 524288 and 151424 units. The count comes from
    // a 32-bit byte length, so it is at most 2147483647 and fits the int32_t casts.
    const uint64_t k = count - got < kStep ? count - got : kStep;
    char16_t* buffer = unicodeValue.getBuffer(static_cast<int32_t>(got + k));
    if (buffer == nullptr) return false;
    const int r = input.Read(buffer + got, 2 * k);
    // The string is unlocked before the error return as well, keeping only the units of the
    // completed steps.
    unicodeValue.releaseBuffer(static_cast<int32_t>(r == 0 ? got + k : got));
    if (r != 0) return false;
    got += k;
  }
  return true;
}

const int& UnicodeStringTypeTraits::Read(IDataInput& input, unsigned long& size, bool& isNull) {
  const bool countFlag = isNull;
  if (nullable) {
    bool flagNull;
    // readNullFlag has already stored the status when it fails, so it is returned unchanged.
    if (!readNullFlag(input, size, countFlag, flagNull)) return status;
    if (flagNull) {
      unicodeMemory.data = nullptr;
      unicodeMemory.size = 0;
      activateUnicodeMemory();
      isNull = true;
      return status = 0;
    }
  }
  uint32_t bytes;
  const int r = input.Read(&bytes, sizeof bytes);
  // End of input is clean only before the first byte of the field. A nullable field has read its
  // flag by now, so the record is cut short and the result is 2.
  if (r != 0) return status = r == 1 ? (nullable ? 2 : 1) : r;
  // Writers always give whole code units: an odd length is malformed.
  if ((bytes & 1) != 0) return status = 2;
  if (!readUnits(input, bytes / 2)) return status = 2;
  unicodeMemory.data = unicodeValue.getBuffer();
  unicodeMemory.size = bytes / 2;
  activateUnicodeMemory();
  // The stream's length prefix has 4 bytes, but the one in record memory has 8, so the latter is
  // counted.
  size += bytes + (countFlag ? sizeof(uint64_t) : 0);
  isNull = false;
  return status = 0;
}

int UnicodeStringTypeTraits::write(BufferedFileOutput& out, const char16_t* units,
                                   uint64_t count) const {
  // The test comes before the flag byte, so a value too long for the 32-bit length leaves nothing
  // half written.
  if (units != nullptr && count > UINT32_MAX / 2) return 0;  // never cut
  if (nullable) {
    if (!out.Put(static_cast<uint8_t>(units == nullptr ? 1 : 0))) return 0;
    if (units == nullptr) return 1;
  } else if (units == nullptr) {
    return 0;  // NULL in a field that is not nullable
  }
  // "ab" in a nullable field takes 9 bytes in the stream: the flag, a 4-byte length of 4 and two
  // units.
  const uint32_t bytes = static_cast<uint32_t>(2 * count);
  if (!out.Put(bytes)) return 0;
  return out.Write(units, bytes) ? 1 : 0;
}

int UnicodeStringTypeTraits::Write(BufferedFileOutput& out) {
  updateUnicodeMemory();
  // Text that could not be decoded fails here, since its units may be empty and would pass for a
  // real empty string.
  if (conversionFailed_ && unicodeMemory.data != nullptr) return 0;
  return write(out, unicodeMemory.data, unicodeMemory.size);
}

int UnicodeStringTypeTraits::Write(BufferedFileOutput& out, const void*& cursor,
                                   unsigned long size, bool withNullFlag) const {
  uint64_t bytes;
  // For a NULL, locate gives a null pointer and 0 bytes, and write decides by the field whether
  // that is allowed. The held value is not touched.
  const char* p = locate(cursor, size, withNullFlag, bytes);
  return write(out, reinterpret_cast<const char16_t*>(p), bytes / 2);
}

// --- compare functors

CompareContext UnicodeStringTypeTraits::compareContext(bool ignoreCase) const {
  // The locale is chosen as in Prepare: the field's own, else defaultLocale.
  return internal::MakeStringCompareContext(ignoreCase, locale ? &*locale : &defaultLocale, name);
}

CompareFunctor UnicodeStringTypeTraits::getLessFunctor(bool ignoreCase) const {
  return internal::StringLessFunctor(internal::StringCompareKind::UTF16, nullable,
                                     orderDirection == 1, compareContext(ignoreCase));
}
CompareFunctor UnicodeStringTypeTraits::getEqualFunctor(bool ignoreCase) const {
  // No order direction is passed, because equality is the same in both directions.
  return internal::StringEqualFunctor(internal::StringCompareKind::UTF16, nullable,
                                      compareContext(ignoreCase));
}
CompareFunctor UnicodeStringTypeTraits::getCompareFunctor(bool ignoreCase) const {
  return internal::StringCompareFunctor(internal::StringCompareKind::UTF16, nullable,
                                        orderDirection == 1, false, compareContext(ignoreCase));
}
CompareFunctor UnicodeStringTypeTraits::getFullCompareFunctor(bool ignoreCase) const {
  // Differs from getCompareFunctor only in the flag that is true here and false there, so other
  // changes belong in both.
  return internal::StringCompareFunctor(internal::StringCompareKind::UTF16, nullable,
                                        orderDirection == 1, true, compareContext(ignoreCase));
}

}  // namespace kiv

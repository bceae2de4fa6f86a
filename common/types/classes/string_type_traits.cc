/*
 * Moves byte-string values between text, binary streams and record memory for the fixed and the
 * variable string type. Parse, Read and Generate fill the field's token and then point the held
 * value at it; Print and Write work from that view or from a record-memory cursor decoded by
 * locate, and Dump copies the view into record memory. Prepare has to run first, because the
 * fixedSize it sets picks the layout: nonzero means exactly that many bytes, zero means a length
 * prefix. Parsing and reading give 0 for success, 1 for a clean end of input and 2 for a failure,
 * while Write returns 1 for success.
 */
#include "common/types/classes/string_type_traits.h"

#include <cstring>
#include <memory>
#include <new>

#include "common/generators/string_generator.h"
#include "common/runtime/io/data_input.h"
#include "common/runtime/io/file_output.h"
#include "common/types/order/collation.h"
#include "common/types/text/string_print.h"

namespace kiv {

// --- StringTypeTraits

StringTypeTraits::StringTypeTraits(const std::string& name, const std::string& typeName)
    : TypeTraits(name, typeName) {}

// Takes over the settings but not the held value: that view points into the other field's storage,
// so the copy starts as NULL.
StringTypeTraits::StringTypeTraits(const StringTypeTraits& other)
    : TypeTraits(other), locale(other.locale) {}

StringTypeTraits::StringTypeTraits(const TypeTraits& base) : TypeTraits(base) {}

StringTypeTraits::~StringTypeTraits() = default;

void StringTypeTraits::SetLocale(const Locale& l) { locale = l; }

bool StringTypeTraits::MemoryEqual(const TypeTraits& other) const {
  return other.AsString() != nullptr && TypeTraits::MemoryEqual(other);
}

bool StringTypeTraits::MemoryComparable(const TypeTraits& other) const {
  const StringTypeTraits* o = other.AsString();
  if (o == nullptr || !TypeTraits::MemoryComparable(other)) return false;
  // Comparison depends on the locale, so both fields must have none, or both must have one with
  // the same name and encoding.
  if (locale.has_value() != o->locale.has_value()) return false;
  if (!locale) return true;
  return locale->localeName == o->locale->localeName && locale->encoding == o->locale->encoding;
}

bool StringTypeTraits::ObjectComparable(const TypeTraits& other) const {
  return TypeTraits::ObjectComparable(other) && other.AsString() != nullptr;
}

bool StringTypeTraits::ObjectPtrAssignable(const TypeTraits& other) const {
  return TypeTraits::ObjectPtrAssignable(other) && other.AsString() != nullptr;
}

void StringTypeTraits::Null(unsigned long& size, bool withNullFlag) {
  // A NULL costs at most the flag byte; no length prefix or value bytes are counted for it.
  if (withNullFlag) size += 1;
  setValue(nullptr, 0);
}

void StringTypeTraits::countValue(unsigned long& size, bool countFlag) const {
  size += value.size;
  // The 8-byte prefix is counted only for the variable layout: "abc" adds 3 + 8 = 11 with
  // countFlag and 3 without. The null flag byte is not included here; callers add it themselves.
  if (fixedSize == 0 && countFlag) size += sizeof(uint64_t);
}

void StringTypeTraits::generateValue(unsigned long& size, bool& isNull, uint64_t blanks) {
  // On entry isNull is a request: true asks for the flag and length bytes to be counted. It is
  // saved because the same variable later returns whether the value is NULL. Read and Parse follow
  // the same convention.
  const bool countFlag = isNull;
  if (nullable && countFlag) size += 1;
  void* out = &token;
  if (generator) {
    generator->Generate(out);
  } else {
    token.assign(blanks, ' ');
  }
  // A null out after the call is how the generator reports NULL. Without a generator out still
  // points at the token, so the blanks are a present value.
  if (out == nullptr) {
    setValue(nullptr, 0);
    isNull = true;
    return;
  }
  setValue(token.data(), token.size());
  countValue(size, countFlag);
  isNull = false;
}

void StringTypeTraits::Dump(void*& cursor, bool withNullFlag) {
  char* p = static_cast<char*>(cursor);
  if (withNullFlag) {
    // Flag 1 marks NULL and ends the value; flag 0 is followed by the length prefix, if any, and
    // the bytes. A nullable variable "abc" takes 1 + 8 + 3 = 12 bytes.
    if (nullable) *p++ = value.data == nullptr ? 1 : 0;
    if (value.data == nullptr) {
      cursor = p;
      return;
    }
    if (fixedSize == 0) {
      const uint64_t length = value.size;
      std::memcpy(p, &length, sizeof length);
      p += sizeof length;
    }
  } else if (value.data == nullptr) {
    // Without the flag form there is no mark for NULL in memory, so nothing is written and the
    // cursor stays where it is.
    return;
  }
  if (fixedSize != 0) {
    // Exactly n bytes, whatever length the held value came with.
    const uint64_t k = value.size < fixedSize ? value.size : fixedSize;
    std::memcpy(p, value.data, k);
    // The rest of the slot is zeroed so that no stale bytes remain in it: with fixedSize 5 and a
    // held "abc", k is 3 and two zeros follow.
    std::memset(p + k, 0, fixedSize - k);
    p += fixedSize;
  } else {
    std::memcpy(p, value.data, value.size);
    p += value.size;
  }
  cursor = p;
}

// Decodes the layout written by Dump and leaves the cursor behind the value. Without the flag form
// memory holds no length, so the caller's size is used, for a fixed field too; with it the length
// is fixedSize or the 8-byte prefix. NULL gives a null pointer and length 0.
const char* StringTypeTraits::locate(const void*& cursor, unsigned long size, bool withNullFlag,
                                     uint64_t& length) const {
  const char* p = static_cast<const char*>(getDataAndAdvance(cursor, 0, withNullFlag));
  length = 0;
  if (p == nullptr) return nullptr;
  if (!withNullFlag) {
    length = size;
  } else if (fixedSize != 0) {
    length = fixedSize;
  } else {
    // The prefix can follow a one-byte flag and so be unaligned; memcpy reads it without an
    // aligned access.
    std::memcpy(&length, p, sizeof length);
    p += sizeof length;
  }
  cursor = p + length;
  return p;
}

void StringTypeTraits::FindOutputErrors(OutputErrorContext& ctx, const void*& cursor,
                                        unsigned long size, bool withNullFlag) const {
  uint64_t length;
  // The locate call also moves the cursor past a present value, so the caller can go on to the
  // data that follows.
  if (locate(cursor, size, withNullFlag, length) == nullptr) findOutputNullErrors(ctx);
}

int StringTypeTraits::printValue(FILE* out, const char* data, uint64_t length) {
  return internal::PrintTextValue(*this, out, data, length);
}

int StringTypeTraits::Print(FILE* out) { return printValue(out, value.data, value.size); }

int StringTypeTraits::Print(FILE* out, const void*& cursor, unsigned long size,
                            bool withNullFlag) {
  uint64_t length;
  const char* data = locate(cursor, size, withNullFlag, length);
  return printValue(out, data, length);
}

int StringTypeTraits::readBytes(IDataInput& input, uint64_t length) {
  // Grow with the bytes that arrive, so that a corrupt length fails at the
  // end of the input instead of reserving memory it never fills.
  constexpr uint64_t kChunk = 1 << 20;
  token.clear();
  uint64_t got = 0;
  // A length of 2.5 MiB arrives as pieces of 1, 1 and 0.5 MiB. Length 0 skips the loop and
  // succeeds with an empty token.
  while (got < length) {
    const uint64_t n = length - got < kChunk ? length - got : kChunk;
    token.resize(got + n);
    const int r = input.Read(token.data() + got, n);
    // A result before the first piece is passed on, so the caller can still recognise a clean end
    // of input. After that the value is cut short, which is a failure whatever the input reported.
    if (r != 0) return got == 0 ? r : 2;
    got += n;
  }
  return 0;
}

const int& StringTypeTraits::Read(IDataInput& input, unsigned long& size, bool& isNull) {
  const bool countFlag = isNull;
  if (nullable) {
    bool flagNull;
    if (!readNullFlag(input, size, countFlag, flagNull)) return status;
    if (flagNull) {
      setValue(nullptr, 0);
      isNull = true;
      return status = 0;
    }
  }
  // End of input before the value is a clean end only when nothing of the
  // field was consumed.
  auto early = [this](int r) { return r == 1 ? (nullable ? 2 : 1) : r; };
  uint64_t length = fixedSize;
  if (fixedSize == 0) {
    uint32_t length32;
    const int r = input.Read(&length32, sizeof length32);
    if (r != 0) return status = early(r);
    length = length32;
    // The length prefix is already consumed, so an end of input here is a failure even if no value
    // byte came.
    if (readBytes(input, length) != 0) return status = 2;
  } else {
    const int r = readBytes(input, length);
    if (r != 0) return status = early(r);
  }
  // The view is set only once the token has its final size, because growing it may move the bytes.
  // An empty string still has a non-null data pointer and so stays distinct from NULL.
  setValue(token.data(), length);
  countValue(size, countFlag);
  isNull = false;
  return status = 0;
}

const int& StringTypeTraits::ReadFixedSize(IDataInput& input, void*& dst) {
  // The bytes go straight to the caller's memory, bypassing token and held value, which needs a
  // size known in advance; the variable layout is refused before any input is consumed.
  if (fixedSize == 0) return status = 2;
  if (nullable) {
    bool flagNull;
    if (!readNullFlag(input, flagNull)) return status;
    if (flagNull) {
      dst = nullptr;
      return status = 0;
    }
  }
  const int r = input.Read(dst, fixedSize);
  // For a nullable field the flag byte has already been read, so an end of input is a failure
  // instead of a clean end.
  if (r != 0) return status = r == 1 ? (nullable ? 2 : 1) : r;
  dst = static_cast<char*>(dst) + fixedSize;
  return status = 0;
}

int StringTypeTraits::writeValue(BufferedFileOutput& out, const char* data,
                                 uint64_t length) const {
  if (data != nullptr) {
    // A value the stream cannot carry is a failure, never cut.
    if (fixedSize == 0 ? length > UINT32_MAX : length != fixedSize) return 0;
  }
  if (nullable) {
    if (!out.Put(static_cast<uint8_t>(data == nullptr ? 1 : 0))) return 0;
    if (data == nullptr) return 1;
  } else if (data == nullptr) {
    return 0;  // NULL in a field that is not nullable
  }
  // A nullable variable "abc" becomes flag 0, a 4-byte count of 3 and the 3 bytes, 8 in all; a
  // NULL is the single byte 1.
  if (fixedSize == 0 && !out.Put(static_cast<uint32_t>(length))) return 0;
  return out.Write(data, length) ? 1 : 0;
}

int StringTypeTraits::Write(BufferedFileOutput& out) {
  return writeValue(out, value.data, value.size);
}

int StringTypeTraits::Write(BufferedFileOutput& out, const void*& cursor, unsigned long size,
                            bool withNullFlag) const {
  uint64_t length;
  const char* data = locate(cursor, size, withNullFlag, length);
  return writeValue(out, data, length);
}

CompareContext StringTypeTraits::compareContext(bool ignoreCase) const {
  return internal::MakeStringCompareContext(ignoreCase, locale ? &*locale : nullptr, name);
}

// --- FixedStringTypeTraits

FixedStringTypeTraits::FixedStringTypeTraits(const std::string& name, const std::string& typeName,
                                             uint64_t n)
    : StringTypeTraits(name, typeName), size(n) {}

FixedStringTypeTraits::~FixedStringTypeTraits() = default;

std::string FixedStringTypeTraits::GetTypeDesc() const {
  return typeName + "(" + std::to_string(size) + ")";
}

void FixedStringTypeTraits::Prepare() {
  TypeTraits::Prepare();
  // Under UTF-8 a character takes one to four bytes, so n characters have no fixed byte size and
  // the length-prefixed layout is used. The locale must be set before Prepare, since SetLocale
  // does not update fixedSize.
  fixedSize = HasUtf8Locale() ? 0 : size;
  objectSize = sizeof(std::string);
  objectAlignment = alignof(std::string);
  generator = std::make_unique<FixedStringGenerator>(nullable, size, HasUtf8Locale());
}

bool FixedStringTypeTraits::MemoryEqual(const TypeTraits& other) const {
  const FixedStringTypeTraits* o = other.AsFixedString();
  // The declared length is compared itself because fixedSize is 0 for every n under a UTF-8
  // locale.
  return o != nullptr && TypeTraits::MemoryEqual(other) && o->size == size;
}

void FixedStringTypeTraits::Generate(unsigned long& size, bool& isNull) {
  // The parameter hides the member of the same name, so this->size is the declared length: without
  // a generator the value is n blanks.
  generateValue(size, isNull, this->size);
}

int FixedStringTypeTraits::readToken(IDataInput& input) {
  // A delimited token may have any length; the callers check or cut it against n afterwards.
  if (parseSeparator || quoted) return readParseToken(input);
  if (!HasUtf8Locale()) return readParseToken(input, size);
  token.clear();
  for (uint64_t i = 0; i < size; ++i) {
    char c[4];
    size_t length = 0;
    const int r = input.ReadUTF8Char(c, length);
    // Only an end of input before the first character is a clean end; later the value is already
    // partly consumed.
    if (r != 0) return r == 1 && i == 0 ? 1 : 2;
    token.append(c, length);
  }
  return 0;
}

bool FixedStringTypeTraits::utf8Prefix(uint64_t& bytes) const {
  uint64_t pos = 0;
  for (uint64_t i = 0; i < size; ++i) {
    if (pos >= token.size()) return false;
    const auto b = static_cast<unsigned char>(token[pos]);
    // The lead byte gives the character's length: 0xC3 (195) passes one test and counts 2 bytes,
    // 0xE2 (226) passes two and counts 3. If only 2 bytes remain for the latter, pos passes the
    // end and the next check rejects the cut character.
    pos += 1 + (b > 193) + (b > 223) + (b > 239);
    if (pos > token.size()) return false;
  }
  bytes = pos;
  return true;
}

const int& FixedStringTypeTraits::Parse(IDataInput& input, unsigned long& size, bool& isNull) {
  const bool countFlag = isNull;
  const int r = readToken(input);
  if (r != 0) return status = r;
  if (nullable && countFlag) size += 1;
  // The null test precedes the length checks, since a null token may well be shorter than n.
  if (isParseTokenNull()) {
    setValue(nullptr, 0);
    isNull = true;
    return status = 0;
  }
  // Starts at n so that a longer token is cut and a shorter one fails: without a UTF-8 locale,
  // string(3) takes "abc" from "abcd" and gives status 2 for "ab".
  uint64_t length = this->size;
  if (HasUtf8Locale()) {
    // A delimited token can hold more than n characters and is cut to the first n; an undelimited
    // one was read character by character and is taken whole.
    if (parseSeparator || quoted) {
      if (!utf8Prefix(length)) return status = 2;
    } else {
      length = token.size();
    }
  } else if (token.size() < length) {
    return status = 2;
  }
  setValue(token.data(), length);
  countValue(size, countFlag);
  isNull = false;
  return status = 0;
}

const int& FixedStringTypeTraits::ParseFixedSize(IDataInput& input, void*& dst) {
  // Refused before the token is read, because dst can only be filled when the byte size is fixed.
  if (fixedSize == 0) return status = 2;
  const int r = readToken(input);
  if (r != 0) return status = r;
  if (isParseTokenNull()) {
    dst = nullptr;
    return status = 0;
  }
  if (token.size() < size) return status = 2;
  std::memcpy(dst, token.data(), size);
  dst = static_cast<char*>(dst) + size;
  return status = 0;
}

namespace {
// Follows the layout chosen in Prepare: with a UTF-8 locale the values carry a length prefix and
// must be compared as variable strings.
internal::StringCompareKind fixedKind(const FixedStringTypeTraits& f) {
  return f.HasUtf8Locale() ? internal::StringCompareKind::Variable
                           : internal::StringCompareKind::Fixed;
}
}  // namespace

CompareFunctor FixedStringTypeTraits::getLessFunctor(bool ignoreCase) const {
  return internal::StringLessFunctor(fixedKind(*this), nullable, orderDirection == 1,
                                     compareContext(ignoreCase));
}
CompareFunctor FixedStringTypeTraits::getEqualFunctor(bool ignoreCase) const {
  // No order direction is passed, as ascending or descending does not change equality.
  return internal::StringEqualFunctor(fixedKind(*this), nullable, compareContext(ignoreCase));
}
CompareFunctor FixedStringTypeTraits::getCompareFunctor(bool ignoreCase) const {
  return internal::StringCompareFunctor(fixedKind(*this), nullable, orderDirection == 1, false,
                                        compareContext(ignoreCase));
}
CompareFunctor FixedStringTypeTraits::getFullCompareFunctor(bool ignoreCase) const {
  // Differs from getCompareFunctor only in the fourth argument, true instead of false.
  return internal::StringCompareFunctor(fixedKind(*this), nullable, orderDirection == 1, true,
                                        compareContext(ignoreCase));
}

// --- VariableStringTypeTraits

VariableStringTypeTraits::VariableStringTypeTraits(const std::string& name,
                                                   const std::string& typeName)
    : StringTypeTraits(name, typeName) {}

VariableStringTypeTraits::VariableStringTypeTraits(const TypeTraits& base)
    : StringTypeTraits(base) {}

VariableStringTypeTraits::~VariableStringTypeTraits() = default;

void VariableStringTypeTraits::Prepare() {
  TypeTraits::Prepare();
  // Zero selects the length-prefixed layout in Dump, locate, Read and Write, and makes
  // ReadFixedSize refuse the field.
  fixedSize = 0;
  objectSize = sizeof(std::string);
  objectAlignment = alignof(std::string);
  generator = std::make_unique<VariableStringGenerator>(nullable, 0, internal::kMaxStringLength, 0,
                                                        internal::kDefaultMaxStringLength);
}

bool VariableStringTypeTraits::MemoryEqual(const TypeTraits& other) const {
  return other.AsVariableString() != nullptr && TypeTraits::MemoryEqual(other);
}

void VariableStringTypeTraits::Generate(unsigned long& size, bool& isNull) {
  // With zero blanks, a field without a generator yields the empty string, which is a present
  // value and not NULL.
  generateValue(size, isNull, 0);
}

const int& VariableStringTypeTraits::Parse(IDataInput& input, unsigned long& size,
                                           bool& isNull) {
  const bool countFlag = isNull;
  const int r = readParseToken(input);
  if (r != 0) return status = r;
  if (nullable && countFlag) size += 1;
  if (isParseTokenNull()) {
    setValue(nullptr, 0);
    isNull = true;
    return status = 0;
  }
  // The whole token is the value, with no limit applied here; an empty token is an empty string
  // unless the null test above matched it.
  setValue(token.data(), token.size());
  countValue(size, countFlag);
  isNull = false;
  return status = 0;
}

CompareFunctor VariableStringTypeTraits::getLessFunctor(bool ignoreCase) const {
  return internal::StringLessFunctor(internal::StringCompareKind::Variable, nullable,
                                     orderDirection == 1, compareContext(ignoreCase));
}
CompareFunctor VariableStringTypeTraits::getEqualFunctor(bool ignoreCase) const {
  return internal::StringEqualFunctor(internal::StringCompareKind::Variable, nullable,
                                      compareContext(ignoreCase));
}
CompareFunctor VariableStringTypeTraits::getCompareFunctor(bool ignoreCase) const {
  return internal::StringCompareFunctor(internal::StringCompareKind::Variable, nullable,
                                        orderDirection == 1, false, compareContext(ignoreCase));
}
CompareFunctor VariableStringTypeTraits::getFullCompareFunctor(bool ignoreCase) const {
  return internal::StringCompareFunctor(internal::StringCompareKind::Variable, nullable,
                                        orderDirection == 1, true, compareContext(ignoreCase));
}

}  // namespace kiv

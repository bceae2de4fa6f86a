/*
 * Holds a counted sequence of values of one element type in a single buffer: a 64-bit count
 * followed by the elements in record memory form. Parse, Read and Generate clear that buffer,
 * store the count and let addElements append the elements; Dump copies the buffer out as it
 * stands. Print, Write and the error search walk either the buffer or outside record memory with a
 * cursor that each element moves past itself. A null valuePtr marks the held value as NULL,
 * whatever the buffer contains. The element type has to be set before Prepare and before values
 * are handled.
 */
#include "common/runtime/string_helpers.h"
#include "common/types/classes/vector_type_traits.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "common/generators/vector_generator.h"
#include "common/runtime/io/data_input.h"
#include "common/runtime/io/file_output.h"
#include "common/types/classes/output_error.h"
#include "common/types/text/string_print.h"

namespace kiv {
namespace {

// Fixed-size elements are reserved in steps of at most this many bytes, so
// that a count larger than the input fails at its end before memory is taken.
constexpr uint64_t kReserveStep = 1 << 16;

// Copies the count out byte by byte because it may follow a one-byte null flag and so lie at an
// unaligned address.
uint64_t loadCount(const void* p) {
  uint64_t count;
  std::memcpy(&count, p, sizeof count);
  return count;
}

}  // namespace

VectorTypeTraits::VectorTypeTraits(const std::string& name, const std::string& typeName)
    : TypeTraits(name, typeName), value(std::string()) {}

VectorTypeTraits::~VectorTypeTraits() = default;

// Takes ownership of the element. The returned pointer stays valid until another element is set or
// the vector is destroyed.
TypeTraits* VectorTypeTraits::SetElement(std::unique_ptr<TypeTraits> e) {
  e->parent = this;
  element = std::move(e);
  return element.get();
}

// The element is prepared here too, since addElements chooses its path by the element's fixedSize.
// The vector's own fixedSize is 0 because its length varies, so a vector inside a vector takes the
// one-by-one path. In object mode the storage is a std::vector<void*> whatever the element type.
void VectorTypeTraits::Prepare() {
  TypeTraits::Prepare();
  if (element) element->Prepare();
  fixedSize = 0;
  objectSize = sizeof(std::vector<void*>);
  objectAlignment = alignof(std::vector<void*>);
  generator = std::make_unique<VectorGenerator<unsigned long>>(nullable);
}

// The null test comes first because a type that is not a vector has no element to compare. Nested
// vectors are compared level by level through the element.
bool VectorTypeTraits::MemoryEqual(const TypeTraits& other) const {
  const VectorTypeTraits* o = other.AsVector();
  return o != nullptr && TypeTraits::MemoryEqual(other) && element->MemoryEqual(*o->element);
}

bool VectorTypeTraits::ObjectPtrAssignable(const TypeTraits& other) const {
  const VectorTypeTraits* o = other.AsVector();
  return o != nullptr && TypeTraits::ObjectPtrAssignable(other) &&
         element->ObjectPtrAssignable(*o->element);
}

// Accepts leading white space, one optional plus sign and then digits, stopping at the first other
// character: " +12" gives 12. "-1" has no digit where one is needed and fails. The count is
// assigned on success alone.
bool VectorTypeTraits::ParseCount(const std::string& text, uint64_t& count) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  uint64_t n = 0;
  size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    const uint64_t d = static_cast<uint64_t>(text[i] - '0');
    // Tests before multiplying, so n never wraps. With n at 1844674407370955161 a next digit 5
    // still fits and gives UINT64_MAX, while a 6 is refused.
    if (n > (UINT64_MAX - d) / 10) return false;
    n = n * 10 + d;
  }
  if (digits == 0) return false;
  count = n;
  return true;
}

// Appends count elements behind the count already in the buffer and returns 0 or 2. An element's
// end-of-input status also becomes 2, because the count promised more elements. The input may be
// null for the Generator source, which never uses it.
int VectorTypeTraits::addElements(IDataInput* input, uint64_t count, Source source) {
  TypeTraits& e = *element;
  if (e.fixedSize != 0 && !e.nullable) {
    const uint64_t width = e.fixedSize;
    // An 8-byte element is reserved 8192 at a time; one of 65536 bytes or more is reserved singly,
    // so the step never falls to 0.
    const uint64_t step = width >= kReserveStep ? 1 : kReserveStep / width;
    for (uint64_t done = 0; done < count;) {
      const uint64_t k = count - done < step ? count - done : step;
      // The pointer is fetched anew for each step, and the loop below does not move it:
      // ParseFixedSize, ReadFixedSize and Dump have to advance it by one element.
      void* dst = value.IncreaseSize(k * width).second;
      for (uint64_t i = 0; i < k; ++i) {
        int r = 0;
        if (source == Source::Text) {
          r = e.ParseFixedSize(*input, dst);
        } else if (source == Source::Binary) {
          r = e.ReadFixedSize(*input, dst);
        } else {
          unsigned long scratch = 0;
          bool flag = true;
          e.Generate(scratch, flag);
          e.Dump(dst, true);
        }
        // A dst that comes back null counts as a failure even when the status is 0.
        if (r != 0 || dst == nullptr) return 2;
      }
      done += k;
    }
    return 0;
  }
  for (uint64_t i = 0; i < count; ++i) {
    unsigned long scratch = 0;
    // Passing true asks the element to count its null flag byte, so scratch matches what Dump
    // writes below. A nullable ustring holding "ab" needs 1 + 8 + 4 = 13 bytes. Both variables
    // start afresh for each element.
    bool flag = true;
    int r = 0;
    if (source == Source::Text)
      r = e.Parse(*input, scratch, flag);
    else if (source == Source::Binary)
      r = e.Read(*input, scratch, flag);
    else
      e.Generate(scratch, flag);
    if (r != 0) return 2;
    void* dst = value.IncreaseSize(scratch).second;
    e.Dump(dst, true);
  }
  return 0;
}

// The text form is the count, a semicolon, the elements with their own separators, then the
// vector's separator: "2;5,7,|" for separators ',' and '|'. On entry isNull says whether size
// should include the null flag byte; on return it says whether the value is NULL.
const int& VectorTypeTraits::Parse(IDataInput& input, unsigned long& size, bool& isNull) {
  static const std::optional<char> delim(';');
  const bool countFlag = isNull;
  value.Clear();
  valuePtr = &value;
  int r = readParseTokenChar(input, delim);
  // The status of this first token is passed on unchanged; from here on a failure is 2, since part
  // of the value has been consumed.
  if (r != 0) return status = r;
  if (isParseTokenNull()) {
    if (countFlag) size += 1;
    // A NULL also has a semicolon after its token, so the vector's own separator is still to be
    // read.
    if (readParseToken(input) != 0) return status = 2;
    valuePtr = nullptr;
    isNull = true;
    return status = 0;
  }
  uint64_t count;
  if (!ParseCount(token, count)) return status = 2;
  if (nullable && countFlag) size += 1;
  isNull = false;
  value.AddData(&count, sizeof count);
  if (addElements(&input, count, Source::Text) != 0) return status = 2;
  size += value.GetUsed();
  // The last element consumed its own separator, so one more token read is needed to get past the
  // vector's.
  return status = readParseToken(input) != 0 ? 2 : 0;
}

const int& VectorTypeTraits::Read(IDataInput& input, unsigned long& size, bool& isNull) {
  const bool countFlag = isNull;
  value.Clear();
  valuePtr = &value;
  if (nullable) {
    bool flagNull;
    if (!readNullFlag(input, size, countFlag, flagNull)) return status;
    if (flagNull) {
      valuePtr = nullptr;
      isNull = true;
      return status = 0;
    }
  }
  uint32_t count32;
  const int r = input.Read(&count32, sizeof count32);
  // End of input is a regular end, status 1, if nothing of the value has been read. In a nullable
  // vector the flag byte came before the count, so the same end means a cut value.
  if (r != 0) return status = r == 1 ? (nullable ? 2 : 1) : r;
  isNull = false;
  // The stream's 32-bit count is widened because loadCount reads eight bytes from the buffer.
  const uint64_t count = count32;
  value.AddData(&count, sizeof count);
  if (addElements(&input, count, Source::Binary) != 0) return status = 2;
  size += value.GetUsed();
  return status = 0;
}

// As in Parse, isNull on entry asks for the flag byte to be counted. The generator writes the
// count through out and clears out to ask for a NULL, which is honoured for a nullable vector.
// Without a generator the vector is empty.
void VectorTypeTraits::Generate(unsigned long& size, bool& isNull) {
  const bool countFlag = isNull;
  value.Clear();
  valuePtr = &value;
  uint64_t count = 0;
  void* out = &count;
  if (generator) generator->Generate(out);
  if (nullable) {
    if (countFlag) size += 1;
    if (out == nullptr) {
      valuePtr = nullptr;
      isNull = true;
      return;
    }
  }
  isNull = false;
  value.AddData(&count, sizeof count);
  try {
    addElements(nullptr, count, Source::Generator);
  } catch (const std::bad_alloc&) {
    // Turns the allocation failure into an error that names the field and the count.
    throw std::runtime_error(FormatString("Out of memory generating vector '%s' of %lu elements.",
                                          GetFullName({}).c_str(), count));
  }
  size += value.GetUsed();
}

void VectorTypeTraits::Null(unsigned long& size, bool withNullFlag) {
  if (withNullFlag) size += 1;
  valuePtr = nullptr;
}

// The caller must provide the room that was added to size when the value was made. A NULL writes
// its flag and nothing else, and the cursor ends just behind the bytes written.
void VectorTypeTraits::Dump(void*& cursor, bool withNullFlag) {
  char* p = static_cast<char*>(cursor);
  if (withNullFlag && nullable) *p++ = valuePtr == nullptr ? 1 : 0;
  if (valuePtr != nullptr) {
    std::memcpy(p, value.GetData(), value.GetUsed());
    p += value.GetUsed();
  }
  cursor = p;
}

bool VectorTypeTraits::printElements(FILE* out, const void*& cursor, uint64_t count,
                                     unsigned long size) {
  char text[24];
  const int n = snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(count));
  bool ok = internal::PrintText(*this, out, text, static_cast<uint64_t>(n));
  ok = putc(';', out) != EOF && ok;
  // Print stands before "&& ok" so that it runs even after an earlier error; otherwise the cursor
  // would stop short of the vector's end.
  for (uint64_t i = 0; i < count; ++i) ok = element->Print(out, cursor, size, true) != 0 && ok;
  return ok;
}

int VectorTypeTraits::Print(FILE* out) {
  bool ok;
  if (valuePtr != nullptr) {
    const void* cursor = value.GetData() + sizeof(uint64_t);
    ok = printElements(out, cursor, loadCount(value.GetData()), value.GetUsed());
  } else {
    // The semicolon follows the null token as it follows a count, because Parse reads its first
    // token up to a semicolon in both cases.
    ok = internal::PrintNull(*this, out);
    ok = putc(';', out) != EOF && ok;
  }
  return internal::PrintSeparator(*this, out) && ok ? 1 : 0;
}

int VectorTypeTraits::Print(FILE* out, const void*& cursor, unsigned long size,
                            bool withNullFlag) {
  // Returns null for a NULL; otherwise p points at the count and the cursor already stands at the
  // first element.
  const void* p = getDataAndAdvance(cursor, sizeof(uint64_t), withNullFlag);
  bool ok;
  if (p != nullptr) {
    ok = printElements(out, cursor, loadCount(p), size);
  } else {
    ok = internal::PrintNull(*this, out);
    ok = putc(';', out) != EOF && ok;
  }
  return internal::PrintSeparator(*this, out) && ok ? 1 : 0;
}

// The count is checked before the flag is put, so a vector that is too long is refused without
// leaving bytes in the stream. A NULL in a vector that is not nullable also returns 0.
int VectorTypeTraits::Write(BufferedFileOutput& out) {
  if (valuePtr == nullptr) return nullable && out.Put(static_cast<uint8_t>(1)) ? 1 : 0;
  const uint64_t count = loadCount(value.GetData());
  if (count > UINT32_MAX) return 0;  // the stream's count is 32 bits: never cut
  if (nullable && !out.Put(static_cast<uint8_t>(0))) return 0;
  if (!out.Put(static_cast<uint32_t>(count))) return 0;
  const void* cursor = value.GetData() + sizeof(uint64_t);
  for (uint64_t i = 0; i < count; ++i)
    if (element->Write(out, cursor, value.GetUsed(), true) == 0) return 0;
  return 1;
}

// Does the same from record memory. After a result of 0 the cursor may stand inside the vector, so
// it cannot be used to find the next field.
int VectorTypeTraits::Write(BufferedFileOutput& out, const void*& cursor, unsigned long size,
                            bool withNullFlag) const {
  const void* p = getDataAndAdvance(cursor, sizeof(uint64_t), withNullFlag);
  if (p == nullptr) return nullable && out.Put(static_cast<uint8_t>(1)) ? 1 : 0;
  const uint64_t count = loadCount(p);
  if (count > UINT32_MAX) return 0;
  if (nullable && !out.Put(static_cast<uint8_t>(0))) return 0;
  if (!out.Put(static_cast<uint32_t>(count))) return 0;
  for (uint64_t i = 0; i < count; ++i)
    if (element->Write(out, cursor, size, true) == 0) return 0;
  return 1;
}

void VectorTypeTraits::findElementErrors(OutputErrorContext& ctx, const void*& cursor,
                                         uint64_t count, unsigned long size) const {
  // One path slot is reused for the element index and removed at the end, so that fields visited
  // later get a clean path. In a vector of vectors, the first element of the third inner vector is
  // reported under indexes 2, 0.
  ctx.path.push_back(0);
  for (uint64_t i = 0; i < count; ++i) {
    ctx.path.back() = i;
    element->FindOutputErrors(ctx, cursor, size, true);
  }
  ctx.path.pop_back();
}

void VectorTypeTraits::FindOutputErrors(OutputErrorContext& ctx) const {
  TypeTraits::FindOutputErrors(ctx);
  if (valuePtr == nullptr) return;
  const void* cursor = value.GetData() + sizeof(uint64_t);
  findElementErrors(ctx, cursor, loadCount(value.GetData()), value.GetUsed());
}

void VectorTypeTraits::FindOutputErrors(OutputErrorContext& ctx, const void*& cursor,
                                        unsigned long size, bool withNullFlag) const {
  const void* p = getDataAndAdvance(cursor, sizeof(uint64_t), withNullFlag);
  if (p == nullptr) {
    findOutputNullErrors(ctx);
    return;
  }
  findElementErrors(ctx, cursor, loadCount(p), size);
}

// The object holds one pointer per element. Null entries are passed on as they are, and a nested
// vector treats such a null as having no elements to visit.
void VectorTypeTraits::FindObjectOutputErrors(OutputErrorContext& ctx, const void* object) const {
  TypeTraits::FindObjectOutputErrors(ctx, object);
  if (object == nullptr) return;
  const auto& elements = *static_cast<const std::vector<void*>*>(object);
  ctx.path.push_back(0);
  for (size_t i = 0; i < elements.size(); ++i) {
    ctx.path.back() = i;
    element->FindObjectOutputErrors(ctx, elements[i]);
  }
  ctx.path.pop_back();
}

std::string VectorTypeTraits::GetAvroScheme() const {
  // An element without an Avro form leaves the vector out (empty entry).
  const std::string items = element->GetAvroScheme();
  if (items.empty()) return std::string();
  // A nullable element becomes a union with "null" inside the array; the vector's own part of the
  // entry is left to AvroFieldScheme.
  return AvroFieldScheme(element->nullable
                             ? "{\"type\": \"array\", \"items\": [\"null\", " + items + "]}"
                             : "{\"type\": \"array\", \"items\": " + items + "}");
}

}  // namespace kiv

// Mapping code and object mode of the vector field type.
#include <cstring>
#include <ostream>
#include <string>

#include "common/types/classes/names.h"
#include "common/runtime/object_cache.h"
#include "common/runtime/io/data_input.h"
#include "common/runtime/io/file_output.h"
#include "common/runtime/string_helpers.h"
#include "common/types/classes/mapping_code.h"
#include "common/types/text/string_print.h"
#include "common/types/classes/vector_type_traits.h"

namespace kiv {
namespace {

// Entries made at once while elements are read: a count larger than the
// input takes memory only as its elements arrive.
constexpr uint64_t kGrowStep = 1 << 12;

using Elements = std::vector<void*>;

}  // namespace

// Writes an alias for the vector type and returns its name. For a vector named list of structs
// named item, the alias is "using vector_list = std::vector<struct_item*>;".
std::string VectorTypeTraits::GenerateMappingField(
    std::ostream& out, std::vector<std::pair<unsigned long, std::string>>& nestedTypes,
    bool typeOnly) const {
  const std::string suffix = name.empty() ? PtrToString(this) : SafeLanguageName(name);
  // The element type has to be written before the alias that names it. Passing true asks for the
  // type without a member declaration.
  const std::string e = element->GenerateMappingField(out, nestedTypes, true);
  out << "using vector_" << suffix << " = std::vector<" << e << "*>;" << std::endl;
  if (!typeOnly) out << "vector_" << suffix << "* " << SafeLanguageName(name) << ";" << std::endl;
  return "vector_" + suffix;
}

void VectorTypeTraits::GenerateMappingTupleElement(std::ostream& out, unsigned long stars) const {
  WriteMappingTupleElement(out, "vector_" + SafeLanguageName(name), stars);
}

void VectorTypeTraits::CreateObjects(void* storage, unsigned long n) const {
  std::uninitialized_value_construct_n(static_cast<Elements*>(storage), n);
}

// Destroys the pointer arrays but not the objects they point to, which the methods here request
// from the cache.
void VectorTypeTraits::DestroyObjects(void* storage, unsigned long n) const {
  std::destroy_n(static_cast<Elements*>(storage), n);
}

void VectorTypeTraits::WriteToObject(ObjectCache& cache, void* storage, void*& object,
                                     const void*& cursor, unsigned long size,
                                     bool withNullFlag) const {
  const void* p = getDataAndAdvance(cursor, sizeof(uint64_t), withNullFlag);
  if (p == nullptr) {
    object = nullptr;
    return;
  }
  uint64_t count;
  // The count in a record is 64 bits wide, unlike the 32 bits of the binary stream. It is copied
  // out because p need not be aligned for it.
  std::memcpy(&count, p, sizeof count);
  Elements* o = storage != nullptr ? static_cast<Elements*>(storage) : cache.GetVector(count);
  // Sizing comes first because the loop passes references to the entries; a later resize could
  // move them.
  o->resize(count);
  for (uint64_t i = 0; i < count; ++i)
    element->WriteToObject(cache, nullptr, (*o)[i], cursor, size, true);
  object = o;
}

// The result is an empty vector, not NULL, whichever place it comes from.
void VectorTypeTraits::ResetObject(ObjectCache& cache, void* storage, void*& object) const {
  if (storage != nullptr) {
    static_cast<Elements*>(storage)->clear();
    object = storage;
  } else {
    object = cache.GetVector(0);
  }
}

// Object is set only on success, but a vector in caller storage may already have been changed when
// this fails.
int VectorTypeTraits::readObjectElements(IDataInput& input, ObjectCache& cache, void* storage,
                                         void*& object, uint64_t count, bool text) {
  Elements* o = storage != nullptr ? static_cast<Elements*>(storage)
                                   : cache.GetVector(count < kGrowStep ? count : kGrowStep);
  o->resize(count < kGrowStep ? count : kGrowStep);
  for (uint64_t i = 0; i < count; ++i) {
    // Doubles the size up to count. For 10000 elements the sizes are 4096, 8192 and 10000.
    // Comparing count - i with i avoids overflow, as 2 * i is computed only when it is at most
    // count, so the final size is exactly count.
    if (i == o->size()) o->resize(count - i < i ? count : 2 * i);
    // Taken anew for each element, since the resize above may move the entries.
    void*& entry = (*o)[i];
    const int r = text ? element->ParseObject(input, cache, nullptr, entry)
                       : element->ReadObject(input, cache, nullptr, entry);
    // The count has already been read, so whatever stopped the element, the vector is incomplete
    // and the result is 2.
    if (r != 0) return status = 2;
  }
  object = o;
  return status = 0;
}

// The text form is a count, ";", the elements and a closing token. Failure of the first token is
// passed on as it came; later ones give 2.
int VectorTypeTraits::ParseObject(IDataInput& input, ObjectCache& cache, void* storage,
                                  void*& object) {
  static const std::optional<char> delim(';');
  if (const int r = readParseTokenChar(input, delim); r != 0) return status = r;
  if (isParseTokenNull()) {
    // A NULL vector has a closing token as well, which must be consumed or the next field would
    // start with it.
    if (readParseToken(input) != 0) return status = 2;
    object = nullptr;
    return status = 0;
  }
  uint64_t count;
  if (!ParseCount(token, count)) return status = 2;
  // Works on a copy of the pointer so that the caller's object stays unchanged if the elements or
  // the closing token fail.
  void* result = object;
  if (readObjectElements(input, cache, storage, result, count, true) != 0) return status;
  if (readParseToken(input) != 0) return status = 2;
  object = result;
  return status = 0;
}

int VectorTypeTraits::ReadObject(IDataInput& input, ObjectCache& cache, void* storage,
                                 void*& object) {
  if (nullable) {
    bool flagNull;
    if (!readNullFlag(input, flagNull)) return status;
    if (flagNull) {
      object = nullptr;
      return status = 0;
    }
  }
  uint32_t count32;
  // A read result of 1 is kept only when the count is the first thing read. In a nullable vector
  // the flag came before it, so the value is already begun and the result becomes 2.
  if (const int r = input.Read(&count32, sizeof count32); r != 0)
    return status = r == 1 ? (nullable ? 2 : 1) : r;
  return readObjectElements(input, cache, storage, object, count32, false);
}

int VectorTypeTraits::PrintObject(FILE* out, const void* object) {
  bool ok;
  if (object != nullptr) {
    const Elements& elements = *static_cast<const Elements*>(object);
    // The largest 64-bit count has 20 digits, so 24 characters leave room for the final zero byte.
    char text[24];
    const int n = snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(elements.size()));
    ok = internal::PrintText(*this, out, text, static_cast<uint64_t>(n));
    ok = putc(';', out) != EOF && ok;
    // As in the lines around it, the call comes before ok, so output goes on after a failure and
    // the result reports it. An empty vector prints "0;" and is thus distinct from NULL.
    for (const void* e : elements) ok = element->PrintObject(out, e) != 0 && ok;
  } else {
    ok = internal::PrintNull(*this, out);
    ok = putc(';', out) != EOF && ok;
  }
  return internal::PrintSeparator(*this, out) && ok ? 1 : 0;
}

int VectorTypeTraits::WriteObject(BufferedFileOutput& out, const void* object) const {
  // NULL is the flag byte 1 with no count after it; a vector that is not nullable cannot express
  // it and returns 0.
  if (object == nullptr) return nullable && out.Put(static_cast<uint8_t>(1)) ? 1 : 0;
  const Elements& elements = *static_cast<const Elements*>(object);
  // Checked before the first Put, so a vector that is too long leaves no partial output.
  if (elements.size() > UINT32_MAX) return 0;  // the stream's count is 32 bits: never cut
  if (nullable && !out.Put(static_cast<uint8_t>(0))) return 0;
  if (!out.Put(static_cast<uint32_t>(elements.size()))) return 0;
  for (const void* e : elements)
    if (element->WriteObject(out, e) == 0) return 0;
  return 1;
}

}  // namespace kiv

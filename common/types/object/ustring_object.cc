// Mapping code and object mode of the Unicode-string field type.
#include <cstring>
#include <memory>

#include "common/runtime/object_cache.h"
#include "common/types/classes/held_value.h"
#include "common/types/classes/mapping_code.h"
#include "common/types/classes/ustring_type_traits.h"

namespace kiv {
namespace {

// The code units of an object; null for a null pointer, a bogus string or one
// whose buffer is open.
const char16_t* Units(const void* object) {
  // An empty but valid string still gives a pointer that is not null, so callers can tell empty
  // text from no value. The pointer belongs to the string and lasts until the string is changed.
  if (object == nullptr) return nullptr;
  return static_cast<const icu::UnicodeString*>(object)->getBuffer();
}

}  // namespace

std::string UnicodeStringTypeTraits::GenerateMappingField(
    std::ostream& out, std::vector<std::pair<unsigned long, std::string>>&, bool typeOnly) const {
  return WriteMappingMember(out, "ustring", name, typeOnly);
}

void UnicodeStringTypeTraits::GenerateMappingTupleElement(std::ostream& out,
                                                          unsigned long stars) const {
  WriteMappingTupleElement(out, "ustring", stars);
}

void UnicodeStringTypeTraits::CreateObjects(void* storage, unsigned long n) const {
  std::uninitialized_value_construct_n(static_cast<icu::UnicodeString*>(storage), n);
}

void UnicodeStringTypeTraits::DestroyObjects(void* storage, unsigned long n) const {
  std::destroy_n(static_cast<icu::UnicodeString*>(storage), n);
}

// A bogus object is passed on as null, so it is judged as NULL, in line with WriteObject, which
// writes it as NULL.
void UnicodeStringTypeTraits::FindObjectOutputErrors(OutputErrorContext& ctx,
                                                     const void* object) const {
  TypeTraits::FindObjectOutputErrors(ctx, Units(object) != nullptr ? object : nullptr);
}

void UnicodeStringTypeTraits::ReadFromObject(const void* object, const void*& data,
                                             unsigned long& size) {
  const char16_t* units = Units(object);
  if (units == nullptr) {
    unicodeMemory.data = nullptr;
    unicodeMemory.size = 0;
    activateUnicodeMemory();
    data = nullptr;
    size = 0;
    return;
  }
  const int32_t n = static_cast<const icu::UnicodeString*>(object)->length();
  // The units are copied into unicodeValue, so the returned data does not depend on the caller's
  // object staying alive.
  unicodeValue.setTo(units, n);
  unicodeMemory.data = unicodeValue.getBuffer();
  unicodeMemory.size = static_cast<uint64_t>(n);
  activateUnicodeMemory();
  data = unicodeMemory.data;
  // unicodeMemory counts 16-bit code units while the caller gets bytes: "abc" has size 3 in
  // unicodeMemory and gives 6 here.
  size = 2 * unicodeMemory.size;
}

icu::UnicodeString* UnicodeStringTypeTraits::takeObject(ObjectCache& cache, void* storage) {
  icu::UnicodeString* o = storage != nullptr ? static_cast<icu::UnicodeString*>(storage)
                                             : cache.Get<icu::UnicodeString, false>();
  // A bogus string refuses getBuffer(n), so WriteToObject would skip its copy and leave the object
  // reading as NULL. Assigning a fresh string makes it usable again.
  if (o->isBogus()) *o = icu::UnicodeString();
  return o;
}

void UnicodeStringTypeTraits::WriteToObject(ObjectCache& cache, void* storage, void*& object,
                                            const void*& cursor, unsigned long size,
                                            bool withNullFlag) const {
  uint64_t bytes;
  const char* p = locate(cursor, size, withNullFlag, bytes);
  if (p == nullptr) {
    object = nullptr;
    return;
  }
  icu::UnicodeString* o = takeObject(cache, storage);
  // The record gives bytes and ICU counts code units, so 6 bytes make n 3. A character outside the
  // basic plane takes two units.
  const int32_t n = static_cast<int32_t>(bytes / 2);
  // Record memory need not be aligned for char16_t: copy the bytes.
  char16_t* buffer = o->getBuffer(n);
  if (buffer != nullptr) {
    std::memcpy(buffer, p, 2 * static_cast<size_t>(n));
    // Closes the buffer and sets the length. Until then the string counts as open and Units would
    // return null for it.
    o->releaseBuffer(n);
  }
  object = o;
}

void UnicodeStringTypeTraits::ResetObject(ObjectCache& cache, void* storage, void*& object) const {
  icu::UnicodeString* o = takeObject(cache, storage);
  // A reused string may still hold old text. The result is empty, not NULL.
  o->remove();
  object = o;
}

// Gives the held units to the object by swap, so the held value is used up. unicodeMemory must be
// current on entry, because it decides both NULL and the length.
int UnicodeStringTypeTraits::heldToObject(ObjectCache& cache, void* storage, void*& object) {
  if (unicodeMemory.data == nullptr) {
    object = nullptr;
    return status;
  }
  const int32_t length = static_cast<int32_t>(unicodeMemory.size);
  icu::UnicodeString* o = takeObject(cache, storage);
  o->swap(unicodeValue);
  // unicodeMemory.size may be less than the length of unicodeValue: with size 3 and the units
  // "abcde", the object ends up as "abc". Shorter text is left as it is.
  if (o->length() > length) o->truncate(length);  // the length fit of ustring(n)
  // unicodeValue now holds the object's former text, so the cached forms no longer describe a
  // value that was read.
  invalidateMemory();
  object = o;
  return status;
}

int UnicodeStringTypeTraits::ParseObject(IDataInput& input, ObjectCache& cache, void* storage,
                                         void*& object) {
  if (ReadHeldValue(*this, input, true) != 0) return status;
  updateUnicodeMemory();  // a NULL token leaves only the byte form current
  return heldToObject(cache, storage, object);
}

int UnicodeStringTypeTraits::ReadObject(IDataInput& input, ObjectCache& cache, void* storage,
                                        void*& object) {
  // There is no updateUnicodeMemory step as in ParseObject, so this relies on the binary read
  // leaving unicodeMemory current.
  return ReadHeldValue(*this, input, false) != 0 ? status : heldToObject(cache, storage, object);
}

int UnicodeStringTypeTraits::PrintObject(FILE* out, const void* object) {
  // A null pointer is printed as NULL, whereas a bogus object goes on to be printed as empty text.
  // The test on object must therefore come before the one on units.
  if (object == nullptr) return print(out, nullptr, 0);
  const char16_t* units = Units(object);
  bool ok = true;
  if (units == nullptr)
    token.clear();  // a bogus object prints as empty text
  else
    ok = fromUnicode(
        units, static_cast<uint64_t>(static_cast<const icu::UnicodeString*>(object)->length()),
        token);
  // token served as scratch space for the converted text, so the held value is dropped, even when
  // the conversion failed.
  invalidateMemory();
  if (!ok) return 0;
  return print(out, token.data(), token.size());
}

int UnicodeStringTypeTraits::WriteObject(BufferedFileOutput& out, const void* object) const {
  const char16_t* units = Units(object);
  if (units == nullptr) return write(out, nullptr, 0);
  return write(out, units,
               static_cast<uint64_t>(static_cast<const icu::UnicodeString*>(object)->length()));
}

}  // namespace kiv

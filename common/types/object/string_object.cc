// Mapping code and object mode of the byte-string field types (both kinds).
#include <memory>
#include <string>

#include "common/runtime/object_cache.h"
#include "common/runtime/io/data_input.h"
#include "common/types/classes/held_value.h"
#include "common/types/classes/mapping_code.h"
#include "common/types/classes/string_type_traits.h"

namespace kiv {
namespace {

// Characters of UTF-8 text: the bytes that do not continue a character.
uint64_t Utf8Characters(const std::string& text) {
  // A continuation byte has the top bits 10, so masking with 0xC0 gives 0x80. For "né", the bytes
  // 6E C3 A9, the first two are counted and A9 is not, giving 2. The text is not checked for being
  // valid UTF-8.
  uint64_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace

std::string StringTypeTraits::GenerateMappingField(
    std::ostream& out, std::vector<std::pair<unsigned long, std::string>>&, bool typeOnly) const {
  return WriteMappingMember(out, "std::string", name, typeOnly);
}

void StringTypeTraits::GenerateMappingTupleElement(std::ostream& out, unsigned long stars) const {
  WriteMappingTupleElement(out, "std::string", stars);
}

// Storage must be raw memory with room for n strings: the constructor runs without destroying what
// was there, so live strings must first go through DestroyObjects.
void StringTypeTraits::CreateObjects(void* storage, unsigned long n) const {
  std::uninitialized_value_construct_n(static_cast<std::string*>(storage), n);
}

void StringTypeTraits::DestroyObjects(void* storage, unsigned long n) const {
  std::destroy_n(static_cast<std::string*>(storage), n);
}

void StringTypeTraits::ReadFromObject(const void* object, const void*& data, unsigned long& size) {
  if (object == nullptr) {
    setValue(nullptr, 0);
    data = nullptr;
    size = 0;
    return;
  }
  // The copy in token lets data outlive the caller's object, but data goes stale as soon as token
  // is changed again.
  token = *static_cast<const std::string*>(object);
  setValue(token.data(), token.size());
  data = value.data;
  size = value.size;
}

void StringTypeTraits::WriteToObject(ObjectCache& cache, void* storage, void*& object,
                                     const void*& cursor, unsigned long size,
                                     bool withNullFlag) const {
  uint64_t length;
  const char* p = locate(cursor, size, withNullFlag, length);
  if (p == nullptr) {
    object = nullptr;
    return;
  }
  std::string* o =
      storage != nullptr ? static_cast<std::string*>(storage) : cache.Get<std::string, false>();
  // Assigning by length replaces what a reused string held and keeps zero bytes inside the value.
  o->assign(p, length);
  object = o;
}

// The result is an empty string, not NULL; a null object stands for NULL.
void StringTypeTraits::ResetObject(ObjectCache& cache, void* storage, void*& object) const {
  std::string* o =
      storage != nullptr ? static_cast<std::string*>(storage) : cache.Get<std::string, false>();
  o->clear();
  object = o;
}

// Runs after ReadHeldValue has returned 0 and hands the held bytes to the object by swapping
// buffers, not by copying them. It uses up the held value, so a second call would not give the
// same string.
int StringTypeTraits::heldToObject(ObjectCache& cache, void* storage, void*& object) {
  if (value.data == nullptr) {
    object = nullptr;
    return status;
  }
  std::string* o =
      storage != nullptr ? static_cast<std::string*>(storage) : cache.Get<std::string, false>();
  const uint64_t length = value.size;
  o->swap(token);
  o->resize(length);  // a longer string(n) token keeps its first n bytes
  // After the swap token holds the object's former text, and value still refers to the bytes given
  // away. Both are reset so that later use of the held value cannot reach into the object.
  token.clear();
  setValue(token.data(), 0);
  object = o;
  return status;
}

int StringTypeTraits::ParseObject(IDataInput& input, ObjectCache& cache, void* storage,
                                  void*& object) {
  // On a failed read object is left as the caller set it.
  return ReadHeldValue(*this, input, true) != 0 ? status : heldToObject(cache, storage, object);
}

int StringTypeTraits::ReadObject(IDataInput& input, ObjectCache& cache, void* storage,
                                 void*& object) {
  return ReadHeldValue(*this, input, false) != 0 ? status : heldToObject(cache, storage, object);
}

// The variable kind takes any length. The fixed kind needs an exact match, in bytes if fixedSize
// is set and otherwise in characters: with fixed->size 3 and fixedSize 0, "año" fits although it
// has 4 bytes. Shorter text is refused, not padded.
bool StringTypeTraits::objectFits(const std::string& object) const {
  const FixedStringTypeTraits* fixed = AsFixedString();
  if (fixed == nullptr) return true;
  if (fixedSize != 0) return object.size() == fixedSize;
  return Utf8Characters(object) == fixed->size;
}

int StringTypeTraits::PrintObject(FILE* out, const void* object) {
  if (object == nullptr) return printValue(out, nullptr, 0);
  const std::string& s = *static_cast<const std::string*>(object);
  if (!objectFits(s)) return 0;
  return printValue(out, s.data(), s.size());
}

int StringTypeTraits::WriteObject(BufferedFileOutput& out, const void* object) const {
  if (object == nullptr) return writeValue(out, nullptr, 0);
  const std::string& s = *static_cast<const std::string*>(object);
  // A misfit returns 0, the failure result, before anything is written.
  if (!objectFits(s)) return 0;
  return writeValue(out, s.data(), s.size());
}

}  // namespace kiv

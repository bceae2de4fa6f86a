// Mapping code and object mode of the struct field type.
#include <ostream>
#include <string>

#include "common/types/classes/names.h"
#include "common/runtime/object_cache.h"
#include "common/runtime/io/data_input.h"
#include "common/runtime/io/file_output.h"
#include "common/runtime/string_helpers.h"
#include "common/types/classes/mapping_code.h"
#include "common/types/text/string_print.h"
#include "common/types/classes/struct_type_traits.h"

namespace kiv {
namespace {

// The struct's type-name suffix: its safe name, or its address when unnamed.
std::string Suffix(const TypeTraits& field) {
  // The address stays the same between calls, which matters because nested structs work out their
  // parents' suffixes again when they build qualified names.
  return field.name.empty() ? PtrToString(&field) : SafeLanguageName(field.name);
}

}  // namespace

// Writes the struct definition to out, with the members' own types nested inside its braces, and
// returns the type name. Callers add the "*" themselves, since objects are held by pointer.
std::string StructTypeTraits::GenerateMappingField(
    std::ostream& out, std::vector<std::pair<unsigned long, std::string>>& nestedTypes,
    bool typeOnly) const {
  const std::string suffix = Suffix(*this);
  out << "struct struct_" << suffix << std::endl;
  out << "{" << std::endl;
  std::string tuple;
  for (size_t i = 0; i < members.size(); ++i) {
    if (i != 0) tuple += ", ";
    // This call also writes the member's declaration, so the loop has to finish before __tuple is
    // written: the tuple names types that the members declare.
    tuple += members[i]->GenerateMappingField(out, nestedTypes, false) + "*";
  }
  out << "using __tuple = std::tuple<" << tuple << ">;" << std::endl;
  out << "static constexpr std::array<std::string_view, " << members.size() << "> __name {";
  // The length is written next to the literal and counts the bytes of the unescaped name, so a
  // zero byte in a name does not cut it short.
  for (const auto& m : members)
    out << "std::string_view { \"" << ToNumericEscapeSequences(m->name) << "\", " << m->name.size()
        << " }, ";
  out << "};" << std::endl;
  std::string qualified = "struct_" + suffix + "::__name";
  // Parents that are not structs are skipped because they open no scope in the generated code. A
  // struct b in a vector inside struct a gives "struct_a::struct_b::__name".
  for (const TypeTraits* p = parent; p != nullptr; p = p->parent)
    if (p->AsStruct() != nullptr) qualified = "struct_" + Suffix(*p) + "::" + qualified;
  // Members were generated above, so nested structs are listed before the struct that holds them.
  // A reader of the list must expect this inner-first order.
  nestedTypes.emplace_back(members.size(), qualified);
  out << "};" << std::endl;
  if (!typeOnly) out << "struct_" << suffix << "* " << suffix << ";" << std::endl;
  return "struct_" + suffix;
}

void StructTypeTraits::GenerateMappingTupleElement(std::ostream& out, unsigned long stars) const {
  WriteMappingTupleElement(out, "struct_" + SafeLanguageName(name), stars);
}

// A struct object is an array of member pointers, so clearing the bytes leaves the members null
// until a read or reset fills them.
void StructTypeTraits::CreateObjects(void* storage, unsigned long n) const {
  if (n != 0 && objectSize != 0) std::memset(storage, 0, n * objectSize);
}

// Nothing to run here: the array holds plain pointers, and the member objects are requested from
// the cache, not built in this storage.
void StructTypeTraits::DestroyObjects(void*, unsigned long) const {}

// Storage given by the caller must have a slot for each member, in the order of members.
void** StructTypeTraits::takeObject(ObjectCache& cache, void* storage) const {
  return storage != nullptr ? static_cast<void**>(storage) : cache.GetStruct(members.size());
}

void StructTypeTraits::WriteToObject(ObjectCache& cache, void* storage, void*& object,
                                     const void*& cursor, unsigned long size,
                                     bool withNullFlag) const {
  // The struct has no bytes of its own in the record, hence the size 0. For NULL the members are
  // not visited, so the cursor is not moved past them.
  if (getDataAndAdvance(cursor, 0, withNullFlag) == nullptr) {
    object = nullptr;
    return;
  }
  void** o = takeObject(cache, storage);
  object = o;
  // The members share one cursor and must be visited in order. They get null storage, so their
  // objects come from the cache.
  for (size_t i = 0; i < members.size(); ++i)
    members[i]->WriteToObject(cache, nullptr, o[i], cursor, size, true);
}

void StructTypeTraits::ResetObject(ObjectCache& cache, void* storage, void*& object) const {
  void** o = takeObject(cache, storage);
  object = o;
  for (size_t i = 0; i < members.size(); ++i) members[i]->ResetObject(cache, nullptr, o[i]);
}

// Shared by ParseObject and ReadObject; text picks the format. Use object only when the result is
// 0: it is set before the members are read, so after a failure it can point at a partly filled
// array.
int StructTypeTraits::readObject(IDataInput& input, ObjectCache& cache, void* storage,
                                 void*& object, bool text) {
  if (nullable) {
    bool isNull;
    if (!(text ? parseMarker(input, isNull) : readNullFlag(input, isNull))) return status;
    if (isNull) {
      object = nullptr;
      return status = 0;
    }
  }
  void** o = takeObject(cache, storage);
  object = o;
  for (size_t i = 0; i < members.size(); ++i) {
    const int r = text ? members[i]->ParseObject(input, cache, nullptr, o[i])
                       : members[i]->ReadObject(input, cache, nullptr, o[i]);
    if (r != 0) return status = memberStatus(r, i);
  }
  // Text has one more token after the last member, matching the separator that PrintObject ends
  // with. The binary form has no such end, so nothing more is read there.
  return status = text && readParseToken(input) != 0 ? 2 : 0;
}

int StructTypeTraits::ParseObject(IDataInput& input, ObjectCache& cache, void* storage,
                                  void*& object) {
  return readObject(input, cache, storage, object, true);
}

int StructTypeTraits::ReadObject(IDataInput& input, ObjectCache& cache, void* storage,
                                 void*& object) {
  return readObject(input, cache, storage, object, false);
}

int StructTypeTraits::PrintObject(FILE* out, const void* object) {
  bool ok = true;
  if (nullable) {
    ok = printMarker(out, object == nullptr);
    // The separator call stands before ok, so it is still made when the marker failed; the failure
    // shows up in the result alone.
    if (object == nullptr) return internal::PrintSeparator(*this, out) && ok ? 1 : 0;
  } else if (object == nullptr) {
    return 0;
  }
  void* const* o = static_cast<void* const*>(object);
  // Putting ok last keeps && from skipping members after one has failed.
  for (size_t i = 0; i < members.size(); ++i) ok = members[i]->PrintObject(out, o[i]) != 0 && ok;
  return internal::PrintSeparator(*this, out) && ok ? 1 : 0;
}

int StructTypeTraits::WriteObject(BufferedFileOutput& out, const void* object) const {
  if (nullable) {
    // The flag byte is 1 for NULL and 0 for a value. The members follow with no count or end mark,
    // so a reader must use the same members in the same order. Unlike PrintObject, this stops at
    // the first failure.
    if (!out.Put(static_cast<uint8_t>(object == nullptr ? 1 : 0))) return 0;
    if (object == nullptr) return 1;
  } else if (object == nullptr) {
    return 0;  // NULL in a struct that is not nullable
  }
  void* const* o = static_cast<void* const*>(object);
  for (size_t i = 0; i < members.size(); ++i)
    if (members[i]->WriteObject(out, o[i]) == 0) return 0;
  return 1;
}

}  // namespace kiv

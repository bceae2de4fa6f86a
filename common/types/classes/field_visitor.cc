/*
 * Maps a field's dynamic type to its FieldClass by searching a table of type_info pointers, first
 * by name address and then by name text. A class outside the table returns false and leaves kind
 * unset.
 */
#include "common/types/classes/field_visitor.h"

#include <cstddef>
#include <cstring>
#include <typeinfo>

namespace kiv {

namespace {

// Built from the same list as FieldClass, so a table index is also the enum value.
const std::type_info* const kFieldClassTypes[] = {
#define KIV_FIELD_CLASS_TYPE(Class, Name, keyword) &typeid(Class),
    KIV_FIELD_CLASSES(KIV_FIELD_CLASS_TYPE)
#undef KIV_FIELD_CLASS_TYPE
};

}  // namespace

bool ExactFieldClass(const TypeTraits& field, FieldClass& kind) {
  const std::type_info& type = typeid(field);
  // One class mostly has one name string; equal texts settle the rest.
  for (size_t i = 0; i < std::size(kFieldClassTypes); ++i)
    if (kFieldClassTypes[i]->name() == type.name()) {
      kind = static_cast<FieldClass>(i);
      return true;
    }
  for (size_t i = 0; i < std::size(kFieldClassTypes); ++i)
    if (std::strcmp(kFieldClassTypes[i]->name(), type.name()) == 0) {
      kind = static_cast<FieldClass>(i);
      return true;
    }
  return false;
}

}  // namespace kiv

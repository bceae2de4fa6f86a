/*
 * Implements the float and double field types: setup, comparison, text parsing and printing, and
 * the Avro scheme. Both parse methods hand Convert to the shared parsing helpers of the base
 * class, and both Print overloads end in print, which formats through FormatText into a stack
 * buffer.
 */
#include "common/types/classes/floating_type_traits.h"

#include <cstdio>
#include <memory>

#include "common/generators/floating_point_generator.h"
#include "common/runtime/convert.h"
#include "common/runtime/float_widening.h"

namespace kiv {

template <typename T>
FloatingPointTypeTraits<T>::FloatingPointTypeTraits(const std::string& name)
    : PrimitiveTypeTraits<T, T>(name, kTypeWord) {}

template <typename T>
void FloatingPointTypeTraits<T>::Prepare() {
  TypeTraits::Prepare();
  this->fixedSize = sizeof(T);
  this->objectSize = sizeof(T);
  this->objectAlignment = alignof(T);
  this->generator = std::make_unique<FloatingPointGenerator<T>>(this->nullable);
}

template <typename T>
bool FloatingPointTypeTraits<T>::MemoryEqual(const TypeTraits& other) const {
  // The class adds no parameters of its own, so the same exact class and an equal base part are
  // enough.
  return typeid(other) == typeid(*this) && TypeTraits::MemoryEqual(other);
}

template <typename T>
bool FloatingPointTypeTraits<T>::Convert(const std::string& token, T& value, std::size_t& used) {
  return __detail::convert::parse<T>(token, value, used);
}

template <typename T>
const int& FloatingPointTypeTraits<T>::Parse(IDataInput& input, unsigned long& size,
                                             bool& isNull) {
  // Convert is static and needs nothing from the field, so it can be passed as a plain function
  // pointer.
  return this->parseWith(input, size, isNull, &Convert);
}

template <typename T>
const int& FloatingPointTypeTraits<T>::ParseFixedSize(IDataInput& input, void*& dst) {
  return this->parseFixedWith(input, dst, &Convert);
}

template <typename T>
int FloatingPointTypeTraits<T>::Print(FILE* out) {
  return print(out, this->current);
}

template <typename T>
int FloatingPointTypeTraits<T>::Print(FILE* out, const void*& cursor, unsigned long /*size*/,
                                      bool withNullFlag) {
  return print(out, this->getDataAndAdvance(cursor, sizeof(T), withNullFlag));
}

template <typename T>
int FloatingPointTypeTraits<T>::print(FILE* out, const void* value) {
  if (value == nullptr) return this->printNull(out);
  char text[kTextMax];
  return this->printText(out, text, FormatText(this->load(value), text));
}

template <typename T>
std::size_t FloatingPointTypeTraits<T>::FormatText(T v, char* out) {
  // The longest finite double, such as -1.7976931348623157e+308, takes 24 characters. The text
  // therefore fits kTextMax uncut, and the snprintf result is its true length.
  const int n = std::snprintf(out, kTextMax, sizeof(T) == 4 ? "%.9g" : "%.17g", ToDouble(v));
  // A negative result means a formatting error and becomes length 0, as casting it to size_t would
  // give a huge length.
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

template <typename T>
std::string FloatingPointTypeTraits<T>::GetAvroScheme() const {
  return this->AvroFieldScheme(std::is_same_v<T, float> ? "\"float\"" : "\"double\"");
}

template class internal::ValueTypeTraits<float, float>;
template class internal::ValueTypeTraits<double, double>;
template class FloatingPointTypeTraits<float>;
template class FloatingPointTypeTraits<double>;

}  // namespace kiv

/*
 * Gives the ten integer field types their text form, record sizes, default generator and Avro
 * schema entry. Parse and ParseFixedSize hand Convert to the text frames of the base class, which
 * read the token, deal with NULL and store the value. Both Print overloads end in print, which
 * turns the bytes into digits through FormatText. The template bodies are visible only here, so
 * other sources link against the explicit instantiations at the end.
 */
#include "common/runtime/string_helpers.h"
#include "common/types/classes/integral_type_traits.h"

#include <limits>
#include <memory>
#include <utility>

#include "common/generators/integral_generator.h"
#include "common/runtime/convert.h"
#include "common/types/text/numeric_text.h"

namespace kiv {

template <typename T>
IntegralTypeTraits<T>::IntegralTypeTraits(const std::string& name)
    : PrimitiveTypeTraits<T, T>(name, kTypeWord) {}

template <typename T>
std::optional<IntegralVariant> IntegralTypeTraits<T>::AsIntegral() {
  // The alternative is picked by position, so the order of IntegralKind must match that of
  // IntegralVariant: for int, kKind is 4 and alternative 4 must take this pointer.
  return IntegralVariant(std::in_place_index<static_cast<std::size_t>(kKind)>, this);
}

template <typename T>
std::optional<ConstIntegralVariant> IntegralTypeTraits<T>::AsIntegral() const {
  return ConstIntegralVariant(std::in_place_index<static_cast<std::size_t>(kKind)>, this);
}

template <typename T>
void IntegralTypeTraits<T>::Prepare() {
  TypeTraits::Prepare();
  this->fixedSize = sizeof(T);
  this->objectSize = sizeof(T);
  this->objectAlignment = alignof(T);
  constexpr T lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
  this->generator = std::make_unique<IntegralGenerator<T>>(this->nullable, lo, hi, lo, hi);
}

template <typename T>
bool IntegralTypeTraits<T>::MemoryEqual(const TypeTraits& other) const {
  // typeid asks for the very same dynamic class, where the dynamic_cast in ValueTypeTraits would
  // also accept a derived one.
  return typeid(other) == typeid(*this) && TypeTraits::MemoryEqual(other);
}

template <typename T>
bool IntegralTypeTraits<T>::Convert(const std::string& token, T& value, std::size_t& used) {
  return __detail::convert::parse<T>(token, value, used);
}

template <typename T>
const int& IntegralTypeTraits<T>::Parse(IDataInput& input, unsigned long& size, bool& isNull) {
  // The frame stores the value only after Convert succeeds, so a failed token gives status 2 and
  // leaves the stored number unchanged.
  return this->parseWith(input, size, isNull, &Convert);
}

template <typename T>
const int& IntegralTypeTraits<T>::ParseFixedSize(IDataInput& input, void*& dst) {
  // On success dst moves on by sizeof(T); a null token sets it to nullptr instead.
  return this->parseFixedWith(input, dst, &Convert);
}

template <typename T>
int IntegralTypeTraits<T>::Print(FILE* out) {
  return print(out, this->current);
}

template <typename T>
int IntegralTypeTraits<T>::Print(FILE* out, const void*& cursor, unsigned long /*size*/,
                                 bool withNullFlag) {
  return print(out, this->getDataAndAdvance(cursor, sizeof(T), withNullFlag));
}

template <typename T>
int IntegralTypeTraits<T>::print(FILE* out, const void* value) {
  if (value == nullptr) return this->printNull(out);
  char text[internal::kIntegerTextMax];
  // load copies the bytes, so value needs no alignment, and the length is passed along, so text
  // needs no terminating zero.
  return this->printText(out, text, FormatText(this->load(value), text));
}

template <typename T>
std::size_t IntegralTypeTraits<T>::FormatText(T v, char* out) {
  using U = std::make_unsigned_t<T>;
  const bool negative = v < 0;
  // Magnitude in the unsigned type, also for the most negative value.
  const U magnitude = negative ? static_cast<U>(U(0) - static_cast<U>(v)) : static_cast<U>(v);
  // For signed char -128 the unsigned cast gives 128, 0 - 128 is -128 in int, and the cast back
  // gives magnitude 128.
  return internal::FormatInteger(out, magnitude, negative);
}

template <typename T>
std::string IntegralTypeTraits<T>::GetAvroScheme() const {
  // Avro int is 32 bits signed, so it holds ushort's 65535; uint reaches 4294967295 and needs
  // long.
  if constexpr (sizeof(T) <= 2 || std::is_same_v<T, int>) {
    return this->AvroFieldScheme("\"int\"");
  } else if constexpr (std::is_same_v<T, unsigned int> || std::is_same_v<T, long>) {
    return this->AvroFieldScheme("\"long\"");
  } else {
    // No Avro integer holds the full range of ulong or the 128-bit types, so they become 8 or 16
    // raw bytes.
    return this->AvroFieldScheme(
        FormatString("{\"name\": \"kiv_integral_%s\", \"type\": \"fixed\", \"size\": %lu}",
                     this->GetAvroName().c_str(), static_cast<unsigned long>(sizeof(T))));
  }
}

// Instantiating a derived class does not instantiate its base's members, so the bases are listed
// too; both lists pair with the extern declarations in the header.
template class internal::ValueTypeTraits<signed char, signed char>;
template class internal::ValueTypeTraits<unsigned char, unsigned char>;
template class internal::ValueTypeTraits<short, short>;
template class internal::ValueTypeTraits<unsigned short, unsigned short>;
template class internal::ValueTypeTraits<int, int>;
template class internal::ValueTypeTraits<unsigned int, unsigned int>;
template class internal::ValueTypeTraits<long, long>;
template class internal::ValueTypeTraits<unsigned long, unsigned long>;
template class internal::ValueTypeTraits<__int128, __int128>;
template class internal::ValueTypeTraits<unsigned __int128, unsigned __int128>;

template class IntegralTypeTraits<signed char>;
template class IntegralTypeTraits<unsigned char>;
template class IntegralTypeTraits<short>;
template class IntegralTypeTraits<unsigned short>;
template class IntegralTypeTraits<int>;
template class IntegralTypeTraits<unsigned int>;
template class IntegralTypeTraits<long>;
template class IntegralTypeTraits<unsigned long>;
template class IntegralTypeTraits<__int128>;
template class IntegralTypeTraits<unsigned __int128>;

}  // namespace kiv

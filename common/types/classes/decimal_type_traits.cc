/*
 * Implements the decimal field type over a 128-bit unscaled integer: text, the binary record
 * stream, the Avro scheme and conversion from decimal objects. Parsing goes through convert,
 * printing through FormatText, binary reads through readBinary and binary writes through
 * writeValue; the public overloads around them locate the value and move the cursor. Read points
 * current at the field's own value, or makes it null for NULL, and the cursorless Print and Write
 * take their data from there.
 */
#include "common/runtime/string_helpers.h"
#include "common/types/classes/decimal_type_traits.h"

#include <cstring>
#include <memory>

#include "common/generators/decimal_generator.h"
#include "common/types/text/numeric_text.h"
#include "common/runtime/type_traits_options.h"

namespace kiv {

template <typename S, typename L, typename T>
DecimalTypeTraits<S, L, T>::DecimalTypeTraits(const std::string& name)
    : PrimitiveTypeTraits<S, T>(name, "decimal") {}

template <typename S, typename L, typename T>
std::string DecimalTypeTraits<S, L, T>::GetTypeDesc() const {
  return this->typeName + "(" + std::to_string(precision) + "," + std::to_string(scale) + ")";
}

template <typename S, typename L, typename T>
void DecimalTypeTraits<S, L, T>::Prepare() {
  TypeTraits::Prepare();
  this->fixedSize = sizeof(S);
  this->objectSize = sizeof(T);
  this->objectAlignment = alignof(T);
  this->generator = std::make_unique<DecimalGenerator<S, DecimalTypeTraits>>(this->nullable, *this);
}

template <typename S, typename L, typename T>
bool DecimalTypeTraits<S, L, T>::MemoryEqual(const TypeTraits& other) const {
  // The exact classes are compared first, which makes the downcast below valid. The separators
  // take no part, so fields that differ just in their text form can be equal.
  if (typeid(other) != typeid(*this) || !TypeTraits::MemoryEqual(other)) return false;
  const auto& o = static_cast<const DecimalTypeTraits&>(other);
  return o.precision == precision && o.scale == scale;
}

template <typename S, typename L, typename T>
char DecimalTypeTraits<S, L, T>::resolvedDecimalSeparator() const {
  if (decimalSeparator != 0) return decimalSeparator;
  return g_TypeTraitsOptions != nullptr ? g_TypeTraitsOptions->decimalSeparator : '.';
}

template <typename S, typename L, typename T>
char DecimalTypeTraits<S, L, T>::resolvedThousandsSeparator() const {
  // An empty optional means no grouping whatever the process options say. An engaged NUL falls
  // through to those options and ends as 0, again no grouping, when there are none.
  if (!thousandsSeparator) return 0;
  if (*thousandsSeparator != 0) return *thousandsSeparator;
  return g_TypeTraitsOptions != nullptr ? g_TypeTraitsOptions->thousandsSeparator : 0;
}

template <typename S, typename L, typename T>
bool DecimalTypeTraits<S, L, T>::convert(const std::string& token, S& v) const {
  return __detail::ParseDecimalText(std::string_view(token), precision, scale, v,
                                    decimalSeparator, thousandsSeparator);
}

template <typename S, typename L, typename T>
const int& DecimalTypeTraits<S, L, T>::Parse(IDataInput& input, unsigned long& size,
                                             bool& isNull) {
  return this->parseWith(input, size, isNull, [this](const std::string& t, S& v, std::size_t&) {
    return convert(t, v);
  });
}

template <typename S, typename L, typename T>
const int& DecimalTypeTraits<S, L, T>::ParseFixedSize(IDataInput& input, void*& dst) {
  return this->parseFixedWith(
      input, dst, [this](const std::string& t, S& v, std::size_t&) { return convert(t, v); });
}

template <typename S, typename L, typename T>
std::size_t DecimalTypeTraits<S, L, T>::FormatText(S unscaled, char* out) const {
  const bool negative = unscaled < 0;
  // Negating in unsigned arithmetic also works for the smallest 128-bit value, whose magnitude
  // 2^127 has no signed counterpart.
  const unsigned __int128 magnitude =
      negative ? static_cast<unsigned __int128>(0) - static_cast<unsigned __int128>(unscaled)
               : static_cast<unsigned __int128>(unscaled);
  // All digits, with leading zeros up to one integer digit and the fraction.
  char digits[2 * internal::kIntegerTextMax];
  std::size_t n = internal::FormatInteger(digits, magnitude, false);
  const std::size_t s = scale < 38 ? scale : 38;
  // Pads on the left so that an integer digit always precedes the fraction. For unscaled -5 at
  // scale 2, the single digit moves two places and becomes 005, printed as -0.05. Source and
  // target can overlap, hence memmove.
  if (n < s + 1) {
    std::memmove(digits + (s + 1 - n), digits, n);
    std::memset(digits, '0', s + 1 - n);
    n = s + 1;
  }
  const std::size_t integerDigits = n - s;
  const char thousands = resolvedThousandsSeparator();
  std::size_t k = 0;
  if (negative) out[k++] = '-';
  for (std::size_t i = 0; i < integerDigits; ++i) {
    out[k++] = digits[i];
    const std::size_t rest = integerDigits - 1 - i;
    // A separator follows a digit when the integer digits still to come are a non-zero multiple of
    // three: 12345 breaks after the 2. Testing rest against 0 keeps a separator from landing right
    // before the fraction.
    if (thousands != 0 && rest != 0 && rest % 3 == 0) out[k++] = thousands;
  }
  if (s > 0) {
    out[k++] = resolvedDecimalSeparator();
    std::memcpy(out + k, digits + integerDigits, s);
    k += s;
  }
  return k;
}

template <typename S, typename L, typename T>
int DecimalTypeTraits<S, L, T>::print(FILE* out, const void* value) {
  if (value == nullptr) return this->printNull(out);
  char text[kTextMax];
  return this->printText(out, text, FormatText(this->load(value), text));
}

template <typename S, typename L, typename T>
int DecimalTypeTraits<S, L, T>::Print(FILE* out) {
  return print(out, this->current);
}

template <typename S, typename L, typename T>
int DecimalTypeTraits<S, L, T>::Print(FILE* out, const void*& cursor, unsigned long /*size*/,
                                      bool withNullFlag) {
  return print(out, this->getDataAndAdvance(cursor, sizeof(S), withNullFlag));
}

template <typename S, typename L, typename T>
const int& DecimalTypeTraits<S, L, T>::readBinary(IDataInput& input, void*& dst) {
  int& status = this->status;
  if (this->nullable) {
    bool flagNull;
    if (!this->readNullFlag(input, flagNull)) return status;
    if (flagNull) {
      dst = nullptr;
      status = 0;
      return status;
    }
  }
  S v;
  // With 18 digits the largest magnitude, 10^18 - 1, fits a signed 64-bit integer, while 19 digits
  // can exceed it. writeValue uses the same limit, and the two must change together.
  if (precision < 19) {
    L shortForm;
    if (const int r = input.Read(&shortForm, sizeof shortForm); r != 0) {
      status = this->nullable ? 2 : r;
      return status;
    }
    v = shortForm;
  } else if (const int r = input.Read(&v, sizeof v); r != 0) {
    status = this->nullable ? 2 : r;
    return status;
  }
  std::memcpy(dst, static_cast<const void*>(&v), sizeof v);
  status = 0;
  return status;
}

template <typename S, typename L, typename T>
const int& DecimalTypeTraits<S, L, T>::Read(IDataInput& input, unsigned long& size,
                                            bool& isNull) {
  if (isNull && this->nullable) ++size;
  this->current = &this->value;
  void* dst = &this->value;
  // After a failed read isNull keeps the caller's value and current still points at value, so the
  // status has to be checked before either is used.
  if (readBinary(input, dst) != 0) return this->status;
  if (dst == nullptr) {
    this->current = nullptr;
    isNull = true;
    return this->status;
  }
  size += sizeof(S);
  isNull = false;
  return this->status;
}

template <typename S, typename L, typename T>
const int& DecimalTypeTraits<S, L, T>::ReadFixedSize(IDataInput& input, void*& dst) {
  // The cursor moves one 16-byte slot past a stored value. It stays put on failure and is null
  // after a NULL, so the caller must keep its own position to go on.
  if (readBinary(input, dst) == 0 && dst != nullptr) dst = static_cast<char*>(dst) + sizeof(S);
  return this->status;
}

template <typename S, typename L, typename T>
int DecimalTypeTraits<S, L, T>::writeValue(BufferedFileOutput& out, const void* data) const {
  // The flag goes out before the value, the order readBinary expects. A NULL is complete with its
  // flag and returns 1, the same as a written value; 0 means the output failed.
  switch (this->writeNullFlag(out, data == nullptr)) {
    case TypeTraits::FlagWrite::Failed:
      return 0;
    case TypeTraits::FlagWrite::Null:
      return 1;
    case TypeTraits::FlagWrite::Value:
      break;
  }
  const S v = this->load(data);
  if (precision < 19) return out.Put(static_cast<L>(v)) ? 1 : 0;
  return out.Put(v) ? 1 : 0;
}

template <typename S, typename L, typename T>
int DecimalTypeTraits<S, L, T>::Write(BufferedFileOutput& out) {
  return writeValue(out, this->current);
}

template <typename S, typename L, typename T>
int DecimalTypeTraits<S, L, T>::Write(BufferedFileOutput& out, const void*& cursor,
                                      unsigned long /*size*/, bool withNullFlag) const {
  return writeValue(out, this->getDataAndAdvance(cursor, sizeof(S), withNullFlag));
}

template <typename S, typename L, typename T>
std::string DecimalTypeTraits<S, L, T>::GetAvroScheme() const {
  return this->AvroFieldScheme(FormatString(
      "{\"name\": \"kiv_decimal_%s\", \"type\": \"fixed\", \"size\": %lu, \"logicalType\": "
      "\"decimal\", \"precision\": %d, \"scale\": %d}",
      this->GetAvroName().c_str(), precision < 19 ? 8ul : 16ul, int(precision), int(scale)));
}

template <typename S, typename L, typename T>
bool DecimalTypeTraits<S, L, T>::fromObject(const T& object, S& record) const {
  record = object.get_internal(static_cast<signed char>(precision), static_cast<signed char>(scale));
  const int own = object.get_scale();
  S v = object.get_value();
  // Rescales a scratch copy for the range check; record is already set. At field scale 2, 123456
  // with scale 4 is divided by 100 to 1234, cut toward zero, and 5 with scale 0 becomes 500. An
  // overflowing product exceeds 10^38, so it could not fit a precision of up to 38 either.
  if (own >= scale) {
    v /= decimalPow10[own - scale];
  } else if (__builtin_mul_overflow(v, decimalPow10[scale - own], &v)) {
    return false;
  }
  return v < decimalPow10[precision] && v > -decimalPow10[precision];
}

// These stand last because an explicit instantiation covers only the members defined before it.
// The extern declarations in the header rely on them.
template class internal::ValueTypeTraits<__int128, decimal>;
template class DecimalTypeTraits<__int128, long, decimal>;

}  // namespace kiv

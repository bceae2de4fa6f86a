/*
 * Converts date-time values between text and a record of epoch seconds, nanoseconds and, in one of
 * the two variants, a UTC offset. The members that read an input or print to a file fetch the
 * effective pattern and hand it to static conversions, which know nothing of the field. Prepare
 * has to run before the sizes, the Teradata precision or the generator are used, and again after
 * the format changes.
 */
#include "common/types/classes/timestamp_type_traits.h"

#include <memory>

#include "common/generators/date_generator.h"
#include "common/runtime/temporal/temporal_text.h"

namespace kiv {

template <bool O, typename T>
TimeStampTypeTraits<O, T>::TimeStampTypeTraits(const std::string& name)
    : ClassTypeTraits<Record, T>(name, kTypeWord) {}

template <bool O, typename T>
const std::string& TimeStampTypeTraits<O, T>::Pattern() const {
  return format ? format->format : internal::DefaultTimeStampPattern();
}

template <bool O, typename T>
std::string TimeStampTypeTraits<O, T>::GetTypeDesc() const {
  return this->typeName + "(" + Pattern() + ")";
}

template <bool O, typename T>
TimeStampType* TimeStampTypeTraits<O, T>::AsTimeStamp() {
  if constexpr (!O) return this;
  else return nullptr;
}
template <bool O, typename T>
const TimeStampType* TimeStampTypeTraits<O, T>::AsTimeStamp() const {
  if constexpr (!O) return this;
  else return nullptr;
}
template <bool O, typename T>
TimeStampOffsetType* TimeStampTypeTraits<O, T>::AsTimeStampOffset() {
  if constexpr (O) return this;
  else return nullptr;
}
template <bool O, typename T>
const TimeStampOffsetType* TimeStampTypeTraits<O, T>::AsTimeStampOffset() const {
  if constexpr (O) return this;
  else return nullptr;
}

template <bool O, typename T>
void TimeStampTypeTraits<O, T>::Prepare() {
  TypeTraits::Prepare();
  this->fixedSize = sizeof(Record);
  this->objectSize = sizeof(T);
  this->objectAlignment = alignof(T);
  std::optional<std::uint8_t> digits;
  if (format)
    digits = format->precision;
  else if (g_TypeTraitsOptions != nullptr)
    digits = g_TypeTraitsOptions->timeStampFormat.precision;
  // The precision is capped at 6: a format with 3 digits gives 3, one with 9 gives 6, and no known
  // precision gives 6 as well. A field format without a precision does not fall back to that of
  // the process default.
  teradataPrecision = digits && *digits < 6 ? *digits : 6;
  this->generator = std::make_unique<TimeStampGenerator<TimeStampTypeTraits>>(
      this->nullable, *this, date(1970, 1, 1), date(2199, 12, 31));
}

template <bool O, typename T>
bool TimeStampTypeTraits<O, T>::MemoryEqual(const TypeTraits& other) const {
  // Size and nullability alone would also match an unrelated type of equal length, so the exact
  // dynamic type is compared first.
  return typeid(other) == typeid(*this) && TypeTraits::MemoryEqual(other);
}

template <bool O, typename T>
bool TimeStampTypeTraits<O, T>::Parse(const std::string& text, const std::string& pattern,
                                      Record& value, std::size_t& used) {
  // A failed parse leaves used as it was. On success the count comes from the text alone, since
  // nothing but white space at the end can remain unread.
  if (!Parse(text, pattern, value)) return false;
  used = internal::SpaceTrimmedLength(text);
  return true;
}

template <bool O, typename T>
bool TimeStampTypeTraits<O, T>::Parse(const std::string& text, const std::string& pattern,
                                      Record& value) {
  // The parts are read into locals first so that a failure leaves value untouched. The offset
  // starts at 0 for text that has none, and the variant without offset passes a null pointer
  // instead.
  std::int64_t seconds;
  std::uint32_t nanoseconds;
  std::int32_t offset = 0;
  if (!internal::ParseTimeStamp(text, pattern, seconds, nanoseconds, O ? &offset : nullptr))
    return false;
  value.seconds = seconds;
  value.nanoseconds = nanoseconds;
  if constexpr (O) value.offset = offset;
  return true;
}

template <bool O, typename T>
void TimeStampTypeTraits<O, T>::Print(const Record& value, const std::string& pattern,
                                      std::string& out) {
  if constexpr (O)
    internal::PrintTimeStamp(value.seconds, value.nanoseconds, value.offset, pattern, out);
  else
    internal::PrintTimeStamp(value.seconds, value.nanoseconds, pattern, out);
}

template <bool O, typename T>
std::string TimeStampTypeTraits<O, T>::Print(const Record& value, const std::string& pattern) {
  std::string out;
  Print(value, pattern, out);
  return out;
}

template <bool O, typename T>
const int& TimeStampTypeTraits<O, T>::Parse(IDataInput& input, unsigned long& size,
                                            bool& isNull) {
  return this->parseWith(input, size, isNull,
                         [this](const std::string& t, Record& v, std::size_t& used) {
                           return Parse(t, Pattern(), v, used);
                         });
}

template <bool O, typename T>
const int& TimeStampTypeTraits<O, T>::ParseFixedSize(IDataInput& input, void*& dst) {
  return this->parseFixedWith(input, dst,
                              [this](const std::string& t, Record& v, std::size_t& used) {
                                return Parse(t, Pattern(), v, used);
                              });
}

template <bool O, typename T>
int TimeStampTypeTraits<O, T>::print(FILE* out, const void* value) {
  if (value == nullptr) return this->printNull(out);
  // One buffer per thread keeps its capacity from record to record. Print replaces its content, so
  // no pointer into it may be kept beyond the next call.
  thread_local std::string text;
  Print(this->load(value), Pattern(), text);
  return this->printText(out, text.data(), text.size());
}

template <bool O, typename T>
int TimeStampTypeTraits<O, T>::Print(FILE* out) {
  return print(out, this->current);
}

template <bool O, typename T>
int TimeStampTypeTraits<O, T>::Print(FILE* out, const void*& cursor, unsigned long /*size*/,
                                     bool withNullFlag) {
  // The passed size is ignored because the record form has a fixed length, sizeof(Record).
  return print(out, this->getDataAndAdvance(cursor, sizeof(Record), withNullFlag));
}

template <bool WithOffset, typename T>
std::string TimeStampTypeTraits<WithOffset, T>::GetAvroScheme() const {
  // Both variants declare the same microsecond type, so the scheme has no place for the stored
  // offset or for fraction digits beyond the sixth.
  return this->AvroFieldScheme("{\"type\": \"long\", \"logicalType\": \"timestamp-micros\"}");
}

template class internal::ValueTypeTraits<TimeStamp, timestamp>;
template class internal::ValueTypeTraits<TimeStampOffset, timestamp>;
template class TimeStampTypeTraits<false, timestamp>;
template class TimeStampTypeTraits<true, timestamp>;

}  // namespace kiv

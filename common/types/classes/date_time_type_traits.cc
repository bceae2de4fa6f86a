/*
 * Turns datetime text into a signed count of epoch seconds and back, and sets up the field type.
 * Both parse entry points hand the base class a callback that runs ParseText with the pattern in
 * force at that moment. Both Print overloads end in print, which loads the value and formats it
 * through FormatText.
 */
#include "common/types/classes/date_time_type_traits.h"

#include <ctime>
#include <memory>

#include "common/generators/date_generator.h"
#include "common/runtime/temporal/temporal_text.h"
#include "timezone/civil_time.h"

namespace kiv {

template <typename T>
DateTimeTypeTraits<T>::DateTimeTypeTraits(const std::string& name)
    : PrimitiveTypeTraits<long, T>(name, "datetime") {}

template <typename T>
const std::string& DateTimeTypeTraits<T>::Pattern() const {
  return format ? *format : internal::DefaultDateTimePattern();
}

template <typename T>
std::string DateTimeTypeTraits<T>::GetTypeDesc() const {
  return this->typeName + "(" + Pattern() + ")";
}

template <typename T>
void DateTimeTypeTraits<T>::Prepare() {
  TypeTraits::Prepare();
  // The record form is one long, while objectSize and objectAlignment describe T, the class used
  // in object mode; the two sizes are independent.
  this->fixedSize = sizeof(long);
  this->objectSize = sizeof(T);
  this->objectAlignment = alignof(T);
  this->generator = std::make_unique<DateTimeGenerator<long, DateTimeTypeTraits>>(
      this->nullable, *this, date(1970, 1, 1), date(2199, 12, 31));
}

template <typename T>
bool DateTimeTypeTraits<T>::MemoryEqual(const TypeTraits& other) const {
  // The exact dynamic type must match before the base comparison runs, so a field of another type
  // never counts as equal.
  return typeid(other) == typeid(*this) && TypeTraits::MemoryEqual(other);
}

template <typename T>
bool DateTimeTypeTraits<T>::ParseText(const std::string& text, const std::string& pattern,
                                      long& seconds) {
  std::size_t used;
  return ParseText(text, pattern, seconds, used);
}

template <typename T>
bool DateTimeTypeTraits<T>::ParseText(const std::string& text, const std::string& pattern,
                                      long& seconds, std::size_t& used) {
  // Zeroed because strptime sets only the fields that its pattern names; the others would
  // otherwise be read uninitialised below.
  std::tm tm{};
  const char* end = strptime(text.c_str(), pattern.c_str(), &tm);
  if (end == nullptr) return false;
  used = static_cast<std::size_t>(end - text.c_str());
  // The fields as UTC, normalised the way timegm does, without its -1
  // ambiguity.
  const cctz::civil_second cs(tm.tm_year + 1900L, tm.tm_mon + 1L, tm.tm_mday, tm.tm_hour,
                              tm.tm_min, tm.tm_sec);
  // The difference is in seconds: 1970-01-02 00:00:01 gives 86401 and 1969-12-31 23:59:59 gives
  // -1, a valid value because failure is reported by the bool alone.
  seconds = cs - cctz::civil_second(1970);
  return true;
}

template <typename T>
std::size_t DateTimeTypeTraits<T>::FormatText(long seconds, const std::string& pattern,
                                              char* out, std::size_t size) {
  const std::time_t t = seconds;
  std::tm tm{};
  if (gmtime_r(&t, &tm) == nullptr) return 0;
  // Yields 0 when the text and its terminator do not fit; out then has unspecified contents, so a
  // caller must go by the returned length.
  return std::strftime(out, size, pattern.c_str(), &tm);
}

template <typename T>
const int& DateTimeTypeTraits<T>::Parse(IDataInput& input, unsigned long& size, bool& isNull) {
  return this->parseWith(input, size, isNull,
                         [this](const std::string& t, long& v, std::size_t& used) {
                           return ParseText(t, Pattern(), v, used);
                         });
}

template <typename T>
const int& DateTimeTypeTraits<T>::ParseFixedSize(IDataInput& input, void*& dst) {
  return this->parseFixedWith(input, dst, [this](const std::string& t, long& v, std::size_t& used) {
    return ParseText(t, Pattern(), v, used);
  });
}

template <typename T>
int DateTimeTypeTraits<T>::print(FILE* out, const void* value) {
  if (value == nullptr) return this->printNull(out);
  // One buffer per thread keeps parallel prints from overwriting each other's text.
  thread_local char text[512];
  return this->printText(out, text, FormatText(this->load(value), Pattern(), text, sizeof text));
}

template <typename T>
int DateTimeTypeTraits<T>::Print(FILE* out) {
  return print(out, this->current);
}

template <typename T>
int DateTimeTypeTraits<T>::Print(FILE* out, const void*& cursor, unsigned long /*size*/,
                                 bool withNullFlag) {
  return print(out, this->getDataAndAdvance(cursor, sizeof(long), withNullFlag));
}

template <typename T>
std::string DateTimeTypeTraits<T>::GetAvroScheme() const {
  // The schema counts milliseconds but the record holds seconds, so 5 in the record corresponds to
  // 5000 in Avro.
  return this->AvroFieldScheme("{\"type\": \"long\", \"logicalType\": \"timestamp-millis\"}");
}

// The header declares these instantiations extern, so code that includes it links to the ones made
// here.
template class internal::ValueTypeTraits<long, datetime>;
template class DateTimeTypeTraits<datetime>;

}  // namespace kiv

/*
 * Converts date text to a packed year, month and day word and back, and sets up the field type.
 * Parse and ParseFixedSize pass the base class a callback around ParseText, which tries a direct
 * ISO reader before strptime. Printing unpacks the word in FormatText, which also derives the
 * weekday and day of the year. The pattern is fetched anew for each value.
 */
#include "common/types/classes/date_type_traits.h"

#include <ctime>
#include <memory>

#include "common/generators/date_generator.h"
#include "common/runtime/temporal/libc_text.h"
#include "common/runtime/temporal/temporal_text.h"
#include "timezone/civil_time.h"

namespace kiv {

template <typename T>
DateTypeTraits<T>::DateTypeTraits(const std::string& name)
    : PrimitiveTypeTraits<unsigned int, T>(name, "date") {}

template <typename T>
const std::string& DateTypeTraits<T>::Pattern() const {
  return format ? *format : internal::DefaultDatePattern();
}

template <typename T>
std::string DateTypeTraits<T>::GetTypeDesc() const {
  return this->typeName + "(" + Pattern() + ")";
}

template <typename T>
void DateTypeTraits<T>::Prepare() {
  TypeTraits::Prepare();
  // Size of the packed word, not of T; Print steps over a stored value by this same width.
  this->fixedSize = sizeof(Date);
  this->objectSize = sizeof(T);
  this->objectAlignment = alignof(T);
  this->generator = std::make_unique<DateGenerator<Date, DateTypeTraits>>(
      this->nullable, *this, date(1970, 1, 1), date(2199, 12, 31));
}

template <typename T>
bool DateTypeTraits<T>::MemoryEqual(const TypeTraits& other) const {
  return typeid(other) == typeid(*this) && TypeTraits::MemoryEqual(other);
}

template <typename T>
bool DateTypeTraits<T>::ParseText(const std::string& text, const std::string& pattern,
                                  Date& value) {
  std::size_t used;
  return ParseText(text, pattern, value, used);
}

template <typename T>
bool DateTypeTraits<T>::ParseText(const std::string& text, const std::string& pattern, Date& value,
                                  std::size_t& used) {
  // Shortcut for ISO patterns that avoids strptime. A text that ParseIsoDate turns down is not yet
  // a failure: it falls through to strptime below.
  if (internal::IsIsoDatePattern(pattern.c_str())) {
    long y, m, d;
    if (internal::ParseIsoDate(text, y, m, d)) {
      value = Pack(static_cast<unsigned>(y), static_cast<unsigned>(m), static_cast<unsigned>(d));
      // The shortcut reports the whole text as taken, so nothing counts as ignored.
      used = text.size();
      return true;
    }
  }
  // A field the pattern does not name stays 0 and is packed that way: 2024-05 read with %Y-%m gets
  // day 0.
  std::tm tm{};
  const char* end = strptime(text.c_str(), pattern.c_str(), &tm);
  if (end == nullptr) return false;
  const long year = tm.tm_year + 1900L;
  // The year has only 16 bits in the word; 65536 shifted left by 16 would wrap to year 0, so it is
  // refused before packing.
  if (year < 0 || year > 0xFFFF) return false;
  // tm_mon counts from 0, the packed month from 1: 2024-05-06 arrives as tm_mon 4 and becomes
  // 0x07E80506.
  value = Pack(static_cast<unsigned>(year), static_cast<unsigned>(tm.tm_mon + 1),
               static_cast<unsigned>(tm.tm_mday));
  used = static_cast<std::size_t>(end - text.c_str());
  return true;
}

template <typename T>
std::size_t DateTypeTraits<T>::FormatText(Date value, const std::string& pattern, char* out,
                                          std::size_t size) {
  std::tm tm{};
  const unsigned year = Year(value), month = Month(value), day = Day(value);
  tm.tm_year = static_cast<int>(year) - 1900;
  tm.tm_mon = static_cast<int>(month) - 1;
  tm.tm_mday = static_cast<int>(day);
  // For a month outside 1 to 12 the weekday and day of the year stay 0, so %j prints 001.
  if (month >= 1 && month <= 12) {
    // Weekday and day of the year of the (normalised) date, for %a, %j and
    // the like.
    const cctz::civil_day cd(year, month, day);
    // cctz numbers Monday 0 to Sunday 6, struct tm Sunday 0 to Saturday 6. Monday 2024-05-06 gives
    // (0 + 1) % 7 = 1, and a Sunday gives (6 + 1) % 7 = 0.
    tm.tm_wday = (static_cast<int>(cctz::get_weekday(cd)) + 1) % 7;
    // get_yearday starts at 1 and tm_yday at 0: 2024-05-06 is day 127 and is stored as 126.
    tm.tm_yday = cctz::get_yearday(cd) - 1;
  }
  return std::strftime(out, size, pattern.c_str(), &tm);
}

template <typename T>
const int& DateTypeTraits<T>::Parse(IDataInput& input, unsigned long& size, bool& isNull) {
  return this->parseWith(input, size, isNull,
                         [this](const std::string& t, Date& v, std::size_t& used) {
                           return ParseText(t, Pattern(), v, used);
                         });
}

template <typename T>
const int& DateTypeTraits<T>::ParseFixedSize(IDataInput& input, void*& dst) {
  return this->parseFixedWith(input, dst, [this](const std::string& t, Date& v, std::size_t& used) {
    return ParseText(t, Pattern(), v, used);
  });
}

template <typename T>
int DateTypeTraits<T>::print(FILE* out, const void* value) {
  // NULL is handled first because load needs a value to read.
  if (value == nullptr) return this->printNull(out);
  thread_local char text[512];
  return this->printText(out, text, FormatText(this->load(value), Pattern(), text, sizeof text));
}

template <typename T>
int DateTypeTraits<T>::Print(FILE* out) {
  return print(out, this->current);
}

template <typename T>
int DateTypeTraits<T>::Print(FILE* out, const void*& cursor, unsigned long /*size*/,
                             bool withNullFlag) {
  return print(out, this->getDataAndAdvance(cursor, sizeof(Date), withNullFlag));
}

template <typename T>
std::string DateTypeTraits<T>::GetAvroScheme() const {
  // Avro's date is a day count since 1970-01-01, not the packed word: 2024-05-06 is 19849 there,
  // so the two forms need a conversion.
  return this->AvroFieldScheme("{\"type\": \"int\", \"logicalType\": \"date\"}");
}

template class internal::ValueTypeTraits<unsigned int, date>;
template class DateTypeTraits<date>;

}  // namespace kiv

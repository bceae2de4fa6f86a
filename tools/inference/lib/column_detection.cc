/*
 * Decides whether one column of sampled text rows can have a given field type, and creates that
 * field if so. Each detector passes a test to everyValue, directly or once per candidate format
 * through firstFormat, and returns nullptr when the column does not fit. No state is kept between
 * calls, so the caller sets the preference by the order in which it asks: a column that passes as
 * int also passes as long. The decimal and floating point detectors gather digit counts while the
 * values are tested and make their final choice afterwards.
 */
#include "tools/inference/lib/column_detection.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>

#include "common/types/classes/date_time_type_traits.h"
#include "common/types/classes/date_type_traits.h"
#include "common/types/classes/floating_type_traits.h"
#include "common/types/classes/integral_type_traits.h"
#include "common/types/classes/time_type_traits.h"
#include "common/types/classes/timestamp_type_traits.h"
#include "tools/inference/lib/definition_builder.h"
#include "tools/inference/lib/text_tests.h"

namespace kiv {

namespace {

// Without a null text no value is null, so even an empty string goes to the test. The comparison
// is exact, with no trimming.
bool isNull(const std::string& value, const NullText& null) { return null && value == *null; }

// True when every non-null value of the column passes and at least one is
// not null; stops at the first failing value.
template <typename Test>
bool everyValue(const SampleRows& rows, size_t column, const NullText& null, Test test) {
  // Stays false for no rows and for a column of nulls only, so such a column gets no type from any
  // detector.
  bool any = false;
  for (const std::vector<std::string>& row : rows) {
    // The index is not checked here: each row must have more than column values.
    const std::string& value = row[column];
    if (isNull(value, null)) continue;
    if (!test(value)) return false;
    any = true;
  }
  return any;
}

// The first format under which the column passes, or none.
template <typename Test>
const std::string* firstFormat(const SampleRows& rows, size_t column,
                               const std::vector<std::string>& formats, const NullText& null,
                               Test test) {
  // One format has to fit the whole column. With the formats %Y-%m-%d and %d.%m.%Y, a column of
  // 2024-01-31 and 31.01.2024 matches neither. An earlier format wins over a later one, and the
  // pointer returned refers into formats, so it is good only as long as that vector.
  for (const std::string& format : formats)
    if (everyValue(rows, column, null, [&](const std::string& v) { return test(v, format); }))
      return &format;
  return nullptr;
}

// For the types whose format member takes a TimeFormat; the date and datetime detectors assign the
// plain string instead.
template <typename T>
std::unique_ptr<TypeTraits> timeFormatField(const std::string& name, const std::string& format) {
  auto f = std::make_unique<T>(name);
  f->format = TypeTraitsOptions::TimeFormat(format);
  return f;
}

// std::stoll of an integer text: false when out of the 64-bit range.
bool toLong(const std::string& text, long long& out) {
  // strtoll sets errno on a range error but does not clear it on success, so a value left by an
  // earlier call would be taken for a failure.
  errno = 0;
  char* end = nullptr;
  out = std::strtoll(text.c_str(), &end, 10);
  // The end pointer must reach the end of the string, so trailing characters are refused, also
  // those behind an embedded NUL.
  return errno != ERANGE && end == text.c_str() + text.size();
}

}  // namespace

std::unique_ptr<TypeTraits> DetectTimestampColumn(const SampleRows& rows, size_t column,
                                                  const std::vector<std::string>& formats,
                                                  const NullText& null, const std::string& name) {
  const std::string* f = firstFormat(rows, column, formats, null, IsTimeStampValue);
  return f ? timeFormatField<TimeStampTypeTraits<false, timestamp>>(name, *f) : nullptr;
}

std::unique_ptr<TypeTraits> DetectDateTimeColumn(const SampleRows& rows, size_t column,
                                                 const std::vector<std::string>& formats,
                                                 const NullText& null, const std::string& name) {
  const std::string* f = firstFormat(rows, column, formats, null, IsStrptimeValue);
  if (!f) return nullptr;
  auto field = std::make_unique<DateTimeTypeTraits<datetime>>(name);
  field->format = *f;
  return field;
}

// Uses the same test as the datetime detector. Only the formats passed in make the difference, so
// they must be date formats.
std::unique_ptr<TypeTraits> DetectDateColumn(const SampleRows& rows, size_t column,
                                             const std::vector<std::string>& formats,
                                             const NullText& null, const std::string& name) {
  const std::string* f = firstFormat(rows, column, formats, null, IsStrptimeValue);
  if (!f) return nullptr;
  auto field = std::make_unique<DateTypeTraits<date>>(name);
  field->format = *f;
  return field;
}

std::unique_ptr<TypeTraits> DetectTimeColumn(const SampleRows& rows, size_t column,
                                             const std::vector<std::string>& formats,
                                             const NullText& null, const std::string& name) {
  const std::string* f = firstFormat(rows, column, formats, null, IsTimeValue);
  return f ? timeFormatField<TimeTypeTraits<false, false, time>>(name, *f) : nullptr;
}

std::unique_ptr<TypeTraits> DetectTimeNsColumn(const SampleRows& rows, size_t column,
                                               const std::vector<std::string>& formats,
                                               const NullText& null, const std::string& name) {
  const std::string* f = firstFormat(rows, column, formats, null, IsTimeNanoValue);
  return f ? timeFormatField<TimeTypeTraits<false, true, time_ns>>(name, *f) : nullptr;
}

std::unique_ptr<TypeTraits> DetectIntervalColumn(const SampleRows& rows, size_t column,
                                                 const NullText& null, const std::string& name) {
  if (!everyValue(rows, column, null, [](const std::string& v) { return IsIntervalValue(v, false); }))
    return nullptr;
  return std::make_unique<TimeTypeTraits<true, false, interval>>(name);
}

// Differs from the detector above in the flag passed to IsIntervalValue and in the field type; the
// two must be changed together.
std::unique_ptr<TypeTraits> DetectIntervalNsColumn(const SampleRows& rows, size_t column,
                                                   const NullText& null, const std::string& name) {
  if (!everyValue(rows, column, null, [](const std::string& v) { return IsIntervalValue(v, true); }))
    return nullptr;
  return std::make_unique<TimeTypeTraits<true, true, interval_ns>>(name);
}

std::unique_ptr<TypeTraits> DetectIntColumn(const SampleRows& rows, size_t column,
                                            const NullText& null, const std::string& name) {
  // The value is read as 64 bits first and then compared with the limits of int: 2147483647 passes
  // and 2147483648 does not. The order of the conditions matters, as n has no value before toLong
  // has run.
  const auto test = [](const std::string& v) {
    long long n;
    return IsIntegerText(v) && toLong(v, n) && n >= INT_MIN && n <= INT_MAX;
  };
  if (!everyValue(rows, column, null, test)) return nullptr;
  return std::make_unique<IntegralTypeTraits<int>>(name);
}

std::unique_ptr<TypeTraits> DetectLongColumn(const SampleRows& rows, size_t column,
                                             const NullText& null, const std::string& name) {
  const auto test = [](const std::string& v) {
    long long n;
    return IsIntegerText(v) && toLong(v, n);
  };
  if (!everyValue(rows, column, null, test)) return nullptr;
  return std::make_unique<IntegralTypeTraits<long>>(name);
}

std::unique_ptr<TypeTraits> DetectInt128Column(const SampleRows& rows, size_t column,
                                               const NullText& null, const std::string& name) {
  // strtoll ends at 64 bits, so from_chars is used, which reports a value out of range in ec and
  // not in errno. It takes a leading minus but no plus.
  const auto test = [](const std::string& v) {
    if (!IsIntegerText(v)) return false;
    __int128 n;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), n, 10);
    return r.ec == std::errc() && r.ptr == v.data() + v.size();
  };
  if (!everyValue(rows, column, null, test)) return nullptr;
  return std::make_unique<IntegralTypeTraits<__int128>>(name);
}

std::unique_ptr<TypeTraits> DetectDecimalColumn(const SampleRows& rows, size_t column,
                                                const NullText& null, const std::string& name) {
  // These three grow with each value, and the lambda holds them by reference, so they survive its
  // being passed by value to everyValue.
  std::optional<char> separator;
  uint64_t scale = 0;
  uint64_t precision = 0;
  const auto test = [&](const std::string& v) {
    const std::optional<DecimalDigits> d = SplitDecimalText(v);
    if (!d) return false;
    if (d->separator) {
      // A column mixing 1.5 and 1,5 is refused. Values without a separator go with either.
      if (separator && *separator != *d->separator) return false;
      separator = d->separator;
    }
    // The field needs room for the longest integer part and the longest fraction, even from
    // different values. After 123.4 scale is 1 and precision 4; 5.678 then gives scale 3 and
    // precision 3 + max(4 - 1, 1) = 6. The old scale is needed for that difference, so it is
    // replaced last.
    const uint64_t newScale = std::max(scale, d->fraction);
    precision = newScale + std::max(precision - scale, d->integer);
    scale = newScale;
    return true;
  };
  // everyValue has to run first, since it fills in precision. At most 38 digits are accepted: a
  // value with 37 integer digits and another with 2 decimals need 39 and are refused together.
  if (!everyValue(rows, column, null, test) || precision >= 39) return nullptr;
  return MakeDecimalField(name, scale, separator);
}

std::unique_ptr<TypeTraits> DetectFloatingPointColumn(const SampleRows& rows, size_t column,
                                                      const NullText& null,
                                                      const std::string& name) {
  // The largest number of significant digits in any value. It is compared below with 6 and 15, the
  // decimal digits float and double are sure to keep.
  size_t digits = 0;
  // Few significant digits do not make a value fit: 1 followed by 39 zeros
  // is beyond float, so each value must also convert without a range error.
  bool floatRange = true;
  bool doubleRange = true;
  const auto test = [&](const std::string& v) {
    const std::optional<NumberParts> parts = ScanNumberText(v, false);
    if (!parts || (parts->integer.empty() && parts->fraction.empty())) return false;
    std::string_view integer = parts->integer;
    std::string_view fraction = parts->fraction;
    // For a text of zeros only, find_first_not_of returns npos, and the min turns that into
    // removing everything.
    integer.remove_prefix(std::min(integer.find_first_not_of('0'), integer.size()));
    const size_t lastFraction = fraction.find_last_not_of('0');
    fraction = fraction.substr(0, lastFraction == std::string_view::npos ? 0 : lastFraction + 1);
    // Zeros that only mark magnitude are not counted: 1200 counts as 12 and 0.0012 also as 12, two
    // digits each. Zeros between other digits do count, so 10.05 has four.
    if (fraction.empty()) {
      const size_t lastInteger = integer.find_last_not_of('0');
      integer = integer.substr(0, lastInteger == std::string_view::npos ? 0 : lastInteger + 1);
    } else if (integer.empty()) {
      fraction.remove_prefix(std::min(fraction.find_first_not_of('0'), fraction.size()));
    }
    digits = std::max(digits, integer.size() + fraction.size());
    // Cleared before each conversion, because errno is only set on failure. A value out of range
    // does not fail the test but rules out the type: 1e39 is too big for float and still leaves
    // double open.
    errno = 0;
    std::strtof(v.c_str(), nullptr);
    floatRange = floatRange && errno != ERANGE;
    errno = 0;
    std::strtod(v.c_str(), nullptr);
    doubleRange = doubleRange && errno != ERANGE;
    return true;
  };
  if (!everyValue(rows, column, null, test)) return nullptr;
  // The smaller type is tried first. 1.5 and 2.25 need three digits and give float, 1234567 needs
  // seven and gives double, and sixteen significant digits give no field at all.
  if (digits <= 6 && floatRange) return std::make_unique<FloatingPointTypeTraits<float>>(name);
  if (digits <= 15 && doubleRange) return std::make_unique<FloatingPointTypeTraits<double>>(name);
  return nullptr;
}

}  // namespace kiv

/*
 * Implements the time-of-day and interval field types as one template whose two flags choose
 * interval or time, and with or without nanoseconds. The static Parse and Print turn text into a
 * record and back; the stream versions wrap them with the shared reading, null and separator
 * handling of the base class. Times follow a pattern, either the field's own or the process
 * default, while intervals have one fixed notation. The four combinations in use are instantiated
 * at the end, and other sources link against those.
 */
#include "common/types/classes/time_type_traits.h"

#include <memory>

#include "common/generators/time_generator.h"
#include "common/runtime/temporal/temporal_text.h"

namespace kiv {

template <bool I, bool N, typename T>
TimeTypeTraits<I, N, T>::TimeTypeTraits(const std::string& name)
    : ClassTypeTraits<Record, T>(name, kTypeWord) {}

template <bool I, bool N, typename T>
const std::string& TimeTypeTraits<I, N, T>::Pattern() const {
  // Static because the function returns a reference, which must stay valid after the call.
  static const std::string none;
  if (format) return format->format;
  // Intervals are read and printed without a pattern, so there is no default to look up for them.
  if constexpr (I) return none;
  else if constexpr (N)
    return internal::DefaultTimeNanoPattern();
  else
    return internal::DefaultTimePattern();
}

template <bool I, bool N, typename T>
std::string TimeTypeTraits<I, N, T>::GetTypeDesc() const {
  if constexpr (I) return this->typeName;
  else return this->typeName + "(" + Pattern() + ")";
}

// The test has to be "if constexpr": in an instantiation of another kind "this" does not convert
// to Type*, and an ordinary if would still have to compile that branch. For example AsInterval on
// a time type is reduced to returning nullptr.
#define KIV_TIME_DOWNCAST(Name, Type, i, n)                                      \
  template <bool I, bool N, typename T>                                          \
  Type* TimeTypeTraits<I, N, T>::Name() {                                        \
    if constexpr (I == i && N == n) return this;                                 \
    else return nullptr;                                                         \
  }                                                                              \
  template <bool I, bool N, typename T>                                          \
  const Type* TimeTypeTraits<I, N, T>::Name() const {                            \
    if constexpr (I == i && N == n) return this;                                 \
    else return nullptr;                                                         \
  }
KIV_TIME_DOWNCAST(AsTime, TimeType, false, false)
KIV_TIME_DOWNCAST(AsTimeNano, TimeNanoType, false, true)
KIV_TIME_DOWNCAST(AsInterval, IntervalType, true, false)
KIV_TIME_DOWNCAST(AsIntervalNano, IntervalNanoType, true, true)
#undef KIV_TIME_DOWNCAST

template <bool I, bool N, typename T>
void TimeTypeTraits<I, N, T>::Prepare() {
  TypeTraits::Prepare();
  // The packed width without a null flag, unlike objectSize, which is that of the object-mode
  // value.
  this->fixedSize = sizeof(Record);
  this->objectSize = sizeof(T);
  this->objectAlignment = alignof(T);
  this->generator = std::make_unique<TimeGenerator<TimeTypeTraits>>(this->nullable, *this);
}

template <bool I, bool N, typename T>
bool TimeTypeTraits<I, N, T>::MemoryEqual(const TypeTraits& other) const {
  // The exact type is compared first because width alone would not tell a time from an interval:
  // both records take 4 bytes. The pattern is not looked at here.
  return typeid(other) == typeid(*this) && TypeTraits::MemoryEqual(other);
}

template <bool I, bool N, typename T>
bool TimeTypeTraits<I, N, T>::Parse(const std::string& text, const std::string& pattern,
                                    Record& value) {
  // For callers that do not need to know how much of the text was consumed.
  std::size_t used;
  return Parse(text, pattern, value, used);
}

template <bool I, bool N, typename T>
bool TimeTypeTraits<I, N, T>::Parse(const std::string& text, const std::string& pattern,
                                    Record& value, std::size_t& used) {
  if constexpr (I && N) {
    // The parts are parsed into locals and stored only after success, so a refused text leaves
    // value untouched. This holds for all four branches.
    std::int32_t s, ns;
    if (!internal::ParseIntervalNs(text, s, ns, used)) return false;
    value.seconds = s;
    value.nanoseconds = ns;
  } else if constexpr (I) {
    std::int32_t s;
    if (!internal::ParseInterval(text, s, used)) return false;
    value.seconds = s;
  } else if constexpr (N) {
    std::uint32_t s, ns;
    if (!__detail::ParseTimeNs(text, pattern, s, ns)) return false;
    value.seconds = s;
    value.nanoseconds = ns;
    // The time parsers report no length, so used is set to the text without its surrounding spaces
    // as measured by the helper. The interval parsers fill used in themselves.
    used = internal::SpaceTrimmedLength(text);
  } else {
    std::uint32_t s;
    if (!__detail::ParseTime(text, pattern, s)) return false;
    value.seconds = s;
    used = internal::SpaceTrimmedLength(text);
  }
  return true;
}

template <bool I, bool N, typename T>
void TimeTypeTraits<I, N, T>::Print(const Record& value, const std::string& pattern,
                                    std::string& out) {
  if constexpr (I && N)
    internal::PrintIntervalNs(value.seconds, value.nanoseconds, out);
  else if constexpr (I)
    internal::PrintInterval(value.seconds, out);
  else if constexpr (N)
    internal::PrintTimeNs(value.seconds, value.nanoseconds, pattern, out);
  else
    internal::PrintTime(value.seconds, pattern, out);
}

template <bool I, bool N, typename T>
std::string TimeTypeTraits<I, N, T>::Print(const Record& value, const std::string& pattern) {
  std::string out;
  Print(value, pattern, out);
  return out;
}

template <bool I, bool N, typename T>
const int& TimeTypeTraits<I, N, T>::Parse(IDataInput& input, unsigned long& size, bool& isNull) {
  return this->parseWith(input, size, isNull,
                         [this](const std::string& t, Record& v, std::size_t& used) {
                           // Pattern() is asked for at each conversion instead of being stored
                           // with the lambda.
                           return Parse(t, Pattern(), v, used);
                         });
}

template <bool I, bool N, typename T>
const int& TimeTypeTraits<I, N, T>::ParseFixedSize(IDataInput& input, void*& dst) {
  return this->parseFixedWith(input, dst,
                              [this](const std::string& t, Record& v, std::size_t& used) {
                                return Parse(t, Pattern(), v, used);
                              });
}

template <bool I, bool N, typename T>
int TimeTypeTraits<I, N, T>::print(FILE* out, const void* value) {
  // A null pointer means NULL, both for the held value and for a record whose flag is set, so the
  // two public Print methods can share this function.
  if (value == nullptr) return this->printNull(out);
  // The buffer is kept between calls to save allocations, one for each thread. Print must
  // therefore replace its content and not append to it.
  thread_local std::string text;
  Print(this->load(value), Pattern(), text);
  return this->printText(out, text.data(), text.size());
}

template <bool I, bool N, typename T>
int TimeTypeTraits<I, N, T>::Print(FILE* out) {
  return print(out, this->current);
}

template <bool I, bool N, typename T>
int TimeTypeTraits<I, N, T>::Print(FILE* out, const void*& cursor, unsigned long /*size*/,
                                   bool withNullFlag) {
  // The width is fixed, so the size argument is not needed. With a null flag the cursor moves by 1
  // byte for a NULL and by 1 + sizeof(Record) for a value.
  return print(out, this->getDataAndAdvance(cursor, sizeof(Record), withNullFlag));
}

template <bool IsInterval, bool WithNanoseconds, typename T>
std::string TimeTypeTraits<IsInterval, WithNanoseconds, T>::GetAvroScheme() const {
  // The choice depends on the nanoseconds alone. Avro's time-micros is based on a long and its
  // time-millis on an int, so type and logical type have to change together.
  return this->AvroFieldScheme(WithNanoseconds
                                   ? "{\"type\": \"long\", \"logicalType\": \"time-micros\"}"
                                   : "{\"type\": \"int\", \"logicalType\": \"time-millis\"}");
}

// The bases are listed separately because an explicit instantiation covers a class's own members
// but not those of its base class. A further combination of the flags would need its line in both
// groups.
template class internal::ValueTypeTraits<Time, time>;
template class internal::ValueTypeTraits<TimeNano, time_ns>;
template class internal::ValueTypeTraits<Interval, interval>;
template class internal::ValueTypeTraits<IntervalNano, interval_ns>;
template class TimeTypeTraits<false, false, time>;
template class TimeTypeTraits<false, true, time_ns>;
template class TimeTypeTraits<true, false, interval>;
template class TimeTypeTraits<true, true, interval_ns>;

}  // namespace kiv

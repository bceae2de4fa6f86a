/*
 * Gives a JSON string its kind by trying text detectors in a fixed order, and folds one inferred
 * type into another in place. MergeTypes and MergeInferredStruct call each other to walk nested
 * structs and vectors. Null yields to the other kind, numbers widen, differing text kinds fall
 * back to string, and mixes across these groups throw ValueError. The patterns come from
 * g_InferenceSettings, so classifying before they are set would use the defaults.
 */
#include "tools/inference/lib/inferred_type.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "tools/inference/lib/text_tests.h"

namespace kiv {

namespace {

[[noreturn]] void incompatible() { throw ValueError("Incompatible types."); }

// Both range tests depend on the order of Kind. UChar lies before Int and so is no number here: it
// merges only with itself or null.
bool isNumber(Kind k) { return k >= Kind::Int && k <= Kind::Double; }
bool isText(Kind k) { return k >= Kind::Decimal && k <= Kind::String; }

// The new string is empty; after a merge only the kind counts.
void becomeString(InferredType& dst) { dst.value.emplace<std::string>(); }

// Two texts of one date, datetime or timestamp kind: the first dropped text
// (for timestamp: offset) seen stays.
void keepDroppedText(const InferredType& src, InferredType& dst) {
  // Length 0 means that no text is held, so a text already in `to` is never replaced.
  const auto keep = [](const DroppedText& from, DroppedText& to) {
    if (to.length == 0 && from.length != 0) to = from;
  };
  // Both sides must hold the same kind, as std::get on src would throw otherwise; MergeTypes calls
  // this only after comparing the kinds.
  if (dst.kind() == Kind::Date)
    keep(std::get<DateKind>(src.value).dropped, std::get<DateKind>(dst.value).dropped);
  else if (dst.kind() == Kind::DateTime)
    keep(std::get<DateTimeKind>(src.value).dropped, std::get<DateTimeKind>(dst.value).dropped);
  else if (dst.kind() == Kind::TimeStamp)
    keep(std::get<TimeStampKind>(src.value).offset, std::get<TimeStampKind>(dst.value).offset);
}

void mergeDecimal(const InferredDecimal& src, InferredType& dst) {
  InferredDecimal& d = std::get<InferredDecimal>(dst.value);
  // One field can have only one decimal separator, so two different ones leave string as the
  // common type. A side without a separator fits either.
  if (d.separator && src.separator && *d.separator != *src.separator) {
    becomeString(dst);
    return;
  }
  const uint64_t scale = std::max(d.scale, src.scale);
  // Integer and fraction digits are maximised separately. Precision 4, scale 1 merged with
  // precision 4, scale 3 gives 3 integer digits plus scale 3, so precision 6; the larger precision
  // alone would be 4 and too small. The unsigned subtraction needs precision >= scale, which
  // decimalOf ensures by summing both parts.
  d.precision = std::max(d.precision - d.scale, src.precision - src.scale) + scale;
  d.scale = scale;
  if (!d.separator) d.separator = src.separator;
}

std::optional<InferredDecimal> decimalOf(const std::string& text) {
  const std::optional<DecimalDigits> digits = SplitDecimalText(text);
  if (!digits) return std::nullopt;
  InferredDecimal d;
  d.precision = digits->integer + digits->fraction;
  d.scale = digits->fraction;
  d.separator = digits->separator;
  return d;
}

bool isTimestamp(const std::string& text) {
  return IsTimeStampValue(text, g_InferenceSettings.timeStampPattern);
}
bool isDateTime(const std::string& text) {
  return IsStrptimeValue(text, g_InferenceSettings.dateTimePattern);
}
bool isDate(const std::string& text) {
  return IsStrptimeValue(text, g_InferenceSettings.datePattern);
}
bool isTime(const std::string& text) { return IsTimeValue(text, g_InferenceSettings.timePattern); }
bool isTimeNs(const std::string& text) {
  return IsTimeNanoValue(text, g_InferenceSettings.timeNanoPattern);
}

}  // namespace

DroppedText DroppedText::Of(std::string_view text, size_t kept) {
  return DropsText(text, kept) ? Keep(text, kept) : DroppedText();
}

DroppedText DroppedText::Keep(std::string_view text, size_t kept) {
  DroppedText d;
  d.kept = static_cast<uint32_t>(std::min<size_t>(kept, UINT32_MAX));
  // The cap of 64 fits uint8_t. A text of 70 bytes is held as its first 64 with `cut` set; no
  // terminating NUL is added, so readers must use `length`.
  d.length = static_cast<uint8_t>(std::min(text.size(), kText));
  d.cut = text.size() > kText;
  std::memcpy(d.text, text.data(), d.length);
  return d;
}

// The text must not be null here or in the pattern detectors below, since each turns it into a
// std::string.
std::optional<InferredDecimal> ParseDecimalText(const char* text) { return decimalOf(text); }
bool IsTimestampText(const char* text) { return isTimestamp(text); }
bool IsDateTimeText(const char* text) { return isDateTime(text); }
bool IsDateText(const char* text) { return isDate(text); }
bool IsTimeText(const char* text) { return isTime(text); }
bool IsTimeNsText(const char* text) { return isTimeNs(text); }
bool IsIntervalText(const char* text) { return IsIntervalValue(text, false); }
bool IsIntervalNsText(const char* text) { return IsIntervalValue(text, true); }

InferredType ClassifyString(const char* text, bool keepText) {
  // One copy of the text, reused by every call on this thread.
  thread_local std::string t;
  t.assign(text);
  // The first match wins, so the order of these tests decides the kind of a text that several of
  // them would accept.
  if (std::optional<InferredDecimal> d = decimalOf(t)) return {*d};
  if (isTimestamp(t)) {
    const std::optional<size_t> offset =
        NonZeroOffsetStart(t, g_InferenceSettings.timeStampPattern);
    // Keep, unlike Of, stores the text without asking what follows the offset's start; a zero or
    // absent offset stores nothing.
    return {TimeStampKind{false, offset ? DroppedText::Keep(t, *offset) : DroppedText()}};
  }
  // A match may cover only the start of the text. Hence the date test comes later: with the
  // default patterns, "2024-05-06 07:08:09" begins with a complete date of 10 bytes and would lose
  // its time as a date.
  if (const auto kept = StrptimeLength(t, g_InferenceSettings.dateTimePattern))
    return {DateTimeKind{DroppedText::Of(t, *kept)}};
  static const std::string local = kLocalTimeStampPattern;  // not a string per call
  if (IsTimeStampValue(t, local)) return {TimeStampKind{true}};
  if (const auto kept = StrptimeLength(t, g_InferenceSettings.datePattern))
    return {DateKind{DroppedText::Of(t, *kept)}};
  if (isTime(t)) return {TimeKind{}};
  // Reached only by texts that the plain time pattern refuses; the two interval tests follow the
  // same order.
  if (isTimeNs(t)) return {TimeNanoKind{}};
  if (IsIntervalValue(t, false)) return {IntervalKind{}};
  if (IsIntervalValue(t, true)) return {IntervalNanoKind{}};
  return {keepText ? t : std::string()};
}

void MergeTypes(const InferredType& src, InferredType& dst) {
  const Kind s = src.kind();
  const Kind d = dst.kind();
  if (s == Kind::Null) return;
  // String already covers the text kinds, so it stays whatever text kind arrives.
  if (d == Kind::String) {
    if (!isText(s)) incompatible();
    return;
  }
  if (d == Kind::Null) {
    dst = src;
    return;
  }
  if (d == Kind::UChar) {
    if (s != Kind::UChar) incompatible();
    return;
  }
  if (isNumber(d)) {
    if (!isNumber(s)) incompatible();
    // A later number kind replaces an earlier one: Int then Double becomes Double, and Double then
    // Int stays Double.
    if (s > d) dst = src;
    return;
  }
  if (d == Kind::Decimal) {
    if (s == Kind::Decimal) {
      mergeDecimal(std::get<InferredDecimal>(src.value), dst);
    } else if (isText(s)) {
      becomeString(dst);
    } else {
      incompatible();
    }
    return;
  }
  if (isText(d)) {  // the temporal kinds
    if (!isText(s)) incompatible();
    // The timestamp comparison looks only at `local`, so different lost offsets still merge, while
    // a local timestamp and one with an offset become string.
    if (s != d || (d == Kind::TimeStamp &&
                   std::get<TimeStampKind>(src.value) != std::get<TimeStampKind>(dst.value)))
      becomeString(dst);
    else
      keepDroppedText(src, dst);
    return;
  }
  if (d == Kind::Struct) {
    if (s != Kind::Struct) incompatible();
    MergeInferredStruct(std::get<InferredStruct>(src.value), std::get<InferredStruct>(dst.value));
    return;
  }
  // vector
  if (s != Kind::Vector) incompatible();
  const InferredVector& sv = std::get<InferredVector>(src.value);
  InferredVector& dv = std::get<InferredVector>(dst.value);
  // Recorded before the elements are looked at, so that a null seen in an array without a typed
  // element still counts.
  dv.nullElement = dv.nullElement || sv.nullElement;
  if (dv.element.empty()) {
    // An empty list has no element type yet and takes over the other's; if src is the empty one,
    // dst keeps its own.
    dv.element = sv.element;
  } else if (!sv.element.empty()) {
    MergeTypes(sv.element.front(), dv.element.front());
  }
}

void MergeInferredStruct(const InferredStruct& src, InferredStruct& dst) {
  // src's fields in first-seen order, without copying them.
  std::vector<const std::pair<const std::string, InferredField>*> ordered(src.fields.size());
  // Relies on the orders being 0 to n-1 without gaps; a gap would leave a null pointer for the
  // loop below.
  for (const auto& entry : src.fields) ordered[entry.second.order] = &entry;
  for (const auto* entry : ordered) {
    auto it = dst.fields.find(entry->first);
    if (it != dst.fields.end()) {
      // A throw here leaves dst with the members merged so far.
      MergeTypes(entry->second.type, it->second.type);
      it->second.valued += entry->second.valued;
    } else {
      InferredField field;
      // The size before insertion is the next free position: if dst has a and b and src brings c,
      // then c gets order 2. The reading state of src's field is not taken along.
      field.order = dst.fields.size();
      field.type = entry->second.type;
      field.valued = entry->second.valued;
      dst.fields.emplace(entry->first, std::move(field));
    }
  }
  dst.sequences.insert(src.sequences.begin(), src.sequences.end());
  // Objects grow even for members that src lacks, which is how gaps show: a member valued in all 3
  // objects of dst, merged with 2 objects without it, ends at 3 of 5.
  dst.objects += src.objects;
}

// Sorts by placing each field at its own order; the reading state is left out of the copies.
std::vector<OrderedField> FieldsInFirstSeenOrder(const InferredStruct& s) {
  std::vector<OrderedField> out(s.fields.size());
  for (const auto& [name, field] : s.fields) {
    OrderedField& f = out[field.order];  // orders are 0..n-1, each once
    f.name = name;
    f.order = field.order;
    f.type = field.type;
    f.valued = field.valued;
  }
  return out;
}

}  // namespace kiv

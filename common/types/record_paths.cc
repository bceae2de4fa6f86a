/*
 * Handles runs of whole records in a buffer without a call to each field's own reader. One class
 * flattens a field collection into a list of steps and walks it over binary data to find how many
 * bytes are complete, acceptable records; the other turns separated text into that kind of binary
 * record, choosing a conversion by field class. Both stop before the first record they cannot
 * vouch for and report only what precedes it, so the caller can hand the rest to the general path.
 * A field layout they do not support clears usable_, and then nothing is consumed.
 */
#include "common/types/record_paths.h"

#include <cstring>
#include <limits>
#include <typeinfo>

#include "common/runtime/convert.h"
#include "common/runtime/values/decimal.h"
#include "common/types/date_time_type_traits.h"
#include "common/types/date_type_traits.h"
#include "common/types/decimal_type_traits.h"
#include "common/types/floating_type_traits.h"
#include "common/types/integral_type_traits.h"
#include "common/types/string_type_traits.h"
#include "common/types/struct_type_traits.h"
#include "common/types/time_type_traits.h"
#include "common/types/timestamp_type_traits.h"
#include "common/types/ustring_type_traits.h"
#include "common/types/vector_type_traits.h"

namespace kiv {

namespace {

// Compares the exact dynamic type, so a class derived from C does not match and its overrides are
// not bypassed. A match also makes the static_cast to C in the callers valid.
template <typename C>
bool Is(const TypeTraits& field) {
  return typeid(field) == typeid(C);
}

// Stream width of a value class that reads and writes its record form as it
// is, 0 for any other class.
template <typename... C>
uint32_t RawWidth(const TypeTraits& field) {
  // The fold stops at the first class that matches; without a match the width stays 0, which
  // callers read as "not a raw value".
  uint32_t width = 0;
  ((Is<C>(field) ? (width = static_cast<uint32_t>(C::kWidth), true) : false) || ...);
  return width;
}

uint32_t RawValueWidth(const TypeTraits& field) {
  return RawWidth<IntegralTypeTraits<signed char>, IntegralTypeTraits<unsigned char>,
                  IntegralTypeTraits<short>, IntegralTypeTraits<unsigned short>,
                  IntegralTypeTraits<int>, IntegralTypeTraits<unsigned int>,
                  IntegralTypeTraits<long>, IntegralTypeTraits<unsigned long>,
                  IntegralTypeTraits<__int128>, IntegralTypeTraits<unsigned __int128>,
                  FloatingPointTypeTraits<float>, FloatingPointTypeTraits<double>, DateType,
                  DateTimeType, TimeStampType, TimeStampOffsetType, TimeType, TimeNanoType,
                  IntervalType, IntervalNanoType>(field);
}

// Copied with memcpy because p can have any alignment inside a record. The bytes are taken in host
// order.
uint32_t Load32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

using Step = BinaryRecordFrame::Step;
using StepKind = BinaryRecordFrame::Kind;

// Declared ahead because the two functions call each other: a struct value walks its members as
// siblings, and each sibling may be a struct or vector again.
const char* FrameValue(const Step* steps, size_t i, const char* p, const char* end);

// Past the values of steps [first, last) (siblings) at p, or null when one of
// them does not qualify.
const char* FrameValues(const Step* steps, size_t first, size_t last, const char* p,
                        const char* end) {
  // The steps are a tree in preorder, and next is the index just past a step's own subtree, so
  // following it skips nested steps. An empty range returns p unchanged.
  for (size_t i = first; i < last && p != nullptr; i = steps[i].next) {
    const Step& s = steps[i];
    // Values of fixed size without a flag byte, the common case, inline.
    if (s.kind == StepKind::Fixed && !s.nullable) {
      p = static_cast<uint64_t>(end - p) >= s.width ? p + s.width : nullptr;
    } else {
      p = FrameValue(steps, i, p, end);
    }
  }
  return p;
}

// Past one value of step i at p, or null when it does not qualify.
const char* FrameValue(const Step* steps, size_t i, const char* p, const char* end) {
  const Step& s = steps[i];
  if (s.nullable) {
    if (p == end) return nullptr;
    // Readers take bit 0 and writers write 0 or 1: other flags are rewritten.
    const auto flag = static_cast<unsigned char>(*p++);
    // A null is its flag byte alone, with no value bytes after it, which is why a nullable step
    // has a minBytes of 1.
    if (flag == 1) return p;
    if (flag != 0) return nullptr;
  }
  // Captures p by reference, so it gives the bytes left after any flag or length already passed.
  const auto left = [&] { return static_cast<uint64_t>(end - p); };
  switch (s.kind) {
    case StepKind::Fixed:
      return left() >= s.width ? p + s.width : nullptr;
    case StepKind::Bytes:
    case StepKind::Units: {
      if (left() < sizeof(uint32_t)) return nullptr;
      const uint32_t length = Load32(p);
      p += sizeof(uint32_t);
      // An odd UTF-16 byte length fails the read.
      if (s.kind == StepKind::Units && (length & 1) != 0) return nullptr;
      return left() >= length ? p + length : nullptr;
    }
    case StepKind::Struct:
      // Members start right after the struct's step and end at its next: a struct at step 2 with
      // next 5 walks from step 3 up to, but not including, step 5.
      return FrameValues(steps, i + 1, s.next, p, end);
    case StepKind::Vector: {
      if (left() < sizeof(uint32_t)) return nullptr;
      const uint32_t count = Load32(p);
      p += sizeof(uint32_t);
      if (count == 0) return p;
      const Step& e = steps[i + 1];
      // Rejects impossible counts before the loop: with 100 bytes left and elements of at least 4,
      // a count above 25 fails at once. Elements that may take no bytes are refused, since the
      // buffer could not bound their count and the division needs a nonzero divisor. For plain
      // fixed elements minBytes equals width, so this check also keeps the jump on the next line
      // within the buffer.
      if (e.minBytes == 0 || count > left() / e.minBytes) return nullptr;
      if (e.kind == StepKind::Fixed && !e.nullable) return p + uint64_t{count} * e.width;
      // minBytes is only a lower bound here, so each element is checked in turn, all against the
      // same step i + 1.
      for (uint32_t k = 0; k < count && p != nullptr; ++k) p = FrameValue(steps, i + 1, p, end);
      return p;
    }
  }
  return nullptr;
}

}  // namespace

// --- BinaryRecordFrame

BinaryRecordFrame::BinaryRecordFrame(const TypeTraitsCollection& fields) {
  // When addLevel fails, steps_ may be left half built; usable_ keeps Measure from walking it. The
  // minimum is summed over top-level steps only, as each already includes its nested ones.
  usable_ = addLevel(fields);
  uint64_t recordMin = 0;
  for (size_t i = 0; i < steps_.size(); i = steps_[i].next) recordMin += steps_[i].minBytes;
  // A record that may take no bytes at all is left to the general path.
  if (recordMin == 0) usable_ = false;
}

// Appends the steps of one level, the record itself or the members of a struct, and merges runs of
// plain fixed values. An int, a double and a nullable int give two steps: one of width 12 and one
// nullable of width 4.
bool BinaryRecordFrame::addLevel(const TypeTraitsCollection& fields) {
  auto plainFixed = [](const Step& s) { return s.kind == Kind::Fixed && !s.nullable; };
  size_t previous = SIZE_MAX;
  for (const auto& field : fields) {
    const size_t at = steps_.size();
    if (!add(*field)) return false;
    // Neighbouring values of fixed size without a flag byte are one step.
    if (previous != SIZE_MAX && previous + 1 == at && steps_.size() == at + 1 &&
        plainFixed(steps_[previous]) && plainFixed(steps_[at]) &&
        uint64_t{steps_[previous].width} + steps_[at].width <= UINT32_MAX) {
      // The index tests above show that both neighbours are single steps. The earlier one already
      // has its next at the index about to be removed, so it stays right after the pop, and
      // previous is kept so that a third value can join the same step.
      steps_[previous].width += steps_[at].width;
      steps_[previous].minBytes += steps_[at].minBytes;
      steps_.pop_back();
      continue;
    }
    previous = at;
  }
  return true;
}

// Appends the step of one field followed by those of its members or element. The step is pushed
// before its children to keep the preorder and filled in afterwards, through its index, because
// the recursive calls may reallocate steps_.
bool BinaryRecordFrame::add(const TypeTraits& field) {
  const size_t at = steps_.size();
  steps_.push_back(Step{Kind::Fixed, field.nullable, 0, 0, 0});
  Kind kind = Kind::Fixed;
  uint64_t width = RawValueWidth(field);
  if (width != 0) {
  } else if (Is<DecimalType>(field)) {
    // The width of a decimal is a property of the field rather than of its class, so it cannot
    // come from the kWidth list.
    width = static_cast<const DecimalType&>(field).StreamWidth();
  } else if (Is<FixedStringTypeTraits>(field) || Is<VariableStringTypeTraits>(field)) {
    // Under a UTF-8 locale string(n) has no fixed size and a length prefix.
    width = field.fixedSize;
    if (width == 0) kind = Kind::Bytes;
    if (width > UINT32_MAX) return false;
  } else if (Is<UnicodeStringTypeTraits>(field)) {
    kind = Kind::Units;
  } else if (Is<StructTypeTraits>(field)) {
    kind = Kind::Struct;
    if (!addLevel(static_cast<const StructTypeTraits&>(field).members)) return false;
  } else if (Is<VectorTypeTraits>(field)) {
    kind = Kind::Vector;
    const auto& element = static_cast<const VectorTypeTraits&>(field).element;
    // The element's step lands directly after the vector's own, where FrameValue looks for it.
    if (!element || !add(*element)) return false;
  } else {
    return false;
  }
  Step& s = steps_[at];
  s.kind = kind;
  s.width = static_cast<uint32_t>(width);
  s.next = static_cast<uint32_t>(steps_.size());
  // Works out the fewest bytes a value can take. A nullable field may be just its flag; a struct
  // adds up its members, so an int and a nullable double give 4 + 1 = 5; strings and vectors need
  // at least their length prefix.
  if (s.nullable) {
    s.minBytes = 1;
  } else if (kind == Kind::Fixed) {
    s.minBytes = width;
  } else if (kind == Kind::Struct) {
    for (size_t i = at + 1; i < s.next; i = steps_[i].next) s.minBytes += steps_[i].minBytes;
  } else {
    s.minBytes = sizeof(uint32_t);
  }
  return true;
}

// Returns the bytes covered by the complete records at the front of data and sets their number.
// Since p moves only after a whole record, a cut-off tail is left out: 30 bytes of 12-byte records
// give 2 records and 24 bytes.
size_t BinaryRecordFrame::Measure(const char* data, size_t n, size_t maxRecords,
                                  size_t& records) const {
  records = 0;
  if (!usable_) return 0;
  const char* p = data;
  const char* const end = data + n;
  while (records < maxRecords && p != end) {
    const char* q = FrameValues(steps_.data(), 0, steps_.size(), p, end);
    if (q == nullptr) break;
    p = q;
    ++records;
  }
  return static_cast<size_t>(p - data);
}

// --- TextRecordConverter

namespace {

using TextKind = TextRecordConverter::Kind;
using TextField = TextRecordConverter::Field;

// Gives the position of the field's class in the list C, leaving index untouched when none
// matches.
template <typename... C>
bool KindIndex(const TypeTraits& field, size_t& index) {
  size_t i = 0;
  return ((Is<C>(field) ? (index = i, true) : (++i, false)) || ...);
}

// The first c in [p, end), or null; eight bytes at a time, as tokens are
// short.
const char* FindByte(const char* p, const char* end, char c) {
  // A byte equal to c becomes zero in x, and the subtraction sets the high bit of a zero byte. A
  // borrow can mark bytes above a real match but not below it, so the lowest mark is exact. On a
  // little-endian host that is the first match: one at offset 3 sets bit 31, and 31 / 8 is 3.
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  const uint64_t pattern = kOnes * static_cast<unsigned char>(c);
  for (; end - p >= 8; p += 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    const uint64_t x = word ^ pattern;
    const uint64_t hits = (x - kOnes) & ~x & kHighs;
    if (hits != 0) return p + __builtin_ctzll(hits) / 8;
  }
  for (; p != end; ++p)
    if (*p == c) return p;
  return nullptr;
}

// The value of the plain integer text, as Parse converts it.
template <typename T>
char* PlainInteger(const char* token, size_t length, char* out) {
  T v;
  if (!__detail::convert::parsePlain<T>(std::string_view(token, length), v)) return nullptr;
  std::memcpy(out, &v, sizeof v);
  return out + sizeof v;
}

// The conversion of Parse, on a copy of the token as Parse holds it.
template <typename C, typename Fn>
char* ConvertCopy(std::string& scratch, const char* token, size_t length, char* out, Fn&& convert) {
  // One scratch string serves all tokens, so its capacity is reused. Only kWidth bytes of the
  // storage go out, whatever the size of its type.
  scratch.assign(token, length);
  typename C::Storage v{};
  if (!convert(scratch, v)) return nullptr;
  std::memcpy(out, static_cast<const void*>(&v), C::kWidth);
  return out + C::kWidth;
}

// The binary value of a present token at out (room for the token's bytes and
// 16 more), or null when the general path must decide.
char* TextValue(const TextField& f, std::string& scratch, const char* token, size_t length,
                char* out) {
  const TypeTraits& field = *f.field;
  switch (f.kind) {
    case TextKind::Int8:
      return PlainInteger<signed char>(token, length, out);
    case TextKind::UInt8:
      return PlainInteger<unsigned char>(token, length, out);
    case TextKind::Int16:
      return PlainInteger<short>(token, length, out);
    case TextKind::UInt16:
      return PlainInteger<unsigned short>(token, length, out);
    case TextKind::Int32:
      return PlainInteger<int>(token, length, out);
    case TextKind::UInt32:
      return PlainInteger<unsigned int>(token, length, out);
    case TextKind::Int64:
      return PlainInteger<long>(token, length, out);
    case TextKind::UInt64:
      return PlainInteger<unsigned long>(token, length, out);
#define KIV_CONVERT_STATIC(KIND, Class) \
  case TextKind::KIND:                  \
    return ConvertCopy<Class>(scratch, token, length, out, &Class::Convert);
    KIV_CONVERT_STATIC(Int128, IntegralTypeTraits<__int128>)
    KIV_CONVERT_STATIC(UInt128, IntegralTypeTraits<unsigned __int128>)
    KIV_CONVERT_STATIC(Float, FloatingPointTypeTraits<float>)
    KIV_CONVERT_STATIC(Double, FloatingPointTypeTraits<double>)
#undef KIV_CONVERT_STATIC
#define KIV_CONVERT_PATTERN(KIND, Class, Function)                                 \
  case TextKind::KIND: {                                                           \
    const auto& typed = static_cast<const Class&>(field);                          \
    return ConvertCopy<Class>(scratch, token, length, out,                         \
                              [&typed](const std::string& t, Class::Storage& v) {  \
                                return Class::Function(t, typed.Pattern(), v);     \
                              });                                                  \
  }
    KIV_CONVERT_PATTERN(Date, DateType, ParseText)
    KIV_CONVERT_PATTERN(DateTime, DateTimeType, ParseText)
    KIV_CONVERT_PATTERN(TimeStamp, TimeStampType, Parse)
    KIV_CONVERT_PATTERN(TimeStampOffset, TimeStampOffsetType, Parse)
    KIV_CONVERT_PATTERN(Time, TimeType, Parse)
    KIV_CONVERT_PATTERN(TimeNano, TimeNanoType, Parse)
    KIV_CONVERT_PATTERN(Interval, IntervalType, Parse)
    KIV_CONVERT_PATTERN(IntervalNano, IntervalNanoType, Parse)
#undef KIV_CONVERT_PATTERN
    case TextKind::Decimal: {
      const auto& d = static_cast<const DecimalType&>(field);
      __int128 v;
      if (!__detail::ParseDecimalText(std::string_view(token, length), d.precision, d.scale, v,
                                      d.decimalSeparator, d.thousandsSeparator))
        return nullptr;
      // The text is parsed into 128 bits either way; a field with an 8-byte stream form is then
      // narrowed, so the output width agrees with the one BinaryRecordFrame steps over.
      if (d.StreamWidth() == sizeof(long)) {
        const long shortForm = static_cast<long>(v);
        std::memcpy(out, &shortForm, sizeof shortForm);
        return out + sizeof shortForm;
      }
      std::memcpy(out, static_cast<const void*>(&v), sizeof v);
      return out + sizeof v;
    }
    case TextKind::FixedString: {
      // The first n bytes; a shorter token fails.
      const uint64_t n = field.fixedSize;
      // For a size of 3, "abcd" gives "abc" and "ab" returns null.
      if (length < n) return nullptr;
      std::memcpy(out, token, n);
      return out + n;
    }
    case TextKind::VariableString: {
      // A four-byte length comes before the bytes, so an empty token still writes four zero bytes.
      const auto n = static_cast<uint32_t>(length);
      std::memcpy(out, &n, sizeof n);
      std::memcpy(out + sizeof n, token, length);
      return out + sizeof n + length;
    }
  }
  return nullptr;
}

}  // namespace

// Keeps pointers to the fields, which must outlive the converter and are written to by Convert.
// One unsuitable field rules out the whole record, as a record is converted completely or not at
// all.
TextRecordConverter::TextRecordConverter(TypeTraitsCollection& fields) {
  for (auto& p : fields) {
    TypeTraits& field = *p;
    // Quoted tokens and tokens without a separator need the general reader.
    size_t index = 0;
    if (!field.parseSeparator || field.quoted ||
        !KindIndex<IntegralTypeTraits<signed char>, IntegralTypeTraits<unsigned char>,
                   IntegralTypeTraits<short>, IntegralTypeTraits<unsigned short>,
                   IntegralTypeTraits<int>, IntegralTypeTraits<unsigned int>,
                   IntegralTypeTraits<long>, IntegralTypeTraits<unsigned long>,
                   IntegralTypeTraits<__int128>, IntegralTypeTraits<unsigned __int128>,
                   FloatingPointTypeTraits<float>, FloatingPointTypeTraits<double>, DecimalType,
                   DateType, DateTimeType, TimeStampType, TimeStampOffsetType, TimeType,
                   TimeNanoType, IntervalType, IntervalNanoType, FixedStringTypeTraits,
                   VariableStringTypeTraits>(field, index)) {
      usable_ = false;
      break;
    }
    // The position in the class list is used as the Kind, so that list and the enumerators must
    // keep the same order. Adding or moving a class in one place only would pick the wrong
    // conversion.
    const auto kind = static_cast<Kind>(index);
    // string(n) under a UTF-8 locale counts characters.
    if (kind == Kind::FixedString && field.fixedSize == 0) {
      usable_ = false;
      break;
    }
    fields_.push_back(Field{&field, kind, *field.parseSeparator, nullptr});
  }
  // Without fields a record would consume nothing, and Convert would count empty records up to
  // maxRecords.
  if (fields_.empty()) usable_ = false;
}

// Returns the bytes of data consumed and sets the records converted and the bytes written to out.
// The position argument is the input offset of data[0]. Bytes in out beyond written may hold the
// start of a record that was given up.
size_t TextRecordConverter::Convert(const char* data, size_t n, char* out, size_t room,
                                    size_t maxRecords, const IDataInput& input,
                                    uint64_t position, size_t& records, size_t& written) {
  records = 0;
  written = 0;
  if (!usable_) return 0;
  // Room for one value beyond its token's bytes: a flag byte, a length and
  // at most 16 value bytes.
  constexpr size_t kValueExtra = 1 + sizeof(uint32_t) + 16;
  const char* p = data;
  const char* const end = data + n;
  char* o = out;
  char* const outEnd = out + room;
  // One record at p into o: false when it does not qualify.
  auto record = [&](const char*& q, char*& w) {
    for (Field& f : fields_) {
      // An unfinished last token finds no separator and ends the run. With a two-byte separator
      // only the first hit is tried: for "||", the token in "a|b||" stops at the single bar and
      // the record goes to the general path.
      const char* hit = FindByte(q, end, f.separator.chars[0]);
      if (hit == nullptr) return false;
      const char* next = hit + 1;
      if (f.separator.length == 2) {
        if (next == end || *next != f.separator.chars[1]) return false;
        ++next;
      }
      const auto length = static_cast<size_t>(hit - q);
      // Checked before anything of the value is written, as TextValue has no bound of its own. A
      // 3-byte token needs 24 free bytes, even if its value turns out shorter.
      if (static_cast<size_t>(outEnd - w) < length + kValueExtra) return false;
      const TypeTraits& field = *f.field;
      const bool isNull = field.nullable && field.isNullToken(std::string_view(q, length));
      // Writes 1 for null and 0 otherwise, the two flags FrameValue accepts. The null token is
      // tested for nullable fields only; elsewhere the same text goes through the conversion.
      if (field.nullable) *w++ = isNull ? 1 : 0;
      if (!isNull) {
        w = TextValue(f, scratch_, q, length, w);
        if (w == nullptr) return false;
      }
      // Held in the converter until the whole record has qualified, so a record that fails midway
      // leaves the field objects untouched.
      f.end = next;
      q = next;
    }
    return true;
  };
  while (records < maxRecords) {
    // Works on copies, so a failed record leaves p and o at the end of the last good one.
    const char* q = p;
    char* w = o;
    if (!record(q, w)) break;
    // Where each field's token ended, as Parse leaves it.
    for (const Field& f : fields_) {
      f.field->lastTokenInput = &input;
      // The end lies past the separator: with position 1000 and the data "12|ab|", the two fields
      // get 1003 and 1006.
      f.field->lastTokenEnd = position + static_cast<uint64_t>(f.end - data);
    }
    p = q;
    o = w;
    ++records;
  }
  written = static_cast<size_t>(o - out);
  return static_cast<size_t>(p - data);
}

}  // namespace kiv

#include "common/types/fastpaths/record_paths.h"

#include <algorithm>
#include <cstring>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "common/runtime/convert.h"
#include "common/runtime/temporal/libc_text.h"
#include "common/runtime/values/decimal.h"
#include "common/types/classes/field_visitor.h"

namespace kiv {

namespace {

// Stream width of a value class that reads and writes its record form as it
// is, 0 for any other class.
uint32_t RawValueWidth(FieldClass kind) {
  switch (kind) {
#define KIV_RAW_WIDTH(Class, Name, keyword) \
  case FieldClass::Name:                    \
    return static_cast<uint32_t>(Class::kWidth);
    KIV_INTEGRAL_CLASSES(KIV_RAW_WIDTH)
    KIV_FLOATING_CLASSES(KIV_RAW_WIDTH)
    KIV_TEMPORAL_CLASSES(KIV_RAW_WIDTH)
#undef KIV_RAW_WIDTH
    default:
      return 0;
  }
}

uint32_t Load32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

using Step = BinaryRecordFrame::Step;
using StepKind = BinaryRecordFrame::Kind;

const char* FrameValue(const Step* steps, size_t i, const char* p, const char* end);

// Past the values of steps [first, last) (siblings) at p, or null when one of
// them does not qualify.
const char* FrameValues(const Step* steps, size_t first, size_t last, const char* p,
                        const char* end) {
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
    if (flag == 1) return p;
    if (flag != 0) return nullptr;
  }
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
      return FrameValues(steps, i + 1, s.next, p, end);
    case StepKind::Vector: {
      if (left() < sizeof(uint32_t)) return nullptr;
      const uint32_t count = Load32(p);
      p += sizeof(uint32_t);
      if (count == 0) return p;
      const Step& e = steps[i + 1];
      if (e.minBytes == 0 || count > left() / e.minBytes) return nullptr;
      if (e.kind == StepKind::Fixed && !e.nullable) return p + uint64_t{count} * e.width;
      for (uint32_t k = 0; k < count && p != nullptr; ++k) p = FrameValue(steps, i + 1, p, end);
      return p;
    }
  }
  return nullptr;
}

}  // namespace

uint32_t RawValueWidth(const TypeTraits& field) {
  FieldClass fieldClass;
  return ExactFieldClass(field, fieldClass) ? RawValueWidth(fieldClass) : 0;
}

// --- BinaryRecordFrame

BinaryRecordFrame::BinaryRecordFrame(const TypeTraitsCollection& fields) {
  usable_ = addLevel(fields);
  requireBytes();
}

BinaryRecordFrame::BinaryRecordFrame(const TypeTraits& field) {
  usable_ = add(field);
  requireBytes();
}

void BinaryRecordFrame::requireBytes() {
  if (!usable_) return;
  uint64_t recordMin = 0;
  for (size_t i = 0; i < steps_.size(); i = steps_[i].next) recordMin += steps_[i].minBytes;
  // A record that may take no bytes at all is left to the general path.
  if (recordMin == 0) usable_ = false;
}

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
      steps_[previous].width += steps_[at].width;
      steps_[previous].minBytes += steps_[at].minBytes;
      steps_.pop_back();
      continue;
    }
    previous = at;
  }
  return true;
}

bool BinaryRecordFrame::add(const TypeTraits& field) {
  FieldClass fieldClass;
  if (!ExactFieldClass(field, fieldClass)) return false;
  const size_t at = steps_.size();
  steps_.push_back(Step{Kind::Fixed, field.nullable, 0, 0, 0});
  Kind kind = Kind::Fixed;
  uint64_t width = RawValueWidth(fieldClass);
  switch (fieldClass) {
    case FieldClass::Decimal:
      width = static_cast<const DecimalType&>(field).StreamWidth();
      break;
    case FieldClass::FixedString:
    case FieldClass::VariableString:
      // Under a UTF-8 locale string(n) has no fixed size and a length prefix.
      width = field.fixedSize;
      if (width == 0) kind = Kind::Bytes;
      if (width > UINT32_MAX) return false;
      break;
    case FieldClass::UnicodeString:
      kind = Kind::Units;
      break;
    case FieldClass::Struct:
      kind = Kind::Struct;
      if (!addLevel(static_cast<const StructTypeTraits&>(field).members)) return false;
      break;
    case FieldClass::Vector: {
      kind = Kind::Vector;
      const auto& element = static_cast<const VectorTypeTraits&>(field).element;
      if (!element || !add(*element)) return false;
      break;
    }
    default:
      break;
  }
  Step& s = steps_[at];
  s.kind = kind;
  s.width = static_cast<uint32_t>(width);
  s.next = static_cast<uint32_t>(steps_.size());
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

uint64_t BinaryRecordFrame::FixedWidth() const {
  if (!usable_ || steps_.size() != 1) return 0;
  const Step& s = steps_.front();
  return s.kind == Kind::Fixed && !s.nullable ? s.width : 0;
}

size_t BinaryRecordFrame::Measure(const char* data, size_t n, size_t maxRecords, size_t& records,
                                  size_t* ends) const {
  records = 0;
  if (!usable_) return 0;
  const char* p = data;
  const char* const end = data + n;
  const uint64_t width = FixedWidth();
  while (records < maxRecords && p != end) {
    const char* q = width != 0 ? (static_cast<uint64_t>(end - p) >= width ? p + width : nullptr)
                               : FrameValues(steps_.data(), 0, steps_.size(), p, end);
    if (q == nullptr) break;
    p = q;
    if (ends != nullptr) ends[records] = static_cast<size_t>(p - data);
    ++records;
  }
  return static_cast<size_t>(p - data);
}

// --- TextRecordConverter

namespace {

using TextKind = TextRecordConverter::Kind;
using TextField = TextRecordConverter::Field;

[[gnu::always_inline]] inline uint64_t Load64(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The separators' first bytes in [data, end), a window of 64 bytes at a
// time: bit i of the mask stands for the byte at base + i.
class SeparatorScan {
 public:
  // data < end.
  SeparatorScan(const char* data, const char* end, const std::string& bytes)
      : data_(data), end_(end), bytes_(bytes), base_(data) {
    load();
  }

  // The first c at or after p (p not before the last hit), or null.
  const char* Find(const char* p, char c) {
    if (p - base_ >= 64) {
      base_ = data_ + ((p - data_) & ~ptrdiff_t{63});
      if (base_ >= end_) return nullptr;
      load();
    }
    uint64_t bits = mask_ & (~uint64_t{0} << (p - base_));
    for (;;) {
      for (; bits != 0; bits &= bits - 1) {
        const char* hit = base_ + __builtin_ctzll(bits);
        if (*hit == c) return hit;
      }
      if (end_ - base_ <= 64) return nullptr;
      base_ += 64;
      load();
      bits = mask_;
    }
  }

 private:
  void load() {
    const auto left = static_cast<size_t>(end_ - base_);
    if (left >= 64) {
      mask_ = Mask(base_);
      return;
    }
    char tail[64] = {};
    std::memcpy(tail, base_, left);
    mask_ = Mask(tail) & ((uint64_t{1} << left) - 1);
  }

  uint64_t Mask(const char* p) const {
#ifdef __SSE2__
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
    __m128i ma = _mm_setzero_si128(), mb = ma, mc = ma, md = ma;
    for (const char s : bytes_) {
      const __m128i v = _mm_set1_epi8(s);
      ma = _mm_or_si128(ma, _mm_cmpeq_epi8(a, v));
      mb = _mm_or_si128(mb, _mm_cmpeq_epi8(b, v));
      mc = _mm_or_si128(mc, _mm_cmpeq_epi8(c, v));
      md = _mm_or_si128(md, _mm_cmpeq_epi8(d, v));
    }
    const auto bits = [](__m128i m) {
      return uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(m))};
    };
    return bits(ma) | bits(mb) << 16 | bits(mc) << 32 | bits(md) << 48;
#else
    uint64_t mask = 0;
    for (int i = 0; i < 64; ++i)
      if (bytes_.find(p[i]) != std::string::npos) mask |= uint64_t{1} << i;
    return mask;
#endif
  }

  const char* const data_;
  const char* const end_;
  const std::string& bytes_;
  const char* base_;
  uint64_t mask_ = 0;
};

// Eight ASCII digits, the first in the lowest byte, as a number; false when
// a byte is not a digit.
[[gnu::always_inline]] inline bool EightDigits(uint64_t w, uint64_t& value) {
  constexpr uint64_t kHighs = 0xF0F0F0F0F0F0F0F0ULL;
  if ((w & kHighs) != 0x3030303030303030ULL ||
      ((w + 0x0606060606060606ULL) & kHighs) != 0x3030303030303030ULL)
    return false;
  w -= 0x3030303030303030ULL;
  w = (w * 10 + (w >> 8)) & 0x00FF00FF00FF00FFULL;
  w = (w * 100 + (w >> 16)) & 0x0000FFFF0000FFFFULL;
  value = (w * 10000 + (w >> 32)) & 0xFFFFFFFFULL;
  return true;
}

// The word of the k <= 8 digits that end at end, padded with leading '0'.
[[gnu::always_inline]] inline uint64_t DigitWord(const char* end, size_t k) {
  const uint64_t pad = (uint64_t{1} << ((8 - k) * 8)) - 1;
  return (Load64(end - 8) & ~pad) | (0x3030303030303030ULL & pad);
}

// The value of [p, end), 1 to 20 digits that fit 64 bits, as parse<T> reads
// them; false for anything else. Reads the 24 bytes before end when they
// lie at or after data.
[[gnu::always_inline]] inline bool Digits(const char* data, const char* p, const char* end,
                                          uint64_t& value) {
  const auto n = static_cast<size_t>(end - p);
  if (n == 0 || n > 19 || end - data < 24) {
    // A sign is not a digit here.
    if (n == 0 || static_cast<unsigned char>(*p - '0') > 9) return false;
    unsigned long v;
    if (!__detail::convert::parsePlain<unsigned long>(std::string_view(p, n), v)) return false;
    value = v;
    return true;
  }
  uint64_t low, middle, high;
  if (n <= 8) return EightDigits(DigitWord(end, n), value);
  if (!EightDigits(Load64(end - 8), low)) return false;
  if (n <= 16) {
    if (!EightDigits(DigitWord(end - 8, n - 8), middle)) return false;
    value = middle * 100000000 + low;
    return true;
  }
  // Nineteen digits stay below 2^64.
  if (!EightDigits(Load64(end - 16), middle) || !EightDigits(DigitWord(end - 16, n - 16), high))
    return false;
  value = (high * 100000000 + middle) * 100000000 + low;
  return true;
}

// The value of the plain integer token [p, end), as Parse converts it.
template <typename T>
char* PlainInteger(const char* data, const char* p, const char* end, char* out) {
  bool minus = false;
  if (p != end && (*p == '-' || *p == '+')) minus = *p++ == '-';
  uint64_t magnitude;
  T v;
  if (!Digits(data, p, end, magnitude) || !__detail::convert::plainInRange(minus, magnitude, v))
    return nullptr;
  std::memcpy(out, &v, sizeof v);
  return out + sizeof v;
}

// The first c in [p, end), or end; eight bytes at a time.
const char* FindInToken(const char* p, const char* end, char c) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  const uint64_t pattern = kOnes * static_cast<unsigned char>(c);
  for (; end - p >= 8; p += 8) {
    const uint64_t x = Load64(p) ^ pattern;
    const uint64_t hits = (x - kOnes) & ~x & (kOnes << 7);
    if (hits != 0) return p + __builtin_ctzll(hits) / 8;
  }
  while (p != end && *p != c) ++p;
  return p;
}

// The unscaled value of the decimal token [p, end) of the form
// "[+-]digits[<dsep>digits]" whose integer digits and scale make at most 19
// digits, as the plain decimal reader gives it (so as Parse converts it), at
// out in `width` bytes (8 for a precision up to 18, else 16); null for
// anything else. precision 1..38, scale 0..19.
char* PlainDecimal(const char* data, const char* p, const char* end, int precision, int scale,
                   char dsep, size_t width, char* out) {
  bool negative = false;
  if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  const char* dot = FindInToken(p, end, dsep);
  const auto integerDigits = static_cast<size_t>(dot - p);
  if (integerDigits == 0 || integerDigits + static_cast<size_t>(scale) > 19) return nullptr;
  uint64_t v;
  if (!Digits(data, p, dot, v)) return nullptr;
  v *= decimalPow10U64[scale];
  if (dot != end && dot + 1 != end) {
    // The fraction digits up to the scale count; the rest are checked.
    const auto fractionDigits = static_cast<size_t>(end - dot - 1);
    uint64_t fraction;
    if (fractionDigits > 19 || !Digits(data, dot + 1, end, fraction)) return nullptr;
    const auto s = static_cast<size_t>(scale);
    v += fractionDigits > s ? fraction / decimalPow10U64[fractionDigits - s]
                            : fraction * decimalPow10U64[s - fractionDigits];
  }
  if (precision < 20 && v >= decimalPow10U64[precision]) return nullptr;
  // Written as 64-bit words: below 10^18 in the short form, sign-extended in
  // the long one.
  const uint64_t low = negative ? 0 - v : v;
  std::memcpy(out, &low, sizeof low);
  if (width == sizeof low) return out + sizeof low;
  const uint64_t high = negative && v != 0 ? ~uint64_t{0} : 0;
  std::memcpy(out + sizeof low, &high, sizeof high);
  return out + 2 * sizeof low;
}

// n bytes from src to dst; whole blocks of 16 or 32 bytes where both sides
// have them.
[[gnu::always_inline]] inline void CopyBytes(char* dst, size_t dstRoom, const char* src,
                                             size_t srcRoom, size_t n) {
  if (n <= 16 && dstRoom >= 16 && srcRoom >= 16) {
    std::memcpy(dst, src, 16);
  } else if (n <= 32 && dstRoom >= 32 && srcRoom >= 32) {
    std::memcpy(dst, src, 32);
  } else {
    std::memcpy(dst, src, n);
  }
}

// The conversion of Parse, on a copy of the token as Parse holds it. A
// token whose rest the conversion ignores goes to Parse, which notes it for
// the report, until the field's report was given.
template <typename C, typename Fn>
char* ConvertCopy(const TextField& f, std::string& scratch, const char* token, size_t length,
                  char* out, Fn&& convert) {
  scratch.assign(token, length);
  typename C::Storage v{};
  size_t used = length;
  if (!convert(scratch, v, used)) return nullptr;
  if (used != length && !f.field->droppedTextReported.load(std::memory_order_relaxed) &&
      TypeTraits::IgnoresText(scratch, used))
    return nullptr;
  std::memcpy(out, static_cast<const void*>(&v), C::kWidth);
  return out + C::kWidth;
}

// A number as Parse converts it: the integers up to 64 bits in the plain
// form, the others on a copy.
template <typename C>
char* NumberValue(const TextField& f, std::string& scratch, const char* data, const char* token,
                  const char* stop, char* out) {
  using S = typename C::Storage;
  if constexpr (std::is_integral_v<S> && sizeof(S) <= sizeof(uint64_t))
    return PlainInteger<S>(data, token, stop, out);
  else
    return ConvertCopy<C>(f, scratch, token, static_cast<size_t>(stop - token), out,
                          &C::Convert);
}

// A temporal value in the field's pattern as Parse converts it, on a copy.
template <typename C>
char* TemporalValue(const TextField& f, std::string& scratch, const char* token, size_t length,
                    char* out) {
  const C& field = static_cast<const C&>(*f.field);
  return ConvertCopy<C>(
      f, scratch, token, length, out,
      [&field](const std::string& t, typename C::Storage& v, size_t& used) {
        if constexpr (std::is_same_v<C, DateType> || std::is_same_v<C, DateTimeType>)
          return C::ParseText(t, field.Pattern(), v, used);
        else
          return C::Parse(t, field.Pattern(), v, used);
      });
}

// Where the bytes of a record go: the block and the output.
struct Span {
  const char* data;  // block start
  const char* end;   // block end
  char* outEnd;
};

// The binary value of the present token [token, stop) at out (room for the
// token's bytes and 16 more), or null when the general path must decide.
char* TextValue(const TextField& f, std::string& scratch, const Span& span, const char* token,
                const char* stop, char* out) {
  const auto length = static_cast<size_t>(stop - token);
  // A date in the default pattern as ParseText reads it, without the copy.
  if (f.isoDate) {
    long y, m, d;
    if (internal::ParseIsoDate(std::string_view(token, length), y, m, d)) {
      const DateType::Date v = DateType::Pack(static_cast<unsigned>(y), static_cast<unsigned>(m),
                                              static_cast<unsigned>(d));
      std::memcpy(out, &v, sizeof v);
      return out + sizeof v;
    }
  }
  switch (f.kind) {
#define KIV_CONVERT_NUMBER(Class, Name, keyword) \
  case TextKind::Name:                           \
    return NumberValue<Class>(f, scratch, span.data, token, stop, out);
    KIV_INTEGRAL_CLASSES(KIV_CONVERT_NUMBER)
    KIV_FLOATING_CLASSES(KIV_CONVERT_NUMBER)
#undef KIV_CONVERT_NUMBER
#define KIV_CONVERT_TEMPORAL(Class, Name, keyword) \
  case TextKind::Name:                             \
    return TemporalValue<Class>(f, scratch, token, length, out);
    KIV_TEMPORAL_CLASSES(KIV_CONVERT_TEMPORAL)
#undef KIV_CONVERT_TEMPORAL
    case TextKind::Decimal: {
      const auto& d = static_cast<const DecimalType&>(*f.field);
      if (f.plainDecimal) {
        char* next = PlainDecimal(span.data, token, stop, d.precision, d.scale, f.decimalSeparator,
                                  f.width, out);
        if (next != nullptr) return next;
      }
      __int128 v;
      if (!__detail::ParseDecimalText(std::string_view(token, length), d.precision, d.scale, v,
                                      d.decimalSeparator, d.thousandsSeparator))
        return nullptr;
      if (f.width == sizeof(long)) {
        const long shortForm = static_cast<long>(v);
        std::memcpy(out, &shortForm, sizeof shortForm);
        return out + sizeof shortForm;
      }
      std::memcpy(out, static_cast<const void*>(&v), sizeof v);
      return out + sizeof v;
    }
    case TextKind::FixedString: {
      // The first n bytes; a shorter token fails.
      const uint64_t n = f.width;
      if (length < n) return nullptr;
      CopyBytes(out, static_cast<size_t>(span.outEnd - out), token,
                static_cast<size_t>(span.end - token), n);
      return out + n;
    }
    case TextKind::VariableString: {
      const auto n = static_cast<uint32_t>(length);
      std::memcpy(out, &n, sizeof n);
      out += sizeof n;
      CopyBytes(out, static_cast<size_t>(span.outEnd - out), token,
                static_cast<size_t>(span.end - token), length);
      return out + length;
    }
    case TextKind::UnicodeString:
    case TextKind::Struct:
    case TextKind::Vector:
      break;
  }
  return nullptr;
}

}  // namespace

TextRecordConverter::TextRecordConverter(TypeTraitsCollection& fields) {
  for (auto& p : fields) {
    TypeTraits& field = *p;
    // Quoted tokens and tokens without a separator need the general reader.
    // Strings of UTF-16 units and nested fields have no conversion.
    Kind kind;
    if (!field.parseSeparator || field.quoted || !ExactFieldClass(field, kind) ||
        kind == Kind::UnicodeString || kind == Kind::Struct || kind == Kind::Vector) {
      usable_ = false;
      break;
    }
    // string(n) under a UTF-8 locale counts characters.
    if (kind == Kind::FixedString && field.fixedSize == 0) {
      usable_ = false;
      break;
    }
    Field f{};
    f.field = &field;
    f.kind = kind;
    f.nullable = field.nullable;
    f.separator = *field.parseSeparator;
    f.width = field.fixedSize;
    if (kind == Kind::Decimal) f.width = static_cast<const DecimalType&>(field).StreamWidth();
    if (field.nullable)
      for (const auto& token : field.nullTokens)
        f.nullLengths |= uint64_t{1} << std::min<size_t>(token.text.size(), 63);
    if (separatorBytes_.find(f.separator.chars[0]) == std::string::npos)
      separatorBytes_ += f.separator.chars[0];
    fields_.push_back(f);
  }
  if (fields_.empty()) usable_ = false;
}

size_t TextRecordConverter::Convert(const char* data, size_t n, char* out, size_t room,
                                    size_t maxRecords, const IDataInput& input, uint64_t position,
                                    size_t& records, size_t& written, size_t* ends,
                                    size_t* inputEnds) {
  records = 0;
  written = 0;
  if (!usable_ || n == 0) return 0;
  // Settings that follow the process defaults, for this call.
  for (Field& f : fields_) {
    if (f.kind == Kind::Date)
      f.isoDate =
          internal::IsIsoDatePattern(static_cast<const DateType&>(*f.field).Pattern().c_str());
    if (f.kind == Kind::Decimal) {
      // The plain form only where no separator can be taken for a digit, a
      // sign or the other separator.
      const auto& d = static_cast<const DecimalType&>(*f.field);
      const char dsep = d.resolvedDecimalSeparator(), tsep = d.resolvedThousandsSeparator();
      f.decimalSeparator = dsep;
      f.plainDecimal = (dsep == '.' || dsep == ',') && tsep != dsep && (tsep < '0' || tsep > '9') &&
                       d.precision >= 1 && d.precision <= 38 && d.scale <= 19;
    }
  }
  const Span span{data, data + n, out + room};
  SeparatorScan scan(data, span.end, separatorBytes_);
  const char* p = data;
  char* o = out;
  // One record at p into o: false when it does not qualify. The token ends
  // of the records alternate between the two slots of each field.
  const auto record = [&](const char*& q, char*& w, size_t slot) {
    for (Field& f : fields_) {
      const char* hit = scan.Find(q, f.separator.chars[0]);
      if (hit == nullptr) return false;
      const char* next = hit + 1;
      if (f.separator.length == 2) {
        if (next == span.end || *next != f.separator.chars[1]) return false;
        ++next;
      }
      const auto length = static_cast<size_t>(hit - q);
      if (static_cast<size_t>(span.outEnd - w) < length + kValueExtra) return false;
      bool isNull = false;
      if (f.nullable) {
        isNull = (f.nullLengths >> std::min<size_t>(length, 63) & 1) != 0 &&
                 f.field->isNullToken(std::string_view(q, length));
        *w++ = isNull ? 1 : 0;
      }
      if (!isNull) {
        w = TextValue(f, scratch_, span, q, hit, w);
        if (w == nullptr) return false;
      }
      f.end[slot] = next;
      q = next;
    }
    return true;
  };
  while (records < maxRecords) {
    const char* q = p;
    char* w = o;
    if (!record(q, w, records & 1)) break;
    p = q;
    o = w;
    if (ends != nullptr) ends[records] = static_cast<size_t>(o - out);
    if (inputEnds != nullptr) inputEnds[records] = static_cast<size_t>(p - data);
    ++records;
  }
  // Where each field's token ended in the last record, as Parse leaves it.
  if (records != 0) {
    marks_.resize(fields_.size());
    for (size_t i = 0; i < fields_.size(); ++i) {
      const Field& f = fields_[i];
      marks_[i] = {&input, position + static_cast<uint64_t>(f.end[(records - 1) & 1] - data)};
      if (markFields_) f.field->lastToken = marks_[i];
    }
  }
  written = static_cast<size_t>(o - out);
  return static_cast<size_t>(p - data);
}

const char* TextRecordConverter::ConvertUnread(IFileInput& input, char* out, size_t room,
                                               size_t& records, size_t& written, size_t* ends,
                                               size_t* inputEnds, bool extend) {
  records = 0;
  written = 0;
  for (;; extend = false) {
    const std::string_view block = input.UnreadBlock();
    const size_t taken = Convert(block.data(), block.size(), out, room, kRunRecords, input,
                                 input.GetPosition(), records, written, ends, inputEnds);
    if (records != 0) {
      input.ConsumeBlock(taken);
      return block.data();
    }
    if (!extend || !input.ExtendBlock()) return nullptr;
  }
}

}  // namespace kiv

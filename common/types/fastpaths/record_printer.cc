#include "common/types/fastpaths/record_printer.h"

#include <stdio_ext.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/generators/date_generator.h"
#include "common/runtime/type_traits_options.h"
#include "common/runtime/values/decimal.h"
#include "common/types/classes/field_visitor.h"
#include "common/types/text/numeric_text.h"
#include "common/types/text/temporal_text.h"

namespace kiv {

namespace {

using Kind = TextRecordPrinter::Kind;
using Node = TextRecordPrinter::Node;

using internal::kDigitPairs;
using internal::PutDigits;
using internal::PutDigitsBefore;

template <typename T>
T Load(const char* p) {
  T v;
  std::memcpy(static_cast<void*>(&v), p, sizeof v);
  return v;
}

// At least two digits, as strftime's %m, %d, %H, %M and %S give them.
char* PutTwoDigits(char* out, unsigned v) {
  if (v >= 100) return PutDigits(out, v);
  std::memcpy(out, kDigitPairs + 2 * v, 2);
  return out + 2;
}

template <typename T>
char* PutInteger(char* out, T v) {
  using U = std::make_unsigned_t<T>;
  if (v < 0) {
    *out++ = '-';
    return PutDigits(out, static_cast<U>(U(0) - static_cast<U>(v)));
  }
  return PutDigits(out, static_cast<U>(v));
}

// The text of a number of class C at out: integers up to 64 bits directly,
// the others as the class formats them.
template <typename C>
char* PutNumber(char* out, const char* v) {
  using S = typename C::Storage;
  if constexpr (std::is_integral_v<S> && sizeof(S) <= sizeof(uint64_t))
    return PutInteger(out, Load<S>(v));
  else
    return out + C::FormatText(Load<S>(v), out);
}

// The strftime text of the default date pattern "%Y-%m-%d": the year without
// padding, month and day of at least two digits, whatever their values.
char* PutDate(char* out, unsigned date) {
  out = PutDigits(out, DateType::Year(date));
  *out++ = '-';
  out = PutTwoDigits(out, DateType::Month(date));
  *out++ = '-';
  return PutTwoDigits(out, DateType::Day(date));
}

// The default datetime pattern "%Y-%m-%d %H:%M:%S" of the seconds in UTC,
// for the years 0 to 9999 (null otherwise).
char* PutDateTime(char* out, long seconds) {
  constexpr long kFirst = -62167219200L;  // 0000-01-01 00:00:00
  constexpr long kEnd = 253402300800L;    // 10000-01-01 00:00:00
  if (seconds < kFirst || seconds >= kEnd) return nullptr;
  const long shifted = seconds - kFirst;
  const auto days = static_cast<DateType::Date>(shifted / 86400);
  const auto secondOfDay = static_cast<unsigned>(shifted % 86400);
  out = PutDate(out, DateGenerator<DateType::Date, DateType>::Record(days));
  *out++ = ' ';
  out = PutTwoDigits(out, secondOfDay / 3600);
  *out++ = ':';
  out = PutTwoDigits(out, secondOfDay / 60 % 60);
  *out++ = ':';
  return PutTwoDigits(out, secondOfDay % 60);
}

// Decimal text of an unscaled 64-bit value: the digits with at least one
// integer digit and exactly `scale` (at most 18) fraction digits after
// `point`.
char* PutDecimal(char* out, long unscaled, unsigned scale, char point) {
  if (unscaled < 0) *out++ = '-';
  const uint64_t magnitude =
      unscaled < 0 ? 0 - static_cast<uint64_t>(unscaled) : static_cast<uint64_t>(unscaled);
  if (scale == 0) return PutDigits(out, magnitude);
  const uint64_t unit = decimalPow10U64[scale];
  const uint64_t whole = magnitude / unit;
  out = PutDigits(out, whole);
  *out++ = point;
  PutDigitsBefore(out + scale, magnitude - whole * unit, scale);
  return out + scale;
}

// The text of a temporal value as its field's Print gives it.
template <typename F>
std::string_view TemporalValue(const TypeTraits& field, const char* p) {
  return internal::TemporalText(static_cast<const F&>(field), Load<typename F::Storage>(p));
}

// Room a value's own text takes before quoting, for the fixed-size kinds.
constexpr size_t kNumberText = 80;

// Fewest stream bytes of the values of one level, nodes [first, last).
uint64_t LevelMinBytes(const std::vector<Node>& nodes, size_t first, size_t last) {
  uint64_t bytes = 0;
  for (size_t i = first; i < last; i = nodes[i].next) bytes += nodes[i].minBytes;
  return bytes;
}

}  // namespace

// --- construction

TextRecordPrinter::TextRecordPrinter(const TypeTraitsCollection& fields) { init(addLevel(fields)); }

TextRecordPrinter::TextRecordPrinter(const std::vector<TypeTraits*>& fields) {
  init(addLevel(fields));
}

TextRecordPrinter::~TextRecordPrinter() = default;

void TextRecordPrinter::init(bool added) {
  text_.reset(new char[kTextBytes]);
  textEnds_.resize(kRunRecords);
  inputEnds_.resize(kRunRecords);
  // A record that may take no bytes at all is left to the general path.
  usable_ = !nodes_.empty() && added && LevelMinBytes(nodes_, 0, nodes_.size()) != 0;
}

template <typename Fields>
bool TextRecordPrinter::addLevel(const Fields& fields) {
  for (const auto& field : fields)
    if (!field || !add(*field)) return false;
  return true;
}

bool TextRecordPrinter::add(TypeTraits& field) {
  Kind kind;
  if (!ExactFieldClass(field, kind) || kind == Kind::UnicodeString) return false;
  // A null token drawn at random moves the field's engine.
  if (field.nullTokens.size() > 1 && g_TypeTraitsOptions != nullptr &&
      g_TypeTraitsOptions->randomNullToken)
    return false;
  const size_t at = nodes_.size();
  nodes_.push_back(Node{&field, kind, field.nullable, field.quoted ? field.quote : '\0', false,
                        '\0', 0, 0, 0, Separator{{0, 0}, 0}, std::string()});
  Node& node = nodes_[at];
  if (field.printSeparator) node.separator = *field.printSeparator;
  if (field.nullable) {
    const TypeTraits::NullToken* t = field.getOutputNullToken();
    node.nullText =
        field.quoted ? std::string(1, field.quote) + t->printText + field.quote : t->text;
  }
  uint64_t width = 0;
  switch (node.kind) {
    case Kind::Decimal: {
      const auto& d = static_cast<const DecimalType&>(field);
      width = d.StreamWidth();
      if (width == sizeof(long) && d.scale <= 18 && d.resolvedThousandsSeparator() == 0)
        node.decimalPoint = d.resolvedDecimalSeparator();
      break;
    }
    case Kind::Date:
      width = DateType::kWidth;
      node.fastTemporal = static_cast<const DateType&>(field).Pattern() == "%Y-%m-%d";
      break;
    case Kind::DateTime:
      width = DateTimeType::kWidth;
      node.fastTemporal = static_cast<const DateTimeType&>(field).Pattern() == "%Y-%m-%d %H:%M:%S";
      break;
#define KIV_WIDTH(Class, Name, keyword) \
  case Kind::Name:                      \
    width = Class::kWidth;              \
    break;
      KIV_INTEGRAL_CLASSES(KIV_WIDTH)
      KIV_FLOATING_CLASSES(KIV_WIDTH)
      KIV_TIMESTAMP_CLASSES(KIV_WIDTH)
      KIV_TIME_CLASSES(KIV_WIDTH)
#undef KIV_WIDTH
    case Kind::FixedString:
      // Under a UTF-8 locale string(n) has no fixed size and a length prefix.
      width = field.fixedSize;
      if (width == 0) node.kind = Kind::VariableString;
      if (width >= kTextBytes) return false;
      break;
    case Kind::VariableString:
      break;
    case Kind::UnicodeString:
      return false;
    case Kind::Struct:
      if (!addLevel(static_cast<StructTypeTraits&>(field).members)) return false;
      break;
    case Kind::Vector: {
      auto& element = static_cast<VectorTypeTraits&>(field).element;
      if (!element || !add(*element)) return false;
      // Every element takes a byte at least, which bounds the count.
      if (nodes_[at + 1].minBytes == 0) return false;
      break;
    }
  }
  Node& n = nodes_[at];
  n.width = static_cast<uint32_t>(width);
  n.next = static_cast<uint32_t>(nodes_.size());
  if (n.nullable) {
    n.minBytes = 1;
  } else if (n.kind == Kind::Struct) {
    n.minBytes = LevelMinBytes(nodes_, at + 1, n.next);
  } else if (n.kind == Kind::VariableString || n.kind == Kind::Vector) {
    n.minBytes = sizeof(uint32_t);
  } else {
    n.minBytes = width;
  }
  return true;
}

// --- formatting

namespace {

// The text being formatted: false from a put when it does not fit, and from
// a value's put when the value is as long as the stream's buffer (Print
// writes it past the buffer).
struct Text {
  char* w;
  char* end;
  size_t longest;
  bool full = false;  // a put did not fit

  bool room(size_t n) {
    if (static_cast<size_t>(end - w) >= n) return true;
    full = true;
    return false;
  }
  bool put(const char* s, size_t n) {
    if (!room(n)) return false;
    std::memcpy(w, s, n);
    w += n;
    return true;
  }
  // Between quote characters with every quote doubled, or as it is when
  // quote is 0.
  bool putValue(const char* s, size_t n, char quote) {
    if (n > longest) return false;
    if (quote == 0) return put(s, n);
    if (!room(2 * n + 2)) return false;
    *w++ = quote;
    for (const char* e = s + n; s != e; ++s) {
      if (*s == quote) *w++ = quote;
      *w++ = *s;
    }
    *w++ = quote;
    return true;
  }
  bool putSeparator(const Node& node) {
    if (!room(2)) return false;
    w[0] = node.separator.chars[0];
    w[1] = node.separator.chars[1];
    w += node.separator.length;
    return true;
  }
};

struct Walk {
  const Node* nodes;
  const char* p;
  const char* end;
  Text text;

  size_t left() const { return static_cast<size_t>(end - p); }

  bool values(size_t first, size_t last) {
    for (size_t i = first; i < last; i = nodes[i].next)
      if (!value(i)) return false;
    return true;
  }

  // Flag byte of a nullable value: false when it leaves the record to the
  // general path; isNull otherwise.
  bool flag(const Node& node, bool& isNull) {
    isNull = false;
    if (!node.nullable) return true;
    if (p == end) return false;
    const auto f = static_cast<unsigned char>(*p++);
    if (f > 1) return false;
    isNull = f == 1;
    return true;
  }

  bool value(size_t i) {
    const Node& node = nodes[i];
    bool isNull;
    if (!flag(node, isNull)) return false;
    if (isNull) {
      // A null struct or vector prints its null token and the marker's ';'.
      const bool marked = node.kind == Kind::Struct || node.kind == Kind::Vector;
      return text.putValue(node.nullText.data(), node.nullText.size(), 0) &&
             (!marked || text.put(";", 1)) && text.putSeparator(node);
    }
    switch (node.kind) {
      case Kind::Struct:
        if (node.nullable) {
          static constexpr char kMarker[] = "STRUCT";
          if (!text.putValue(kMarker, sizeof kMarker - 1, node.quote) || !text.put(";", 1))
            return false;
        }
        return values(i + 1, node.next) && text.putSeparator(node);
      case Kind::Vector: {
        if (left() < sizeof(uint32_t)) return false;
        const auto count = Load<uint32_t>(p);
        p += sizeof(uint32_t);
        if (count > left() / nodes[i + 1].minBytes) return false;
        char digits[24];
        const auto n = static_cast<size_t>(PutDigits(digits, count) - digits);
        if (!text.putValue(digits, n, node.quote) || !text.put(";", 1)) return false;
        for (uint32_t k = 0; k < count; ++k)
          if (!value(i + 1)) return false;
        return text.putSeparator(node);
      }
      default:
        break;
    }
    if (node.kind == Kind::VariableString) {
      if (left() < sizeof(uint32_t)) return false;
      const auto length = Load<uint32_t>(p);
      p += sizeof(uint32_t);
      if (left() < length) return false;
      const char* s = p;
      p += length;
      return text.putValue(s, length, node.quote) && text.putSeparator(node);
    }
    if (left() < node.width) return false;
    const char* v = p;
    p += node.width;
    if (node.kind == Kind::FixedString)
      return text.putValue(v, node.width, node.quote) && text.putSeparator(node);
    // Unquoted numbers are formatted in place.
    char buffer[kNumberText];
    const bool inPlace = node.quote == 0 && static_cast<size_t>(text.end - text.w) >= kNumberText;
    char* const start = inPlace ? text.w : buffer;
    char* e = number(node, v, start);
    if (e == nullptr) {
      const std::string_view t = temporal(node, v);
      if (t.data() == nullptr) return false;
      return text.putValue(t.data(), t.size(), node.quote) && text.putSeparator(node);
    }
    if (inPlace) {
      text.w = e;
      return text.putSeparator(node);
    }
    return text.putValue(start, static_cast<size_t>(e - start), node.quote) &&
           text.putSeparator(node);
  }

  // The text of a number, a decimal or a date in a fast form at out
  // (kNumberText bytes); null for the other kinds.
  static char* number(const Node& node, const char* v, char* out) {
    switch (node.kind) {
#define KIV_NUMBER(Class, Name, keyword) \
  case Kind::Name:                       \
    return PutNumber<Class>(out, v);
      KIV_INTEGRAL_CLASSES(KIV_NUMBER)
      KIV_FLOATING_CLASSES(KIV_NUMBER)
#undef KIV_NUMBER
      case Kind::Decimal: {
        const auto& d = static_cast<const DecimalType&>(*node.field);
        if (node.decimalPoint != 0)
          return PutDecimal(out, Load<long>(v), d.scale, node.decimalPoint);
        const __int128 unscaled = node.width == sizeof(long) ? Load<long>(v) : Load<__int128>(v);
        return out + d.FormatText(unscaled, out);
      }
      case Kind::Date:
        return node.fastTemporal ? PutDate(out, Load<unsigned>(v)) : nullptr;
      default:
        return nullptr;
    }
  }

  // The text of the other temporal kinds as Print gives it; a null view
  // leaves the record to the general path.
  static std::string_view temporal(const Node& node, const char* v) {
    switch (node.kind) {
      case Kind::Date:
        return TemporalValue<DateType>(*node.field, v);
      case Kind::DateTime: {
        if (!node.fastTemporal) return TemporalValue<DateTimeType>(*node.field, v);
        thread_local char text[32];
        const char* e = PutDateTime(text, Load<long>(v));
        if (e == nullptr) return {};
        return std::string_view(text, static_cast<size_t>(e - text));
      }
#define KIV_TEMPORAL(Class, Name, keyword) \
  case Kind::Name:                         \
    return TemporalValue<Class>(*node.field, v);
        KIV_TIMESTAMP_CLASSES(KIV_TEMPORAL)
        KIV_TIME_CLASSES(KIV_TEMPORAL)
#undef KIV_TEMPORAL
      default:
        return {};
    }
  }
};

}  // namespace

bool TextRecordPrinter::Format(const char*& p, const char* end, char*& w, char* textEnd,
                               size_t longest, bool& noRoom) const {
  Walk walk{nodes_.data(), p, end, Text{w, textEnd, longest}};
  const bool done = walk.values(0, nodes_.size());
  noRoom = !done && walk.text.full;
  if (!done) return false;
  p = walk.p;
  w = walk.text.w;
  return true;
}

bool TextRecordPrinter::FormatGrowing(const char* p, const char* end, std::vector<char>& text,
                                      size_t& used, size_t longest) const {
  for (;;) {
    const char* q = p;
    char* w = text.data() + used;
    bool noRoom;
    if (Format(q, end, w, text.data() + text.size(), longest, noRoom)) {
      if (q != end) return false;
      used = static_cast<size_t>(w - text.data());
      return true;
    }
    if (!noRoom || text.size() >= kMostText) return false;
    text.resize(std::max(2 * text.size(), size_t(1) << 16));
  }
}

// --- writing

bool TextRecordPrinter::Writable(FILE* out, size_t& longest) {
  // The stream's buffer of B bytes is written when a write reaches its end:
  // the write that wants byte B counted from the buffer's first byte (the
  // bytes pending come first) flushes the full buffer, and so on every B
  // bytes. A write that goes B bytes or more past the buffer's end writes
  // whole buffers directly instead, which the per-field prints do only for a
  // value of B bytes or more; such records are left to them. Smaller buffers
  // are written through at once.
  const size_t bufferSize = __fbufsize(out);
  if (bufferSize < 128 || __flbf(out) != 0 || __fpending(out) > bufferSize) return false;
  longest = bufferSize - 1;
  return true;
}

size_t TextRecordPrinter::WriteRun(FILE* out, const char* text, size_t begin, const size_t* ends,
                                   size_t m, bool& failed) {
  failed = false;
  if (m == 0) return 0;
  // Writes that end before the buffer's end, and single bytes that make the
  // flushes; a failed flush is the failure of the record that holds its
  // byte. Offsets count from the buffer's first byte. A stream that was
  // never written flushes at its first write: that write stays short.
  const size_t bufferSize = __fbufsize(out);
  const size_t pending = __fpending(out);
  const size_t textEnd = pending + (ends[m - 1] - begin);
  size_t at = pending;
  size_t boundary = bufferSize;
  while (at < textEnd) {
    const bool flush = at == boundary;
    const size_t stop = flush ? at + 1 : std::min(textEnd, at == 0 ? boundary - 1 : boundary);
    const size_t length = stop - at;
    if (std::fwrite(text + begin + (at - pending), 1, length, out) != length) {
      // The record that holds the byte written first by the failed write.
      const size_t failedByte = begin + (at - pending);
      size_t r = 0;
      while (ends[r] <= failedByte) ++r;
      failed = true;
      return r;
    }
    if (flush) boundary += bufferSize;
    at = stop;
  }
  return m;
}

size_t TextRecordPrinter::Print(FILE* out, const char* data, size_t n, size_t maxRecords,
                                size_t& records, bool& failed) {
  records = 0;
  failed = false;
  size_t longest;
  if (!usable_ || !Writable(out, longest)) return 0;

  if (maxRecords > kRunRecords) maxRecords = kRunRecords;
  const char* p = data;
  const char* const end = data + n;
  char* const text = text_.get();
  char* w = text;
  size_t m = 0;
  bool noRoom;
  while (m < maxRecords && p != end && Format(p, end, w, text + kTextBytes, longest, noRoom)) {
    textEnds_[m] = static_cast<size_t>(w - text);
    inputEnds_[m] = static_cast<size_t>(p - data);
    ++m;
  }
  if (m == 0) return 0;
  records = WriteRun(out, text, 0, textEnds_.data(), m, failed);
  return records == 0 ? 0 : inputEnds_[records - 1];
}

}  // namespace kiv

// Field types to field descriptions: what a definition line sets on a field,
// without the defaults the field takes from the process settings.
#include <cstdint>

#include "common/runtime/string_helpers.h"
#include "common/types/classes/field_visitor.h"
#include "tools/definitions/lib/field_description.h"

namespace kiv {
namespace {

// Builds the record of one field at index 0 and appends the records of nested fields behind it.
// Every visit runs VisitCommon before anything else, as the paths of nested fields need the name
// it stores.
class Dispatcher {
 public:
  explicit Dispatcher(const std::vector<std::string>& path) : descriptions(1) {
    descriptions[0].path = path;
  }

  template <typename T>
  void visit(IntegralTypeTraits<T>& f) {
    VisitCommon(f);
    // Engaged even when false, which marks the field as an integral kind.
    own().parquet_bool = f.parquetBool;
  }
  template <typename T>
  void visit(FloatingPointTypeTraits<T>& f) {
    VisitCommon(f);
  }
  void visit(DateType& f) { calendar(f); }
  void visit(DateTimeType& f) {
    // calendar returns the record it has just emplaced, so the two flags land beside the formats.
    TemporalDescription& t = calendar(f);
    t.qvd_time = f.qvdTime;
    t.qvd_interval = f.qvdInterval;
  }
  template <bool WithOffset, typename T>
  void visit(TimeStampTypeTraits<WithOffset, T>& f) {
    timeFormatted(f);
  }
  template <bool IsInterval, bool WithNanoseconds, typename T>
  void visit(TimeTypeTraits<IsInterval, WithNanoseconds, T>& f) {
    if constexpr (IsInterval)
      VisitCommon(f);
    else
      timeFormatted(f);
  }
  void visit(DecimalType& f) {
    VisitCommon(f);
    DecimalDescription& d = own().decimal.emplace();
    d.precision = f.precision;
    d.scale = f.scale;
    // As with the thousands separator, NUL stands for the process default and is not reported.
    if (f.decimalSeparator) d.decimal_sep = f.decimalSeparator;
    // Engaged NUL: the process default (not reported); disengaged: none.
    if (!f.thousandsSeparator)
      d.thousands_sep.emplace();
    else if (*f.thousandsSeparator)
      d.thousands_sep = std::string(1, *f.thousandsSeparator);
    d.pg_money = f.pgMoney;
  }
  void visit(FixedStringTypeTraits& f) {
    VisitCommon(f);
    StringDescription& s = localeAndEncoding(f, own().string);
    // Set even for size 0, because an engaged length is what makes CreateTypeTraits choose the
    // fixed class again.
    s.length = f.size;
  }
  void visit(VariableStringTypeTraits& f) {
    VisitCommon(f);
    limits(f, localeAndEncoding(f, own().string));
  }
  void visit(UnicodeStringTypeTraits& f) {
    VisitCommon(f);
    StringDescription& s = localeAndEncoding(f, own().ustring);
    s.length = f.length;
    // Limits are reported only for a ustring without a length: ustring(4) with max_bytes 9 yields
    // length 4 and no max_bytes.
    if (!s.length) limits(f, s);
  }
  void visit(StructTypeTraits& f) {
    VisitCommon(f);
    // A copy taken before the loop, since nested appends to descriptions and may move the records
    // in memory.
    const std::vector<std::string> path = memberPath();
    for (auto& member : f.members) nested(*member, path);
  }
  void visit(VectorTypeTraits& f) {
    VisitCommon(f);
    // An element may have no name of its own; its path, ending in the vector's name, still places
    // it.
    if (f.element) nested(*f.element, memberPath());
  }

  // The visit of field's class; a field of any other class gets none.
  void Visit(TypeTraits& field) {
    VisitFieldClass(field, [this](auto& f) { visit(f); });
  }

  void VisitCommon(TypeTraits& f) {
    FieldDescription& d = own();
    d.name = f.name;
    d.type = f.typeName;
    d.comment = f.comment;
    // A nullable field without tokens yields an engaged, empty list, which differs from a
    // disengaged one.
    if (f.nullable) {
      d.null.emplace();
      for (const auto& token : f.nullTokens) d.null->push_back(token.text);
    }
    // Empty text says the field explicitly has no separator; a field without a setting of its own
    // stays disengaged.
    if (f.hasOwnSeparator) d.sep = f.ownSeparator ? std::string(1, *f.ownSeparator) : "";
    if (f.quoted) {
      d.quote = f.quote;
      d.optional_quote = f.optionalQuote;
    }
    d.xlsx_format = f.xlsxFormat;
    d.asn1_tag = f.asn1Tag;
    d.asn1_choice = f.asn1Choice;
  }

  std::vector<FieldDescription> descriptions;

 private:
  FieldDescription& own() { return descriptions[0]; }

  // Needs own().name, so it must be called after VisitCommon.
  std::vector<std::string> memberPath() {
    std::vector<std::string> path = own().path;
    path.push_back(own().name);
    return path;
  }

  // A separate dispatcher gives the nested field its own index 0. Appending its whole result
  // before the next sibling is visited produces preorder: a struct s with a and a vector m of int
  // gives s, a, m, int.
  void nested(TypeTraits& field, const std::vector<std::string>& path) {
    Dispatcher inner(path);
    inner.Visit(field);
    for (auto& d : inner.descriptions) descriptions.push_back(std::move(d));
  }

  template <typename Field>
  TemporalDescription& calendar(Field& f) {
    VisitCommon(f);
    TemporalDescription& t = own().temporal.emplace();
    t.format = f.format;
    t.qvd_format = f.qvdFormat;
    return t;
  }

  template <typename Field>
  void timeFormatted(Field& f) {
    VisitCommon(f);
    TemporalDescription& t = own().temporal.emplace();
    // Only the pattern text is kept; CreateTypeTraits derives the precision from it again.
    if (f.format) t.format = f.format->format;
  }

  static StringDescription& localeAndEncoding(const TypeTraits& f,
                                              std::optional<StringDescription>& member) {
    // Emplaced even if both names are absent, so a string field's member is engaged in every case.
    StringDescription& s = member.emplace();
    s.locale = f.localeName;
    s.enc = f.encoding;
    return s;
  }

  template <typename Field>
  static void limits(const Field& f, StringDescription& s) {
    // A value above INT64_MAX would not survive this cast; CheckDescribable reports such values.
    if (f.maxBytes) s.max_bytes = static_cast<std::int64_t>(*f.maxBytes);
    if (f.maxChars) s.max_chars = static_cast<std::int64_t>(*f.maxChars);
  }
};

}  // namespace

std::optional<std::string> CheckDescribable(const TypeTraits& field) {
  std::vector<std::optional<uint64_t>> numbers;
  if (const FixedStringTypeTraits* f = field.AsFixedString()) {
    numbers = {f->size};
  } else if (const VariableStringTypeTraits* f = field.AsVariableString()) {
    numbers = {f->maxBytes, f->maxChars};
  } else if (const UnicodeStringTypeTraits* f = field.AsUnicodeString()) {
    numbers = {f->length};
    // Follows the ustring visit: the limits count only when there is no length, so an oversized
    // limit beside a length is no error.
    if (!f->length) numbers = {f->maxBytes, f->maxChars};
  } else if (const StructTypeTraits* f = field.AsStruct()) {
    // Members are checked depth first, and the first error ends the search.
    for (const auto& member : f->members)
      if (auto error = CheckDescribable(*member)) return error;
  } else if (const VectorTypeTraits* f = field.AsVector(); f && f->element) {
    return CheckDescribable(*f->element);
  }
  // Disengaged numbers are skipped. INT64_MAX itself passes; 9223372036854775808 is the first
  // value to fail.
  for (const auto& n : numbers)
    if (n && *n > static_cast<uint64_t>(INT64_MAX))
      return FormatString("Number out of range in field definition: '%s'.",
                          std::to_string(*n).c_str());
  return std::nullopt;
}

std::vector<FieldDescription> DescribeField(TypeTraits& field,
                                            const std::vector<std::string>& path) {
  Dispatcher dispatcher(path);
  dispatcher.Visit(field);
  // The move is spelled out because returning a member of a local object would otherwise copy the
  // vector.
  return std::move(dispatcher.descriptions);
}

}  // namespace kiv

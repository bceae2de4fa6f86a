// Field types to field descriptions: what a definition line sets on a field,
// without the defaults the field takes from the process settings.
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
#include "tools/definitions/lib/field_description.h"

namespace kiv {
namespace {

class Describer final : public TypeDispatcher {
 public:
  explicit Describer(const std::vector<std::string>& path) : descriptions(1) {
    descriptions[0].path = path;
  }

  void Visit(IntegralTypeTraits<signed char>& f) override { integral(f); }
  void Visit(IntegralTypeTraits<unsigned char>& f) override { integral(f); }
  void Visit(IntegralTypeTraits<short>& f) override { integral(f); }
  void Visit(IntegralTypeTraits<unsigned short>& f) override { integral(f); }
  void Visit(IntegralTypeTraits<int>& f) override { integral(f); }
  void Visit(IntegralTypeTraits<unsigned int>& f) override { integral(f); }
  void Visit(IntegralTypeTraits<long>& f) override { integral(f); }
  void Visit(IntegralTypeTraits<unsigned long>& f) override { integral(f); }
  void Visit(IntegralTypeTraits<__int128>& f) override { integral(f); }
  void Visit(IntegralTypeTraits<unsigned __int128>& f) override { integral(f); }
  void Visit(FloatingPointTypeTraits<float>& f) override { VisitCommon(f); }
  void Visit(FloatingPointTypeTraits<double>& f) override { VisitCommon(f); }
  void Visit(DateType& f) override { calendar(f); }
  void Visit(DateTimeType& f) override {
    TemporalDescription& t = calendar(f);
    t.qvd_time = f.qvdTime;
    t.qvd_interval = f.qvdInterval;
  }
  void Visit(TimeStampType& f) override { timeFormatted(f); }
  void Visit(TimeStampOffsetType& f) override { timeFormatted(f); }
  void Visit(TimeType& f) override { timeFormatted(f); }
  void Visit(TimeNanoType& f) override { timeFormatted(f); }
  void Visit(IntervalType& f) override { VisitCommon(f); }
  void Visit(IntervalNanoType& f) override { VisitCommon(f); }
  void Visit(DecimalType& f) override {
    VisitCommon(f);
    DecimalDescription& d = own().decimal.emplace();
    d.precision = f.precision;
    d.scale = f.scale;
    if (f.decimalSeparator) d.decimal_sep = f.decimalSeparator;
    // Engaged NUL: the process default (not reported); disengaged: none.
    if (!f.thousandsSeparator)
      d.thousands_sep.emplace();
    else if (*f.thousandsSeparator)
      d.thousands_sep = std::string(1, *f.thousandsSeparator);
    d.pg_money = f.pgMoney;
  }
  void Visit(FixedStringTypeTraits& f) override {
    VisitCommon(f);
    StringDescription& s = localeAndEncoding(f, own().string);
    s.length = f.size;
  }
  void Visit(VariableStringTypeTraits& f) override {
    VisitCommon(f);
    limits(f, localeAndEncoding(f, own().string));
  }
  void Visit(UnicodeStringTypeTraits& f) override {
    VisitCommon(f);
    StringDescription& s = localeAndEncoding(f, own().ustring);
    s.length = f.length;
    if (!s.length) limits(f, s);
  }
  void Visit(StructTypeTraits& f) override {
    VisitCommon(f);
    const std::vector<std::string> path = memberPath();
    for (auto& member : f.members) nested(*member, path);
  }
  void Visit(VectorTypeTraits& f) override {
    VisitCommon(f);
    if (f.element) nested(*f.element, memberPath());
  }

  void VisitCommon(TypeTraits& f) {
    FieldDescription& d = own();
    d.name = f.name;
    d.type = f.typeName;
    d.comment = f.comment;
    if (f.nullable) {
      d.null.emplace();
      for (const auto& token : f.nullTokens) d.null->push_back(token.text);
    }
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

  std::vector<std::string> memberPath() {
    std::vector<std::string> path = own().path;
    path.push_back(own().name);
    return path;
  }

  void nested(TypeTraits& field, const std::vector<std::string>& path) {
    Describer inner(path);
    Dispatch(field, inner);
    for (auto& d : inner.descriptions) descriptions.push_back(std::move(d));
  }

  template <typename T>
  void integral(IntegralTypeTraits<T>& f) {
    VisitCommon(f);
    own().parquet_bool = f.parquetBool;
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
    if (f.format) t.format = f.format->format;
  }

  static StringDescription& localeAndEncoding(const TypeTraits& f,
                                              std::optional<StringDescription>& member) {
    StringDescription& s = member.emplace();
    s.locale = f.localeName;
    s.enc = f.encoding;
    return s;
  }

  template <typename Field>
  static void limits(const Field& f, StringDescription& s) {
    if (f.maxBytes) s.max_bytes = static_cast<std::int64_t>(*f.maxBytes);
    if (f.maxChars) s.max_chars = static_cast<std::int64_t>(*f.maxChars);
  }
};

}  // namespace

std::vector<FieldDescription> DescribeField(TypeTraits& field,
                                            const std::vector<std::string>& path) {
  Describer describer(path);
  Dispatch(field, describer);
  return std::move(describer.descriptions);
}

}  // namespace kiv

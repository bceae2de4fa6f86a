// Field descriptions to new field types: each setting of a description leaves
// the field type as the definition parser leaves a field whose line carries
// the matching option. No locale or encoding default from the environment is
// applied; a locale problem is a warning.
#include <algorithm>

#include "common/runtime/logger.h"
#include "common/runtime/type_traits_options.h"
#include "common/runtime/values/locale.h"
#include "common/types/classes/field_visitor.h"
#include "tools/definitions/lib/field_description.h"

namespace kiv {
namespace {

// Each visit overload takes one family of field classes, applies the common settings first and
// then those of its kind. Only the description members the overload reads have an effect, so a
// temporal member on an int field, for example, is ignored.
class Dispatcher {
 public:
  explicit Dispatcher(const FieldDescription& d) : description(d) {}

  template <typename T>
  void visit(IntegralTypeTraits<T>& f) {
    VisitCommon(f);
    // An absent or false parquet_bool leaves the field's own value alone.
    if (description.parquet_bool.value_or(false)) f.parquetBool = true;
  }
  template <typename T>
  void visit(FloatingPointTypeTraits<T>& f) {
    VisitCommon(f);
  }
  void visit(DateType& f) { calendar(f); }
  void visit(DateTimeType& f) {
    calendar(f);
    if (!description.temporal) return;
    // The two exclude each other; INTERVAL wins.
    if (description.temporal->qvd_time) {
      f.qvdTime = true;
      f.qvdInterval = false;
    }
    if (description.temporal->qvd_interval) {
      f.qvdInterval = true;
      f.qvdTime = false;
    }
  }
  template <bool WithOffset, typename T>
  void visit(TimeStampTypeTraits<WithOffset, T>& f) {
    timeFormatted(f);
  }
  template <bool IsInterval, bool WithNanoseconds, typename T>
  void visit(TimeTypeTraits<IsInterval, WithNanoseconds, T>& f) {
    // Interval kinds take no pattern, so a temporal format in the description has no effect on
    // them.
    if constexpr (IsInterval)
      VisitCommon(f);
    else
      timeFormatted(f);
  }
  void visit(DecimalType& f) {
    VisitCommon(f);
    if (!description.decimal) return;
    const DecimalDescription& d = *description.decimal;
    // Precision is clamped first because the scale is bounded by the clamped value: 0,5 becomes
    // 1,1 and 50,40 becomes 38,38.
    f.precision = std::clamp<std::uint8_t>(d.precision, 1, 38);
    f.scale = std::min(d.scale, f.precision);
    if (d.decimal_sep && *d.decimal_sep) f.decimalSeparator = *d.decimal_sep;
    // Three cases: absent keeps the field's initial separator, empty text switches it off, and
    // longer text counts by its first character only.
    if (d.thousands_sep) {
      if (d.thousands_sep->empty())
        f.thousandsSeparator = std::nullopt;
      else
        f.thousandsSeparator = (*d.thousands_sep)[0];
    }
    if (d.pg_money) f.pgMoney = true;
  }
  void visit(FixedStringTypeTraits& f) {
    VisitCommon(f);
    if (auto locale = localeOf(f, description.string, false)) f.SetLocale(*locale);
  }
  void visit(VariableStringTypeTraits& f) {
    VisitCommon(f);
    if (auto locale = localeOf(f, description.string, false)) f.SetLocale(*locale);
    limits(f, description.string);
  }
  void visit(UnicodeStringTypeTraits& f) {
    VisitCommon(f);
    // The field is constructed without a length; this copy supplies it, or leaves it disengaged
    // for an unbounded ustring.
    if (description.ustring) f.length = description.ustring->length;
    if (auto locale = localeOf(f, description.ustring, true)) f.locale = *locale;
    limits(f, description.ustring);
  }
  void visit(StructTypeTraits& f) { VisitCommon(f); }
  void visit(VectorTypeTraits& f) { VisitCommon(f); }

  void VisitCommon(TypeTraits& f) {
    const FieldDescription& d = description;
    if (d.comment) f.comment = d.comment;
    // An engaged but empty list still makes the field nullable; it just adds no token.
    if (d.null) {
      f.nullable = true;
      for (const std::string& token : *d.null) f.AddNullToken(token);
    }
    // Absent keeps the inherited behaviour, empty text sets an explicit "no separator", and of
    // longer text the first character counts, so "ab" gives 'a'.
    if (d.sep) f.SetSeparator(d.sep->empty() ? std::nullopt : std::optional<char>((*d.sep)[0]));
    // optional_quote is read only together with a quote; without one it has no effect.
    if (d.quote) {
      f.quote = *d.quote;
      f.quoted = true;
      f.optionalQuote = d.optional_quote;
    }
    if (d.xlsx_format) f.xlsxFormat = d.xlsx_format;
    if (d.asn1_tag) f.asn1Tag = d.asn1_tag;
    f.asn1Choice = d.asn1_choice;
  }

  // Held by reference, so the description must outlive the dispatcher.
  const FieldDescription& description;

 private:
  template <typename Field>
  void calendar(Field& f) {
    VisitCommon(f);
    if (!description.temporal) return;
    if (description.temporal->format) f.format = description.temporal->format;
    if (description.temporal->qvd_format) f.qvdFormat = description.temporal->qvd_format;
  }

  template <typename Field>
  void timeFormatted(Field& f) {
    VisitCommon(f);
    if (description.temporal && description.temporal->format)
      f.format = TypeTraitsOptions::TimeFormat(*description.temporal->format);
  }

  // The names are what the definition writer prints. The locale object is
  // built as the parser builds it: a byte string's from both names as they
  // stand, a ustring's from its locale name (its encoding opens in Prepare).
  static std::optional<Locale> localeOf(TypeTraits& f,
                                        const std::optional<StringDescription>& member,
                                        bool unicode) {
    // With neither name given, the field's names and locale stay untouched.
    if (!member || (!member->locale && !member->enc)) return std::nullopt;
    f.localeName = member->locale;
    f.encoding = member->enc;
    // A ustring with only an encoding keeps the recorded name but gets no locale object here.
    if (unicode && !member->locale) return std::nullopt;
    Locale locale = unicode ? Locale(member->locale) : Locale(member->locale, member->enc);
    // The problem is logged and the locale still returned, so an unknown locale does not stop the
    // field from being created.
    if (locale.problem) g_Logger->Log(WARNING, *locale.problem);
    return locale;
  }

  template <typename Field>
  static void limits(Field& f, const std::optional<StringDescription>& member) {
    if (!member) return;
    if (member->max_bytes) f.maxBytes = static_cast<std::uint64_t>(*member->max_bytes);
    if (member->max_chars) f.maxChars = static_cast<std::uint64_t>(*member->max_chars);
  }
};

}  // namespace

std::unique_ptr<TypeTraits> CreateTypeTraits(const FieldDescription& description) {
  const FieldDescription& d = description;
  std::unique_ptr<TypeTraits> field;
  // The lambda makes the field when the keyword belongs to a value class; otherwise the branches
  // below compare the remaining keywords.
  if (WithValueClass(d.type, [&]<typename C>(std::type_identity<C>) {
        field = std::make_unique<C>(d.name);
      })) {
    // A numeric or temporal field, made above.
  } else if (d.type == "string") {
    // What counts is whether a length is engaged, not its value: a length of 0 makes a fixed
    // string of size 0.
    if (d.string && d.string->length)
      field = std::make_unique<FixedStringTypeTraits>(d.name, d.type, *d.string->length);
    else
      field = std::make_unique<VariableStringTypeTraits>(d.name, d.type);
  } else if (d.type == "ustring") {
    field = std::make_unique<UnicodeStringTypeTraits>(d.name, d.type, std::nullopt);
  } else if (d.type == "struct") {
    field = std::make_unique<StructTypeTraits>(d.name, d.type);
  } else if (d.type == "vector") {
    field = std::make_unique<VectorTypeTraits>(d.name, d.type);
  } else {
    // Leaving here keeps the null pointer from being dereferenced by the visit below.
    return nullptr;
  }
  Dispatcher dispatcher(description);
  // The generic lambda receives the field as its concrete class, so overload resolution picks the
  // matching visit.
  VisitFieldClass(*field, [&dispatcher](auto& f) { dispatcher.visit(f); });
  return field;
}

}  // namespace kiv

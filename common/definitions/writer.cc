// The definition writer.
#include "common/definitions/writer.h"

#include <variant>

#include "common/definitions/escape.h"
#include "common/types/date_time_type_traits.h"
#include "common/types/date_type_traits.h"
#include "common/types/decimal_type_traits.h"
#include "common/types/integral_type_traits.h"
#include "common/types/string_type_traits.h"
#include "common/types/struct_type_traits.h"
#include "common/types/time_type_traits.h"
#include "common/types/timestamp_type_traits.h"
#include "common/types/type_traits_options.h"
#include "common/types/ustring_type_traits.h"
#include "common/types/vector_type_traits.h"

namespace kiv {

std::string Escape(std::string_view text, bool escapeQuote) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\v':
        out += "\\v";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '"':
        if (escapeQuote) out.push_back('\\');
        out.push_back('"');
        break;
      default: {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u <= 0x7E)
          out.push_back(c);
        else
          out += FormatByteEscape(c);
      }
    }
  }
  return out;
}

namespace {

void flag(std::string& out, const TypeTraitsToStringContext& context, const char* word) {
  out += context.itemSeparator;
  out += word;
}

void valued(std::string& out, const TypeTraitsToStringContext& context, const char* name,
            const std::string& value) {
  out += context.itemSeparator;
  out += name;
  out += "=\"";
  out += value;
  out += '"';
}

// A name is quoted when it holds a blank, or a comment marker that the comment
// removal would otherwise cut off when the text is read back.
bool needsQuotes(const std::string& name) {
  return name.find(' ') != std::string::npos || name.find("//") != std::string::npos ||
         name.find("/*") != std::string::npos;
}

// The name as the parser of the form reads it back. The inline form keeps \"
// as it stands, so a double quote there is written as \x22; a name holding a
// comma (the inline field separator) is quoted.
std::string nameText(const std::string& name, const TypeTraitsToStringContext& context) {
  std::string escaped = Escape(name, !context.inlineForm);
  if (context.inlineForm)
    for (size_t at = escaped.find('"'); at != std::string::npos; at = escaped.find('"', at))
      escaped.replace(at, 1, "\\x22");
  const bool quoted =
      needsQuotes(name) || (context.inlineForm && name.find(',') != std::string::npos);
  return quoted ? "\"" + escaped + "\"" : escaped;
}

std::string pattern(const TypeTraits& field, const TypeTraitsToStringContext& context) {
  const TypeTraitsOptions& options = *g_TypeTraitsOptions;
  std::optional<std::string> own, fallback;
  if (auto* f = field.AsDate()) {
    if (f->format) own = *f->format;
    fallback = options.datePattern;
  } else if (auto* f = field.AsDateTime()) {
    if (f->format) own = *f->format;
    fallback = options.dateTimePattern;
  } else if (auto* f = field.AsTimeStamp()) {
    if (f->format) own = f->format->format;
    fallback = options.timeStampFormat.format;
  } else if (auto* f = field.AsTimeStampOffset()) {
    if (f->format) own = f->format->format;
    fallback = options.timeStampFormat.format;
  } else if (auto* f = field.AsTime()) {
    if (f->format) own = f->format->format;
    fallback = options.timeFormat.format;
  } else if (auto* f = field.AsTimeNano()) {
    if (f->format) own = f->format->format;
    fallback = options.timeNanoFormat.format;
  } else {
    return "";
  }
  if (!own && context.defaultFormats) own = fallback;
  return own ? "(\"" + *own + "\")" : "";
}

std::string argument(const TypeTraits& field, const TypeTraitsToStringContext& context) {
  if (auto* f = field.AsDecimal())
    return "(" + std::to_string(f->precision) + "," + std::to_string(f->scale) + ")";
  if (auto* f = field.AsFixedString()) return "(" + std::to_string(f->size) + ")";
  if (auto* f = field.AsUnicodeString())
    return f->length ? "(" + std::to_string(*f->length) + ")" : "";
  return pattern(field, context);
}

void decimalOptions(std::string& out, const DecimalType& f,
                    const TypeTraitsToStringContext& context) {
  const TypeTraitsOptions& options = *g_TypeTraitsOptions;
  char decimalSep = f.decimalSeparator;
  if (!decimalSep && context.effectiveSettings) decimalSep = options.decimalSeparator;
  if (decimalSep) valued(out, context, "decimal_sep", std::string(1, decimalSep));
  if (!f.thousandsSeparator) {
    if (!context.effectiveSettings) valued(out, context, "thousands_sep", "");
  } else if (*f.thousandsSeparator) {
    valued(out, context, "thousands_sep", std::string(1, *f.thousandsSeparator));
  } else if (context.effectiveSettings && options.thousandsSeparator) {
    valued(out, context, "thousands_sep", std::string(1, options.thousandsSeparator));
  }
  if (f.pgMoney) flag(out, context, "pg:money");
}

template <typename Limits>
void stringOptions(std::string& out, const TypeTraits& field, const Limits* limits,
                   const TypeTraitsToStringContext& context) {
  if (field.localeName) valued(out, context, "locale", *field.localeName);
  if (field.encoding) valued(out, context, "enc", *field.encoding);
  if (!limits) return;
  if (limits->maxBytes) valued(out, context, "max_bytes", std::to_string(*limits->maxBytes));
  if (limits->maxChars) valued(out, context, "max_chars", std::to_string(*limits->maxChars));
}

void typeOptions(std::string& out, const TypeTraits& field,
                 const TypeTraitsToStringContext& context) {
  if (auto integral = field.AsIntegral()) {
    const bool parquetBool = std::visit([](auto* f) { return f->parquetBool; }, *integral);
    if (parquetBool) flag(out, context, "parquet:bool");
  } else if (auto* f = field.AsDecimal()) {
    decimalOptions(out, *f, context);
  } else if (auto* f = field.AsDate()) {
    if (f->qvdFormat) valued(out, context, "qvd:format", *f->qvdFormat);
  } else if (auto* f = field.AsDateTime()) {
    if (f->qvdFormat) valued(out, context, "qvd:format", *f->qvdFormat);
    if (f->qvdTime) flag(out, context, "qvd:time");
    if (f->qvdInterval) flag(out, context, "qvd:interval");
  } else if (field.AsFixedString()) {
    stringOptions<VariableStringTypeTraits>(out, field, nullptr, context);
  } else if (auto* f = field.AsVariableString()) {
    stringOptions(out, field, f, context);
  } else if (auto* f = field.AsUnicodeString()) {
    stringOptions(out, field, f, context);
  }
}

}  // namespace

std::string ToString(const TypeTraits& field, TypeTraitsToStringContext& context) {
  std::string out(2 * context.depth, ' ');
  if (!field.name.empty()) {
    out += nameText(field.name, context);
    out += context.itemSeparator;
  }
  out += field.typeName;
  out += argument(field, context);

  if (field.nullable) {
    out += context.itemSeparator;
    out += "null";
    const auto& tokens = field.nullTokens;
    if (tokens.size() == 1) {
      out += "=\"" + Escape(tokens[0].text, true) + "\"";
    } else if (tokens.size() > 1) {
      out += "=[";
      for (size_t i = 0; i < tokens.size(); ++i) {
        if (i) out += ",";
        out += "\"" + Escape(tokens[i].text, true) + "\"";
      }
      out += "]";
    }
  }
  if (context.effectiveSettings) {
    valued(out, context, "sep",
           field.parseSeparator ? Escape(std::string_view(field.parseSeparator->chars, 1), true)
                                : std::string());
  } else if (field.hasOwnSeparator) {
    valued(out, context, "sep",
           field.ownSeparator ? Escape(std::string_view(&*field.ownSeparator, 1), true)
                              : std::string());
  }
  if (field.quoted)
    valued(out, context, field.optionalQuote ? "optional_quote" : "quote",
           Escape(std::string_view(&field.quote, 1), true));
  if (field.xlsxFormat) valued(out, context, "xlsx:format", *field.xlsxFormat);
  if (field.asn1Tag) valued(out, context, "asn1:tag", std::to_string(*field.asn1Tag));
  if (field.asn1Choice) flag(out, context, "asn1:choice");
  typeOptions(out, field, context);
  if (field.comment) {
    out += context.itemSeparator;
    out += "// " + *field.comment;
  }

  ++context.depth;
  if (auto* structField = field.AsStruct()) {
    for (const auto& member : structField->members) out += "\n" + ToString(*member, context);
  } else if (auto* vector = field.AsVector()) {
    out += "\n" + ToString(*vector->element, context);
  }
  --context.depth;
  return out;
}

std::string ToString(const TypeTraitsCollection& fields, TypeTraitsToStringContext& context) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (context.inlineForm && i) out += ", ";
    out += ToString(*fields[i], context);
    if (!context.inlineForm) out += "\n";
  }
  return out;
}

}  // namespace kiv

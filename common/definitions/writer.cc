// The definition writer.
#include "common/definitions/writer.h"

#include "common/runtime/escape.h"
#include "common/runtime/type_traits_options.h"
#include "common/types/classes/field_visitor.h"

namespace kiv {

// Turns field definitions in memory back into definition text that the parser can read again. The
// ToString for a collection calls the one for a single field, which writes name, type, argument,
// null tokens, options and comment in that order, then recurses into struct members or the vector
// element. The context passed along selects inline or multi-line form and explicit or effective
// settings, and carries the current depth. Escape below is the shared base: it works byte by byte,
// so each byte of a multi-byte UTF-8 character gets its own escape, and it leaves a double quote
// bare unless escapeQuote is set.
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

// The separator goes in front of the word, so options can be chained without knowing which comes
// last. This works because a type name has been written before any option.
void flag(std::string& out, const TypeTraitsToStringContext& context, const char* word) {
  out += context.itemSeparator;
  out += word;
}

// The value is placed between the quotes exactly as given; the sep and quote values arrive here
// already escaped by their caller.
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

// Inline texts keep to a window of the parser, so they are written no longer
// than any input that reads back to them: a backslash stays bare where the
// reader keeps it bare (before a printable character that forms no escape),
// and in names \" stays as the inline reader keeps it.
bool formsEscape(std::string_view text, size_t at) {
  // True means the backslash at this position must be doubled. This length test has to come first,
  // since the lines below read the next character.
  if (at + 1 >= text.size()) return true;  // a closing quote would follow
  const char next = text[at + 1];
  // The next character will itself be written as an escape. With a backslash followed by a tab, a
  // bare backslash would give \\t, which reads back as a backslash and the letter t.
  if (next < 0x20 || next > 0x7E) return true;
  if (std::string_view("\\\"abfnrtv").find(next) != std::string_view::npos) return true;
  // \x counts as an escape only with a hex digit after it: \x4 needs doubling, \xg does not. The
  // cast keeps isxdigit defined for bytes above 0x7F where char is signed.
  return next == 'x' && at + 2 < text.size() &&
         std::isxdigit(static_cast<unsigned char>(text[at + 2]));
}

// kind: 't' a quoted token, 'q' a quoted inline name, 'p' a plain inline name.
std::string escapeInline(std::string_view text, char kind) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\\') {
      // In a name the pair \" is copied whole and the index moves past the quote, so the quote is
      // not escaped a second time. In a token the same pair becomes \\\", one escape for each
      // character.
      if (kind != 't' && at + 1 < text.size() && text[at + 1] == '"') {
        out += "\\\"";
        ++at;
      } else {
        // C:\dir keeps its single backslash because \d is no escape, while C:\new becomes C:\\new.
        out += formsEscape(text, at) ? "\\\\" : "\\";
      }
    } else if (c == '"') {
      // A token uses \". A plain name can hold a bare quote except at its start, where it would
      // look like the opening of a quoted name; there, and anywhere in a quoted name, the quote is
      // written as \x22.
      out += kind == 't' ? "\\\"" : (kind == 'p' && at > 0 ? "\"" : "\\x22");
    } else {
      out += Escape(std::string_view(&c, 1), false);
    }
  }
  return out;
}

// The name as the parser of the form reads it back; a name holding a comma
// (the inline field separator) is quoted in the inline form.
std::string nameText(const std::string& name, const TypeTraitsToStringContext& context) {
  // Whether to quote is decided on the raw name, not the escaped one. A tab needs no quotes
  // because it leaves as \t, and a name such as a,b is quoted in the inline form only.
  if (!context.inlineForm) {
    const std::string escaped = Escape(name, true);
    return needsQuotes(name) ? "\"" + escaped + "\"" : escaped;
  }
  const bool quoted = needsQuotes(name) || name.find(',') != std::string::npos;
  const std::string escaped = escapeInline(name, quoted ? 'q' : 'p');
  return quoted ? "\"" + escaped + "\"" : escaped;
}

// inner between open and close.
std::string enclosed(char open, const std::string& inner, char close) {
  std::string text(1, open);
  text += inner;
  text += close;
  return text;
}

// A null token as its quoted option value.
std::string tokenText(const std::string& token, const TypeTraitsToStringContext& context) {
  return enclosed('"', context.inlineForm ? escapeInline(token, 't') : Escape(token, true), '"');
}

std::string pattern(const TypeTraits& field, const TypeTraitsToStringContext& context) {
  // The global options are dereferenced even when no default is wanted, so they must be set before
  // a field is printed.
  const TypeTraitsOptions& options = *g_TypeTraitsOptions;
  std::optional<std::string> own, fallback;
  // Both timestamp classes and both time classes keep their pattern inside an optional format
  // object, so one generic lambda serves all four; only the defaults differ.
  const auto timed = [&](const auto& f, const TypeTraitsOptions::TimeFormat& defaults) {
    if (f.format) own = f.format->format;
    fallback = defaults.format;
  };
  VisitFieldClass(field,
                  Overloaded{
                      [&](const DateType& f) {
                        own = f.format;
                        fallback = options.datePattern;
                      },
                      [&](const DateTimeType& f) {
                        own = f.format;
                        fallback = options.dateTimePattern;
                      },
                      [&](const TimeStampType& f) { timed(f, options.timeStampFormat); },
                      [&](const TimeStampOffsetType& f) { timed(f, options.timeStampFormat); },
                      [&](const TimeType& f) { timed(f, options.timeFormat); },
                      [&](const TimeNanoType& f) { timed(f, options.timeNanoFormat); },
                      [](const TypeTraits&) {},
                  });
  // The field's own pattern wins, and the default is used only on request. Types without a pattern
  // leave both empty and yield no parentheses at all.
  if (!own && context.defaultFormats) own = fallback;
  return own ? "(\"" + *own + "\")" : "";
}

// Builds the parenthesised part right after the type name, such as (10,2) for a decimal or (20)
// for a fixed string. A Unicode string without a length gets none, and the remaining types are
// passed on to pattern.
std::string argument(const TypeTraits& field, const TypeTraitsToStringContext& context) {
  std::string text;
  VisitFieldClass(field, Overloaded{
                             [&](const DecimalType& f) {
                               text = enclosed(
                                   '(', std::to_string(f.precision) + "," + std::to_string(f.scale),
                                   ')');
                             },
                             [&](const FixedStringTypeTraits& f) {
                               text = enclosed('(', std::to_string(f.size), ')');
                             },
                             [&](const UnicodeStringTypeTraits& f) {
                               if (f.length) text = enclosed('(', std::to_string(*f.length), ')');
                             },
                             [&](const TypeTraits& f) { text = pattern(f, context); },
                         });
  return text;
}

void decimalOptions(std::string& out, const DecimalType& f,
                    const TypeTraitsToStringContext& context) {
  const TypeTraitsOptions& options = *g_TypeTraitsOptions;
  // A zero character means that the field sets no decimal separator of its own.
  char decimalSep = f.decimalSeparator;
  if (!decimalSep && context.effectiveSettings) decimalSep = options.decimalSeparator;
  if (decimalSep) valued(out, context, "decimal_sep", std::string(1, decimalSep));
  // Three states are kept apart. No value prints thousands_sep="" so that the absence survives
  // reading back; a real character is printed; a zero character means the default applies, which
  // is printed only with effective settings. With effective settings, no value prints nothing.
  if (!f.thousandsSeparator) {
    if (!context.effectiveSettings) valued(out, context, "thousands_sep", "");
  } else if (*f.thousandsSeparator) {
    valued(out, context, "thousands_sep", std::string(1, *f.thousandsSeparator));
  } else if (context.effectiveSettings && options.thousandsSeparator) {
    valued(out, context, "thousands_sep", std::string(1, options.thousandsSeparator));
  }
  if (f.pgMoney) flag(out, context, "pg:money");
}

// Locale and encoding come from the common field class, the limits from the concrete one. A null
// limits pointer skips the limits.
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
  VisitFieldClass(
      field, Overloaded{
                 [&]<typename T>(const IntegralTypeTraits<T>& f) {
                   if (f.parquetBool) flag(out, context, "parquet:bool");
                 },
                 [&](const DecimalType& f) { decimalOptions(out, f, context); },
                 [&](const DateType& f) {
                   if (f.qvdFormat) valued(out, context, "qvd:format", *f.qvdFormat);
                 },
                 [&](const DateTimeType& f) {
                   if (f.qvdFormat) valued(out, context, "qvd:format", *f.qvdFormat);
                   if (f.qvdTime) flag(out, context, "qvd:time");
                   if (f.qvdInterval) flag(out, context, "qvd:interval");
                 },
                 [&](const FixedStringTypeTraits&) {
                   // The template argument is spelled out because it cannot be deduced from
                   // nullptr.
                   stringOptions<VariableStringTypeTraits>(out, field, nullptr, context);
                 },
                 [&](const VariableStringTypeTraits& f) { stringOptions(out, field, &f, context); },
                 [&](const UnicodeStringTypeTraits& f) { stringOptions(out, field, &f, context); },
                 [](const TypeTraits&) {},
             });
}

}  // namespace

// The context is not const because its depth changes during the recursion; it is back at its
// starting value on return. The result has no trailing newline.
std::string ToString(const TypeTraits& field, TypeTraitsToStringContext& context) {
  // Two blanks per level, so a member at depth 2 starts after four blanks.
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
    // No tokens leave a bare null, one gives null="NA", and several give a list such as
    // null=["NA","-"].
    if (tokens.size() == 1) {
      out += '=';
      out += tokenText(tokens[0].text, context);
    } else if (tokens.size() > 1) {
      out += "=[";
      for (size_t i = 0; i < tokens.size(); ++i) {
        if (i) out += ",";
        out += tokenText(tokens[i].text, context);
      }
      out += "]";
    }
  }
  // Effective settings print the separator used for parsing, even when there is none. Otherwise
  // sep appears only if the field set it itself, and sep="" then records an explicit choice of no
  // separator, unlike a field that says nothing.
  if (context.effectiveSettings) {
    valued(out, context, "sep",
           field.parseSeparator ? Escape(std::string_view(field.parseSeparator->chars, 1), true)
                                : std::string());
  } else if (field.hasOwnSeparator) {
    valued(out, context, "sep",
           field.ownSeparator ? Escape(std::string_view(&*field.ownSeparator, 1), true)
                              : std::string());
  }
  // The quote character is escaped too, so a double quote comes out as quote="\"".
  if (field.quoted)
    valued(out, context, field.optionalQuote ? "optional_quote" : "quote",
           Escape(std::string_view(&field.quote, 1), true));
  if (field.xlsxFormat) valued(out, context, "xlsx:format", *field.xlsxFormat);
  if (field.asn1Tag) valued(out, context, "asn1:tag", std::to_string(*field.asn1Tag));
  if (field.asn1Choice) flag(out, context, "asn1:choice");
  typeOptions(out, field, context);
  // The comment has to follow every option, since a line comment would swallow whatever came after
  // it on the same line.
  if (field.comment) {
    out += context.itemSeparator;
    out += "// " + *field.comment;
  }

  // Children are indented one level deeper, and each starts with its own newline. The decrement
  // below must match this, or the next sibling would be indented too far.
  ++context.depth;
  if (auto* structField = field.AsStruct()) {
    for (const auto& member : structField->members) {
      out += '\n';
      out += ToString(*member, context);
    }
  } else if (auto* vector = field.AsVector()) {
    out += '\n';
    out += ToString(*vector->element, context);
  }
  --context.depth;
  return out;
}

// Inline fields are joined as in "a, b" with nothing after the last, while in the multi-line form
// each field, the last included, ends with a newline. An empty collection gives an empty text.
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

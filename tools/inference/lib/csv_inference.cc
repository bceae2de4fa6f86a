#include "tools/inference/lib/csv_inference.h"

#include <algorithm>

#include "common/functions/byte_string.h"
#include "common/runtime/io/memory_input.h"
#include "common/runtime/logger.h"
#include "common/runtime/string_helpers.h"
#include "common/runtime/type_traits_options.h"
#include "common/types/classes/date_time_type_traits.h"
#include "common/types/classes/date_type_traits.h"
#include "common/types/classes/decimal_type_traits.h"
#include "common/types/classes/names.h"
#include "common/types/classes/string_type_traits.h"
#include "common/types/classes/timestamp_type_traits.h"
#include "tools/inference/lib/csv_detection.h"
#include "tools/inference/lib/definition_builder.h"
#include "tools/inference/lib/definition_output.h"
#include "tools/inference/lib/text_tests.h"

namespace kiv {

namespace {

bool fail(const char* format, auto... args) {
  kiv::g_Logger->Log(kiv::FAIL, format, args...);
  return false;
}

void echo(const char* name, const std::string& value) { kiv::g_Logger->Info(name, value); }

std::unique_ptr<kiv::TypeTraits> detectColumn(const CsvInferenceOptions& o,
                                              const kiv::SampleRows& rows, size_t c,
                                              const std::string& name) {
  const auto formats = [](const std::optional<std::string>& given,
                          std::vector<std::string> defaults) {
    return given ? std::vector<std::string>{*given} : defaults;
  };
  const kiv::NullText& null = o.nullToken;
  std::unique_ptr<kiv::TypeTraits> f;
  if ((f = kiv::DetectTimestampColumn(
           rows, c, formats(o.timeStamp, {"%Y-%m-%d %H:%M:%S.%E*f", kiv::kLocalTimeStampPattern}),
           null, name)) ||
      (f = kiv::DetectDateTimeColumn(rows, c, formats(o.dateTime, {"%Y-%m-%d %H:%M:%S"}), null,
                                     name)) ||
      (f = kiv::DetectDateColumn(rows, c, formats(o.date, {"%Y-%m-%d", "%d.%m.%Y"}), null, name)) ||
      (f = kiv::DetectTimeColumn(rows, c, formats(o.time, {"%H:%M:%S"}), null, name)) ||
      (f = kiv::DetectTimeNsColumn(rows, c, formats(o.timeNano, {"%H:%M:%E*S"}), null, name)) ||
      (f = kiv::DetectIntervalColumn(rows, c, null, name)) ||
      (f = kiv::DetectIntervalNsColumn(rows, c, null, name)) ||
      (f = kiv::DetectIntColumn(rows, c, null, name)) ||
      (f = kiv::DetectLongColumn(rows, c, null, name)) ||
      (f = kiv::DetectInt128Column(rows, c, null, name)) ||
      (f = kiv::DetectDecimalColumn(rows, c, null, name)) ||
      (f = kiv::DetectFloatingPointColumn(rows, c, null, name)))
    return f;
  return std::make_unique<kiv::VariableStringTypeTraits>(name, "string");
}

// The lines end with CR while LF alone ends them.
bool crBeforeLf(const CsvInferenceOptions& o, const std::vector<std::string>& lines) {
  return !o.dosEol && !o.macEol && !lines.empty() && kiv::ends_with(lines.front(), "\r");
}

// The option as typed in a shell.
std::string shellWord(char c) {
  if (c == '\t') return "$'\\t'";
  if (c == '\'') return "\"'\"";
  if (c == ',' || c == ':') return std::string(1, c);
  return std::string{'\'', c, '\''};
}

// The lines, without the CR that ends them where LF alone ends lines (kept
// in `storage` then).
const std::vector<std::string>& withoutCr(const CsvInferenceOptions& o,
                                          const std::vector<std::string>& lines,
                                          std::vector<std::string>& storage) {
  if (!crBeforeLf(o, lines)) return lines;
  storage = lines;
  for (std::string& line : storage)
    if (kiv::ends_with(line, "\r")) line.pop_back();
  return storage;
}

// The separator and quote options of a split, as typed in a shell.
std::string splitOptions(const kiv::QuotedSplit& split) {
  return "-s " + shellWord(split.separator) + (split.optional ? " --optional-quote " : " -q ") +
         shellWord(split.quote);
}

// Which options split the sample when only some values are quoted (quote:
// the one given or found, else 0). Not when every value is quoted: then the
// definition does not read the sample, and its check names the options.
void warnOptionalQuoteSplit(const CsvInferenceOptions& o, const std::vector<std::string>& lines,
                            char quote) {
  std::vector<std::string> storage;
  const std::vector<std::string>& split = withoutCr(o, lines, storage);
  const size_t hint = o.headerNames.size();
  if (kiv::FindQuotedSplit(split, quote, hint, false)) return;
  if (auto found = kiv::FindQuotedSplit(split, quote, hint, true)) {
    kiv::g_Logger->Log(kiv::WARNING,
                       "Only some values are quoted; use %s (every line then has %lu fields).",
                       splitOptions(*found).c_str(), static_cast<unsigned long>(found->fields));
  }
}

// Says why separator detection found nothing, so that a one-field
// definition is never a silent result, and which options split the sample
// when only some values are quoted.
void warnNoSeparator(const CsvInferenceOptions& o, const std::vector<std::string>& lines,
                     char quote) {
  for (const kiv::SeparatorMismatch& m : kiv::SeparatorMismatches(lines, quote)) {
    const std::string shown = m.pattern == "\t"  ? "tab"
                              : m.pattern == " " ? "blank"
                                                 : "'" + m.pattern + "'";
    kiv::g_Logger->Log(kiv::WARNING,
                       "No field separator detected: %s is found %lu time(s) in line 1 but %lu "
                       "time(s) in line %lu.",
                       shown.c_str(), m.count, m.lineCount, static_cast<unsigned long>(m.line));
  }
  if (o.quoteGiven && o.quote == 0) return;  // quoting switched off
  warnOptionalQuoteSplit(o, lines, quote);
}

// The option value as typed in a shell: in single quotes when it holds
// more than letters, digits and _,.%-.
std::string shellText(const std::string& text) {
  const bool plain = !text.empty() && text.find_first_not_of(
                                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "0123456789_,.%-") == std::string::npos;
  return plain ? text : kiv::ShellQuote(text);
}

bool isNull(const CsvInferenceOptions& o, const std::string& value) {
  return o.nullToken && value == *o.nullToken;
}

// A date or datetime column whose read drops the end of a value: the first
// such value, and a type that reads every value of the column whole.
void warnDroppedText(const CsvInferenceOptions& o, const kiv::SampleRows& rows, size_t c,
                     const std::string& name, const kiv::TypeTraits& field) {
  const bool date = field.AsDate() != nullptr;
  if (!date && field.AsDateTime() == nullptr) return;
  const std::string& pattern = date ? *field.AsDate()->format : *field.AsDateTime()->format;
  for (const std::vector<std::string>& row : rows) {
    const std::string& value = row[c];
    if (isNull(o, value)) continue;
    const std::optional<size_t> kept = kiv::StrptimeLength(value, pattern);
    if (!kept || !kiv::DropsText(value, *kept)) continue;
    const std::string whole = kiv::WholeValueType(pattern, date, [&](const std::string& p) {
      for (const std::vector<std::string>& r : rows)
        if (!isNull(o, r[c]) && !kiv::IsTimeStampValue(r[c], p)) return false;
      return true;
    });
    kiv::WarnDroppedText(name, value, *kept, date ? "date" : "datetime", whole);
    return;
  }
}

// A column that is string only because of empty values, without a null
// token: the type it has when they are NULL.
void warnEmptyValues(const CsvInferenceOptions& o, const kiv::SampleRows& rows, size_t c,
                     const std::string& name, const kiv::TypeTraits& field) {
  if (o.nullToken || field.AsVariableString() == nullptr) return;
  if (std::none_of(rows.begin(), rows.end(), [c](const auto& row) { return row[c].empty(); }))
    return;
  CsvInferenceOptions nullEmpty = o;
  nullEmpty.nullToken = "";
  const std::unique_ptr<kiv::TypeTraits> typed = detectColumn(nullEmpty, rows, c, name);
  if (typed->AsVariableString() != nullptr) return;
  kiv::g_Logger->Log(kiv::WARNING, "'" + name +
                                       "': some values are empty, so the field is "
                                       "string; with --null '' they are NULL and it is " +
                                       typed->typeName + ".");
}

// A timestamp column with a value whose UTC offset is not 0: the read keeps
// its instant and loses the offset. The first such value.
void warnLostOffset(const CsvInferenceOptions& o, const kiv::SampleRows& rows, size_t c,
                    const std::string& name, const kiv::TypeTraits& field) {
  if (field.AsTimeStamp() == nullptr) return;
  const std::string& pattern = field.AsTimeStamp()->Pattern();
  for (const std::vector<std::string>& row : rows) {
    const std::string& value = row[c];
    if (isNull(o, value)) continue;
    if (const std::optional<size_t> offset = kiv::NonZeroOffsetStart(value, pattern)) {
      kiv::WarnLostOffset(name, kiv::DroppedText::Keep(value, *offset), pattern);
      return;
    }
  }
}

// A column of null tokens only: its type is left open.
void warnAlwaysNull(const CsvInferenceOptions& o, const kiv::SampleRows& rows, size_t c,
                    const std::string& name) {
  if (!o.nullToken || rows.empty()) return;
  if (std::all_of(rows.begin(), rows.end(), [&](const auto& row) { return isNull(o, row[c]); }))
    kiv::WarnAlwaysNull(name);
}

// Integer digits that may be the first group of a number written with a
// thousands separator: 1 to 3 digits, the first not 0.
bool leadingGroup(std::string_view digits) {
  return !digits.empty() && digits.size() <= 3 && digits.front() != '0';
}

// A decimal column read with ',' as the decimal separator where every value
// with a comma has a group of three digits after it: the comma may group
// thousands. The first such value and the reading that takes it so.
void warnThousands(const CsvInferenceOptions& o, const kiv::SampleRows& rows, size_t c,
                   const std::string& name, const kiv::TypeTraits& field) {
  if (field.AsDecimal() == nullptr || field.AsDecimal()->decimalSeparator != ',') return;
  const std::string* first = nullptr;
  for (const std::vector<std::string>& row : rows) {
    const std::string& value = row[c];
    if (isNull(o, value)) continue;
    const std::optional<kiv::NumberParts> parts = kiv::ScanNumberText(value, true);
    if (!parts || !parts->separator) continue;
    if (parts->fraction.size() != 3 || !leadingGroup(parts->integer)) return;
    if (first == nullptr) first = &value;
  }
  if (first == nullptr) return;
  std::string read = *first;
  std::replace(read.begin(), read.end(), ',', '.');
  kiv::g_Logger->Log(kiv::WARNING, "'" + name + "': ',' is read as the decimal separator, so '" +
                                       *first + "' is " + read +
                                       "; if it groups thousands, declare the field "
                                       "decimal(38,0) thousands_sep=\",\".");
}

// Without a quote in effect, values enclosed in a candidate quote keep it:
// the fields that hold such values, and the options that read them without.
void warnQuotedValues(const CsvInferenceOptions& o, const kiv::SampleRows& rows,
                      const std::vector<std::string>& names) {
  if (o.separator == 0 || o.quote != 0 || o.quoteGiven) return;
  std::vector<std::string> split;
  for (char q : kiv::kCandidateQuotes) {
    std::vector<std::string> quoted;
    bool reads = true;  // every value reads as one field under the optional quote
    for (size_t c = 0; c < names.size() && reads; ++c) {
      bool any = false;
      for (const std::vector<std::string>& row : rows) {
        const std::string& value = row[c];
        if (value.empty() || value.front() != q) continue;
        reads = kiv::SplitQuotedLine(value, o.separator, {q, true}, split) && split.size() == 1;
        if (!reads) break;
        any = true;
      }
      if (any) quoted.push_back("'" + names[c] + "'");
    }
    if (!reads || quoted.empty()) continue;
    kiv::g_Logger->Log(kiv::WARNING, "Values of " + kiv::str_join(quoted, ", ") +
                                         " are quoted and the quotes are read as part of them; "
                                         "use -s " +
                                         shellWord(o.separator) + " --optional-quote " +
                                         shellWord(q) + " to read them without.");
    return;
  }
}

// Header names taken from the header line: an empty one is no field name,
// and the names can be given instead with -h.
bool checkHeaderNames(const std::vector<std::string>& names) {
  const auto empty = std::find(names.begin(), names.end(), std::string());
  if (empty == names.end()) return true;
  std::vector<std::string> given;
  for (size_t c = 0; c < names.size(); ++c)
    given.push_back(names[c].empty() ? kiv::FormatString("field_%03lu", c) : names[c]);
  const std::string joined = kiv::str_join(given, ',');
  const bool givable = std::none_of(names.begin(), names.end(), [](const std::string& n) {
    return n.find(',') != std::string::npos;
  });
  kiv::g_Logger->Log(kiv::FAIL,
                     kiv::FormatString("Column %lu has an empty name in the header "
                                       "line; name the columns with -h",
                                       static_cast<unsigned long>(empty - names.begin() + 1)) +
                         (givable ? ", such as -h " + shellText(joined) : "") + ".");
  return false;
}

}  // namespace

// Separator and quote in effect after the options and the detection; header
// names read at once when both were given. Lines that end with CR, the end
// of line being LF, draw a WARNING whatever is found.
bool ResolveSeparatorAndQuote(CsvInferenceOptions& o, std::vector<std::string>& lines) {
  if (crBeforeLf(o, lines))
    kiv::g_Logger->Log(kiv::WARNING, "Lines end with CR LF; use --dos-eol.");
  const size_t hint = o.headerNames.size();
  if (o.separatorGiven && o.quoteGiven) {
    if (!o.headerLine) return true;
    std::vector<std::string> names =
        kiv::ParseHeader(lines.front(), o.separator, {o.quote, o.optionalQuote});
    if (names.empty()) return fail("Error parsing header: '%s'.", lines.front().c_str());
    if (o.headerNames.empty()) {
      o.headerNames = std::move(names);
      echo("header", kiv::str_join(o.headerNames, ','));
      if (!checkHeaderNames(o.headerNames)) return false;
    } else if (names.size() != o.headerNames.size()) {
      return fail("Different number of fields in provided header and file header: %lu:%lu.",
                  o.headerNames.size(), names.size());
    }
    lines.erase(lines.begin());
    o.headerLine = false;
    return true;
  }
  if (o.separatorGiven) {
    if (auto q = kiv::DetectQuote(lines, o.separator, hint)) {
      o.quote = q->quote;
      o.optionalQuote = q->optional;
      echo("detected quote", std::string(1, o.quote));
    }
    return true;
  }
  if (o.quoteGiven) {
    if (auto s = kiv::DetectSeparator(lines, o.quote, hint)) {
      o.separator = *s;
      echo("detected separator", std::string(1, o.separator));
    } else {
      warnNoSeparator(o, lines, o.quote);
    }
    return true;
  }
  std::optional<kiv::QuoteSetting> quote;
  for (char candidate : kiv::kCandidateSeparators) {
    if ((quote = kiv::DetectQuote(lines, candidate, hint))) {
      o.separator = candidate;
      break;
    }
  }
  if (!quote) quote = kiv::DetectQuote(lines, 0, hint);
  if (quote) {
    o.quote = quote->quote;
    o.optionalQuote = quote->optional;
    // Every line in quotes, but not every value: the first and last are.
    if (o.separator == 0) warnOptionalQuoteSplit(o, lines, o.quote);
  } else if (auto s = kiv::DetectSeparator(lines, 0, hint)) {
    o.separator = *s;
  } else {
    warnNoSeparator(o, lines, 0);
  }
  if (o.separator != 0) echo("detected separator", std::string(1, o.separator));
  if (o.quote != 0) echo("detected quote", std::string(1, o.quote));
  return true;
}

// One sample record per line; record numbers count the lines from 1.
bool SplitSampleLines(const CsvInferenceOptions& o, const std::vector<std::string>& lines,
                      kiv::SampleRows& rows) {
  const std::string quote(1, o.quote);
  rows.resize(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const unsigned long recordNo = i + 1;
    if (o.quote != 0 && !o.optionalQuote) {
      if (!kiv::starts_with(line, quote))
        return fail("Quote at line beginning not found (record no. %lu).", recordNo);
      if (!kiv::ends_with(line, quote))
        return fail("Quote at line end not found (record no. %lu).", recordNo);
    }
    if (o.separator == 0) {
      rows[i] = {o.quote != 0 ? kiv::StripQuotePair(line, o.quote) : line};
    } else if (o.quote == 0) {
      // An empty line is one empty field, as the definition reads it.
      rows[i] = line.empty() ? std::vector<std::string>(1) : kiv::split(line, o.separator);
    } else if (!kiv::SplitQuotedLine(line, o.separator, {o.quote, o.optionalQuote}, rows[i])) {
      return fail("Parsing error (record no. %lu).", recordNo);
    }
  }
  return true;
}

// The header names from the first record (or the check of the names given),
// which is then removed; then the field counts.
bool TakeHeader(CsvInferenceOptions& o, kiv::SampleRows& rows) {
  if (o.headerLine) {
    const std::vector<std::string>& first = rows.front();
    if (o.headerNames.empty()) {
      echo("header", kiv::str_join(first, ','));
      for (const std::string& field : first) {
        const std::string name = o.quote == 0 ? kiv::StripQuotePair(field, '"') : field;
        o.headerNames.push_back(kiv::NormalizeName(kiv::trim(name, ' ')));
      }
      if (!checkHeaderNames(o.headerNames)) return false;
    } else if (first.size() != o.headerNames.size()) {
      return fail("Different number of fields in provided header and file header: %lu:%lu.",
                  o.headerNames.size(), first.size());
    }
    rows.erase(rows.begin());
  }
  const size_t count = rows.front().size();
  if (!o.headerNames.empty() && o.headerNames.size() != count)
    return fail("Different number of fields in header and data: %lu:%lu.", o.headerNames.size(),
                count);
  for (size_t i = 1; i < rows.size(); ++i)
    if (rows[i].size() != count)
      return fail("Different number of fields: %lu:%lu (record no. %lu, %lu).", count,
                  rows[i].size(), 1ul, i + 1);
  return true;
}

TypeTraitsCollection InferCsvFields(const CsvInferenceOptions& o, const SampleRows& rows) {
  TypeTraitsCollection fields;
  const size_t columns = rows.front().size();
  std::vector<std::string> names;
  for (size_t c = 0; c < columns; ++c)
    names.push_back(o.headerNames.empty() ? kiv::FormatString("field_%03lu", c) : o.headerNames[c]);
  warnQuotedValues(o, rows, names);
  for (size_t c = 0; c < columns; ++c) {
    const std::string& name = names[c];
    std::unique_ptr<kiv::TypeTraits> field = detectColumn(o, rows, c, name);
    warnDroppedText(o, rows, c, name, *field);
    warnLostOffset(o, rows, c, name, *field);
    warnEmptyValues(o, rows, c, name, *field);
    warnAlwaysNull(o, rows, c, name);
    warnThousands(o, rows, c, name, *field);
    const char separator = c + 1 == columns ? '\n' : o.separator;
    kiv::ApplyCommonSettings(*field, separator,
                             o.quote != 0 ? std::optional<char>(o.quote) : std::nullopt,
                             o.optionalQuote, o.nullToken);
    fields.push_back(std::move(field));
  }
  return fields;
}

bool CheckSampleReads(const CsvInferenceOptions& o, TypeTraitsCollection& fields,
                      const TypeTraitsToStringContext& context,
                      const std::vector<std::string>& lines, size_t dataLines,
                      unsigned long firstLineNo) {
  for (auto& field : fields) field->Prepare();
  TypeTraitsCollection parsed;
  // A definition that does not load fails when it is written.
  if (ParsePrinted(fields, context, parsed) || parsed.empty()) return true;
  int32_t& eol = g_TypeTraitsOptions->textInputEol;
  const int32_t eolBefore = eol;
  eol = o.dosEol ? 1 : o.macEol ? 2 : 0;
  for (auto& field : parsed) field->Prepare();
  eol = eolBefore;
  const char* const lineEnd = o.dosEol ? "\r\n" : o.macEol ? "\r" : "\n";

  std::string record;
  for (size_t i = lines.size() - dataLines; i < lines.size(); ++i) {
    record.assign(lines[i]).append(lineEnd);
    MemoryInput input(false, record.data(), record.size());
    const TypeTraits* failed = nullptr;
    for (auto& field : parsed) {
      unsigned long size = 0;
      bool isNull = false;
      if (field->Parse(input, size, isNull) != 0) {
        failed = field.get();
        break;
      }
    }
    if (failed == nullptr && input.GetPosition() == record.size()) continue;
    if (failed == nullptr) failed = parsed.back().get();

    std::vector<std::string> storage;
    const std::vector<std::string>& split = withoutCr(o, lines, storage);
    const size_t hint = o.headerNamesGiven ? o.headerNames.size() : 0;
    const char quote = o.quoteGiven ? o.quote : 0;  // a quote found may be the wrong one
    std::optional<QuotedSplit> found = FindQuotedSplit(split, quote, hint, false);
    if (!found) found = FindQuotedSplit(split, quote, hint, true);
    if (found && found->separator == o.separator && found->quote == o.quote &&
        found->optional == o.optionalQuote)
      found.reset();
    const unsigned long lineNo = firstLineNo + (i - (lines.size() - dataLines));
    std::string message =
        FormatString("Line %lu of the sample does not read with the definition found ('", lineNo);
    message += failed->GetFullName({}) + "': \"" + Shorten(failed->token) + "\" is not '" +
               failed->GetTypeDesc() + "')";
    if (found)
      message +=
          FormatString("; use %s (every line then has %lu fields)", splitOptions(*found).c_str(),
                       static_cast<unsigned long>(found->fields));
    g_Logger->Log(FAIL, message + ".");
    return false;
  }
  return true;
}

}  // namespace kiv

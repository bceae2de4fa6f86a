#include "tools/inference/lib/csv_inference.h"

#include "common/types/classes/names.h"
#include "common/functions/byte_string.h"
#include "common/runtime/logger.h"
#include "common/runtime/string_helpers.h"
#include "common/types/classes/string_type_traits.h"
#include "tools/inference/lib/csv_detection.h"
#include "tools/inference/lib/definition_builder.h"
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
  std::vector<std::string> trimmed;
  const bool cr = crBeforeLf(o, lines);
  if (cr) {
    trimmed = lines;
    for (std::string& line : trimmed)
      if (kiv::ends_with(line, "\r")) line.pop_back();
  }
  if (auto split = kiv::FindOptionalQuoteSplit(cr ? trimmed : lines, quote, o.headerNames.size())) {
    kiv::g_Logger->Log(kiv::WARNING,
                       "Only some values are quoted; use -s %s --optional-quote %s (every line "
                       "then has %lu fields).",
                       shellWord(split->separator).c_str(), shellWord(split->quote).c_str(),
                       static_cast<unsigned long>(split->fields));
  }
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
      rows[i] = kiv::split(line, o.separator);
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
  for (size_t c = 0; c < columns; ++c) {
    const std::string name =
        o.headerNames.empty() ? kiv::FormatString("field_%03lu", c) : o.headerNames[c];
    std::unique_ptr<kiv::TypeTraits> field = detectColumn(o, rows, c, name);
    const char separator = c + 1 == columns ? '\n' : o.separator;
    kiv::ApplyCommonSettings(*field, separator,
                             o.quote != 0 ? std::optional<char>(o.quote) : std::nullopt,
                             o.optionalQuote, o.nullToken);
    fields.push_back(std::move(field));
  }
  return fields;
}

}  // namespace kiv

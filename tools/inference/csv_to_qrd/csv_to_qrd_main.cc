// csv_to_qrd: guesses a record definition from a sample of delimited text
// (at most 1000 data lines): the separator and quote unless given, the field
// names from the header line, the command line or generated, and a field type
// per column; prints the definition to standard output or a file.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/definitions/names.h"
#include "common/functions/byte_string.h"
#include "common/runtime/boot.h"
#include "common/runtime/io/debug_dump.h"
#include "common/runtime/io/file_input.h"
#include "common/runtime/logger.h"
#include "common/runtime/string_helpers.h"
#include "common/types/floating_type_traits.h"
#include "common/types/string_type_traits.h"
#include "tools/inference/lib/column_detection.h"
#include "tools/inference/lib/csv_detection.h"
#include "tools/inference/lib/definition_builder.h"
#include "tools/inference/lib/definition_output.h"
#include "tools/inference/lib/program_options.h"
#include "tools/inference/lib/text_tests.h"

namespace {

struct Options {
  std::optional<std::string> inputPath;
  std::optional<std::string> outputPath;
  std::vector<std::string> headerNames;
  bool headerLine = true;
  bool inlineForm = false;
  bool separatorGiven = false;
  char separator = 0;
  bool quoteGiven = false;
  char quote = 0;
  bool optionalQuote = false;
  std::optional<std::string> date, dateTime, timeStamp, time, timeNano;
  std::optional<std::string> nullToken;
  bool missingEolAllowed = true;
  bool dosEol = false;
  bool macEol = false;
  std::optional<std::string> outputSeparator;
  bool unbuffered = false;
  std::string debugFile;
};

bool fail(const char* format, auto... args) {
  kiv::g_Logger->Log(kiv::FAIL, format, args...);
  return false;
}

bool failText(const std::string& message) {
  kiv::g_Logger->Log(kiv::FAIL, message);
  return false;
}

void echo(const char* name, const std::string& value) { kiv::g_Logger->Info(name, value); }

bool parseOptions(int argc, char** argv, Options& o) {
  const std::vector<option> options = {
      {"input", required_argument, nullptr, 'i'},
      {"output", required_argument, nullptr, 'o'},
      {"header", required_argument, nullptr, 'h'},
      {"no-header", no_argument, nullptr, 'n'},
      {"inline", no_argument, nullptr, 'j'},
      {"separator", required_argument, nullptr, 's'},
      {"quote", required_argument, nullptr, 'q'},
      {"optional-quote", required_argument, nullptr, 'r'},
      {"date", required_argument, nullptr, 'd'},
      {"datetime", required_argument, nullptr, 't'},
      {"timestamp", required_argument, nullptr, 'm'},
      {"time", required_argument, nullptr, 'c'},
      {"time_ns", required_argument, nullptr, 'g'},
      {"null", required_argument, nullptr, 'l'},
      {"disallow-missing-separator-at-eof", no_argument, nullptr, 'e'},
      {"dos-eol", no_argument, nullptr, 'a'},
      {"mac-eol", no_argument, nullptr, 'b'},
      {"output-separator", required_argument, nullptr, 'p'},
      {"unbuffered", no_argument, nullptr, 'u'},
      {"debug-file", required_argument, nullptr, 'f'},
  };
  const auto onOption = [&](int code, const char* arg) {
    const std::string value = arg != nullptr ? arg : "";
    switch (code) {
      case 'i':
        o.inputPath = value;
        echo("input", value);
        break;
      case 'o':
        o.outputPath = value;
        echo("output", value);
        break;
      case 'h':
        o.headerNames = kiv::ParseHeader(value, ',', {});
        if (o.headerNames.empty()) return fail("Error parsing header: '%s'.", value.c_str());
        echo("header", kiv::str_join(o.headerNames, ','));
        break;
      case 'n':
        o.headerLine = false;
        echo("no-header", "");
        break;
      case 'j':
        o.inlineForm = true;
        echo("inline", "");
        break;
      case 's':
        o.separatorGiven = true;
        o.separator = value.empty() ? 0 : kiv::FirstCharacter("Separator", arg);
        echo("separator", value.empty() ? "" : std::string(1, o.separator));
        break;
      case 'q':
        o.quoteGiven = true;
        o.optionalQuote = false;
        o.quote = value.empty() ? 0 : kiv::FirstCharacter("Quote", arg);
        echo("quote", value.empty() ? "" : std::string(1, o.quote));
        break;
      case 'r':
        if (value.empty()) return fail("Optional quote doesn't contain any character.");
        o.quoteGiven = true;
        o.optionalQuote = true;
        o.quote = kiv::FirstCharacter("Optional quote", arg);
        echo("optional-quote", std::string(1, o.quote));
        break;
      case 'd':
        echo("date", *(o.date = value));
        break;
      case 't':
        echo("datetime", *(o.dateTime = value));
        break;
      case 'm':
        echo("timestamp", *(o.timeStamp = value));
        break;
      case 'c':
        echo("time", *(o.time = value));
        break;
      case 'g':
        echo("time_ns", *(o.timeNano = value));
        break;
      case 'l':
        echo("null", *(o.nullToken = value));
        break;
      case 'e':
        o.missingEolAllowed = false;
        echo("disallow-missing-separator-at-eof", "");
        break;
      case 'a':
        o.dosEol = true;
        echo("dos-eol", "");
        break;
      case 'b':
        o.macEol = true;
        echo("mac-eol", "");
        break;
      case 'p':
        echo("output-separator", *(o.outputSeparator = value));
        break;
      case 'u':
        o.unbuffered = true;
        echo("unbuffered", "");
        break;
      case 'f':
        o.debugFile = value;
        echo("debug-file", value);
        break;
    }
    return true;
  };
  if (!kiv::ParseProgramOptions(argc, argv, ":i:o:h:ns:q:", options, onOption)) return false;
  if (!o.separatorGiven && o.quoteGiven && o.optionalQuote)
    return fail("Can't detect field separator if optional quote is specified.");
  if (o.dosEol && o.macEol) return fail("--dos-eol can't be used with --mac-eol option.");
  return true;
}

// Reads one line into `line` without its end-of-line mark. 0 read (also a
// last line without its mark, when allowed), 1 end of input, 2 FAIL logged.
int readLine(kiv::IFileInput& input, const Options& o, unsigned long lineNo, std::string& line,
             bool& last) {
  const char eol = o.macEol || o.dosEol ? '\r' : '\n';
  input.BeginRecordDebugDump();
  const int status = input.ReadTo(eol, line);
  if (status == 1) return 1;
  char c = 0;
  bool ended = false;  // the input ended inside the line
  if (status == 0 && !o.dosEol) {
    line.pop_back();
    return 0;
  }
  if (status == 0) {
    const int next = input.ReadChar(c);
    if (next == 0 && c == '\n') {
      line.pop_back();
      return 0;
    }
    // A carriage return that ends the input ends a last line without its
    // mark; one followed by another byte is no end of line.
    ended = next == 1;
  } else {
    // Status 2 is an end inside the line only when nothing more can be read.
    ended = input.ReadChar(c) == 1;
  }
  if (ended && o.missingEolAllowed) {
    last = true;
    return 0;
  }
  fail("Line reading failed (line no. %lu).", lineNo);
  kiv::LogDebugDump(input, o.debugFile);
  return 2;
}

// The sample lines: at most 1001 with a header line, 1000 without.
bool readSample(const Options& o, std::vector<std::string>& lines) {
  FILE* file = stdin;
  if (o.inputPath) {
    file = std::fopen(o.inputPath->c_str(), "rb");
    if (file == nullptr) return fail("Can't open input file: '%s'.", o.inputPath->c_str());
  }
  bool ok = true;
  {
    std::unique_ptr<kiv::IFileInput> input =
        kiv::IFileInput::Create(file, o.unbuffered, !o.debugFile.empty(), true);
    const size_t limit = o.headerLine ? 1001 : 1000;
    std::string line;
    bool last = false;
    while (lines.size() < limit && !last) {
      const int status = readLine(*input, o, lines.size() + 1, line, last);
      if (status == 1) break;
      if (status == 2) {
        ok = false;
        break;
      }
      lines.push_back(line);
    }
  }
  if (file != stdin) std::fclose(file);
  if (!ok) return false;
  if (lines.size() < (o.headerLine ? 2u : 1u)) return fail("No input data.");
  return true;
}

// Says why separator detection found nothing, so that a one-field
// definition is never a silent result.
void warnNoSeparator(const Options& o, const std::vector<std::string>& lines, char quote) {
  for (const kiv::SeparatorMismatch& m : kiv::SeparatorMismatches(lines, quote)) {
    const std::string shown = m.pattern == "\t"  ? "tab"
                              : m.pattern == " " ? "blank"
                                                 : "'" + m.pattern + "'";
    kiv::g_Logger->Log(kiv::WARNING,
                       "No field separator detected: %s is found %lu time(s) in line 1 but %lu "
                       "time(s) in line %lu.",
                       shown.c_str(), m.count, m.lineCount, static_cast<unsigned long>(m.line));
  }
  if (!o.dosEol && !o.macEol && kiv::ends_with(lines.front(), "\r"))
    kiv::g_Logger->Log(kiv::WARNING, "Lines end with CR LF; use --dos-eol.");
}

// Separator and quote in effect after the options and the detection; header
// names read at once when both were given.
bool resolve(Options& o, std::vector<std::string>& lines) {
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
bool splitLines(const Options& o, const std::vector<std::string>& lines, kiv::SampleRows& rows) {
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
bool takeHeader(Options& o, kiv::SampleRows& rows) {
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

std::unique_ptr<kiv::TypeTraits> detectColumn(const Options& o, const kiv::SampleRows& rows,
                                              size_t c, const std::string& name) {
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

int run(int argc, char** argv) {
  kiv::Boot("csv_to_qrd");
  Options o;
  if (!parseOptions(argc, argv, o)) return 20;

  std::vector<std::string> lines;
  kiv::SampleRows rows;
  {
    kiv::ScopedTimeProfiler profiler("input processing");
    if (!readSample(o, lines) || !resolve(o, lines) || !splitLines(o, lines, rows)) return 20;
  }
  if (!takeHeader(o, rows)) return 20;

  kiv::TypeTraitsCollection fields;
  {
    kiv::ScopedTimeProfiler profiler("type detection");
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
  }

  kiv::TypeTraitsToStringContext context;
  context.inlineForm = o.inlineForm;
  context.itemSeparator = o.outputSeparator.value_or(" ");
  context.depth = 0;
  context.effectiveSettings = true;
  context.defaultFormats = true;
  if (auto error = kiv::WriteDefinition(fields, context, o.outputPath, false)) {
    failText(*error);
    return 20;
  }
  kiv::g_Logger->Line(kiv::SUCC, "", "", "");
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }

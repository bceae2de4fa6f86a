// csv_to_qrd: guesses a record definition from a sample of delimited text
// (at most 1000 data lines): the separator and quote unless given, the field
// names from the header line, the command line or generated, and a field type
// per column; prints the definition to standard output or a file.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/runtime/errors.h"
#include "common/types/classes/names.h"
#include "common/functions/byte_string.h"
#include "common/runtime/boot.h"
#include "common/runtime/io/debug_dump.h"
#include "common/runtime/io/file_input.h"
#include "common/runtime/logger.h"
#include "common/runtime/string_helpers.h"
#include "tools/inference/lib/csv_detection.h"
#include "tools/inference/lib/csv_inference.h"
#include "tools/inference/lib/definition_output.h"
#include "tools/inference/lib/program_options.h"

namespace {

using Options = kiv::CsvInferenceOptions;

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
        o.headerNamesGiven = true;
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

// The sample lines: at most 1001 with a header line, 1000 without; the log
// tells how many, and when the input has more.
bool readSample(const Options& o, std::vector<std::string>& lines) {
  FILE* file = stdin;
  if (o.inputPath) {
    file = kiv::OpenInputFile(o.inputPath->c_str());
    if (file == nullptr) {
      const int error = errno;
      return failText(kiv::CantOpenInputFile(*o.inputPath, error));
    }
  }
  bool ok = true;
  bool more = false;  // the input goes on after the sample
  {
    std::unique_ptr<kiv::IFileInput> input =
        kiv::IFileInput::Create(file, o.unbuffered, !o.debugFile.empty(), true);
    // The mark is skipped at once; the programs that read the data keep it
    // in their first value unless told.
    if (input->GetPosition() == sizeof kiv::IDataInput::_BOM)
      kiv::g_Logger->Log(kiv::WARNING,
                         "The sample begins with a UTF-8 byte-order mark (skipped here); programs "
                         "that read the file from its start need --skip-bom.");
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
    // One byte more tells whether the sample ends before the input.
    char next;
    more = ok && !last && lines.size() == limit && input->Peek(next) == 0;
  }
  if (file != stdin) std::fclose(file);
  if (!ok) return false;
  if (lines.size() < (o.headerLine ? 2u : 1u)) return fail("No input data.");
  kiv::g_Logger->Info("sample lines", std::to_string(lines.size()));
  if (more)
    kiv::g_Logger->Log(kiv::WARNING,
                       "Only the first %lu lines of the input are the sample; later lines are "
                       "not looked at.",
                       static_cast<unsigned long>(lines.size()));
  return true;
}

int run(int argc, char** argv) {
  kiv::Boot("csv_to_qrd");
  Options o;
  if (!parseOptions(argc, argv, o)) return kiv::kFailureStatus;
  const unsigned long firstDataLine = o.headerLine ? 2 : 1;

  std::vector<std::string> lines;
  kiv::SampleRows rows;
  {
    kiv::ScopedTimeProfiler profiler("input processing");
    if (!readSample(o, lines) || !kiv::ResolveSeparatorAndQuote(o, lines) ||
        !kiv::SplitSampleLines(o, lines, rows))
      return kiv::kFailureStatus;
  }
  if (!kiv::TakeHeader(o, rows)) return kiv::kFailureStatus;

  kiv::TypeTraitsCollection fields;
  {
    kiv::ScopedTimeProfiler profiler("type detection");
    fields = kiv::InferCsvFields(o, rows);
  }

  kiv::TypeTraitsToStringContext context;
  context.inlineForm = o.inlineForm;
  context.itemSeparator = o.outputSeparator.value_or(" ");
  context.depth = 0;
  context.effectiveSettings = true;
  context.defaultFormats = true;
  if (!kiv::CheckSampleReads(o, fields, context, lines, rows.size(), firstDataLine))
    return kiv::kFailureStatus;
  if (auto error = kiv::WriteDefinition(fields, context, o.outputPath, false)) {
    failText(*error);
    return kiv::kFailureStatus;
  }
  kiv::g_Logger->Line(kiv::SUCC, "", "", "");
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }

// The flow of csv_to_qrd between the sample lines and the fields: the
// separator and quote in effect (given or detected), the lines split into
// sample rows, the header names taken, and a field type detected per column.
//
// Contract: the functions log their FAIL line (through kiv::g_Logger) and
// answer false on a failure; INFO lines tell what was detected. Nothing is
// kept between calls. One thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/definitions/writer.h"
#include "common/types/classes/type_traits.h"
#include "tools/inference/lib/column_detection.h"

namespace kiv {

struct CsvInferenceOptions {
  std::optional<std::string> inputPath;
  std::optional<std::string> outputPath;
  std::vector<std::string> headerNames;
  bool headerNamesGiven = false;  // by -h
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

// Separator and quote in effect after the options and the detection over the
// sample lines; the header names are read at once (and the header line
// removed) when both were given. WARNING lines tell lines that end with CR
// (LF being the end of line) and, when no separator fits, why and which
// options split the sample.
bool ResolveSeparatorAndQuote(CsvInferenceOptions& o, std::vector<std::string>& lines);
// One sample row per line; record numbers count the lines from 1.
bool SplitSampleLines(const CsvInferenceOptions& o, const std::vector<std::string>& lines,
                      SampleRows& rows);
// The header names from the first row (or the check of the names given),
// which is then removed; then the field counts. Needs at least one row.
bool TakeHeader(CsvInferenceOptions& o, SampleRows& rows);
// A field per column of the rows (at least one), named from the header
// names or field_NNN, typed by the column tests, with the separator, quote
// and null settings applied. WARNING lines name values read with their
// quotes, columns that are string only for empty values and date or
// datetime values whose read drops their end, with what reads them.
TypeTraitsCollection InferCsvFields(const CsvInferenceOptions& o, const SampleRows& rows);
// Reads the data lines of the sample (the last `dataLines` of `lines`, the
// first of them line `firstLineNo` of the input) with the definition as it
// is printed: the text of the fields under `context`, parsed again and read
// as kiv_cat -x reads text, with the end of line in effect. A line that does
// not read is a FAIL naming it, the field and its text, and the separator
// and quote options with which every line splits, when other than those in
// effect. The fields are prepared.
bool CheckSampleReads(const CsvInferenceOptions& o, TypeTraitsCollection& fields,
                      const TypeTraitsToStringContext& context,
                      const std::vector<std::string>& lines, size_t dataLines,
                      unsigned long firstLineNo);

}  // namespace kiv

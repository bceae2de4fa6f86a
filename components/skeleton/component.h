// kiv::Component: the skeleton every record component runs on: boot, the
// option loop with the shared options and their INFO echo, the record
// definition, the checks, field preparation, the run objects (progress
// counter, profiler, outputs), the field-by-field record loop and the success
// and failure ends (exit status 0 or 20, exactly one FAIL line on failure).
//
// A component derives from it, names its option string, its shared options
// and its own options, and overrides the hooks it needs: OnOption for its own
// options, TakePositional/LogInputs for its positional arguments, CheckOptions
// for extra checks, and Run (or ProcessInput) to replace the record loop.
// Main() runs the steps in order; a component with a different order may call
// the step functions itself.
//
// Output failures are never reported as success: every Print/Write result is
// checked (WriteRecord, CheckWrite) and Succeed() finishes (flushes and
// fflushes) every output before the SUCC line; a failure is FAIL and 20.
// SIGPIPE is ignored so that a closed pipe is a write failure.
//
// Owns the definition, the inputs it opens, the outputs and the run objects;
// single-threaded; one component per process (Boot replaces the process-wide
// objects).
#pragma once

#include <getopt.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/records/flow_data_set.h"
#include "common/runtime/io/file_input.h"
#include "common/runtime/io/file_output.h"
#include "common/runtime/io/non_copyable.h"
#include "common/runtime/logger.h"
#include "common/types/classes/type_traits.h"
#include "components/skeleton/record_failures.h"

namespace kiv {

class BinaryRecordFrame;
class TextRecordConverter;
class TextRecordPrinter;
class TextRecordWriter;

// The command-line word of an option getopt_long rejected (result ':' or
// '?'): the word it consumed last, or, for an unknown short option inside a
// cluster that continues, "-" and its letter.
std::string OptionWord(int result, int argc, char** argv);

// An output over a numbered descriptor, never reopened by path, so a file
// opened for append is not truncated: by default over a duplicate (the
// descriptor itself stays open), with takeOver over the descriptor itself
// (closed with the output; no second descriptor is made). Owns its FILE and
// closes it.
class DescriptorOutput : private NonCopyable {
 public:
  // Null output when the descriptor is not open (or cannot be written).
  DescriptorOutput(int fd, bool unbuffered, bool takeOver = false);
  ~DescriptorOutput();

  IFileOutput* get() const { return output_.get(); }
  explicit operator bool() const { return output_ != nullptr; }
  IFileOutput& operator*() const { return *output_; }
  IFileOutput* operator->() const { return output_.get(); }
  // Finish (flush, fflush, error check) and fclose; true when no write failed.
  // Idempotent; a null output finishes successfully.
  bool Close();

 private:
  FILE* file_ = nullptr;
  std::unique_ptr<IFileOutput> output_;
  bool closed_ = false;
  bool ok_ = true;
};

class Component : private NonCopyable {
 public:
  // Shared options a component offers, as a bit set.
  enum SharedOption : unsigned {
    DATA_DEFINITION = 1u << 0,          // d, data-definition
    TEXT_INPUT = 1u << 1,               // x, text-input
    TEXT_INPUT_EOL = 1u << 2,           // text-input-dos-eol, text-input-mac-eol
    TEXT_OUTPUT = 1u << 3,              // y, text-output
    TEXT_OUTPUT_EOL = 1u << 4,          // text-output-dos-eol, text-output-mac-eol
    ALLOW_MISSING_SEPARATOR = 1u << 5,  // allow-missing-separator-at-eof
    SKIP_BOM = 1u << 6,                 // skip-bom
    VALIDATE = 1u << 7,                 // v, validate
    UNBUFFERED = 1u << 8,               // unbuffered
    DEBUG_FILE = 1u << 9,               // debug-file
    // The option set of kiv_cat.
    CAT_OPTIONS = (1u << 10) - 1,
  };

  // A component's own option: long name, getopt_long has_arg, and the code
  // passed to OnOption (its short letter when the option string has one, else
  // a value of FIRST_OWN_CODE or more).
  struct OwnOption {
    const char* name;
    int hasArg;
    int code;
  };
  static constexpr int FIRST_OWN_CODE = 1000;

  // programName: "kiv_cat"; optionString: ":d:xyv" (the profiler is named
  // after the program without "kiv_").
  Component(std::string programName, std::string optionString, unsigned sharedOptions,
            std::vector<OwnOption> ownOptions = {});
  virtual ~Component();

  // Runs every step; the exit status (0 or 20). Goes through Guard.
  int Main(int argc, char** argv);

  // Runs `steps` (a component's Main body) and returns its status; an
  // exception that leaves it is one FAIL line with its message and the
  // failure end (outputs flushed, profiler destroyed): 20. A component with a
  // Main of its own wraps its steps in it too.
  template <typename Steps>
  int Guard(Steps&& steps) {
    try {
      return steps();
    } catch (...) {
      return failOnException();
    }
  }

  // --- steps of Main, in order; false means FAIL logged, exit 20

  // Boot, SIGPIPE ignored, option loop (echo lines), positional arguments
  // collected in `positional`.
  bool ParseOptions(int argc, char** argv);
  // When `fields` is still empty, the first positional argument is the
  // definition file (kiv::LoadAndParseFields).
  bool LoadDefinition();
  // The positional arguments TakePositional left are ignored
  // (IgnorePositional); then INFO "fields" and LogInputs().
  void LogFields();
  // kiv::CheckPresenceAndUniqueness; without a definition file and -d, the
  // FAIL says that none was given.
  bool CheckDefinition();
  // Prepare of every top-level field; then, for text input and output without
  // validate, the fields retyped as strings (one INFO line each).
  virtual void PrepareFields();

  // --- hooks

  // A component option (code from OwnOption or its short letter). Echo it with
  // EchoOption when accepted; false after logging FAIL.
  virtual bool OnOption(int code, const char* arg);
  // Takes positional arguments after the definition; default: every one is an
  // input path (`inputPaths`). What it leaves in `positional` is ignored, with
  // a WARNING for each (LogFields).
  virtual void TakePositional();
  // Default: INFO "input files" with the number of input paths.
  virtual void LogInputs();
  // Key checks after the definition check (before CheckOptions); default:
  // none.
  virtual bool CheckKeys();
  // Default: the two end-of-line conflicts.
  virtual bool CheckOptions();
  // FAIL for allow-missing-separator-at-eof without text-input.
  bool CheckMissingSeparatorOption() const;
  // The run after preparation; default: the kiv_cat run (S5 to S9).
  virtual int Run();
  // Records of one input in the default Run; 0 clean end, 20 failure
  // (reported, debug dump written). Records that lie whole in the input's
  // block go from binary or text input to binary output through the fast
  // paths of common/types/fastpaths/record_paths.h, and from binary input to text
  // output through common/types/fastpaths/record_printer.h, where these give the same
  // bytes.
  virtual int ProcessInput(IFileInput& input);

  // --- helpers for hooks

  // INFO line "<name>|<value>|".
  static void EchoOption(std::string_view name, std::string_view value);
  // One WARNING "Positional argument ignored: '%s'." per argument left in
  // `positional`, in order; `positional` is empty afterwards.
  void IgnorePositional();
  // FAIL line with a finished text; returns false.
  static bool FailText(const std::string& message);

  // Reads one record into the field types (Parse for text input, Read for
  // binary). 0 read; 1 clean end (end of input at the first field); 2 read
  // failure, reported with FAIL for record number recordNo (no debug dump).
  int ReadRecord(IDataInput& input, unsigned long recordNo);
  // The same with the text flag given.
  int ReadRecord(IDataInput& input, unsigned long recordNo, bool text);
  // ReadRecord on an input that may keep a debug dump: marks the start of the
  // record and, after a read failure, writes the dump.
  int ReadRecordOrDump(IDataInput& input, unsigned long recordNo);
  // Field i of a record alone (components that write each field as soon as
  // it is read): 0 read; 1 clean end (end of input at field 0); 2 read
  // failure, reported for recordNo, and the dump written.
  int ReadFieldOrDump(IDataInput& input, size_t i, unsigned long recordNo);

  // Writes the held values of every field (Print for text output, Write for
  // binary), after the debug-mode output-error check. Text goes through
  // TextWriter(). False: FAIL logged.
  bool WriteRecord(IFileOutput& output, unsigned long recordNo);
  bool WriteRecord(IFileOutput& output, unsigned long recordNo, bool text,
                   std::string_view outputName = "standard output");
  // Debug mode: the output-error check over the collection.
  void CheckOutputErrors(bool text) const;
  // Writes the held value of one field to `output` (Print for text output,
  // Write for binary), after the debug-mode output-error check of that field.
  // False: FAIL logged.
  bool WriteField(TypeTraits& field, unsigned long recordNo);
  // Components that settle a record field by field and write it whole: the
  // debug-mode check of one settled field, and the write of the record
  // without a check of its own. False: FAIL logged.
  void CheckField(const TypeTraits& field) const;
  bool WriteSettledRecord(unsigned long recordNo);

  // Streaming data sets, one per top-level field (kiv::FlowDataSet::Create
  // with the text-input and text-output flags).
  std::vector<std::unique_ptr<FlowDataSet>> CreateDataSets();
  // Reads one record into the data sets: 0 read, 1 clean end, 2 read failure
  // reported for recordNo (no debug dump).
  static int ReadDataSets(const std::vector<std::unique_ptr<FlowDataSet>>& sets, IDataInput& input,
                          unsigned long recordNo, unsigned long& heldBytes);
  // ReadDataSets with the record start marked and the dump written after a
  // read failure.
  int ReadDataSetsOrDump(const std::vector<std::unique_ptr<FlowDataSet>>& sets, IDataInput& input,
                         unsigned long recordNo);
  // One raw text record up to `separator`, unparsed (skip-parse modes): 0
  // read, 1 clean end, 2 FAIL "Record reading (skip parse) failed ..." and
  // the dump written.
  int ReadRawRecord(IFileInput& input, const Separator& separator, std::string& bytes,
                    unsigned long recordNo);
  // Writes record `index` of the data sets (debug-mode check first; text
  // through TextWriter()). False: FAIL logged.
  bool WriteDataSets(const std::vector<std::unique_ptr<FlowDataSet>>& sets, uint64_t index,
                     unsigned long recordNo);
  // Parses raw text record `index` of `raw` from memory and writes it (Print
  // for text output, Write for binary). On a parse failure: FAIL in the text
  // form with index + 1, and, with a debug-dump path, a dump of the `before`
  // raw records before it followed by the bytes of the failing record. False:
  // FAIL logged.
  bool WriteRawRecord(const FlowDataSet& raw, uint64_t index, uint64_t before,
                      unsigned long recordNo);

  // Run objects: the progress counter over `records`, the profiler named
  // after the component without "kiv_", the output over standard output.
  void StartStats();
  void StartProfiler();
  void CreateOutput();
  // Opens an input file for reading; null after FAIL "Can't open input file:
  // '%s' (%s)." with the system's reason.
  static FILE* OpenInputFile(const std::string& path);
  // Input over a FILE with the component's flags (unbuffered, debug, skip-bom).
  std::unique_ptr<IFileInput> CreateInput(FILE* file) const;
  std::unique_ptr<IFileInput> CreateInput(FILE* file, bool skipByteOrderMark) const;

  // Success end: finishes `output` and the extra outputs, then the SUCC line,
  // then deletes the output and the profiler: 0, or 20 when a finish failed.
  int Succeed();
  // Failure end: flushes and deletes the output, destroys the profiler: 20.
  int Failure();
  // An output finished by Succeed (and flushed by Failure) besides `output`.
  void AddFinishOutput(DescriptorOutput* extra, std::string outputName);

  bool Debug() const { return !debugFile.empty(); }

  // The text output of whole records over `fields`, made at its first use
  // (after preparation); general in debug mode.
  TextRecordWriter& TextWriter();

  // --- state
  std::string programName;
  std::string optionString;
  unsigned sharedOptions;
  std::vector<OwnOption> ownOptions;
  // False for a program that writes nothing on standard output: a closed
  // standard output is then no failure (see Boot).
  bool writesStandardOutput = true;

  TypeTraitsCollection fields;
  // Set by -d and by LoadDefinition; a component that loads its definition
  // itself sets it too.
  bool definitionGiven = false;
  std::deque<std::string> positional;  // positional arguments not yet taken
  std::deque<std::string> inputPaths;  // input files, consumed from the front

  bool textInput = false;
  bool textOutput = false;
  bool inputDosEol = false;
  bool inputMacEol = false;
  bool outputDosEol = false;
  bool outputMacEol = false;
  bool allowMissingSeparator = false;
  bool skipBom = false;
  bool validate = false;
  bool unbuffered = false;
  std::string debugFile;

  unsigned long records = 0;  // observed by `stats`
  std::unique_ptr<IntervalStats> stats;
  std::unique_ptr<ScopedTimeProfiler> profiler;
  std::unique_ptr<IFileOutput> output;

 private:
  // Every field's held value to `out`, without the debug-mode check.
  bool writeFields(IFileOutput& out, unsigned long recordNo, bool text,
                   std::string_view outputName);

  bool applySharedOption(int code, const char* arg);
  // One field of ReadRecord.
  int readField(IDataInput& input, size_t i, unsigned long recordNo, bool text);
  // ProcessInput's fast path: the records it can take from the input's block
  // read, written (or printed) and counted as the general loop would; false
  // after a failed print, logged as the general loop logs it.
  bool copyFastRecords(IFileInput& input);
  bool printFastRecords(IFileInput& input);
  int failOnException();
  // The fast paths, made on first use (after preparation).
  bool fastPathsMade_ = false;
  std::unique_ptr<BinaryRecordFrame> frame_;
  std::unique_ptr<TextRecordConverter> converter_;
  std::unique_ptr<TextRecordPrinter> printer_;
  std::vector<char> scratch_;  // binary records of the text-to-text path
  std::unique_ptr<TextRecordWriter> textWriter_;
  std::vector<std::pair<DescriptorOutput*, std::string>> extraOutputs_;
};

}  // namespace kiv

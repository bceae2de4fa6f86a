/*
 * Runs a record-processing program from its command line to its exit status. Main parses the
 * options, loads the field definition, checks both and prepares the fields, then calls Run, which
 * passes each input to ProcessInput. That loop moves blocks of records through a fast path where
 * it can and reads and writes the others one at a time; both ways advance the same record counter.
 * A run ends in Succeed or Failure, which finish the outputs. Derived programs override single
 * steps, and the order of the steps matters because later ones use what earlier ones stored.
 */
#include "components/skeleton/component.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "common/definitions/definitions.h"
#include "common/definitions/type_traits_parser.h"
#include "common/records/output_error.h"
#include "common/runtime/boot.h"
#include "common/runtime/errors.h"
#include "common/runtime/io/debug_dump.h"
#include "common/runtime/io/file_input.h"
#include "common/runtime/io/output_files.h"
#include "common/runtime/string_helpers.h"
#include "common/runtime/type_traits_options.h"
#include "common/types/fastpaths/record_paths.h"
#include "common/types/fastpaths/record_printer.h"
#include "common/types/text/text_drops.h"
#include "components/skeleton/text_record_writer.h"

namespace kiv {

namespace {

// Codes of the long-only shared options.
enum : int {
  // Starts above every character value, so a long-only code cannot be mistaken for an option
  // letter.
  kTextInputDosEol = 500,
  kTextInputMacEol,
  kTextOutputDosEol,
  kTextOutputMacEol,
  kAllowMissingSeparator,
  kSkipBom,
  kUnbuffered,
  kDebugFile,
};

// One shared option: it is offered when its bit is set in the component's sharedOptions, and code
// is what getopt_long returns for it. The DOS and Mac variants of an option share a bit, so a
// component offers both or neither.
struct SharedOptionEntry {
  unsigned bit;
  const char* name;
  int hasArg;
  int code;
};

constexpr SharedOptionEntry kSharedOptions[] = {
    {Component::DATA_DEFINITION, "data-definition", required_argument, 'd'},
    {Component::TEXT_INPUT, "text-input", no_argument, 'x'},
    {Component::TEXT_INPUT_EOL, "text-input-dos-eol", no_argument, kTextInputDosEol},
    {Component::TEXT_INPUT_EOL, "text-input-mac-eol", no_argument, kTextInputMacEol},
    {Component::TEXT_OUTPUT, "text-output", no_argument, 'y'},
    {Component::TEXT_OUTPUT_EOL, "text-output-dos-eol", no_argument, kTextOutputDosEol},
    {Component::TEXT_OUTPUT_EOL, "text-output-mac-eol", no_argument, kTextOutputMacEol},
    {Component::ALLOW_MISSING_SEPARATOR, "allow-missing-separator-at-eof", no_argument,
     kAllowMissingSeparator},
    {Component::SKIP_BOM, "skip-bom", no_argument, kSkipBom},
    {Component::VALIDATE, "validate", no_argument, 'v'},
    {Component::UNBUFFERED, "unbuffered", no_argument, kUnbuffered},
    {Component::DEBUG_FILE, "debug-file", required_argument, kDebugFile},
};

}  // namespace

// Finds the word to quote in a message about a rejected option. getopt_long moves optind past a
// word only when it is done with it, so the culprit is either the word before optind or a letter
// inside the cluster at optind. For "-qx" with q unknown, optind still points at "-qx" and the
// result is "-q"; for "-xq" the word is finished and is returned whole.
std::string OptionWord(int result, int argc, char** argv) {
  const char* last = argv[optind - 1];
  // A missing argument or an unknown long option (optopt is 0 then) means that the word has been
  // consumed.
  if (result == ':' || optopt == 0) return last;
  const size_t n = std::strlen(last);
  if (n >= 2 && last[0] == '-' && last[1] != '-' && last[n - 1] == static_cast<char>(optopt))
    return last;
  // A long option given an argument it does not take ("--validate=1").
  const char* next = optind < argc ? argv[optind] : nullptr;
  // The word at optind is taken for an unfinished cluster when it has a single dash and contains
  // the rejected letter. The long option before it is then not the culprit.
  const bool inCluster = next != nullptr && next[0] == '-' && next[1] != '-' &&
                         std::strchr(next + 1, static_cast<char>(optopt)) != nullptr;
  if (n >= 2 && last[0] == '-' && last[1] == '-' && !inCluster) return last;
  return std::string("-") + static_cast<char>(optopt);
}

// --- DescriptorOutput

DescriptorOutput::DescriptorOutput(int fd, bool unbuffered, bool takeOver) {
  // With takeOver the stream is made on fd itself, so closing the stream closes fd. When no stream
  // can be opened, output_ stays empty too.
  file_ = takeOver ? ::fdopen(fd, "wb") : OpenOutputDescriptor(fd);
  if (file_ != nullptr) output_ = IFileOutput::Create(file_, unbuffered);
}

DescriptorOutput::~DescriptorOutput() { Close(); }

// Can be called repeatedly: later calls return the first result. The destructor drops that result,
// so a caller that needs to know about a failed write must call this first.
bool DescriptorOutput::Close() {
  if (closed_) return ok_;
  closed_ = true;
  if (output_) {
    // The output is finished and destroyed while its stream is still open. A failing fclose can
    // then only turn the result to false, since it may still have buffered bytes to write.
    ok_ = output_->Finish();
    output_.reset();
  }
  if (file_ != nullptr) {
    if (std::fclose(file_) != 0) ok_ = false;
    file_ = nullptr;
  }
  return ok_;
}

// --- Component

Component::Component(std::string programName, std::string optionString, unsigned sharedOptions,
                     std::vector<OwnOption> ownOptions)
    : programName(std::move(programName)),
      optionString(std::move(optionString)),
      sharedOptions(sharedOptions),
      ownOptions(std::move(ownOptions)) {}

Component::~Component() = default;

// LoadDefinition comes before TakePositional because it may take the first positional argument as
// the definition path. A step that fails has logged its reason or leaves that to its override, and
// the run stops before PrepareFields and Run.
int Component::Main(int argc, char** argv) {
  return Guard([&] {
    if (!ParseOptions(argc, argv)) return kFailureStatus;
    if (!LoadDefinition()) return kFailureStatus;
    TakePositional();
    LogFields();
    if (!CheckDefinition()) return kFailureStatus;
    if (!CheckKeys()) return kFailureStatus;
    if (!CheckOptions()) return kFailureStatus;
    PrepareFields();
    return Run();
  });
}

// Has to be called while an exception is being handled. Failure finishes the outputs and may throw
// in turn; the inner handler still returns the failure status.
int Component::failOnException() {
  internal::LogCurrentException();
  try {
    return Failure();
  } catch (...) {
    return kFailureStatus;
  }
}

void Component::EchoOption(std::string_view name, std::string_view value) {
  g_Logger->Info(name, value);
}

bool Component::FailText(const std::string& message) {
  g_Logger->Log(FAIL, message);
  return false;
}

// Fills the option members, and positional with the words left over. The option string needs its
// leading ':' for getopt_long to report a missing argument as ':' rather than '?', which gives the
// two messages below.
bool Component::ParseOptions(int argc, char** argv) {
  Boot(programName, writesStandardOutput);
  // Writing to a closed pipe then fails with an error that the output code can report, instead of
  // killing the process.
  std::signal(SIGPIPE, SIG_IGN);
  // Silences getopt's own messages, as the FAIL lines below replace them.
  opterr = 0;
  optind = 1;

  std::vector<option> longOptions;
  for (const SharedOptionEntry& e : kSharedOptions)
    if (sharedOptions & e.bit) longOptions.push_back({e.name, e.hasArg, nullptr, e.code});
  for (const OwnOption& o : ownOptions) longOptions.push_back({o.name, o.hasArg, nullptr, o.code});
  // getopt_long finds the end of the table by this all-zero entry.
  longOptions.push_back({nullptr, 0, nullptr, 0});
  // Found by name, so that definitionGiven is also set when data-definition is one of the
  // component's own options with another code.
  int definitionCode = 0;
  for (const option& o : longOptions)
    if (o.name != nullptr && std::strcmp(o.name, "data-definition") == 0) definitionCode = o.val;

  for (;;) {
    const int c = getopt_long(argc, argv, optionString.c_str(), longOptions.data(), nullptr);
    if (c == -1) break;
    if (c == definitionCode) definitionGiven = true;
    if (c == ':') {
      g_Logger->Log(FAIL, "Option '%s' requires an argument.", OptionWord(c, argc, argv).c_str());
      return false;
    }
    if (c == '?') {
      g_Logger->Log(FAIL, "Unrecognized option: '%s'.", OptionWord(c, argc, argv).c_str());
      return false;
    }
    bool shared = false;
    for (const SharedOptionEntry& e : kSharedOptions)
      if ((sharedOptions & e.bit) && e.code == c) shared = true;
    // A component's own option may reuse a shared letter it does not offer.
    for (const OwnOption& o : ownOptions)
      if (o.code == c) shared = false;
    if (!(shared ? applySharedOption(c, optarg) : OnOption(c, optarg))) return false;
  }
  for (int i = optind; i < argc; ++i) positional.emplace_back(argv[i]);
  return true;
}

// Stores a shared option in the members and, where field types need it, in the global type
// options. An end-of-line option also turns on text mode for its side, so --text-input-dos-eol
// works without --text-input.
bool Component::applySharedOption(int code, const char* arg) {
  TypeTraitsOptions& defaults = *g_TypeTraitsOptions;
  switch (code) {
    case 'd': {
      if (auto error = TypeTraitsParser::ParseInlineFields(arg, fields)) return FailText(*error);
      return true;
    }
    case 'x':
      textInput = true;
      EchoOption("text-input", "");
      return true;
    case kTextInputDosEol:
      textInput = inputDosEol = true;
      defaults.textInputEol = 1;
      EchoOption("text-input-dos-eol", "");
      return true;
    case kTextInputMacEol:
      textInput = inputMacEol = true;
      defaults.textInputEol = 2;
      EchoOption("text-input-mac-eol", "");
      return true;
    case 'y':
      textOutput = true;
      EchoOption("text-output", "");
      return true;
    case kTextOutputDosEol:
      textOutput = outputDosEol = true;
      defaults.textOutputEol = 1;
      EchoOption("text-output-dos-eol", "");
      return true;
    case kTextOutputMacEol:
      textOutput = outputMacEol = true;
      defaults.textOutputEol = 2;
      EchoOption("text-output-mac-eol", "");
      return true;
    case kAllowMissingSeparator:
      allowMissingSeparator = true;
      defaults.allowMissingSeparatorAtEof = true;
      EchoOption("allow-missing-separator-at-eof", "");
      return true;
    case kSkipBom:
      skipBom = true;
      EchoOption("skip-bom", "");
      return true;
    case 'v':
      validate = true;
      EchoOption("validate", "");
      return true;
    case kUnbuffered:
      unbuffered = true;
      EchoOption("unbuffered", "");
      return true;
    case kDebugFile:
      debugFile = arg;
      EchoOption("debug-file", debugFile);
      return true;
  }
  return true;
}

bool Component::OnOption(int, const char*) { return true; }

// Takes the first positional argument as the definition file unless the options already gave
// fields. Called with "a b", a is the definition and b stays positional; after a -d that gave
// fields, both stay. Having neither is no error here: CheckDefinition reports it.
bool Component::LoadDefinition() {
  if (!fields.empty() || positional.empty()) return true;
  const std::string path = positional.front();
  positional.pop_front();
  definitionGiven = true;
  if (auto error = LoadAndParseFields(path, fields)) return FailText(*error);
  return true;
}

void Component::TakePositional() {
  while (!positional.empty()) {
    inputPaths.push_back(std::move(positional.front()));
    positional.pop_front();
  }
}

void Component::IgnorePositional() {
  for (const std::string& argument : positional)
    g_Logger->Log(WARNING, "Positional argument ignored: '%s'.", argument.c_str());
  positional.clear();
}

void Component::LogFields() {
  // Warns about what TakePositional left behind. The default one leaves nothing, so this matters
  // for overrides that take only some arguments.
  IgnorePositional();
  g_Logger->Info("fields", std::to_string(fields.size()));
  LogInputs();
}

void Component::LogInputs() { g_Logger->Info("input files", std::to_string(inputPaths.size())); }

// No fields and no definition gets a message of its own. An empty definition that was given goes
// on to the general check.
bool Component::CheckDefinition() {
  if (fields.empty() && !definitionGiven) return FailText(NoDefinitionGiven("-d"));
  if (auto error = CheckPresenceAndUniqueness(fields)) return FailText(*error);
  return true;
}

bool Component::CheckKeys() { return true; }

// The global type options keep only the last end-of-line choice; the separate DOS and Mac flags
// remember both, which is how a conflict is seen in either order.
bool Component::CheckOptions() {
  if (inputDosEol && inputMacEol)
    return FailText("--text-input-dos-eol can't be used with --text-input-mac-eol option.");
  if (outputDosEol && outputMacEol)
    return FailText("--text-output-dos-eol can't be used with --text-output-mac-eol option.");
  return true;
}

// Not part of the base CheckOptions: a component that offers the option calls it from its
// override. An end-of-line option for the input is enough to satisfy it.
bool Component::CheckMissingSeparatorOption() const {
  if (allowMissingSeparator && !textInput)
    return FailText(
        "--allow-missing-separator-at-eof option can be used with --text-input option only.");
  return true;
}

void Component::PrepareFields() {
  for (auto& field : fields) field->Prepare();
  // Applies to text-to-text runs only. With --validate the fields keep their types, so that values
  // are still checked against them.
  if (textInput && textOutput && !validate) ConvertUnusedTypeTraitsToString(fields, {}, {}, true);
}

void Component::StartStats() { stats = std::make_unique<IntervalStats>(records); }

void Component::StartProfiler() {
  std::string name = programName;
  // rfind from position 0 matches at the start only: "kiv_write_x" is profiled as "write_x".
  if (name.rfind("kiv_", 0) == 0) name.erase(0, 4);
  profiler = std::make_unique<ScopedTimeProfiler>(name);
}

void Component::CreateOutput() { output = IFileOutput::Create(stdout, unbuffered); }

std::unique_ptr<IFileInput> Component::CreateInput(FILE* file) const {
  return CreateInput(file, skipBom);
}

std::unique_ptr<IFileInput> Component::CreateInput(FILE* file, bool skipByteOrderMark) const {
  return IFileInput::Create(file, unbuffered, Debug(), skipByteOrderMark);
}

// The stats and the output must exist before ProcessInput, which uses both without a check. The
// record counter runs on over all input files, so record numbers in messages count from the start
// of the run.
int Component::Run() {
  StartStats();
  StartProfiler();
  CreateOutput();
  if (inputPaths.empty()) {
    std::unique_ptr<IFileInput> input = CreateInput(stdin);
    if (ProcessInput(*input) != 0) return Failure();
    return Succeed();
  }
  while (!inputPaths.empty()) {
    const std::string path = std::move(inputPaths.front());
    inputPaths.pop_front();
    FILE* file = OpenInputFile(path);
    if (file == nullptr) return Failure();
    std::unique_ptr<IFileInput> input = CreateInput(file);
    const int result = ProcessInput(*input);
    // The input reads from the file, so it goes first. The result is looked at after the close, so
    // that a failed run closes the file too.
    input.reset();
    std::fclose(file);
    if (result != 0) return Failure();
  }
  return Succeed();
}

FILE* Component::OpenInputFile(const std::string& path) {
  FILE* file = kiv::OpenInputFile(path.c_str());
  if (file == nullptr) {
    // Saved first, because building the message or logging could change errno.
    const int error = errno;
    g_Logger->Log(FAIL, CantOpenInputFile(path, error));
  }
  return file;
}

// Tries the fast path before each general read, so one record it cannot take does not keep the
// following ones from it. The number passed on is records + 1, the record under way; the counter
// moves only after the write succeeded.
int Component::ProcessInput(IFileInput& input) {
  for (;;) {
    if (!copyFastRecords(input)) return kFailureStatus;
    const int status = ReadRecordOrDump(input, records + 1);
    if (status == 1) return 0;
    if (status != 0) return kFailureStatus;
    if (!WriteRecord(*output, records + 1)) return kFailureStatus;
    ++records;
    stats->Tick();
  }
}

// Moves whole records from the input's unread block into the output buffer: binary ones as they
// are, text ones converted. True means the general loop should go on, also when nothing was moved;
// false is a failure already reported.
bool Component::copyFastRecords(IFileInput& input) {
  // Debug mode checks every held record.
  if (std::get<DEBUG_MODE>(*g_Options)) return true;
  if (textOutput) return printFastRecords(input);
  // The helpers are built once per run. One that cannot handle these fields is dropped, and the
  // null pointers then end later calls early.
  if (!fastPathsMade_) {
    fastPathsMade_ = true;
    if (textInput) {
      converter_ = std::make_unique<TextRecordConverter>(fields);
      if (!converter_->Usable()) converter_.reset();
    } else {
      frame_ = std::make_unique<BinaryRecordFrame>(fields);
      if (!frame_->Usable()) frame_.reset();
    }
  }
  if (!frame_ && !converter_) return true;
  for (;;) {
    const std::string_view block = input.UnreadBlock();
    // Only what fits the output buffer as it stands, so that it is flushed
    // where the general loop flushes it (a value of a whole buffer goes
    // straight to the file there).
    const size_t room = std::min(output->Room(), BufferedFileOutput::kBufferSize - 1);
    if (block.empty() || room == 0) return true;
    // Runs end where the counter reaches a multiple of 1000, where Tick looks.
    const size_t most = 1000 - records % 1000;
    size_t taken, written, n;
    if (frame_) {
      // Binary records are copied unchanged, so taken and written are equal. Measuring no further
      // than room keeps the copy within the buffer.
      taken = written = frame_->Measure(block.data(), std::min(block.size(), room), most, n);
      std::memcpy(output->Tail(), block.data(), written);
    } else {
      taken = converter_->Convert(block.data(), block.size(), output->Tail(), room, most, input,
                                  input.GetPosition(), n, written);
    }
    // Nothing has been committed or consumed at this point, so the general loop reads the same
    // bytes again.
    if (n == 0) return true;
    output->Commit(written);
    input.ConsumeBlock(taken);
    records += n;
    stats->Tick();
  }
}

// Prints records from the unread block straight to the output's stream. Text input is first
// converted to binary records in scratch_, which the printer then reads like binary input. Returns
// as copyFastRecords does.
bool Component::printFastRecords(IFileInput& input) {
  // Unbuffered output and debug dumps keep the general loop.
  if (unbuffered || Debug()) return true;
  if (!fastPathsMade_) {
    fastPathsMade_ = true;
    printer_ = std::make_unique<TextRecordPrinter>(fields);
    if (printer_->Usable() && textInput) {
      converter_ = std::make_unique<TextRecordConverter>(fields);
      if (!converter_->Usable()) converter_.reset();
    }
    // Text input needs both helpers. Clearing printer_ is what switches this path off for good.
    if (!printer_->Usable() || (textInput && !converter_)) printer_.reset();
  }
  if (!printer_) return true;
  // Text input goes through the binary stream in a scratch block.
  constexpr size_t kScratch = size_t(1) << 18;
  if (converter_ && scratch_.size() < kScratch) scratch_.resize(kScratch);
  for (;;) {
    const std::string_view block = input.UnreadBlock();
    if (block.empty()) return true;
    // Runs end where the counter reaches a multiple of 1000, where Tick looks.
    size_t most = 1000 - records % 1000;
    std::string_view bytes = block;
    size_t converted = 0, written = 0, taken = 0;
    if (converter_) {
      taken = converter_->Convert(block.data(), block.size(), scratch_.data(), scratch_.size(),
                                  most, input, input.GetPosition(), converted, written);
      if (converted == 0) return true;
      bytes = std::string_view(scratch_.data(), written);
      // The printer must not go beyond the records that were converted.
      most = converted;
    }
    size_t n;
    bool failed;
    const size_t printed =
        printer_->Print(output->GetFile(), bytes.data(), bytes.size(), most, n, failed);
    // The printer counts scratch bytes, while the input needs its own byte count. If 800 records
    // were converted but 300 printed, converting again with a limit of 300 gives the input bytes
    // of just those.
    if (!converter_) {
      taken = printed;
    } else if (n < converted) {
      // Only the input bytes of the records printed.
      taken =
          n == 0 ? 0
                 : converter_->Convert(block.data(), block.size(), scratch_.data(), scratch_.size(),
                                       n, input, input.GetPosition(), converted, written);
    }
    input.ConsumeBlock(taken);
    // Counted before the failure check, so that records + 1 names the record that could not be
    // printed.
    records += n;
    if (failed) return ReportOutputFailure("standard output", records + 1);
    if (n == 0) return true;
    stats->Tick();
  }
}

// The dump is begun before the read so that it can cover the whole record. Status 1, the clean end
// of input, dumps nothing.
int Component::ReadRecordOrDump(IDataInput& input, unsigned long recordNo) {
  input.BeginRecordDebugDump();
  const int status = ReadRecord(input, recordNo);
  if (status > 1) LogDebugDump(input, debugFile);
  return status;
}

int Component::ReadDataSetsOrDump(const std::vector<std::unique_ptr<FlowDataSet>>& sets,
                                  IDataInput& input, unsigned long recordNo) {
  input.BeginRecordDebugDump();
  unsigned long held = 0;
  const int status = ReadDataSets(sets, input, recordNo, held);
  if (status > 1) LogDebugDump(input, debugFile);
  return status;
}

// Reads up to the separator without parsing fields. Any status other than 0 and 1 is logged,
// dumped and returned as 2.
int Component::ReadRawRecord(IFileInput& input, const Separator& separator, std::string& bytes,
                             unsigned long recordNo) {
  input.BeginRecordDebugDump();
  const int status = input.ReadTo(separator, bytes);
  if (status == 0 || status == 1) return status;
  g_Logger->Log(FAIL, "Record reading (skip parse) failed (record no. %lu).", recordNo);
  LogDebugDump(input, debugFile);
  return 2;
}

int Component::ReadRecord(IDataInput& input, unsigned long recordNo) {
  return ReadRecord(input, recordNo, textInput);
}

int Component::ReadRecord(IDataInput& input, unsigned long recordNo, bool text) {
  const size_t n = fields.size();
  for (size_t i = 0; i < n; ++i)
    if (const int status = readField(input, i, recordNo, text); status != 0) return status;
  return 0;
}

int Component::readField(IDataInput& input, size_t i, unsigned long recordNo, bool text) {
  TypeTraits& field = *fields[i];
  unsigned long size = 0;
  bool isNull = false;
  const int status = text ? field.Parse(input, size, isNull) : field.Read(input, size, isNull);
  if (status == 0) {
    ReportDroppedTextOf(field, recordNo);
    return 0;
  }
  // Input that ends before the first field is the clean end; ending at a later field means a
  // truncated record, which is reported as a failure.
  if (status == 1 && i == 0) return 1;
  ReportReadFailure(field, recordNo, text);
  return 2;
}

// Does not begin a dump itself: a caller reading field by field does that at the start of the
// record.
int Component::ReadFieldOrDump(IDataInput& input, size_t i, unsigned long recordNo) {
  const int status = readField(input, i, recordNo, textInput);
  if (status > 1) LogDebugDump(input, debugFile);
  return status;
}

void Component::CheckOutputErrors(bool text) const {
  FindAndLogOutputErrors(fields, OutputErrorContext{text});
}

// The debug check comes before the write, while the value is still held. Text is printed to the
// stream under the output, binary goes through the output object.
bool Component::WriteField(TypeTraits& field, unsigned long recordNo) {
  if (std::get<DEBUG_MODE>(*g_Options))
    FindAndLogOutputErrors(field, OutputErrorContext{textOutput});
  const int result = textOutput ? field.Print(output->GetFile()) : field.Write(*output);
  return CheckWrite(result, field, *output, recordNo);
}

void Component::CheckField(const TypeTraits& field) const {
  if (std::get<DEBUG_MODE>(*g_Options))
    FindAndLogOutputErrors(field, OutputErrorContext{textOutput});
}

// Leaves out the debug check that WriteRecord makes, so a caller that wants it runs CheckField or
// CheckOutputErrors beforehand.
bool Component::WriteSettledRecord(unsigned long recordNo) {
  return writeFields(*output, recordNo, textOutput, "standard output");
}

bool Component::WriteRecord(IFileOutput& out, unsigned long recordNo) {
  return WriteRecord(out, recordNo, textOutput);
}

bool Component::WriteRecord(IFileOutput& out, unsigned long recordNo, bool text,
                            std::string_view outputName) {
  if (std::get<DEBUG_MODE>(*g_Options)) CheckOutputErrors(text);
  return writeFields(out, recordNo, text, outputName);
}

bool Component::writeFields(IFileOutput& out, unsigned long recordNo, bool text,
                            std::string_view outputName) {
  return text ? TextWriter().WriteHeld(fields, out, recordNo, outputName)
              : WriteHeldFields(fields, out, false, recordNo, outputName);
}

// Made at the first text record and kept, with the debug mode fixed at that moment.
TextRecordWriter& Component::TextWriter() {
  if (!textWriter_)
    textWriter_ = std::make_unique<TextRecordWriter>(fields, std::get<DEBUG_MODE>(*g_Options));
  return *textWriter_;
}

// The pointer is borrowed: the output must live until Succeed or Failure has closed it.
void Component::AddFinishOutput(DescriptorOutput* extra, std::string outputName) {
  extraOutputs_.emplace_back(extra, std::move(outputName));
}

// Standard output is finished first, then the extra outputs in the order they were added. After
// the first failure the rest are left to Failure, where closing one again does no harm. Success is
// recorded only when every output was written out.
int Component::Succeed() {
  bool ok = true;
  if (output && !output->Finish()) ok = ReportOutputFailure("standard output");
  for (auto& [extra, name] : extraOutputs_)
    if (ok && !extra->Close()) ok = ReportOutputFailure(name);
  if (!ok) return Failure();
  if (stats) stats->Success();
  output.reset();
  profiler.reset();
  return 0;
}

// Results are ignored because the run has already failed. Works at any stage, also before an
// output exists.
int Component::Failure() {
  if (output) output->Finish();
  output.reset();
  for (auto& [extra, name] : extraOutputs_) extra->Close();
  profiler.reset();
  return kFailureStatus;
}

}  // namespace kiv

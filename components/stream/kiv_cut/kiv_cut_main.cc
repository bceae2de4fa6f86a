// kiv_cut: turns records of an input definition into records of an output
// definition holding a selection of its fields, matched by name; field bytes
// are carried unconverted through a kiv::MemoryRecord.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/definitions/definitions.h"
#include "common/records/memory_record.h"
#include "common/records/output_error.h"
#include "common/runtime/boot.h"
#include "common/runtime/errors.h"
#include "common/runtime/io/debug_dump.h"
#include "components/skeleton/component.h"
#include "components/skeleton/memory_record_io.h"
#include "components/skeleton/text_record_reader.h"
#include "components/skeleton/text_record_writer.h"

namespace {

// Runs in three stages: Execute settles the definitions and options, match finds the input field
// for each output field, and run copies records until the input ends. The stages share sources_,
// which is complete and parallel to out_ before run starts.
class Cut : public kiv::Component {
 public:
  Cut()
      : Component(
            "kiv_cut", ":D:d:xyv",
            TEXT_INPUT | TEXT_OUTPUT | ALLOW_MISSING_SEPARATOR | VALIDATE | UNBUFFERED | DEBUG_FILE,
            {{"input-definition", required_argument, 'D'},
             {"output-definition", required_argument, 'd'}}) {}

  // file_ is null when the run failed before opening its input, and stdin is not this object's to
  // close. The reader that run builds on the file is a local there, so it is gone before the
  // close.
  ~Cut() override {
    if (file_ != nullptr && file_ != stdin) std::fclose(file_);
  }

  // Records that a definition was given before parsing it, so an option with an empty definition
  // is told apart from a missing option. The prefix says which of the two definitions is wrong.
  bool OnOption(int code, const char* arg) override {
    const bool in = code == 'D';
    (in ? inGiven_ : outGiven_) = true;
    if (auto error = kiv::TypeTraitsParser::ParseInlineFields(arg, in ? fields : out_))
      return FailText((in ? "(input) " : "(output) ") + *error);
    return true;
  }

  // Positional arguments fill whatever the options left open, in the order input definition,
  // output definition, input file. With -D given, "out.qrd abc.bin" therefore means the output
  // definition and the input. The counts are logged before the checks so that they also appear in
  // the log of a run with a bad definition.
  int Execute(int argc, char** argv) {
    if (!ParseOptions(argc, argv)) return kiv::kFailureStatus;
    if (fields.empty() && !positional.empty()) {
      inGiven_ = true;
      if (auto error = kiv::LoadAndParseFields(positional.front(), fields))
        return FailText("(input) " + *error), kiv::kFailureStatus;
      positional.pop_front();
    }
    if (out_.empty() && !positional.empty()) {
      outGiven_ = true;
      if (auto error = kiv::LoadAndParseFields(positional.front(), out_))
        return FailText("(output) " + *error), kiv::kFailureStatus;
      positional.pop_front();
    }
    // At most one input file is taken; with none, run reads standard input.
    if (!positional.empty()) {
      inputPaths.push_back(std::move(positional.front()));
      positional.pop_front();
    }
    IgnorePositional();
    kiv::g_Logger->Info("fields (in)", std::to_string(fields.size()));
    kiv::g_Logger->Info("fields (out)", std::to_string(out_.size()));
    // The comma operator reports the failure and then yields the exit status, which keeps each
    // check in one statement.
    if (!inGiven_) return FailText("(input) " + kiv::NoDefinitionGiven("-D")), kiv::kFailureStatus;
    if (auto error = kiv::CheckPresenceAndUniqueness(fields))
      return FailText("(input) " + *error), kiv::kFailureStatus;
    if (!outGiven_) return FailText("(output) " + kiv::NoDefinitionGiven("-d")), kiv::kFailureStatus;
    if (auto error = kiv::CheckPresenceAndUniqueness(out_))
      return FailText("(output) " + *error), kiv::kFailureStatus;
    if (allowMissingSeparator && !textInput)
      return FailText(
                 "--allow-missing-separator-at-eof option can be used with --text-input option "
                 "only."),
             kiv::kFailureStatus;
    for (auto& field : fields) field->Prepare();
    for (auto& field : out_) field->Prepare();
    if (!match()) return kiv::kFailureStatus;
    // Text copied to text without validation needs no parsed values, so both sides are switched to
    // strings. This has to follow match, which compares the declared types: after the switch an
    // int and a long of the same name could look alike. Both collections change together because
    // out_ writes the bytes stored through fields.
    if (textInput && textOutput && !validate) {
      kiv::ConvertUnusedTypeTraitsToString(fields, {}, {}, true);
      kiv::ConvertUnusedTypeTraitsToString(out_, {}, {}, false);
    }
    return run();
  }

 private:
  // Pairs fields by name and equal stored form, then inverts the result to follow the output
  // order. For inputs a, b, c and outputs c, a, sourceMap is {1, -1, 0} and both sourceOf and
  // sources_ become {2, 0}. Names are already known to be unique on each side, so stopping at the
  // first hit loses nothing.
  bool match() {
    std::vector<int> sourceMap(fields.size(), -1);
    for (size_t i = 0; i < fields.size(); ++i)
      for (size_t o = 0; o < out_.size(); ++o)
        if (out_[o]->name == fields[i]->name && fields[i]->MemoryEqual(*out_[o])) {
          sourceMap[i] = static_cast<int>(o);
          break;
        }
    std::vector<long> sourceOf(out_.size(), -1);
    std::string names;
    for (size_t o = 0; o < out_.size(); ++o)
      for (size_t i = 0; i < fields.size(); ++i)
        if (sourceMap[i] == static_cast<int>(o)) {
          sourceOf[o] = static_cast<long>(i);
          // Unmatched outputs add no entry, so the indexes agree with out_ just when all outputs
          // matched; the last loop returns false otherwise.
          sources_.push_back(i);
          if (!names.empty()) names += ", ";
          names += '\'';
          names += fields[i]->GetFullName({});
          names += '\'';
          break;
        }
    // Logged ahead of the failure check, so a failed run still shows which fields did match.
    if (!sources_.empty()) kiv::g_Logger->Info("auto-map fields", names);
    for (size_t o = 0; o < out_.size(); ++o)
      if (sourceOf[o] < 0) {
        kiv::g_Logger->Log(kiv::FAIL, "Can't find appropriate input field: '%s'.",
                           out_[o]->GetFullName({}).c_str());
        return false;
      }
    return true;
  }

  int run() {
    if (inputPaths.empty()) {
      file_ = stdin;
    } else {
      file_ = OpenInputFile(inputPaths.front());
      if (file_ == nullptr) return kiv::kFailureStatus;
    }
    kiv::MemoryRecord record;
    // Comes after any switch to strings, since the record is set up from the field types as they
    // stand now.
    record.Init(fields);
    StartStats();
    StartProfiler();
    std::unique_ptr<kiv::IFileInput> input = CreateInput(file_, false);
    CreateOutput();
    const bool debugMode = std::get<kiv::DEBUG_MODE>(*kiv::g_Options);
    // Text input in runs, text output in one piece per record.
    std::unique_ptr<kiv::TextRecordReader> reader;
    if (textInput) reader = std::make_unique<kiv::TextRecordReader>(fields, debugMode || Debug());
    std::unique_ptr<kiv::TextRecordWriter> writer;
    if (textOutput) writer = std::make_unique<kiv::TextRecordWriter>(out_, debugMode);
    for (;;) {
      // Status 0 is a record read, 1 the end of the input and anything else a failure. The number
      // passed is that of the record being read, counted from 1, as records counts those already
      // written.
      const int status = reader
                             ? reader->Read(record, *input, records + 1, debugFile)
                             : kiv::ReadMemoryRecord(record, *input, false, records + 1, debugFile);
      if (status == 1) return Succeed();
      if (status != 0) return Failure();
      if (debugMode)
        for (size_t o = 0; o < out_.size(); ++o)
          kiv::FindAndLogOutputErrors(record, sources_[o], *out_[o],
                                      kiv::OutputErrorContext{textOutput});
      // Puts the selected fields into scratch memory in binary form and in output order. It
      // reports nothing itself; false just tells the writer that the scratch copy is unusable.
      const auto binary = [&](kiv::IFileOutput& scratch) {
        for (size_t o = 0; o < out_.size(); ++o)
          if (record.writeField(scratch, sources_[o], *out_[o], false) == 0) return false;
        return true;
      };
      // Writes field by field straight to the output, stopping at the first failure, which
      // CheckWrite ties to the field and record number. The writer gets it as its fallback, and
      // binary output calls it directly.
      const auto general = [&] {
        for (size_t o = 0; o < out_.size(); ++o)
          if (!CheckWrite(record.writeField(*output, sources_[o], *out_[o], textOutput), *out_[o],
                          *output, records + 1))
            return false;
        return true;
      };
      const bool written =
          writer ? writer->Write(*output, records + 1, "standard output", binary, general)
                 : general();
      if (!written) return Failure();
      ++records;
      stats->Tick();
    }
  }

  kiv::TypeTraitsCollection out_;
  bool inGiven_ = false;   // -D or a definition file
  bool outGiven_ = false;  // -d or a definition file
  std::vector<unsigned long> sources_;  // input field of each output field
  FILE* file_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  Cut cut;
  return cut.Guard([&] { return cut.Execute(argc, argv); });
}

// kiv_write_xlsx: reads records from standard input (binary record stream,
// or text with text-input) and writes them into a new XLSX workbook of one
// worksheet at the path given after the definition: an optional header row,
// one row per record with one cell per top-level field, and an optional
// footer row of texts or formulas ("$COLUMN_RANGE" standing for the data
// range of the cell's column).
//
// Rows go out as they are read; the workbook is built under a temporary
// name beside the target and renamed to it only when it was closed whole.
// Every cell write and the close are checked; SUCC comes only after a good
// close, every failure is one FAIL line, exit status 20 and no workbook. A
// stop signal (SIGINT, SIGTERM, SIGHUP, unless ignored at the start) removes
// the temporary workbook and ends the process by that signal; from the
// rename on they are blocked, and the run ends as the rename decides.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/functions/byte_string.h"
#include "common/runtime/boot.h"
#include "common/runtime/errors.h"
#include "common/runtime/logger.h"
#include "common/runtime/signals.h"
#include "common/types/xlsx/xlsx_base.h"
#include "components/adapters/xlsx/xlsx_writer.h"
#include "components/skeleton/component.h"
#include "components/skeleton/json_fields.h"
#include "components/skeleton/record_failures.h"

namespace {

using kiv::FAIL;

enum : int {
  kHeader = kiv::Component::FIRST_OWN_CODE,
  kHeaderFormat,
  kFooter,
  kFooterFormat,
};

// A list argument: split at every ";" (empty items kept), each item without
// blanks at its ends; an empty argument is an empty list.
std::vector<std::string> ParseList(const char* arg) {
  std::vector<std::string> items = kiv::split(arg, ';');
  for (std::string& item : items) item = kiv::trim(item, ' ');
  return items;
}

// The temporary workbook's path (a copy that lives until the end), set while
// the stop signals are blocked.
char* volatile g_temporary = nullptr;

extern "C" void OnStop(int signal) {
  if (g_temporary != nullptr) ::unlink(g_temporary);
  kiv::EndBySignal(signal);
}

// The temporary workbook is gone (renamed or removed): the handler forgets
// its path before the copy is freed.
void ForgetTemporary() {
  char* const path = g_temporary;
  g_temporary = nullptr;
  std::free(path);
}

std::string JoinList(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) text += (i == 0 ? "" : ";") + items[i];
  return text;
}

class WriteXlsx : public kiv::Component {
 public:
  WriteXlsx()
      : Component("kiv_write_xlsx", ":d:xy",
                  DATA_DEFINITION | TEXT_INPUT | TEXT_OUTPUT | ALLOW_MISSING_SEPARATOR |
                      UNBUFFERED | DEBUG_FILE,
                  {{"header", required_argument, kHeader},
                   {"header-format", required_argument, kHeaderFormat},
                   {"footer", required_argument, kFooter},
                   {"footer-format", required_argument, kFooterFormat}}) {
    writesStandardOutput = false;
  }

  bool OnOption(int code, const char* arg) override {
    static constexpr const char* kNames[] = {"header", "header-format", "footer", "footer-format"};
    std::vector<std::string>* lists[] = {&header_, &headerFormat_, &footer_, &footerFormat_};
    const int i = code - kHeader;
    *lists[i] = ParseList(arg);
    EchoOption(kNames[i], JoinList(*lists[i]));
    return true;
  }

  int Execute(int argc, char** argv) {
    if (!ParseOptions(argc, argv) || !LoadDefinition()) return kiv::kFailureStatus;
    if (positional.empty()) return FailText("Unspecified output file."), kiv::kFailureStatus;
    path_ = std::move(positional.front());
    positional.pop_front();
    EchoOption("output file", path_);
    IgnorePositional();
    kiv::g_Logger->Info("fields", std::to_string(fields.size()));
    if (!CheckDefinition() || !kiv::CheckSupported(fields, &kiv::TypeTraits::IsXlsxSupported) ||
        !CheckMissingSeparatorOption())
      return kiv::kFailureStatus;
    // Text in, text cells out still parses every field: no retyping.
    for (auto& field : fields) field->Prepare();
    return Run();
  }

  int Run() override {
    StartStats();
    StartProfiler();
    std::unique_ptr<kiv::IFileInput> input = CreateInput(stdin, false);
    writer_ = std::make_unique<kiv::XlsxWriter>(textOutput);
    kiv::InstallSignalHandler(kiv::kStopSignals, &OnStop);
    lxw_error opened;
    {
      kiv::StopSignalBlock block;
      opened = writer_->Open(path_);
      if (!writer_->temporaryPath().empty())
        g_temporary = ::strdup(writer_->temporaryPath().c_str());
    }
    if (opened != LXW_NO_ERROR) return failOutput(opened);
    for (const std::string& item : headerFormat_) writer_->AddHeaderFormat(item);
    writer_->SetColumnFormats(fields, footerFormat_);
    if (!writer_->WriteHeader(header_)) return failOutput(writer_->error());
    for (;;) {
      const unsigned long recordNo = records + 1;
      const int status = ReadRecordOrDump(*input, recordNo);
      if (status == 1) break;
      if (status != 0) return failure();
      if (std::get<kiv::DEBUG_MODE>(*kiv::g_Options)) CheckOutputErrors(true);
      for (auto& field : fields) {
        if (!field->Write(*writer_)) {
          kiv::ReportFieldWriteError(*field, recordNo, writer_->failReason);
          return failure();
        }
      }
      ++records;
      writer_->NextRow();
      stats->Tick();
    }
    if (!writer_->WriteFooter(footer_, records)) return failOutput(writer_->error());
    if (writer_->Finish() != LXW_NO_ERROR) return failOutput(writer_->closeFailure());
    // The rename puts the new workbook in place: from there a stop signal
    // does not end the run.
    kiv::BlockStopSignalsUntilExit();
    if (writer_->Close() != LXW_NO_ERROR) return failOutput(writer_->closeFailure());
    ForgetTemporary();
    stats->Success();
    writer_.reset();
    input.reset();
    profiler.reset();
    return 0;
  }

 private:
  int failOutput(lxw_error error) { return failOutput(lxw_strerror(error)); }
  int failOutput(const std::string& reason) {
    kiv::g_Logger->Log(FAIL, "Output file write error: '%s' (%s).", path_.c_str(), reason.c_str());
    return failure();
  }

  // Failure end: the unfinished workbook is removed.
  int failure() {
    writer_.reset();
    ForgetTemporary();
    return Failure();
  }

  std::vector<std::string> header_;
  std::vector<std::string> headerFormat_;
  std::vector<std::string> footer_;
  std::vector<std::string> footerFormat_;
  std::string path_;
  std::unique_ptr<kiv::XlsxWriter> writer_;
};

}  // namespace

int main(int argc, char** argv) {
  WriteXlsx component;
  return component.Guard([&] { return component.Execute(argc, argv); });
}

// kiv_write_xml: reads records from standard input (binary record stream, or
// text with text-input) and writes them to standard output (descriptor 1
// itself, never reopened, so `>>` appends) as one XML document: a document
// element holding one record element per record, each holding one element
// per top-level field, named after it, in definition order. The document is
// ended and written out before the SUCC line; every write is checked, and a
// failure ends the run with status 20, the elements still open closed as far
// as the output takes them.
#include <memory>
#include <string>
#include <vector>

#include "common/runtime/boot.h"
#include "common/runtime/errors.h"
#include "common/runtime/io/debug_dump.h"
#include "common/runtime/logger.h"
#include "common/records/output_error.h"
#include "components/adapters/xml/xml_tags.h"
#include "components/adapters/xml/xml_writer.h"
#include "components/skeleton/component.h"
#include "components/skeleton/json_fields.h"
#include "components/skeleton/record_failures.h"

namespace {

using kiv::FAIL;
using kiv::TypeTraits;
using kiv::XmlBase;

class WriteXml : public kiv::Component {
 public:
  WriteXml()
      : Component("kiv_write_xml", ":d:x",
                  DATA_DEFINITION | TEXT_INPUT | ALLOW_MISSING_SEPARATOR | UNBUFFERED | DEBUG_FILE,
                  kiv::XmlTagOptions::Options()) {}

  bool OnOption(int code, const char* arg) override {
    tags_.Take(code, arg);
    return true;
  }

  void TakePositional() override { IgnorePositional(); }
  void LogInputs() override {}

  bool CheckOptions() override {
    return Component::CheckOptions() && kiv::CheckXmlSupported(fields) &&
           CheckMissingSeparatorOption() && kiv::CheckXmlElementNames(fields);
  }

  int Run() override {
    StartStats();
    StartProfiler();
    std::unique_ptr<kiv::IFileInput> input = CreateInput(stdin, false);
    writer_ = std::make_unique<kiv::XmlWriter>();
    if (!writer_->ok) return fail("Error initializing xml writer.");
    if (!writer_->StartElement(XmlBase::_documentTag.c_str()))
      return fail("Document opening tag write error.");
    for (;;) {
      input->BeginRecordDebugDump();
      const int status = writeRecord(*input);
      if (status == 1) break;
      if (status != 0) return failure();
      ++records;
      stats->Tick();
    }
    // The document is ended and every byte handed to the system before
    // success is told.
    if (!writer_->EndElement() || !writer_->Finish())
      return fail("Document closing tag write error.");
    stats->Success();
    writer_.reset();
    input.reset();
    profiler.reset();
    return 0;
  }

 private:
  // One record, read whole and then written: 0 written, 1 the end of input,
  // 2 failed (FAIL logged). A record that fails to write is taken back.
  int writeRecord(kiv::IFileInput& input) {
    const unsigned long recordNo = records + 1;
    if (const int status = ReadRecordOrDump(input, recordNo); status != 0) return status;
    writer_->BeginRecord();
    if (!writer_->StartElement(XmlBase::_recordTag.c_str())) return failRecord(recordNo);
    for (const auto& f : fields) {
      TypeTraits& field = *f;
      if (std::get<kiv::DEBUG_MODE>(*kiv::g_Options))
        kiv::FindAndLogOutputErrors(field, kiv::OutputErrorContext{true});
      if (!writer_->StartElement(field.name.c_str()) || !field.Write(*writer_) ||
          !writer_->EndElement()) {
        writer_->DropRecord();
        kiv::ReportFieldWriteError(field, recordNo, writer_->failReason);
        return 2;
      }
    }
    if (!writer_->EndElement()) return failRecord(recordNo);
    return 0;
  }

  int failRecord(unsigned long recordNo) {
    writer_->DropRecord();
    kiv::g_Logger->Log(FAIL, "Record write error (record no. %lu).", recordNo);
    return 2;
  }

  int fail(const char* message) {
    kiv::g_Logger->Log(FAIL, "%s", message);
    return failure();
  }

  // Failure end: the writer closes the elements still open.
  int failure() {
    writer_.reset();
    profiler.reset();
    return kiv::kFailureStatus;
  }

  kiv::XmlTagOptions tags_;
  std::unique_ptr<kiv::XmlWriter> writer_;
};

}  // namespace

int main(int argc, char** argv) {
  WriteXml component;
  return component.Main(argc, argv);
}

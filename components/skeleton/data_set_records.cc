// Record helpers of the components that hold windows of records: streaming
// data sets per field and raw text records parsed when written.
#include <cstdint>

#include "common/records/output_error.h"
#include "common/runtime/boot.h"
#include "common/runtime/io/buffer.h"
#include "common/runtime/io/debug_dump.h"
#include "common/runtime/io/memory_input.h"
#include "common/types/text/text_drops.h"
#include "components/skeleton/component.h"
#include "components/skeleton/text_record_writer.h"

namespace kiv {

// Records move field by field between an input, the data sets that hold them and the output. There
// is one data set per field, in field order, and one index across all of them makes up a record.
// The raw form differs: a single data set holds whole records as unparsed text, and each is parsed
// into the component's fields just before it is written. Read and parse calls give 0 for success,
// while write calls give 0 for failure.
std::vector<std::unique_ptr<FlowDataSet>> Component::CreateDataSets() {
  std::vector<std::unique_ptr<FlowDataSet>> sets;
  sets.reserve(fields.size());
  for (auto& field : fields) sets.push_back(FlowDataSet::Create(*field, textInput, textOutput));
  return sets;
}

int Component::ReadDataSets(const std::vector<std::unique_ptr<FlowDataSet>>& sets,
                            IDataInput& input, unsigned long recordNo, unsigned long& heldBytes) {
  for (size_t i = 0; i < sets.size(); ++i) {
    const int status = sets[i]->ReadRecord(input, heldBytes);
    if (status == 0) {
      ReportDroppedTextOf(*sets[i]->type, recordNo);
      continue;
    }
    // The end of input is clean only before the first field. Status 1 at i = 1 means a record cut
    // short, so it is reported and gives 2.
    if (status == 1 && i == 0) return 1;
    ReportReadFailure(*sets[i]->type, recordNo, sets[i]->textInput);
    return 2;
  }
  return 0;
}

bool Component::WriteDataSets(const std::vector<std::unique_ptr<FlowDataSet>>& sets, uint64_t index,
                              unsigned long recordNo) {
  if (std::get<DEBUG_MODE>(*g_Options))
    for (auto& set : sets) FindAndLogOutputErrors(*set, index);
  const auto general = [&] {
    for (auto& set : sets)
      if (!CheckWrite(set->WriteRecord(index, *output), *set->type, *output, recordNo))
        return false;
    return true;
  };
  // The writer prints records of `fields`.
  if (!textOutput || sets.size() != fields.size()) return general();
  return TextWriter().Write(
      *output, recordNo, "standard output",
      [&](IFileOutput& binary) {
        for (auto& set : sets) {
          unsigned long size = 0;
          const void* value = set->GetRecord(index, size);
          if (set->type->Write(binary, value, size, false) == 0) return false;
        }
        return true;
      },
      general);
}

// The caller keeps before <= index, or the unsigned subtraction in the dump loop wraps around.
bool Component::WriteRawRecord(const FlowDataSet& raw, uint64_t index, uint64_t before,
                               unsigned long recordNo) {
  unsigned long size = 0;
  const void* bytes = raw.GetRecord(index, size);
  std::unique_ptr<IMemoryInput> input = Debug() ? IMemoryInput::CreateDebug(false, bytes, size)
                                                : IMemoryInput::Create(false, bytes, size);
  input->BeginRecordDebugDump();
  for (auto& field : fields) {
    unsigned long valueSize = 0;
    bool isNull = false;
    if (field->Parse(*input, valueSize, isNull) == 0) {
      ReportDroppedTextOf(*field, recordNo);
      continue;
    }
    // Even an end of input is a failure here, since the record is already held and must supply
    // every field.
    ReportReadFailure(*field, recordNo, true);
    if (Debug()) {
      Buffer dump("");
      // The preceding records give context: index 7 with before 2 dumps records 5 and 6, then what
      // the input kept of record 7.
      for (uint64_t i = index - before; i < index; ++i) {
        unsigned long n = 0;
        const void* p = raw.GetRecord(i, n);
        dump.AddData(p, n);
      }
      const std::string_view kept = input->GetDebugDump();
      dump.AddData(kept.data(), kept.size());
      LogDebugDump(dump, debugFile);
    }
    return false;
  }
  return WriteRecord(*output, recordNo);
}

}  // namespace kiv

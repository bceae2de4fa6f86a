// object_copy [-x] [-y] [-m direct|memory|flow] DEFINITION-FILE: copies the
// records of standard input (binary; text with -x) to standard output
// (binary; text with -y) through one kiv::ObjectRecord, filled per record by
// ReadField (direct), by a kiv::MemoryRecord and FromMemory (memory) or by one
// kiv::FlowDataSet per field and FillObject (flow). Test helper; failures
// are the components' FAIL lines and exit status 20.
#include <getopt.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/definitions/definitions.h"
#include "common/records/flow_data_set.h"
#include "common/records/memory_record.h"
#include "common/runtime/errors.h"
#include "common/runtime/object_cache.h"
#include "common/records/object_record.h"
#include "common/runtime/boot.h"
#include "common/runtime/io/file_input.h"
#include "common/runtime/io/file_output.h"
#include "common/runtime/logger.h"
#include "components/skeleton/object_write_failure.h"
#include "components/skeleton/record_failures.h"

namespace kiv {
namespace {

// The way a record gets into the ObjectRecord. Writing is the same for all three, so their outputs
// for one input can be compared directly.
enum class Mode { Direct, Memory, Flow };

int Fail(const std::string& message) {
  g_Logger->Log(FAIL, message);
  return kFailureStatus;
}

int Run(int argc, char** argv) {
  Boot("object_copy");
  bool textInput = false;
  bool textOutput = false;
  Mode mode = Mode::Direct;
  // Silences getopt's own messages. The leading colon in the option string makes a missing
  // argument return ':', which ends in the usage branch like an unknown option or an unknown -m
  // word.
  opterr = 0;
  for (int c; (c = getopt(argc, argv, ":xym:")) != -1;) {
    if (c == 'x') {
      textInput = true;
    } else if (c == 'y') {
      textOutput = true;
    } else if (c == 'm' && std::strcmp(optarg, "direct") == 0) {
      mode = Mode::Direct;
    } else if (c == 'm' && std::strcmp(optarg, "memory") == 0) {
      mode = Mode::Memory;
    } else if (c == 'm' && std::strcmp(optarg, "flow") == 0) {
      mode = Mode::Flow;
    } else {
      return Fail("usage: object_copy [-x] [-y] [-m direct|memory|flow] DEFINITION-FILE");
    }
  }
  if (optind >= argc)
    return Fail("usage: object_copy [-x] [-y] [-m direct|memory|flow] DEFINITION-FILE");

  // Declared before the records because they keep a pointer to it, and ObjectRecord's destructor
  // still uses it.
  TypeTraitsCollection fields;
  if (auto error = LoadAndParseFields(argv[optind], fields)) return Fail(*error);
  if (auto error = CheckPresenceAndUniqueness(fields)) return Fail(*error);
  for (auto& field : fields) field->Prepare();

  std::unique_ptr<IFileInput> input = IFileInput::Create(stdin, false, false, false);
  std::unique_ptr<IFileOutput> output = IFileOutput::Create(stdout, false);
  ObjectCache& cache = *g_ObjectCache;
  ObjectRecord record;
  record.Init(fields);
  MemoryRecord memory;
  if (mode == Mode::Memory) memory.Init(fields);
  // Stays empty in the other modes, so the FillObject loop below then does nothing.
  std::vector<std::unique_ptr<FlowDataSet>> sets;
  if (mode == Mode::Flow)
    for (auto& field : fields) sets.push_back(FlowDataSet::Create(*field, textInput, textOutput));

  // Has no end condition: the loop is left by a return, at the end of input or on a failure.
  for (unsigned long index = 0;; ++index) {
    // Recycled only once the previous record has been written, since the fill calls build its
    // objects with this cache.
    cache.Recycle();
    for (unsigned long i = 0; i < fields.size(); ++i) {
      int status;
      if (mode == Mode::Direct) {
        status = record.ReadField(cache, *input, i, textInput);
      } else if (mode == Mode::Memory) {
        status = memory.ReadField(*input, i, textInput);
      } else {
        unsigned long held = 0;
        status = sets[i]->ReadRecord(*input, held);
        // ObjectRecord and MemoryRecord turn a late end of input into 2 themselves; for a data set
        // it is done here.
        if (status == 1 && i != 0) status = 2;
      }
      // Can only be seen at field 0, so no partly read record is dropped. Success still depends on
      // Finish, which can report a failed output.
      if (status == 1) {
        if (output->Finish()) return 0;
        ReportOutputFailure("standard output");
        return kFailureStatus;
      }
      if (status != 0) {
        // Records are counted from 1 in messages, while index starts at 0.
        ReportReadFailure(*fields[i], index + 1, textInput);
        return kFailureStatus;
      }
    }
    // Runs after the whole record has been read, as it converts every field at once.
    if (mode == Mode::Memory) record.FromMemory(cache, memory);
    for (unsigned long i = 0; i < sets.size(); ++i) {
      // The index counts over the whole input and does not restart, although each round releases
      // the one record it has filled.
      sets[i]->FillObject(index, cache, record, i);
      sets[i]->ReleaseRecords(1);
    }
    if (auto error = record.Write(*output, textOutput)) {
      ReportObjectWriteFailure(record, *error, index + 1);
      return kFailureStatus;
    }
  }
}

}  // namespace
}  // namespace kiv

int main(int argc, char** argv) { return kiv::Run(argc, argv); }

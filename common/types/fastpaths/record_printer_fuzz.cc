// Fuzz target: the text printer against the general path. The first byte
// chooses the stream's buffer size, the next two how many bytes the stream
// takes before its writes fail (0xFFFF: no limit) and the fourth how many
// bytes it holds before the records; the rest are binary records. Both ways
// must print the same records, fail at the same record and leave the same
// bytes.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/definitions/type_traits_parser.h"
#include "common/runtime/boot.h"
#include "testing/record_printer_check.h"

namespace {

using namespace kiv;

void Check(bool condition) {
  if (!condition) std::abort();
}

TypeTraitsCollection& Fields() {
  static TypeTraitsCollection fields = [] {
    ::setenv("KIV_DEFAULT_FIELD_SEPARATOR", ",", 1);
    ::setenv("KIV_DEFAULT_RECORD_SEPARATOR", "\n", 1);
    kiv::Boot("record_printer_fuzz");
    TypeTraitsCollection f;
    Check(!TypeTraitsParser::ParseFields(
        "c char\nuc uchar null\ns short quote=\"'\"\nl long null=\"L\"\nu128 uint128\n"
        "f float null\nd2 decimal(10,2) null\nd38 decimal(38,4)\ndt date null\ndtm datetime\n"
        "ts timestamp null\ntn time_ns null\nfs string(3) null quote=\"'\"\n"
        "vs string null=\"N\"\nst struct null\n  a int\n  b string null\nv vector null\n"
        "  int null\nvv vector\n  struct\n    x double\n    y string(2)\nlast string\n",
        f));
    for (auto& field : f) field->Prepare();
    f.back()->lastField = true;
    return f;
  }();
  return fields;
}

// A stream over memory that takes `limit` bytes and then fails (a cookie
// write reports a failure as 0 bytes written, never as -1).
struct Sink {
  std::string data;
  size_t limit;

  static ssize_t write(void* cookie, const char* p, size_t n) {
    Sink& s = *static_cast<Sink*>(cookie);
    if (s.data.size() >= s.limit) {
      errno = ENOSPC;
      return 0;
    }
    const size_t k = n < s.limit - s.data.size() ? n : s.limit - s.data.size();
    s.data.append(p, k);
    return static_cast<ssize_t>(k);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  TypeTraitsCollection& fields = Fields();
  static TextRecordPrinter printer(fields);
  Check(printer.Usable());
  static const size_t kSizes[] = {128, 200, 1000, 4096};
  const size_t bufferSize = kSizes[data[0] % 4];
  const size_t limit = data[1] == 0xFF && data[2] == 0xFF ? SIZE_MAX : data[1] * 256u + data[2];
  const std::string held(data[3] % 200, 'h');
  const std::string bytes(reinterpret_cast<const char*>(data) + 4, size - 4);

  Sink sinks[2] = {{std::string(), limit}, {std::string(), limit}};
  testing::PrintOutcome outcomes[2];
  for (int fast = 0; fast < 2; ++fast) {
    static char buffers[2][4096];
    FILE* file = fopencookie(&sinks[fast], "w",
                             cookie_io_functions_t{nullptr, &Sink::write, nullptr, nullptr});
    Check(file != nullptr);
    std::setvbuf(file, buffers[fast], _IOFBF, bufferSize);
    if (!held.empty()) std::fwrite(held.data(), 1, held.size(), file);
    outcomes[fast] = fast ? testing::PrintFast(printer, fields, bytes, file)
                          : testing::PrintGeneral(fields, bytes, file);
    std::fflush(file);
    std::fclose(file);
  }
  Check(outcomes[0].records == outcomes[1].records);
  Check(outcomes[0].failedAt == outcomes[1].failedAt);
  Check(sinks[0].data == sinks[1].data);
  return 0;
}

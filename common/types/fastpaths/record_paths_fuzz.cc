// Fuzz target: the record loop's fast paths against the general one. The
// first byte chooses the form. Binary: the records the frame walk takes are
// exactly what Read and Write of every field give back. Text (with
// separators of one byte, or by default of two): the binary records the
// converter writes are exactly what Parse and Write give.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "common/definitions/type_traits_parser.h"
#include "common/runtime/boot.h"
#include "common/runtime/io/file_output.h"
#include "common/runtime/io/memory_input.h"
#include "testing/memory_file.h"
#include "common/types/fastpaths/record_paths.h"
#include "common/runtime/type_traits_options.h"

namespace {

using namespace kiv;

void Check(bool condition) {
  if (!condition) std::abort();
}

void Boot() {
  static const bool booted = [] {
    ::setenv("KIV_DEFAULT_FIELD_SEPARATOR", ",", 1);
    ::setenv("KIV_DEFAULT_RECORD_SEPARATOR", "\n", 1);
    kiv::Boot("record_paths_fuzz");
    return true;
  }();
  (void)booted;
}

TypeTraitsCollection Define(const char* text) {
  TypeTraitsCollection fields;
  Boot();
  Check(!TypeTraitsParser::ParseFields(text, fields));
  for (auto& field : fields) field->Prepare();
  fields.back()->lastField = true;
  return fields;
}

TypeTraitsCollection& BinaryFields() {
  static TypeTraitsCollection fields = Define(
      "c char\nuc uchar null\ns short\nl long null\nu128 uint128\nf float null\n"
      "d2 decimal(10,2) null\ndt date null\nts timestamp null\ntz timestamp_tz\n"
      "tn time_ns null\nfs string(3) null\nvs string null=\"N\"\nu ustring null\n"
      "st struct null\n  a int\n  b string null\nv vector null\n  int null\n"
      "vv vector\n  struct\n    x double\n    y string(2)\nlast string\n");
  return fields;
}

TypeTraitsCollection& TextFields() {
  static TypeTraitsCollection fields = Define(
      "a int null=\"-\"\nb ulong\nc int128\nd double null=\"\"\ne decimal(12,2) null=\"-\"\n"
      "f decimal(38,0)\ng date null=\"-\"\nh datetime\ni timestamp_tz\nj time_ns\n"
      "k interval\nl string(3) null=\"-\"\nm string\n");
  return fields;
}

// Fields separated by default by "||" and "\r\n", some by one byte of their own.
TypeTraitsCollection& TwoByteFields() {
  static TypeTraitsCollection fields = [] {
    Boot();
    auto& defaults = *g_TypeTraitsOptions;
    const auto field = defaults.fieldSeparator, record = defaults.recordSeparator;
    defaults.fieldSeparator = Separator{{'|', '|'}, 2};
    defaults.recordSeparator = Separator{{'\r', '\n'}, 2};
    TypeTraitsCollection defined = Define(
        "a long\nb string null=\"NU\"\nc decimal(10,2) decimal_sep=\",\" sep=\";\"\n"
        "d uint null=\"\"\ne string(2) sep=\"|\"\nf date\n");
    defaults.fieldSeparator = field;
    defaults.recordSeparator = record;
    return defined;
  }();
  return fields;
}

// Every record read with Read (or Parse) and written with Write, up to the
// first record that fails.
std::string General(TypeTraitsCollection& fields, const std::string& bytes, bool text) {
  MemoryInput in(false, bytes.data(), bytes.size());
  testing::MemoryFile m;
  {
    BufferedFileOutput out(m.get(), false);
    for (bool more = true; more;) {
      for (auto& field : fields) {
        unsigned long size = 0;
        bool isNull = false;
        if ((text ? field->Parse(in, size, isNull) : field->Read(in, size, isNull)) != 0) {
          more = false;
          break;
        }
      }
      if (more)
        for (auto& field : fields) field->Write(out);
    }
  }
  return m.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Boot();
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t records = 0;
  if ((data[0] & 1) == 0) {
    TypeTraitsCollection& fields = BinaryFields();
    static const BinaryRecordFrame frame(fields);
    const size_t taken = frame.Measure(bytes.data(), bytes.size(), 64, records);
    Check(taken <= bytes.size());
    const std::string general = General(fields, bytes, false);
    Check(general.size() >= taken && general.compare(0, taken, bytes, 0, taken) == 0);
    return 0;
  }
  const bool twoBytes = (data[0] & 2) != 0;
  TypeTraitsCollection& fields = twoBytes ? TwoByteFields() : TextFields();
  static TextRecordConverter oneByte(TextFields());
  static TextRecordConverter twoByte(TwoByteFields());
  TextRecordConverter& converter = twoBytes ? twoByte : oneByte;
  Check(converter.Usable());
  // A block of exactly the input's size, so that a read beyond it is found.
  const std::unique_ptr<char[]> block(new char[bytes.size()]);
  std::memcpy(block.get(), bytes.data(), bytes.size());
  MemoryInput in(false, block.get(), bytes.size());
  std::string out(bytes.size() * 8 + 1024, '\0');
  size_t written = 0;
  const size_t taken = converter.Convert(block.get(), bytes.size(), out.data(), out.size(), 64, in,
                                         0, records, written);
  Check(taken <= bytes.size() && written <= out.size());
  Check(out.compare(0, written, General(fields, bytes.substr(0, taken), true)) == 0);
  const std::string whole = General(fields, bytes, true);
  Check(whole.size() >= written && whole.compare(0, written, out, 0, written) == 0);
  return 0;
}

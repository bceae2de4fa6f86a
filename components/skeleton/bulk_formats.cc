/*
 * Reads PostgreSQL binary COPY and Teradata FastExport records into the fields' held values, and
 * gives the programs for these formats their option checks and start-up. ReadPgCopyHeader has to
 * run once before the first ReadPgCopyTuple, as it leaves the input at the first tuple. The
 * readers log nothing: they fill a BulkReadFailure, which LogBulkReadFailure turns into the FAIL
 * line.
 */
#include "components/skeleton/bulk_formats.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "common/runtime/logger.h"
#include "components/skeleton/record_failures.h"

namespace kiv {

bool CheckWritable(const TypeTraitsCollection& fields, FormatWritable writable,
                   unsigned long recordNo) {
  for (const auto& field : fields) {
    if (!((*field).*writable)()) {
      g_Logger->Log(FAIL, "Field writing failed: '%s' (record no. %lu), value out of range.",
                    field->GetFullName({}).c_str(), recordNo);
      return false;
    }
  }
  return true;
}

void LogBulkReadFailure(const BulkReadFailure& failure, unsigned long recordNo) {
  if (failure.field != nullptr)
    ReportReadFailure(*failure.field, recordNo, false);
  else
    g_Logger->Log(FAIL, failure.message);
}

namespace {

// Clears the field because LogBulkReadFailure looks at it first and would otherwise pass over the
// message. The result is the readers' failure status, so they can return the call itself.
int FrameFailure(BulkReadFailure& failure, std::string message) {
  failure.field = nullptr;
  failure.message = std::move(message);
  return 2;
}

int FieldFailure(BulkReadFailure& failure, const TypeTraits& field) {
  // A borrowed pointer: the field must outlive the use of the failure. An older message may
  // remain, but is not read while the field is set.
  failure.field = &field;
  return 2;
}

}  // namespace

bool ReadPgCopyHeader(IDataInput& input, BulkReadFailure& failure) {
  // FrameFailure returns 2, so the comparison yields the false that this function returns.
  const auto fail = [&](const char* message) { return FrameFailure(failure, message) == 0; };
  unsigned char header[15];
  if (input.Read(header, sizeof header) != 0) return fail("Error reading data header.");
  uint32_t flags;
  // The word starts at offset 11, right after the signature, hence the copy. It is big-endian:
  // bytes 00 01 00 00 become 0x10000 after the swap, which is bit 16 and refused.
  std::memcpy(&flags, header + 11, sizeof flags);
  // Bits 0-16 are critical (bit 16: OIDs follow); 17-31 may be ignored.
  if (std::memcmp(header, kPgCopySignature, sizeof kPgCopySignature) != 0 ||
      (__builtin_bswap32(flags) & 0x1FFFFu) != 0)
    return fail("Invalid data header.");
  uint32_t extension;
  if (input.Read(&extension, sizeof extension) != 0)
    return fail("Error reading data header extension length.");
  extension = __builtin_bswap32(extension);
  if (extension != 0 && input.Skip(extension) != 0)
    return fail("Error reading data header extension.");
  return true;
}

int ReadPgCopyTuple(IDataInput& input, TypeTraitsCollection& fields, unsigned long recordNo,
                    BulkReadFailure& failure) {
  uint16_t count;
  if (input.Read(&count, sizeof count) != 0)
    return FrameFailure(failure,
                        "Error reading field count (record no. " + std::to_string(recordNo) + ").");
  // Both trailer bytes are 0xFF, so the test holds in either byte order. Input that ends without a
  // trailer has already failed above.
  if (count == 0xFFFF) return 1;
  count = __builtin_bswap16(count);
  if (count != fields.size())
    return FrameFailure(failure, "Unexpected number of fields: " + std::to_string(count) +
                                     " (record no. " + std::to_string(recordNo) + ").");
  for (auto& field : fields)
    if (field->ReadPostgre(input) != 0) return FieldFailure(failure, *field);
  return 0;
}

int ReadFastExportRecord(IDataInput& input, TypeTraitsCollection& fields,
                         std::vector<unsigned char>& indicators, unsigned long recordNo,
                         BulkReadFailure& failure) {
  uint16_t declared;
  const int status = input.Read(&declared, sizeof declared);
  if (status == 1) return 1;
  if (status != 0 || input.Read(indicators.data(), indicators.size()) != 0)
    return FieldFailure(failure, *fields.front());
  const uint64_t start = input.GetPosition();
  for (size_t i = 0; i < fields.size(); ++i) {
    // The highest bit of a byte comes first: field 9 is looked up in byte 1 with the mask 0x80 >>
    // 1 = 0x40.
    const bool isNull = (indicators[i / 8] & (0x80u >> (i % 8))) != 0;
    if (fields[i]->ReadTeradata(input, isNull) != 0) return FieldFailure(failure, *fields[i]);
  }
  // The length word does not count itself: 2 indicator bytes and 30 bytes of field data must be
  // declared as 32.
  const uint64_t read = indicators.size() + (input.GetPosition() - start);
  if (read != declared)
    return FrameFailure(failure, "Record length mismatch: " + std::to_string(declared) +
                                     " bytes declared, " + std::to_string(read) +
                                     " read (record no. " + std::to_string(recordNo) + ").");
  return 0;
}

BulkFormatComponent::BulkFormatComponent(std::string programName, bool writer,
                                         FormatSupported supported)
    : Component(
          std::move(programName), writer ? ":d:x" : ":d:y",
          writer ? DATA_DEFINITION | TEXT_INPUT | ALLOW_MISSING_SEPARATOR | UNBUFFERED | DEBUG_FILE
                 : DATA_DEFINITION | TEXT_OUTPUT | UNBUFFERED),
      writer_(writer),
      supported_(supported) {}

bool BulkFormatComponent::CheckOptions() {
  return Component::CheckOptions() && CheckSupported(fields, supported_) &&
         (!writer_ || CheckMissingSeparatorOption());
}

std::unique_ptr<IFileInput> BulkFormatComponent::StartRun() {
  StartStats();
  StartProfiler();
  std::unique_ptr<IFileInput> input = CreateInput(stdin, false);
  CreateOutput();
  return input;
}

}  // namespace kiv

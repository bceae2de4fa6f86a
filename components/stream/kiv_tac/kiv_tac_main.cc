// kiv_tac: writes the records of one input in reverse order. A seekable input
// is read twice (record boundaries, then blocks of about 1 MiB backwards); a
// non-seekable one is held in memory. Records are copied as raw bytes when
// input and output are the same record stream, else parsed again.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/runtime/errors.h"
#include "common/runtime/io/buffer.h"
#include "common/runtime/io/memory_input.h"
#include "components/skeleton/component.h"

namespace {

// Reverses the records by noting where each one starts and then walking those positions from last
// to first. Run chooses a path by whether the input can seek and whether input and output are the
// same kind of stream, and that path reads all input before it creates the output, so a read
// failure leaves standard output empty. findBoundaries fills offsets_ and count_, on which offset,
// findMissingSeparator and the raw-byte writing loops depend, so it must succeed first. The path
// for piped input that changes format keeps parsed records instead and uses only count_.
constexpr uint64_t kBlockSize = 1048576;

class Tac : public kiv::Component {
 public:
  Tac()
      : Component("kiv_tac", ":d:xyv",
                  DATA_DEFINITION | TEXT_INPUT | TEXT_OUTPUT | ALLOW_MISSING_SEPARATOR | VALIDATE |
                      UNBUFFERED | DEBUG_FILE) {}

  // Closes only a file opened by Run; standard input is left open, and file_ is still null if Run
  // was not reached or the open failed.
  ~Tac() override {
    if (file_ != nullptr && file_ != stdin) std::fclose(file_);
  }

  // Takes at most one path, which is why the other methods look only at inputPaths.front(). An
  // empty list means standard input.
  void TakePositional() override {
    if (!positional.empty()) {
      inputPaths.push_back(std::move(positional.front()));
      positional.pop_front();
    }
    IgnorePositional();
  }

  void LogInputs() override {
    if (!inputPaths.empty()) kiv::g_Logger->Info("input file", inputPaths.front());
  }

  bool CheckOptions() override {
    if (allowMissingSeparator && !textInput)
      return FailText(
          "--allow-missing-separator-at-eof option can be used with --text-input option only.");
    return true;
  }

  int Run() override {
    if (inputPaths.empty()) {
      file_ = stdin;
    } else {
      file_ = OpenInputFile(inputPaths.front());
      if (file_ == nullptr) return kiv::kFailureStatus;
    }
    StartProfiler();
    // A standard input that an earlier command read from starts where it was
    // left; offsets below count from there.
    base_ = std::ftell(file_);
    // A pipe makes ftell return -1, which rules out seeking at once. Seeking to the current
    // position then proves that seeking works without moving the stream.
    const bool seekable = base_ >= 0 && std::fseek(file_, base_, SEEK_SET) == 0;
    kiv::g_Logger->Info("input type", seekable ? "seekable" : "nonseekable");
    StartStats();
    // The seekable path serves both equal and differing formats, since it can reload the bytes of
    // any record. The in-memory path is taken only when raw bytes can be copied; otherwise the
    // records are stored parsed.
    int result;
    if (seekable)
      result = fromSeekable();
    else if (textInput == textOutput)
      result = fromMemory();
    else
      result = fromDataSets();
    return result == 0 ? Succeed() : Failure();
  }

 private:
  // Valid for k from 0 to count_ inclusive, as the last entry is the end of the last record.
  // Record k occupies offset(k) up to offset(k + 1): records of 4, 5 and 3 bytes starting at 0
  // give 0, 4, 9, 12. The values lie packed in a byte buffer, so memcpy reads them without relying
  // on alignment.
  uint64_t offset(uint64_t k) const {
    uint64_t value;
    std::memcpy(&value, offsets_.GetData() + k * sizeof(uint64_t), sizeof(value));
    return value;
  }

  // Record boundaries of every record of the input: 0, or 20 after a read
  // failure (reported, debug dump written).
  int findBoundaries(kiv::IDataInput& input) {
    // The start is stored before any record is read, so n records give n + 1 boundaries and an
    // empty input gives one, with count_ at 0.
    uint64_t position = input.GetPosition();
    offsets_.AddData(&position, sizeof(position));
    for (;;) {
      const int status = ReadRecordOrDump(input, count_ + 1);
      if (status == 1) return 0;
      if (status != 0) return kiv::kFailureStatus;
      position = input.GetPosition();
      offsets_.AddData(&position, sizeof(position));
      ++count_;
    }
  }

  // With a missing separator allowed, the separator the last input record
  // lacks: it is written after that record so that it does not run into the
  // record written after it.
  void findMissingSeparator(const char* lastRecordEnd, uint64_t lastRecordSize) {
    if (!allowMissingSeparator || count_ == 0) return;
    const auto& separator = fields.back()->parseSeparator;
    if (!separator) return;
    const size_t n = separator->length;
    // The size test comes first so that a record shorter than the separator is not compared
    // against bytes before its start. For input "a\nb\nc" the last record is "c", which does not
    // end in a newline, so the newline is remembered.
    if (lastRecordSize >= n && std::memcmp(lastRecordEnd - n, separator->chars, n) == 0) return;
    missingSeparator_.assign(separator->chars, n);
  }

  // Writes one record given as its raw bytes: copied, or parsed again.
  bool writeRecordBytes(const char* bytes, uint64_t size, uint64_t k) {
    // Counts in writing order from 1, so the last input record is reported as record 1. The
    // parameter k remains the position in the input.
    const unsigned long recordNo = records + 1;
    if (textInput == textOutput) {
      if (!output->Write(bytes, size)) return kiv::ReportOutputFailure("standard output", recordNo);
      // Only the last input record, which is the first one written, can lack its separator.
      if (k + 1 == count_ && !missingSeparator_.empty() &&
          !output->Write(missingSeparator_.data(), missingSeparator_.size()))
        return kiv::ReportOutputFailure("standard output", recordNo);
    } else {
      std::unique_ptr<kiv::IMemoryInput> input = kiv::IMemoryInput::Create(false, bytes, size);
      // Each field consumes its part of the bytes and holds the value for WriteRecord, so the
      // fields must be taken in their declared order. These bytes already passed the reading in
      // findBoundaries.
      for (auto& field : fields) {
        unsigned long valueSize = 0;
        bool isNull = false;
        if (textInput)
          field->Parse(*input, valueSize, isNull);
        else
          field->Read(*input, valueSize, isNull);
      }
      if (!WriteRecord(*output, recordNo)) return false;
    }
    ++records;
    stats->Tick();
    return true;
  }

  int fromSeekable() {
    {
      kiv::ScopedTimeProfiler phase("input processing");
      std::unique_ptr<kiv::IFileInput> input = CreateInput(file_, false);
      if (findBoundaries(*input) != 0) return kiv::kFailureStatus;
    }
    kiv::ScopedTimeProfiler phase("output processing");
    // Leaves before offset(count_ - 1) could wrap around on an empty input.
    if (count_ == 0) return 0;
    if (allowMissingSeparator) {
      // Loads the last record just to look at its end. This has to precede the output loop,
      // because that record is written first.
      const uint64_t start = offset(count_ - 1), size = offset(count_) - start;
      if (!readBlock(start, size)) return kiv::kFailureStatus;
      findMissingSeparator(block_.data() + size, size);
    }
    CreateOutput();
    uint64_t end = count_;  // the block holds records [k, end)
    for (uint64_t k = count_; k-- > 0;) {
      // The block is emitted once record k pushes it past the limit, and k goes with it, so a
      // block can exceed the limit by up to one record. Because offsets are compared, no data is
      // read until a block is complete.
      if (offset(end) - offset(k) > kBlockSize) {
        if (!emitBlock(k, end)) return kiv::kFailureStatus;
        end = k;
      }
    }
    // Writes the records left at the front; end is already 0 when the loop's last block began at
    // record 0.
    if (end > 0 && !emitBlock(0, end)) return kiv::kFailureStatus;
    return 0;
  }

  bool readBlock(uint64_t start, uint64_t size) {
    // The buffer grows but never shrinks, so callers must take lengths from the offsets and not
    // from block_.size().
    if (block_.size() < size) block_.resize(size);
    if (std::fseek(file_, base_ + static_cast<long>(start), SEEK_SET) != 0) {
      kiv::g_Logger->Log(kiv::FAIL, "File seeking to position %lu failed.", start);
      return false;
    }
    // The first pass saw this many bytes, so a short read is a failure, for example when the file
    // was truncated in between.
    if (std::fread(block_.data(), 1, size, file_) != size) {
      kiv::g_Logger->Log(kiv::FAIL, "File reading at position %lu (size %lu) failed.", start, size);
      return false;
    }
    return true;
  }

  // Reads the range forwards in one go and writes its records backwards. Subtracting start turns
  // an input offset into a position within the block.
  bool emitBlock(uint64_t first, uint64_t end) {
    const uint64_t start = offset(first);
    if (!readBlock(start, offset(end) - start)) return false;
    for (uint64_t k = end; k-- > first;)
      if (!writeRecordBytes(block_.data() + (offset(k) - start), offset(k + 1) - offset(k), k))
        return false;
    return true;
  }

  int fromMemory() {
    kiv::Buffer data("");
    {
      kiv::ScopedTimeProfiler phase("input processing");
      for (;;) {
        const uint64_t before = data.GetSize();
        // Room for a full block is added before each read and the unused part is cut off after it.
        // An input of 2500000 bytes takes reads of 1048576, 1048576 and 402848 bytes, and the
        // short one ends the loop.
        char* target = data.IncreaseSize(kBlockSize).second;
        const size_t got = std::fread(target, 1, kBlockSize, file_);
        data.DecreaseSize(kBlockSize - got);
        if (got == kBlockSize) continue;
        // A short read means either end of input or an error, and only ferror tells them apart.
        if (std::ferror(file_)) {
          kiv::g_Logger->Log(kiv::FAIL, "Input reading at position %lu (size %lu) failed.", before,
                             kBlockSize);
          return kiv::kFailureStatus;
        }
        break;
      }
    }
    {
      kiv::ScopedTimeProfiler phase("data processing");
      std::unique_ptr<kiv::IMemoryInput> input =
          Debug() ? kiv::IMemoryInput::CreateDebug(false, data.GetData(), data.GetUsed())
                  : kiv::IMemoryInput::Create(false, data.GetData(), data.GetUsed());
      if (findBoundaries(*input) != 0) return kiv::kFailureStatus;
    }
    kiv::ScopedTimeProfiler phase("output processing");
    if (count_ > 0) {
      const uint64_t start = offset(count_ - 1), size = offset(count_) - start;
      findMissingSeparator(data.GetData() + start + size, size);
    }
    CreateOutput();
    for (uint64_t k = count_; k-- > 0;)
      if (!writeRecordBytes(data.GetData() + offset(k), offset(k + 1) - offset(k), k))
        return kiv::kFailureStatus;
    return 0;
  }

  int fromDataSets() {
    auto sets = CreateDataSets();
    {
      kiv::ScopedTimeProfiler phase("input processing");
      std::unique_ptr<kiv::IFileInput> input = CreateInput(file_, false);
      for (;;) {
        const int status = ReadDataSetsOrDump(sets, *input, count_ + 1);
        if (status == 1) break;
        if (status != 0) return kiv::kFailureStatus;
        ++count_;
      }
    }
    kiv::ScopedTimeProfiler phase("output processing");
    CreateOutput();
    // The sets are indexed by input position, while the number passed for error reports follows
    // writing order.
    for (uint64_t k = count_; k-- > 0;) {
      if (!WriteDataSets(sets, k, records + 1)) return kiv::kFailureStatus;
      ++records;
      stats->Tick();
    }
    return 0;
  }

  FILE* file_ = nullptr;
  // Stays negative when the input cannot seek; only readBlock adds it to an offset.
  long base_ = 0;
  kiv::Buffer offsets_{""};
  // Records found in the input, unlike the inherited records, which counts those written.
  uint64_t count_ = 0;
  std::string block_;
  std::string missingSeparator_;
};

}  // namespace

int main(int argc, char** argv) {
  Tac tac;
  return tac.Main(argc, argv);
}

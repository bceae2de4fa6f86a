// kiv_lookup_create: reads the records of standard input (sorted by the key
// list, exactly or ignoring letter case; a record out of order is a failure)
// into columns and leaves them as a lookup-table image in a new POSIX
// shared-memory object named KIV_LOOKUP_PREFIX + table name, mode 0600, for
// kiv::table to attach. The object is created exclusively; a run that fails
// or is stopped (SIGINT, SIGTERM, SIGHUP; a signal ignored at the start
// stays ignored) after creating it removes it again, provided the name still
// refers to it, so a failed run never blocks the name. Once the filled
// object is kept, those signals are blocked and the run ends with SUCC. The
// object's whole size is reserved before it is filled, so a full
// shared-memory file system is a failure, not SIGBUS. The image ends with
// "KIVTABLE", written last.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/definitions/definitions.h"
#include "common/definitions/type_traits_parser.h"
#include "common/records/lookup_image.h"
#include "common/runtime/errors.h"
#include "common/runtime/object_cache.h"
#include "common/runtime/signals.h"
#include "common/records/table.h"
#include "common/runtime/io/debug_dump.h"
#include "common/types/text/text_drops.h"
#include "components/skeleton/component.h"

namespace {

using kiv::Component;

volatile std::sig_atomic_t g_interrupt = 0;

extern "C" void OnInterrupt(int signal) { g_interrupt = signal; }

// The object this run created: removed unless Keep was called, and only
// while the name still refers to it. The stop signals that are not ignored
// are caught while it is held and acted on at Interrupted checks; the
// process then ends by the signal. Keep comes after they are blocked for
// good, so a kept object is never followed by the end by a signal.
class CreatedObject {
 public:
  explicit CreatedObject(std::string name) : name_(std::move(name)) {
    kiv::InstallSignalHandler(kiv::kStopSignals, &OnInterrupt, previous_);
  }
  ~CreatedObject() {
    if (!kept_ && created_) removeOwn();
    kiv::RestoreSignalActions(kiv::kStopSignals, previous_);
    if (g_interrupt != 0) kiv::EndBySignal(g_interrupt);
  }
  CreatedObject(const CreatedObject&) = delete;
  CreatedObject& operator=(const CreatedObject&) = delete;

  // shm_open exclusive, mode 0600; -1 when the object exists or cannot be made.
  int Create() {
    const int fd = ::shm_open(name_.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0) {
      created_ = true;
      device_ = st.st_dev;
      inode_ = st.st_ino;
    }
    return fd;
  }
  void Keep() { kept_ = true; }
  static bool Interrupted() { return g_interrupt != 0; }

 private:
  void removeOwn() const {
    const int fd = ::shm_open(name_.c_str(), O_RDONLY, 0);
    if (fd < 0) return;
    struct stat st;
    const bool own = ::fstat(fd, &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
    ::close(fd);
    if (own) ::shm_unlink(name_.c_str());
  }

  std::string name_;
  bool created_ = false;
  bool kept_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  struct sigaction previous_[std::size(kiv::kStopSignals)] = {};
};

class LookupCreate : public Component {
 public:
  LookupCreate()
      : Component("kiv_lookup_create", ":d:k:x",
                  TEXT_INPUT | ALLOW_MISSING_SEPARATOR | UNBUFFERED | DEBUG_FILE,
                  {{"data-definition", required_argument, 'd'}, {"key", required_argument, 'k'}}) {
    writesStandardOutput = false;
  }

  bool OnOption(int code, const char* arg) override {
    if (code == 'd') {
      fields.clear();
      content_.inlineDefinition = true;
      content_.definition = arg;
      if (auto error = kiv::TypeTraitsParser::ParseInlineFields(arg, fields))
        return FailText(*error);
      return true;
    }
    if (code == 'k') {
      content_.keyText = arg;
      keys_.clear();
      if (auto error = kiv::TypeTraitsParser::ParseSortKeys(arg, keys_)) return FailText(*error);
      return true;
    }
    return Component::OnOption(code, arg);
  }

  int Main(int argc, char** argv) {
    return Guard([&] {
      if (!ParseOptions(argc, argv)) return kiv::kFailureStatus;
      if (!content_.inlineDefinition && !positional.empty()) {
        const std::string path = positional.front();
        positional.pop_front();
        definitionGiven = true;
        if (auto error = kiv::LoadFileToString(path, content_.definition)) return Fail(*error);
        if (auto error = kiv::TypeTraitsParser::ParseFields(content_.definition, fields))
          return Fail(*error);
      }
      if (!positional.empty()) {
        tableName_ = positional.front();
        positional.pop_front();
      }
      if (tableName_.empty() && !positional.empty()) {
        tableName_ = positional.front();
        positional.pop_front();
      }
      IgnorePositional();
      kiv::g_Logger->Info("shared lookup name", tableName_);
      if (tableName_.empty()) return Fail("Unspecified lookup name.");
      const std::string prefix = kiv::table::shared_name_prefix();
      objectName_ = prefix + tableName_;
      if (!prefix.empty()) kiv::g_Logger->Info("shared lookup name prefix", prefix);
      kiv::g_Logger->Info("fields", std::to_string(fields.size()));
      if (!CheckDefinition()) return kiv::kFailureStatus;
      kiv::g_Logger->Info("key", kiv::ToString(keys_));
      if (auto error = kiv::CheckUniqueness(keys_)) return Fail(*error);
      if (auto error = kiv::CheckKeyCandidatesAndApplyOrderDirection(fields, keys_))
        return Fail(*error);
      kiv::KeysToIndices(fields, keys_, keyIndices_);
      if (!CheckMissingSeparatorOption()) return kiv::kFailureStatus;
      for (auto& field : fields) field->Prepare();
      content_.isKey.assign(fields.size(), false);
      for (uint64_t i : keyIndices_) content_.isKey[i] = true;
      return Run();
    });
  }

  int Run() override {
    for (auto& field : fields) columns_.push_back(kiv::TableDataSet::Create(*field, textInput));
    content_.fields = &fields;
    content_.columns = &columns_;
    std::unique_ptr<kiv::IFileInput> input = CreateInput(stdin, false);
    StartStats();
    profiler = std::make_unique<kiv::ScopedTimeProfiler>("input processing");
    for (;;) {
      const int status = readRecord(*input);
      if (status == 1) break;
      if (status != 0) return Failure();
      if (!inOrder()) return Failure();
      ++records;
      stats->Tick();
    }
    profiler.reset();
    content_.records = records;
    for (size_t i = 0; i < fields.size(); ++i)
      if (kiv::GetSectionKind(*fields[i], content_.isKey[i]) == kiv::SectionKind::None)
        columns_[i].reset();
    const uint64_t size = kiv::ImageSize(content_) + sizeof kiv::kImageTrailer;
    return createImage(size) ? Succeed() : Failure();
  }

 private:
  static int Fail(const std::string& message) {
    FailText(message);
    return kiv::kFailureStatus;
  }

  // One record into the columns: 0, 1 clean end, 2 failure (FAIL and dump).
  int readRecord(kiv::IFileInput& input) {
    input.BeginRecordDebugDump();
    for (size_t i = 0; i < columns_.size(); ++i) {
      const int status = columns_[i]->ReadRecord(input);
      if (status == 0) {
        kiv::ReportDroppedTextOf(*fields[i], records + 1);
        continue;
      }
      if (status == 1 && i == 0) return 1;
      kiv::ReportReadFailure(*fields[i], records + 1, textInput);
      kiv::LogDebugDump(input, debugFile);
      return 2;
    }
    return 0;
  }

  // The record just read (number records + 1) against the one before it, in
  // the key order and in the key order ignoring letter case (what lookups
  // with either flag need): false after FAIL once the records follow
  // neither.
  bool inOrder() {
    if (records == 0) return true;
    const kiv::TypeTraits* broken = nullptr;
    for (int order = 0; order < 2; ++order) {
      if (!ordered_[order]) continue;
      for (const uint64_t k : keyIndices_) {
        unsigned long previousSize = 0, size = 0;
        const void* previous = columns_[k]->GetRecord(records - 1, previousSize);
        const void* current = columns_[k]->GetRecord(records, size);
        const kiv::CompareResult result =
            fields[k]->cachedFunctors[4 + order].Compare(previous, previousSize, current, size);
        if (result == kiv::CompareResult::Less) break;
        if (result == kiv::CompareResult::Greater) {
          ordered_[order] = false;
          broken = fields[k].get();
          break;
        }
      }
    }
    if (ordered_[0] || ordered_[1]) return true;
    return kiv::ReportUnsortedRecord(*broken, records + 1);
  }

  bool createImage(uint64_t size) {
    CreatedObject object(objectName_);
    const int fd = object.Create();
    if (fd < 0) return FailText("Can't create shared memory object: '" + objectName_ + "'.");
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0 || !reserve(fd, size)) {
      ::close(fd);
      return FailText("Can't truncate shared memory object to " + std::to_string(size) + " bytes.");
    }
    void* mapping = ::mmap(nullptr, size, PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mapping == MAP_FAILED) return FailText("Can't map shared memory object into memory.");
    {
      profiler = std::make_unique<kiv::ScopedTimeProfiler>("fill shared memory");
      kiv::ObjectCache cache;
      if (!CreatedObject::Interrupted())
        kiv::WriteImage(content_, static_cast<char*>(mapping), cache, &CreatedObject::Interrupted);
      profiler.reset();
    }
    ::munmap(mapping, size);
    // Kept, the table is there for good: from here a stop signal does not
    // end the run. One taken before still removes it.
    kiv::BlockStopSignalsUntilExit();
    if (CreatedObject::Interrupted()) return false;
    object.Keep();
    return true;
  }

  // Allocates the object's pages now: writing into a page the file system
  // cannot supply would end the process with SIGBUS.
  static bool reserve(int fd, uint64_t size) {
    if (size == 0) return true;
    int error;
    while ((error = ::posix_fallocate(fd, 0, static_cast<off_t>(size))) == EINTR &&
           !CreatedObject::Interrupted()) {
    }
    return error == 0;
  }

  kiv::ImageContent content_;
  std::vector<kiv::TypeTraitsParser::Key> keys_;
  std::vector<uint64_t> keyIndices_;
  bool ordered_[2] = {true, true};  // so far in key order: exact, ignoring case
  std::vector<std::unique_ptr<kiv::TableDataSet>> columns_;
  std::string tableName_;
  std::string objectName_;
};

}  // namespace

int main(int argc, char** argv) {
  LookupCreate component;
  return component.Main(argc, argv);
}

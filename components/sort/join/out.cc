/*
 * Sends records to descriptors and paths. An output is opened at its first use, kept as an Entry
 * in paths_ or descriptors_, and stays open until Close. Output runs after each mapped pair and
 * follows the targets the mapping set; the callbacks installed in the constructor let the mapping
 * write during the pair as well. Both ways meet in outputImpl, which writes one record. A failed
 * write goes through fail, which marks the run as failed and throws output_failure, and Close then
 * adds no further messages.
 */
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "common/definitions/definitions.h"
#include "common/records/output_error.h"
#include "common/runtime/boot.h"
#include "common/runtime/logger.h"
#include "components/skeleton/text_record_writer.h"
#include "components/sort/join/join.h"

namespace kiv {

namespace __detail {
terminate::~terminate() = default;
}  // namespace __detail

bool Registry::_textOutput = false;
bool Registry::_checkSort = false;
bool Registry::_ignoreCase = false;
bool Registry::_unbuffered = false;

bool ProcessOutputFieldDefinitions(const std::string& text, bool isInline, unsigned long recordSize,
                                   TypeTraitsCollection& definition) {
  auto error = isInline ? TypeTraitsParser::ParseInlineFields(text, definition)
                        : TypeTraitsParser::ParseFields(text, definition);
  if (error) {
    g_Logger->Log(FAIL, "(output) " + *error);
    return false;
  }
  g_Logger->Info("fields (out)", std::to_string(definition.size()));
  if ((error = CheckPresenceAndUniqueness(definition))) {
    g_Logger->Log(FAIL, "(output) " + *error);
    return false;
  }
  for (auto& field : definition) field->Prepare();
  // The mapping's record has one 8-byte pointer per field, so 3 fields need 24 bytes. With another
  // count the mapping and this definition would disagree about the slots.
  if (recordSize / 8 != definition.size()) {
    g_Logger->Log(FAIL, "(output) Number of fields differs from structure size: %lu:%lu.",
                  static_cast<unsigned long>(definition.size()), recordSize / 8);
    return false;
  }
  return true;
}

Out::Out() {
  // The callbacks capture this, so the Out must stay at its address while the mapping can call
  // them. They write record as it stands at the call, which lets one pair give several records.
  _mapping._writeFD = [this](int fd) { outputFD(fd); };
  _mapping._writePath = [this](const char* path, open_mode mode) { outputPath(path, mode); };
  _mapping._logPath = [this](const char* path, std::string_view text, open_mode mode) {
    logPath(path, text, mode);
  };
}

Out::~Out() { Close(); }

void Out::fail() {
  failed_ = true;
  throw internal::output_failure{};
}

IFileOutput* Out::getOutput(const char* path, open_mode mode) {
  // The mode counts only at the first use of a path; later calls get the open output whatever mode
  // they pass.
  auto [it, inserted] = paths_.try_emplace(path);
  if (inserted) {
    auto entry = std::make_unique<Entry>();
    entry->name = path;
    entry->pipe = entry->name.find("hdfs://") != std::string::npos;
    entry->file =
        entry->pipe ? OpenOutputHadoopPipe(path, mode, true) : OpenOutputFile(path, mode, true);
    if (entry->file != nullptr)
      entry->output = IFileOutput::Create(entry->file, Registry::_unbuffered);
    it->second = std::move(entry);
  }
  // A path that cannot be opened ends the run at its first use.
  if (!it->second->output) fail();
  return it->second->output.get();
}

TextRecordWriter& Out::textWriter(const TypeTraitsCollection& fields) {
  for (auto& [definition, writer] : textWriters_)
    if (definition == &fields) return *writer;
  textWriters_.emplace_back(
      &fields, std::make_unique<TextRecordWriter>(fields, std::get<DEBUG_MODE>(*g_Options)));
  return *textWriters_.back().second;
}

void Out::outputImpl(IFileOutput& output, const ObjectRecord& rec, const std::string& name,
                     const char* prefix) {
  if (std::get<DEBUG_MODE>(*g_Options))
    FindAndLogOutputErrors(rec, OutputErrorContext(Registry::_textOutput));
  // Texts appended through the buffer stay in call order with printed records.
  if (Registry::_textOutput && output.GetBufferedSize() != 0 && !output.flush()) {
    g_Logger->Log(FAIL, "Output writing failed: '%s' (record no. %lu).", name.c_str(), pairNo);
    fail();
  }
  // Keeps the cause when rec.Write fails inside the text writer's callback; if it is still empty
  // after a failure, the writer itself failed.
  std::optional<ObjectWriteError> error;
  const auto write = [&] {
    error = rec.Write(output, Registry::_textOutput);
    return !error;
  };
  const auto binary = [&](IFileOutput& scratch) { return !rec.Write(scratch, false); };
  if (Registry::_textOutput ? textWriter(*rec.definition).Write(output, pairNo, name, binary, write)
                            : write())
    return;
  // A failed formatted write has written its FAIL line.
  if (!error) fail();
  if (error->kind == ObjectWriteError::OUTPUT) {
    g_Logger->Log(FAIL, "Output writing failed: '%s' (record no. %lu).", name.c_str(), pairNo);
  } else {
    g_Logger->Log(FAIL, "%sField writing failed: '%s' (record no. %lu), %s.", prefix,
                  (*rec.definition)[error->field]->GetFullName({}).c_str(), pairNo,
                  error->kind == ObjectWriteError::NULL_VALUE ? "NULL in non-nullable field"
                                                              : "value out of range");
  }
  fail();
}

// A number outside 0 to 15 ends the run, but a descriptor that cannot be opened gives one warning:
// its entry stays without an output, and later records for it are dropped with false as the
// result.
bool Out::outputImplFD(int fd, const ObjectRecord& rec, const char* prefix) {
  if (fd < 0 || fd > 15) {
    g_Logger->Log(FAIL, "Output descriptor out of range: %d.", fd);
    fail();
  }
  std::unique_ptr<Entry>& entry = descriptors_[fd];
  if (!entry) {
    entry = std::make_unique<Entry>();
    entry->name = "descriptor " + std::to_string(fd);
    const std::string path = "/dev/fd/" + std::to_string(fd);
    // A number the caller did not pass open may by now belong to a file of this process, such as
    // an input on 3; openAtStart keeps records from being written there.
    if (fd == 0) {
      g_Logger->Log(WARNING, "Can't open file for output: '%s' (stdin).", path.c_str());
    } else if (!openAtStart[fd] || (entry->file = OpenOutputDescriptor(fd)) == nullptr) {
      g_Logger->Log(WARNING, "Can't open file for output: '%s'.", path.c_str());
    } else {
      entry->output = IFileOutput::Create(entry->file, Registry::_unbuffered);
    }
  }
  if (!entry->output) return false;
  outputImpl(*entry->output, rec, entry->name, prefix);
  return true;
}

bool Out::outputImplPath(const char* path, open_mode mode, const ObjectRecord& rec,
                         const char* prefix) {
  outputImpl(*getOutput(path, mode), rec, path, prefix);
  return true;
}

void Out::outputFD(int fd) {
  // Counts only output records that reached descriptor 1; Output sends left and right records
  // through outputImplFD directly.
  if (outputImplFD(fd, record, "(output) ") && fd == 1) ++stdoutCount;
}

void Out::outputPath(const char* path, open_mode mode) {
  outputImplPath(path, mode, record, "(output) ");
}

void Out::logImplPath(const char* path, open_mode mode, std::string_view text) {
  IFileOutput& output = *getOutput(path, mode);
  if (!output.Write(text.data(), text.size())) {
    g_Logger->Log(FAIL, "Output writing failed: '%s' (record no. %lu).", path, pairNo);
    fail();
  }
}

void Out::logPath(const char* path, std::string_view text, open_mode mode) {
  logImplPath(path, mode, text);
}

// The first target wins: _fd, then _path, and the side targets count only when neither is set.
// With _fd 1 and _leftFD 5 just the output record is written. A null side is passed over, as its
// record may still hold values of an earlier pair.
void Out::Output(const Side* left, const Side* right) {
  if (_mapping._fd >= 0) {
    outputFD(_mapping._fd);
    return;
  }
  if (!_mapping._path.empty()) {
    outputPath(_mapping._path.c_str(), _mapping._mode);
    return;
  }
  if (left != nullptr) {
    if (_mapping._leftFD >= 0) {
      outputImplFD(_mapping._leftFD, left->record, "(left) ");
    } else if (!_mapping._leftPath.empty()) {
      outputImplPath(_mapping._leftPath.c_str(), _mapping._leftMode, left->record, "(left) ");
    }
  }
  if (right != nullptr) {
    if (_mapping._rightFD >= 0) {
      outputImplFD(_mapping._rightFD, right->record, "(right) ");
    } else if (!_mapping._rightPath.empty()) {
      outputImplPath(_mapping._rightPath.c_str(), _mapping._rightMode, right->record, "(right) ");
    }
  }
}

bool Out::closeEntry(Entry& entry, bool report) {
  // Flush and close whatever fails; only the first failure of a run is told.
  const char* failure = nullptr;
  if (entry.output) {
    // Finish comes before the file is closed, as buffered data still has to reach it.
    if (!entry.output->Finish()) failure = "Output writing failed: '%s' (record no. %lu).";
    entry.output.reset();
  }
  if (entry.file != nullptr) {
    if (entry.pipe) {
      if (!CloseOutputHadoopPipe(entry.file) && failure == nullptr)
        failure = "Hadoop command failed: '%s'.";
    } else if (std::fclose(entry.file) != 0 && failure == nullptr) {
      failure = "Output writing failed: '%s' (record no. %lu).";
    }
    entry.file = nullptr;
  }
  if (failure != nullptr && report) g_Logger->Log(FAIL, failure, entry.name.c_str(), pairNo);
  return failure == nullptr;
}

bool Out::Close() {
  // A second call returns true even if the first one failed, so the first result is the one that
  // counts.
  if (closed_) return true;
  closed_ = true;
  // After a reported failure the outputs are only flushed and closed.
  bool ok = !failed_;
  // closeEntry stands left of && so that it also runs after a failure. If the second of three
  // outputs fails, the third is still closed, but with report false, and the result is false.
  for (auto& [path, entry] : paths_) ok = closeEntry(*entry, ok) && ok;
  for (auto& entry : descriptors_)
    if (entry) ok = closeEntry(*entry, ok) && ok;
  return ok;
}

}  // namespace kiv

/*
 * Sorts records from standard input by key and writes them to the output, or only checks that they
 * are already in key order. The options and the key checks fill the members that Run then works
 * from. A sort goes through four steps, creating columns, reading, sorting the index and writing,
 * and the first step that fails ends the run. Between the steps the data stays in the columns (or
 * in whole-record rows with key columns beside them), while only the index of record numbers is
 * reordered. The check builds none of this and passes records from input to output.
 */
#include "components/sort/kiv_sort/sort_component.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "common/definitions/definitions.h"
#include "common/runtime/boot.h"
#include "common/runtime/io/debug_dump.h"
#include "common/types/text/text_drops.h"
#include "components/skeleton/record_failures.h"
#include "components/skeleton/text_record_reader.h"
#include "components/sort/lib/order_check.h"
#include "components/sort/lib/parallel.h"
#include "components/sort/lib/sort_log.h"
#include "components/sort/lib/temporary_files.h"

namespace kiv {
namespace {

// The keep-first option has no letter, so the switch in OnOption needs a code of its own for it.
enum : int { kKeepFirst = Component::FIRST_OWN_CODE };

constexpr unsigned kSharedOptions = Component::DATA_DEFINITION | Component::TEXT_INPUT |
                                    Component::TEXT_OUTPUT | Component::ALLOW_MISSING_SEPARATOR |
                                    Component::VALIDATE | Component::UNBUFFERED |
                                    Component::DEBUG_FILE;

}  // namespace

// In getopt's notation the leading colon makes a missing argument come back as ':' instead of '?',
// and the colon after d, k and u marks a required argument.
SortComponent::SortComponent()
    : Component("kiv_sort", ":d:k:u:cxyivf", kSharedOptions,
                {{"key", required_argument, 'k'},
                 {"unique-key", required_argument, 'u'},
                 {"keep-first", no_argument, kKeepFirst},
                 {"check", no_argument, 'c'},
                 {"ignore-case", no_argument, 'i'},
                 {"file-storage", no_argument, 'f'}}) {}

SortComponent::~SortComponent() = default;

bool SortComponent::OnOption(int code, const char* arg) {
  switch (code) {
    case 'k':
      if (auto error = TypeTraitsParser::ParseSortKeys(arg, sortKeys_)) return FailText(*error);
      return true;
    case 'u':
      if (auto error = TypeTraitsParser::ParseUniqueKeys(arg, uniqueKeys_))
        return FailText("(unique) " + *error);
      return true;
    case kKeepFirst:
      keepFirst_ = true;
      EchoOption("keep-first", "");
      return true;
    case 'c':
      check_ = true;
      return true;
    case 'i':
      ignoreCase_ = true;
      EchoOption("ignore-case", "");
      return true;
    case 'f':
      fileStorage_ = true;
      EchoOption("file-storage", "");
      return true;
  }
  return true;
}

// Only standard input is read: positional arguments after the definition
// file are ignored (a WARNING each).
void SortComponent::TakePositional() { IgnorePositional(); }

void SortComponent::LogInputs() {}

// An empty key list only earns a warning and the run goes on, while a failed check ends it.
// createColumns looks the names up without testing the result, so these checks have to pass first.
bool SortComponent::CheckKeys() {
  g_Logger->Info("key", ToString(sortKeys_));
  if (sortKeys_.empty()) g_Logger->Log(WARNING, "No keys defined.");
  if (auto error = CheckUniqueness(sortKeys_)) return FailText(*error);
  if (auto error = CheckKeyCandidatesAndApplyOrderDirection(fields, sortKeys_))
    return FailText(*error);
  if (!uniqueKeys_.empty()) {
    g_Logger->Info("unique-key", ToString(uniqueKeys_, ','));
    if (auto error = CheckUniqueness(uniqueKeys_)) return FailText("(unique) " + *error);
    // Unique keys have to be among the sort keys: with whole-record rows, a field that is not a
    // sort key has a null column, and uniqueColumns_ would pick that up.
    if (auto error = CheckExistence(sortKeys_, uniqueKeys_)) return FailText("(unique) " + *error);
  }
  return true;
}

bool SortComponent::CheckOptions() { return CheckMissingSeparatorOption(); }

void SortComponent::PrepareFields() {
  for (auto& field : fields) field->Prepare();
  // Fields that no key uses need their real type only if a value is validated or changes between
  // text and binary form. The check does not compare unique keys, so there those fields count as
  // unused too.
  if (textInput && textOutput && !validate)
    ConvertUnusedTypeTraitsToString(fields, sortKeys_,
                                    check_ ? std::vector<std::string>() : uniqueKeys_, true);
}

int SortComponent::Run() {
  if (check_) return runCheck();
  if (!createColumns()) return Failure();
  if (!readInput()) return Failure();
  if (!sortIndex()) return Failure();
  if (!writeOutput()) return Failure();
  return Succeed();
}

// Works record by record without columns or index, so unique keys, keep-first and file storage
// have no effect here and descriptor 3 is not opened.
int SortComponent::runCheck() {
  StartStats();
  profiler = std::make_unique<ScopedTimeProfiler>("input processing");
  std::unique_ptr<IFileInput> input = CreateInput(stdin, false);
  CreateOutput();
  OrderCheckSettings settings;
  settings.textInput = textInput;
  settings.textOutput = textOutput;
  settings.ignoreCase = ignoreCase_;
  settings.debug = std::get<DEBUG_MODE>(*g_Options);
  settings.debugFile = debugFile;
  const bool ok =
      CheckSortOrder(fields, sortKeys_, *input, *output, settings, records, stats.get());
  input.reset();
  return ok ? Succeed() : Failure();
}

bool SortComponent::createColumns() {
  // Gives the field's position, or fields.size() for an unknown name, which is past the end of
  // columns_.
  auto columnOf = [this](const std::string& name) -> size_t {
    for (size_t i = 0; i < fields.size(); ++i)
      if (fields[i]->name == name) return i;
    return fields.size();
  };
  std::vector<uint64_t> keyFields;
  for (const auto& key : sortKeys_) keyFields.push_back(columnOf(key.name));
  // Held whole, a record needs columns of its key fields only.
  const bool debug = std::get<DEBUG_MODE>(*g_Options) || Debug();
  if (!fileStorage_ && !debug) {
    rowsReader_ = std::make_unique<RecordRowsReader>(fields, keyFields, textInput);
    if (rowsReader_->Usable()) {
      rows_ = std::make_unique<RecordRows>(fields);
      // The index holds a plain pointer; rows_ is declared before index_ and so outlives it.
      index_.rows = rows_.get();
    } else {
      rowsReader_.reset();
    }
  }
  // columns_ stays parallel to fields, with null in the gaps. With fields a, b, c and the single
  // key b, rows give {null, b, null}, and without rows all three have a column.
  for (size_t i = 0; i < fields.size(); ++i) {
    const bool column =
        !rows_ || std::find(keyFields.begin(), keyFields.end(), i) != keyFields.end();
    columns_.push_back(column ? DataSet::Create(*fields[i], textInput && !rows_) : nullptr);
  }
  // Key columns follow the order of the sort keys, not of the fields: keys c, a over fields a, b,
  // c give positions 2, 0.
  for (const uint64_t i : keyFields) keyColumns_.push_back(columns_[i].get());
  for (const auto& name : uniqueKeys_) {
    const size_t i = columnOf(name);
    uniqueColumns_.push_back(columns_[i].get());
    uniqueIndices_.push_back(i);
  }
  if (!uniqueKeys_.empty()) {
    duplicates_ = std::make_unique<DescriptorOutput>(3, unbuffered);
    if (*duplicates_) AddFinishOutput(duplicates_.get(), "descriptor 3");
  }
  // Rows are not used with file storage, so no column is null here. The first key column keeps the
  // storage it was created with; without keys, all columns move to files.
  if (fileStorage_) {
    InstallTemporaryFileCleanup();
    for (auto& column : columns_) {
      if (!keyColumns_.empty() && column.get() == keyColumns_[0]) continue;
      if (!SwitchStorage(*column, DataSet::kFile)) return false;
    }
  }
  return true;
}

bool SortComponent::readInput() {
  profiler = std::make_unique<ScopedTimeProfiler>("input processing");
  std::unique_ptr<IFileInput> input = CreateInput(stdin, false);
  if (rows_) {
    // A file's records take about its bytes (text: a little more, the
    // binary form counting its strings' lengths).
    struct stat st;
    // Only a regular file has a size to plan by; a pipe skips the reservation. Counting starts at
    // the current offset: 1000 bytes read from offset 200 leave 800, reserving 800 for binary
    // input and 1200 for text.
    if (::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) {
      const off_t at = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
      if (at >= 0 && at < st.st_size) {
        const uint64_t left = static_cast<uint64_t>(st.st_size - at);
        rows_->Reserve(textInput ? left + left / 2 : left);
      }
    }
    if (!rowsReader_->ReadAll(*input, *rows_, keyColumns_, index_, debugFile, AvailableCpus() > 1))
      return false;
    input.reset();
    profiler.reset();
    return true;
  }
  // Text records the converter takes go into the columns as binary records;
  // the others, and all in debug mode, are parsed one by one.
  std::optional<TextRecordReader> reader;
  if (textInput) reader.emplace(fields, std::get<DEBUG_MODE>(*g_Options) || Debug());
  for (;;) {
    // Reset for each record, since the reader may hand over one record converted and the next as
    // text, and the columns must be told which form follows.
    bool text = textInput;
    IDataInput& source = reader ? reader->Next(*input, text) : *input;
    for (auto& column : columns_) column->SetTextInput(text);
    // The record number is appended before its values are read, so the round that meets the end of
    // input has to take it back. Numbers count from 0, messages from 1.
    const uint64_t n = index_.GetCount();
    index_.Append(n);
    input->BeginRecordDebugDump();
    size_t i = 0;
    int status = 0;
    for (; i < columns_.size(); ++i) {
      status = columns_[i]->ReadValue(source);
      if (status != 0) break;
    }
    if (status == 0) {
      ReportDroppedText(fields, n + 1);
      continue;
    }
    // Status 1 is a normal end only before the first field. After three records, the fourth round
    // appends 3, gets status 1 at field 0 and removes it, leaving 0, 1, 2. The same status at a
    // later field means a record cut short, and is reported as a failure.
    if (status == 1 && i == 0) {
      index_.RemoveLast();
      break;
    }
    ReportReadFailure(*fields[i], n + 1, textInput);
    LogDebugDump(*input, debugFile);
    return false;
  }
  input.reset();
  // A spill that failed kept its bytes in memory, but the run does not
  // pretend that its temporary files are sound.
  for (const auto& column : columns_)
    if (const std::string* path = column->GetFailedFileName())
      return ReportTemporaryFileWriteFailure(*path);
  profiler.reset();
  return true;
}

bool SortComponent::sortIndex() {
  profiler = std::make_unique<ScopedTimeProfiler>("sort");
  index_.settings.textOutput = textOutput;
  index_.settings.ignoreCase = ignoreCase_;
  index_.settings.keepFirst = keepFirst_;
  index_.settings.debug = std::get<DEBUG_MODE>(*g_Options);
  index_.settings.threads = AvailableCpus();
  const uint64_t count = index_.GetCount();
  if (fileStorage_) {
    // Fewer than two records are already in order. Otherwise sorting starts with key column 0 and
    // one range over the whole index, such as {0, 5} for five records. Only the file storage sort
    // can report failure.
    if (count >= 2) {
      std::vector<Index::Range> ranges{{0, count}};
      if (!index_.sortWithFileStorage(keyColumns_, 0, ranges, true)) return false;
    }
    // One key column may still be in memory: the output writers take it so.
  } else if (count >= 2) {
    index_.sort(keyColumns_, 0, 0, count);
  }
  profiler.reset();
  return true;
}

bool SortComponent::writeOutput() {
  profiler = std::make_unique<ScopedTimeProfiler>("output processing");
  CreateOutput();
  StartStats();
  // The duplicates pointer is null unless unique keys were given.
  SortOutput out{*output, duplicates_ ? duplicates_->get() : nullptr, records, stats.get()};
  if (uniqueKeys_.empty()) {
    return fileStorage_ ? index_.writeFromSortedBinaryFiles(fields, columns_, sorted_, out)
                        : index_.writeRecords(columns_, out);
  }
  // The file storage writer takes unique keys as field positions, the in-memory one as columns;
  // createColumns fills both lists in the same order.
  return fileStorage_ ? index_.writeUniqueFromSortedBinaryFiles(fields, columns_, uniqueIndices_,
                                                                sorted_, out)
                      : index_.writeUniqueRecords(columns_, uniqueColumns_, out);
}

}  // namespace kiv

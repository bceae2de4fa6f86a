// kiv_read_json: reads JSON records from standard input (top-level objects,
// or the object elements of one top-level array) and writes one record per
// object to standard output, in the binary record stream or, with
// text-output, the text record stream. Members are taken in definition order
// (missing ones NULL unless all-fields-exist) or, with match-fields, matched
// by name; the field types read the values, nested structs and vectors
// included. Any problem ends the run with its FAIL lines and status 20;
// malformed JSON is never taken for the end of the records.
#include <getopt.h>

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/records/output_error.h"
#include "common/runtime/boot.h"
#include "common/runtime/io/debug_dump.h"
#include "common/runtime/io/json_io.h"
#include "common/runtime/io/json_reader.h"
#include "common/runtime/logger.h"
#include "common/types/classes/read_context.h"
#include "common/types/json/json_read_detail.h"
#include "common/types/text/text_drops.h"
#include "components/skeleton/component.h"
#include "components/skeleton/json_fields.h"

namespace {

using kiv::JsonReader;
using kiv::ReadContext;
using kiv::TypeTraits;

// The read context of kiv_read_json: problems are logged with the record
// number and the input offset, followed by the detail (`message`) when there
// is one.
class JsonReadContext : public ReadContext {
 public:
  JsonReadContext(uint64_t& recordCounter, kiv::JsonInput& input, JsonReader& reader)
      : ReadContext(recordCounter), input(input), reader(reader) {}

  void Report(int32_t level, const std::string& name, int32_t problem) override {
    const unsigned long recordNo = recordCounter + 1;
    const unsigned long offset = failOffset.value_or(input.tell());
    const auto logLevel = static_cast<kiv::LogLevel>(level);
    const std::string detail = message.empty() ? message : " " + message;
    if (name.empty()) {
      kiv::g_Logger->Log(logLevel, "Read error (record no. %lu, offset: %lu).%s", recordNo, offset,
                         detail.c_str());
      return;
    }
    const char* format;
    switch (problem) {
      case UNRECOGNIZED_FIELD:
        format = "Unrecognized field name: '%s' (record no. %lu, offset: %lu).%s";
        break;
      case NO_DATA:
        format = "No data for field: '%s' (record no. %lu, offset: %lu).%s";
        break;
      case NULL_TO_NOT_NULLABLE:
        format =
            "Can't assign null value to non-nullable field: '%s' (record no. %lu, offset: %lu).%s";
        break;
      case SKIP_FAILED:
        format = "Field skipping failed: '%s' (record no. %lu, offset: %lu).%s";
        break;
      default:
        format = "Field reading failed: '%s' (record no. %lu, offset: %lu).%s";
        break;
    }
    kiv::g_Logger->Log(logLevel, format, name.c_str(), recordNo, offset, detail.c_str());
  }

  kiv::JsonInput& input;
  JsonReader& reader;
  // Where the input stood at the failure, once characters past it were looked at.
  std::optional<unsigned long> failOffset;
};

// Byte-wise order of NUL-terminated names.
struct NameLess {
  bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

class ReadJson : public kiv::Component {
 public:
  ReadJson()
      : Component("kiv_read_json", ":d:maiy",
                  DATA_DEFINITION | TEXT_OUTPUT | UNBUFFERED | DEBUG_FILE,
                  {{"match-fields", no_argument, 'm'},
                   {"all-fields-exist", no_argument, 'a'},
                   {"ignore-nonexisting-fields", no_argument, 'i'}}) {}

  bool OnOption(int code, const char*) override {
    switch (code) {
      case 'm':
        matchFields_ = true;
        EchoOption("match-fields", "");
        break;
      case 'a':
        missingAllowed_ = false;
        EchoOption("all-fields-exist", "");
        break;
      case 'i':
        ignoreUnknown_ = true;
        EchoOption("ignore-nonexisting-fields", "");
        break;
    }
    return true;
  }

  void TakePositional() override { IgnorePositional(); }
  void LogInputs() override {}

  bool CheckOptions() override {
    return Component::CheckOptions() && kiv::CheckJsonSupported(fields);
  }

  int Run() override {
    StartStats();
    StartProfiler();
    for (size_t i = 0; i < fields.size(); ++i) index_.emplace(fields[i]->name.c_str(), i);
    input_ = kiv::JsonInput::Create(unbuffered, Debug());
    reader_ = std::make_unique<JsonReader>(*input_, matchFields_, missingAllowed_, ignoreUnknown_);
    CreateOutput();
    ctx_ = std::make_unique<JsonReadContext>(records, *input_, *reader_);
    input_->BeginRecordDebugDump();
    while (reader_->StartRecord()) {
      switch (matchFields_ ? readByName() : readInOrder()) {
        case Outcome::Read:
          break;
        case Outcome::ReadFailed:
          return failureEnd();
        case Outcome::WriteFailed:
          return Failure();
      }
      ++records;
      stats->Tick();
      input_->BeginRecordDebugDump();
    }
    // Malformed JSON, or a value that is not an object (named), where a
    // record should begin.
    if (reader_->ErrorCode() != 0) return failureEnd();
    if (!reader_->RecordsEnded()) {
      ctx_->message = kiv::FoundDetail("a record object", reader_->TokenText());
      return failureEnd();
    }
    return Succeed();
  }

 private:
  enum class Outcome { Read, ReadFailed, WriteFailed };
  static constexpr int kInvalidValue = 3;  // the parser's "Invalid value."

  Outcome failOn(const TypeTraits& field, int32_t kind) {
    ctx_->Fail(&field, kind);
    return Outcome::ReadFailed;
  }

  Outcome failOnName(const std::string& name, int32_t kind) {
    ctx_->Fail(nullptr, kind);
    ctx_->fieldName = name;
    return Outcome::ReadFailed;
  }

  // ReadKey was false: a parse error or another token than the end of the
  // object fails without a field or name.
  bool objectEnded() {
    if (reader_->kind == JsonReader::OBJECT_END) return true;
    ctx_->Fail(nullptr);
    return false;
  }

  // A member that names no field: skipped with a WARNING under
  // ignore-nonexisting-fields, else the failure; `detail` goes with either.
  bool unknownMember(std::string detail = {}) {
    if (!ignoreUnknown_) {
      failOnName(reader_->key, ReadContext::UNRECOGNIZED_FIELD);
      ctx_->message = std::move(detail);
      return false;
    }
    ctx_->message = std::move(detail);
    ctx_->Report(kiv::WARNING, reader_->key, ReadContext::UNRECOGNIZED_FIELD);
    ctx_->message.clear();
    // Skip reads the keys inside the value over the member's name.
    skipped_.assign(reader_->key);
    if (reader_->Skip()) return true;
    failOnName(skipped_, ReadContext::SKIP_FAILED);
    return false;
  }

  // A member's value; one that took only the front of its text is told
  // (once per field).
  bool readField(TypeTraits& field) {
    unsigned long size = 0;
    bool isNull = false;
    field.Read(*reader_, size, isNull, *ctx_);
    if (ctx_->status != 0) return false;
    kiv::ReportDroppedTextOf(field, records + 1);
    return true;
  }

  // A field without a member: NULL.
  Outcome missingField(TypeTraits& field, int32_t kind) {
    if (!field.nullable) return failOn(field, kind);
    unsigned long size = 0;
    field.Null(size, false);
    return Outcome::Read;
  }

  // Members in definition order, each checked as soon as it is read; the
  // record is written when all its fields are settled, so a failing record
  // leaves nothing behind.
  Outcome readInOrder() {
    const size_t n = fields.size();
    size_t cursor = 0;
    if (missingAllowed_) seen_.assign(n, 0);
    while (reader_->ReadKey()) {
      const std::string& key = reader_->key;
      size_t target = n;
      if (missingAllowed_) {
        size_t found = cursor;
        while (found < n && fields[found]->name != key) ++found;
        if (found < n) {
          for (; cursor < found; ++cursor)
            if (Outcome o = missingField(*fields[cursor], ReadContext::NULL_TO_NOT_NULLABLE);
                o != Outcome::Read)
              return o;
          target = found;
        }
      } else if (!ignoreUnknown_) {
        target = cursor;
      } else {
        for (size_t j = cursor; j < n; ++j)
          if (fields[j]->name == key) target = cursor;
      }
      if (target >= n) {
        if (!unknownMember(missingAllowed_ ? kiv::PassedFieldDetail(fields, seen_, key, cursor, {})
                                           : std::string()))
          return Outcome::ReadFailed;
        continue;
      }
      if (!readField(*fields[target])) return Outcome::ReadFailed;
      CheckField(*fields[target]);
      if (missingAllowed_) seen_[target] = 1;
      cursor = target + 1;
    }
    if (!objectEnded()) return Outcome::ReadFailed;
    for (; cursor < n; ++cursor) {
      if (!missingAllowed_) return failOn(*fields[cursor], ReadContext::NO_DATA);
      if (Outcome o = missingField(*fields[cursor], ReadContext::NULL_TO_NOT_NULLABLE);
          o != Outcome::Read)
        return o;
    }
    return WriteSettledRecord(records + 1) ? Outcome::Read : Outcome::WriteFailed;
  }

  // Members in any order, matched by name; the record is written at its end.
  Outcome readByName() {
    const size_t n = fields.size();
    seen_.assign(n, 0);
    while (reader_->ReadKey()) {
      // A key with a 0 byte names no field (the index compares up to the 0).
      const std::string& key = reader_->key;
      const auto it = key.find('\0') == std::string::npos ? index_.find(key.c_str()) : index_.end();
      if (it == index_.end() || seen_[it->second]) {
        if (!unknownMember()) return Outcome::ReadFailed;
        continue;
      }
      if (!readField(*fields[it->second])) return Outcome::ReadFailed;
      seen_[it->second] = 1;
    }
    if (!objectEnded()) return Outcome::ReadFailed;
    for (const auto& [name, i] : index_) {
      if (seen_[i]) continue;
      TypeTraits& field = *fields[i];
      if (!missingAllowed_) return failOn(field, ReadContext::NO_DATA);
      if (!field.nullable) return failOn(field, ReadContext::NULL_TO_NOT_NULLABLE);
      unsigned long size = 0;
      field.Null(size, false);
    }
    return WriteRecord(*output, records + 1) ? Outcome::Read : Outcome::WriteFailed;
  }

  // An invalid value that is a UTF-8 byte-order mark (as Windows tools write
  // one): takes the characters it looks at.
  bool byteOrderMarkAtError() {
    if (reader_->ErrorCode() != kInvalidValue || input_->peek() != '\xEF') return false;
    ctx_->failOffset = input_->tell();
    input_->take();
    if (input_->peek() != '\xBB') return false;
    input_->take();
    return input_->peek() == '\xBF';
  }

  // The parser's error, then the context's problem, the dump and status 20.
  int failureEnd() {
    if (const int code = reader_->ErrorCode(); code != 0) {
      const unsigned long offset = input_->tell();
      if (!byteOrderMarkAtError())
        kiv::g_Logger->Log(kiv::FAIL, "Parser error: %s", JsonReader::ErrorText(code));
      else if (offset == 0)
        kiv::g_Logger->Log(kiv::FAIL,
                           "Parser error: %s The input begins with a UTF-8 byte-order mark, which "
                           "kiv_read_json does not skip; remove it (for example with tail -c +4).",
                           JsonReader::ErrorText(code));
      else
        kiv::g_Logger->Log(kiv::FAIL,
                           "Parser error: %s A UTF-8 byte-order mark stands at offset %lu, which "
                           "kiv_read_json does not skip; remove it.",
                           JsonReader::ErrorText(code), offset);
    }
    const std::string name =
        ctx_->field != nullptr ? ctx_->field->GetFullName(ctx_->path) : ctx_->fieldName;
    ctx_->Report(kiv::FAIL, name, ctx_->problem.value_or(-1));
    kiv::LogDebugDump(*input_, debugFile);
    return Failure();
  }

  bool matchFields_ = false;
  bool missingAllowed_ = true;
  bool ignoreUnknown_ = false;
  std::map<const char*, size_t, NameLess> index_;  // top-level fields by name
  std::vector<char> seen_;
  std::string skipped_;  // the name of the member being skipped
  std::unique_ptr<kiv::JsonInput> input_;
  std::unique_ptr<JsonReader> reader_;
  std::unique_ptr<JsonReadContext> ctx_;
};

}  // namespace

int main(int argc, char** argv) {
  ReadJson component;
  return component.Main(argc, argv);
}

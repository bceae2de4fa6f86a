// kiv_read_xml: reads one XML document from standard input (descriptor 0
// itself) and writes the records it holds to standard output, in the binary
// record stream or, with text-output, the text record stream. Each child of
// the document element is a record, each child of a record element a field
// element, matched to the top-level fields by position (missing nullable
// fields NULL unless all-fields-exist) or, with match-fields, by name; the
// field types read the contents, nested structs and vectors included. After
// the document element only comments, processing instructions and white
// space may follow. Any problem ends the run with its FAIL lines and status
// 20.
#include <getopt.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/records/output_error.h"
#include "common/runtime/boot.h"
#include "common/runtime/logger.h"
#include "common/types/text/text_drops.h"
#include "components/adapters/xml/xml_reader.h"
#include "components/adapters/xml/xml_tags.h"
#include "components/skeleton/component.h"
#include "components/skeleton/json_fields.h"

namespace {

using kiv::FAIL;
using kiv::TypeTraits;
using kiv::XmlBase;

// Byte-wise order of NUL-terminated names.
struct NameLess {
  bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

std::vector<kiv::Component::OwnOption> Options() {
  std::vector<kiv::Component::OwnOption> options = {{"match-fields", no_argument, 'm'},
                                                    {"all-fields-exist", no_argument, 'a'}};
  for (const auto& o : kiv::XmlTagOptions::Options()) options.push_back(o);
  return options;
}

class ReadXml : public kiv::Component {
 public:
  ReadXml()
      : Component("kiv_read_xml", ":d:may", DATA_DEFINITION | TEXT_OUTPUT | UNBUFFERED, Options()) {
  }

  bool OnOption(int code, const char* arg) override {
    switch (code) {
      case 'm':
        matchFields_ = true;
        break;
      case 'a':
        missingAllowed_ = false;
        break;
      default:
        tags_.Take(code, arg);
        break;
    }
    return true;
  }

  void TakePositional() override { IgnorePositional(); }
  void LogInputs() override {}

  bool CheckOptions() override {
    return Component::CheckOptions() && kiv::CheckXmlSupported(fields);
  }

  int Run() override {
    StartStats();
    StartProfiler();
    for (size_t i = 0; i < fields.size(); ++i) index_.emplace(fields[i]->name.c_str(), i);
    attributeChecked_.assign(fields.size(), 0);
    reader_ = std::make_unique<kiv::XmlReader>(matchFields_, missingAllowed_);
    CreateOutput();
    if (!reader_->ok) return fail("Error initializing xml reader.");
    if (!(tags_.documentTagGiven ? reader_->ExpectElement(XmlBase::_documentTag.c_str())
                                 : reader_->NextElement()))
      return fail("Document opening tag read error.");
    if (!tags_.documentTagGiven) EchoOption("document-tag", reader_->ElementName());

    bool entered = tags_.recordTagGiven ? reader_->ExpectElement(XmlBase::_recordTag.c_str())
                                        : reader_->NextElement();
    if (entered && !tags_.recordTagGiven) {
      XmlBase::_recordTag = reader_->ElementName();
      EchoOption("record-tag", XmlBase::_recordTag);
    }
    while (entered) {
      // Both failures are logged; what was written stays written.
      if ((matchFields_ ? readByName() : readInOrder()) != Outcome::Read) return Failure();
      if (!reader_->EndElement()) return failRecord();
      ++records;
      stats->Tick();
      entered = reader_->ExpectElement(XmlBase::_recordTag.c_str());
    }
    if (!reader_->EndElement() || !reader_->ReadToEnd())
      return fail("Document closing tag read error.");
    return Succeed();
  }

 private:
  enum class Outcome { Read, ReadFailed, WriteFailed };

  int fail(const char* message) {
    kiv::g_Logger->Log(FAIL, "%s", message);
    return Failure();
  }

  int failRecord() {
    kiv::g_Logger->Log(FAIL, "Record reading failed (record no. %lu).", records + 1);
    return Failure();
  }

  // A record-level failure about `name`; in positional matching followed by
  // "Record reading failed" when the reader itself failed.
  Outcome failOn(const char* format, const std::string& name, bool positional) {
    kiv::g_Logger->Log(FAIL, format, name.c_str(), records + 1);
    if (positional && !reader_->ok)
      kiv::g_Logger->Log(FAIL, "Record reading failed (record no. %lu).", records + 1);
    return Outcome::ReadFailed;
  }

  static constexpr const char* kNotNullable =
      "Can't assign null value to non-nullable field: '%s' (record no. %lu).";
  static constexpr const char* kNoData = "No data for field: '%s' (record no. %lu).";
  static constexpr const char* kReadFailed = "Field reading failed: '%s' (record no. %lu).";

  // The field element's content and its end tag; a value that took only
  // the front of its text is told (once per field).
  bool readField(TypeTraits& field) {
    unsigned long size = 0;
    bool isNull = false;
    if (!field.Read(*reader_, size, isNull) || !reader_->EndElement()) return false;
    kiv::ReportDroppedTextOf(field, records + 1);
    return true;
  }

  static void setNull(TypeTraits& field) {
    unsigned long size = 0;
    field.Null(size, false);
  }

  // A field without its element whose name the record element carries as an
  // attribute: attributes are not read, told once per run. Each field is
  // looked for at its first absence only, so that the records after cost
  // nothing.
  void warnIfAttribute(size_t i) {
    if (attributeWarned_ || attributeChecked_[i]) return;
    attributeChecked_[i] = 1;
    const std::string& name = fields[i]->name;
    if (!reader_->RecordHasAttribute(name.c_str())) return;
    attributeWarned_ = true;
    kiv::g_Logger->Log(kiv::WARNING,
                       "Record element '%s' has an attribute '%s' and no element '%s': "
                       "attributes are not read (record no. %lu).",
                       XmlBase::_recordTag.c_str(), name.c_str(), name.c_str(), records + 1);
  }

  // The current element `name`, which positional reading does not take: named
  // with where it stands when it names no field.
  void refuseIfNoField(const char* name) {
    if (index_.find(name) == index_.end()) reader_->RefuseElement("a field");
  }

  // Field i without its element: NULL when it may be, else the failure
  // (after the element `placed` that passed it, when there is one).
  Outcome missing(size_t i, const char* failure, bool positional, const char* placed = nullptr) {
    warnIfAttribute(i);
    TypeTraits& field = *fields[i];
    if (failure == nullptr) {
      setNull(field);
      return Outcome::Read;
    }
    if (placed != nullptr) refuseIfNoField(placed);
    return failOn(failure, field.GetFullName({}), positional);
  }

  // Field elements by position; the record is written when all its fields are
  // settled, so a failing record leaves nothing behind.
  Outcome readInOrder() {
    const size_t n = fields.size();
    size_t cursor = 0;
    while (reader_->NextElement()) {
      const char* name = reader_->ElementName();
      if (missingAllowed_) {
        for (; cursor < n && fields[cursor]->name != name; ++cursor) {
          TypeTraits& field = *fields[cursor];
          if (missing(cursor, field.nullable ? nullptr : kNotNullable, true, name) != Outcome::Read)
            return Outcome::ReadFailed;
        }
        if (cursor == n) refuseIfNoField(name);
      }
      if (cursor == n) return failOn("Unrecognized field name: '%s' (record no. %lu).", name, true);
      TypeTraits& field = *fields[cursor++];
      if (!readField(field)) return failOn(kReadFailed, field.GetFullName({}), true);
      CheckField(field);
    }
    if (!reader_->ok) {
      failRecord();
      return Outcome::ReadFailed;
    }
    for (; cursor < n; ++cursor) {
      TypeTraits& field = *fields[cursor];
      if (missing(cursor, missingAllowed_ && field.nullable ? nullptr : kNoData, true) !=
          Outcome::Read)
        return Outcome::ReadFailed;
    }
    return WriteSettledRecord(records + 1) ? Outcome::Read : Outcome::WriteFailed;
  }

  // Field elements in any order, matched by name; the record is written at
  // its end.
  Outcome readByName() {
    seen_.assign(fields.size(), 0);
    while (reader_->NextElement()) {
      const auto it = index_.find(reader_->ElementName());
      if (it == index_.end() || seen_[it->second]) {
        if (!reader_->SkipElement()) {
          const char* name = reader_->ElementName();
          return failOn("Error parsing element: '%s' (record no. %lu).", name ? name : "", false);
        }
        continue;
      }
      TypeTraits& field = *fields[it->second];
      if (!readField(field)) return failOn(kReadFailed, field.GetFullName({}), false);
      seen_[it->second] = 1;
    }
    if (!reader_->ok) {
      failRecord();
      return Outcome::ReadFailed;
    }
    for (const auto& [name, i] : index_) {
      if (seen_[i]) continue;
      TypeTraits& field = *fields[i];
      const char* failure = !missingAllowed_ ? kNoData : !field.nullable ? kNotNullable : nullptr;
      if (missing(i, failure, false) != Outcome::Read) return Outcome::ReadFailed;
    }
    return WriteRecord(*output, records + 1) ? Outcome::Read : Outcome::WriteFailed;
  }

  bool attributeWarned_ = false;
  std::vector<char> attributeChecked_;  // by field: looked for once
  bool matchFields_ = false;
  bool missingAllowed_ = true;
  kiv::XmlTagOptions tags_;
  std::map<const char*, size_t, NameLess> index_;  // top-level fields by name
  std::vector<char> seen_;
  std::unique_ptr<kiv::XmlReader> reader_;
};

}  // namespace

int main(int argc, char** argv) {
  ReadXml component;
  return component.Main(argc, argv);
}

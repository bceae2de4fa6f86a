// Fuzz target: the XML pull reader and the XML slots of every field type.
// The first byte chooses the matching settings; the rest is a document whose
// records (the children of the document element) are read as kiv_read_xml
// frames them, field elements matched by name, into a definition of every
// field type. A record read whole is written back with the XML writer; that
// document reads again to the same values, or the writer refuses a value,
// tells why and leaves a document without records. A failure leaves the reader
// failed or a field unread, and nothing after it is read.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "testing/every_type_definition.h"
#include "testing/fuzz_fields.h"
#include "components/adapters/xml/xml_reader.h"
#include "components/adapters/xml/xml_writer.h"

namespace {

using namespace kiv;
using fuzz::Check;

constexpr size_t kMaxInput = 16384;
constexpr int kMaxRecords = 32;

// Every field type with an XML form. The NULL of a field without null
// tokens is the empty element, which a string or a vector reads back as its
// empty value: their bare null options get a token.
TypeTraitsCollection& Fields() {
  static TypeTraitsCollection fields = [] {
    std::string text = testing::kEveryTypeDefinition;
    for (const char* bare : {" string null\n", " vector null\n"})
      for (size_t at = 0; (at = text.find(bare, at)) != std::string::npos;) {
        at += std::strlen(bare) - 1;
        text.insert(at, "=\"~\"");
      }
    return fuzz::Define(text.c_str(), &TypeTraits::IsXmlSupported);
  }();
  return fields;
}

// A descriptor of an anonymous file holding `bytes`, positioned at its start.
int MemoryFile(const std::string& bytes) {
  const int fd = memfd_create("xml", 0);
  Check(fd >= 0);
  Check(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
  Check(lseek(fd, 0, SEEK_SET) == 0);
  return fd;
}

std::string ReadFile(int fd) {
  std::string out;
  Check(lseek(fd, 0, SEEK_SET) == 0);
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, n);
  return out;
}

// The field elements of one record (its start tag entered), by name:
// unknown and repeated elements skipped, missing fields NULL. True with the
// record's values in `record`.
bool ReadRecord(XmlReader& reader, std::string& record) {
  TypeTraitsCollection& fields = Fields();
  static std::vector<unsigned long> sizes;
  static std::vector<char> seen;
  sizes.assign(fields.size(), 0);
  seen.assign(fields.size(), 0);
  while (reader.NextElement()) {
    const char* name = reader.ElementName();
    Check(name != nullptr);
    size_t i = 0;
    while (i < fields.size() && fields[i]->name != name) ++i;
    if (i == fields.size() || seen[i]) {
      if (!reader.SkipElement()) return false;
      continue;
    }
    bool isNull = false;
    if (!fields[i]->Read(reader, sizes[i], isNull) || !reader.EndElement()) return false;
    seen[i] = 1;
  }
  if (!reader.ok) return false;
  record.clear();
  for (size_t i = 0; i < fields.size(); ++i) {
    TypeTraits& field = *fields[i];
    if (!seen[i]) {
      (void)reader.RecordHasAttribute(field.name.c_str());
      if (!reader.missingFieldsAllowed || !field.nullable) return false;
      sizes[i] = 0;
      field.Null(sizes[i], false);
    }
    fuzz::AppendHeldValue(field, sizes[i], record);
  }
  return true;
}

// A document of no records reads to its end.
bool IsEmptyDocument(const std::string& document);

// A document of the held values as one record; false when the writer
// refuses a value (text XML cannot carry), which it tells why, and takes the
// record back: a document without records is left.
bool WriteRecord(std::string& document) {
  const int fd = memfd_create("xml", 0);
  Check(fd >= 0);
  bool ok;
  {
    XmlWriter writer(fd);
    Check(writer.ok);
    ok = writer.StartElement(XmlBase::_documentTag.c_str());
    writer.BeginRecord();
    ok = ok && writer.StartElement(XmlBase::_recordTag.c_str());
    for (const auto& field : Fields()) {
      if (!ok) break;
      ok = writer.StartElement(field->name.c_str()) && field->Write(writer) && writer.EndElement();
    }
    if (ok && writer.EndElement()) {
      ok = writer.EndElement() && writer.Finish();
    } else {
      Check(!writer.failReason.empty());
      writer.DropRecord();
      ok = false;
    }
  }
  const std::string written = ReadFile(fd);
  close(fd);
  if (ok)
    document = written;
  else
    Check(IsEmptyDocument(written));
  return ok;
}

// Reads the records of `document`; calls onRecord with each record read
// whole. Returns the number read.
template <typename OnRecord>
int ReadAll(const std::string& document, bool matchFields, bool missingAllowed,
            OnRecord&& onRecord) {
  const int fd = MemoryFile(document);
  int records = 0;
  {
    XmlReader reader(matchFields, missingAllowed, fd);
    std::string record;
    bool entered = reader.NextElement() && reader.NextElement();
    if (entered) XmlBase::_recordTag = reader.ElementName();
    while (entered && records < kMaxRecords) {
      if (!ReadRecord(reader, record) || !reader.EndElement()) break;
      ++records;
      onRecord(record);
      entered = reader.ExpectElement(XmlBase::_recordTag.c_str());
    }
    if (!entered && reader.ok) (void)(reader.EndElement() && reader.ReadToEnd());
  }
  close(fd);
  return records;
}

bool IsEmptyDocument(const std::string& document) {
  const int fd = MemoryFile(document);
  bool empty;
  {
    XmlReader reader(false, true, fd);
    empty = reader.NextElement() && !reader.NextElement() && reader.ok && reader.EndElement() &&
            reader.ReadToEnd();
  }
  close(fd);
  return empty;
}

// Text content of blanks only (between a start and an end tag).
bool HasBlankOnlyText(const std::string& document) {
  for (size_t at = document.find('>'); at != std::string::npos; at = document.find('>', at + 1)) {
    size_t end = at + 1;
    while (end < document.size() && (document[end] == ' ' || document[end] == '\t' ||
                                     document[end] == '\n' || document[end] == '\r'))
      ++end;
    if (end > at + 1 && document.compare(end, 2, "</") == 0) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fields();
  if (size == 0 || size > kMaxInput) return 0;
  const bool matchFields = (data[0] & 1) != 0;
  const bool missingAllowed = (data[0] & 2) != 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  XmlBase::_documentTag = "document";
  ReadAll(text, matchFields, missingAllowed, [&](const std::string& record) {
    std::string written;
    if (!WriteRecord(written)) return;
    // The reader drops text of blanks only, so such values are not compared.
    if (HasBlankOnlyText(written)) return;
    const int again = ReadAll(written, matchFields, missingAllowed,
                              [&](const std::string& second) { Check(second == record); });
    Check(again == 1);
  });
  return 0;
}

// kiv::XmlReader: kiv::XmlReaderBase over the libxml2 text reader, pulling
// one document node by node from a descriptor (standard input by default),
// never reopened by path. Blank text between elements is dropped; where an
// element or an end tag is expected, white space that libxml2 keeps is
// passed over, and so are comments, processing instructions and the
// document type before the document element. libxml2's messages go to the
// logger (one FAIL line each, with line and column) and fail the reader.
//
// Owns the libxml2 reader; reads the descriptor, never closes it. One thread.
#pragma once

#include <cstdint>

#include "common/runtime/io/non_copyable.h"
#include "common/types/xml_io.h"

struct _xmlTextReader;

namespace kiv {

class XmlReader : public XmlReaderBase, private NonCopyable {
 public:
  // `ok` is false when libxml2 did not create the reader.
  XmlReader(bool matchFields, bool missingFieldsAllowed, int fd = 0);
  ~XmlReader() override;

  bool NextElement() override;
  bool ExpectElement(const char* name) override;
  bool EndElement() override;
  bool SkipElement() override;
  const char* ElementName() override;
  bool ReadValue(const char*& text) override;

  // After the document element's end tag: reads to the end of input, which
  // may hold only comments, processing instructions and white space.
  bool ReadToEnd();

 private:
  // Reads the next node; false (reader failed) when there is none.
  bool read();
  // Reads the next node that is not white space.
  bool readSkippingBlanks();
  // Takes the current node where an element may start: 1 a start tag, 0 an
  // end tag (position 4), -1 anything else (reader failed).
  int takeElementNode();
  int nodeType() const;
  bool currentIsEmpty() const;

  _xmlTextReader* reader_ = nullptr;
  int32_t position_ = 0;
};

}  // namespace kiv

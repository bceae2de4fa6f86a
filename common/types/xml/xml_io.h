// kiv::XmlReaderBase and kiv::XmlWriterBase: the pull reader and the element
// writer that the XML slots of the field types (61-63) drive. The element
// names are kiv::XmlBase's. The implementations over libxml2 live with the
// XML programs (components/adapters/xml/); this header needs no libxml2.
//
// Contract: a reader or writer belongs to one thread. Texts handed out by
// the reader are owned by it and stay valid until it moves.
#pragma once

#include <cstring>
#include <string>

#include "common/runtime/xml_base.h"

namespace kiv {

// Pull reader over the elements of one document. Once `ok` is false every
// operation answers false (ElementName: null) without reading further.
class XmlReaderBase : public XmlBase {
 public:
  XmlReaderBase(bool matchFields, bool missingFieldsAllowed)
      : matchFields(matchFields), missingFieldsAllowed(missingFieldsAllowed) {}
  virtual ~XmlReaderBase() = default;

  // Enters the next child element of the current element (or the next
  // sibling after an end tag or a skipped element); false at the end of the
  // enclosing element and on failure.
  virtual bool NextElement() = 0;
  // NextElement whose element must be named `name`; another name fails the
  // reader, the end of the enclosing element does not.
  virtual bool ExpectElement(const char* name) = 0;
  // Consumes the end tag of the current element.
  virtual bool EndElement() = 0;
  // Skips the current element with its subtree.
  virtual bool SkipElement() = 0;
  // The current node's name; null when the reader failed.
  virtual const char* ElementName() = 0;
  // The content of the current element: its text, the empty text for an
  // element without content, or null when a child element follows (it is
  // then read ahead for the next NextElement or ExpectElement).
  virtual bool ReadValue(const char*& text) = 0;
  // The current element, just entered, is not taken where `expected` (a
  // description: "a member of 's'") was: a reader that can tell where it
  // stands logs it. The reader stays as it is.
  virtual void RefuseElement(const std::string& expected) {}

  bool ok = true;
  bool matchFields;           // members and fields matched by name
  bool missingFieldsAllowed;  // a nullable field without an element is NULL
};

// Writer of elements and their text. Each operation answers false when the
// writer failed (also for a text that XML cannot carry).
class XmlWriterBase : public XmlBase {
 public:
  virtual ~XmlWriterBase() = default;

  virtual bool StartElement(const char* name) = 0;
  // Closes the innermost open element.
  virtual bool EndElement() = 0;
  // Text content of the open element, escaped by the writer; `length` bytes
  // (a zero byte among them is text XML cannot carry).
  virtual bool WriteString(const char* text, unsigned long length) = 0;
  bool WriteString(const char* text) { return WriteString(text, std::strlen(text)); }
};

}  // namespace kiv

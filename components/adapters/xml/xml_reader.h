// kiv::XmlReader: kiv::XmlReaderBase over the libxml2 text reader, pulling
// one document node by node from a descriptor (standard input by default),
// never reopened by path. The parser is given the document element and
// nothing after it, so every record before trailing content is read. Where
// an element or an end tag is expected, white space is passed over, and so
// are comments, processing instructions and the document type before the
// document element; white space that is the whole content of an element is
// its value. libxml2's messages go to the logger (one FAIL line each, with
// line and column) and fail the reader; so does an element of another name
// where ExpectElement wants the document element or one of its children
// (with the line and column where its start tag begins). An element that
// its reader does not take (RefuseElement) is logged with the same.
//
// Owns the libxml2 reader; reads the descriptor, never closes it. One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "components/adapters/xml/document_end.h"

#include "common/runtime/io/non_copyable.h"
#include "common/types/xml/xml_io.h"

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
  void RefuseElement(const std::string& expected) override;

  // The record element being read (the current node, or its parent when on
  // a field element) has an attribute of this name.
  bool RecordHasAttribute(const char* name);

  // After the document element's end tag: reads to the end of input, which
  // may hold only comments, processing instructions and white space;
  // anything else is logged (FAIL, with what was found and where) and fails.
  bool ReadToEnd();

 private:
  // Reads the next node; false (reader failed) when there is none.
  bool read();
  // xmlTextReaderRead, counting the start tags read.
  int readNode();
  // xmlTextReaderNext over the nodes of the current element, so that the
  // start tags in it are counted.
  int nextNode();
  // On a blank text node: indentation before a child element (null text)
  // or, followed by the end tag, the element's value.
  bool readBlankValue(const char*& text);
  // Reads the next node that is not white space.
  bool readSkippingBlanks();
  // Takes the current node where an element (named `name` unless null)
  // may start: 1 a start tag, 0 an end tag (position 4), -1 anything else
  // (reader failed).
  int takeElementNode(const char* name);
  // What was expected where a node of another kind stands.
  enum Expected { kElement, kValue };
  // Fails the reader on the current node; a comment, processing
  // instruction, CDATA section, entity reference or text is logged (FAIL,
  // with its line and column where the scan ahead saw it). Returns false.
  bool failOnNode(Expected expected, const char* name = nullptr);
  int nodeType() const;
  // Logs the element that ExpectElement found instead of `expected`.
  void logUnexpected(const char* expected, const char* found);
  bool currentIsEmpty() const;

  // The parser's input callback: the blocks of the descriptor up to the end
  // of the document element, then the end of input.
  static int readInput(void* self, char* buffer, int len);
  // Reads the next block (false at the end of input or on a read error).
  bool readBlock();
  // What follows the document element: white space, comments, instructions.
  bool checkTrailing();

  static constexpr size_t kBlockSize = 65536;

  _xmlTextReader* reader_ = nullptr;
  int fd_;
  std::unique_ptr<char[]> block_;
  size_t size_ = 0;                                 // bytes in block_
  size_t pos_ = 0;                                  // bytes of block_ given to the parser
  size_t documentEnd_ = XmlDocumentEnd::kNotFound;  // in block_
  bool ended_ = false;                              // the document element's end was found
  bool started_ = false;
  bool inputFailed_ = false;
  XmlDocumentEnd end_;
  int32_t position_ = 0;
  std::string blankValue_;  // a blank value, kept past the read of its end tag
  bool skipped_ = false;    // an element was skipped (Inner() may lie in it)
  uint64_t startTags_ = 0;  // start tags read
  uint64_t element_ = 0;    // the number of the last one (from 0)
};

}  // namespace kiv

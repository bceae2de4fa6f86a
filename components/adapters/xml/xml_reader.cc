/*
 * Reads blocks from a file descriptor, lets end_ find where the document element stops, and feeds
 * libxml2's text reader through readInput only up to there. The public methods walk the resulting
 * node stream; position_ records where the last call left the reader, so the next one knows
 * whether to read on or to use a node that was read ahead. They share ok: once it is false they do
 * nothing more. ReadToEnd comes last, because its check of the trailing bytes consumes the rest of
 * the input.
 */
#include "components/adapters/xml/xml_reader.h"

#include <libxml/tree.h>
#include <libxml/xmlreader.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "common/runtime/logger.h"
#include "components/adapters/xml/xml_errors.h"

namespace kiv {

namespace {

// Node types of the libxml2 text reader.
enum : int {
  kStartTag = XML_READER_TYPE_ELEMENT,
  kText = XML_READER_TYPE_TEXT,
  kComment = XML_READER_TYPE_COMMENT,
  kInstruction = XML_READER_TYPE_PROCESSING_INSTRUCTION,
  kDocumentType = XML_READER_TYPE_DOCUMENT_TYPE,
  kBlank = XML_READER_TYPE_WHITESPACE,
  kSignificantBlank = XML_READER_TYPE_SIGNIFICANT_WHITESPACE,
  kEndTag = XML_READER_TYPE_END_ELEMENT,
  kCdata = XML_READER_TYPE_CDATA,
  kReference = XML_READER_TYPE_ENTITY_REFERENCE,
};

// Positions of the reader.
enum : int32_t {
  kNothingRead = 0,
  kOnStartTag = 1,
  // On a start tag that no call has handed out yet: NextElement or ExpectElement takes it without
  // reading.
  kReadAhead = 2,
  kAfterEndTag = 3,
  // On the end tag of the element being read, or on an empty element standing in for its own end;
  // EndElement then reads nothing.
  kOnEndTag = 4,
  kOnText = 5,
};

bool IsBlank(int type) { return type == kBlank || type == kSignificantBlank; }

}  // namespace

XmlReader::XmlReader(bool matchFields, bool missingFieldsAllowed, int fd)
    : XmlReaderBase(matchFields, missingFieldsAllowed), fd_(fd), block_(new char[kBlockSize]) {
  internal::RouteXmlErrors();
  // Blank text stays in the node stream (libxml2's blank dropping also takes
  // the blank values of leaf elements); nothing fetched from the network.
  reader_ = xmlReaderForIO(&XmlReader::readInput, nullptr, this, nullptr, nullptr, XML_PARSE_NONET);
  ok = reader_ != nullptr;
  if (!ok) return;
  // Errors arrive here in the middle of a read, so ok can turn false even though the read itself
  // returned a node.
  xmlTextReaderSetStructuredErrorHandler(
      reader_,
      [](void* self, xmlErrorPtr error) {
        if (error != nullptr && internal::LogXmlError(*error))
          static_cast<XmlReader*>(self)->ok = false;
      },
      this);
}

XmlReader::~XmlReader() {
  if (reader_ != nullptr) xmlFreeTextReader(reader_);
}

bool XmlReader::readBlock() {
  ssize_t n;
  do {
    n = ::read(fd_, block_.get(), kBlockSize);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    inputFailed_ = true;
    return false;
  }
  if (n == 0) return false;
  if (!started_) {
    started_ = true;
    // Encodings whose markup is not single ASCII bytes go to the parser whole.
    const auto* b = reinterpret_cast<const unsigned char*>(block_.get());
    // FE FF and FF FE are UTF-16 byte order marks; a zero byte shows wide characters without a
    // mark, such as 3C 00 for '<'.
    if (n >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE) || b[0] == 0 ||
                   b[1] == 0 || b[0] == 0x4C))
      end_.Disable();
  }
  size_ = static_cast<size_t>(n);
  pos_ = 0;
  documentEnd_ = ended_ ? 0 : end_.Scan(block_.get(), size_);
  if (documentEnd_ != XmlDocumentEnd::kNotFound) ended_ = true;
  return true;
}

int XmlReader::readInput(void* self, char* buffer, int len) {
  auto* r = static_cast<XmlReader*>(self);
  for (;;) {
    // The parser may ask for less than a block holds, so pos_ keeps the rest for the next call. In
    // a 9-byte block whose document ends at offset 4, a request for 4000 bytes gets 4 and the next
    // one gets 0, which libxml2 takes as the end of input.
    const size_t limit = r->documentEnd_ != XmlDocumentEnd::kNotFound ? r->documentEnd_ : r->size_;
    if (r->pos_ < limit) {
      const size_t n = std::min(limit - r->pos_, static_cast<size_t>(len));
      std::memcpy(buffer, r->block_.get() + r->pos_, n);
      r->pos_ += n;
      return static_cast<int>(n);
    }
    // Nothing after the document element reaches the parser.
    if (r->ended_) return 0;
    if (!r->readBlock()) return r->inputFailed_ ? -1 : 0;
  }
}

// Must follow the parser's last read, as it goes on with the same block buffer: first the rest of
// the block in which the document ended, then the blocks after it.
bool XmlReader::checkTrailing() {
  if (end_.Disabled()) return true;
  bool clean = true;
  if (documentEnd_ != XmlDocumentEnd::kNotFound) {
    clean = end_.ScanTrailing(block_.get() + documentEnd_, size_ - documentEnd_);
    documentEnd_ = XmlDocumentEnd::kNotFound;
  }
  while (clean && readBlock()) clean = end_.ScanTrailing(block_.get(), size_);
  if (!clean) {
    g_Logger->Log(
        FAIL, "XML error: Extra content at the end of the document: '%s' (line %lu, column %lu).",
        end_.Found().c_str(), static_cast<unsigned long>(end_.Line()),
        static_cast<unsigned long>(end_.Column()));
    return false;
  }
  if (inputFailed_ || !end_.TrailingComplete()) {
    g_Logger->Log(FAIL, "XML error: Premature end of data after the document element.");
    return false;
  }
  return true;
}

void XmlReader::logUnexpected(const char* expected, const char* found) {
  // Where its start tag begins, for the document element and its children.
  const XmlDocumentEnd::Place* place = nullptr;
  switch (xmlTextReaderDepth(reader_)) {
    case 0:
      place = &end_.DocumentElement();
      break;
    case 1:
      // OtherChild is the first child named unlike the first one, so a match by name locates the
      // first element of that name. A third name matches neither and is logged without a position.
      for (const auto* child : {&end_.FirstChild(), &end_.OtherChild()})
        if (child->name == found) place = child;
      break;
    default:
      return;
  }
  if (place == nullptr || place->line == 0) {
    g_Logger->Log(FAIL, "XML error: Unexpected element, '%s' expected: '%s'.", expected, found);
    return;
  }
  g_Logger->Log(FAIL, "XML error: Unexpected element, '%s' expected: '%s' (line %lu, column %lu).",
                expected, found, static_cast<unsigned long>(place->line),
                static_cast<unsigned long>(place->column));
}

// Clears ok and returns false in every case, so callers can return its result directly. A node
// type without a case below is refused without a message.
bool XmlReader::failOnNode(Expected expected, const char* name) {
  ok = false;
  const char* kind;
  std::string found;
  switch (nodeType()) {
    case kComment:
      kind = "comment";
      break;
    case kInstruction:
      kind = "processing instruction";
      found = reinterpret_cast<const char*>(xmlTextReaderConstName(reader_));
      break;
    case kCdata:
      kind = "CDATA section";
      break;
    case kReference:
      kind = "entity reference";
      found =
          std::string("&") + reinterpret_cast<const char*>(xmlTextReaderConstName(reader_)) + ";";
      break;
    case kText: {
      kind = "text";
      // Its first line, up to 40 bytes (whole UTF-8 characters).
      const char* text = reinterpret_cast<const char*>(xmlTextReaderConstValue(reader_));
      std::string_view value(text != nullptr ? text : "");
      while (!value.empty() &&
             (value[0] == ' ' || value[0] == '\t' || value[0] == '\n' || value[0] == '\r'))
        value.remove_prefix(1);
      size_t n = std::min(value.find_first_of("\r\n"), value.size());
      if (n > 40) {
        // Steps back to a character's first byte: when a three-byte character fills bytes 39 to
        // 41, byte 40 is a continuation byte and the text is cut to 39 bytes.
        n = 40;
        while (n > 0 && (static_cast<unsigned char>(value[n]) & 0xC0) == 0x80) --n;
      }
      found = value.substr(0, n);
      break;
    }
    default:
      return false;
  }
  // Where it stands, when the scan ahead saw it: the first such node among
  // the records, or the first such markup inside them (unless a skipped
  // element may have held it).
  const XmlDocumentEnd::Place* place = nullptr;
  const int depth = xmlTextReaderDepth(reader_);
  if (depth == 1)
    place = &end_.BetweenChildren();
  else if (depth > 1 && nodeType() != kText && !skipped_)
    place = &end_.Inner();
  std::string message = std::string("XML error: Unexpected ") + kind;
  if (expected == kElement) {
    message += name != nullptr ? std::string(", '") + name + "'"
               : depth == 1    ? ", a record element"
                               : ", an element";
    message += " expected";
  }
  if (!found.empty()) message += ": '" + found + "'";
  if (place != nullptr && place->line != 0) {
    message +=
        " (line " + std::to_string(place->line) + ", column " + std::to_string(place->column) + ")";
  }
  g_Logger->Log(FAIL, "%s.", message.c_str());
  return false;
}

void XmlReader::RefuseElement(const std::string& expected) {
  if (!ok || position_ != kOnStartTag || nodeType() != kStartTag) return;
  const char* found = reinterpret_cast<const char*>(xmlTextReaderConstName(reader_));
  uint64_t line, column;
  // element_ and the scanner number start tags alike, from 0 in document order; that is what makes
  // the lookup valid.
  if (!end_.StartTag(element_, line, column)) {
    g_Logger->Log(FAIL, "XML error: Unexpected element, %s expected: '%s'.", expected.c_str(),
                  found);
    return;
  }
  g_Logger->Log(FAIL, "XML error: Unexpected element, %s expected: '%s' (line %lu, column %lu).",
                expected.c_str(), found, static_cast<unsigned long>(line),
                static_cast<unsigned long>(column));
}

int XmlReader::nodeType() const { return xmlTextReaderNodeType(reader_); }

// libxml2 gives an empty element one node and no end tag. position_ is tested too, since the
// reader stays on that node after the element has been treated as ended.
bool XmlReader::currentIsEmpty() const {
  return position_ == kOnStartTag && xmlTextReaderIsEmptyElement(reader_) == 1;
}

// Moves within the document have to go through here, or element_ falls out of step with the
// scanner's numbering.
int XmlReader::readNode() {
  const int r = xmlTextReaderRead(reader_);
  if (r == 1 && nodeType() == kStartTag) element_ = startTags_++;
  return r;
}

// Steps over the current element's subtree by reading it node by node, so that the start tags
// inside are still counted. From an element b holding c, with d after it, it reads c and b's end
// tag and stops on d.
int XmlReader::nextNode() {
  if (nodeType() == kStartTag && xmlTextReaderIsEmptyElement(reader_) != 1) {
    const int depth = xmlTextReaderDepth(reader_);
    do {
      const int r = readNode();
      if (r != 1) return r;
    } while (nodeType() != kEndTag || xmlTextReaderDepth(reader_) != depth);
  }
  return readNode();
}

bool XmlReader::read() {
  if (readNode() != 1) ok = false;
  return ok;
}

bool XmlReader::readSkippingBlanks() {
  do {
    if (!read()) return false;
  } while (IsBlank(nodeType()));
  return true;
}

// Answers 1 on a start tag, 0 on the parent's end tag, and -1 on a refused node, which also clears
// ok.
int XmlReader::takeElementNode(const char* name) {
  switch (nodeType()) {
    case kStartTag:
      position_ = kOnStartTag;
      return 1;
    case kEndTag:
      position_ = kOnEndTag;
      return 0;
    default:
      failOnNode(kElement, name);
      return -1;
  }
}

bool XmlReader::NextElement() {
  if (!ok) return false;
  if (currentIsEmpty()) {
    position_ = kOnEndTag;
    return false;
  }
  if (position_ == kReadAhead) {
    position_ = kOnStartTag;
    return true;
  }
  if (position_ == kOnEndTag) return false;
  if (position_ == kNothingRead) {
    // The prolog: the document type, comments and instructions before the
    // document element.
    int type;
    do {
      if (!read()) return false;
      type = nodeType();
    } while (IsBlank(type) || type == kComment || type == kInstruction || type == kDocumentType);
  } else if (!readSkippingBlanks()) {
    return false;
  }
  // False with ok still true means no more children; false with ok cleared means a failure.
  return takeElementNode(nullptr) == 1;
}

bool XmlReader::ExpectElement(const char* name) {
  if (!ok) return false;
  if (currentIsEmpty()) {
    position_ = kOnEndTag;
    return false;
  }
  if (position_ != kReadAhead) {
    if (position_ == kNothingRead) {
      if (!NextElement()) return false;
    } else if (!readSkippingBlanks() || takeElementNode(name) != 1) {
      return false;
    }
  }
  const char* found = reinterpret_cast<const char*>(xmlTextReaderConstName(reader_));
  if (std::strcmp(found, name) != 0) {
    logUnexpected(name, found);
    ok = false;
    return false;
  }
  position_ = kOnStartTag;
  return true;
}

bool XmlReader::EndElement() {
  if (!ok) return false;
  if (position_ == kOnEndTag || currentIsEmpty()) {
    position_ = kAfterEndTag;
    return true;
  }
  if (!readSkippingBlanks()) return false;
  if (nodeType() != kEndTag) return failOnNode(kValue);
  position_ = kAfterEndTag;
  return true;
}

// On true the reader has already moved past the element, to a sibling's start tag (kReadAhead) or
// the parent's end tag (kOnEndTag), so the caller must not call EndElement for it.
bool XmlReader::SkipElement() {
  if (!ok) return false;
  skipped_ = true;
  const int depth = xmlTextReaderDepth(reader_);
  const int moved = nextNode();
  if (moved < 0 || !ok) {
    ok = false;
    return false;
  }
  if (moved == 0) return false;
  while (IsBlank(nodeType()))
    if (!read()) return false;
  const int newDepth = xmlTextReaderDepth(reader_);
  if (newDepth == depth && nodeType() == kStartTag) {
    position_ = kReadAhead;
    return true;
  }
  // A skipped field at depth 2 is followed by another at depth 2 or by its record's end tag at
  // depth 1.
  if (newDepth == depth - 1 && nodeType() == kEndTag) {
    position_ = kOnEndTag;
    return true;
  }
  // Text, a comment or an instruction between elements fails as NextElement
  // would.
  if (newDepth == depth) failOnNode(kElement);
  return false;
}

bool XmlReader::RecordHasAttribute(const char* name) {
  if (!ok) return false;
  xmlNodePtr node = xmlTextReaderCurrentNode(reader_);
  int depth = xmlTextReaderDepth(reader_);
  // Climbs from wherever the reader stands to the ancestor at depth 1, the record: from depth 3
  // that takes two steps.
  for (; node != nullptr && depth > 1; --depth) node = node->parent;
  return node != nullptr && depth == 1 && node->type == XML_ELEMENT_NODE &&
         xmlHasProp(node, reinterpret_cast<const xmlChar*>(name)) != nullptr;
}

const char* XmlReader::ElementName() {
  if (!ok) return nullptr;
  return reinterpret_cast<const char*>(xmlTextReaderConstName(reader_));
}

// The text becomes null when a child element comes first, which is then kept as read ahead, and an
// empty string when the element has no content. Other text belongs to libxml2 and must be used or
// copied before the next read.
bool XmlReader::ReadValue(const char*& text) {
  if (!ok) return false;
  if (currentIsEmpty()) {
    text = "";
    position_ = kOnEndTag;
    return true;
  }
  if (!read()) return false;
  switch (nodeType()) {
    case kStartTag:
      text = nullptr;
      position_ = kReadAhead;
      return true;
    case kEndTag:
      text = "";
      position_ = kOnEndTag;
      return true;
    case kText:
      text = reinterpret_cast<const char*>(xmlTextReaderConstValue(reader_));
      if (text == nullptr) text = "";
      position_ = kOnText;
      return true;
    case kBlank:
    case kSignificantBlank:
      return readBlankValue(text);
    default:
      return failOnNode(kValue);
  }
}

bool XmlReader::readBlankValue(const char*& text) {
  const char* blank = reinterpret_cast<const char*>(xmlTextReaderConstValue(reader_));
  // Copied because the next read, needed to tell indentation from a value, invalidates the node's
  // text.
  blankValue_.assign(blank != nullptr ? blank : "");
  if (!read()) return false;
  switch (nodeType()) {
    case kStartTag:  // indentation before the first child
      text = nullptr;
      position_ = kReadAhead;
      return true;
    case kEndTag:  // the blanks are the whole value
      text = blankValue_.c_str();
      position_ = kOnEndTag;
      return true;
    default:
      return failOnNode(kValue);
  }
}

bool XmlReader::ReadToEnd() {
  if (!ok) return false;
  for (;;) {
    // Reads directly, without counting start tags, since an element found here is an error.
    const int r = xmlTextReaderRead(reader_);
    if (r == 0) break;
    if (r < 0 || !ok) {
      ok = false;
      return false;
    }
    const int type = nodeType();
    if (!IsBlank(type) && type != kComment && type != kInstruction) {
      ok = false;
      return false;
    }
  }
  if (!checkTrailing()) ok = false;
  return ok;
}

}  // namespace kiv

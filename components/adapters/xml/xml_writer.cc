#include "components/adapters/xml/xml_writer.h"

#include <libxml/tree.h>
#include <libxml/xmlwriter.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "common/runtime/io/utf8_scan.h"
#include "common/runtime/text_fault.h"
#include "components/adapters/xml/xml_errors.h"

namespace kiv {

namespace {

const xmlChar* Xml(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// Length of the character at p (of n bytes left) when it is UTF-8 that
// XML 1.0 can carry, else 0.
size_t CharLength(const unsigned char* p, size_t n) {
  const size_t len = Utf8SequenceLength(p, n);
  return len != 0 && !IsXmlNonCharacter(p, len) ? len : 0;
}

// The escaped text into out; false when the text holds what XML 1.0 cannot
// carry.
bool Escape(const char* text, size_t length, std::string& out) {
  out.clear();
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const auto* end = p + length;
  while (p != end) {
    const unsigned char c = *p;
    if (c >= 0x80) {
      const size_t n = CharLength(p, static_cast<size_t>(end - p));
      if (n == 0) return false;
      out.append(reinterpret_cast<const char*>(p), n);
      p += n;
      continue;
    }
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '\r':
        out += "&#13;";
        break;
      case '\t':
      case '\n':
        out += static_cast<char>(c);
        break;
      default:
        if (c < 0x20) return false;
        out += static_cast<char>(c);
        break;
    }
    ++p;
  }
  return true;
}

}  // namespace

bool IsXmlElementName(const std::string& name) {
  return !name.empty() && name.find('\0') == std::string::npos &&
         xmlValidateNCName(Xml(name.c_str()), 0) == 0;
}

XmlWriter::XmlWriter(int fd) : fd_(fd) {
  internal::RouteXmlErrors();
  out_ = xmlOutputBufferCreateIO(&XmlWriter::writeOut, nullptr, this, nullptr);
  if (out_ == nullptr) return;
  // The writer owns the buffer from here on (also when it fails).
  writer_ = xmlNewTextWriter(out_);
  if (writer_ == nullptr) {
    xmlOutputBufferClose(out_);
    return;
  }
  ok = xmlTextWriterStartDocument(writer_, nullptr, nullptr, nullptr) >= 0;
}

XmlWriter::~XmlWriter() {
  if (writer_ == nullptr) return;
  holdFrom_ = kNoRecord;
  if (ok && !finished_) xmlTextWriterEndDocument(writer_);
  xmlFreeTextWriter(writer_);
}

int XmlWriter::writeOut(void* self, const char* buffer, int len) {
  auto* w = static_cast<XmlWriter*>(self);
  if (w->writeFailed_) return -1;
  w->pending_.append(buffer, static_cast<size_t>(len));
  w->delivered_ += static_cast<uint64_t>(len);
  // The bytes of the record under way stay pending; those before it go out
  // once there are enough of them (at once when no record is under way).
  const uint64_t start = w->delivered_ - w->pending_.size();
  size_t done = w->pending_.size();
  if (w->holdFrom_ != kNoRecord) {
    done = w->holdFrom_ > start ? std::min<size_t>(done, w->holdFrom_ - start) : 0;
    if (done < kPendingLimit) return len;
  }
  return w->writeDescriptor(done) ? len : -1;
}

bool XmlWriter::writeDescriptor(size_t n) {
  size_t done = 0;
  while (done < n) {
    const ssize_t k = ::write(fd_, pending_.data() + done, n - done);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      writeFailed_ = true;
      return false;
    }
    done += static_cast<size_t>(k);
  }
  pending_.erase(0, n);
  return true;
}

void XmlWriter::BeginRecord() {
  // The enclosing element's start tag, when nothing followed it yet, is
  // closed first: its '>' stays, whatever becomes of the record.
  if (startedDepth_ == depth_) {
    xmlTextWriterWriteRawLen(writer_, Xml(""), 0);
    startedDepth_ = -1;
  }
  holdFrom_ = delivered_ + xmlOutputBufferGetSize(out_);
  recordDepth_ = depth_;
}

void XmlWriter::DropRecord() {
  // The record's elements are closed and taken back with the rest of it.
  while (depth_ > recordDepth_ && EndElement()) {
  }
  xmlTextWriterFlush(writer_);
  const uint64_t start = delivered_ - pending_.size();
  if (holdFrom_ != kNoRecord && holdFrom_ >= start) {
    pending_.resize(holdFrom_ - start);
    delivered_ = holdFrom_;
  }
  holdFrom_ = kNoRecord;
}

bool XmlWriter::StartElement(const char* name) {
  if (xmlTextWriterStartElement(writer_, Xml(name)) < 0) return false;
  startedDepth_ = ++depth_;
  return true;
}

bool XmlWriter::EndElement() {
  if (xmlTextWriterEndElement(writer_) < 0) return false;
  --depth_;
  return true;
}

bool XmlWriter::WriteString(const char* text, unsigned long length) {
  if (!Escape(text, length, escaped_)) {
    failReason = DescribeTextFault({text, length}, true);
    return false;
  }
  if (escaped_.size() > static_cast<size_t>(INT32_MAX)) {
    failReason = "the text is longer than " + std::to_string(INT32_MAX) + " bytes escaped";
    return false;
  }
  return xmlTextWriterWriteRawLen(writer_, Xml(escaped_.data()),
                                  static_cast<int>(escaped_.size())) >= 0;
}

bool XmlWriter::Finish() {
  finished_ = true;
  holdFrom_ = kNoRecord;
  return ok && xmlTextWriterEndDocument(writer_) >= 0 && xmlTextWriterFlush(writer_) >= 0 &&
         !writeFailed_;
}

}  // namespace kiv

// kiv::XmlWriter: kiv::XmlWriterBase over the libxml2 text writer, writing
// one document to a descriptor (standard output by default) through an
// output buffer of its own: the descriptor is never reopened by path, so a
// file opened for append or at an offset is written where it stands. Bytes
// of a record under way are held back until it is whole (written once 64 KiB
// of whole records are pending, and at the end).
//
// Text is checked and escaped here: '<', '>' and '&' as entities, CR as a
// character reference (so that it survives parsing); bytes XML 1.0 cannot
// carry (controls other than tab, LF and CR; invalid UTF-8, U+FFFE, U+FFFF)
// fail the write and nothing of the text is written; failReason tells why.
//
// Element names are written as given: callers check them with
// IsXmlElementName first. libxml2's messages go to the logger.
//
// Owns the libxml2 writer and its output buffer; writes the descriptor,
// never closes it. One thread.
#pragma once

#include <string>

#include "common/runtime/io/non_copyable.h"
#include "common/types/xml/xml_io.h"

struct _xmlTextWriter;
struct _xmlOutputBuffer;

namespace kiv {

// An XML name without a colon (a name every reader takes as it is).
bool IsXmlElementName(const std::string& name);

class XmlWriter : public XmlWriterBase, private NonCopyable {
 public:
  // Creates the writer and starts the document (the XML declaration);
  // `ok` is false when either failed.
  explicit XmlWriter(int fd = 1);
  // Without Finish: closes the elements still open and ends the document as
  // far as the output takes it (a failure end keeps a well-formed prefix).
  ~XmlWriter() override;

  bool StartElement(const char* name) override;
  bool EndElement() override;
  bool WriteString(const char* text, unsigned long length) override;
  using XmlWriterBase::WriteString;

  // Ends the document and writes every pending byte to the descriptor;
  // false when libxml2 or a write failed at any point of the run.
  bool Finish();

  // Starts a record: nothing of it reaches the descriptor before the next
  // BeginRecord or the end, so DropRecord can take it back whole (its open
  // elements closed and dropped with it). Call between elements.
  void BeginRecord();
  void DropRecord();

  bool ok = false;
  // Why the last text was refused (empty when libxml2 failed instead).
  std::string failReason;

 private:
  // The output buffer's write callback: all of len bytes taken, or -1.
  static int writeOut(void* self, const char* buffer, int len);
  // Writes the first n pending bytes to the descriptor.
  bool writeDescriptor(size_t n);

  static constexpr uint64_t kNoRecord = static_cast<uint64_t>(-1);
  static constexpr size_t kPendingLimit = 65536;  // whole records written at once

  _xmlTextWriter* writer_ = nullptr;
  _xmlOutputBuffer* out_ = nullptr;  // owned by writer_
  int fd_;
  bool writeFailed_ = false;
  bool finished_ = false;
  std::string escaped_;            // the escaped form of the text being written
  std::string pending_;            // bytes taken from libxml2, not yet written
  uint64_t delivered_ = 0;         // bytes taken from libxml2 in all
  uint64_t holdFrom_ = kNoRecord;  // where the record under way starts
  int depth_ = 0;                  // elements open
  int recordDepth_ = 0;            // elements open when the record started
  int startedDepth_ = -1;          // depth of the element started last
};

}  // namespace kiv

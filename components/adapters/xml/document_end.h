// kiv::XmlDocumentEnd: finds, byte by byte over the blocks of an XML input,
// where the document element ends, so that the parser is given the document
// and nothing after it; what follows is checked here: only white space,
// comments and processing instructions may follow the document element.
//
// It knows just enough markup to count element depth: start, end and
// empty-element tags (quoted attribute values included), comments,
// processing instructions, CDATA sections and the document type with its
// internal subset. It does not check well-formedness; the parser does.
// On the way it notes where the document element and its first children
// begin, and where the latest start tags begin, so that an element the
// reader refuses can be located.
// Only byte encodings in which '<' and '>' are single ASCII bytes are
// scanned (UTF-8, Latin-1, ...); Disable() gives everything to the parser.
//
// Holds its state between blocks; allocates its table of start tags once.
// One thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kiv {

class XmlDocumentEnd {
 public:
  static constexpr size_t kNotFound = static_cast<size_t>(-1);

  XmlDocumentEnd();

  // Scans the next n bytes of the document: the offset just after the
  // document element's end within them, or kNotFound.
  size_t Scan(const char* data, size_t n);

  // Scans the next n bytes after the document element: false at the first
  // byte that is not white space, a comment or a processing instruction
  // (Found() then describes it).
  bool ScanTrailing(const char* data, size_t n);
  // The end of input after the trailing bytes: false when a comment or
  // instruction is left open.
  bool TrailingComplete() const { return state_ == State::Text; }

  // What ScanTrailing stopped at, with its line and column (1-based).
  const std::string& Found() const { return found_; }
  uint64_t Line() const { return line_; }
  uint64_t Column() const { return column_; }

  void Disable() { disabled_ = true; }
  bool Disabled() const { return disabled_; }

  // Where a start tag begins (1-based; line 0 when not met) and its name.
  struct Place {
    std::string name;
    uint64_t line = 0;
    uint64_t column = 0;
  };
  // The document element; its first child; the first child whose name
  // differs from the first child's.
  const Place& DocumentElement() const { return document_; }
  const Place& FirstChild() const { return firstChild_; }
  const Place& OtherChild() const { return otherChild_; }
  // The first node among the document element's children that is no
  // element: a comment, processing instruction or CDATA section (where its
  // '<' stands), or text (its first byte that is not white space).
  const Place& BetweenChildren() const { return between_; }
  // The first comment, processing instruction, CDATA section or entity
  // reference (other than the five predefined ones and character
  // references) deeper in the document element.
  const Place& Inner() const { return inner_; }
  // Where the start tag number `n` (counted from 0 in document order, the
  // document element's first) begins: false when it was not scanned, or so
  // long ago that later ones took its entry (the latest kStartTags are kept).
  bool StartTag(uint64_t n, uint64_t& line, uint64_t& column) const;

 private:
  enum class State : uint8_t {
    Text,         // content, or between markup
    Open,         // after '<'
    Bang,         // after "<!"
    BangDash,     // after "<!-"
    Comment,      // inside a comment
    CommentDash,  // inside a comment, after '-'
    CommentEnd,   // inside a comment, after "--"
    Instruction,  // inside "<?...?>"
    InstructionQ,
    CdataOpen,  // after "<![", before "CDATA["
    Cdata,
    CdataB1,      // after ']'
    CdataB2,      // after "]]"
    Declaration,  // "<!DOCTYPE ...>" outside the internal subset
    Subset,       // inside '[' ... ']'
    StartTag,     // inside a start tag
    StartSlash,   // after '/' inside a start tag
    EndTag,       // inside an end tag
    Reference,    // after '&' in content, before ';'
  };

  // Advances over one byte of the document; true when it ends the document
  // element.
  bool step(char c);
  void count(char c) {
    if (c == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
  }

  // The name of a start tag at depth 0 or 1 ends here.
  void nameEnded();
  // Notes the node at line and column as the first of its kind.
  static void note(Place& place, uint64_t line, uint64_t column) {
    place.line = line;
    place.column = column;
  }
  // The reference ends with ';' here: noted when it is an entity's.
  void referenceEnded();

  // Start tags kept: more than a block of the input holds, so that every
  // one the parser was given and the reader has not passed is there.
  static constexpr uint64_t kStartTags = 1 << 15;
  struct TagStart {
    uint64_t line;
    uint64_t column;
  };

  State state_ = State::Text;
  char quote_ = 0;            // the open quote inside a tag or declaration
  uint8_t cdataMatched_ = 0;  // bytes of "CDATA[" matched
  uint64_t depth_ = 0;
  bool seenElement_ = false;
  bool disabled_ = false;
  uint64_t line_ = 1;
  uint64_t column_ = 1;
  uint64_t markLine_ = 1;  // where the trailing markup being read began
  uint64_t markColumn_ = 1;
  std::string found_;
  uint64_t tagLine_ = 1;  // where the last '<' stands
  uint64_t tagColumn_ = 1;
  bool naming_ = false;  // inside the name of a start tag noted below
  std::string name_;
  Place document_;
  Place firstChild_;
  Place otherChild_;
  Place between_;
  Place inner_;
  char reference_[8];  // the start of the reference's name
  uint8_t referenceLength_ = 0;
  uint64_t referenceLine_ = 0;  // where its '&' stands
  uint64_t referenceColumn_ = 0;
  std::unique_ptr<TagStart[]> tagStarts_;  // start tag n at n % kStartTags
  uint64_t startTags_ = 0;                 // start tags scanned
};

}  // namespace kiv

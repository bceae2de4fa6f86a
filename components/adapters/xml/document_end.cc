/*
 * Runs one state machine over the input a byte at a time and counts element depth until the root
 * closes. Scan feeds it the document; once Scan has found the end, ScanTrailing goes on with the
 * same state, line and column over what follows. step() makes the transitions and, on its way,
 * notes the places that the accessors report. Scan counts a byte before its step and ScanTrailing
 * afterwards, so the two work out where markup starts differently.
 */
#include "components/adapters/xml/document_end.h"

#include <string_view>

namespace kiv {

namespace {

constexpr char kCdata[] = "CDATA[";

bool IsQuote(char c) { return c == '"' || c == '\''; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Longer names are noted cut; the parser refuses names much longer.
constexpr size_t kMaxName = 1024;

}  // namespace

// The entries start uninitialized; StartTag answers only for numbers below startTags_, whose
// entries have been written.
XmlDocumentEnd::XmlDocumentEnd() : tagStarts_(new TagStart[kStartTags]) {}

bool XmlDocumentEnd::StartTag(uint64_t n, uint64_t& line, uint64_t& column) const {
  // The first test keeps the unsigned subtraction from wrapping. With 32770 tags scanned, tag 1 is
  // refused (32769 > 32768) because tag 32769 took its entry, while tag 2 is still held.
  if (n >= startTags_ || startTags_ - n > kStartTags) return false;
  const TagStart& tag = tagStarts_[n % kStartTags];
  line = tag.line;
  column = tag.column;
  return true;
}

// Runs before the tag raises depth_, so depth 0 stands for the root itself. For a root r with
// children a, a and b, it notes r, the first a and b; the second a fills no place.
void XmlDocumentEnd::nameEnded() {
  naming_ = false;
  Place* place = nullptr;
  if (depth_ == 0)
    place = &document_;
  else if (firstChild_.line == 0)
    place = &firstChild_;
  else if (name_ != firstChild_.name)
    place = &otherChild_;
  if (place == nullptr) return;
  place->name = name_;
  place->line = tagLine_;
  place->column = tagColumn_;
}

void XmlDocumentEnd::referenceEnded() {
  state_ = State::Text;
  // The buffer holds 8 bytes and no terminator; a cut name cannot pass for a predefined one, as
  // those have at most 4.
  const std::string_view name(reference_, referenceLength_);
  if (name.empty() || name[0] == '#' || name == "lt" || name == "gt" || name == "amp" ||
      name == "apos" || name == "quot")
    return;
  note(inner_, referenceLine_, referenceColumn_);
}

bool XmlDocumentEnd::step(char c) {
  switch (state_) {
    case State::Text:
      if (c == '<') {
        state_ = State::Open;
        tagLine_ = line_;
        tagColumn_ = column_ - 1;  // counted already
      } else if (depth_ == 1) {
        if (between_.line == 0 && !IsBlank(c)) note(between_, line_, column_ - 1);
      } else if (c == '&' && depth_ > 1 && inner_.line == 0) {
        state_ = State::Reference;
        referenceLength_ = 0;
        referenceLine_ = line_;
        referenceColumn_ = column_ - 1;
      }
      return false;
    case State::Reference:
      if (c == ';') {
        referenceEnded();
      } else if (c == '<') {
        state_ = State::Open;  // not a reference; the parser tells
        tagLine_ = line_;
        tagColumn_ = column_ - 1;
      } else if (IsBlank(c)) {
        state_ = State::Text;
      } else if (referenceLength_ < sizeof reference_) {
        reference_[referenceLength_++] = c;
      }
      return false;
    case State::Open:
      // Markup in the prolog, at depth 0, is not noted.
      if ((c == '!' || c == '?') && depth_ > 0) {
        Place& place = depth_ == 1 ? between_ : inner_;
        if (place.line == 0) note(place, tagLine_, tagColumn_);
      }
      state_ = c == '!'   ? State::Bang
               : c == '?' ? State::Instruction
               : c == '/' ? State::EndTag
                          : State::StartTag;
      quote_ = 0;
      if (state_ != State::StartTag) return false;
      tagStarts_[startTags_++ % kStartTags] = {tagLine_, tagColumn_};
      // Names are collected only while a place is still to be filled; once a second child name is
      // known, later tags skip this.
      if (depth_ == 0 ? document_.line == 0 : depth_ == 1 && otherChild_.line == 0) {
        naming_ = true;
        name_.assign(1, c);
      }
      return false;
    case State::Bang:
      if (c == '-') {
        state_ = State::BangDash;
      } else if (c == '[') {
        state_ = State::CdataOpen;
        cdataMatched_ = 0;
      } else {
        state_ = State::Declaration;
      }
      return false;
    case State::BangDash:
      state_ = c == '-' ? State::Comment : State::Declaration;
      return false;
    case State::Comment:
      if (c == '-') state_ = State::CommentDash;
      return false;
    case State::CommentDash:
      state_ = c == '-' ? State::CommentEnd : State::Comment;
      return false;
    // A further dash keeps the two-dash state, so a comment closed by three dashes and '>' still
    // ends.
    case State::CommentEnd:
      if (c == '>')
        state_ = State::Text;
      else if (c != '-')
        state_ = State::Comment;
      return false;
    case State::Instruction:
      if (c == '?') state_ = State::InstructionQ;
      return false;
    case State::InstructionQ:
      if (c == '>')
        state_ = State::Text;
      else if (c != '?')
        state_ = State::Instruction;
      return false;
    case State::CdataOpen:
      if (c != kCdata[cdataMatched_]) {
        state_ = State::Text;  // not markup the parser will take
      } else if (++cdataMatched_ == sizeof(kCdata) - 1) {
        state_ = State::Cdata;
      }
      return false;
    case State::Cdata:
      if (c == ']') state_ = State::CdataB1;
      return false;
    case State::CdataB1:
      state_ = c == ']' ? State::CdataB2 : State::Cdata;
      return false;
    case State::CdataB2:
      if (c == '>')
        state_ = State::Text;
      else if (c != ']')
        state_ = State::Cdata;
      return false;
    // A '>' inside quotes or inside the internal subset does not end the declaration; the ']' that
    // closes the subset leads back here first.
    case State::Declaration:
    case State::Subset:
      if (quote_ != 0) {
        if (c == quote_) quote_ = 0;
      } else if (IsQuote(c)) {
        quote_ = c;
      } else if (state_ == State::Subset) {
        if (c == ']') state_ = State::Declaration;
      } else if (c == '[') {
        state_ = State::Subset;
      } else if (c == '>') {
        state_ = State::Text;
      }
      return false;
    case State::StartSlash:
      if (c == '>') {
        state_ = State::Text;
        seenElement_ = true;
        return depth_ == 0;
      }
      state_ = State::StartTag;
      [[fallthrough]];
    case State::StartTag:
      if (naming_) {
        if (!IsBlank(c) && c != '/' && c != '>') {
          if (name_.size() < kMaxName) name_ += c;
          return false;
        }
        // The byte that ended the name still goes through the tests below, as it may be the slash
        // or '>'.
        nameEnded();
      }
      if (quote_ != 0) {
        if (c == quote_) quote_ = 0;
      } else if (IsQuote(c)) {
        quote_ = c;
      } else if (c == '/') {
        state_ = State::StartSlash;
      } else if (c == '>') {
        state_ = State::Text;
        seenElement_ = true;
        ++depth_;
      }
      return false;
    case State::EndTag:
      if (c != '>') return false;
      state_ = State::Text;
      // The guard keeps a stray end tag from wrapping the unsigned depth, and seenElement_ keeps
      // one before the root from passing for the end.
      if (depth_ > 0) --depth_;
      return depth_ == 0 && seenElement_;
  }
  return false;
}

size_t XmlDocumentEnd::Scan(const char* data, size_t n) {
  if (disabled_) return kNotFound;
  for (size_t i = 0; i < n; ++i) {
    // Content inside the records (values): only '<' and '&' take a step.
    if (state_ == State::Text && depth_ > 1) {
      while (i < n && data[i] != '<' && data[i] != '&') count(data[i++]);
      if (i == n) break;
    }
    count(data[i]);
    // The offset is one past the final '>': an empty root of 4 bytes at the block's start gives 4.
    if (step(data[i])) return i + 1;
  }
  return kNotFound;
}

bool XmlDocumentEnd::ScanTrailing(const char* data, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const char c = data[i];
    bool bad = false;
    switch (state_) {
      case State::Text:
        if (c == '<') {
          found_.assign(1, c);
          markLine_ = line_;
          markColumn_ = column_;
          state_ = State::Open;
        } else if (!IsBlank(c)) {
          found_.assign(1, c);
          markLine_ = line_;
          markColumn_ = column_;
          bad = true;
        }
        break;
      case State::Open:
        found_ += c;
        if (c == '!')
          state_ = State::Bang;
        else if (c == '?')
          state_ = State::Instruction;
        else
          bad = true;
        break;
      case State::Bang:
      case State::BangDash:
        found_ += c;
        // Only the two dashes of a comment are accepted here, so a document type or CDATA section
        // is refused.
        if (c != '-')
          bad = true;
        else
          state_ = state_ == State::Bang ? State::BangDash : State::Comment;
        break;
      default:
        // The result can be ignored: the states that end an element are not reached from here.
        step(c);  // inside a comment or an instruction
        break;
    }
    if (bad) {
      // The offending text, from its start up to the line end or 40 bytes.
      for (size_t j = i + 1; j < n && found_.size() < 40; ++j) {
        if (data[j] == '\n' || data[j] == '\r') break;
        found_ += data[j];
      }
      // Line and Column now report the start of the refused markup instead of the byte where it
      // was recognized.
      line_ = markLine_;
      column_ = markColumn_;
      return false;
    }
    count(c);
  }
  return true;
}

}  // namespace kiv

/*
 * Tokenizes JSON with a state machine and builds record and field reads on top of it. Next
 * combines the state with the coming character, passes over commas and colons by itself and stops
 * after one token, leaving its type in kind and its content in key, text, boolean, integer or
 * number. StartRecord restarts the machine for each top-level value or steps through one top-level
 * array. The field reads each begin with a Next, so callers must ask for tokens in the order of
 * the text. The first error puts the machine in a state it does not leave.
 */
#include "common/runtime/io/json_reader.h"

#include <rapidjson/error/en.h>
#include <rapidjson/writer.h>

#include <clocale>
#include <cmath>
#include <cstdlib>

#include "common/runtime/io/json_double.h"
#include "common/runtime/io/utf8_scan.h"

namespace kiv {

namespace {

// rapidjson::ParseErrorCode values used here.
enum : int {
  kDocumentEmpty = 1,
  kRootNotSingular = 2,
  kValueInvalid = 3,
  kMissName = 4,
  kMissColon = 5,
  kMissCommaOrCurly = 6,
  kMissCommaOrSquare = 7,
  kBadHex = 8,
  kBadSurrogate = 9,
  kBadEscape = 10,
  kMissQuote = 11,
  kBadEncoding = 12,
  kNumberTooBig = 13,
  kMissFraction = 14,
  kMissExponent = 15,
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Expects a code point that is no surrogate; parseString refuses those first. For example 0x20AC
// takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The character a one-letter escape stands for; 0 when the letter is none.
char Unescape(char e) {
  // 0 can mean "none" because no one-letter escape yields a 0 byte. The letter u also lands there,
  // and parseString handles it separately.
  switch (e) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return 0;
  }
}

locale_t CLocale() {
  // Made once and kept for the life of the process. With it strtod_l expects a '.' as the decimal
  // point whatever locale the program has set.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  return c;
}

// Sink of rapidjson::Writer appending to a string.
struct StringSink {
  using Ch = char;
  std::string& out;
  void Put(char c) { out.push_back(c); }
  void Flush() {}
};

}  // namespace

JsonReader::JsonReader(JsonInput& input, bool matchByName, bool tolerateMissing, bool skipUnknown)
    : matchByName(matchByName),
      tolerateMissing(tolerateMissing),
      skipUnknown(skipUnknown),
      input_(input) {}

const char* JsonReader::ErrorText(int code) {
  // The cast works because the constants above carry rapidjson's own numbers; a changed value
  // would pick the wrong text.
  return rapidjson::GetParseError_En(static_cast<rapidjson::ParseErrorCode>(code));
}

const char* JsonReader::TokenText() const {
  switch (kind) {
    case OBJECT_START:
      return "an object";
    case OBJECT_END:
      return "the end of an object";
    case KEY:
      return "a member name";
    case NULL_VALUE:
      return "null";
    case BOOL:
      return boolean ? "true" : "false";
    case INT:
    case DOUBLE:
      return "a number";
    case STRING:
      return "a string";
    case ARRAY_START:
      return "an array";
    case ARRAY_END:
      return "the end of an array";
    default:
      return "nothing";
  }
}

bool JsonReader::fail(int code, size_t offset) {
  // Only the first error is recorded, so a later failure cannot hide the original code and offset.
  // The constant false lets callers fail and return in one statement.
  if (state_ != State::Error) {
    errorCode_ = code;
    errorOffset_ = offset;
    state_ = State::Error;
  }
  kind = NONE;
  return false;
}

// Serves both an end of input and punctuation where a value is due. Text that stops after {"a" is
// in MemberKey and gives kMissColon; the default covers the states that wait for a value inside a
// container.
int JsonReader::stateErrorCode() const {
  switch (state_) {
    case State::Start: return kDocumentEmpty;
    case State::Finish: return kRootNotSingular;
    case State::ObjectInitial:
    case State::MemberDelimiter: return kMissName;
    case State::MemberKey: return kMissColon;
    case State::MemberValue: return kMissCommaOrCurly;
    case State::Element: return kMissCommaOrSquare;
    default: return kValueInvalid;
  }
}

void JsonReader::skipWhiteSpace() {
  for (;;) {
    const char c = input_.peek();
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
    input_.take();
  }
}

void JsonReader::valueDone() {
  // The stack tells where the finished value sits: in nothing, in an object or in an array. A
  // closing container must therefore be popped before this runs, as close does.
  if (stack_.empty()) {
    state_ = State::Finish;
  } else {
    state_ = stack_.back() == 'o' ? State::MemberValue : State::Element;
  }
}

void JsonReader::delimiter(State next) {
  input_.take();
  skipWhiteSpace();
  state_ = next;
}

bool JsonReader::open(Kind k, char container, State next) {
  input_.take();
  skipWhiteSpace();
  stack_.push_back(container);
  state_ = next;
  kind = k;
  return true;
}

bool JsonReader::close(Kind k) {
  input_.take();
  skipWhiteSpace();
  stack_.pop_back();
  valueDone();
  kind = k;
  return true;
}

// Loops again only after a delimiter, which is no token. {"a":1} gives OBJECT_START, KEY, INT and
// OBJECT_END in four calls, the colon being passed at the start of the third.
bool JsonReader::Next() {
  kind = NONE;
  for (;;) {
    if (state_ == State::Error) return false;
    // White space needs no handling here, since tokens and delimiters take what follows them and
    // StartRecord takes what leads the text. Running out of input is an error at this point; a
    // clean end is recognised by StartRecord and endOfArray.
    if (input_.atEnd()) return failHere(stateErrorCode());
    const char c = input_.peek();
    switch (state_) {
      case State::ObjectInitial:
      case State::MemberDelimiter:
        if (c == '"') {
          if (!parseString(key)) return false;
          state_ = State::MemberKey;
          kind = KEY;
          return true;
        }
        // A brace may close the object right after it opened but not after a comma, so {"a":1,}
        // fails with kMissName.
        if (c == '}' && state_ == State::ObjectInitial) return close(OBJECT_END);
        return failHere(kMissName);
      case State::MemberKey:
        if (c != ':') return failHere(kMissColon);
        delimiter(State::KeyValueDelimiter);
        continue;
      case State::MemberValue:
        if (c == ',') {
          delimiter(State::MemberDelimiter);
          continue;
        }
        if (c == '}') return close(OBJECT_END);
        return failHere(kMissCommaOrCurly);
      case State::Element:
        if (c == ',') {
          delimiter(State::ElementDelimiter);
          continue;
        }
        if (c == ']') return close(ARRAY_END);
        return failHere(kMissCommaOrSquare);
      case State::Finish:
        // The top-level value is complete, and only StartRecord can move on to another one.
        return failHere(kRootNotSingular);
      case State::ArrayInitial:
        // Only an array just opened may close here. In [1,] the bracket reaches value() instead
        // and gives kValueInvalid.
        if (c == ']') return close(ARRAY_END);
        return value();
      default:  // Start, KeyValueDelimiter, ElementDelimiter
        return value();
    }
  }
}

bool JsonReader::value() {
  const char c = input_.peek();
  switch (c) {
    case '{': return open(OBJECT_START, 'o', State::ObjectInitial);
    case '[': return open(ARRAY_START, 'a', State::ArrayInitial);
    case '}':
    case ']':
    case ':':
    case ',': return failHere(stateErrorCode());
    case '"':
      if (!parseString(text)) return false;
      kind = STRING;
      break;
    case 'n':
      if (!parseLiteral("ull", NULL_VALUE, false)) return false;
      break;
    case 't':
      if (!parseLiteral("rue", BOOL, true)) return false;
      break;
    case 'f':
      if (!parseLiteral("alse", BOOL, false)) return false;
      break;
    default:
      // Everything else is tried as a number, so a stray letter is refused there with
      // kValueInvalid at its own offset.
      if (!parseNumber()) return false;
      break;
  }
  skipWhiteSpace();
  valueDone();
  return true;
}

bool JsonReader::parseLiteral(const char* rest, Kind k, bool b) {
  input_.take();
  for (const char* p = rest; *p != '\0'; ++p) {
    // The offset is that of the first wrong character: for nulx starting at 0 it is 3. Trailing
    // characters are not checked, so the x of nullx is met by the next call.
    if (input_.atEnd() || input_.peek() != *p) return failHere(kValueInvalid);
    input_.take();
  }
  kind = k;
  boolean = b;
  return true;
}

bool JsonReader::parseHex4(unsigned& codepoint, size_t escapeOffset) {
  codepoint = 0;
  for (int i = 0; i < 4; ++i) {
    // The end of input reads as 0, which is no hex digit and so ends in the same error. The offset
    // reported is that of the escape's backslash, not of the bad digit.
    const char c = input_.atEnd() ? '\0' : input_.peek();
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else {
      return fail(kBadHex, escapeOffset);
    }
    codepoint = codepoint << 4 | digit;
    input_.take();
  }
  return true;
}

bool JsonReader::parseString(std::string& out) {
  out.clear();
  input_.take();  // the opening quote
  for (;;) {
    // Takes runs of ordinary characters in bulk. It also returns false when the current block is
    // used up; atEnd below then loads the next one.
    if (input_.takePlain(out)) continue;
    if (input_.atEnd()) return failHere(kMissQuote);
    const char c = input_.peek();
    if (c == '"') {
      input_.take();
      skipWhiteSpace();
      return true;
    }
    if (c == '\\') {
      // Noted before the backslash is taken, and used for every error in this escape, including
      // those in the second half of a surrogate pair.
      const size_t escapeOffset = input_.tell();
      input_.take();
      const char e = input_.atEnd() ? '\0' : input_.peek();
      if (const char u = Unescape(e); u != 0) {
        input_.take();
        out.push_back(u);
        continue;
      }
      if (e != 'u') return fail(kBadEscape, escapeOffset);
      input_.take();
      unsigned cp;
      if (!parseHex4(cp, escapeOffset)) return false;
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        if (input_.atEnd() || input_.peek() != '\\') return fail(kBadSurrogate, escapeOffset);
        input_.take();
        if (input_.atEnd() || input_.peek() != 'u') return fail(kBadSurrogate, escapeOffset);
        input_.take();
        unsigned low;
        if (!parseHex4(low, escapeOffset)) return false;
        if (low < 0xDC00 || low > 0xDFFF) return fail(kBadSurrogate, escapeOffset);
        // Each half carries ten bits: D83D and DE00 leave 0x3D and 0x200, which join to 0xF600 and
        // become 0x1F600 with the offset added.
        cp = (((cp - 0xD800) << 10) | (low - 0xDC00)) + 0x10000;
      } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
        // A lone low surrogate has no UTF-8 form.
        return fail(kBadSurrogate, escapeOffset);
      }
      AppendUtf8(out, cp);
      continue;
    }
    // Plain characters of the next block, or a sequence across blocks.
    if (static_cast<unsigned char>(c) >= 0x80) {
      if (!takeUtf8(out)) return false;
      continue;
    }
    // Nothing is taken here: the character is the first of a freshly loaded block, and takePlain
    // picks it up on the next turn.
    if (static_cast<unsigned char>(c) >= 0x20) continue;
    // A control character (a 0 byte included).
    return failHere(c == '\0' ? kMissQuote : kBadEscape);
  }
}

bool JsonReader::takeUtf8(std::string& out) {
  const size_t start = input_.tell();
  const Utf8Lead lead = Utf8LeadOf(static_cast<unsigned char>(input_.peek()));
  if (lead.length == 0) return fail(kBadEncoding, start);
  out.push_back(input_.take());
  for (unsigned i = 1; i < lead.length; ++i) {
    const auto b = static_cast<unsigned char>(input_.atEnd() ? '\0' : input_.peek());
    // The lead byte narrows the range of the second byte only; later ones may be anything from
    // 0x80 to 0xBF. Bytes that fitted before the failure stay in out and count in tell.
    if (b < (i == 1 ? lead.low : 0x80) || b > (i == 1 ? lead.high : 0xBF))
      return fail(kBadEncoding, start);
    out.push_back(input_.take());
  }
  return true;
}

// Copies the characters into number_ while checking the grammar, because the input may replace its
// block midway, and converts them only once the number is complete.
bool JsonReader::parseNumber() {
  const size_t start = input_.tell();
  number_.clear();
  auto peekDigit = [this] { return !input_.atEnd() && IsDigit(input_.peek()); };
  const bool minus = input_.peek() == '-';
  if (minus) number_.push_back(input_.take());
  if (!peekDigit()) return failHere(kValueInvalid);
  bool plain = true;
  // A leading 0 ends the integer part, so 012 yields the token 0 and the 1 is left for the next
  // call to refuse.
  if (input_.peek() == '0') {
    number_.push_back(input_.take());
  } else {
    while (peekDigit()) number_.push_back(input_.take());
  }
  if (!input_.atEnd() && input_.peek() == '.') {
    plain = false;
    number_.push_back(input_.take());
    if (!peekDigit()) return failHere(kMissFraction);
    while (peekDigit()) number_.push_back(input_.take());
  }
  if (!input_.atEnd() && (input_.peek() == 'e' || input_.peek() == 'E')) {
    plain = false;
    number_.push_back(input_.take());
    if (!input_.atEnd() && (input_.peek() == '+' || input_.peek() == '-'))
      number_.push_back(input_.take());
    if (!peekDigit()) return failHere(kMissExponent);
    while (peekDigit()) number_.push_back(input_.take());
  }
  const size_t digits = number_.size() - (minus ? 1 : 0);
  // UINT64_MAX has 20 digits, and as leading zeros are ruled out, a longer number cannot fit. Any
  // 20 digits fit in 128 bits, so the sum cannot overflow before it is compared.
  if (plain && digits <= 20) {
    unsigned __int128 magnitude = 0;
    for (size_t i = minus ? 1 : 0; i < number_.size(); ++i)
      magnitude = magnitude * 10 + static_cast<unsigned>(number_[i] - '0');
    // The negative side reaches one further than a signed maximum: -9223372036854775808 is an INT,
    // while -9223372036854775809 falls through to the double conversion.
    const unsigned __int128 limit =
        minus ? (static_cast<unsigned __int128>(1) << 63) : static_cast<unsigned __int128>(UINT64_MAX);
    if (magnitude <= limit) {
      integer = minus ? -static_cast<__int128>(magnitude) : static_cast<__int128>(magnitude);
      kind = INT;
      return true;
    }
  }
  number = strtod_l(number_.c_str(), nullptr, CLocale());
  // 1e400 is refused, with the offset of its first character although the input is already past
  // it. A number too small for a double is not an error.
  if (std::isinf(number)) return fail(kNumberTooBig, start);
  kind = DOUBLE;
  return true;
}

bool JsonReader::endOfArray() {
  // close has already taken the white space after the bracket, so anything left is a second
  // top-level value. Both outcomes return false; ended_ tells the clean one apart.
  if (!input_.atEnd()) return failHere(kRootNotSingular);
  ended_ = true;
  return false;
}

// The previous record must have been read through its closing brace; otherwise what remains of it
// is taken for the next value.
bool JsonReader::StartRecord() {
  if (state_ == State::Error || ended_) return false;
  if (inArray_) {
    // Next passes the comma between elements itself, and the array's bracket stays on the stack
    // from one record to the next.
    if (!Next()) return false;
    if (kind == ARRAY_END) return endOfArray();
    return kind == OBJECT_START;
  }
  // A new top-level value: the parser starts afresh.
  const bool first = !started_;
  started_ = true;
  if (first) skipWhiteSpace();
  // The last value left the machine in Finish, where Next would fail. This reset is what allows
  // {"a":1} {"a":2} to be read as two records.
  state_ = State::Start;
  stack_.clear();
  if (input_.atEnd()) {
    ended_ = true;
    return false;
  }
  if (!Next()) return false;
  // Only the first top-level value may be an array of records. A later one leaves kind at
  // ARRAY_START and returns false without an error code.
  if (first && kind == ARRAY_START) {
    inArray_ = true;
    if (!Next()) return false;
    if (kind == ARRAY_END) return endOfArray();
  }
  return kind == OBJECT_START;
}

// The token is taken even when it does not match, so a false result with kind KEY means the record
// had another member.
bool JsonReader::EndRecord() { return Next() && kind == OBJECT_END; }

// At the end of an object this returns false with kind OBJECT_END. The brace is then already
// taken, so a loop over the members must not call EndRecord after it.
bool JsonReader::ReadKey() { return Next() && kind == KEY; }

bool JsonReader::ReadInt(const __int128*& value) {
  if (!Next()) return false;
  switch (kind) {
    case INT:
      // The pointer leads to the reader's own member, so the value has to be copied before the
      // next token is read. On a false return the pointer is not set.
      value = &integer;
      return true;
    case BOOL:
      integer = boolean ? 1 : 0;
      value = &integer;
      return true;
    case NULL_VALUE:
      value = nullptr;
      return true;
    default:
      return false;
  }
}

bool JsonReader::ReadDouble(const double*& value) {
  if (!Next()) return false;
  switch (kind) {
    case DOUBLE:
      value = &number;
      return true;
    case INT:
      // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
      number = static_cast<double>(integer);
      value = &number;
      return true;
    case NULL_VALUE:
      value = nullptr;
      return true;
    default:
      return false;
  }
}

bool JsonReader::ReadString(const std::string*& value) {
  if (!Next()) return false;
  switch (kind) {
    case STRING:
      value = &text;
      return true;
    case NULL_VALUE:
      value = nullptr;
      return true;
    case OBJECT_START:
    case ARRAY_START:
      // Next overwrites key with the nested member names, so a caller that still needs the outer
      // key must copy it before this read.
      if (!writeNested()) return false;
      value = &text;
      return true;
    default:
      return false;
  }
}

// Replays the tokens through a rapidjson writer, so the result is equivalent JSON rather than the
// source characters: { "a" : [1, 2] } becomes {"a":[1,2]}.
bool JsonReader::writeNested() {
  nested_.clear();
  StringSink sink{nested_};
  rapidjson::Writer<StringSink> writer(sink);
  if (kind == OBJECT_START) {
    writer.StartObject();
  } else {
    writer.StartArray();
  }
  // Starts at 1 for the container whose opening token the caller has read; its own closing token
  // brings the depth to 0.
  for (size_t depth = 1; depth != 0;) {
    if (!Next()) return false;
    switch (kind) {
      case OBJECT_START:
        writer.StartObject();
        ++depth;
        break;
      case ARRAY_START:
        writer.StartArray();
        ++depth;
        break;
      case OBJECT_END:
        writer.EndObject();
        --depth;
        break;
      case ARRAY_END:
        writer.EndArray();
        --depth;
        break;
      case KEY:
        writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
        break;
      case STRING:
        writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
        break;
      case NULL_VALUE:
        writer.Null();
        break;
      case BOOL:
        writer.Bool(boolean);
        break;
      case INT:
        // parseNumber keeps integers within -2^63 to 2^64-1, so splitting by sign makes one of the
        // two 64-bit casts exact.
        if (integer < 0) {
          writer.Int64(static_cast<int64_t>(integer));
        } else {
          writer.Uint64(static_cast<uint64_t>(integer));
        }
        break;
      default:
        WriteJsonDouble(writer, number);
        break;
    }
  }
  // The output is built in nested_ because Next reuses text for each nested string. Swapping hands
  // it over without a copy and keeps both buffers' capacity.
  text.swap(nested_);
  kind = STRING;
  return true;
}

bool JsonReader::StartObject(bool& isNull) {
  if (!Next()) return false;
  // Null counts as success, but no members and no closing token follow it, so callers must check
  // isNull before reading on.
  isNull = kind == NULL_VALUE;
  return isNull || kind == OBJECT_START;
}

bool JsonReader::StartArray(bool& isNull) {
  if (!Next()) return false;
  isNull = kind == NULL_VALUE;
  return isNull || kind == ARRAY_START;
}

// Call it where a value is due, as a key or closing token would be taken just the same. Skipped
// content still goes through Next, so a syntax error inside it is reported.
bool JsonReader::Skip() {
  if (!Next()) return false;
  if (kind != OBJECT_START && kind != ARRAY_START) return true;
  for (size_t depth = 1; depth != 0;) {
    if (!Next()) return false;
    if (kind == OBJECT_START || kind == ARRAY_START) ++depth;
    if (kind == OBJECT_END || kind == ARRAY_END) --depth;
  }
  return true;
}

}  // namespace kiv

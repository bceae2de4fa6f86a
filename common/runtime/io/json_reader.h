// kiv::JsonReader: a pull reader of JSON records over a kiv::JsonInput. It
// hands out one record (a top-level object, or an object element of one
// top-level array) at a time and, inside it, one token at a time.
//
// The tokenizer follows rapidjson's iterative parser: the same states and
// nesting stack, and at each state the error code that parser gives there
// (rapidjson::ParseErrorCode values; texts by ErrorText). tell() of the input
// counts the characters of the tokens taken and the white space after them;
// the offending character of a parse error is not taken. After an error every
// call answers false and the code and offset stay.
//
// Numbers: without fraction or exponent and within -2^63..2^64-1 an integer
// token (held as a signed 128-bit value); any other number a double token,
// converted with correct rounding (strtod in the C locale). Strings are
// unescaped into the current token's text; a \u escape of a lone surrogate is
// an error. The text is UTF-8: bytes that are not (a stray continuation byte,
// an overlong form, a surrogate, a code point above U+10FFFF, a sequence cut
// short) in any string or key, skipped ones included, are the error "Invalid
// encoding in string." with the offset of the sequence's first byte; tell()
// is then past those of its bytes that fit. The end of input is the end of
// the file: a 0 byte is a character like any other (and so a parse error
// wherever it stands).
//
// The three settings are carried for the field types' readers of nested
// values; the reader does not use them. The current token (kind, key, values)
// stays readable after every call until the next one. Borrows its input; one
// thread at a time; the reader allocates nothing in steady state beyond the
// growth of its text buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/runtime/io/json_io.h"
#include "common/runtime/io/non_copyable.h"

namespace kiv {

class JsonReader : private NonCopyable {
 public:
  // Token kinds.
  enum Kind : int {
    NONE = -1,  // no token (before the first, or after an error)
    OBJECT_START = 0,
    OBJECT_END = 1,
    KEY = 2,
    NULL_VALUE = 3,
    BOOL = 4,
    INT = 5,
    DOUBLE = 6,
    STRING = 7,
    ARRAY_START = 8,
    ARRAY_END = 9,
  };

  JsonReader(JsonInput& input, bool matchByName, bool tolerateMissing, bool skipUnknown);

  // Positions on the next record's opening brace. False at the end of the
  // records (RecordsEnded()), on a parse error (ErrorCode()), and when the
  // next top-level value or array element is not an object (neither).
  bool StartRecord();
  // The next token is the record's closing brace.
  bool EndRecord();
  // The next token is a key, held in `key`.
  bool ReadKey();
  // The next value: an integer (a boolean as 1 or 0); null gives a null
  // pointer. False for any other token.
  bool ReadInt(const __int128*& value);
  // The next value: a double or an integer converted; null gives a null
  // pointer. False for any other token (booleans too).
  bool ReadDouble(const double*& value);
  // The next value: a string's text, or a nested object or array written back
  // as compact JSON; null gives a null pointer. False for numbers, booleans
  // and keys.
  bool ReadString(const std::string*& value);
  // The next value opens an object (array), or is null (isNull).
  bool StartObject(bool& isNull);
  bool StartArray(bool& isNull);
  // Skips the next value with everything nested in it.
  bool Skip();

  // Takes one token; false on a parse error (or after one).
  bool Next();

  // The records ended cleanly: the end of input, or the closing bracket of
  // the top-level array followed only by white space.
  bool RecordsEnded() const { return ended_; }
  // rapidjson::ParseErrorCode of the parse error; 0 when there is none.
  int ErrorCode() const { return errorCode_; }
  size_t ErrorOffset() const { return errorOffset_; }
  // rapidjson's English text of an error code.
  static const char* ErrorText(int code);
  // What the current token is, for messages ("an array", "a number", "true").
  const char* TokenText() const;

  JsonInput& GetInput() const { return input_; }

  const bool matchByName;
  const bool tolerateMissing;
  const bool skipUnknown;

  // The current token.
  int kind = NONE;
  std::string key;
  bool boolean = false;
  __int128 integer = 0;
  double number = 0;
  std::string text;

 private:
  enum class State {
    Start,
    Finish,
    ObjectInitial,
    MemberKey,
    KeyValueDelimiter,
    MemberValue,
    MemberDelimiter,
    ArrayInitial,
    Element,
    ElementDelimiter,
    Error,
  };

  bool fail(int code, size_t offset);
  bool failHere(int code) { return fail(code, input_.tell()); }
  // The code rapidjson gives for an unexpected token in the current state.
  int stateErrorCode() const;
  void skipWhiteSpace();
  // A value begins at the current character.
  bool value();
  void valueDone();
  // Takes a ',' or ':' (no token of its own) and moves to `next`.
  void delimiter(State next);
  bool open(Kind k, char container, State next);
  bool close(Kind k);
  bool parseString(std::string& out);
  bool parseHex4(unsigned& codepoint, size_t escapeOffset);
  // Takes one UTF-8 sequence of two to four bytes into out, or fails with
  // the offset of its first byte at the first byte that breaks it.
  bool takeUtf8(std::string& out);
  bool parseLiteral(const char* rest, Kind k, bool b);
  bool parseNumber();
  bool endOfArray();
  // Reads the rest of the nested value just opened and writes it as compact
  // JSON into `text`.
  bool writeNested();

  JsonInput& input_;
  bool started_ = false;
  bool inArray_ = false;
  bool ended_ = false;
  State state_ = State::Start;
  std::vector<char> stack_;  // 'o' object, 'a' array
  int errorCode_ = 0;
  size_t errorOffset_ = 0;
  std::string nested_;  // re-serialised nested value
  std::string number_;  // characters of the current number
};

}  // namespace kiv

// Record input interfaces. kiv::IDataInput is the byte source every field type
// reads from: text tokens, binary values, UTF-8 characters. Each operation
// sets and returns the read status: 0 read, 1 clean end of input before the
// first byte of the item, 2 error (short item, read error, bad separator).
// An input is read by one thread at a time; it never opens or closes files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kiv {

// Access to the bytes an input keeps for the debug dump of a failed record.
class IInputDebugDump {
 public:
  virtual ~IInputDebugDump() = default;
  // Marks the start of the next record.
  virtual void BeginRecordDebugDump() = 0;
  // The kept bytes; an empty view with a null pointer when none are kept.
  // Valid until the next operation on the input.
  virtual std::string_view GetDebugDump() const = 0;
};

class IDataInput : public IInputDebugDump {
 public:
  static constexpr char _BOM[3] = {'\xEF', '\xBB', '\xBF'};

  // n bytes into dst.
  virtual const int& Read(void* dst, size_t n) = 0;
  virtual const int& ReadChar(char& c) = 0;
  // One UTF-8 character (length from the lead byte only) into dst, which has
  // room for 4 bytes; length receives its byte count.
  virtual const int& ReadUTF8Char(char* dst, size_t& length) = 0;
  virtual const int& Skip(size_t n) = 0;
  // The next byte without consuming it; returns the status of the look
  // without changing the held status.
  virtual int Peek(char& c) = 0;
  // Appends the bytes before the first c to out and consumes that c (0). At
  // the end of input or on a read error the bytes read so far stay appended
  // and the status is that of ReadChar there. Same result as ReadChar in a
  // loop; inputs with a block buffer override it to scan the block.
  virtual const int& ReadCharsUntil(char c, std::string& out) {
    char x;
    while (ReadChar(x) == 0) {
      if (x == c) break;
      out.push_back(x);
    }
    return status;
  }

  const int& GetStatus() const { return status; }
  // Bytes consumed so far, a skipped byte-order mark included.
  uint64_t GetPosition() const { return position; }
  bool GetSkipBom() const { return skipBom; }

  // Byte length of a UTF-8 character from its lead byte.
  static size_t UTF8Length(unsigned char lead) {
    return lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  }

 protected:
  explicit IDataInput(bool skipByteOrderMark) : skipBom(skipByteOrderMark) {}

  bool skipBom;
  int status = 0;
  uint64_t position = 0;
};

}  // namespace kiv

// IP address value types kiv::ipv4addr and kiv::ipv6addr. Plain values, no
// shared state, usable from any thread. Octets and groups are held in address
// order (the first first in memory); as a number the first octet or group is
// the most significant part. The text constructors are lenient (unreadable
// parts become 0, nothing is reported); from_string is the strict parser.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

namespace kiv {

class ipv4addr {
 public:
  ipv4addr() = default;
  explicit ipv4addr(uint32_t number);
  ipv4addr(uint8_t a, uint8_t b, uint8_t c, uint8_t d) : octets{a, b, c, d} {}
  explicit ipv4addr(const char* text);
  explicit ipv4addr(const std::string& text);

  static std::optional<ipv4addr> from_string(const char* text);
  static std::optional<ipv4addr> from_string(const std::string& text);

  uint32_t to_uint32() const;
  std::string to_string() const;

  friend bool operator==(const ipv4addr&, const ipv4addr&) = default;

  uint8_t octets[4] = {0, 0, 0, 0};
};

class ipv6addr {
 public:
  // 1 (compressed) selects the compressed text form, any other value the
  // normalized form.
  enum format : int { normalized = 0, compressed = 1 };

  ipv6addr() = default;
  explicit ipv6addr(unsigned __int128 number);
  ipv6addr(uint16_t g0, uint16_t g1, uint16_t g2, uint16_t g3, uint16_t g4, uint16_t g5, uint16_t g6,
           uint16_t g7)
      : groups{g0, g1, g2, g3, g4, g5, g6, g7} {}
  explicit ipv6addr(const char* text);
  explicit ipv6addr(const std::string& text);

  static std::optional<ipv6addr> from_string(const char* text);
  static std::optional<ipv6addr> from_string(const std::string& text);

  unsigned __int128 to_uint128() const;
  std::string to_string_normalized() const;  // 8 x 4 lower-case hex digits, 39 chars
  std::string to_string_compressed() const;  // longest zero run (>= 2 groups) as "::"
  std::string to_string(format f) const;

  friend bool operator==(const ipv6addr&, const ipv6addr&) = default;

  uint16_t groups[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

// Writes value as exactly four lower-case hexadecimal digits at first; the
// range must hold four characters (else errc::value_too_large, nothing written).
std::to_chars_result to_chars_padded(char* first, char* last, uint16_t value);

}  // namespace kiv

/*
 * Converts IP addresses between numbers and text, and rewrites IPv6 text in normalized or
 * compressed form, on nullable pointers. Each function hands internal::pointer_form a lambda that
 * builds an ipv4addr or ipv6addr and reads it back in the wanted shape. Null arguments are left to
 * pointer_form and malformed text to the address constructors, so neither is tested here.
 */
#include "common/functions/pointer_form.h"
#include "common/functions/random_ip.h"

namespace kiv {

std::string* ipv4_to_str(const unsigned int* address) {
  return internal::pointer_form<std::string>(
      address, [](unsigned int n) { return ipv4addr(n).to_string(); });
}

std::string* ipv6_to_str(const unsigned __int128* address, ipv6addr::format format) {
  return internal::pointer_form<std::string>(
      address, [format](unsigned __int128 n) { return ipv6addr(n).to_string(format); });
}

std::string* ipv6_normalize(const std::string* text) {
  return internal::pointer_form<std::string>(
      text, [](const std::string& s) { return ipv6addr(s).to_string(ipv6addr::normalized); });
}

std::string* ipv6_compress(const std::string* text) {
  return internal::pointer_form<std::string>(
      text, [](const std::string& s) { return ipv6addr(s).to_string(ipv6addr::compressed); });
}

unsigned int* str_to_ipv4(const std::string* text) {
  return internal::pointer_form<unsigned int>(
      text, [](const std::string& s) { return ipv4addr(s).to_uint32(); });
}

unsigned __int128* str_to_ipv6(const std::string* text) {
  return internal::pointer_form<unsigned __int128>(
      text, [](const std::string& s) { return ipv6addr(s).to_uint128(); });
}

}  // namespace kiv

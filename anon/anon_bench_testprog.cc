// Timing driver for bench/anon_benchmark.sh (not a test):
//   anon_bench COUNT   anonymize_iban on COUNT German IBANs in each mode and
//                      the byte-string class form on COUNT 20-byte texts,
//                      one line "<name> <seconds> <count>" each.
// The salt is whatever KIV_ANON_SALT_PATH names.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "anon/anonymize.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned long count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  kiv::Salt::Instance();
  std::size_t sink = 0;
  const std::pair<const char*, kiv::iban_anon> modes[] = {
      {"iban_all", kiv::iban_anon::all},
      {"iban_keep_country", kiv::iban_anon::keep_country},
      {"iban_keep_bank", kiv::iban_anon::keep_bank}};
  char text[40];
  for (auto [name, mode] : modes) {
    std::string buffer;
    buffer.reserve(64);
    const auto start = std::chrono::steady_clock::now();
    for (unsigned long i = 0; i < count; ++i) {
      std::snprintf(text, sizeof text, "DE00%08lu%010lu", 37040044 + i % 1000, i * 7919);
      buffer.assign(text);
      buffer = kiv::anonymize_iban(std::move(buffer), mode, kiv::iban_form::electronic);
      sink += static_cast<unsigned char>(buffer[5]);
    }
    std::printf("%s %.6f %lu\n", name, Seconds(start), count);
  }
  std::string input = "Customer 0000000000!";
  const auto start = std::chrono::steady_clock::now();
  for (unsigned long i = 0; i < count; ++i) {
    std::snprintf(input.data() + 9, 11, "%010lu", i % 10000000000);
    input[19] = '!';
    sink += static_cast<unsigned char>(kiv::anonymize(input, "", true)[3]);
  }
  std::printf("class_form %.6f %lu\n", Seconds(start), count);
  return sink == 42 ? 1 : 0;
}

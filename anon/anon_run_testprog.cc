// Test helper: anonymises a fixed table of values and the IBANs read from
// standard input (one per line) in the three modes, one result per line.
// Arguments: "boot" or "noboot" (whether kiv::Boot runs first), then
// optionally "inline" (the program reads kiv::Salt::Instance() itself first)
// or "retry <path>" (a failed salt load, then KIV_ANON_SALT_PATH=<path>).
// A thrown error is logged as FAIL and ends the run with status 20.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "anon/anonymize.h"
#include "common/runtime/boot.h"
#include "common/runtime/errors.h"

namespace {

void PrintTable() {
  std::printf("N|%d|%ld|%lu|%u\n", kiv::anonymize<int>(12345, -1000, 1000),
              kiv::anonymize<long>(-77, 10, 19), kiv::anonymize<unsigned long>(5, 0, ~0UL),
              static_cast<unsigned>(kiv::anonymize_uniq<unsigned char>(200)));
  std::printf("N|%s\n", kiv::anonymize(kiv::decimal("1234.5678", 4), kiv::decimal("-10.5", 1),
                                       kiv::decimal("99999.99", 2))
                            .to_string()
                            .c_str());
  std::printf(
      "D|%s|%s\n",
      kiv::anonymize(kiv::date("2001-05-17"), kiv::date("2000-01-01"), kiv::date("2000-12-31"))
          .to_string()
          .c_str(),
      kiv::anonymize(kiv::timestamp("2020-02-29 13:14:15.123456789"), 1000, 30, 30, 12, 5, 3, 2)
          .to_string()
          .c_str());
  std::printf("S|%s|%s\n", kiv::anonymize(std::string("Jane Doe"), 5, 20).c_str(),
              kiv::anonymize(std::string("AB-12 cd"), "", true).c_str());
  std::string line;
  while (std::getline(std::cin, line))
    for (auto mode : {kiv::iban_anon::all, kiv::iban_anon::keep_country, kiv::iban_anon::keep_bank})
      std::printf("I|%s\n", kiv::anonymize_iban(line, mode, kiv::iban_form::electronic).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc > 1 && std::strcmp(argv[1], "boot") == 0) kiv::Boot("anon_run");
    if (argc > 2 && std::strcmp(argv[2], "inline") == 0) kiv::Salt::Instance();
    if (argc > 3 && std::strcmp(argv[2], "retry") == 0) {
      try {
        kiv::Salt::Instance();
      } catch (const kiv::__detail::user_space_error& e) {
        std::printf("first: %s\n", e.what());
        std::fflush(stdout);
      }
      setenv("KIV_ANON_SALT_PATH", argv[3], 1);
    }
    PrintTable();
  } catch (...) {
    kiv::internal::LogCurrentException();
    return kiv::kFailureStatus;
  }
  return 0;
}

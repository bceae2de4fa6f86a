// The country table of IBAN anonymisation. Internal to libkivanon; the tests
// read it to check it against their own copy.
#pragma once

#include <cstdint>

#include "anon/anonymize.h"

namespace kiv::internal {

struct IbanLayout {
  char code[3];
  std::uint8_t length;        // IBAN length: code, check digits and BBAN
  std::uint8_t bankSegments;  // leading segments kept by keep_bank
  std::uint8_t segmentCount;
  IbanSegment segments[6];     // in position order, covering 4 .. length - 1
  std::uint8_t fixedPosition;  // first position of fixedText
  const char* fixedText;       // "" when the country fixes no characters
  const char* checkDigits;     // "" when the country has no fixed check digits
};

// The 77 countries in the order of kiv::iban_countries.
extern const IbanLayout ibanLayouts[77];

}  // namespace kiv::internal

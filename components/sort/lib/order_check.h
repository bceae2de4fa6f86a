// The order check of kiv_sort (option check): copies the records of an
// input to an output while each orders at or after the one before it by the
// sort keys, and fails at the first record that does not. The caller owns
// the definition (prepared, key directions applied), the input, the output
// and the progress counter. Single-threaded.
#pragma once

#include <string>
#include <vector>

#include "common/definitions/type_traits_parser.h"
#include "common/runtime/io/file_input.h"
#include "common/runtime/io/file_output.h"
#include "common/runtime/logger.h"
#include "common/types/classes/type_traits.h"

namespace kiv {

struct OrderCheckSettings {
  bool textInput = false;
  bool textOutput = false;
  bool ignoreCase = false;
  bool debug = false;     // debug mode: output-error check before every write
  std::string debugFile;  // debug-dump path on a read failure (empty: none)
};

// True when the whole input was read in order and copied. False after one
// FAIL line: a read failure (debug dump written), a record out of order
// ("Input records aren't sorted according to key: '%s' (record no. %lu).";
// the records before it were written) or an output failure. `records`
// counts the records written and is observed by `stats` (may be null).
bool CheckSortOrder(const TypeTraitsCollection& fields,
                    const std::vector<TypeTraitsParser::Key>& keys, IFileInput& input,
                    IFileOutput& output, const OrderCheckSettings& settings,
                    unsigned long& records, IntervalStats* stats);

}  // namespace kiv

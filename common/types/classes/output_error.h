// Output-error finding of debug mode: before a record is written, the field
// types collect into a kiv::OutputErrorContext what the output cannot hold (a
// NULL in a field that is not nullable, in object mode; a NULL without a null
// token in text output), and each finding is logged as one DEBUG line on
// standard error. The check only reads; it never changes or stops the output.
// A context belongs to the calling thread and lives for one check.
#pragma once

#include <cstdint>
#include <vector>

#include "common/types/classes/type_traits.h"

namespace kiv {

struct OutputErrorData {
  static constexpr int32_t NULL_IN_NOT_NULLABLE = 0;
  static constexpr int32_t MISSING_NULL_TOKEN = 1;

  int32_t kind = 0;
  const TypeTraits* field = nullptr;  // not owned
  std::vector<unsigned long> path;    // vector indexes when found
};

struct OutputErrorContext {
  OutputErrorContext() = default;
  explicit OutputErrorContext(bool textOutput) : textOutput(textOutput) {}

  bool textOutput = false;                // the record goes to text output
  std::vector<unsigned long> path;        // indexes of the vectors being visited
  std::vector<OutputErrorData> errors;    // in the order found
};

// "<program>|<seconds>|DEBUG|null check|<message>|<full name>" on stderr,
// whatever the log level; nothing for an unknown kind.
void LogOutputError(const OutputErrorData& error);
void LogOutputErrors(const std::vector<OutputErrorData>& errors);

// Each runs the checks and logs what it found.
void FindAndLogOutputErrors(const TypeTraits& field, OutputErrorContext&& ctx);
void FindAndLogOutputErrors(const TypeTraitsCollection& fields, OutputErrorContext&& ctx);

}  // namespace kiv

// The classification of JSON strings while a sample is read: the type that
// ClassifyString(text, false) gives, taken from the text's form where the form
// decides it, so that the strptime and time-zone parses run only for the rest:
// - a decimal number (the chain's first test, whatever the patterns);
// - under the default patterns: an ISO date, date and time (blank-separated:
//   datetime; T-separated: timestamp, local or with a "Z" or "+hh:mm" offset)
//   and time of day, each with fixed-width fields inside the ranges that every
//   detector before it and its own accept (a day that the month lacks, a
//   leap second, an hour 24 or any other form goes to the chain).
// A date or datetime text of which the read drops the end carries it as the
// chain's result does. The chain's results for short texts are kept by their
// bytes, since values such as codes and names repeat.
//
// Contract: reads the patterns of g_InferenceSettings when made; they must
// not change while it is used. Nothing is allocated per text once the chain's
// result for it is kept. One thread.
#pragma once

#include <cstddef>
#include <vector>

#include "tools/inference/lib/inferred_type.h"

namespace kiv {

class StringClassifier {
 public:
  StringClassifier();

  // The type of the text of length bytes (a NUL follows them; the chain reads
  // up to the first NUL). Valid until the next call.
  const InferredType& Classify(const char* text, size_t length);

 private:
  static constexpr size_t kText = 32;  // the longest text kept
  static constexpr size_t kSlots = 4096;
  struct Slot {
    size_t length = kText + 1;  // empty
    char text[kText];
    InferredType type;
  };

  const InferredType* byForm(const char* s, size_t n);
  Slot& slotOf(const char* s, size_t length);

  bool defaultPatterns_;
  const InferredType date_{DateKind{}}, dateTime_{DateTimeKind{}};
  const InferredType timeStamp_{TimeStampKind{false}}, localTimeStamp_{TimeStampKind{true}};
  const InferredType time_{TimeKind{}}, timeNano_{TimeNanoKind{}};
  InferredType fraction_{DateTimeKind{}};  // a datetime with a fraction, dropped by its read
  InferredType offset_{TimeStampKind{}};   // a timestamp with an offset other than 0
  InferredType decimal_{InferredDecimal{}};
  InferredType other_;  // of a text too long to keep
  std::vector<Slot> slots_;
};

}  // namespace kiv

// Reading sample JSON for the definition inference: a sequence of top-level
// objects, or one top-level array of objects, read with rapidjson's SAX reader
// in iterative, stop-when-done mode (no document, constant C++ stack). Each
// value is merged into the accumulated struct of all top-level objects as it
// is read; nothing else of the input is kept, and once the member names and
// kinds are known nothing is allocated per object.
//
// Contract: Read is called once. It returns an empty optional when the input
// ended cleanly (only white space left, or after a top-level array), else the
// failure message: a JSON syntax error, truncated text, a string that is not
// UTF-8 or an unusable number ("Error reading JSON: '%s' (offset %lu)."), a
// value that is not an object,
// nesting deeper than 1000 levels, a read error of the FILE, or the
// ValueError message of a merge. Reads the process-wide g_InferenceSettings.
// The FILE stays owned by the caller. One thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "tools/inference/lib/inferred_type.h"

namespace kiv {

// A top-level member named after a member that comes later in the
// definition (the first-seen order of the names): the first one seen, the
// member before it and the object (counted from 1).
struct MemberOrderBreak {
  std::string member;
  std::string after;
  uint64_t object = 0;
};

class JsonSampleReader {
 public:
  static constexpr unsigned kMaxDepth = 1000;
  static constexpr size_t kBufferSize = 65536;

  // onObject runs after each top-level object was merged (the progress tick).
  JsonSampleReader(FILE* file, std::function<void()> onObject);

  std::optional<std::string> Read();

  // The accumulated struct of all top-level objects (no member sequences).
  const InferredStruct& Result() const { return result_; }
  uint64_t Objects() const { return objects_; }
  const std::optional<MemberOrderBreak>& OrderBreak() const { return orderBreak_; }

 private:
  FILE* file_;
  std::function<void()> onObject_;
  InferredStruct result_;
  uint64_t objects_ = 0;
  std::optional<MemberOrderBreak> orderBreak_;
};

}  // namespace kiv

// kiv::ReadContext: the problem record of one JSON or ASN.1 record read. The
// field types fill it when a value cannot be read (status 2, the field, an
// optional problem kind) and return; the reading component implements Report
// and prints the problem. Owned by the component, used by one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/runtime/io/non_copyable.h"

namespace kiv {

class TypeTraits;

class ReadContext : private NonCopyable {
 public:
  // Problem kinds; no kind means the value could not be read as its type.
  static constexpr int32_t UNRECOGNIZED_FIELD = 0;
  static constexpr int32_t NO_DATA = 1;
  static constexpr int32_t NULL_TO_NOT_NULLABLE = 2;
  static constexpr int32_t SKIP_FAILED = 3;
  static constexpr int32_t MISSING_CHOICE = 4;

  explicit ReadContext(uint64_t& recordCounter) : recordCounter(recordCounter) {}
  virtual ~ReadContext() = default;

  // Writes one log line at the level (0 INFO ... 5 SUCC) about `name` and
  // the problem kind. The base writes nothing.
  virtual void Report(int32_t level, const std::string& name, int32_t problem) {}

  // Records a failure of `failed` (status 2, empty name and message).
  void Fail(const TypeTraits* failed, std::optional<int32_t> kind = std::nullopt) {
    status = 2;
    field = failed;
    fieldName.clear();
    problem = kind;
    message.clear();
  }

  uint64_t& recordCounter;
  int32_t status = 0;
  const TypeTraits* field = nullptr;
  std::string fieldName;           // what failed when there is no field
  std::optional<int32_t> problem;  // problem kind
  std::string message;             // detail text
  std::vector<unsigned long> path; // indexes of the open vectors, outermost first
};

}  // namespace kiv

// Column type tests of delimited sample data: each test looks at one column
// of the split sample rows and returns the field type of its kind, or a null
// pointer when the column is not of that kind. A column is accepted when
// every value that is not the null token passes and at least one does.
//
// Contract: pure functions (the regular expressions are compiled once per
// process); no logging. The caller runs them in the order timestamp,
// datetime, date, time, time_ns, interval, interval_ns, int, long, int128,
// decimal, float, double: later tests accept much of what earlier ones do.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/types/classes/type_traits.h"

namespace kiv {

using SampleRows = std::vector<std::vector<std::string>>;
using NullText = std::optional<std::string>;

std::unique_ptr<TypeTraits> DetectTimestampColumn(const SampleRows& rows, size_t column,
                                                  const std::vector<std::string>& formats,
                                                  const NullText& null, const std::string& name);
std::unique_ptr<TypeTraits> DetectDateTimeColumn(const SampleRows& rows, size_t column,
                                                 const std::vector<std::string>& formats,
                                                 const NullText& null, const std::string& name);
std::unique_ptr<TypeTraits> DetectDateColumn(const SampleRows& rows, size_t column,
                                             const std::vector<std::string>& formats,
                                             const NullText& null, const std::string& name);
std::unique_ptr<TypeTraits> DetectTimeColumn(const SampleRows& rows, size_t column,
                                             const std::vector<std::string>& formats,
                                             const NullText& null, const std::string& name);
std::unique_ptr<TypeTraits> DetectTimeNsColumn(const SampleRows& rows, size_t column,
                                               const std::vector<std::string>& formats,
                                               const NullText& null, const std::string& name);
// Interval texts are accepted only when nothing follows the seconds (a
// fraction makes the column interval_ns).
std::unique_ptr<TypeTraits> DetectIntervalColumn(const SampleRows& rows, size_t column,
                                                 const NullText& null, const std::string& name);
std::unique_ptr<TypeTraits> DetectIntervalNsColumn(const SampleRows& rows, size_t column,
                                                   const NullText& null, const std::string& name);
std::unique_ptr<TypeTraits> DetectIntColumn(const SampleRows& rows, size_t column,
                                            const NullText& null, const std::string& name);
std::unique_ptr<TypeTraits> DetectLongColumn(const SampleRows& rows, size_t column,
                                             const NullText& null, const std::string& name);
std::unique_ptr<TypeTraits> DetectInt128Column(const SampleRows& rows, size_t column,
                                               const NullText& null, const std::string& name);
std::unique_ptr<TypeTraits> DetectDecimalColumn(const SampleRows& rows, size_t column,
                                                const NullText& null, const std::string& name);
// "float" when the most significant digits of a value are at most 6, else
// "double" when at most 15; values "^-?(\d*)(\.?)(\d*)$" with a digit.
std::unique_ptr<TypeTraits> DetectFloatingPointColumn(const SampleRows& rows, size_t column,
                                                      const NullText& null,
                                                      const std::string& name);

}  // namespace kiv

// The FAIL line of a record held as objects that could not be written
// (kiv::ObjectRecord::Write): the output failure, or "Field writing failed:
// '%s' (record no. %lu), NULL in non-nullable field." / "..., value out of
// range.". Returns false so that callers can `return Report...(...)`.
#pragma once

#include <string_view>

#include "common/records/object_record.h"

namespace kiv {

bool ReportObjectWriteFailure(const ObjectRecord& record, const ObjectWriteError& error,
                              unsigned long recordNo,
                              std::string_view outputName = "standard output");

}  // namespace kiv

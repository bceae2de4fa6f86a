// The WARNING of a text read that ignored the rest of a token: the lenient
// conversions (integers, float and double, date, datetime, the intervals, and
// the white space at the end that the time and timestamp patterns skip) read
// only the front of a token, and the field keeps the first such token whose
// rest is more than blanks (TypeTraits::noteDroppedText). The record loop
// that read the record reports it with the record's number, once per field
// and run:
//   Field 'n' (record no. 3): "0.25" read as 0; the rest of the token ('.25')
//   was ignored.
// A rest that ends with the CR of a CR LF line end adds "; CR LF line ends
// need --text-input-dos-eol". Programs that count records per input name the
// input: "Field 'n' (input no. 2, record no. 3): ..."; a side of a join goes
// in front: "(left) Field 'n' ...". kiv_read_xml and kiv_read_json report
// the element texts and JSON strings of their values the same way, without
// the line-end hint.
//
// Contract: the fields are the top-level fields the record was read into;
// only those marked (droppedTextPending) cost more than a flag test. One
// thread per field, as the fields themselves.
#pragma once

#include <string>
#include <string_view>

#include "common/types/classes/type_traits.h"

namespace kiv {

// The WARNING of every field under `field` (itself, members, elements) that
// keeps a dropped text; clears the marks.
void ReportDroppedText(TypeTraits& field, unsigned long recordNo, unsigned long inputNo = 0,
                       std::string_view side = {});

// The same for one top-level field when it is marked.
inline void ReportDroppedTextOf(TypeTraits& field, unsigned long recordNo,
                                unsigned long inputNo = 0, std::string_view side = {}) {
  if (field.droppedTextPending) [[unlikely]]
    ReportDroppedText(field, recordNo, inputNo, side);
}

// The same for every top-level field of a record.
inline void ReportDroppedText(const TypeTraitsCollection& fields, unsigned long recordNo,
                              unsigned long inputNo = 0) {
  for (const auto& field : fields) ReportDroppedTextOf(*field, recordNo, inputNo);
}

// The message of one dropped text (without the log line frame).
std::string DroppedTextMessage(const TypeTraits& field, unsigned long recordNo,
                               unsigned long inputNo = 0, std::string_view side = {});

}  // namespace kiv

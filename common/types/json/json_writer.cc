/*
 * Turns a text that Key or String refused into failReason, testing its length before its bytes.
 */
#include "common/types/json/json_writer.h"

#include "common/runtime/text_fault.h"

namespace kiv {

void JsonWriter::refuse(std::string_view text) {
  failReason = text.size() > kMaxLength
                   ? "the text is longer than " + std::to_string(kMaxLength) + " bytes"
                   : DescribeTextFault(text, false);
}

}  // namespace kiv

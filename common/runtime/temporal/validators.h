// kiv::is_valid_*: whether a text converts to a value of a scalar type.
//
// Contract: each validator uses exactly the reader of the conversion, so a
// text is valid exactly when the conversion succeeds (date and datetime keep
// strptime's prefix matching; timestamp, time and time_ns use the strict
// parse of the time-zone library; intervals the fixed sscanf form). A null
// text pointer is valid; a null const char* pattern means the default
// pattern. No state, no output, no exceptions; usable from any thread.
#ifndef KIV_COMMON_RUNTIME_TEMPORAL_VALIDATORS_H_
#define KIV_COMMON_RUNTIME_TEMPORAL_VALIDATORS_H_

#include <string>

namespace kiv {

#define KIV_VALIDATOR_TEXT_ONLY(name)  \
  bool name(const std::string& text); \
  bool name(const std::string* text);

KIV_VALIDATOR_TEXT_ONLY(is_valid_char)
KIV_VALIDATOR_TEXT_ONLY(is_valid_uchar)
KIV_VALIDATOR_TEXT_ONLY(is_valid_short)
KIV_VALIDATOR_TEXT_ONLY(is_valid_ushort)
KIV_VALIDATOR_TEXT_ONLY(is_valid_int)
KIV_VALIDATOR_TEXT_ONLY(is_valid_uint)
KIV_VALIDATOR_TEXT_ONLY(is_valid_long)
KIV_VALIDATOR_TEXT_ONLY(is_valid_ulong)
KIV_VALIDATOR_TEXT_ONLY(is_valid_int128)
KIV_VALIDATOR_TEXT_ONLY(is_valid_uint128)
KIV_VALIDATOR_TEXT_ONLY(is_valid_float)
KIV_VALIDATOR_TEXT_ONLY(is_valid_double)

#define KIV_VALIDATOR_TEMPORAL(name)                                 \
  bool name(const char* text);                                       \
  bool name(const std::string& text);                                \
  bool name(const std::string* text);                                \
  bool name(const char* text, const char* pattern);                  \
  bool name(const char* text, const std::string& pattern);           \
  bool name(const std::string& text, const char* pattern);           \
  bool name(const std::string& text, const std::string& pattern);    \
  bool name(const std::string* text, const char* pattern);           \
  bool name(const std::string* text, const std::string& pattern);

KIV_VALIDATOR_TEMPORAL(is_valid_date)
KIV_VALIDATOR_TEMPORAL(is_valid_datetime)
KIV_VALIDATOR_TEMPORAL(is_valid_timestamp)
KIV_VALIDATOR_TEMPORAL(is_valid_time)
KIV_VALIDATOR_TEMPORAL(is_valid_time_ns)

bool is_valid_interval(const char* text);
bool is_valid_interval(const std::string& text);
bool is_valid_interval(const std::string* text);
bool is_valid_interval_ns(const char* text);
bool is_valid_interval_ns(const std::string& text);
bool is_valid_interval_ns(const std::string* text);

#undef KIV_VALIDATOR_TEXT_ONLY
#undef KIV_VALIDATOR_TEMPORAL

}  // namespace kiv

#endif  // KIV_COMMON_RUNTIME_TEMPORAL_VALIDATORS_H_

// Validators of the integer and floating-point types.
#include "common/runtime/convert.h"
#include "common/runtime/temporal/validators.h"

namespace kiv {

// Defines two overloads per type. A text is valid exactly when parsing it as T succeeds; the
// parsed value is dropped. In the pointer form null counts as valid, and the short-circuit keeps
// it from being dereferenced.
#define KIV_NUMERIC_VALIDATOR(name, T)                   \
  bool name(const std::string& text) {                   \
    T value;                                             \
    return __detail::convert::parse<T>(text, value);     \
  }                                                      \
  bool name(const std::string* text) { return !text || name(*text); }

// T decides which parser runs, so it must match the type the name promises.
KIV_NUMERIC_VALIDATOR(is_valid_char, signed char)
KIV_NUMERIC_VALIDATOR(is_valid_uchar, unsigned char)
KIV_NUMERIC_VALIDATOR(is_valid_short, short)
KIV_NUMERIC_VALIDATOR(is_valid_ushort, unsigned short)
KIV_NUMERIC_VALIDATOR(is_valid_int, int)
KIV_NUMERIC_VALIDATOR(is_valid_uint, unsigned int)
KIV_NUMERIC_VALIDATOR(is_valid_long, long)
KIV_NUMERIC_VALIDATOR(is_valid_ulong, unsigned long)
KIV_NUMERIC_VALIDATOR(is_valid_int128, __int128)
KIV_NUMERIC_VALIDATOR(is_valid_uint128, unsigned __int128)
KIV_NUMERIC_VALIDATOR(is_valid_float, float)
KIV_NUMERIC_VALIDATOR(is_valid_double, double)
#undef KIV_NUMERIC_VALIDATOR

}  // namespace kiv

// Text output shared by the string, Unicode-string, struct and vector field
// types: a value's bytes (between quote characters with every quote character
// doubled when the field is quoted), the output null token, the print
// separator. Writes straight to the stdio stream; results are true when every
// byte was accepted.
#pragma once

#include <cstdint>
#include <cstdio>

namespace kiv {
class TypeTraits;

namespace internal {

bool PrintText(const TypeTraits& field, FILE* out, const char* data, uint64_t length);
// The output null token in its printed form; nothing when the field has none.
bool PrintNull(TypeTraits& field, FILE* out);
bool PrintSeparator(const TypeTraits& field, FILE* out);
// Value (or the null token for a null data pointer), then the separator.
// Returns 1 on success, 0 on an output error.
int PrintTextValue(TypeTraits& field, FILE* out, const char* data, uint64_t length);

}  // namespace internal
}  // namespace kiv

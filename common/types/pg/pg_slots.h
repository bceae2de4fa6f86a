// The frame of the PostgreSQL binary COPY slots of the field types: one
// field is a big-endian int32 length (-1 = NULL) and that many value bytes.
// Internal to the field-type files that implement them.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "common/runtime/io/data_input.h"
#include "common/runtime/io/file_output.h"
#include "common/types/classes/held_value.h"

namespace kiv::internal {

// The NULL length word.
inline constexpr std::int32_t kPgNull = -1;

// v with its bytes reversed (network order on this little-endian machine).
template <typename U>
U ByteSwap(U v) {
  static_assert(std::is_integral_v<U>);
  if constexpr (sizeof(U) == 1)
    return v;
  else if constexpr (sizeof(U) == 2)
    return static_cast<U>(__builtin_bswap16(static_cast<std::uint16_t>(v)));
  else if constexpr (sizeof(U) == 4)
    return static_cast<U>(__builtin_bswap32(static_cast<std::uint32_t>(v)));
  else
    return static_cast<U>(__builtin_bswap64(static_cast<std::uint64_t>(v)));
}

// Puts an integer in big-endian order.
template <typename U>
void PutBigEndian(BufferedFileOutput& out, U v) {
  out.Put(ByteSwap(v));
}

// Reads a big-endian integer; the input's status (0, 1 or 2).
template <typename U>
int ReadBigEndian(IDataInput& input, U& v) {
  U raw;
  const int r = input.Read(&raw, sizeof raw);
  if (r == 0) v = ByteSwap(raw);
  return r;
}

// What the length word of a field said.
enum class PgTake { Value, Null, Failed };

// Reads the length word into `length` and judges it: Failed with `status`
// set (the input's status; 2 for NULL into a field that is not nullable or a
// length below -1), Null with status 0 and nothing more read, or Value.
template <typename F>
PgTake ReadPgLength(F& f, IDataInput& input, std::int32_t& length) {
  if (const int r = ReadBigEndian(input, length); r != 0) {
    f.status = r;
    return PgTake::Failed;
  }
  if (length == kPgNull) {
    if (!f.nullable) {
      f.status = 2;
      return PgTake::Failed;
    }
    f.status = 0;
    return PgTake::Null;
  }
  if (length < 0) {
    f.status = 2;
    return PgTake::Failed;
  }
  return PgTake::Value;
}

// Slot 79 of a fixed-width value field F whose form is a big-endian integer
// U: the length must be sizeof(U); take(U, F::Storage&) converts, false
// being status 2.
template <typename U, typename F, typename Take>
const int& ReadPgFixed(F& f, IDataInput& input, Take&& take) {
  std::int32_t length;
  switch (ReadPgLength(f, input, length)) {
    case PgTake::Failed:
      return f.status;
    case PgTake::Null:
      f.current = nullptr;
      return f.status;
    case PgTake::Value:
      break;
  }
  U raw;
  if (length != static_cast<std::int32_t>(sizeof(U)) || ReadBigEndian(input, raw) != 0) {
    f.status = 2;
    return f.status;
  }
  typename F::Storage v{};
  const bool converted = take(raw, v);
  return StoreHeldValue(f, converted, v);
}

// Slot 80 of a fixed-width value: NULL or the length and the big-endian U.
template <typename U>
void WritePgFixed(BufferedFileOutput& out, const void* current, U raw) {
  if (current == nullptr) {
    PutBigEndian(out, kPgNull);
    return;
  }
  PutBigEndian(out, static_cast<std::int32_t>(sizeof(U)));
  PutBigEndian(out, raw);
}

// The unsigned integer of F's storage bit pattern (floats included).
template <typename S>
auto BitsOf(const S& v) {
  using U = std::conditional_t<
      sizeof(S) == 1, std::uint8_t,
      std::conditional_t<sizeof(S) == 2, std::uint16_t,
                         std::conditional_t<sizeof(S) == 4, std::uint32_t, std::uint64_t>>>;
  U u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

}  // namespace kiv::internal

// Explicit instantiation of the two PostgreSQL slots of a concrete class
// whose other members are instantiated with the class in its own file.
#define KIV_INSTANTIATE_PG_SLOTS(Class, ...)           \
  template const int& Class::ReadPostgre(IDataInput&); \
  template void Class::WritePostgre(BufferedFileOutput&);

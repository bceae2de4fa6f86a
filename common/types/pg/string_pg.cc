// PostgreSQL binary COPY form of the string field types: a byte string as
// its bytes (string(n) applies its length fit on reading), ustring as UTF-8
// whatever the field encoding. A value is at most 2^31-1 bytes.
#include <cstdint>
#include <string>

#include "common/runtime/utf8.h"
#include "common/types/pg/pg_slots.h"
#include "common/types/classes/string_type_traits.h"
#include "common/types/classes/ustring_type_traits.h"

namespace kiv {

namespace {

constexpr uint64_t kPgMaxBytes = INT32_MAX;

// Reads `length` bytes of a present value into field.token: 0, or 2 when
// the input ends before them. The token grows as the bytes arrive, so a
// corrupt length fails at the end of the input instead of reserving memory.
template <typename F>
int ReadPgBytes(F& field, IDataInput& input, std::int32_t length) {
  constexpr uint64_t kChunk = 1 << 20;
  const uint64_t total = static_cast<uint64_t>(length);
  std::string& token = field.token;
  token.clear();
  for (uint64_t got = 0; got < total;) {
    const uint64_t n = total - got < kChunk ? total - got : kChunk;
    token.resize(got + n);
    if (input.Read(token.data() + got, n) != 0) return 2;
    got += n;
  }
  return 0;
}

void WritePgBytes(BufferedFileOutput& out, const char* data, uint64_t size) {
  if (data == nullptr) {
    internal::PutBigEndian(out, internal::kPgNull);
    return;
  }
  internal::PutBigEndian(out, static_cast<std::int32_t>(size));
  out.Write(data, size);
}

}  // namespace

const int& StringTypeTraits::ReadPostgre(IDataInput& input) {
  std::int32_t length;
  switch (internal::ReadPgLength(*this, input, length)) {
    case internal::PgTake::Failed:
      return status;
    case internal::PgTake::Null:
      setValue(nullptr, 0);
      return status;
    case internal::PgTake::Value:
      break;
  }
  if (ReadPgBytes(*this, input, length) != 0) return status = 2;
  uint64_t fit;
  if (!fitToken(fit)) return status = 2;
  setValue(token.data(), fit);
  return status = 0;
}

void StringTypeTraits::WritePostgre(BufferedFileOutput& out) {
  WritePgBytes(out, value.data, value.size);
}

bool StringTypeTraits::IsPostgreWritable() const { return value.size <= kPgMaxBytes; }

const int& UnicodeStringTypeTraits::ReadPostgre(IDataInput& input) {
  std::int32_t length;
  switch (internal::ReadPgLength(*this, input, length)) {
    case internal::PgTake::Failed:
      return status;
    case internal::PgTake::Null:
      internalMemory.data = nullptr;
      internalMemory.size = 0;
      activateInternalMemory();
      return status;
    case internal::PgTake::Value:
      break;
  }
  if (ReadPgBytes(*this, input, length) != 0) return status = 2;
  return status = takeUtf8(token.data(), length) ? 0 : 2;
}

void UnicodeStringTypeTraits::WritePostgre(BufferedFileOutput& out) {
  updateUnicodeMemory();
  if (unicodeMemory.data == nullptr) {
    WritePgBytes(out, nullptr, 0);
    return;
  }
  const std::string& utf8 = __detail::to_utf8(unicodeMemory.data, unicodeMemory.size);
  WritePgBytes(out, utf8.data(), utf8.size());
}

bool UnicodeStringTypeTraits::IsPostgreWritable() const {
  // A UTF-16 unit takes at most 3 UTF-8 bytes; longer values are measured.
  auto& self = const_cast<UnicodeStringTypeTraits&>(*this);
  self.updateUnicodeMemory();
  if (unicodeMemory.data == nullptr || unicodeMemory.size <= kPgMaxBytes / 3) return true;
  return __detail::to_utf8(unicodeMemory.data, unicodeMemory.size).size() <= kPgMaxBytes;
}

}  // namespace kiv

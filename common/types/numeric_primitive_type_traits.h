// kiv::PrimitiveTypeTraits<S, T> and kiv::ClassTypeTraits<R, T>: the abstract
// bases of the numeric and temporal field types. Both hold one value in its
// record form (the storage type S, or the record class R: a fixed number of
// bytes, copied as they are) plus the pointer `current` (null while the held
// value is NULL), and implement what depends only on that form: Null, IsNull,
// Generate, Dump, the record-memory output check, the binary record stream
// and the comparison functors.
//
// Contract: record memory is read and written byte-wise (no alignment
// assumed). Binary reads report 0 (read), 1 (the input was at its end before
// the field's first byte) or 2 (cut short or failed) in `status`; writes
// return non-zero on success and 0 when the output failed or when a field
// that is not nullable holds NULL. One thread uses a field at a time.
#pragma once

#include <cstring>
#include <new>
#include <string>
#include <typeinfo>

#include "common/runtime/io/data_input.h"
#include "common/runtime/io/file_output.h"
#include "common/types/compare.h"
#include "common/types/type_traits.h"

namespace kiv {
namespace __detail {

// The shared body of PrimitiveTypeTraits and ClassTypeTraits over a record
// form S of sizeof(S) bytes and an object-mode value type T.
template <typename S, typename T>
class ValueTypeTraits : public TypeTraits {
 public:
  using Storage = S;
  using ValueType = T;
  static constexpr unsigned long kWidth = sizeof(S);

  ValueTypeTraits(const std::string& name, const std::string& typeName)
      : TypeTraits(name, typeName) {}
  ValueTypeTraits(const ValueTypeTraits& other)
      : TypeTraits(other), value(other.value), current(other.current ? &value : nullptr) {}

  bool IsKeyCandidate() const override { return true; }
  bool IsTableLookupCandidate() const override { return true; }

  // Sizes only; the concrete classes replace it.
  void Prepare() override {
    TypeTraits::Prepare();
    fixedSize = sizeof(S);
    objectSize = sizeof(T);
  }

  bool MemoryEqual(const TypeTraits& other) const override {
    return dynamic_cast<const ValueTypeTraits*>(&other) != nullptr &&
           TypeTraits::MemoryEqual(other);
  }

  void Null(unsigned long& size, bool withNullFlag) override {
    if (withNullFlag) ++size;
    current = nullptr;
  }

  bool IsNull() const override { return current == nullptr; }

  void Generate(unsigned long& size, bool& nullFlag) override {
    current = &value;
    void* out = &value;
    if (generator) generator->Generate(out);
    if (nullable) {
      if (nullFlag) ++size;
      if (out == nullptr) {
        current = nullptr;
        nullFlag = true;
        return;
      }
    }
    nullFlag = false;
    size += kWidth;
  }

  void Dump(void*& cursor, bool withNullFlag) override {
    auto* p = static_cast<unsigned char*>(cursor);
    if (withNullFlag && nullable) *p++ = current == nullptr ? 1 : 0;
    if (current != nullptr) {
      std::memcpy(p, current, kWidth);
      p += kWidth;
    }
    cursor = p;
  }

  void FindOutputErrors(OutputErrorContext& ctx, const void*& cursor, unsigned long /*size*/,
                        bool withNullFlag) const override {
    if (getDataAndAdvance(cursor, kWidth, withNullFlag) == nullptr) findOutputNullErrors(ctx);
  }

  // Binary record stream: the value bytes as they are, after the flag byte of
  // a nullable field.
  const int& Read(IDataInput& input, unsigned long& size, bool& isNull) override {
    if (isNull && nullable) ++size;
    current = &value;
    switch (readBinary(input, &value, kWidth)) {
      case 0:
        size += kWidth;
        isNull = false;
        return status;
      case 1:
        current = nullptr;
        isNull = true;
        return status;
      default:
        return status;
    }
  }

  const int& ReadFixedSize(IDataInput& input, void*& dst) override {
    switch (readBinary(input, dst, kWidth)) {
      case 0:
        dst = static_cast<char*>(dst) + kWidth;
        break;
      case 1:
        dst = nullptr;
        break;
      default:
        break;
    }
    return status;
  }

  int Write(BufferedFileOutput& out) override { return writeBinary(out, current); }

  int Write(BufferedFileOutput& out, const void*& cursor, unsigned long /*size*/,
            bool withNullFlag) const override {
    return writeBinary(out, getDataAndAdvance(cursor, kWidth, withNullFlag));
  }

  CompareFunctor getLessFunctor(bool ignoreCase) const override {
    return MakeLessFunctor<S>(nullable, orderDirection, ignoreCase);
  }
  CompareFunctor getEqualFunctor(bool ignoreCase) const override {
    return MakeEqualFunctor<S>(nullable, orderDirection, ignoreCase);
  }
  CompareFunctor getCompareFunctor(bool ignoreCase) const override {
    return MakeCompareFunctor<S>(nullable, orderDirection, ignoreCase);
  }
  CompareFunctor getFullCompareFunctor(bool ignoreCase) const override {
    return MakeFullCompareFunctor<S>(nullable, orderDirection, ignoreCase);
  }

  // Generated mapping code and object mode are not provided by these types
  // yet: the writers write nothing, the readers fail with status 2.
  std::string GenerateMappingField(std::ostream&,
                                   std::vector<std::pair<unsigned long, std::string>>&,
                                   bool) const override {
    return {};
  }
  void GenerateMappingTupleElement(std::ostream&, unsigned long) const override {}
  bool IsObjectTriviallyCopyable() const override { return true; }
  void CreateObjects(void* storage, unsigned long n) const override {
    for (unsigned long i = 0; i < n; ++i) new (static_cast<char*>(storage) + i * sizeof(T)) T();
  }
  void DestroyObjects(void* storage, unsigned long n) const override {
    for (unsigned long i = 0; i < n; ++i)
      reinterpret_cast<T*>(static_cast<char*>(storage) + i * sizeof(T))->~T();
  }
  void WriteToObject(ObjectCache&, void*, void*&, const void*&, unsigned long,
                     bool) const override {}
  void ResetObject(ObjectCache&, void*, void*&) const override {}
  int ParseObject(IDataInput&, ObjectCache&, void*, void*&) override { return 2; }
  int PrintObject(FILE*, const void*) override { return 0; }
  int ReadObject(IDataInput&, ObjectCache&, void*, void*&) override { return 2; }
  int WriteObject(BufferedFileOutput&, const void*) const override { return 0; }

  S value{};
  S* current = &value;

 protected:
  // The value at p, read byte-wise.
  static S load(const void* p) {
    S v;
    std::memcpy(static_cast<void*>(&v), p, sizeof(S));
    return v;
  }

  // Reads the flag byte of a nullable field, then w value bytes into dst.
  // Result 0 value read, 1 NULL (status 0 both), 2 failed (status 1 or 2).
  int readBinary(IDataInput& input, void* dst, unsigned long w) {
    if (nullable) {
      bool flagNull;
      if (!readNullFlag(input, flagNull)) return 2;
      if (flagNull) {
        status = 0;
        return 1;
      }
      if (input.Read(dst, w) != 0) {
        status = 2;
        return 2;
      }
    } else if (const int r = input.Read(dst, w); r != 0) {
      status = r;
      return 2;
    }
    status = 0;
    return 0;
  }

  // The flag byte of a nullable field, then the value bytes at data (null =
  // NULL), as they are.
  int writeBinary(BufferedFileOutput& out, const void* data) const {
    switch (writeNullFlag(out, data == nullptr)) {
      case FlagWrite::Failed:
        return 0;
      case FlagWrite::Null:
        return 1;
      case FlagWrite::Value:
        break;
    }
    return out.Put(load(data)) ? 1 : 0;
  }

  // Text frame of Parse: token, null token, conversion by
  // convert(const std::string& token, S& v) -> bool.
  template <typename Convert>
  const int& parseWith(IDataInput& input, unsigned long& size, bool& isNull, Convert&& convert) {
    if (isNull && nullable) ++size;
    current = &value;
    if (const int r = readParseToken(input); r != 0) {
      status = r;
      return status;
    }
    if (isParseTokenNull()) {
      current = nullptr;
      isNull = true;
      status = 0;
      return status;
    }
    S v{};
    if (!convert(token, v)) {
      status = 2;
      return status;
    }
    value = v;
    size += kWidth;
    isNull = false;
    status = 0;
    return status;
  }

  // Text frame of ParseFixedSize: the value goes straight to dst.
  template <typename Convert>
  const int& parseFixedWith(IDataInput& input, void*& dst, Convert&& convert) {
    if (const int r = readParseToken(input); r != 0) {
      status = r;
      return status;
    }
    if (isParseTokenNull()) {
      dst = nullptr;
      status = 0;
      return status;
    }
    S v{};
    if (!convert(token, v)) {
      status = 2;
      return status;
    }
    std::memcpy(dst, static_cast<const void*>(&v), kWidth);
    dst = static_cast<char*>(dst) + kWidth;
    status = 0;
    return status;
  }

  // Print frame: the value text, quoted when the field is quoted, or the
  // output null token; then the print separator.
  int printText(FILE* out, const char* text, size_t length) const {
    return printToken(out, std::string_view(text, length));
  }
  int printNull(FILE* out) { return printNullToken(out); }
};

}  // namespace __detail

// Base of the numeric field types and of date and datetime: S is the storage
// type (the record form), T the object-mode value type.
template <typename S, typename T>
class PrimitiveTypeTraits : public __detail::ValueTypeTraits<S, T> {
 public:
  using __detail::ValueTypeTraits<S, T>::ValueTypeTraits;
};

}  // namespace kiv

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
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "common/runtime/io/data_input.h"
#include "common/runtime/object_cache.h"
#include "common/runtime/io/file_output.h"
#include "common/types/order/compare.h"
#include "common/types/classes/held_value.h"
#include "common/types/classes/mapping_code.h"
#include "common/types/classes/type_traits.h"

namespace kiv {
namespace internal {

// The type name of an object type in generated mapping code.
template <typename T>
const char* MappingTypeName() {
  if constexpr (std::is_same_v<T, signed char>) return "std::int8_t";
  else if constexpr (std::is_same_v<T, unsigned char>) return "std::uint8_t";
  else if constexpr (std::is_same_v<T, short>) return "std::int16_t";
  else if constexpr (std::is_same_v<T, unsigned short>) return "std::uint16_t";
  else if constexpr (std::is_same_v<T, int>) return "std::int32_t";
  else if constexpr (std::is_same_v<T, unsigned int>) return "std::uint32_t";
  else if constexpr (std::is_same_v<T, long>) return "std::int64_t";
  else if constexpr (std::is_same_v<T, unsigned long>) return "std::uint64_t";
  else if constexpr (std::is_same_v<T, __int128>) return "__int128_t";
  else if constexpr (std::is_same_v<T, unsigned __int128>) return "__uint128_t";
  else if constexpr (std::is_same_v<T, float>) return "float";
  else if constexpr (std::is_same_v<T, double>) return "double";
  else if constexpr (std::is_same_v<T, decimal>) return "kiv::decimal";
  else if constexpr (std::is_same_v<T, date>) return "kiv::date";
  else if constexpr (std::is_same_v<T, datetime>) return "kiv::datetime";
  else if constexpr (std::is_same_v<T, time>) return "kiv::time";
  else if constexpr (std::is_same_v<T, time_ns>) return "kiv::time_ns";
  else if constexpr (std::is_same_v<T, interval>) return "kiv::interval";
  else if constexpr (std::is_same_v<T, interval_ns>) return "kiv::interval_ns";
  else return "kiv::timestamp";
}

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
    objectAlignment = alignof(T);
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

  // Generated mapping code: the value type's name (MappingTypeName).
  std::string GenerateMappingField(std::ostream& out,
                                   std::vector<std::pair<unsigned long, std::string>>&,
                                   bool typeOnly) const override {
    return WriteMappingMember(out, MappingTypeName<T>(), name, typeOnly);
  }
  void GenerateMappingTupleElement(std::ostream& out, unsigned long stars) const override {
    WriteMappingTupleElement(out, MappingTypeName<T>(), stars);
  }

  // --- object mode: the object is a T; the record form S and T convert
  // through toObject/fromObject, and the text and binary forms are the
  // class's own Parse, Read, Print and Write.
  bool IsObjectTriviallyCopyable() const override { return true; }
  // Same kind: the same (S, T) instantiation, which is one concrete class.
  bool ObjectComparable(const TypeTraits& other) const override {
    return TypeTraits::ObjectComparable(other) &&
           dynamic_cast<const ValueTypeTraits*>(&other) != nullptr;
  }
  bool ObjectPtrAssignable(const TypeTraits& other) const override {
    return TypeTraits::ObjectPtrAssignable(other) &&
           dynamic_cast<const ValueTypeTraits*>(&other) != nullptr;
  }
  void CreateObjects(void* storage, unsigned long n) const override {
    std::uninitialized_value_construct_n(static_cast<T*>(storage), n);
  }
  void DestroyObjects(void* storage, unsigned long n) const override {
    std::destroy_n(static_cast<T*>(storage), n);
  }
  void ReadFromObject(const void* object, const void*& data, unsigned long& size) override {
    size = kWidth;
    if (object == nullptr) {
      current = nullptr;
      data = nullptr;
      return;
    }
    fromObject(*static_cast<const T*>(object), value);
    current = &value;
    data = &value;
  }
  void WriteToObject(ObjectCache& cache, void* storage, void*& object, const void*& cursor,
                     unsigned long, bool withNullFlag) const override {
    const void* p = getDataAndAdvance(cursor, kWidth, withNullFlag);
    if (p == nullptr) {
      object = nullptr;
      return;
    }
    T* o = take(cache, storage);
    object = o;
    toObject(load(p), *o);
  }
  void ResetObject(ObjectCache& cache, void* storage, void*& object) const override {
    T* o = take(cache, storage);
    object = o;
    resetObject(*o);
  }
  int ParseObject(IDataInput& input, ObjectCache& cache, void* storage, void*& object) override {
    return ReadHeldValue(*this, input, true) != 0 ? status : heldToObject(cache, storage, object);
  }
  int ReadObject(IDataInput& input, ObjectCache& cache, void* storage, void*& object) override {
    return ReadHeldValue(*this, input, false) != 0 ? status : heldToObject(cache, storage, object);
  }
  // A value the record form cannot hold (fromObject false) is a failure (0).
  int PrintObject(FILE* out, const void* object) override {
    S record;
    const void* cursor = nullptr;
    if (object != nullptr) {
      if (!fromObject(*static_cast<const T*>(object), record)) return 0;
      cursor = &record;
    }
    return this->Print(out, cursor, kWidth, false);
  }
  int WriteObject(BufferedFileOutput& out, const void* object) const override {
    S record;
    const void* cursor = nullptr;
    if (object != nullptr) {
      if (!fromObject(*static_cast<const T*>(object), record)) return 0;
      cursor = &record;
    }
    return this->Write(out, cursor, kWidth, false);
  }

  // Conversions of the concrete classes whose record form is not the object
  // itself (S != T); the bodies here are the plain copy of S == T.
  virtual void toObject(const S& record, T& object) const {
    if constexpr (std::is_same_v<S, T>) object = record;
  }
  // The record form of an object; false when the record form cannot hold
  // the value (record then holds it cut to fit).
  virtual bool fromObject(const T& object, S& record) const {
    if constexpr (std::is_same_v<S, T>) record = object;
    return true;
  }
  // The value ResetObject gives.
  virtual void resetObject(T& object) const { object = T(); }

  S value{};
  S* current = &value;

 protected:
  // The value at p, read byte-wise.
  static S load(const void* p) {
    S v;
    std::memcpy(static_cast<void*>(&v), p, sizeof(S));
    return v;
  }

  // Storage, or the next pooled T.
  static T* take(ObjectCache& cache, void* storage) {
    return storage != nullptr ? static_cast<T*>(storage) : cache.Get<T, false>();
  }
  // After a read: the held value into an object, or a null pointer for NULL.
  int heldToObject(ObjectCache& cache, void* storage, void*& object) {
    if (current == nullptr) {
      object = nullptr;
      return status;
    }
    T* o = take(cache, storage);
    object = o;
    toObject(value, *o);
    return status;
  }
  // ReadFromInteger of the integer and floating classes: v converted to S
  // (low bits for the integers, nearest value for float and double).
  template <typename V>
  bool loadInteger(V v, const void*& data, unsigned long& size) {
    value = static_cast<S>(v);
    current = &value;
    data = &value;
    size = kWidth;
    return true;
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
  // convert(const std::string& token, S& v, std::size_t& used) -> bool, which
  // tells how many characters of the token it took; a rest it ignored is
  // noted for the record loop's report (noteDroppedText).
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
    std::size_t used = token.size();
    if (!convert(token, v, used)) {
      status = 2;
      return status;
    }
    if (used != token.size()) [[unlikely]]
      noteDroppedText(token, used, true);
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
    std::size_t used = token.size();
    if (!convert(token, v, used)) {
      status = 2;
      return status;
    }
    if (used != token.size()) [[unlikely]]
      noteDroppedText(token, used, true);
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

}  // namespace internal

// Base of the numeric field types and of date and datetime: S is the storage
// type (the record form), T the object-mode value type.
template <typename S, typename T>
class PrimitiveTypeTraits : public internal::ValueTypeTraits<S, T> {
 public:
  using internal::ValueTypeTraits<S, T>::ValueTypeTraits;
};

}  // namespace kiv

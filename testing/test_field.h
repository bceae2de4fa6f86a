// Test-only field type over a 32-bit int held value, used by the tests of the
// field type base class to drive the shared text, binary, record-memory and
// compare machinery the way a concrete scalar type does. Not part of the
// library (only *_test.cc files include it).
#pragma once

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/runtime/io/data_input.h"
#include "common/runtime/io/file_output.h"
#include "common/types/order/compare.h"
#include "common/types/classes/output_error.h"
#include "common/types/classes/type_traits.h"

namespace kiv::testing {

// Generator of the test field: "value" sets the value written, "null" the
// null probability.
class TestIntGenerator : public Generator {
 public:
  explicit TestIntGenerator(bool nullable) : Generator(nullable) {}
  // A spec without an integer "value" keeps the number set before, 0 at first. The IsObject test
  // has to come first, since rapidjson allows HasMember on objects only.
  void Setup(const rapidjson::Value& spec) override {
    SetupNullProbability(spec);
    if (spec.IsObject() && spec.HasMember("value") && spec["value"].IsInt())
      value = spec["value"].GetInt();
  }
  // `out` must point to room for an int on entry. A null is reported by setting the pointer itself
  // to nullptr, and the memory it pointed to stays as it was.
  void Generate(void*& out) override {
    if (DrawNull()) {
      out = nullptr;
      return;
    }
    std::memcpy(out, &value, sizeof value);
  }
  int value = 0;
};

// The field works on two forms of a value. Overloads without a cursor use the held value_ and
// isNull_; those with a cursor take the value from record memory and leave the held one alone.
class TestIntField : public TypeTraits {
 public:
  explicit TestIntField(const std::string& name = "i", bool isNullable = false)
      : TypeTraits(name, "int") {
    nullable = isNullable;
  }

  bool IsKeyCandidate() const override { return true; }
  bool IsTableLookupCandidate() const override { return true; }

  // Must run before Generate, which uses the generator made here. The generator gets `nullable` as
  // it is now, and a repeated call replaces it together with its Setup values.
  void Prepare() override {
    TypeTraits::Prepare();
    fixedSize = 4;
    objectSize = 4;
    generator = std::make_unique<TestIntGenerator>(nullable);
  }

  void Null(unsigned long& size, bool withNullFlag) override {
    isNull_ = true;
    if (withNullFlag) size += 1;
  }
  bool IsNull() const override { return isNull_; }
  void Set(int v) {
    value_ = v;
    isNull_ = false;
  }
  int Value() const { return value_; }

  // On entry `isNull` asks for the null flag byte to be counted; on return it tells whether a null
  // was drawn. With a nullable field and true on entry, size grows by 5 for a value and by 1 for a
  // null.
  void Generate(unsigned long& size, bool& isNull) override {
    if (isNull && nullable) size += 1;
    void* out = &value_;
    // The generator may clear only this local pointer, so a null draw leaves value_ unchanged.
    generator->Generate(out);
    isNull_ = isNull = out == nullptr;
    if (!isNull) size += 4;
  }

  // With a flag, a value takes 5 bytes (0, then the int) and a null takes 1. Without one, a value
  // takes 4 and a null nothing. The flag can leave the int unaligned, hence memcpy.
  void Dump(void*& cursor, bool withNullFlag) override {
    char* p = static_cast<char*>(cursor);
    if (withNullFlag && nullable) *p++ = isNull_ ? 1 : 0;
    if (!isNull_) {
      std::memcpy(p, &value_, 4);
      p += 4;
    }
    cursor = p;
  }

  void FindOutputErrors(OutputErrorContext& ctx) const override {
    TypeTraits::FindOutputErrors(ctx);
  }
  void FindOutputErrors(OutputErrorContext& ctx, const void*& cursor, unsigned long size,
                        bool withNullFlag) const override {
    if (getDataAndAdvance(cursor, 4, withNullFlag) == nullptr) findOutputNullErrors(ctx);
  }

  // Returns a reference to the member `status`, so a later call on this field can change it; copy
  // it to keep it. A malformed number gives 2 and leaves the held value and isNull as they were.
  const int& Parse(IDataInput& input, unsigned long& size, bool& isNull) override {
    status = readParseToken(input);
    if (status != 0) return status;
    if (isNull && nullable) size += 1;
    if (isParseTokenNull()) {
      isNull_ = isNull = true;
      return status;
    }
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(token.c_str(), &end, 10);
    // strtol stops at the first character it can't use, so "12x" fails on *end. An empty token
    // would pass that test and needs its own. errno reports overflow only because it was cleared
    // before the call.
    if (token.empty() || *end != 0 || errno != 0) {
      status = 2;
      return status;
    }
    Set(static_cast<int>(v));
    isNull = false;
    size += 4;
    return status;
  }

  int Print(FILE* out) override {
    return isNull_ ? printNullToken(out) : printToken(out, std::to_string(value_));
  }
  int Print(FILE* out, const void*& cursor, unsigned long size, bool withNullFlag) override {
    const void* data = getDataAndAdvance(cursor, 4, withNullFlag);
    if (data == nullptr) return printNullToken(out);
    int v;
    std::memcpy(&v, data, 4);
    return printToken(out, std::to_string(v));
  }

  // The int goes through a local, so a failed read keeps the old held value.
  const int& Read(IDataInput& input, unsigned long& size, bool& isNull) override {
    if (nullable) {
      bool flagNull = false;
      if (!readNullFlag(input, size, isNull, flagNull)) return status;
      if (flagNull) {
        isNull_ = isNull = true;
        status = 0;
        return status;
      }
    }
    int v;
    const int& s = input.Read(&v, 4);
    if (s != 0) {
      // After a flag byte the record has begun, so running out of input is an error (2), not a
      // clean end. Without a flag the input's own status is passed on.
      status = nullable ? 2 : s;
      return status;
    }
    Set(v);
    isNull = false;
    size += 4;
    status = 0;
    return status;
  }

  // Reads straight into `dst` and moves it 4 bytes on. A null sets it to nullptr, so the caller
  // must keep its own copy of the position.
  const int& ReadFixedSize(IDataInput& input, void*& dst) override {
    if (nullable) {
      unsigned long size = 0;
      bool flagNull = false;
      if (!readNullFlag(input, size, false, flagNull)) return status;
      if (flagNull) {
        dst = nullptr;
        status = 0;
        return status;
      }
    }
    const int& s = input.Read(dst, 4);
    if (s != 0) {
      status = nullable ? 2 : s;
      return status;
    }
    dst = static_cast<char*>(dst) + 4;
    status = 0;
    return status;
  }

  int Write(BufferedFileOutput& out) override {
    switch (writeNullFlag(out, isNull_)) {
      case FlagWrite::Failed:
        return 0;
      case FlagWrite::Null:
        return 1;
      case FlagWrite::Value:
        break;
    }
    return out.Put(value_) ? 1 : 0;
  }
  // withNullFlag describes the record memory only; the flag in the output depends on
  // writeNullFlag.
  int Write(BufferedFileOutput& out, const void*& cursor, unsigned long size,
            bool withNullFlag) const override {
    const void* data = getDataAndAdvance(cursor, 4, withNullFlag);
    switch (writeNullFlag(out, data == nullptr)) {
      case FlagWrite::Failed:
        return 0;
      case FlagWrite::Null:
        return 1;
      case FlagWrite::Value:
        break;
    }
    return out.Write(data, 4) ? 1 : 0;
  }

  std::string GenerateMappingField(std::ostream&, std::vector<std::pair<unsigned long, std::string>>&,
                                   bool) const override {
    return "int";
  }
  void GenerateMappingTupleElement(std::ostream&, unsigned long) const override {}
  bool IsObjectTriviallyCopyable() const override { return true; }
  void CreateObjects(void*, unsigned long) const override {}
  void DestroyObjects(void*, unsigned long) const override {}
  void WriteToObject(ObjectCache&, void*, void*&, const void*&, unsigned long,
                     bool) const override {}
  void ResetObject(ObjectCache&, void*, void*&) const override {}
  // The object calls do no work: reading answers 2, as for a bad number, and writing 0, as for a
  // failed Write.
  int ParseObject(IDataInput&, ObjectCache&, void*, void*&) override { return 2; }
  int PrintObject(FILE*, const void*) override { return 0; }
  int ReadObject(IDataInput&, ObjectCache&, void*, void*&) override { return 2; }
  int WriteObject(BufferedFileOutput&, const void*) const override { return 0; }

  // Nullability and order direction are taken at the time of the call, so both must be set before
  // a functor is requested.
  CompareFunctor getLessFunctor(bool ignoreCase) const override {
    return MakeLessFunctor<int>(nullable, orderDirection, ignoreCase);
  }
  CompareFunctor getEqualFunctor(bool ignoreCase) const override {
    return MakeEqualFunctor<int>(nullable, orderDirection, ignoreCase);
  }
  CompareFunctor getCompareFunctor(bool ignoreCase) const override {
    return MakeCompareFunctor<int>(nullable, orderDirection, ignoreCase);
  }
  CompareFunctor getFullCompareFunctor(bool ignoreCase) const override {
    return MakeFullCompareFunctor<int>(nullable, orderDirection, ignoreCase);
  }

 private:
  // Keeps its last number while the field is null, so ask IsNull before using Value.
  int value_ = 0;
  bool isNull_ = false;
};

// A container stand-in for full-name tests: answers AsVector or AsStruct.
class TestContainerField : public TestIntField {
 public:
  // The field starts out not nullable. `vector` fixes whether both AsVector overloads give a
  // pointer or nullptr.
  TestContainerField(const std::string& name, bool vector) : TestIntField(name), vector_(vector) {}
  VectorTypeTraits* AsVector() override { return vector_ ? reinterpret_cast<VectorTypeTraits*>(this) : nullptr; }
  const VectorTypeTraits* AsVector() const override {
    return vector_ ? reinterpret_cast<const VectorTypeTraits*>(this) : nullptr;
  }

 private:
  bool vector_;
};

}  // namespace kiv::testing

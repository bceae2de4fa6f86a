// kiv::UnicodeStringTypeTraits (ustring, ustring(n)): a text value held as
// UTF-16. Text records carry it in the field's encoding (ICU converter of the
// enc option, else of a non-empty KIV_DEFAULT_ENCODING, read by Prepare; none
// means UTF-8), the binary stream as u32 byte length and
// UTF-16LE code units, record memory as u64 byte length and code units. The
// value is kept in two lazily synchronised forms: bytes in the field encoding
// (in `token`) and UTF-16 (in `unicodeValue`). ustring(n) keeps the first n
// characters of a longer text value and rejects a shorter one. An encoding
// that ICU cannot open ends the run at Prepare (FAIL line, exit status 20).
// Owned by its collection or parent; one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include "common/runtime/values/locale.h"
#include "common/types/classes/type_traits.h"

namespace kiv {

class UnicodeStringTypeTraits : public TypeTraits {
 public:
  // The value as bytes in the field encoding; null data is NULL.
  struct InternalMemory {
    bool valid = false;
    const char* data = nullptr;
    uint64_t size = 0;
  };
  // The value as UTF-16 (size in code units); null data is NULL.
  struct UnicodeMemory {
    bool valid = false;
    const char16_t* data = nullptr;
    uint64_t size = 0;
  };

  UnicodeStringTypeTraits(const std::string& name, const std::string& typeName,
                          const std::optional<uint64_t>& length);
  UnicodeStringTypeTraits(const UnicodeStringTypeTraits& other);
  ~UnicodeStringTypeTraits() override;

  std::string GetTypeDesc() const override;
  UnicodeStringTypeTraits* AsUnicodeString() override { return this; }
  const UnicodeStringTypeTraits* AsUnicodeString() const override { return this; }
  bool IsKeyCandidate() const override { return true; }
  bool IsTableLookupCandidate() const override { return true; }
  void Prepare() override;
  bool MemoryEqual(const TypeTraits& other) const override;
  bool MemoryComparable(const TypeTraits& other) const override;

  void Null(unsigned long& size, bool withNullFlag) override;
  bool IsNull() const override;
  void Generate(unsigned long& size, bool& isNull) override;
  void Dump(void*& cursor, bool withNullFlag) override;
  void FindOutputErrors(OutputErrorContext& ctx) const override {
    TypeTraits::FindOutputErrors(ctx);
  }
  void FindOutputErrors(OutputErrorContext& ctx, const void*& cursor, unsigned long size,
                        bool withNullFlag) const override;
  const int& Parse(IDataInput& input, unsigned long& size, bool& isNull) override;
  int Print(FILE* out) override;
  int Print(FILE* out, const void*& cursor, unsigned long size, bool withNullFlag) override;
  const int& Read(IDataInput& input, unsigned long& size, bool& isNull) override;
  int Write(BufferedFileOutput& out) override;
  int Write(BufferedFileOutput& out, const void*& cursor, unsigned long size,
            bool withNullFlag) const override;
  bool IsPostgreSupported() const override { return true; }
  // PostgreSQL binary COPY form (slots 79-80): UTF-8 whatever the field
  // encoding; a value is at most 2^31-1 bytes.
  const int& ReadPostgre(IDataInput& input) override;
  void WritePostgre(BufferedFileOutput& out) override;
  bool IsPostgreWritable() const override;
  bool IsXlsxSupported() const override { return true; }
  // XLSX form (slots 91-92): a text cell in UTF-8 whatever the field
  // encoding; no length fit.
  bool Read(XlsxReaderBase& reader) override;
  bool Write(XlsxWriterBase& writer) override;

  // Mapping code ("ustring") and object mode (an icu::UnicodeString object,
  // in ustring_object.cc). A bogus object, or one with an open buffer, is
  // NULL when written or read from; reading an object swaps the held UTF-16
  // value into it.
  std::string GenerateMappingField(std::ostream& out,
                                   std::vector<std::pair<unsigned long, std::string>>& nestedTypes,
                                   bool typeOnly) const override;
  void GenerateMappingTupleElement(std::ostream& out, unsigned long stars) const override;
  bool IsObjectTriviallyCopyable() const override { return false; }
  bool ObjectComparable(const TypeTraits& other) const override;
  bool ObjectPtrAssignable(const TypeTraits& other) const override;
  void CreateObjects(void* storage, unsigned long n) const override;
  void DestroyObjects(void* storage, unsigned long n) const override;
  void FindObjectOutputErrors(OutputErrorContext& ctx, const void* object) const override;
  void ReadFromObject(const void* object, const void*& data, unsigned long& size) override;
  void WriteToObject(ObjectCache& cache, void* object, void*& nested, const void*& cursor,
                     unsigned long size, bool withNullFlag) const override;
  void ResetObject(ObjectCache& cache, void* object, void*& nested) const override;
  int ParseObject(IDataInput& input, ObjectCache& cache, void* object, void*& nested) override;
  int PrintObject(FILE* out, const void* object) override;
  int ReadObject(IDataInput& input, ObjectCache& cache, void* object, void*& nested) override;
  int WriteObject(BufferedFileOutput& out, const void* object) const override;

  CompareFunctor getLessFunctor(bool ignoreCase) const override;
  CompareFunctor getEqualFunctor(bool ignoreCase) const override;
  CompareFunctor getCompareFunctor(bool ignoreCase) const override;
  CompareFunctor getFullCompareFunctor(bool ignoreCase) const override;

  // Bytes in the field encoding (null: the output null token) printed as a
  // text value with the print separator; 1 on success, 0 on an output error.
  int print(FILE* out, const char* bytes, uint64_t length);
  // Code units (null: NULL) in the binary stream; 1 on success, 0 when the
  // output fails or the value cannot be carried.
  int write(BufferedFileOutput& out, const char16_t* units, uint64_t count) const;

  // Conversions between the field encoding and UTF-16; false on a
  // conversion error.
  bool toUnicode(const char* bytes, uint64_t size, icu::UnicodeString& target) const;
  bool fromUnicode(const char16_t* units, uint64_t count, std::string& target) const;
  // The UTF-8 bytes (invalid sequences as U+FFFD) as the held value, in
  // unicodeValue; false when ICU fails.
  bool takeUtf8(const char* bytes, int32_t length);
  // The length fit of ustring(n); false when the value is shorter.
  bool trim();

  void invalidateMemory();
  void activateInternalMemory();
  void activateUnicodeMemory();
  void updateUnicodeMemory();
  void updateInternalMemory();

  std::optional<uint64_t> length;
  InternalMemory internalMemory;
  UnicodeMemory unicodeMemory;
  icu::UnicodeString unicodeValue;
  UConverter* converter = nullptr;  // owned; none means UTF-8
  Locale defaultLocale;
  std::optional<Locale> locale;
  std::optional<uint64_t> maxBytes;
  std::optional<uint64_t> maxChars;

 private:
  const char* locate(const void*& cursor, unsigned long size, bool withNullFlag,
                     uint64_t& bytes) const;
  // Reads `count` code units into `unicodeValue`, growing it as they arrive.
  bool readUnits(IDataInput& input, uint64_t count);
  void closeConverter();
  // Object mode: storage or a pooled string, made valid when bogus.
  static icu::UnicodeString* takeObject(ObjectCache& cache, void* storage);
  // After a read: the held UTF-16 value swapped into an object.
  int heldToObject(ObjectCache& cache, void* storage, void*& object);
  CompareContext compareContext(bool ignoreCase) const;

  bool conversionFailed_ = false;
};

}  // namespace kiv

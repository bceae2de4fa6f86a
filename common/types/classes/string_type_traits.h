// Byte-string field types: kiv::StringTypeTraits (common part),
// kiv::FixedStringTypeTraits (string(n)) and kiv::VariableStringTypeTraits
// (string). The held value is a view into the field's `token` and stays valid
// until the next parse, read or generate of the field. Under a UTF-8 locale
// string(n) counts characters and is stored like a variable string.
// Encodings: binary stream n bytes, or u32 length + bytes; record memory n
// bytes, or u64 length + bytes (flag byte first for nullable values when the
// flag is wanted). Owned by its collection or parent; one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/runtime/values/locale.h"
#include "common/types/classes/type_traits.h"

namespace kiv {

class StringTypeTraits : public TypeTraits {
 public:
  // The held value; a null data pointer is NULL.
  // Longest Teradata VARCHAR value.
  static constexpr uint64_t kTeradataMax = 64000;

  struct Value {
    const char* data = nullptr;
    uint64_t size = 0;
  };

  StringTypeTraits(const std::string& name, const std::string& typeName);
  StringTypeTraits(const StringTypeTraits& other);
  // Copies the base part of any field type (settings only, as the base copy).
  explicit StringTypeTraits(const TypeTraits& base);
  ~StringTypeTraits() override;

  StringTypeTraits* AsString() override { return this; }
  const StringTypeTraits* AsString() const override { return this; }

  bool IsKeyCandidate() const override { return true; }
  bool IsTableLookupCandidate() const override { return true; }
  bool MemoryEqual(const TypeTraits& other) const override;
  bool MemoryComparable(const TypeTraits& other) const override;

  void Null(unsigned long& size, bool withNullFlag) override;
  bool IsNull() const override { return value.data == nullptr; }
  void Dump(void*& cursor, bool withNullFlag) override;
  void FindOutputErrors(OutputErrorContext& ctx) const override {
    TypeTraits::FindOutputErrors(ctx);
  }
  void FindOutputErrors(OutputErrorContext& ctx, const void*& cursor, unsigned long size,
                        bool withNullFlag) const override;
  int Print(FILE* out) override;
  int Print(FILE* out, const void*& cursor, unsigned long size, bool withNullFlag) override;
  const int& Read(IDataInput& input, unsigned long& size, bool& isNull) override;
  const int& ReadFixedSize(IDataInput& input, void*& dst) override;
  using TypeTraits::Read;
  using TypeTraits::Write;
  bool IsJsonSupported() const override { return true; }
  // JSON form (slots 57-59).
  void Read(JsonReader& reader, unsigned long& size, bool& isNull, ReadContext& ctx) override;
  bool Write(JsonWriter& writer) const override;
  bool Write(JsonWriter& writer, const void*& cursor, unsigned long size,
             bool withNullFlag) const override;
  bool IsXmlSupported() const override { return true; }
  // XML form (slots 61-63).
  bool Read(XmlReaderBase& reader, unsigned long& size, bool& isNull) override;
  bool Write(XmlWriterBase& writer) override;
  bool Write(XmlWriterBase& writer, const void*& cursor, unsigned long size,
             bool withNullFlag) override;
  bool IsAvroSupported() const override { return true; }
  std::string GetAvroScheme() const override { return AvroFieldScheme("\"string\""); }
  // Avro form (slots 66-68): an Avro string; string(n) applies its length
  // fit on reading.
  bool Read(AvroDataFileReaderBase& reader, unsigned long& size, bool& isNull) override;
  void Write(AvroDataFileWriterBase& writer) const override;
  void Write(AvroDataFileWriterBase& writer, const void*& cursor, unsigned long size,
             bool withNullFlag) const override;
  bool IsXlsxSupported() const override { return true; }
  // XLSX form (slots 91-92): a text cell of the value's bytes (string(n)
  // applies its length fit on reading); an empty cell is the empty text.
  bool Read(XlsxReaderBase& reader) override;
  bool Write(XlsxWriterBase& writer) override;
  bool IsParquetSupported() const override { return true; }
  // Parquet form (slots 70-73): a FIXED_LEN_BYTE_ARRAY column of the fixed
  // size, a BYTE_ARRAY column for size 0 (string(n) under a UTF-8 locale
  // too); no length fit on reading.
  void AddParquetColumn(ParquetWriterBase& writer) const override;
  bool CheckParquetColumnType(ParquetReaderBase& reader, unsigned long column) const override;
  bool Read(ParquetReaderBase& reader, unsigned long& size, bool& isNull) override;
  void Write(ParquetWriterBase& writer, const void* data, unsigned long size) const override;
  bool IsTeradataSupported() const override { return true; }
  // Teradata form (slots 75-77): VARCHAR, cut at kTeradataMax bytes.
  const int& ReadTeradata(IDataInput& input, bool isNull) override;
  unsigned long GetTeradataWriteSize(bool& isNull) const override;
  void WriteTeradata(BufferedFileOutput& out) const override;
  bool IsPostgreSupported() const override { return true; }
  // PostgreSQL binary COPY form (slots 79-80): the bytes (string(n) applies
  // its length fit on reading); a value is at most 2^31-1 bytes.
  const int& ReadPostgre(IDataInput& input) override;
  void WritePostgre(BufferedFileOutput& out) override;
  bool IsPostgreWritable() const override;
  bool IsQvxSupported() const override { return true; }
  // QVX form (slots 82-83): a counted text, the count in 8 bytes.
  int WriteQvxHeader(BufferedFileOutput& out) const override;
  void WriteQvx(BufferedFileOutput& out) const override;
  bool IsQvdSupported() const override { return true; }
  // QVD form (slots 85-88): written as text symbols; every symbol kind reads
  // as its text (a number without text as "%d" or "%.17g"), string(n) then
  // applies its length fit. The record data of slots 86 and 88 is the value's
  // bytes and their count.
  bool ReadQvdSymbol(const void* symbol, const QvdFieldMetadata& metadata,
                     unsigned long& size) override;
  unsigned long GetQvdSymbolSize(const void* data, unsigned long size) const override;
  int WriteQvdHeader(BufferedFileOutput& out) const override;
  void WriteQvdSymbol(BufferedFileOutput& out, const void* data,
                      unsigned long size) const override;
  bool IsAsn1Supported() const override { return true; }
  // ASN.1 BER form (slot 94): the content octets of a definite-length
  // element, whatever its tag; string(n) then applies its length fit.
  void ReadAsn1(Asn1Reader& reader, unsigned long& size, bool& isNull, ReadContext& ctx) override;
  int Write(BufferedFileOutput& out) override;
  int Write(BufferedFileOutput& out, const void*& cursor, unsigned long size,
            bool withNullFlag) const override;

  // Mapping code ("std::string") and object mode (a std::string object, one
  // body for both kinds, in string_object.cc). Reading an object moves the
  // held text into it; a string(n) object must hold exactly n bytes (n
  // characters under a UTF-8 locale) to be printed or written.
  std::string GenerateMappingField(std::ostream& out,
                                   std::vector<std::pair<unsigned long, std::string>>& nestedTypes,
                                   bool typeOnly) const override;
  void GenerateMappingTupleElement(std::ostream& out, unsigned long stars) const override;
  bool IsObjectTriviallyCopyable() const override { return false; }
  bool ObjectComparable(const TypeTraits& other) const override;
  bool ObjectPtrAssignable(const TypeTraits& other) const override;
  void CreateObjects(void* storage, unsigned long n) const override;
  void DestroyObjects(void* storage, unsigned long n) const override;
  void ReadFromObject(const void* object, const void*& data, unsigned long& size) override;
  void WriteToObject(ObjectCache& cache, void* object, void*& nested, const void*& cursor,
                     unsigned long size, bool withNullFlag) const override;
  void ResetObject(ObjectCache& cache, void* object, void*& nested) const override;
  int ParseObject(IDataInput& input, ObjectCache& cache, void* object, void*& nested) override;
  int PrintObject(FILE* out, const void* object) override;
  int ReadObject(IDataInput& input, ObjectCache& cache, void* object, void*& nested) override;
  int WriteObject(BufferedFileOutput& out, const void* object) const override;

  // Slot 116.
  virtual void SetLocale(const Locale& l);

  // A locale whose encoding is UTF-8 is set.
  bool HasUtf8Locale() const { return locale && locale->IsUtf8(); }
  const Value& GetValue() const { return value; }

  Value value;
  std::optional<Locale> locale;

 protected:
  // The value at a record-memory cursor (null for NULL); advances the cursor.
  const char* locate(const void*& cursor, unsigned long size, bool withNullFlag,
                     uint64_t& length) const;
  // The JSON value of slot 57 up to the length fit: false after a problem
  // was recorded in ctx or for NULL (isNull set); true with the text in
  // `token`. Counts the flag byte when asked.
  bool readJsonToken(JsonReader& reader, unsigned long& size, bool& isNull, ReadContext& ctx);
  // Reads `length` bytes into `token`, growing it as the bytes arrive.
  int readBytes(IDataInput& input, uint64_t length);
  // The value's bytes, or the output null token, then the print separator.
  int printValue(FILE* out, const char* data, uint64_t length);
  int writeValue(BufferedFileOutput& out, const char* data, uint64_t length) const;
  // Generate of both kinds: the generator's value, or `blanks` spaces when
  // there is no generator.
  void generateValue(unsigned long& size, bool& isNull, uint64_t blanks);
  // Accounting of Parse/Read/Generate for a present value.
  void countValue(unsigned long& size, bool countFlag) const;
  // The value of an outside-format text in `token`, fitted to the field
  // (string(n): its first n characters, false when it has fewer), held and
  // counted.
  bool takeToken(unsigned long& size, bool countFlag);
  // The bytes of `token` the value takes; false when it does not fit.
  virtual bool fitToken(uint64_t& length) const;
  void setValue(const char* data, uint64_t length) {
    value.data = data;
    value.size = length;
  }
  CompareContext compareContext(bool ignoreCase) const;
  // Object mode: storage or a pooled string; the held text moved into it.
  int heldToObject(ObjectCache& cache, void* storage, void*& object);
  // A string(n) object fits its record form.
  bool objectFits(const std::string& object) const;
};

class FixedStringTypeTraits : public StringTypeTraits {
 public:
  FixedStringTypeTraits(const std::string& name, const std::string& typeName, uint64_t n);
  FixedStringTypeTraits(const FixedStringTypeTraits& other) = default;
  ~FixedStringTypeTraits() override;

  std::string GetTypeDesc() const override;
  FixedStringTypeTraits* AsFixedString() override { return this; }
  const FixedStringTypeTraits* AsFixedString() const override { return this; }
  void Prepare() override;
  bool MemoryEqual(const TypeTraits& other) const override;
  void Generate(unsigned long& size, bool& isNull) override;
  const int& Parse(IDataInput& input, unsigned long& size, bool& isNull) override;
  const int& ParseFixedSize(IDataInput& input, void*& dst) override;
  using StringTypeTraits::Read;

  CompareFunctor getLessFunctor(bool ignoreCase) const override;
  CompareFunctor getEqualFunctor(bool ignoreCase) const override;
  CompareFunctor getCompareFunctor(bool ignoreCase) const override;
  CompareFunctor getFullCompareFunctor(bool ignoreCase) const override;

  uint64_t size;  // declared length n

 protected:
  bool fitToken(uint64_t& length) const override;

 private:
  // Reads the token of a text value: delimited with a separator or quote,
  // else n bytes (n characters under a UTF-8 locale).
  int readToken(IDataInput& input);
  // Bytes of the first n UTF-8 characters of `token`; false when it has
  // fewer or the last one is cut.
  bool utf8Prefix(uint64_t& bytes) const;
};

class VariableStringTypeTraits : public StringTypeTraits {
 public:
  VariableStringTypeTraits(const std::string& name, const std::string& typeName);
  VariableStringTypeTraits(const VariableStringTypeTraits& other) = default;
  // A string field with the base part (name, type word, separators, quote,
  // null tokens, ...) of any field type and no limits; needs its Prepare.
  explicit VariableStringTypeTraits(const TypeTraits& base);
  ~VariableStringTypeTraits() override;

  VariableStringTypeTraits* AsVariableString() override { return this; }
  const VariableStringTypeTraits* AsVariableString() const override { return this; }
  void Prepare() override;
  bool MemoryEqual(const TypeTraits& other) const override;
  void Generate(unsigned long& size, bool& isNull) override;
  const int& Parse(IDataInput& input, unsigned long& size, bool& isNull) override;

  CompareFunctor getLessFunctor(bool ignoreCase) const override;
  CompareFunctor getEqualFunctor(bool ignoreCase) const override;
  CompareFunctor getCompareFunctor(bool ignoreCase) const override;
  CompareFunctor getFullCompareFunctor(bool ignoreCase) const override;

  // Carried for the definition writer; no reader or writer checks them.
  std::optional<uint64_t> maxBytes;
  std::optional<uint64_t> maxChars;
};

}  // namespace kiv

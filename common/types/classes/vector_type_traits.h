// kiv::VectorTypeTraits: a sequence of values of one element field type
// (owned; its name is empty and its `parent` points here). The held value is
// kept in record-memory form in one reused buffer: a u64 count, then the
// elements. Text: the count ended by ';', the elements, the vector's own
// separator; binary: optional flag byte, u32 count, elements. Counts read
// from input never reserve more memory than the input has delivered. Never
// a key. Prepare must run before any value operation; one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/runtime/io/buffer.h"
#include "common/types/classes/type_traits.h"

namespace kiv {

class VectorTypeTraits : public TypeTraits {
 public:
  VectorTypeTraits(const std::string& name, const std::string& typeName);
  ~VectorTypeTraits() override;

  // Sets the element field type and makes this vector its parent.
  TypeTraits* SetElement(std::unique_ptr<TypeTraits> e);

  VectorTypeTraits* AsVector() override { return this; }
  const VectorTypeTraits* AsVector() const override { return this; }
  bool IsKeyCandidate() const override { return false; }
  bool IsTableLookupCandidate() const override { return false; }
  void Prepare() override;
  std::string GetAvroScheme() const override;
  // Avro form (slots 64-68): an Avro array in one block.
  bool IsAvroSupported() const override { return true; }
  bool Read(AvroDataFileReaderBase& reader, unsigned long& size, bool& isNull) override;
  void Write(AvroDataFileWriterBase& writer) const override;
  void Write(AvroDataFileWriterBase& writer, const void*& cursor, unsigned long size,
             bool withNullFlag) const override;
  bool MemoryEqual(const TypeTraits& other) const override;
  bool MemoryComparable(const TypeTraits&) const override { return false; }

  void Null(unsigned long& size, bool withNullFlag) override;
  bool IsNull() const override { return valuePtr == nullptr; }
  void Generate(unsigned long& size, bool& isNull) override;
  void Dump(void*& cursor, bool withNullFlag) override;
  void FindOutputErrors(OutputErrorContext& ctx) const override;
  void FindOutputErrors(OutputErrorContext& ctx, const void*& cursor, unsigned long size,
                        bool withNullFlag) const override;
  const int& Parse(IDataInput& input, unsigned long& size, bool& isNull) override;
  int Print(FILE* out) override;
  int Print(FILE* out, const void*& cursor, unsigned long size, bool withNullFlag) override;
  const int& Read(IDataInput& input, unsigned long& size, bool& isNull) override;
  int Write(BufferedFileOutput& out) override;
  int Write(BufferedFileOutput& out, const void*& cursor, unsigned long size,
            bool withNullFlag) const override;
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

  // Mapping code (a nested struct type or a vector alias) and object mode
  // (members or elements as pooled objects, framed as the held value is), in
  // vector_object.cc.
  std::string GenerateMappingField(std::ostream& out,
                                   std::vector<std::pair<unsigned long, std::string>>& nestedTypes,
                                   bool typeOnly) const override;
  // ASN.1 BER (slots 93-94): the tagged elements inside the definite or
  // indefinite contents of the element whose identifier the caller has read
  // (a CHOICE element struct reads its alternative's identifier itself).
  bool IsAsn1Supported() const override { return element->IsAsn1Supported(); }
  void ReadAsn1(Asn1Reader& reader, unsigned long& size, bool& isNull, ReadContext& ctx) override;
  void GenerateMappingTupleElement(std::ostream& out, unsigned long stars) const override;
  bool IsObjectTriviallyCopyable() const override { return false; }
  bool ObjectComparable(const TypeTraits&) const override { return false; }
  bool ObjectPtrAssignable(const TypeTraits& other) const override;
  void CreateObjects(void* storage, unsigned long n) const override;
  void DestroyObjects(void* storage, unsigned long n) const override;
  void FindObjectOutputErrors(OutputErrorContext& ctx, const void* object) const override;
  void WriteToObject(ObjectCache& cache, void* object, void*& nested, const void*& cursor,
                     unsigned long size, bool withNullFlag) const override;
  void ResetObject(ObjectCache& cache, void* object, void*& nested) const override;
  int ParseObject(IDataInput& input, ObjectCache& cache, void* object, void*& nested) override;
  int PrintObject(FILE* out, const void* object) override;
  int ReadObject(IDataInput& input, ObjectCache& cache, void* object, void*& nested) override;
  int WriteObject(BufferedFileOutput& out, const void* object) const override;

  // The element count of a text count token, read as std::stoull reads
  // base 10 (leading blanks, '+', digits up to the first other character);
  // false for no digits, a minus sign or more than 64 bits.
  static bool ParseCount(const std::string& text, uint64_t& count);

  std::unique_ptr<TypeTraits> element;
  Buffer value;
  Buffer* valuePtr = nullptr;

 private:
  enum class Source { Text, Binary, Generator };
  // The element loop: appends `count` elements to `value`; 0 or 2.
  int addElements(IDataInput* input, uint64_t count, Source source);
  // Prints the count, ';' and the elements found at `cursor`.
  bool printElements(FILE* out, const void*& cursor, uint64_t count, unsigned long size);
  // Object mode: `count` elements read (text: ParseObject, binary:
  // ReadObject) into storage or a pooled vector, which grows as they arrive;
  // sets object and returns 0, or 2 leaving object unchanged.
  int readObjectElements(IDataInput& input, ObjectCache& cache, void* storage, void*& object,
                         uint64_t count, bool text);
  void findElementErrors(OutputErrorContext& ctx, const void*& cursor, uint64_t count,
                         unsigned long size) const;
};

}  // namespace kiv

// kiv::StructTypeTraits: a nested record of member field types, owned in
// definition order (each member's `parent` points here). The held value is
// the NULL flag plus every member's held value. Text: a nullable struct
// writes a marker token ("STRUCT" or the null token) ended by ';', then the
// members, then its own separator; binary and record memory: an optional
// flag byte, then the members' forms. Never a key. Prepare must run before
// any value operation; one thread at a time.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "common/types/classes/type_traits.h"

namespace kiv {

class StructTypeTraits : public TypeTraits {
 public:
  struct NameLess {
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
  };

  StructTypeTraits(const std::string& name, const std::string& typeName);
  ~StructTypeTraits() override;

  // Appends a member and makes this struct its parent.
  TypeTraits* AddMember(std::unique_ptr<TypeTraits> member);

  std::string GetTypeDesc() const override;
  StructTypeTraits* AsStruct() override { return this; }
  const StructTypeTraits* AsStruct() const override { return this; }
  bool IsKeyCandidate() const override { return false; }
  bool IsTableLookupCandidate() const override { return false; }
  void Prepare() override;
  std::string GetAvroScheme() const override;
  // Avro form (slots 64-68): an Avro record of the members that
  // have an Avro form (the others read as NULL).
  bool IsAvroSupported() const override { return true; }
  bool Read(AvroDataFileReaderBase& reader, unsigned long& size, bool& isNull) override;
  void Write(AvroDataFileWriterBase& writer) const override;
  void Write(AvroDataFileWriterBase& writer, const void*& cursor, unsigned long size,
             bool withNullFlag) const override;
  bool MemoryEqual(const TypeTraits& other) const override;
  bool MemoryComparable(const TypeTraits&) const override { return false; }

  void Null(unsigned long& size, bool withNullFlag) override;
  bool IsNull() const override { return valueIsNull; }
  void Generate(unsigned long& size, bool& isNull) override;
  void Dump(void*& cursor, bool withNullFlag) override;
  void FindOutputErrors(OutputErrorContext& ctx) const override;
  void FindOutputErrors(OutputErrorContext& ctx, const void*& cursor, unsigned long size,
                        bool withNullFlag) const override;
  const int& Parse(IDataInput& input, unsigned long& size, bool& isNull) override;
  const int& ParseFixedSize(IDataInput& input, void*& dst) override;
  int Print(FILE* out) override;
  int Print(FILE* out, const void*& cursor, unsigned long size, bool withNullFlag) override;
  const int& Read(IDataInput& input, unsigned long& size, bool& isNull) override;
  const int& ReadFixedSize(IDataInput& input, void*& dst) override;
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
  // struct_object.cc.
  std::string GenerateMappingField(std::ostream& out,
                                   std::vector<std::pair<unsigned long, std::string>>& nestedTypes,
                                   bool typeOnly) const override;
  void GenerateMappingTupleElement(std::ostream& out, unsigned long stars) const override;
  // ASN.1 BER (slots 93-94): members found by their application tags, in any
  // order, inside the definite or indefinite contents of the element whose
  // identifier the caller has read; members not met become NULL (a missing
  // one that is not nullable is kind 3). A CHOICE takes one alternative
  // (kind 4 when a non-nullable one is missing) inside its own tag's
  // contents; ReadAsn1Choice reads it without that frame (a vector element),
  // setting the reader's end-of-contents flag when it meets the end instead.
  bool IsAsn1Supported() const override;
  void ReadAsn1(Asn1Reader& reader, unsigned long& size, bool& isNull, ReadContext& ctx) override;
  void ReadAsn1Choice(Asn1Reader& reader, unsigned long& size, bool& isNull, ReadContext& ctx);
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

  std::vector<std::unique_ptr<TypeTraits>> members;
  bool valueIsNull = false;
  std::map<const char*, TypeTraits*, NameLess> membersByName;
  std::set<TypeTraits*> memberSet;
  std::map<unsigned long, TypeTraits*> membersByTag;

 private:
  // Marker token of a nullable struct; true when it is a null token (the
  // closing token is then read too). Status in `status`.
  bool parseMarker(IDataInput& input, bool& isNullMarker);
  // Status of a member failure: 1 passes only from the first member of a
  // struct that is not nullable.
  int memberStatus(int r, size_t index) const;
  int printMarker(FILE* out, bool isNull);
  // JSON read of the members in the two matching modes; false after a
  // problem was recorded in ctx.
  bool readJsonByName(JsonReader& reader, unsigned long& size, ReadContext& ctx);
  bool readJsonInOrder(JsonReader& reader, unsigned long& size, ReadContext& ctx);
  // A key that names no member (or one already read); false after a problem.
  bool unknownJsonKey(JsonReader& reader, ReadContext& ctx) const;
  // The index of a member in `members` (their number for null).
  size_t memberIndex(const TypeTraits* member) const {
    size_t i = 0;
    while (i < members.size() && members[i].get() != member) ++i;
    return i;
  }
  // XML read of the member elements in the two matching modes.
  bool readXmlByName(XmlReaderBase& reader, unsigned long& size);
  bool readXmlInOrder(XmlReaderBase& reader, unsigned long& size);

  // ASN.1: one element of the contents (the member its tag names, or the end
  // of contents: eoc set); false after a problem was recorded in ctx.
  bool readAsn1Element(Asn1Reader& reader, unsigned long& size, ReadContext& ctx, bool& eoc);
  // ASN.1: the members not met become NULL; false after a problem.
  bool finishAsn1Members(unsigned long& size, ReadContext& ctx);

  std::vector<char> seen_;  // members read from the current JSON object, XML or ASN.1 element
  // Object mode: storage, or the next pooled member-pointer array.
  void** takeObject(ObjectCache& cache, void* storage) const;
  // ParseObject (text) and ReadObject: marker or flag byte, then the members.
  int readObject(IDataInput& input, ObjectCache& cache, void* storage, void*& object, bool text);
};

}  // namespace kiv

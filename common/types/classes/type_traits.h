// Internal: in the mapping kit only because a public header of the kit includes it.
// kiv::TypeTraits: the field type. One object per field of a record definition,
// owned by its kiv::TypeTraitsCollection (members and elements by their struct
// or vector) and destroyed through the virtual destructor. It is a stateful
// codec: it holds the field's settings, its current (held) value, the current
// text token and the read status, and converts values between the text and
// binary record streams, record memory and the outside formats.
//
// Conventions of the slots:
// - Read status: 0 read, 1 clean end of input before the value, 2 error.
//   Parse/Read slots store it in `status` and return a reference to it.
// - Parse, Read and Generate take (unsigned long& size, bool& isNull): on entry
//   isNull says whether the caller counts the null flag byte; size grows by
//   the record-memory size of the value (flag byte when counted, plus the value
//   bytes when present); on return isNull says whether the value is NULL.
// - Cursor form (const void*& cursor, unsigned long size, bool withNullFlag):
//   a value in record memory; the slot advances the cursor past it. Without
//   the flag a null cursor is a top-level NULL.
// - Print and Write return non-zero on success, 0 on failure (an output error,
//   or a NULL that a field that is not nullable cannot carry).
// Not thread-safe: one thread owns a field at a time. Prepare must run once
// after all settings (order direction included) and before any value
// operation.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <rapidjson/fwd.h>

#include "common/generators/generator.h"
#include "common/types/order/compare_functor.h"
#include "common/runtime/separator.h"

namespace kiv {

// Inputs and outputs.
class IDataInput;
class BufferedFileOutput;
class ObjectCache;
class Locale;
struct OutputErrorContext;

// Outside formats.
class JsonReader;
class JsonWriter;
class ReadContext;
class XmlReaderBase;
class XmlWriterBase;
class AvroDataFileReaderBase;
class AvroDataFileWriterBase;
class ParquetReaderBase;
class ParquetWriterBase;
struct QvdFieldMetadata;
class XlsxReaderBase;
class XlsxWriterBase;
class Asn1Reader;

// Value types.
class decimal;
class date;
class datetime;
class timestamp;
class time;
class time_ns;
class interval;
class interval_ns;

// The concrete field types (the downcast targets).
template <typename T>
class IntegralTypeTraits;
template <typename S, typename L, typename T>
class DecimalTypeTraits;
template <typename T>
class DateTypeTraits;
template <typename T>
class DateTimeTypeTraits;
template <bool WithOffset, typename T>
class TimeStampTypeTraits;
template <bool IsInterval, bool WithNanoseconds, typename T>
class TimeTypeTraits;
class StringTypeTraits;
class FixedStringTypeTraits;
class VariableStringTypeTraits;
class UnicodeStringTypeTraits;
class StructTypeTraits;
class VectorTypeTraits;

using DecimalType = DecimalTypeTraits<__int128, long, decimal>;
using DateType = DateTypeTraits<date>;
using DateTimeType = DateTimeTypeTraits<datetime>;
using TimeStampType = TimeStampTypeTraits<false, timestamp>;
using TimeStampOffsetType = TimeStampTypeTraits<true, timestamp>;
using TimeType = TimeTypeTraits<false, false, time>;
using TimeNanoType = TimeTypeTraits<false, true, time_ns>;
using IntervalType = TimeTypeTraits<true, false, interval>;
using IntervalNanoType = TimeTypeTraits<true, true, interval_ns>;

using IntegralVariant = std::variant<
    IntegralTypeTraits<signed char>*, IntegralTypeTraits<unsigned char>*,
    IntegralTypeTraits<short>*, IntegralTypeTraits<unsigned short>*,
    IntegralTypeTraits<int>*, IntegralTypeTraits<unsigned int>*,
    IntegralTypeTraits<long>*, IntegralTypeTraits<unsigned long>*,
    IntegralTypeTraits<__int128>*, IntegralTypeTraits<unsigned __int128>*>;
using ConstIntegralVariant = std::variant<
    const IntegralTypeTraits<signed char>*, const IntegralTypeTraits<unsigned char>*,
    const IntegralTypeTraits<short>*, const IntegralTypeTraits<unsigned short>*,
    const IntegralTypeTraits<int>*, const IntegralTypeTraits<unsigned int>*,
    const IntegralTypeTraits<long>*, const IntegralTypeTraits<unsigned long>*,
    const IntegralTypeTraits<__int128>*, const IntegralTypeTraits<unsigned __int128>*>;

class TypeTraits {
 public:
  struct NullToken {
    std::string text;       // as declared; compared with parsed tokens
    std::string printText;  // text with quotes doubled when quoted (Prepare)
  };

  // Engine and index distribution that pick a random output null token; made
  // on the first pick, so that a field costs no engine state until then.
  struct NullTokenRandom {
    std::mt19937 engine{5489u};
    std::uniform_int_distribution<size_t> distribution{0, SIZE_MAX};
  };

  // Result of writeNullFlag.
  enum class FlagWrite {
    Failed,  // output error, or NULL in a field that is not nullable
    Value,   // a value follows
    Null,    // NULL written; nothing follows
  };

  TypeTraits(const std::string& name, const std::string& typeName);
  // Copies the settings; status, engine, functors, sizes, token and
  // generator start as in a new object (a copy needs its own Prepare).
  TypeTraits(const TypeTraits& other);
  TypeTraits& operator=(const TypeTraits&) = delete;

  // --- slots 0, 1
  virtual ~TypeTraits();

  // --- slot 2
  virtual std::string GetTypeDesc() const;

  // --- slots 3-34: downcasts
  virtual std::optional<IntegralVariant> AsIntegral();
  virtual std::optional<ConstIntegralVariant> AsIntegral() const;
  virtual DecimalType* AsDecimal();
  virtual const DecimalType* AsDecimal() const;
  virtual DateType* AsDate();
  virtual const DateType* AsDate() const;
  virtual DateTimeType* AsDateTime();
  virtual const DateTimeType* AsDateTime() const;
  virtual TimeStampType* AsTimeStamp();
  virtual const TimeStampType* AsTimeStamp() const;
  virtual TimeStampOffsetType* AsTimeStampOffset();
  virtual const TimeStampOffsetType* AsTimeStampOffset() const;
  virtual TimeType* AsTime();
  virtual const TimeType* AsTime() const;
  virtual TimeNanoType* AsTimeNano();
  virtual const TimeNanoType* AsTimeNano() const;
  virtual IntervalType* AsInterval();
  virtual const IntervalType* AsInterval() const;
  virtual IntervalNanoType* AsIntervalNano();
  virtual const IntervalNanoType* AsIntervalNano() const;
  virtual StringTypeTraits* AsString();
  virtual const StringTypeTraits* AsString() const;
  virtual FixedStringTypeTraits* AsFixedString();
  virtual const FixedStringTypeTraits* AsFixedString() const;
  virtual VariableStringTypeTraits* AsVariableString();
  virtual const VariableStringTypeTraits* AsVariableString() const;
  virtual UnicodeStringTypeTraits* AsUnicodeString();
  virtual const UnicodeStringTypeTraits* AsUnicodeString() const;
  virtual StructTypeTraits* AsStruct();
  virtual const StructTypeTraits* AsStruct() const;
  virtual VectorTypeTraits* AsVector();
  virtual const VectorTypeTraits* AsVector() const;

  // --- slots 35-39
  virtual bool IsKeyCandidate() const = 0;
  virtual bool IsTableLookupCandidate() const = 0;
  // Base part: null tokens, separators, end-of-line forms, cached functors.
  // Every concrete class runs it first.
  virtual void Prepare();
  virtual bool MemoryEqual(const TypeTraits& other) const;
  virtual bool MemoryComparable(const TypeTraits& other) const;

  // --- slots 40-55: held value, record memory, text and binary streams
  virtual void Null(unsigned long& size, bool withNullFlag) = 0;
  virtual bool IsNull() const = 0;
  virtual void Generate(unsigned long& size, bool& isNull) = 0;
  virtual void Dump(void*& cursor, bool withNullFlag) = 0;
  virtual void FindOutputErrors(OutputErrorContext& ctx) const;
  virtual void FindOutputErrors(OutputErrorContext& ctx, const void*& cursor, unsigned long size,
                                bool withNullFlag) const = 0;
  virtual const int& Parse(IDataInput& input, unsigned long& size, bool& isNull) = 0;
  virtual const int& ParseFixedSize(IDataInput& input, void*& dst);
  virtual const int& ParseDiscard(IDataInput& input);
  virtual int Print(FILE* out) = 0;
  virtual int Print(FILE* out, const void*& cursor, unsigned long size, bool withNullFlag) = 0;
  virtual const int& Read(IDataInput& input, unsigned long& size, bool& isNull) = 0;
  virtual const int& ReadFixedSize(IDataInput& input, void*& dst);
  virtual const int& ReadDiscard(IDataInput& input);
  virtual int Write(BufferedFileOutput& out) = 0;
  virtual int Write(BufferedFileOutput& out, const void*& cursor, unsigned long size,
                    bool withNullFlag) const = 0;

  // --- slots 56-59: JSON
  virtual bool IsJsonSupported() const;
  virtual void Read(JsonReader& reader, unsigned long& size, bool& isNull, ReadContext& ctx);
  virtual bool Write(JsonWriter& writer) const;
  virtual bool Write(JsonWriter& writer, const void*& cursor, unsigned long size,
                     bool withNullFlag) const;

  // --- slots 60-63: XML
  virtual bool IsXmlSupported() const;
  virtual bool Read(XmlReaderBase& reader, unsigned long& size, bool& isNull);
  virtual bool Write(XmlWriterBase& writer);
  virtual bool Write(XmlWriterBase& writer, const void*& cursor, unsigned long size,
                     bool withNullFlag);

  // --- slots 64-68: Avro
  virtual bool IsAvroSupported() const;
  virtual std::string GetAvroScheme() const;
  virtual bool Read(AvroDataFileReaderBase& reader, unsigned long& size, bool& isNull);
  virtual void Write(AvroDataFileWriterBase& writer) const;
  virtual void Write(AvroDataFileWriterBase& writer, const void*& cursor, unsigned long size,
                     bool withNullFlag) const;

  // --- slots 69-73: Parquet
  virtual bool IsParquetSupported() const;
  virtual void AddParquetColumn(ParquetWriterBase& writer) const;
  virtual bool CheckParquetColumnType(ParquetReaderBase& reader, unsigned long column) const;
  virtual bool Read(ParquetReaderBase& reader, unsigned long& size, bool& isNull);
  virtual void Write(ParquetWriterBase& writer, const void* data, unsigned long size) const;

  // --- slots 74-77: Teradata
  virtual bool IsTeradataSupported() const;
  virtual const int& ReadTeradata(IDataInput& input, bool isNull);
  virtual unsigned long GetTeradataWriteSize(bool& isNull) const;
  virtual void WriteTeradata(BufferedFileOutput& out) const;
  // Whether WriteTeradata can carry the held value (the writer asks every
  // field before it writes any byte of a record); base: true.
  virtual bool IsTeradataWritable() const;

  // --- slots 78-80: PostgreSQL binary COPY
  virtual bool IsPostgreSupported() const;
  virtual const int& ReadPostgre(IDataInput& input);
  virtual void WritePostgre(BufferedFileOutput& out);
  // Whether WritePostgre can carry the held value; base: true.
  virtual bool IsPostgreWritable() const;

  // --- slots 81-83: QVX (the base header writes the lines every field has:
  // name, with '&', '<' and '>' as entities, null representation, byte order)
  virtual bool IsQvxSupported() const;
  virtual int WriteQvxHeader(BufferedFileOutput& out) const;
  virtual void WriteQvx(BufferedFileOutput& out) const;

  // --- slots 84-88: QVD (the base header writes the escaped name only)
  virtual bool IsQvdSupported() const;
  virtual bool ReadQvdSymbol(const void* symbol, const QvdFieldMetadata& metadata,
                             unsigned long& size);
  virtual unsigned long GetQvdSymbolSize(const void* data, unsigned long size) const;
  virtual int WriteQvdHeader(BufferedFileOutput& out) const;
  virtual void WriteQvdSymbol(BufferedFileOutput& out, const void* data,
                              unsigned long size) const;

  // --- slots 89-92: XLSX (contract in xlsx_base.h). Write answers false
  // when no cell could be written (base: nothing written, false).
  virtual bool IsXlsxSupported() const;
  virtual std::optional<std::string> GetXlsxFormat() const;
  virtual bool Read(XlsxReaderBase& reader);
  [[nodiscard]] virtual bool Write(XlsxWriterBase& writer);

  // --- slots 93-94: ASN.1
  virtual bool IsAsn1Supported() const;
  virtual void ReadAsn1(Asn1Reader& reader, unsigned long& size, bool& isNull, ReadContext& ctx);

  // --- slots 95-96: generated mapping code
  virtual std::string GenerateMappingField(
      std::ostream& out, std::vector<std::pair<unsigned long, std::string>>& nestedTypes,
      bool typeOnly) const = 0;
  virtual void GenerateMappingTupleElement(std::ostream& out, unsigned long stars) const = 0;

  // --- slots 97-111: object mode
  virtual bool IsObjectTriviallyCopyable() const = 0;
  virtual bool ObjectComparable(const TypeTraits& other) const;
  // True when a value of this field may be handed by pointer to `other`.
  virtual bool ObjectPtrAssignable(const TypeTraits& other) const;
  virtual void CreateObjects(void* storage, unsigned long n) const = 0;
  virtual void DestroyObjects(void* storage, unsigned long n) const = 0;
  virtual void FindObjectOutputErrors(OutputErrorContext& ctx, const void* object) const;
  virtual bool ReadFromInteger(__int128 value, const void*& data, unsigned long& size);
  virtual bool ReadFromInteger(unsigned __int128 value, const void*& data, unsigned long& size);
  virtual void ReadFromObject(const void* object, const void*& data, unsigned long& size);
  virtual void WriteToObject(ObjectCache& cache, void* object, void*& nested,
                             const void*& cursor, unsigned long size,
                             bool withNullFlag) const = 0;
  virtual void ResetObject(ObjectCache& cache, void* object, void*& nested) const = 0;
  virtual int ParseObject(IDataInput& input, ObjectCache& cache, void* object,
                          void*& nested) = 0;
  virtual int PrintObject(FILE* out, const void* object) = 0;
  virtual int ReadObject(IDataInput& input, ObjectCache& cache, void* object,
                         void*& nested) = 0;
  virtual int WriteObject(BufferedFileOutput& out, const void* object) const = 0;

  // --- slots 112-115: functor builders (base: empty functor)
  virtual CompareFunctor getLessFunctor(bool ignoreCase) const;
  virtual CompareFunctor getEqualFunctor(bool ignoreCase) const;
  virtual CompareFunctor getCompareFunctor(bool ignoreCase) const;
  virtual CompareFunctor getFullCompareFunctor(bool ignoreCase) const;

  // --- non-virtual operations of the whole field
  // Path name for messages; `path` holds the enclosing vector indexes,
  // outermost first.
  std::string GetFullName(const std::vector<unsigned long>& path) const;
  std::string GetAvroName() const;
  // The Avro schema entry of this field around its Avro type text: the type
  // alone for a vector element, else a named field (a union with "null" when
  // the field is nullable).
  std::string AvroFieldScheme(const std::string& typeText) const;
  // Hands a generator specification to the generator built by Prepare.
  void SetupGenerator(const rapidjson::Value& spec) const;
  void SetSeparator(const std::optional<char>& sep);

  // --- text stream
  void AddNullToken(const std::string& text);
  // The null token to print for a NULL; null when the field has none.
  const NullToken* getOutputNullToken();
  bool isParseTokenNull() const;
  // Whether `text` is one of the null tokens of a nullable field.
  bool isNullToken(std::string_view text) const;
  int readParseToken(IDataInput& input);
  int readParseTokenChar(IDataInput& input, const std::optional<char>& sep);
  int readParseTokenSep(IDataInput& input, const std::optional<Separator>& sep);
  // Fixed-width token of n characters (no separator, quote or null handling).
  int readParseToken(IDataInput& input, unsigned long n);
  // The token as read (quoted with doubled quotes when the field is quoted),
  // then the print separator. 1 written, 0 output failure.
  int PrintParseToken(BufferedFileOutput& out) const;
  // The reader behind readParseTokenChar.
  int readTokenChar(IDataInput& input, const std::optional<char>& sep);
  // A read whose conversion took only the first `used` characters of `text`:
  // unless the rest is only blanks, keeps the text for the record loop's
  // report (ReportDroppedText, text_drops.h) and marks the top-level field.
  // Only the first such text of a field in a run is kept. `streamToken`: the
  // text is a token of the text record stream, whose line end the report
  // may name.
  void noteDroppedText(std::string_view text, std::size_t used, bool streamToken);
  // Whether a read that took `used` characters of `text` ignored more than
  // blanks (spaces and tabs).
  static bool IgnoresText(std::string_view text, std::size_t used);

  // Print helpers shared by the Print slots: a value's text (quoted with
  // doubled quotes when the field is quoted) or the output null token (the
  // empty text when the field has none), then the print separator.
  int printToken(FILE* out, std::string_view text) const;
  int printNullToken(FILE* out);
  int printSeparatorTo(FILE* out) const;

  // --- record memory and binary stream
  bool getNull(const void* p) const;
  void advanceNull(const void*& cursor) const;
  const void* getDataAndAdvance(const void*& cursor, unsigned long size,
                                bool withNullFlag) const;
  // Binary-stream frame of a value: the flag byte of a nullable field. A NULL
  // in a field that is not nullable cannot be written and gives Failed.
  FlagWrite writeNullFlag(BufferedFileOutput& out, bool isNull) const;
  // Reads the flag byte of a nullable field (counting it in size when wanted).
  // Returns false with `status` set when the read failed; else `isNull`.
  bool readNullFlag(IDataInput& input, unsigned long& size, bool countFlag, bool& isNull);
  bool readNullFlag(IDataInput& input, bool& isNull);

  // --- output-error finding
  void findOutputNullErrors(OutputErrorContext& ctx) const;
  void findObjectOutputNullErrors(OutputErrorContext& ctx) const;

  // Data members, in this order.
  std::string name;
  std::string typeName;
  int32_t status = 0;
  std::optional<std::string> comment;
  TypeTraits* parent = nullptr;
  bool lastField = false;
  bool nullable = false;
  std::vector<NullToken> nullTokens;
  std::unique_ptr<NullTokenRandom> nullTokenRandom;
  bool hasOwnSeparator = false;
  std::optional<char> ownSeparator;
  std::optional<Separator> parseSeparator;
  std::optional<Separator> printSeparator;
  char quote = 0;
  bool optionalQuote = false;
  bool quoted = false;
  std::optional<std::string> localeName;
  std::optional<std::string> encoding;
  uint32_t orderDirection = 0;
  CompareFunctor cachedFunctors[8];
  uint64_t fixedSize = 0;
  uint64_t objectSize = 0;
  uint64_t objectAlignment = 1;
  std::string token;
  std::unique_ptr<Generator> generator;
  std::optional<std::string> xlsxFormat;
  std::optional<uint64_t> asn1Tag;
  bool asn1Choice = false;

  // Where this field's last token read ended (input and position): with a
  // missing separator allowed at the end of input, the end of input right
  // there is the clean end, not one more empty token.
  struct TokenMark {
    const IDataInput* input = nullptr;
    uint64_t end = 0;
  };
  TokenMark lastToken;

  // A token whose rest a text read ignored, kept until it is reported (once
  // per field and run: droppedTextReported, which a converter reading ahead
  // on another thread may look at); droppedTextPending marks the top-level
  // field while it or a member keeps one.
  struct DroppedText {
    std::string token;
    std::size_t used = 0;
    bool streamToken = false;
  };
  std::unique_ptr<DroppedText> droppedText;
  std::atomic<bool> droppedTextReported = false;
  bool droppedTextPending = false;
};

// The parsed record definition: the top-level fields in definition order.
using TypeTraitsCollection = std::vector<std::unique_ptr<TypeTraits>>;

}  // namespace kiv

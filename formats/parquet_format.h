// Internal: in the mapping kit only because a public header of the kit includes it.
// The Parquet metadata that kiv's Parquet writer and reader use: the file
// footer (FileMetaData with its schema, row groups and column chunks) and
// the page headers, with their Thrift compact encoding and decoding. Only
// the fields kiv writes or needs are kept; decoding skips the others.
//
// Contract: plain values; Decode never reads outside the reader's range and
// answers false for a malformed encoding or a missing required field. Usable
// from any thread (no shared state).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/thrift_compact.h"

namespace kiv::parquet {

inline constexpr char kMagic[4] = {'P', 'A', 'R', '1'};

enum class PhysicalType : int32_t {
  Boolean = 0,
  Int32 = 1,
  Int64 = 2,
  Int96 = 3,
  Float = 4,
  Double = 5,
  ByteArray = 6,
  FixedLenByteArray = 7,
};

enum class Repetition : int32_t { Required = 0, Optional = 1, Repeated = 2 };

enum class Encoding : int32_t {
  Plain = 0,
  PlainDictionary = 2,
  Rle = 3,
  BitPacked = 4,
  DeltaBinaryPacked = 5,
  DeltaLengthByteArray = 6,
  DeltaByteArray = 7,
  RleDictionary = 8,
  ByteStreamSplit = 9,
};

enum class Codec : int32_t { Uncompressed = 0, Snappy = 1 };

enum class PageType : int32_t { Data = 0, Index = 1, Dictionary = 2, DataV2 = 3 };

// The converted types (the older annotations) kiv writes or reads.
enum class ConvertedType : int32_t {
  Utf8 = 0,
  Enum = 4,
  Decimal = 5,
  Date = 6,
  TimeMillis = 7,
  TimeMicros = 8,
  TimestampMillis = 9,
  TimestampMicros = 10,
  UInt8 = 11,
  UInt16 = 12,
  UInt32 = 13,
  UInt64 = 14,
  Int8 = 15,
  Int16 = 16,
  Int32 = 17,
  Int64 = 18,
  Json = 19,
  Bson = 20,
};

enum class TimeUnit { Millis, Micros, Nanos };

// The LogicalType union; `kind` names the member that is set (its field id
// in the union), Other any member kiv does not read.
struct LogicalType {
  enum class Kind {
    None = 0,
    String = 1,
    Map = 2,
    List = 3,
    Enum = 4,
    Decimal = 5,
    Date = 6,
    Time = 7,
    Timestamp = 8,
    Integer = 10,
    Unknown = 11,
    Json = 12,
    Bson = 13,
    Uuid = 14,
    Other = 100,
  };
  Kind kind = Kind::None;
  int32_t scale = 0;                 // Decimal
  int32_t precision = 0;             // Decimal
  bool adjustedToUtc = false;        // Time, Timestamp
  TimeUnit unit = TimeUnit::Micros;  // Time, Timestamp
  int32_t bitWidth = 0;              // Integer
  bool isSigned = true;              // Integer
};

// What a column of kiv's holds: the kinds of the Add...Column and
// Check...Column operations.
enum class ColumnKind {
  Boolean,
  Int8,
  UInt8,
  Int16,
  UInt16,
  Int32,
  UInt32,
  Int64,
  UInt64,
  Float,
  Double,
  Decimal,
  Date,
  Timestamp,
  Time,
  FixedLenByteArray,
  ByteArray,
};
// "int8", "fixed-length byte array", ...
const char* KindName(ColumnKind kind);

struct SchemaElement {
  std::optional<PhysicalType> type;  // absent for a group
  int32_t typeLength = 0;
  std::optional<Repetition> repetition;
  std::string name;
  int32_t numChildren = 0;
  std::optional<ConvertedType> converted;
  int32_t scale = 0;
  int32_t precision = 0;
  LogicalType logical;
};

struct ColumnMetaData {
  PhysicalType type = PhysicalType::Boolean;
  std::vector<Encoding> encodings;
  std::vector<std::string> path;
  Codec codec = Codec::Uncompressed;
  int64_t numValues = 0;
  int64_t totalUncompressedSize = 0;
  int64_t totalCompressedSize = 0;
  int64_t dataPageOffset = 0;
  std::optional<int64_t> dictionaryPageOffset;
};

struct ColumnChunk {
  bool external = false;  // file_path set: the data lies in another file
  int64_t fileOffset = 0;
  std::optional<ColumnMetaData> meta;
};

struct RowGroup {
  std::vector<ColumnChunk> columns;
  int64_t totalByteSize = 0;
  int64_t numRows = 0;
  std::optional<int64_t> fileOffset;
  std::optional<int64_t> totalCompressedSize;
};

struct FileMetaData {
  int32_t version = 1;
  std::vector<SchemaElement> schema;
  int64_t numRows = 0;
  std::vector<RowGroup> rowGroups;
  std::string createdBy;
};

struct PageHeader {
  PageType type = PageType::Data;
  int32_t uncompressedSize = 0;
  int32_t compressedSize = 0;
  // Data page (v1 and v2) and dictionary page.
  int32_t numValues = 0;
  Encoding encoding = Encoding::Plain;
  // Data page v1.
  Encoding definitionEncoding = Encoding::Rle;
  Encoding repetitionEncoding = Encoding::Rle;
  // Data page v2.
  int32_t numNulls = 0;
  int32_t numRows = 0;
  int32_t definitionLength = 0;
  int32_t repetitionLength = 0;
  bool isCompressed = true;
  // Which of the type-specific headers was present.
  bool hasTypeHeader = false;
};

void Encode(const FileMetaData& meta, std::string& out);
void Encode(const PageHeader& header, std::string& out);

// Decodes one struct at the reader's position.
bool Decode(thrift::CompactReader& in, FileMetaData& meta);
bool Decode(thrift::CompactReader& in, PageHeader& header);

}  // namespace kiv::parquet

#include "formats/parquet_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "common/runtime/io/compression.h"
#include "common/runtime/values/decimal.h"

namespace kiv {

using parquet::ConvertedType;
using parquet::Encoding;
using parquet::LogicalType;
using parquet::PhysicalType;
using parquet::Repetition;
using parquet::SchemaElement;
using parquet::TimeUnit;

namespace {

// Page headers longer than this are taken for damaged.
constexpr size_t kMaxPageHeader = 16u << 20;

const char* PhysicalName(PhysicalType t) {
  static const char* const names[] = {"BOOLEAN", "INT32",  "INT64",      "INT96",
                                      "FLOAT",   "DOUBLE", "BYTE_ARRAY", "FIXED_LEN_BYTE_ARRAY"};
  const auto i = static_cast<unsigned>(t);
  return i < 8 ? names[i] : "an unknown type";
}

std::string EncodingName(Encoding e) {
  switch (e) {
    case Encoding::Plain:
      return "PLAIN";
    case Encoding::PlainDictionary:
      return "PLAIN_DICTIONARY";
    case Encoding::Rle:
      return "RLE";
    case Encoding::BitPacked:
      return "BIT_PACKED";
    case Encoding::DeltaBinaryPacked:
      return "DELTA_BINARY_PACKED";
    case Encoding::DeltaLengthByteArray:
      return "DELTA_LENGTH_BYTE_ARRAY";
    case Encoding::DeltaByteArray:
      return "DELTA_BYTE_ARRAY";
    case Encoding::RleDictionary:
      return "RLE_DICTIONARY";
    case Encoding::ByteStreamSplit:
      return "BYTE_STREAM_SPLIT";
  }
  return "encoding " + std::to_string(static_cast<int>(e));
}

std::string UnitName(TimeUnit u) {
  return u == TimeUnit::Millis ? "MILLIS" : u == TimeUnit::Micros ? "MICROS" : "NANOS";
}

std::string Int128Text(__int128 v) {
  if (v == 0) return "0";
  const bool negative = v < 0;
  unsigned __int128 u = negative ? -static_cast<unsigned __int128>(v) : v;
  std::string s;
  for (; u != 0; u /= 10) s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
  return negative ? "-" + s : s;
}

uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

bool IsAnnotated(const SchemaElement& e, LogicalType::Kind kind, ConvertedType converted) {
  return e.logical.kind == kind ||
         (e.logical.kind == LogicalType::Kind::None && e.converted == converted);
}

// INT32 or INT64 without another annotation than INTEGER.
bool IsInteger(const SchemaElement& e) {
  if (e.type != PhysicalType::Int32 && e.type != PhysicalType::Int64) return false;
  if (e.logical.kind == LogicalType::Kind::Integer) return true;
  if (e.logical.kind != LogicalType::Kind::None) return false;
  return !e.converted ||
         (*e.converted >= ConvertedType::UInt8 && *e.converted <= ConvertedType::Int64);
}

bool IsUnsigned(const SchemaElement& e) {
  if (e.logical.kind == LogicalType::Kind::Integer) return !e.logical.isSigned;
  return e.logical.kind == LogicalType::Kind::None && e.converted &&
         *e.converted >= ConvertedType::UInt8 && *e.converted <= ConvertedType::UInt64;
}

// The time unit of a TIMESTAMP or TIME column (kind), from the logical type
// or the converted types of MILLIS and MICROS.
std::optional<TimeUnit> UnitOf(const SchemaElement& e, LogicalType::Kind kind) {
  if (e.logical.kind == kind) return e.logical.unit;
  if (e.logical.kind != LogicalType::Kind::None || !e.converted) return std::nullopt;
  const bool time = kind == LogicalType::Kind::Time;
  if (*e.converted == (time ? ConvertedType::TimeMillis : ConvertedType::TimestampMillis))
    return TimeUnit::Millis;
  if (*e.converted == (time ? ConvertedType::TimeMicros : ConvertedType::TimestampMicros))
    return TimeUnit::Micros;
  return std::nullopt;
}

int64_t PerSecond(TimeUnit u) {
  return u == TimeUnit::Millis ? 1000 : u == TimeUnit::Micros ? 1000000 : 1000000000;
}

}  // namespace

ParquetFileReader::~ParquetFileReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool ParquetFileReader::fail(const std::string& what) {
  if (ok) {
    ok = false;
    error_ = "Parquet file '" + path_ + "': " + what;
  }
  return false;
}

bool ParquetFileReader::failColumn(const Column& c, const std::string& what) {
  return fail("column '" + c.element.name + "'" +
              (c.valuesRead != 0 ? ", record " + std::to_string(c.valuesRead) : "") + ": " + what);
}

bool ParquetFileReader::valueFails(const Column& c, const std::string& what) {
  return failColumn(c, what);
}

bool ParquetFileReader::readAt(uint64_t offset, size_t n, std::string& out) {
  out.resize(n);
  size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pread(fd_, out.data() + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0)
      return fail(r < 0 ? std::string("read failed: ") + std::strerror(errno)
                        : std::string("the file ends early"));
    done += static_cast<size_t>(r);
  }
  return true;
}

// --- footer

std::optional<std::string> ParquetFileReader::Open(const std::string& path) {
  path_ = path;
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
    fail(std::string("cannot open the file: ") + std::strerror(errno));
    return error_;
  }
  if (!S_ISREG(st.st_mode)) {
    fail("not a regular file");
    return error_;
  }
  size_ = static_cast<uint64_t>(st.st_size);
  if (size_ < 12) {
    fail("too short for a Parquet file (" + std::to_string(size_) + " bytes)");
    return error_;
  }
  std::string head, tail;
  if (!readAt(0, 4, head) || !readAt(size_ - 8, 8, tail)) return error_;
  if (std::memcmp(head.data(), parquet::kMagic, 4) != 0) {
    fail("no Parquet magic number at the start");
    return error_;
  }
  if (std::memcmp(tail.data() + 4, "PARE", 4) == 0) {
    fail("encrypted footer: not supported");
    return error_;
  }
  if (std::memcmp(tail.data() + 4, parquet::kMagic, 4) != 0) {
    fail("no Parquet magic number at the end (the file is incomplete)");
    return error_;
  }
  const uint32_t footerLength = Load32(reinterpret_cast<const uint8_t*>(tail.data()));
  if (footerLength > size_ - 12) {
    fail("footer length " + std::to_string(footerLength) + " beyond the file");
    return error_;
  }
  footerStart_ = size_ - 8 - footerLength;
  std::string footer;
  if (!readAt(footerStart_, footerLength, footer)) return error_;
  thrift::CompactReader in(footer.data(), footer.size());
  if (!parquet::Decode(in, meta_)) {
    fail("damaged footer (at byte " + std::to_string(in.Position()) + " of " +
         std::to_string(footerLength) + ")");
    return error_;
  }
  // A flat schema: the root and one primitive column per child.
  const std::vector<SchemaElement>& schema = meta_.schema;
  if (schema.empty() || schema[0].type) {
    fail("the schema has no root group");
    return error_;
  }
  for (size_t i = 1; i < schema.size(); ++i) {
    const SchemaElement& e = schema[i];
    std::string problem;
    if (!e.type || e.numChildren != 0)
      problem = "a group (nested schemas are not supported)";
    else if (e.repetition == Repetition::Repeated)
      problem = "a repeated column (only flat files are read)";
    else if (e.repetition && *e.repetition != Repetition::Required &&
             *e.repetition != Repetition::Optional)
      problem = "of unknown repetition";
    else if (static_cast<unsigned>(*e.type) > 7)
      problem = "of unknown type " + std::to_string(static_cast<int>(*e.type));
    else if (e.type == PhysicalType::FixedLenByteArray && e.typeLength <= 0)
      problem = "a FIXED_LEN_BYTE_ARRAY of length " + std::to_string(e.typeLength);
    if (!problem.empty()) {
      fail("column '" + e.name + "' is " + problem);
      return error_;
    }
    Column& c = columns_.emplace_back();
    c.element = e;
    c.index = i - 1;
  }
  if (schema[0].numChildren != static_cast<int64_t>(columns_.size())) {
    fail("the schema's root has " + std::to_string(schema[0].numChildren) + " columns, " +
         std::to_string(columns_.size()) + " follow");
    return error_;
  }
  if (meta_.numRows < 0) {
    fail("negative record count");
    return error_;
  }
  uint64_t rows = 0;
  for (const parquet::RowGroup& g : meta_.rowGroups) {
    if (g.columns.size() != columns_.size() || g.numRows < 0) {
      fail("a row group that does not match the schema");
      return error_;
    }
    rows += static_cast<uint64_t>(g.numRows);
  }
  if (rows != static_cast<uint64_t>(meta_.numRows)) {
    fail("the row groups hold " + std::to_string(rows) + " records, the footer says " +
         std::to_string(meta_.numRows));
    return error_;
  }
  rows_ = rows;
  return std::nullopt;
}

const std::string& ParquetFileReader::ColumnName(unsigned long column) const {
  return columns_.at(column).element.name;
}

std::string ParquetFileReader::ColumnDescription(unsigned long column) const {
  const SchemaElement& e = columns_.at(column).element;
  std::string s = PhysicalName(*e.type);
  if (e.type == PhysicalType::FixedLenByteArray) s += "(" + std::to_string(e.typeLength) + ")";
  const LogicalType& t = e.logical;
  switch (t.kind) {
    case LogicalType::Kind::None:
      break;
    case LogicalType::Kind::String:
      s += " STRING";
      break;
    case LogicalType::Kind::Decimal:
      s += " DECIMAL(" + std::to_string(t.precision) + "," + std::to_string(t.scale) + ")";
      break;
    case LogicalType::Kind::Date:
      s += " DATE";
      break;
    case LogicalType::Kind::Time:
    case LogicalType::Kind::Timestamp:
      s += t.kind == LogicalType::Kind::Time ? " TIME(" : " TIMESTAMP(";
      s += UnitName(t.unit) + (t.adjustedToUtc ? ", UTC)" : ")");
      break;
    case LogicalType::Kind::Integer:
      s += " INTEGER(" + std::to_string(t.bitWidth) + (t.isSigned ? ", signed)" : ", unsigned)");
      break;
    default:
      s += " (logical type " + std::to_string(static_cast<int>(t.kind)) + ")";
      break;
  }
  if (t.kind == LogicalType::Kind::None && e.converted)
    s += " (converted type " + std::to_string(static_cast<int>(*e.converted)) + ")";
  s += e.repetition == Repetition::Optional ? " OPTIONAL" : " REQUIRED";
  return s;
}

// --- checks

bool ParquetFileReader::check(unsigned long column, bool nullable, Kind kind, bool fits) {
  if (!fits) return false;
  Column& c = columns_[column];
  c.bound = true;
  c.kind = kind;
  c.nullable = nullable;
  return true;
}

#define KIV_PARQUET_CHECK(Name, K, Fits)                                             \
  bool ParquetFileReader::Check##Name##Column(unsigned long column, bool nullable) { \
    if (column >= columns_.size()) return false;                                     \
    const SchemaElement& e = columns_[column].element;                               \
    return check(column, nullable, Kind::K, Fits);                                   \
  }
KIV_PARQUET_CHECK(Boolean, Boolean, e.type == PhysicalType::Boolean)
KIV_PARQUET_CHECK(Int8, Int8, IsInteger(e))
KIV_PARQUET_CHECK(UInt8, UInt8, IsInteger(e))
KIV_PARQUET_CHECK(Int16, Int16, IsInteger(e))
KIV_PARQUET_CHECK(UInt16, UInt16, IsInteger(e))
KIV_PARQUET_CHECK(Int32, Int32, IsInteger(e))
KIV_PARQUET_CHECK(UInt32, UInt32, IsInteger(e))
KIV_PARQUET_CHECK(Int64, Int64, IsInteger(e))
KIV_PARQUET_CHECK(UInt64, UInt64, IsInteger(e))
KIV_PARQUET_CHECK(Float, Float, e.type == PhysicalType::Float)
KIV_PARQUET_CHECK(Double, Double, e.type == PhysicalType::Double || e.type == PhysicalType::Float)
KIV_PARQUET_CHECK(Date, Date,
                  e.type == PhysicalType::Int32 &&
                      IsAnnotated(e, LogicalType::Kind::Date, ConvertedType::Date))
KIV_PARQUET_CHECK(ByteArray, ByteArray,
                  e.type == PhysicalType::ByteArray || e.type == PhysicalType::FixedLenByteArray)
#undef KIV_PARQUET_CHECK

bool ParquetFileReader::CheckDecimalColumn(unsigned long column, bool nullable, unsigned byteWidth,
                                           unsigned precision, unsigned scale) {
  if (column >= columns_.size() || (byteWidth != 8 && byteWidth != 16) || precision == 0 ||
      precision > 38 || (byteWidth == 8 && precision > 18))
    return false;
  const SchemaElement& e = columns_[column].element;
  if (!IsAnnotated(e, LogicalType::Kind::Decimal, ConvertedType::Decimal)) return false;
  const int32_t columnScale =
      e.logical.kind == LogicalType::Kind::Decimal ? e.logical.scale : e.scale;
  const bool stored = e.type == PhysicalType::Int32 || e.type == PhysicalType::Int64 ||
                      e.type == PhysicalType::ByteArray ||
                      (e.type == PhysicalType::FixedLenByteArray && e.typeLength <= 16);
  if (!stored || columnScale != static_cast<int32_t>(scale)) return false;
  if (!check(column, nullable, Kind::Decimal, true)) return false;
  columns_[column].precision = precision;
  columns_[column].length = byteWidth;
  return true;
}

bool ParquetFileReader::CheckTimestampColumn(unsigned long column, bool nullable,
                                             bool nanoseconds) {
  if (column >= columns_.size()) return false;
  const SchemaElement& e = columns_[column].element;
  if (!check(column, nullable, Kind::Timestamp,
             e.type == PhysicalType::Int64 && UnitOf(e, LogicalType::Kind::Timestamp)))
    return false;
  columns_[column].nanoseconds = nanoseconds;
  return true;
}

bool ParquetFileReader::CheckTimeColumn(unsigned long column, bool nullable, bool nanoseconds) {
  if (column >= columns_.size()) return false;
  const SchemaElement& e = columns_[column].element;
  const std::optional<TimeUnit> unit = UnitOf(e, LogicalType::Kind::Time);
  // MILLIS on INT32, MICROS and NANOS on INT64.
  const bool fits =
      unit && e.type == (*unit == TimeUnit::Millis ? PhysicalType::Int32 : PhysicalType::Int64);
  if (!check(column, nullable, Kind::Time, fits)) return false;
  columns_[column].nanoseconds = nanoseconds;
  return true;
}

bool ParquetFileReader::CheckFixedLenByteArrayColumn(unsigned long column, bool nullable,
                                                     unsigned long length) {
  if (column >= columns_.size()) return false;
  const SchemaElement& e = columns_[column].element;
  const bool fits =
      e.type == PhysicalType::ByteArray || (e.type == PhysicalType::FixedLenByteArray &&
                                            static_cast<unsigned long>(e.typeLength) == length);
  if (!check(column, nullable, Kind::FixedLenByteArray, fits)) return false;
  columns_[column].length = length;
  return true;
}

// --- chunks and pages

bool ParquetFileReader::loadChunk(Column& c) {
  for (;;) {
    if (c.nextRowGroup >= meta_.rowGroups.size())
      return failColumn(c, "no more values (the file holds " + std::to_string(rows_) + " records)");
    const parquet::RowGroup& g = meta_.rowGroups[c.nextRowGroup++];
    const parquet::ColumnChunk& chunk = g.columns[c.index];
    if (chunk.external) return failColumn(c, "data in another file: not supported");
    if (!chunk.meta) return failColumn(c, "a column chunk without metadata");
    const parquet::ColumnMetaData& m = *chunk.meta;
    if (m.type != *c.element.type)
      return failColumn(c, std::string("a column chunk of type ") + PhysicalName(m.type) +
                               " in a column of type " + PhysicalName(*c.element.type));
    if (m.codec != parquet::Codec::Uncompressed && m.codec != parquet::Codec::Snappy)
      return failColumn(c, "compression codec " + std::to_string(static_cast<int>(m.codec)) +
                               ": not supported (only uncompressed and snappy)");
    if (m.numValues != g.numRows)
      return failColumn(c, "a column chunk of " + std::to_string(m.numValues) +
                               " values in a row group of " + std::to_string(g.numRows) +
                               " records");
    int64_t start = m.dataPageOffset;
    if (m.dictionaryPageOffset && *m.dictionaryPageOffset > 0 && *m.dictionaryPageOffset < start)
      start = *m.dictionaryPageOffset;
    if (start < 4 || static_cast<uint64_t>(start) > footerStart_ || m.totalCompressedSize < 0 ||
        static_cast<uint64_t>(m.totalCompressedSize) > footerStart_ - static_cast<uint64_t>(start))
      return failColumn(c, "a column chunk outside the data of the file");
    c.chunkPos = static_cast<uint64_t>(start);
    c.chunkEnd = c.chunkPos + static_cast<uint64_t>(m.totalCompressedSize);
    c.chunkValues = m.numValues;
    c.codec = m.codec;
    c.hasDictionary = false;
    c.seenDataPage = false;
    c.entries.clear();
    if (c.chunkValues != 0) return true;
  }
}

bool ParquetFileReader::uncompress(Column& c, const std::string& in, size_t from, uint32_t size,
                                   std::string& out) {
  if (!UncompressSnappy(in.data() + from, in.size() - from, out))
    return failColumn(c, "a damaged snappy page");
  if (out.size() != size)
    return failColumn(c, "a page of " + std::to_string(out.size()) + " bytes, its header says " +
                             std::to_string(size));
  return true;
}

bool ParquetFileReader::loadPage(Column& c) {
  for (;;) {
    if (c.chunkValues == 0 && !loadChunk(c)) return false;
    const uint64_t left = c.chunkEnd - c.chunkPos;
    if (left == 0) return failColumn(c, "the column chunk ends before its values");
    parquet::PageHeader h;
    size_t headerLength = 0;
    for (size_t window = static_cast<size_t>(std::min<uint64_t>(left, 4096));;) {
      if (!readAt(c.chunkPos, window, header_)) return false;
      thrift::CompactReader in(header_.data(), window);
      h = parquet::PageHeader();
      if (parquet::Decode(in, h)) {
        headerLength = in.Position();
        break;
      }
      if (window == left || window >= kMaxPageHeader)
        return failColumn(c, "a damaged page header at byte " + std::to_string(c.chunkPos));
      window = static_cast<size_t>(std::min<uint64_t>(left, window * 4));
    }
    if (h.compressedSize < 0 || h.uncompressedSize < 0 ||
        static_cast<uint64_t>(h.compressedSize) > left - headerLength)
      return failColumn(c, "a page beyond its column chunk at byte " + std::to_string(c.chunkPos));
    const uint64_t at = c.chunkPos + headerLength;
    const uint32_t stored = static_cast<uint32_t>(h.compressedSize);
    const uint32_t full = static_cast<uint32_t>(h.uncompressedSize);
    c.chunkPos = at + stored;
    const bool snappy = c.codec == parquet::Codec::Snappy;
    switch (h.type) {
      case parquet::PageType::Index:
        continue;
      case parquet::PageType::Dictionary: {
        if (!h.hasTypeHeader) return failColumn(c, "a dictionary page without its header");
        if (c.seenDataPage || c.hasDictionary)
          return failColumn(c, "a dictionary page after the first page of the column chunk");
        if (!readAt(at, stored, c.raw)) return false;
        if (!snappy && stored != full)
          return failColumn(c, "an uncompressed page whose two sizes differ");
        if (snappy && !uncompress(c, c.raw, 0, full, c.page)) return false;
        if (!readDictionary(c, h, snappy ? c.page : c.raw)) return false;
        continue;
      }
      case parquet::PageType::Data:
      case parquet::PageType::DataV2:
        break;
      default:
        return failColumn(
            c, "page type " + std::to_string(static_cast<int>(h.type)) + ": not supported");
    }
    if (!h.hasTypeHeader) return failColumn(c, "a data page without its header");
    if (h.numValues < 0 || h.numValues > c.chunkValues)
      return failColumn(c, "a page of " + std::to_string(h.numValues) + " values where " +
                               std::to_string(c.chunkValues) + " are left");
    if (!readAt(at, stored, c.raw)) return false;
    const bool optional = c.element.repetition == Repetition::Optional;
    const uint8_t* p;
    const uint8_t* end;
    if (h.type == parquet::PageType::Data) {
      if (!snappy && stored != full)
        return failColumn(c, "an uncompressed page whose two sizes differ");
      if (snappy && !uncompress(c, c.raw, 0, full, c.page)) return false;
      const std::string& body = snappy ? c.page : c.raw;
      p = reinterpret_cast<const uint8_t*>(body.data());
      end = p + body.size();
      if (optional) {
        // Definition levels of bit width 1, after their 4-byte length.
        if (h.definitionEncoding != Encoding::Rle)
          return failColumn(
              c, "definition levels in " + EncodingName(h.definitionEncoding) + ": not supported");
        if (end - p < 4 || Load32(p) > static_cast<uint64_t>(end - p - 4))
          return failColumn(c, "definition levels beyond their page");
        c.levels = parquet::HybridDecoder(p + 4, Load32(p), 1);
        p += 4 + Load32(p);
      }
    } else {
      // Version 2: levels first, never compressed; then the values.
      if (h.definitionLength < 0 || h.repetitionLength < 0 ||
          static_cast<uint64_t>(h.definitionLength) + static_cast<uint64_t>(h.repetitionLength) >
              stored)
        return failColumn(c, "levels beyond their page");
      const size_t levels = static_cast<size_t>(h.definitionLength) + h.repetitionLength;
      const auto* raw = reinterpret_cast<const uint8_t*>(c.raw.data());
      if (optional)
        c.levels = parquet::HybridDecoder(raw + h.repetitionLength,
                                          static_cast<size_t>(h.definitionLength), 1);
      if (snappy && h.isCompressed) {
        if (full < levels) return failColumn(c, "a page smaller than its levels");
        // No values (a page of NULLs): the section may be empty, not compressed.
        if (full == levels && stored == levels)
          c.page.clear();
        else if (!uncompress(c, c.raw, levels, static_cast<uint32_t>(full - levels), c.page))
          return false;
        p = reinterpret_cast<const uint8_t*>(c.page.data());
        end = p + c.page.size();
      } else {
        p = raw + levels;
        end = raw + stored;
      }
    }
    c.hasLevels = optional;
    c.encoding = h.encoding;
    switch (h.encoding) {
      case Encoding::Plain:
        c.values = p;
        c.valuesEnd = end;
        c.bit = 0;
        break;
      case Encoding::PlainDictionary:
      case Encoding::RleDictionary:
        if (!c.hasDictionary) return failColumn(c, "a dictionary-encoded page without dictionary");
        if (p == end) {
          // No indexes at all: only a page without values has none to read.
          c.runs = parquet::HybridDecoder(p, 0, 0);
          break;
        }
        if (*p > 32) return failColumn(c, "damaged dictionary indexes");
        c.runs = parquet::HybridDecoder(p + 1, static_cast<size_t>(end - p - 1), *p);
        break;
      case Encoding::Rle:
        if (c.element.type != PhysicalType::Boolean)
          return failColumn(c, "RLE values in a column that is not BOOLEAN");
        if (end - p < 4 || Load32(p) > static_cast<uint64_t>(end - p - 4))
          return failColumn(c, "RLE values beyond their page");
        c.runs = parquet::HybridDecoder(p + 4, Load32(p), 1);
        break;
      default:
        return failColumn(c, "values in " + EncodingName(h.encoding) + ": not supported");
    }
    c.seenDataPage = true;
    c.pageValues = static_cast<uint32_t>(h.numValues);
    if (c.pageValues != 0) return true;
  }
}

bool ParquetFileReader::readDictionary(Column& c, const parquet::PageHeader& h,
                                       const std::string& body) {
  if (h.encoding != Encoding::Plain && h.encoding != Encoding::PlainDictionary)
    return failColumn(c, "a dictionary in " + EncodingName(h.encoding) + ": not supported");
  if (c.element.type == PhysicalType::Boolean)
    return failColumn(c, "a dictionary of booleans: not supported");
  // Every entry takes at least one byte.
  if (h.numValues < 0 || static_cast<uint64_t>(h.numValues) > body.size())
    return failColumn(c, "a dictionary of " + std::to_string(h.numValues) + " entries in " +
                             std::to_string(body.size()) + " bytes");
  c.dictionary = body;
  c.entries.resize(static_cast<size_t>(h.numValues));
  const auto* p = reinterpret_cast<const uint8_t*>(c.dictionary.data());
  const uint8_t* end = p + c.dictionary.size();
  for (Raw& entry : c.entries) {
    if (!decodePlain(c, p, end, entry)) return false;
  }
  c.hasDictionary = true;
  return true;
}

bool ParquetFileReader::decodePlain(Column& c, const uint8_t*& p, const uint8_t* end, Raw& raw) {
  size_t width = 0;
  switch (*c.element.type) {
    case PhysicalType::Boolean:
      if (c.bit / 8 >= static_cast<uint64_t>(end - p))
        return failColumn(c, "the page's values end early");
      raw.boolean = (p[c.bit / 8] >> (c.bit % 8)) & 1;
      ++c.bit;
      return true;
    case PhysicalType::Int32:
    case PhysicalType::Float:
      width = 4;
      break;
    case PhysicalType::Int64:
    case PhysicalType::Double:
      width = 8;
      break;
    case PhysicalType::Int96:
      width = 12;
      break;
    case PhysicalType::FixedLenByteArray:
      width = static_cast<size_t>(c.element.typeLength);
      break;
    case PhysicalType::ByteArray: {
      if (end - p < 4 || Load32(p) > static_cast<uint64_t>(end - p - 4))
        return failColumn(c, "the page's values end early");
      raw.size = Load32(p);
      raw.data = p + 4;
      p += 4 + raw.size;
      return true;
    }
  }
  if (static_cast<size_t>(end - p) < width) return failColumn(c, "the page's values end early");
  raw.data = p;
  raw.size = static_cast<uint32_t>(width);
  p += width;
  return true;
}

bool ParquetFileReader::nextValue(Column& c, Raw& raw, bool& isNull) {
  if (c.pageValues == 0 && !loadPage(c)) return false;
  --c.pageValues;
  --c.chunkValues;
  ++c.valuesRead;
  isNull = false;
  if (c.hasLevels) {
    uint32_t level;
    if (!c.levels.Next(level)) return failColumn(c, "the page's definition levels end early");
    if (level == 0) {
      isNull = true;
      return true;
    }
  }
  uint32_t v;
  switch (c.encoding) {
    case Encoding::Plain:
      return decodePlain(c, c.values, c.valuesEnd, raw);
    case Encoding::Rle:
      if (!c.runs.Next(v)) return failColumn(c, "the page's values end early");
      raw.boolean = v != 0;
      return true;
    default:
      if (!c.runs.Next(v)) return failColumn(c, "the page's dictionary indexes end early");
      if (v >= c.entries.size())
        return failColumn(c, "dictionary index " + std::to_string(v) + " beyond its " +
                                 std::to_string(c.entries.size()) + " entries");
      raw = c.entries[v];
      return true;
  }
}

// --- values

ParquetFileReader::Column* ParquetFileReader::next(Kind kind, Raw& raw, bool& isNull) {
  if (!ok) return nullptr;
  if (current_ >= columns_.size()) {
    fail("no column " + std::to_string(current_ + 1) + " (the file has " +
         std::to_string(columns_.size()) + ")");
    return nullptr;
  }
  Column& c = columns_[current_];
  if (!c.bound) {
    failColumn(c, "read before it was checked against a field");
    return nullptr;
  }
  if (c.kind != kind) {
    failColumn(c, std::string("checked as ") + parquet::KindName(c.kind) + ", read as " +
                      parquet::KindName(kind));
    return nullptr;
  }
  if (!nextValue(c, raw, isNull)) return nullptr;
  if (isNull && !c.nullable) {
    failColumn(c, "NULL for a field that is not nullable");
    return nullptr;
  }
  current_ = (current_ + 1) % columns_.size();
  return &c;
}

__int128 ParquetFileReader::integerOf(const Column& c, const Raw& raw) const {
  const bool isUnsigned = IsUnsigned(c.element);
  if (raw.size == 4) {
    int32_t v;
    std::memcpy(&v, raw.data, 4);
    return isUnsigned ? static_cast<__int128>(static_cast<uint32_t>(v)) : v;
  }
  int64_t v;
  std::memcpy(&v, raw.data, 8);
  return isUnsigned ? static_cast<__int128>(static_cast<uint64_t>(v)) : v;
}

__int128 ParquetFileReader::decimalOf(const Column& c, const Raw& raw) const {
  if (c.element.type == PhysicalType::Int32 || c.element.type == PhysicalType::Int64) {
    if (raw.size == 4) {
      int32_t v;
      std::memcpy(&v, raw.data, 4);
      return v;
    }
    int64_t v;
    std::memcpy(&v, raw.data, 8);
    return v;
  }
  // Big-endian two's complement of 1 to 16 bytes (checked by the caller).
  unsigned __int128 u = (raw.data[0] & 0x80) != 0 ? ~static_cast<unsigned __int128>(0) : 0;
  for (uint32_t i = 0; i < raw.size; ++i) u = (u << 8) | raw.data[i];
  return static_cast<__int128>(u);
}

template <typename T>
bool ParquetFileReader::readInteger(Kind kind, T*& value) {
  Raw raw;
  bool isNull;
  Column* c = next(kind, raw, isNull);
  if (c == nullptr) return false;
  if (isNull) {
    value = nullptr;
    return true;
  }
  const __int128 v = integerOf(*c, raw);
  if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
    return valueFails(*c, Int128Text(v) + " does not fit " + parquet::KindName(kind));
  *value = static_cast<T>(v);
  return true;
}

bool ParquetFileReader::ReadBoolean(bool*& value) {
  Raw raw;
  bool isNull;
  if (next(Kind::Boolean, raw, isNull) == nullptr) return false;
  if (isNull)
    value = nullptr;
  else
    *value = raw.boolean;
  return true;
}

bool ParquetFileReader::ReadInt8(int8_t*& v) { return readInteger(Kind::Int8, v); }
bool ParquetFileReader::ReadUInt8(uint8_t*& v) { return readInteger(Kind::UInt8, v); }
bool ParquetFileReader::ReadInt16(int16_t*& v) { return readInteger(Kind::Int16, v); }
bool ParquetFileReader::ReadUInt16(uint16_t*& v) { return readInteger(Kind::UInt16, v); }
bool ParquetFileReader::ReadUInt32(uint32_t*& v) { return readInteger(Kind::UInt32, v); }
bool ParquetFileReader::ReadUInt64(uint64_t*& v) { return readInteger(Kind::UInt64, v); }

bool ParquetFileReader::ReadInt32(int32_t*& v) {
  // Also the day count of a date column (INT32 by its check).
  const bool date = current_ < columns_.size() && columns_[current_].bound &&
                    columns_[current_].kind == Kind::Date;
  return readInteger(date ? Kind::Date : Kind::Int32, v);
}

bool ParquetFileReader::ReadInt64(int64_t*& value) {
  if (current_ >= columns_.size() || !columns_[current_].bound ||
      columns_[current_].kind != Kind::Decimal)
    return readInteger(Kind::Int64, value);
  // The unscaled value of a decimal of byte width 8.
  char bytes[16];
  char* p = bytes;
  if (!ReadFixedLengthBytes(p, 8)) return false;
  if (p == nullptr) {
    value = nullptr;
    return true;
  }
  uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u = (u << 8) | static_cast<uint8_t>(bytes[i]);
  *value = static_cast<int64_t>(u);
  return true;
}

bool ParquetFileReader::ReadFloat(float*& value) {
  Raw raw;
  bool isNull;
  if (next(Kind::Float, raw, isNull) == nullptr) return false;
  if (isNull)
    value = nullptr;
  else
    std::memcpy(value, raw.data, 4);
  return true;
}

bool ParquetFileReader::ReadDouble(double*& value) {
  Raw raw;
  bool isNull;
  if (next(Kind::Double, raw, isNull) == nullptr) return false;
  if (isNull) {
    value = nullptr;
  } else if (raw.size == 4) {
    float f;
    std::memcpy(&f, raw.data, 4);
    *value = f;
  } else {
    std::memcpy(value, raw.data, 8);
  }
  return true;
}

bool ParquetFileReader::ReadFixedLengthBytes(char*& bytes, unsigned long length) {
  Raw raw;
  bool isNull;
  Column* c = next(Kind::Decimal, raw, isNull);
  if (c == nullptr) return false;
  if (isNull) {
    bytes = nullptr;
    return true;
  }
  if (length != 8 && length != 16)
    return valueFails(*c, "a decimal of " + std::to_string(length) + " bytes");
  if (raw.size == 0 || raw.size > 16)
    return valueFails(*c, "a decimal value of " + std::to_string(raw.size) + " bytes");
  const __int128 v = decimalOf(*c, raw);
  const __int128 limit = decimalPow10[c->precision];
  if (v >= limit || v <= -limit)
    return valueFails(*c, Int128Text(v) + " (unscaled) does not fit the precision " +
                              std::to_string(c->precision));
  // Big-endian, `length` bytes (the value fits them: precision 18 at most
  // for 8).
  unsigned __int128 u = static_cast<unsigned __int128>(v);
  for (unsigned long i = length; i-- > 0; u >>= 8) bytes[i] = static_cast<char>(u & 0xFF);
  return true;
}

bool ParquetFileReader::ReadTimestamp(bool nanoseconds, int64_t*& seconds,
                                      uint32_t* nanosecondsValue) {
  Raw raw;
  bool isNull;
  Column* c = next(Kind::Timestamp, raw, isNull);
  if (c == nullptr) return false;
  if (isNull) {
    seconds = nullptr;
    *nanosecondsValue = 0;
    return true;
  }
  int64_t v;
  std::memcpy(&v, raw.data, 8);
  const int64_t per = PerSecond(*UnitOf(c->element, LogicalType::Kind::Timestamp));
  int64_t s = v / per, r = v % per;
  if (r < 0) {
    --s;
    r += per;
  }
  *seconds = s;
  *nanosecondsValue = nanoseconds ? static_cast<uint32_t>(r * (1000000000 / per)) : 0;
  return true;
}

bool ParquetFileReader::ReadTime(bool nanoseconds, uint32_t*& seconds, uint32_t* nanosecondsValue) {
  Raw raw;
  bool isNull;
  Column* c = next(Kind::Time, raw, isNull);
  if (c == nullptr) return false;
  if (isNull) {
    seconds = nullptr;
    *nanosecondsValue = 0;
    return true;
  }
  const int64_t per = PerSecond(*UnitOf(c->element, LogicalType::Kind::Time));
  int64_t v;
  if (raw.size == 4) {
    int32_t v32;
    std::memcpy(&v32, raw.data, 4);
    v = v32;
  } else {
    std::memcpy(&v, raw.data, 8);
  }
  if (v < 0 || v >= 86400 * per)
    return valueFails(*c, "the time " + std::to_string(v) + " " +
                              UnitName(*UnitOf(c->element, LogicalType::Kind::Time)) +
                              " is not within one day");
  *seconds = static_cast<uint32_t>(v / per);
  *nanosecondsValue = nanoseconds ? static_cast<uint32_t>((v % per) * (1000000000 / per)) : 0;
  return true;
}

bool ParquetFileReader::ReadFixedLenByteArray(char*& buffer, unsigned long length) {
  Raw raw;
  bool isNull;
  Column* c = next(Kind::FixedLenByteArray, raw, isNull);
  if (c == nullptr) return false;
  if (isNull) {
    buffer = nullptr;
    return true;
  }
  if (raw.size != length || length != c->length)
    return valueFails(*c, "a value of " + std::to_string(raw.size) + " bytes for a field of " +
                              std::to_string(length));
  std::memcpy(buffer, raw.data, length);
  return true;
}

bool ParquetFileReader::ReadByteArray(std::string*& target) {
  Raw raw;
  bool isNull;
  if (next(Kind::ByteArray, raw, isNull) == nullptr) return false;
  if (isNull)
    target = nullptr;
  else
    target->assign(reinterpret_cast<const char*>(raw.data), raw.size);
  return true;
}

}  // namespace kiv

/*
 * Collects typed values record by record in one buffer per column and turns them into a Parquet
 * file. Open comes first, then the column declarations, then the values in declaration order, with
 * current_ marking the column whose turn it is, and Close last. A present value passes begin,
 * which checks its kind and sets its level bit, is appended to the column's page and goes to end,
 * which advances the cursor. From there endPage encodes full pages into the column's in-memory
 * chunk, and endRowGroup writes the chunks one after another, noting their offsets in rowGroups_
 * for the footer. Once fail has cleared ok, the later steps do nothing.
 */
#include "formats/parquet_writer.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include "common/runtime/io/compression.h"
#include "common/runtime/values/decimal.h"
#include "formats/parquet_encoding.h"

namespace kiv {

using parquet::ConvertedType;
using parquet::LogicalType;
using parquet::PhysicalType;

namespace {

// 64-bit, so that a product with a uint32_t count of seconds is computed in 64 bits and does not
// wrap.
constexpr int64_t kNanosPerSecond = 1000000000;

// The annotation of an integer column: INTEGER(bits, signed) and its
// converted type.
void AnnotateInteger(parquet::SchemaElement& e, int bits, bool isSigned) {
  e.logical.kind = LogicalType::Kind::Integer;
  e.logical.bitWidth = bits;
  e.logical.isSigned = isSigned;
  static const ConvertedType signedTypes[] = {ConvertedType::Int8, ConvertedType::Int16,
                                              ConvertedType::Int32, ConvertedType::Int64};
  static const ConvertedType unsignedTypes[] = {ConvertedType::UInt8, ConvertedType::UInt16,
                                                ConvertedType::UInt32, ConvertedType::UInt64};
  // Index into both tables: 16 gives 1, so Int16 or UInt16. Whatever is not 8, 16 or 32 falls to
  // the 64-bit entry; the callers here pass 8, 16, 32 or 64.
  const int i = bits == 8 ? 0 : bits == 16 ? 1 : bits == 32 ? 2 : 3;
  e.converted = isSigned ? signedTypes[i] : unsignedTypes[i];
}

// The time unit annotation of a Time or Timestamp column.
void AnnotateTime(parquet::SchemaElement& e, LogicalType::Kind kind, bool adjustedToUtc,
                  bool nanoseconds) {
  e.logical.kind = kind;
  e.logical.adjustedToUtc = adjustedToUtc;
  e.logical.unit = nanoseconds ? parquet::TimeUnit::Nanos : parquet::TimeUnit::Micros;
  // Parquet's converted types know no nanosecond unit, so a NANOS column carries the logical type
  // alone.
  if (!nanoseconds)
    e.converted = kind == LogicalType::Kind::Time ? ConvertedType::TimeMicros
                                                  : ConvertedType::TimestampMicros;
}

}  // namespace

// Close sets file_ to null, so a finished file is not closed a second time here.
ParquetFileWriter::~ParquetFileWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

std::optional<std::string> ParquetFileWriter::Open(const std::string& path,
                                                   const Options& options) {
  // Set before the file is opened, because fail puts the path into its text.
  path_ = path;
  options_ = options;
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) {
    fail(std::string("cannot create the file: ") + std::strerror(errno));
    return error_;
  }
  offset_ = 0;
  // The magic goes through write so that offset_ counts it; the offsets in the footer are measured
  // from the start of the file.
  if (!write(parquet::kMagic, sizeof parquet::kMagic)) return error_;
  return std::nullopt;
}

// Keeps the first error: once ok is false a later text is dropped, so a consequence of the failure
// cannot replace its cause. The void result lets callers write `return fail(...)`.
void ParquetFileWriter::fail(const std::string& what) {
  if (!ok) return;
  ok = false;
  error_ = "Parquet file '" + path_ + "': " + what;
}

// records_ counts complete records, so the one in progress is records_ + 1.
std::string ParquetFileWriter::where(const Column& c) const {
  return "column '" + c.element.name + "', record " + std::to_string(records_ + 1);
}

// For checks that run before begin has made sure that a column exists; indexing an empty columns_
// would be undefined.
std::string ParquetFileWriter::whereCurrent() const {
  return columns_.empty() ? std::string("no column") : where(columns_[current_]);
}

// All output to the file passes here, which keeps offset_ equal to the number of bytes written. It
// advances only after a full write, so a failed one leaves it where it was.
bool ParquetFileWriter::write(const void* data, size_t n) {
  if (!ok) return false;
  if (file_ == nullptr) {
    fail("not open");
    return false;
  }
  if (n != 0 && std::fwrite(data, 1, n, file_) != n) {
    fail(std::string("write failed: ") + std::strerror(errno));
    return false;
  }
  offset_ += n;
  return true;
}

// --- columns

void ParquetFileWriter::addColumn(const std::string& name, bool nullable, Kind kind,
                                  PhysicalType type) {
  if (!ok) return;
  if (file_ == nullptr) return fail("not open");
  // records_ alone would miss a declaration in the middle of the first record, and current_ alone
  // one made between records. Fixing the columns here gives every record the same fields and keeps
  // Column pointers valid while values are written, since columns_ no longer grows.
  if (records_ != 0 || current_ != 0)
    return fail("column '" + name + "' declared after the first value");
  Column& c = columns_.emplace_back();
  c.element.type = type;
  c.element.name = name;
  c.element.repetition = nullable ? parquet::Repetition::Optional : parquet::Repetition::Required;
  c.kind = kind;
  c.nullable = nullable;
}

void ParquetFileWriter::AddBooleanColumn(const std::string& name, bool nullable) {
  addColumn(name, nullable, Kind::Boolean, PhysicalType::Boolean);
}

// Parquet has no physical integer below 32 bits, so the narrow kinds use Int32 and the annotation
// keeps their real width. The test of ok matters: after a failed addColumn, columns_.back() would
// be an earlier column or none at all.
#define KIV_PARQUET_INTEGER_COLUMN(Name, K, Physical, Bits, Signed)                   \
  void ParquetFileWriter::Add##Name##Column(const std::string& name, bool nullable) { \
    addColumn(name, nullable, Kind::K, PhysicalType::Physical);                       \
    if (ok) AnnotateInteger(columns_.back().element, Bits, Signed);                   \
  }
KIV_PARQUET_INTEGER_COLUMN(Int8, Int8, Int32, 8, true)
KIV_PARQUET_INTEGER_COLUMN(UInt8, UInt8, Int32, 8, false)
KIV_PARQUET_INTEGER_COLUMN(Int16, Int16, Int32, 16, true)
KIV_PARQUET_INTEGER_COLUMN(UInt16, UInt16, Int32, 16, false)
KIV_PARQUET_INTEGER_COLUMN(Int32, Int32, Int32, 32, true)
KIV_PARQUET_INTEGER_COLUMN(UInt32, UInt32, Int32, 32, false)
KIV_PARQUET_INTEGER_COLUMN(Int64, Int64, Int64, 64, true)
KIV_PARQUET_INTEGER_COLUMN(UInt64, UInt64, Int64, 64, false)
#undef KIV_PARQUET_INTEGER_COLUMN

void ParquetFileWriter::AddFloatColumn(const std::string& name, bool nullable) {
  addColumn(name, nullable, Kind::Float, PhysicalType::Float);
}

void ParquetFileWriter::AddDoubleColumn(const std::string& name, bool nullable) {
  addColumn(name, nullable, Kind::Double, PhysicalType::Double);
}

void ParquetFileWriter::AddDecimalColumn(const std::string& name, bool nullable, unsigned byteWidth,
                                         unsigned precision, unsigned scale) {
  if (!ok) return;
  // The limits are what the widths can hold in full: each 18-digit number fits 8 bytes (INT64 ends
  // near 9.22 * 10^18) and each 38-digit number fits 16 (2^127 is about 1.7 * 10^38). A scale
  // equal to the precision is allowed, as in decimal(4,4).
  if ((byteWidth != 8 && byteWidth != 16) || precision == 0 || precision > 38 ||
      scale > precision || (byteWidth == 8 && precision > 18))
    return fail("column '" + name + "': no Parquet form for decimal(" + std::to_string(precision) +
                "," + std::to_string(scale) + ") in " + std::to_string(byteWidth) + " bytes");
  addColumn(name, nullable, Kind::Decimal,
            byteWidth == 8 ? PhysicalType::Int64 : PhysicalType::FixedLenByteArray);
  if (!ok) return;
  Column& c = columns_.back();
  c.element.typeLength = 16;
  c.element.converted = ConvertedType::Decimal;
  c.element.scale = static_cast<int32_t>(scale);
  c.element.precision = static_cast<int32_t>(precision);
  c.element.logical.kind = LogicalType::Kind::Decimal;
  // The annotation is stored twice, in the older converted form and in the logical type; both must
  // give the same scale and precision.
  c.element.logical.scale = c.element.scale;
  c.element.logical.precision = c.element.precision;
  // Kept for the writers, which use it as the index into decimalPow10 for their range check.
  c.precision = precision;
}

void ParquetFileWriter::AddDateColumn(const std::string& name, bool nullable) {
  addColumn(name, nullable, Kind::Date, PhysicalType::Int32);
  if (!ok) return;
  columns_.back().element.logical.kind = LogicalType::Kind::Date;
  columns_.back().element.converted = ConvertedType::Date;
}

void ParquetFileWriter::AddTimestampColumn(const std::string& name, bool nullable,
                                           bool nanoseconds) {
  addColumn(name, nullable, Kind::Timestamp, PhysicalType::Int64);
  if (!ok) return;
  columns_.back().nanoseconds = nanoseconds;
  AnnotateTime(columns_.back().element, LogicalType::Kind::Timestamp, false, nanoseconds);
}

void ParquetFileWriter::AddTimeColumn(const std::string& name, bool nullable, bool nanoseconds) {
  addColumn(name, nullable, Kind::Time, PhysicalType::Int64);
  if (!ok) return;
  columns_.back().nanoseconds = nanoseconds;
  AnnotateTime(columns_.back().element, LogicalType::Kind::Time, false, nanoseconds);
}

void ParquetFileWriter::AddFixedLenByteArrayColumn(const std::string& name, bool nullable,
                                                   unsigned long length) {
  if (!ok) return;
  // typeLength is a signed 32-bit field, so a greater length would not survive the cast below.
  if (length == 0 || length > static_cast<unsigned long>(std::numeric_limits<int32_t>::max()))
    return fail("column '" + name + "': no fixed-length byte array of " + std::to_string(length) +
                " bytes");
  addColumn(name, nullable, Kind::FixedLenByteArray, PhysicalType::FixedLenByteArray);
  if (ok) columns_.back().element.typeLength = static_cast<int32_t>(length);
}

void ParquetFileWriter::AddByteArrayColumn(const std::string& name, bool nullable) {
  addColumn(name, nullable, Kind::ByteArray, PhysicalType::ByteArray);
}

// --- values

ParquetFileWriter::Column* ParquetFileWriter::begin(Kind kind, bool isNull) {
  if (!ok) return nullptr;
  if (columns_.empty()) {
    fail("a value written before any column was declared");
    return nullptr;
  }
  Column& c = columns_[current_];
  // One test catches both a wrong type and a value written out of column order, provided the
  // neighbouring columns differ in kind.
  if (c.kind != kind) {
    fail(where(c) + ": a " + parquet::KindName(kind) + " value for a " + parquet::KindName(c.kind) +
         " column");
    return nullptr;
  }
  if (c.nullable) {
    // One bit per record, lowest bit first, 1 for a present value. With pageValues 10 the bit is
    // number 2 of the second byte, 0x04. A new byte starts at every eighth value, which works only
    // because endPage clears levels and pageValues together.
    if (c.pageValues % 8 == 0) c.levels.push_back(0);
    if (!isNull) c.levels.back() |= static_cast<char>(1u << (c.pageValues % 8));
  } else if (isNull) {
    fail(where(c) + ": NULL in a column that is not nullable");
    return nullptr;
  }
  // A NULL leaves no bytes in values, only its 0 bit and the counts. The record still has to
  // advance, so end is called here, and a caller that gets null must not call it again.
  if (isNull) {
    ++c.pageNulls;
    end(c);
    return nullptr;
  }
  return &c;
}

void ParquetFileWriter::end(Column& c) {
  ++c.pageValues;
  // Checked after the value is in, so a page may exceed pageBytes by one value. With the default
  // of 1 MiB a REQUIRED INT64 column ends a page at 131072 values. The second test keeps the count
  // within the signed 32-bit field of the page header, which matters where values take little or
  // no space, as with long runs of NULL.
  if (c.values.size() + c.levels.size() >= options_.pageBytes ||
      c.pageValues == static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
    endPage(c);
  // Row groups may end only past this point, after the last column, so that all chunks of a group
  // cover the same records.
  if (++current_ < columns_.size()) return;
  current_ = 0;
  ++records_;
  ++groupRecords_;
  size_t buffered = 0;
  // Adds finished pages at their stored size, compressed or not, and open pages at their raw size.
  for (const Column& k : columns_) buffered += k.chunk.size() + k.values.size() + k.levels.size();
  if (buffered >= options_.rowGroupBytes) endRowGroup();
}

template <typename T>
void ParquetFileWriter::putLittleEndian(Kind kind, const void* value, T v) {
  // `value` serves only as the NULL test; `v` is what gets stored, and T must have the width of
  // the column's physical type. The bytes are copied as they lie in memory, which is the
  // little-endian PLAIN form on a little-endian host.
  if (Column* c = begin(kind, value == nullptr)) {
    c->values.append(reinterpret_cast<const char*>(&v), sizeof v);
    end(*c);
  }
}

void ParquetFileWriter::WriteBoolean(const bool* value) {
  if (Column* c = begin(Kind::Boolean, value == nullptr)) {
    // Counted apart from pageValues because a NULL takes a level bit but no value bit. For true,
    // NULL, false, true the levels are 0x0D and the values 0x05.
    if (c->booleans % 8 == 0) c->values.push_back(0);
    if (*value) c->values.back() |= static_cast<char>(1u << (c->booleans % 8));
    ++c->booleans;
    end(*c);
  }
}

// Integers narrower than 32 bits travel as INT32 (sign- or zero-extended),
// unsigned ones as the bits of the signed physical type.
void ParquetFileWriter::WriteInt8(const int8_t* v) {
  // The 0 for a null pointer only avoids the dereference and is not stored. An int8_t of -1
  // becomes FF FF FF FF, while a uint8_t of 255 becomes FF 00 00 00.
  putLittleEndian<int32_t>(Kind::Int8, v, v ? *v : 0);
}
void ParquetFileWriter::WriteUInt8(const uint8_t* v) {
  putLittleEndian<int32_t>(Kind::UInt8, v, v ? *v : 0);
}
void ParquetFileWriter::WriteInt16(const int16_t* v) {
  putLittleEndian<int32_t>(Kind::Int16, v, v ? *v : 0);
}
void ParquetFileWriter::WriteUInt16(const uint16_t* v) {
  putLittleEndian<int32_t>(Kind::UInt16, v, v ? *v : 0);
}
void ParquetFileWriter::WriteInt32(const int32_t* v) {
  // Date columns have no write method of their own and take their values here, unchanged. With no
  // columns declared the kind stays Int32 and begin reports the error.
  const Kind kind =
      !columns_.empty() && columns_[current_].kind == Kind::Date ? Kind::Date : Kind::Int32;
  putLittleEndian<int32_t>(kind, v, v ? *v : 0);
}
void ParquetFileWriter::WriteUInt32(const uint32_t* v) {
  putLittleEndian<uint32_t>(Kind::UInt32, v, v ? *v : 0);
}
void ParquetFileWriter::WriteInt64(const int64_t* v) {
  if (columns_.empty() || columns_[current_].kind != Kind::Decimal) {
    putLittleEndian<int64_t>(Kind::Int64, v, v ? *v : 0);
    return;
  }
  // The unscaled value of a decimal of byte width 8.
  Column& d = columns_[current_];
  // begin compares kinds only, and both decimal widths share Kind::Decimal, so the width has to be
  // tested here. It applies to a NULL as well.
  if (d.element.type != PhysicalType::Int64) {
    fail(where(d) + ": an 8-byte value for a 16-byte decimal column");
    return;
  }
  if (v != nullptr) {
    const __int128 limit = decimalPow10[d.precision];
    // Both ends are exclusive: with precision 5 the values from -99999 to 99999 pass and 100000
    // fails.
    if (*v >= limit || *v <= -limit) {
      fail(where(d) + ": " + std::to_string(*v) + " does not fit the precision " +
           std::to_string(d.precision));
      return;
    }
  }
  putLittleEndian<int64_t>(Kind::Decimal, v, v ? *v : 0);
}
void ParquetFileWriter::WriteUInt64(const uint64_t* v) {
  putLittleEndian<uint64_t>(Kind::UInt64, v, v ? *v : 0);
}
void ParquetFileWriter::WriteFloat(const float* v) {
  putLittleEndian<float>(Kind::Float, v, v ? *v : 0);
}
void ParquetFileWriter::WriteDouble(const double* v) {
  putLittleEndian<double>(Kind::Double, v, v ? *v : 0);
}

void ParquetFileWriter::WriteFixedLengthBytes(const void* bytes) {
  if (!ok) return;
  // The counterpart of the width test in WriteInt64: without it 16 bytes would land in an INT64
  // column and shift all values after them.
  if (!columns_.empty() && columns_[current_].kind == Kind::Decimal &&
      columns_[current_].element.type != PhysicalType::FixedLenByteArray)
    return fail(where(columns_[current_]) + ": a 16-byte value for an 8-byte decimal column");
  Column* c = begin(Kind::Decimal, bytes == nullptr);
  if (c == nullptr) return;
  // Big-endian two's complement; its magnitude must stay below 10^precision.
  const auto* b = static_cast<const unsigned char*>(bytes);
  // Gathered unsigned, since shifting into the sign bit is best avoided, then reinterpreted as
  // signed: sixteen bytes of FF give -1.
  unsigned __int128 u = 0;
  for (int i = 0; i < 16; ++i) u = (u << 8) | b[i];
  const __int128 v = static_cast<__int128>(u);
  const __int128 limit = decimalPow10[c->precision];
  // begin has already set the level bit of this value. That does no harm, because fail stops the
  // writer and endPage no longer encodes the page.
  if (v >= limit || v <= -limit)
    return fail(where(*c) + ": the value does not fit the precision " +
                std::to_string(c->precision));
  // Parquet stores such decimals in big-endian two's complement too, so the input bytes are taken
  // over unchanged.
  c->values.append(static_cast<const char*>(bytes), 16);
  end(*c);
}

// The nanoseconds count forward from the second, also before the epoch: seconds -1 with 500000000
// is -500000000 in NANOS. In MICROS the last three digits are cut off, so 1 s and 1999 ns give
// 1000001. The sum is formed in 128 bits because a large count of seconds would overflow 64 bits
// before it could be checked.
void ParquetFileWriter::WriteTimestamp(bool nanoseconds, const int64_t* seconds,
                                       uint32_t nanosecondsValue) {
  if (!ok) return;
  if (!columns_.empty() && columns_[current_].kind == Kind::Timestamp &&
      columns_[current_].nanoseconds != nanoseconds)
    return fail(where(columns_[current_]) + ": a value of another time unit");
  if (seconds == nullptr) return putLittleEndian<int64_t>(Kind::Timestamp, nullptr, 0);
  // The count of the column's unit; it must fit INT64.
  const __int128 count = nanoseconds ? __int128{*seconds} * kNanosPerSecond + nanosecondsValue
                                     : __int128{*seconds} * 1000000 + nanosecondsValue / 1000;
  // In NANOS the last time that fits is 9223372036 s and 854775807 ns. A fraction of a whole
  // second or more is refused rather than carried into the seconds.
  if (nanosecondsValue >= kNanosPerSecond || count < std::numeric_limits<int64_t>::min() ||
      count > std::numeric_limits<int64_t>::max())
    return fail(whereCurrent() + ": the timestamp " + std::to_string(*seconds) + "." +
                std::to_string(nanosecondsValue) + " s does not fit " +
                (nanoseconds ? "NANOS" : "MICROS"));
  putLittleEndian<int64_t>(Kind::Timestamp, seconds, static_cast<int64_t>(count));
}

void ParquetFileWriter::WriteTime(bool nanoseconds, const uint32_t* seconds,
                                  uint32_t nanosecondsValue) {
  if (!ok) return;
  if (!columns_.empty() && columns_[current_].kind == Kind::Time &&
      columns_[current_].nanoseconds != nanoseconds)
    return fail(where(columns_[current_]) + ": a value of another time unit");
  if (seconds == nullptr) return putLittleEndian<int64_t>(Kind::Time, nullptr, 0);
  // The largest time is 86399 s and 999999999 ns, which gives 86399999999999 in NANOS and
  // 86399999999 in MICROS; 24:00:00 is refused.
  if (*seconds >= 86400 || nanosecondsValue >= kNanosPerSecond) {
    return fail(whereCurrent() + ": the time of day " + std::to_string(*seconds) + "." +
                std::to_string(nanosecondsValue) + " s is not within a day");
  }
  const int64_t v = nanoseconds ? *seconds * kNanosPerSecond + nanosecondsValue
                                : *seconds * int64_t{1000000} + nanosecondsValue / 1000;
  putLittleEndian<int64_t>(Kind::Time, seconds, v);
}

void ParquetFileWriter::WriteFixedLenByteArray(const char* data) {
  if (Column* c = begin(Kind::FixedLenByteArray, data == nullptr)) {
    // The length comes from the declaration, so the caller must supply at least that many readable
    // bytes.
    c->values.append(data, static_cast<size_t>(c->element.typeLength));
    end(*c);
  }
}

// A null pointer means NULL and its size is ignored; an empty array needs a pointer that is not
// null and is stored as its length alone. "abc" becomes 03 00 00 00 61 62 63 on a little-endian
// host.
void ParquetFileWriter::WriteByteArray(const char* data, unsigned long size) {
  if (!ok) return;
  if (data != nullptr && size > static_cast<unsigned long>(std::numeric_limits<int32_t>::max())) {
    return fail(whereCurrent() + ": a byte array of " + std::to_string(size) + " bytes");
  }
  if (Column* c = begin(Kind::ByteArray, data == nullptr)) {
    const uint32_t n = static_cast<uint32_t>(size);
    c->values.append(reinterpret_cast<const char*>(&n), 4);
    c->values.append(data, size);
    end(*c);
  }
}

// --- pages, row groups, footer

void ParquetFileWriter::endPage(Column& c) {
  // endRowGroup calls this for each column, also when the last value has just filled and ended the
  // page; without the test an empty page would follow.
  if (c.pageValues == 0 || !ok) return;
  body_.clear();
  if (c.nullable) {
    // Definition levels: a 4-byte length, then the runs.
    body_.append(4, '\0');
    // The last count passed is the number of set bits, that is, of values present. REQUIRED
    // columns skip this block, as their pages hold no levels.
    parquet::EncodeBitRuns(c.levels, c.pageValues, c.pageValues - c.pageNulls, body_);
    // The length does not count its own four bytes, which were reserved above and are filled in
    // now that the size is known.
    const uint32_t n = static_cast<uint32_t>(body_.size() - 4);
    std::memcpy(body_.data(), &n, 4);
  }
  body_.append(c.values);
  const std::string* payload = &body_;
  if (options_.codec == Codec::Snappy) {
    CompressSnappy(body_.data(), body_.size(), compressed_);
    payload = &compressed_;
  }
  // Both sizes go into signed 32-bit header fields. One byte array of the longest size
  // WriteByteArray accepts already exceeds this with its 4-byte length, and compression can
  // enlarge data that does not compress.
  if (body_.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()) ||
      payload->size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    return fail(where(c) + ": a page beyond 2 GiB");
  parquet::PageHeader h;
  h.type = parquet::PageType::Data;
  h.uncompressedSize = static_cast<int32_t>(body_.size());
  h.compressedSize = static_cast<int32_t>(payload->size());
  // Counts NULLs as well; a reader learns from the levels how many values are really stored.
  h.numValues = static_cast<int32_t>(c.pageValues);
  h.encoding = parquet::Encoding::Plain;
  h.definitionEncoding = parquet::Encoding::Rle;
  h.repetitionEncoding = parquet::Encoding::Rle;
  header_.clear();
  parquet::Encode(h, header_);
  c.chunk.append(header_);
  c.chunk.append(*payload);
  c.chunkValues += c.pageValues;
  // The page header counts in both totals of a chunk: here, and in the compressed size, which is
  // taken from chunk.size().
  c.chunkUncompressed += static_cast<int64_t>(header_.size() + body_.size());
  // These resets belong together: the bit positions in levels and values follow from pageValues
  // and booleans. clear keeps the memory for the next page in practice.
  c.values.clear();
  c.levels.clear();
  c.pageValues = 0;
  c.pageNulls = 0;
  c.booleans = 0;
}

void ParquetFileWriter::endRowGroup() {
  // No group is written without records, for instance when Close follows directly on a group that
  // the last record filled.
  if (groupRecords_ == 0 || !ok) return;
  parquet::RowGroup& g = rowGroups_.emplace_back();
  g.numRows = static_cast<int64_t>(groupRecords_);
  g.fileOffset = static_cast<int64_t>(offset_);
  int64_t compressed = 0;
  for (Column& c : columns_) {
    // Moves the unfinished page into the chunk, which must happen before the counts and sizes
    // below are read.
    endPage(c);
    parquet::ColumnChunk& chunk = g.columns.emplace_back();
    chunk.fileOffset = static_cast<int64_t>(offset_);
    parquet::ColumnMetaData& m = chunk.meta.emplace();
    m.type = *c.element.type;
    m.encodings = {parquet::Encoding::Plain, parquet::Encoding::Rle};
    m.path = {c.element.name};
    m.codec =
        options_.codec == Codec::Snappy ? parquet::Codec::Snappy : parquet::Codec::Uncompressed;
    m.numValues = c.chunkValues;
    m.totalUncompressedSize = c.chunkUncompressed;
    m.totalCompressedSize = static_cast<int64_t>(c.chunk.size());
    // Taken before write moves offset_. The chunk starts with its first data page, since no
    // dictionary page is written.
    m.dataPageOffset = static_cast<int64_t>(offset_);
    g.totalByteSize += c.chunkUncompressed;
    compressed += m.totalCompressedSize;
    // Also false when endPage has just failed. The half-filled entry in rowGroups_ then stays
    // behind unused, because Close writes no footer after an error.
    if (!write(c.chunk.data(), c.chunk.size())) return;
    c.chunk.clear();
    c.chunkValues = 0;
    c.chunkUncompressed = 0;
  }
  g.totalCompressedSize = compressed;
  groupRecords_ = 0;
}

// Runs the closing steps in an order that matters: the last row group must be in the file before
// the footer can list its offsets. A second call after a successful one reports "not open", as
// file_ is null by then.
std::optional<std::string> ParquetFileWriter::Close() {
  if (ok && file_ == nullptr) fail("not open");
  if (ok && columns_.empty()) fail("no columns declared");
  // A cursor away from column 0 means that a record was begun but not completed; its columns would
  // differ in length.
  if (ok && current_ != 0)
    fail("record " + std::to_string(records_ + 1) + " has values for " + std::to_string(current_) +
         " of " + std::to_string(columns_.size()) + " columns");
  endRowGroup();
  // Tested anew, because endRowGroup can fail.
  if (ok) {
    parquet::FileMetaData meta;
    meta.version = 1;
    // The reference is good only until the loop below appends to meta.schema, so the root is
    // filled in first. The schema is a flattened tree: the root with its child count, then the
    // columns in order.
    parquet::SchemaElement& root = meta.schema.emplace_back();
    root.name = "schema";
    root.numChildren = static_cast<int32_t>(columns_.size());
    for (const Column& c : columns_) meta.schema.push_back(c.element);
    meta.numRows = static_cast<int64_t>(records_);
    meta.rowGroups = std::move(rowGroups_);
    meta.createdBy = "kiv";
    std::string footer;
    parquet::Encode(meta, footer);
    const uint32_t n = static_cast<uint32_t>(footer.size());
    // A reader starts from the end: the magic, before it the footer's length, before that the
    // footer. The magic is written only when the other two were, so a broken footer does not get
    // the closing mark.
    if (write(footer.data(), footer.size()) && write(&n, 4)) write(parquet::kMagic, 4);
  }
  if (file_ != nullptr) {
    // Done after an error as well, so that the handle is released. fclose flushes what is still
    // buffered, so a full disk may show up only here and has to count as a failure of the file.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed) fail(std::string("close failed: ") + std::strerror(errno));
  }
  if (!ok) return error_;
  return std::nullopt;
}

}  // namespace kiv

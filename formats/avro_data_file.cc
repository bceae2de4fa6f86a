#include "formats/avro_data_file.h"

#include <avro.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>

namespace kiv {
namespace {

std::string AvroError() {
  const char* text = avro_strerror();
  return text != nullptr && *text != 0 ? text : "unknown avro-c error";
}

// Zigzag varint of the Avro int and long.
void PutVarint(std::string& out, int64_t value) {
  uint64_t u = (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
  while (u >= 0x80) {
    out.push_back(static_cast<char>((u & 0x7F) | 0x80));
    u >>= 7;
  }
  out.push_back(static_cast<char>(u));
}

void PutLittleEndian(std::string& out, uint64_t bits, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i) out.push_back(static_cast<char>(bits >> (8 * i)));
}

uint64_t GetLittleEndian(const unsigned char* p, unsigned bytes) {
  uint64_t bits = 0;
  for (unsigned i = 0; i < bytes; ++i) bits |= static_cast<uint64_t>(p[i]) << (8 * i);
  return bits;
}

void PutString(std::string& out, const std::string& text) {
  PutVarint(out, static_cast<int64_t>(text.size()));
  out += text;
}

// The container header: magic, metadata (schema text, codec) and sync marker.
std::string ContainerHeader(const std::string& schema, const char* codec) {
  std::string header("Obj\x01", 4);
  PutVarint(header, 2);
  PutString(header, "avro.schema");
  PutString(header, schema);
  PutString(header, "avro.codec");
  PutString(header, codec);
  PutVarint(header, 0);
  std::random_device device;
  for (int i = 0; i < 4; ++i) PutLittleEndian(header, device(), 4);
  return header;
}

struct SchemaRef {
  avro_schema_t schema = nullptr;
  ~SchemaRef() {
    if (schema != nullptr) avro_schema_decref(schema);
  }
};

}  // namespace

// ---------------------------------------------------------------- writer

AvroDataFileWriter::~AvroDataFileWriter() {
  if (writer_ != nullptr) avro_file_writer_close(writer_);
}

std::optional<std::string> AvroDataFileWriter::fail(const std::string& what) {
  ok = false;
  return "Avro file '" + path_ + "': " + what;
}

std::optional<std::string> AvroDataFileWriter::Open(const std::string& path,
                                                    const std::string& schema, Codec codec,
                                                    unsigned long blockSize) {
  path_ = path;
  SchemaRef parsed;
  if (avro_schema_from_json_length(schema.data(), schema.size(), &parsed.schema) != 0)
    return fail("schema rejected: " + AvroError());
  const std::string header = ContainerHeader(schema, codec == Codec::Deflate ? "deflate" : "null");
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return fail(std::string("cannot create: ") + std::strerror(errno));
  const bool written = std::fwrite(header.data(), 1, header.size(), file) == header.size();
  if (std::fclose(file) != 0 || !written)
    return fail(std::string("cannot write the header: ") + std::strerror(errno));
  // avro-c takes over from the header: blocks, codec and sync markers.
  if (avro_file_writer_open_bs(path.c_str(), &writer_, blockSize) != 0) {
    writer_ = nullptr;
    return fail("cannot open for blocks: " + AvroError());
  }
  datum_.reserve(4096);
  return std::nullopt;
}

std::optional<std::string> AvroDataFileWriter::EndRecord() {
  ++records_;
  if (writer_ == nullptr) return fail("not open for writing");
  if (!ok)
    return fail("record no. " + std::to_string(records_) +
                " not written: a value the Avro type cannot carry, or a NULL in a field that"
                " is not nullable");
  const int rc =
      avro_file_writer_append_encoded(writer_, datum_.data(), static_cast<int64_t>(datum_.size()));
  datum_.clear();
  if (rc != 0)
    return fail("record no. " + std::to_string(records_) + " not written: " + AvroError());
  return std::nullopt;
}

std::optional<std::string> AvroDataFileWriter::Close() {
  if (writer_ == nullptr) return ok ? std::nullopt : fail("not open for writing");
  avro_file_writer_t writer = writer_;
  writer_ = nullptr;
  const int flushed = avro_file_writer_flush(writer);
  const std::string flushError = flushed != 0 ? AvroError() : std::string();
  const int closed = avro_file_writer_close(writer);
  if (flushed != 0) return fail("last block not written: " + flushError);
  if (closed != 0) return fail("not closed: " + AvroError());
  return ok ? std::nullopt : fail("a write failed");
}

void AvroDataFileWriter::WriteInt(int32_t value) { PutVarint(datum_, value); }
void AvroDataFileWriter::WriteLong(int64_t value) { PutVarint(datum_, value); }

void AvroDataFileWriter::WriteFloat(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  PutLittleEndian(datum_, bits, 4);
}

void AvroDataFileWriter::WriteDouble(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  PutLittleEndian(datum_, bits, 8);
}

void AvroDataFileWriter::WriteBytes(const char* data, unsigned long size) {
  PutVarint(datum_, static_cast<int64_t>(size));
  datum_.append(data, size);
}

void AvroDataFileWriter::WriteFixed(const void* data, unsigned long size) {
  datum_.append(static_cast<const char*>(data), size);
}

void AvroDataFileWriter::WriteUnionIndex(unsigned long index) {
  PutVarint(datum_, static_cast<int64_t>(index));
}

void AvroDataFileWriter::WriteNull() {}
void AvroDataFileWriter::ArrayStart() {}

// One block of `count` items; an empty array is the end mark alone.
void AvroDataFileWriter::SetItemCount(unsigned long count) {
  if (count != 0) PutVarint(datum_, static_cast<int64_t>(count));
}

void AvroDataFileWriter::StartItem() {}
void AvroDataFileWriter::ArrayEnd() { PutVarint(datum_, 0); }

// ---------------------------------------------------------------- reader

struct AvroDataFileReader::AvroC {
  avro_file_reader_t file = nullptr;
  avro_schema_t schema = nullptr;  // the file's writer schema
  avro_value_iface_t* iface = nullptr;
  avro_value_t value{};
  bool hasValue = false;
  avro_writer_t encoder = nullptr;

  ~AvroC() {
    if (encoder != nullptr) avro_writer_free(encoder);
    if (hasValue) avro_value_decref(&value);
    if (iface != nullptr) avro_value_iface_decref(iface);
    if (schema != nullptr) avro_schema_decref(schema);
    if (file != nullptr) avro_file_reader_close(file);
  }
};

AvroDataFileReader::AvroDataFileReader() = default;
AvroDataFileReader::~AvroDataFileReader() = default;

int AvroDataFileReader::fail(const std::string& what) {
  ok = false;
  if (error_.empty()) {
    error_ = "Avro file '" + path_ + "'";
    if (records_ != 0) error_ += ", record no. " + std::to_string(records_);
    error_ += ": " + what;
  }
  return 2;
}

std::optional<std::string> AvroDataFileReader::Open(const std::string& path,
                                                    const std::string& schema) {
  path_ = path;
  avro_ = std::make_unique<AvroC>();
  if (avro_file_reader(path.c_str(), &avro_->file) != 0) {
    avro_->file = nullptr;
    fail("cannot open: " + AvroError());
    return error_;
  }
  avro_->schema = avro_file_reader_get_writer_schema(avro_->file);
  SchemaRef expected;
  if (avro_schema_from_json_length(schema.data(), schema.size(), &expected.schema) != 0) {
    fail("schema of the definition rejected: " + AvroError());
    return error_;
  }
  if (avro_->schema == nullptr || !avro_schema_equal(avro_->schema, expected.schema)) {
    fail("its schema is not the definition's");
    return error_;
  }
  avro_->iface = avro_generic_class_from_schema(avro_->schema);
  if (avro_->iface == nullptr || avro_generic_value_new(avro_->iface, &avro_->value) != 0) {
    fail("no record value: " + AvroError());
    return error_;
  }
  avro_->hasValue = true;
  avro_->encoder = avro_writer_memory(nullptr, 0);
  if (avro_->encoder == nullptr) {
    fail("no encoder: " + AvroError());
    return error_;
  }
  return std::nullopt;
}

int AvroDataFileReader::NextRecord() {
  if (!ok || !avro_ || !avro_->hasValue) return fail("not open for reading");
  ++records_;
  avro_value_reset(&avro_->value);
  const int rc = avro_file_reader_read_value(avro_->file, &avro_->value);
  if (rc == EOF) return 1;
  if (rc != 0) return fail(AvroError());
  // avro-c decoded the datum; its encoding again is the datum as stored.
  size_t size = 0;
  if (avro_value_sizeof(&avro_->value, &size) != 0) return fail(AvroError());
  if (datum_.size() < size) datum_.resize(size);
  avro_writer_memory_set_dest(avro_->encoder, datum_.data(), static_cast<int64_t>(size));
  if (avro_value_write(avro_->encoder, &avro_->value) != 0) return fail(AvroError());
  SetDatum(datum_.data(), size);
  return 0;
}

void AvroDataFileReader::SetDatum(const char* data, unsigned long size) {
  data_ = data;
  size_ = size;
  position_ = 0;
}

std::optional<std::string> AvroDataFileReader::EndRecord() {
  if (ok && position_ != size_)
    fail(std::to_string(size_ - position_) + " bytes left after the last field");
  if (!ok) return error_;
  return std::nullopt;
}

bool AvroDataFileReader::take(void* out, unsigned long n) {
  if (!ok) return false;
  if (n > size_ - position_) {
    fail("value at byte " + std::to_string(position_) + " runs past the end of the record");
    return false;
  }
  std::memcpy(out, data_ + position_, n);
  position_ += n;
  return true;
}

bool AvroDataFileReader::readVarint(int64_t& value) {
  if (!ok) return false;
  uint64_t u = 0;
  for (unsigned shift = 0; shift < 64; shift += 7) {
    if (position_ >= size_) {
      fail("number at byte " + std::to_string(position_) + " runs past the end of the record");
      return false;
    }
    const auto byte = static_cast<unsigned char>(data_[position_++]);
    u |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) {
      value = static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1);
      return true;
    }
  }
  fail("number longer than 10 bytes before byte " + std::to_string(position_));
  return false;
}

bool AvroDataFileReader::ReadInt(int32_t& value) {
  int64_t wide;
  if (!readVarint(wide)) return false;
  if (wide < INT32_MIN || wide > INT32_MAX) {
    fail("int " + std::to_string(wide) + " beyond 32 bits");
    return false;
  }
  value = static_cast<int32_t>(wide);
  return true;
}

bool AvroDataFileReader::ReadLong(int64_t& value) { return readVarint(value); }

bool AvroDataFileReader::ReadFloat(float& value) {
  unsigned char bytes[4];
  if (!take(bytes, 4)) return false;
  const auto bits = static_cast<uint32_t>(GetLittleEndian(bytes, 4));
  std::memcpy(&value, &bits, 4);
  return true;
}

bool AvroDataFileReader::ReadDouble(double& value) {
  unsigned char bytes[8];
  if (!take(bytes, 8)) return false;
  const uint64_t bits = GetLittleEndian(bytes, 8);
  std::memcpy(&value, &bits, 8);
  return true;
}

bool AvroDataFileReader::ReadBytes(std::vector<char>& value) {
  int64_t length;
  if (!readVarint(length)) return false;
  if (length < 0 || static_cast<uint64_t>(length) > size_ - position_) {
    fail("byte string of length " + std::to_string(length) + " at byte " +
         std::to_string(position_) + " does not fit the record");
    return false;
  }
  value.assign(data_ + position_, data_ + position_ + length);
  position_ += length;
  return true;
}

bool AvroDataFileReader::ReadFixed(unsigned long n, std::vector<uint8_t>& value) {
  if (!ok) return false;
  value.resize(n);
  return take(value.data(), n);
}

long AvroDataFileReader::ReadUnionIndex() {
  int64_t index;
  if (!readVarint(index)) return -1;
  if (index < 0) {
    fail("union branch " + std::to_string(index));
    return -1;
  }
  return static_cast<long>(index);
}

bool AvroDataFileReader::ReadNull() { return ok; }

// A negative count is followed by the block's byte size (skipped). Every
// item takes at least one byte here, so a count beyond the bytes left fails.
unsigned long AvroDataFileReader::readBlockCount() {
  int64_t count;
  if (!readVarint(count)) return 0;
  if (count < 0) {
    int64_t bytes;
    if (count == INT64_MIN) {
      fail("array block count " + std::to_string(count));
      return 0;
    }
    if (!readVarint(bytes)) return 0;
    count = -count;
  }
  if (static_cast<uint64_t>(count) > size_ - position_) {
    fail("array block of " + std::to_string(count) + " items at byte " + std::to_string(position_) +
         " does not fit the record");
    return 0;
  }
  return static_cast<unsigned long>(count);
}

unsigned long AvroDataFileReader::ArrayStart() { return readBlockCount(); }
unsigned long AvroDataFileReader::ArrayNext() { return readBlockCount(); }

}  // namespace kiv

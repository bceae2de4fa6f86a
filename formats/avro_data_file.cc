/*
 * Writes and reads Avro container files through avro-c, while the fields of a record are encoded
 * and decoded here. The writer puts down the header itself, gathers one record in datum_ through
 * the Write calls and appends it in EndRecord; Close then reports whether the last block reached
 * the file. The reader walks the whole container at Open, hands avro-c just the leading blocks
 * that passed, and NextRecord lays out a record's bytes for the Read calls, with EndRecord
 * checking that they were used up. On both sides a failure clears `ok`, and later calls keep
 * failing.
 */
#include "formats/avro_data_file.h"

#include <avro.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>

namespace kiv {
namespace {

// avro-c may have no text for an error, and the messages built from this would then end without a
// cause.
std::string AvroError() {
  const char* text = avro_strerror();
  return text != nullptr && *text != 0 ? text : "unknown avro-c error";
}

// Zigzag varint of the Avro int and long.
void PutVarint(std::string& out, int64_t value) {
  // Zigzag puts the sign in the lowest bit, so 0, -1, 1, -2 become 0, 1, 2, 3 and small negative
  // numbers stay short. The left shift is done unsigned because shifting out the sign of a signed
  // value is a trap.
  uint64_t u = (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
  // Seven bits go out at a time, lowest first, with the top bit set while more follow. 300 is 600
  // after zigzag and becomes D8 04; 0 is a single zero byte.
  while (u >= 0x80) {
    out.push_back(static_cast<char>((u & 0x7F) | 0x80));
    u >>= 7;
  }
  out.push_back(static_cast<char>(u));
}

// Shifts make the result independent of the byte order of the machine. `bytes` may be at most 8,
// the width of `bits`.
void PutLittleEndian(std::string& out, uint64_t bits, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i) out.push_back(static_cast<char>(bits >> (8 * i)));
}

uint64_t GetLittleEndian(const unsigned char* p, unsigned bytes) {
  uint64_t bits = 0;
  // The byte is widened before the shift; as an int it could not be shifted by 32 bits or more.
  for (unsigned i = 0; i < bytes; ++i) bits |= static_cast<uint64_t>(p[i]) << (8 * i);
  return bits;
}

// The length goes first and no terminator follows, so the text may hold zero bytes. An empty text
// is one zero byte.
void PutString(std::string& out, const std::string& text) {
  PutVarint(out, static_cast<int64_t>(text.size()));
  out += text;
}

// The container header: magic, metadata (schema text, codec) and sync marker.
std::string ContainerHeader(const std::string& schema, const char* codec) {
  std::string header("Obj\x01", 4);
  // The number of key and value pairs in the one metadata block; it has to match the pairs written
  // below.
  PutVarint(header, 2);
  PutString(header, "avro.schema");
  PutString(header, schema);
  PutString(header, "avro.codec");
  PutString(header, codec);
  // A count of zero ends the metadata map.
  PutVarint(header, 0);
  std::random_device device;
  // Four draws of four bytes make the 16 bytes of the sync marker, the size that ContainerCheck
  // expects in sync_.
  for (int i = 0; i < 4; ++i) PutLittleEndian(header, device(), 4);
  return header;
}

// Gives back a schema reference on every way out of a scope, early returns included. A copy would
// give back the same reference twice, so only the pointer inside is passed on.
struct SchemaRef {
  avro_schema_t schema = nullptr;
  ~SchemaRef() {
    if (schema != nullptr) avro_schema_decref(schema);
  }
};

// ---------------------------------------------------------------- container check

// avro-c allocates from the lengths and counts it reads, without weighing
// them against the file. The container is therefore walked here first:
// header, every block's count, size and sync marker, and each record's
// encoding against the writer schema; avro-c then reads only the prefix of
// whole blocks that passed.
class ContainerCheck {
 public:
  // The file is borrowed and stays open. ReadHeader has to come before NextBlock, because it sets
  // the size and the sync marker that the blocks are checked against.
  explicit ContainerCheck(FILE* file) : file_(file) {}

  // The header; false with error() set.
  bool ReadHeader(std::string& schema, std::string& codec);
  // The next block: 1 one passed, 0 the end of the file, 2 failure (error()).
  int NextBlock(avro_schema_t schema, bool deflate);

  const std::string& error() const { return error_; }
  // A usable place to cut the file only right after ReadHeader or NextBlock succeeded; after a
  // failure it lies somewhere inside the bad part.
  uint64_t Position() const { return position_; }
  uint64_t Records() const { return records_; }

 private:
  bool fail(const std::string& what) {
    error_ = what;
    return false;
  }
  // fail() returns false, so this is 2, the failure status of NextBlock.
  int failBlock(const std::string& what) { return fail(what) ? 1 : 2; }
  uint64_t left() const { return size_ - position_; }
  bool readLong(int64_t& value, const char* what);
  bool readBytes(size_t n, std::string& out);
  bool readString(std::string& out, const char* what);
  bool inflate();
  // One value of `schema` at p_; false with error_ set.
  bool walk(avro_schema_t schema, int depth);
  bool walkLong(int64_t& value);
  bool walkSize(int64_t& value, const char* what);
  bool walkBlocks(avro_schema_t items, bool map, int depth);

  FILE* file_;
  // Taken once in ReadHeader; 0 until then, so nothing can be read through readBytes before.
  uint64_t size_ = 0;
  // Counted along with the reads; the messages and left() depend on it.
  uint64_t position_ = 0;
  uint64_t records_ = 0;
  char sync_[16] = {};
  std::string block_;
  std::string inflated_;
  // Together with end_ it marks the part of block_ or inflated_ still to be walked, so it holds
  // only until the next block refills those buffers.
  const unsigned char* p_ = nullptr;
  const unsigned char* end_ = nullptr;
  std::string error_;
};

bool ContainerCheck::readLong(int64_t& value, const char* what) {
  uint64_t u = 0;
  // Shifts from 0 to 63 allow ten bytes, enough for 64 bits. A tenth byte that still announces
  // another ends in the failure below.
  for (unsigned shift = 0; shift < 64; shift += 7) {
    const int c = std::getc(file_);
    if (c == EOF) return fail(std::string(what) + " cut at byte " + std::to_string(position_));
    ++position_;
    u |= static_cast<uint64_t>(c & 0x7F) << shift;
    if ((c & 0x80) == 0) {
      // Undoes zigzag: for u = 3, 1 ^ -1 gives -2; for u = 4, 2 ^ 0 gives 2.
      value = static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1);
      return true;
    }
  }
  return fail(std::string(what) + " longer than 10 bytes before byte " + std::to_string(position_));
}

bool ContainerCheck::readBytes(size_t n, std::string& out) {
  // Checked before the resize, so a length larger than the rest of the file costs no memory.
  if (n > left()) return fail("the file ends early");
  out.resize(n);
  if (n != 0 && std::fread(out.data(), 1, n, file_) != n) return fail("the file ends early");
  position_ += n;
  return true;
}

bool ContainerCheck::readString(std::string& out, const char* what) {
  int64_t length;
  if (!readLong(length, what)) return false;
  // The sign is tested first, since a negative length would turn into a huge number in the cast.
  if (length < 0 || static_cast<uint64_t>(length) > left())
    return fail(std::string(what) + " of length " + std::to_string(length) + " at byte " +
                std::to_string(position_) + " beyond the file");
  return readBytes(static_cast<size_t>(length), out);
}

bool ContainerCheck::ReadHeader(std::string& schema, std::string& codec) {
  struct stat st;
  if (::fstat(::fileno(file_), &st) != 0) return fail(std::strerror(errno));
  // The bounds for lengths and blocks are measured against this size. With a size of 0 the read of
  // the magic number already fails.
  size_ = static_cast<uint64_t>(st.st_size);
  std::string magic;
  if (!readBytes(4, magic) || magic != std::string("Obj\x01", 4))
    return fail("no Avro magic number at the start");
  // Metadata: a map of byte strings in counted blocks.
  std::string key, value;
  for (;;) {
    int64_t count;
    if (!readLong(count, "metadata count")) return false;
    if (count == 0) break;
    // A negative count means that the block's size in bytes follows. The size is read to get past
    // it and not used. INT64_MIN is refused because it has no positive counterpart.
    if (count < 0) {
      int64_t bytes;
      if (count == INT64_MIN || !readLong(bytes, "metadata block size")) return false;
      count = -count;
    }
    // Every entry takes at least two bytes.
    if (static_cast<uint64_t>(count) > left() / 2)
      return fail("metadata of " + std::to_string(count) + " entries beyond the file");
    for (int64_t i = 0; i < count; ++i) {
      if (!readString(key, "metadata key") || !readString(value, "metadata value")) return false;
      // Other keys are read and dropped, and a repeated key takes the later value. Without a codec
      // key the caller's default stands.
      if (key == "avro.schema") schema = value;
      if (key == "avro.codec") codec = value;
    }
  }
  std::string sync;
  if (!readBytes(sizeof sync_, sync)) return fail("no sync marker after the header");
  std::memcpy(sync_, sync.data(), sizeof sync_);
  return true;
}

int ContainerCheck::NextBlock(avro_schema_t schema, bool deflate) {
  // Built before anything is read, so that messages name the start of the block and not the place
  // the reads have reached.
  const std::string at = "block at byte " + std::to_string(position_);
  // The end of the file is clean only here, between two blocks; anywhere later it is a failure.
  if (left() == 0) return 0;
  int64_t count, size;
  if (!readLong(count, "block count") || !readLong(size, "block size"))
    return failBlock(at + ": " + error_);
  if (count < 0) return failBlock(at + ": record count " + std::to_string(count));
  // The block and the marker behind it must both fit. The sum cannot wrap, as size is at most
  // INT64_MAX when it is evaluated.
  if (size < 0 || static_cast<uint64_t>(size) + sizeof sync_ > left())
    return failBlock(at + ": size " + std::to_string(size) + " beyond the file");
  if (!readBytes(static_cast<size_t>(size), block_)) return failBlock(at + ": " + error_);
  std::string sync;
  // Comparing the marker shows that the stated size led to the real end of the block, before its
  // content is looked at.
  if (!readBytes(sizeof sync_, sync) || std::memcmp(sync.data(), sync_, sizeof sync_) != 0)
    return failBlock(at + ": no sync marker after it");
  if (deflate && !inflate()) return failBlock(at + ": damaged deflate data");
  const std::string& data = deflate ? inflated_ : block_;
  p_ = reinterpret_cast<const unsigned char*>(data.data());
  end_ = p_ + data.size();
  // A record takes at least one byte unless every record takes none.
  if (!data.empty() && static_cast<uint64_t>(count) > data.size())
    return failBlock(at + ": " + std::to_string(count) + " records in " +
                     std::to_string(data.size()) + " bytes");
  // Every record is walked from where the one before it ended; the count alone says how many there
  // are.
  for (int64_t i = 0; i < count; ++i) {
    if (!walk(schema, 0))
      return failBlock(at + ", record no. " + std::to_string(records_ + i + 1) + ": " + error_);
    // If the first record passed with no data, a record takes no bytes and the others would pass
    // the same way. Leaving here keeps a huge count from running the loop.
    if (data.empty()) break;
  }
  // Records that end before the data does mean that the count or the encoding is wrong.
  if (p_ != end_)
    return failBlock(at + ": " + std::to_string(end_ - p_) + " bytes left after its records");
  // Added only once the whole block passed, and in full even when the loop stopped after one empty
  // record.
  records_ += static_cast<uint64_t>(count);
  return 1;
}

bool ContainerCheck::inflate() {
  z_stream z{};
  // Negative window bits select raw deflate, without the zlib header and checksum, which is how
  // Avro stores its blocks.
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(block_.data());
  z.avail_in = static_cast<uInt>(block_.size());
  if (inflated_.size() < 4096) inflated_.resize(4096);
  size_t done = 0;
  int rc = Z_OK;
  while (rc == Z_OK) {
    // Doubling happens only when the buffer is full. For 10000 bytes of output starting at 4096,
    // it grows to 8192 and then to 16384.
    if (done == inflated_.size()) inflated_.resize(inflated_.size() * 2);
    z.next_out = reinterpret_cast<Bytef*>(inflated_.data() + done);
    z.avail_out = static_cast<uInt>(inflated_.size() - done);
    rc = ::inflate(&z, Z_NO_FLUSH);
    done = inflated_.size() - z.avail_out;
    // Z_BUF_ERROR means that no progress was possible. With room left in the output, the input
    // must have run out; with none left, the next line lets the loop go on with a larger buffer.
    if (rc == Z_BUF_ERROR && z.avail_out != 0) break;  // input ends before the stream
    if (rc == Z_BUF_ERROR) rc = Z_OK;
  }
  inflateEnd(&z);
  // Cuts the buffer to the bytes produced, since NextBlock takes its size as the size of the data.
  inflated_.resize(done);
  // Some writers leave bytes of a zlib trailer after the stream.
  return rc == Z_STREAM_END;
}

// The in-memory counterpart of readLong: the same encoding, bounded by the end of the block
// instead of the end of the file.
bool ContainerCheck::walkLong(int64_t& value) {
  uint64_t u = 0;
  for (unsigned shift = 0; shift < 64; shift += 7) {
    if (p_ == end_) return fail("a number runs past the end of the block");
    const unsigned char byte = *p_++;
    u |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) {
      value = static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1);
      return true;
    }
  }
  return fail("a number longer than 10 bytes");
}

// Leaves p_ at the first byte after the length; the caller moves over the bytes, which are then
// known to lie inside the block.
bool ContainerCheck::walkSize(int64_t& value, const char* what) {
  if (!walkLong(value)) return false;
  if (value < 0 || value > end_ - p_)
    return fail(std::string(what) + " of " + std::to_string(value) + " bytes beyond the block");
  return true;
}

// Arrays and maps share this form: counted blocks of items until a count of zero. A map item has
// its key in front of the value.
bool ContainerCheck::walkBlocks(avro_schema_t items, bool map, int depth) {
  for (;;) {
    int64_t count;
    if (!walkLong(count)) return false;
    if (count == 0) return true;
    if (count < 0) {
      int64_t bytes;
      // The stated byte size has to fit but is not used as a shortcut, so the items are still
      // walked.
      if (count == INT64_MIN || !walkSize(bytes, "an item block")) return false;
      count = -count;
    }
    // Bounds the loop by the bytes that are left, whatever count was stored.
    if (count > end_ - p_)
      return fail("a block of " + std::to_string(count) + " items beyond the block");
    for (int64_t i = 0; i < count; ++i) {
      int64_t length;
      if (map && !walkSize(length, "a map key")) return false;
      if (map) p_ += length;
      if (!walk(items, depth + 1)) return false;
    }
  }
}

// Moves p_ over exactly one value of the schema, calling itself for nested ones. Nothing is
// stored; the walk only shows that lengths, ranges and branches hold.
bool ContainerCheck::walk(avro_schema_t schema, int depth) {
  constexpr int kMaxDepth = 64;
  // A schema can link back to itself, so the data could otherwise drive the recursion until the
  // stack ran out. Unions and links count as levels too: a list node reached through a union and a
  // link uses three of them.
  if (depth > kMaxDepth) return fail("values nested deeper than " + std::to_string(kMaxDepth));
  int64_t value;
  switch (avro_typeof(schema)) {
    case AVRO_STRING:
    case AVRO_BYTES:
      if (!walkSize(value, "a byte string")) return false;
      p_ += value;
      return true;
    case AVRO_INT32:
      if (!walkLong(value)) return false;
      // int and long share one encoding, so only this range check tells them apart.
      if (value < INT32_MIN || value > INT32_MAX) return fail("an int beyond 32 bits");
      return true;
    case AVRO_INT64:
      return walkLong(value);
    case AVRO_FLOAT:
    case AVRO_DOUBLE:
    case AVRO_BOOLEAN: {
      const long n = avro_typeof(schema) == AVRO_DOUBLE  ? 8
                     : avro_typeof(schema) == AVRO_FLOAT ? 4
                                                         : 1;
      if (end_ - p_ < n) return fail("a value runs past the end of the block");
      p_ += n;
      return true;
    }
    case AVRO_NULL:
      return true;
    case AVRO_RECORD: {
      // The number of fields, not of bytes. Their values follow one another in schema order with
      // nothing in between.
      const size_t n = avro_schema_record_size(schema);
      for (size_t i = 0; i < n; ++i)
        if (!walk(avro_schema_record_field_get_by_index(schema, static_cast<int>(i)), depth + 1))
          return false;
      return true;
    }
    case AVRO_ENUM:
      if (!walkLong(value)) return false;
      // The stored number is the index of the symbol, from 0 up to one less than the number of
      // symbols.
      if (value < 0 || value >= avro_schema_enum_number_of_symbols(schema))
        return fail("enum symbol " + std::to_string(value));
      return true;
    case AVRO_FIXED:
      if (end_ - p_ < avro_schema_fixed_size(schema))
        return fail("a value runs past the end of the block");
      p_ += avro_schema_fixed_size(schema);
      return true;
    case AVRO_MAP:
      return walkBlocks(avro_schema_map_values(schema), true, depth);
    case AVRO_ARRAY:
      return walkBlocks(avro_schema_array_items(schema), false, depth);
    case AVRO_UNION:
      if (!walkLong(value)) return false;
      if (value < 0 || static_cast<uint64_t>(value) >= avro_schema_union_size(schema))
        return fail("union branch " + std::to_string(value));
      // The branch number comes first and picks the schema of the value behind it.
      return walk(avro_schema_union_branch(schema, static_cast<int>(value)), depth + 1);
    case AVRO_LINK:
      return walk(avro_schema_link_target(schema), depth + 1);
  }
  // Reached when the type is none of the cases above.
  return fail("a value of an unknown type");
}

// A stdio stream over the first `left` bytes of `file`, which it owns.
struct LimitedFile {
  FILE* file;
  uint64_t left;

  // Takes over `file` in both outcomes: a failure closes it at once, success closes it together
  // with the returned stream. Reading starts at the file's current position, so the caller rewinds
  // first.
  static FILE* Open(FILE* file, uint64_t length) {
    static const cookie_io_functions_t functions = {
        [](void* cookie, char* buffer, size_t n) -> ssize_t {
          auto* f = static_cast<LimitedFile*>(cookie);
          // Once `left` is 0 the read asks for nothing and returns 0, which stdio takes as the end
          // of the file.
          if (n > f->left) n = static_cast<size_t>(f->left);
          const size_t got = std::fread(buffer, 1, n, f->file);
          f->left -= got;
          // A short read without an error is passed on as data; a read error becomes -1, so that
          // it is not mistaken for the end.
          return got == n || !std::ferror(f->file) ? static_cast<ssize_t>(got) : -1;
        },
        nullptr, nullptr,
        [](void* cookie) {
          auto* f = static_cast<LimitedFile*>(cookie);
          const int rc = std::fclose(f->file);
          delete f;
          return rc;
        }};
    auto* cookie = new LimitedFile{file, length};
    FILE* limited = fopencookie(cookie, "r", functions);
    if (limited == nullptr) {
      std::fclose(file);
      delete cookie;
    }
    return limited;
  }
};

}  // namespace

// ---------------------------------------------------------------- writer

AvroDataFileWriter::~AvroDataFileWriter() {
  // Covers a writer dropped without Close. The result is lost here, so only Close can tell that
  // the last block failed.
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
  // Parsed only to refuse a bad schema before the file is created or an existing one is emptied.
  if (avro_schema_from_json_length(schema.data(), schema.size(), &parsed.schema) != 0)
    return fail("schema rejected: " + AvroError());
  const std::string header = ContainerHeader(schema, codec == Codec::Deflate ? "deflate" : "null");
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return fail(std::string("cannot create: ") + std::strerror(errno));
  const bool written = std::fwrite(header.data(), 1, header.size(), file) == header.size();
  // fclose comes first in the condition, so the file is closed even after a short write. It can
  // also be the first to show an error, as the header may still sit in the stdio buffer.
  if (std::fclose(file) != 0 || !written)
    return fail(std::string("cannot write the header: ") + std::strerror(errno));
  // avro-c takes over from the header: blocks, codec and sync markers.
  if (avro_file_writer_open_bs(path.c_str(), &writer_, blockSize) != 0) {
    // Keeps Close and the destructor from using a writer that did not open.
    writer_ = nullptr;
    return fail("cannot open for blocks: " + AvroError());
  }
  datum_.reserve(4096);
  return std::nullopt;
}

std::optional<std::string> AvroDataFileWriter::EndRecord() {
  // Counted before the checks, so the messages below number the record being ended, starting at 1.
  ++records_;
  if (writer_ == nullptr) return fail("not open for writing");
  if (!ok)
    return fail("record no. " + std::to_string(records_) +
                " not written: a value the Avro type cannot carry, or a NULL in a field that"
                " is not nullable");
  // The bytes are appended as already encoded, so the Write calls of a record must follow the
  // field order and types of the schema.
  const int rc =
      avro_file_writer_append_encoded(writer_, datum_.data(), static_cast<int64_t>(datum_.size()));
  // Emptied before the result is looked at; the capacity stays for the next record.
  datum_.clear();
  if (rc != 0)
    return fail("record no. " + std::to_string(records_) + " not written: " + AvroError());
  return std::nullopt;
}

std::optional<std::string> AvroDataFileWriter::Close() {
  // A second Close, or one without a successful Open, succeeds only while `ok` holds.
  if (writer_ == nullptr) return ok ? std::nullopt : fail("not open for writing");
  avro_file_writer_t writer = writer_;
  // Cleared before the calls below, so the destructor does not close the same writer again.
  writer_ = nullptr;
  const int flushed = avro_file_writer_flush(writer);
  // The text is saved now because closing could replace avro-c's last error.
  const std::string flushError = flushed != 0 ? AvroError() : std::string();
  const int closed = avro_file_writer_close(writer);
  if (flushed != 0) return fail("last block not written: " + flushError);
  if (closed != 0) return fail("not closed: " + AvroError());
  return ok ? std::nullopt : fail("a write failed");
}

void AvroDataFileWriter::WriteInt(int32_t value) { PutVarint(datum_, value); }
void AvroDataFileWriter::WriteLong(int64_t value) { PutVarint(datum_, value); }

// The bits are copied unchanged, lowest byte first: 1.0 is written as 00 00 80 3F.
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

// No length is written, as the size of a fixed is part of the schema; `size` has to equal it.
void AvroDataFileWriter::WriteFixed(const void* data, unsigned long size) {
  datum_.append(static_cast<const char*>(data), size);
}

// Has to come before the value of a union. For a null branch it is all that is written, since
// WriteNull adds nothing.
void AvroDataFileWriter::WriteUnionIndex(unsigned long index) {
  PutVarint(datum_, static_cast<int64_t>(index));
}

void AvroDataFileWriter::WriteNull() {}
void AvroDataFileWriter::ArrayStart() {}

// One block of `count` items; an empty array is the end mark alone.
void AvroDataFileWriter::SetItemCount(unsigned long count) {
  // A zero written here would already be the end mark, and the one from ArrayEnd would be a stray
  // byte. The ints 5 and 6 give 04 0A 0C 00: the count 2, the items, the end.
  if (count != 0) PutVarint(datum_, static_cast<int64_t>(count));
}

void AvroDataFileWriter::StartItem() {}
void AvroDataFileWriter::ArrayEnd() { PutVarint(datum_, 0); }

// ---------------------------------------------------------------- reader

struct AvroDataFileReader::AvroC {
  // Holds what avro-c handed out for one open file. The destructor also handles a partly finished
  // Open, because members not reached yet are still null.
  avro_file_reader_t file = nullptr;
  avro_schema_t schema = nullptr;  // the file's writer schema
  avro_value_iface_t* iface = nullptr;
  avro_value_t value{};
  // The value itself has no null state, so this tells whether there is one to release.
  bool hasValue = false;
  avro_writer_t encoder = nullptr;

  ~AvroC() {
    if (encoder != nullptr) avro_writer_free(encoder);
    // The value goes before the interface it was made from.
    if (hasValue) avro_value_decref(&value);
    if (iface != nullptr) avro_value_iface_decref(iface);
    if (schema != nullptr) avro_schema_decref(schema);
    if (file != nullptr) avro_file_reader_close(file);
  }
};

// Constructor and destructor are defined here because AvroC has to be a complete type where its
// owner deletes it.
AvroDataFileReader::AvroDataFileReader() = default;
AvroDataFileReader::~AvroDataFileReader() = default;

int AvroDataFileReader::fail(const std::string& what) {
  ok = false;
  // The first failure keeps its message, as later ones tend to follow from it. The record number
  // appears only once NextRecord has counted one, so failures in Open have none.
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
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    fail(std::string("cannot open: ") + std::strerror(errno));
    return error_;
  }
  ContainerCheck check(file);
  std::string written, codec = "null";
  if (!check.ReadHeader(written, codec)) {
    std::fclose(file);
    fail("cannot open: " + check.error());
    return error_;
  }
  SchemaRef writer;
  if (avro_schema_from_json_length(written.data(), written.size(), &writer.schema) != 0) {
    std::fclose(file);
    fail("cannot open: schema rejected: " + AvroError());
    return error_;
  }
  if (codec != "null" && codec != "deflate") {
    std::fclose(file);
    fail("codec '" + codec + "': not supported (only null and deflate)");
    return error_;
  }
  // avro-c reads the blocks that passed; the first that did not is the
  // failure after their records.
  uint64_t passed = check.Position();
  int block;
  // Reads the whole file once at Open. `passed` moves only after a good block, so it ends at the
  // boundary before the first bad one.
  while ((block = check.NextBlock(writer.schema, codec == "deflate")) == 1)
    passed = check.Position();
  // Damage does not fail Open: the records before it are still delivered, and NextRecord reports
  // it when they run out.
  if (block == 2) damage_ = check.error();
  // avro-c reads the header again for itself, so it needs the file from the start.
  if (std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    fail(std::string("cannot open: ") + std::strerror(errno));
    return error_;
  }
  // From here on the stream owns `file`, which is why the failure path below does not close it.
  FILE* limited = LimitedFile::Open(file, passed);
  if (limited == nullptr) {
    fail(std::string("cannot open: ") + std::strerror(errno));
    return error_;
  }
  if (avro_file_reader_fp(limited, path.c_str(), 1, &avro_->file) != 0) {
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
  // The schemas have to be equal; there is no conversion from the file's schema to the one of the
  // definition.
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
  // Created without a buffer; NextRecord sets the destination for each record.
  avro_->encoder = avro_writer_memory(nullptr, 0);
  if (avro_->encoder == nullptr) {
    fail("no encoder: " + AvroError());
    return error_;
  }
  return std::nullopt;
}

int AvroDataFileReader::NextRecord() {
  if (!ok || !avro_ || !avro_->hasValue) return fail("not open for reading");
  // Counted before the read so that a failure names the record being read. If damage follows three
  // good records, its message says record no. 4.
  ++records_;
  avro_value_reset(&avro_->value);
  const int rc = avro_file_reader_read_value(avro_->file, &avro_->value);
  // The end that avro-c sees may only be the end of the blocks that passed, so the stored damage
  // decides between a clean end and a failure.
  if (rc == EOF) return damage_.empty() ? 1 : fail(damage_);
  if (rc != 0) return fail(AvroError());
  // avro-c decoded the datum; its encoding again is the datum as stored.
  size_t size = 0;
  if (avro_value_sizeof(&avro_->value, &size) != 0) return fail(AvroError());
  // The buffer grows but does not shrink, so the length of the record is `size`, not the size of
  // datum_.
  if (datum_.size() < size) datum_.resize(size);
  avro_writer_memory_set_dest(avro_->encoder, datum_.data(), static_cast<int64_t>(size));
  if (avro_value_write(avro_->encoder, &avro_->value) != 0) return fail(AvroError());
  SetDatum(datum_.data(), size);
  return 0;
}

// Keeps the pointer without copying, so the data must stay in place while fields are read. The
// position goes back to the first byte.
void AvroDataFileReader::SetDatum(const char* data, unsigned long size) {
  data_ = data;
  size_ = size;
  position_ = 0;
}

std::optional<std::string> AvroDataFileReader::EndRecord() {
  // Catches a reader that took fewer fields than the record holds, which would otherwise pass
  // unnoticed.
  if (ok && position_ != size_)
    fail(std::to_string(size_ - position_) + " bytes left after the last field");
  if (!ok) return error_;
  return std::nullopt;
}

bool AvroDataFileReader::take(void* out, unsigned long n) {
  if (!ok) return false;
  // Compared with the bytes left instead of adding n to the position, a sum that could wrap for a
  // large n.
  if (n > size_ - position_) {
    fail("value at byte " + std::to_string(position_) + " runs past the end of the record");
    return false;
  }
  std::memcpy(out, data_ + position_, n);
  position_ += n;
  return true;
}

// Decodes like walkLong but on the current record, and does nothing once `ok` is false, so a run
// of reads can be checked at its end.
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
  // The varint may hold 64 bits; a larger number is refused here instead of being cut to 32.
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
  // Tested before the assign, so a wrong length neither allocates nor reads past the record.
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
  // Sized before the read, so after a failure the vector has n bytes that mean nothing.
  value.resize(n);
  return take(value.data(), n);
}

// Returns -1 on failure. Only negative numbers are refused here; the caller compares the index
// with the number of its branches.
long AvroDataFileReader::ReadUnionIndex() {
  int64_t index;
  if (!readVarint(index)) return -1;
  if (index < 0) {
    fail("union branch " + std::to_string(index));
    return -1;
  }
  return static_cast<long>(index);
}

// A null takes no bytes, so this only passes on whether the reader has failed.
bool AvroDataFileReader::ReadNull() { return ok; }

// A negative count is followed by the block's byte size (skipped). Every
// item takes at least one byte here, so a count beyond the bytes left fails.
unsigned long AvroDataFileReader::readBlockCount() {
  // A result of 0 stands for the end mark as well as for a failure, so the caller has to look at
  // `ok` to tell them apart.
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

// Called once per array, then ArrayNext after the items of each block until it returns 0. For 04
// 0A 0C 00 this returns 2, two ReadInt calls give 5 and 6, and ArrayNext returns 0.
unsigned long AvroDataFileReader::ArrayStart() { return readBlockCount(); }
unsigned long AvroDataFileReader::ArrayNext() { return readBlockCount(); }

}  // namespace kiv

// kiv::AvroDataFileWriter and kiv::AvroDataFileReader: Avro object container
// files on libavro (avro-c), with the binary encoding of the values done
// here. The writer encodes one record's values into its own buffer and hands
// the encoded datum to avro-c, which keeps the blocks, the codec ("null" or
// "deflate") and the sync markers; the header (magic, "avro.schema" with the
// schema text as given, logical types included, "avro.codec", sync marker)
// is written here, since avro-c would write its own rendering of the schema
// without the logical types. The reader lets avro-c walk the header, blocks
// and codec, takes each record's encoded datum and decodes it here.
//
// Contract: an object belongs to one thread and to one file. Errors are
// returned as texts that name the file (and the record from 1 where there is
// one). After a failure the object stays failed; a writer's file is then
// not complete. Records allocate nothing in steady state.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/types/classes/data_file_base.h"

struct avro_file_writer_t_;

namespace kiv {

class AvroDataFileWriter final : public AvroDataFileWriterBase {
 public:
  enum class Codec { Null, Deflate };

  AvroDataFileWriter() = default;
  AvroDataFileWriter(const AvroDataFileWriter&) = delete;
  AvroDataFileWriter& operator=(const AvroDataFileWriter&) = delete;
  // Closes an open file without reporting; a file not closed by Close may
  // lack its last block.
  ~AvroDataFileWriter() override;

  // Creates (or truncates) `path` for records of the record schema `schema`
  // (JSON text, e.g. kiv::ToAvroScheme). A record larger than `blockSize`
  // bytes encoded fails EndRecord.
  std::optional<std::string> Open(const std::string& path, const std::string& schema, Codec codec,
                                  unsigned long blockSize = 1ul << 20);
  // Appends the values written since the previous record as one record.
  std::optional<std::string> EndRecord();
  // Writes the last block and closes the file.
  std::optional<std::string> Close();

  void WriteInt(int32_t value) override;
  void WriteLong(int64_t value) override;
  void WriteFloat(float value) override;
  void WriteDouble(double value) override;
  void WriteBytes(const char* data, unsigned long size) override;
  void WriteFixed(const void* data, unsigned long size) override;
  void WriteUnionIndex(unsigned long index) override;
  void WriteNull() override;
  void ArrayStart() override;
  void SetItemCount(unsigned long count) override;
  void StartItem() override;
  void ArrayEnd() override;

  // The encoded values of the current record.
  const std::string& Datum() const { return datum_; }

 private:
  std::optional<std::string> fail(const std::string& what);

  std::string path_;
  avro_file_writer_t_* writer_ = nullptr;
  std::string datum_;
  unsigned long records_ = 0;
};

class AvroDataFileReader final : public AvroDataFileReaderBase {
 public:
  AvroDataFileReader();
  AvroDataFileReader(const AvroDataFileReader&) = delete;
  AvroDataFileReader& operator=(const AvroDataFileReader&) = delete;
  ~AvroDataFileReader() override;

  // Opens `path`; its writer schema must equal the record schema `schema`
  // (as avro-c compares schemas: names, types, sizes; not logical types).
  std::optional<std::string> Open(const std::string& path, const std::string& schema);
  // Moves to the next record: 0 a record is ready for the reads, 1 end of the
  // file, 2 failure (see Error).
  int NextRecord();
  // After the reads of a record: an error when a read failed or the record's
  // datum holds bytes that no read took.
  std::optional<std::string> EndRecord();
  const std::string& Error() const { return error_; }
  // Decodes `datum` instead of a file's record (the reads alone).
  void SetDatum(const char* data, unsigned long size);

  bool ReadInt(int32_t& value) override;
  bool ReadLong(int64_t& value) override;
  bool ReadFloat(float& value) override;
  bool ReadDouble(double& value) override;
  bool ReadBytes(std::vector<char>& value) override;
  bool ReadFixed(unsigned long n, std::vector<uint8_t>& value) override;
  long ReadUnionIndex() override;
  bool ReadNull() override;
  unsigned long ArrayStart() override;
  unsigned long ArrayNext() override;

 private:
  bool take(void* out, unsigned long n);
  bool readVarint(int64_t& value);
  unsigned long readBlockCount();
  int fail(const std::string& what);

  std::string path_;
  std::string error_;
  // Why the file's blocks end before its end; reported after their records.
  std::string damage_;
  struct AvroC;  // avro-c's file reader, schema and generic record value
  std::unique_ptr<AvroC> avro_;
  std::vector<char> datum_;
  const char* data_ = nullptr;
  unsigned long size_ = 0;
  unsigned long position_ = 0;
  unsigned long records_ = 0;
};

}  // namespace kiv

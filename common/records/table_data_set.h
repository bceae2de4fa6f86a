// Internal: in the mapping kit only because a public header of the kit includes it.
// The kiv::TableDataSet family: one column of a lookup table, holding one
// field's value per record in record-memory form.
//
// A built column (build constructor) owns growable buffers and collects one
// value per ReadRecord from an input; GetSize and Dump give and write its
// image (the ColumnImage of the lookup-table image, common/records/
// lookup_image.h). An attached column (attach constructor) is a read-only
// view over such an image inside a mapping: it owns nothing, copies nothing,
// and the mapping must outlive it. The field type is referenced, not owned,
// and must outlive the column. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "common/runtime/io/buffer.h"
#include "common/runtime/io/non_copyable.h"

namespace kiv {

class IDataInput;
class TypeTraits;
class ImageCursor;

class TableDataSet : private NonCopyable {
 public:
  virtual ~TableDataSet();

  // Reads one value from `input` (text operations with the text-input flag):
  // 0 appended, 1 end of input before the value, 2 error. A failure appends
  // nothing.
  virtual const int& ReadRecord(IDataInput& input) = 0;
  // Record i's value bytes and size; a null pointer for NULL. i below Count().
  virtual const void* GetRecord(unsigned long i, unsigned long& size) const = 0;
  // Bytes of the data part and of the presence-bit part (0 when not nullable).
  virtual void GetSize(unsigned long& dataBytes, unsigned long& nullBytes) const = 0;
  // Writes the data part at dataCursor and the presence part at nullCursor,
  // each only when its cursor is not null, advancing it past what it wrote.
  virtual void Dump(void*& dataCursor, void*& nullCursor) const = 0;
  // Number of records held.
  virtual uint64_t Count() const = 0;

  // A build column for the field, chosen by its fixed size and nullability.
  static std::unique_ptr<TableDataSet> Create(TypeTraits& field, bool textInput);
  // An attached column over the image at `cursor`, which is advanced past
  // it. Throws "(table) Invalid lookup table image: '%s'." when the image
  // does not fit the mapping or does not agree with `records` and the
  // field's record-memory width.
  static std::unique_ptr<TableDataSet> Attach(TypeTraits& field, ImageCursor& cursor,
                                              uint64_t records);

 protected:
  TableDataSet(TypeTraits& field, bool textInput) : field_(field), textInput_(textInput) {}

  TypeTraits& field_;
  bool textInput_;
  int status_ = 0;
};

class TableFixedSizeDataSet : public TableDataSet {
 public:
  TableFixedSizeDataSet(TypeTraits& field, bool textInput);
  TableFixedSizeDataSet(TypeTraits& field, ImageCursor& cursor, uint64_t records);
  ~TableFixedSizeDataSet() override;

  const int& ReadRecord(IDataInput& input) override;
  const void* GetRecord(unsigned long i, unsigned long& size) const override {
    size = width_;
    return data_.GetData() + i * width_;
  }
  void GetSize(unsigned long& dataBytes, unsigned long& nullBytes) const override;
  void Dump(void*& dataCursor, void*& nullCursor) const override;
  uint64_t Count() const override { return data_.GetUsed() / width_; }

 protected:
  // Reads one value into reserved bytes; 0 when read, the dst null for NULL.
  int readValue(IDataInput& input, void*& dst);

  uint64_t width_;
  Buffer data_;
};

class TableFixedSizeNullableDataSet : public TableFixedSizeDataSet {
 public:
  TableFixedSizeNullableDataSet(TypeTraits& field, bool textInput);
  TableFixedSizeNullableDataSet(TypeTraits& field, ImageCursor& cursor, uint64_t records);
  ~TableFixedSizeNullableDataSet() override;

  const int& ReadRecord(IDataInput& input) override;
  const void* GetRecord(unsigned long i, unsigned long& size) const override {
    size = width_;
    return bits_.Get(i) ? data_.GetData() + i * width_ : nullptr;
  }
  void GetSize(unsigned long& dataBytes, unsigned long& nullBytes) const override;
  void Dump(void*& dataCursor, void*& nullCursor) const override;

 private:
  BitBuffer bits_;
};

class TableVariableSizeDataSet : public TableDataSet {
 public:
  TableVariableSizeDataSet(TypeTraits& field, bool textInput);
  TableVariableSizeDataSet(TypeTraits& field, ImageCursor& cursor, uint64_t records);
  ~TableVariableSizeDataSet() override;

  const int& ReadRecord(IDataInput& input) override;
  const void* GetRecord(unsigned long i, unsigned long& size) const override;
  void GetSize(unsigned long& dataBytes, unsigned long& nullBytes) const override;
  void Dump(void*& dataCursor, void*& nullCursor) const override;
  uint64_t Count() const override { return count_; }

 protected:
  // Reads one value; its NULL flag in isNull. Appends the bytes and offset.
  int readValue(IDataInput& input, bool& isNull);

  uint64_t count_ = 0;
  Buffer data_;
  Buffer offsets_;
};

class TableVariableSizeNullableDataSet : public TableVariableSizeDataSet {
 public:
  TableVariableSizeNullableDataSet(TypeTraits& field, bool textInput);
  TableVariableSizeNullableDataSet(TypeTraits& field, ImageCursor& cursor, uint64_t records);
  ~TableVariableSizeNullableDataSet() override;

  const int& ReadRecord(IDataInput& input) override;
  const void* GetRecord(unsigned long i, unsigned long& size) const override;
  void GetSize(unsigned long& dataBytes, unsigned long& nullBytes) const override;
  void Dump(void*& dataCursor, void*& nullCursor) const override;

 private:
  BitBuffer bits_;
};

}  // namespace kiv

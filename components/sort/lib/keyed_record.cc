/*
 * Finds key values inside a record's stream bytes and compares two records by them. The
 * constructor works out once, per key, how its value is stored and, where possible, at which
 * constant offset. valueAt uses that to yield the pointer and size a compare functor takes, and
 * compareFrom goes through the keys until one differs. A key stored in no known form clears
 * bytesUsable_.
 */
#include "components/sort/lib/keyed_record.h"

#include <cstring>

#include "common/types/classes/decimal_type_traits.h"
#include "common/types/classes/field_visitor.h"
#include "common/types/classes/string_type_traits.h"

namespace kiv {

RecordKeyOrder::RecordKeyOrder(const TypeTraitsCollection& fields,
                               const std::vector<uint64_t>& keyIndices, bool ignoreCase)
    : prefix_(keyIndices.empty() ? KeyPrefix()
                                 : KeyPrefixOf(*fields[keyIndices.front()], ignoreCase)) {
  // Frames are needed up to the highest key field, whatever the key order: keys 3 and 1 give
  // frames 0 to 3.
  uint64_t last = 0;
  for (const uint64_t k : keyIndices) last = k > last ? k : last;
  for (uint64_t i = 0; i <= last && i < fields.size(); ++i) {
    frames_.emplace_back(*fields[i]);
    if (!frames_.back().Usable()) bytesUsable_ = false;
  }
  for (const uint64_t k : keyIndices) {
    const TypeTraits& field = *fields[k];
    FieldClass fieldClass{};
    const bool known = ExactFieldClass(field, fieldClass);
    Key key{
        k, &field.cachedFunctors[ignoreCase ? 5 : 4], Form::Raw, field.nullable, 0, field.fixedSize,
        -1};
    if (const uint32_t raw = RawValueWidth(field); raw != 0 && raw == field.fixedSize) {
      key.width = raw;
    } else if (known && fieldClass == FieldClass::Decimal && field.fixedSize == sizeof(__int128)) {
      key.width = static_cast<const DecimalType&>(field).StreamWidth();
      if (key.width == 8) key.form = Form::Compact;
    } else if (known && (fieldClass == FieldClass::FixedString ||
                         fieldClass == FieldClass::VariableString)) {
      key.width = field.fixedSize;
      if (key.width == 0) key.form = Form::Counted;
    } else {
      bytesUsable_ = false;
    }
    // Behind values of fixed size only, the key lies at a constant offset.
    int64_t offset = 0;
    // Widths 4 and 8 before field 2 give offset 12; one field without a fixed width makes it -1,
    // which ends the loop and leaves the key to be found by walk.
    for (uint64_t i = 0; i < k && offset >= 0; ++i) {
      const uint64_t width = frames_[i].FixedWidth();
      offset = width != 0 ? offset + static_cast<int64_t>(width) : -1;
    }
    key.offset = offset;
    keys_.push_back(key);
  }
}

size_t RecordKeyOrder::walk(const char* bytes, size_t size, uint64_t field) const {
  size_t at = 0;
  for (uint64_t i = 0; i < field; ++i) {
    // Each frame covers one field, so asking for one record yields that field's length. The count
    // is ignored: the bytes must hold a whole record.
    size_t records;
    at += frames_[i].Measure(bytes + at, size - at, 1, records);
  }
  return at;
}

void RecordKeyOrder::value(const KeyedRecord& r, size_t i, const void*& data, unsigned long& size,
                           unsigned char* wide) const {
  const Key& key = keys_[i];
  if (r.bytes == nullptr) {
    r.record.GetField(key.field, data, size);
    return;
  }
  size_t at;
  if (key.offset >= 0) {
    at = static_cast<size_t>(key.offset);
  } else {
    // Load has stored the first key's place in keyAt; later keys are walked to at each comparison.
    at = i == 0 ? r.keyAt : walk(r, key.field);
  }
  valueAt(r.bytes, at, i, data, size, wide);
}

void RecordKeyOrder::valueAt(const char* bytes, size_t at, size_t i, const void*& data,
                             unsigned long& size, unsigned char* wide) const {
  const Key& key = keys_[i];
  const char* p = bytes + at;
  // A nullable value starts with a flag byte: nonzero means NULL, zero leaves p on the value.
  if (key.nullable && *p++ != 0) {
    data = nullptr;
    size = key.fixedSize;
    return;
  }
  switch (key.form) {
    case Form::Raw:
      data = p;
      size = key.width;
      return;
    case Form::Compact: {
      int64_t narrow;
      // Copied because the stream gives no alignment; the assignment extends the sign, so -5 stays
      // -5 in 16 bytes.
      std::memcpy(&narrow, p, sizeof narrow);
      const __int128 v = narrow;
      std::memcpy(wide, &v, sizeof v);
      data = wide;
      size = sizeof v;
      return;
    }
    case Form::Counted: {
      uint32_t length;
      std::memcpy(&length, p, sizeof length);
      data = p + sizeof length;
      size = length;
      return;
    }
  }
}

CompareResult RecordKeyOrder::compareFrom(size_t i, const KeyedRecord& left,
                                          const KeyedRecord& right, uint64_t& deciding) const {
  for (; i < keys_.size(); ++i) {
    const Key& key = keys_[i];
    const void* pl;
    const void* pr;
    unsigned long sl, sr;
    // One buffer per side, since pl and pr may point into them until Compare returns.
    alignas(16) unsigned char wl[16], wr[16];
    value(left, i, pl, sl, wl);
    value(right, i, pr, sr, wr);
    const CompareResult result = key.compare->Compare(pl, sl, pr, sr);
    if (result != CompareResult::Equal) {
      deciding = key.field;
      return result;
    }
  }
  return CompareResult::Equal;
}

}  // namespace kiv

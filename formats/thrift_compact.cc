/*
 * Encodes and decodes values in Thrift's compact protocol: CompactWriter appends bytes to out_,
 * and CompactReader moves p_ towards end_. Both keep lastIds_, a stack with one entry per open
 * struct, because a field header usually holds only the step from the previous field id. A struct
 * must therefore be begun before its fields, and its entry is popped by EndStruct when writing or
 * by the stop byte in NextField when reading. Malformed input makes the reader's methods return
 * Fail(), and ok_ then tells an error from a normal end of struct.
 */
#include "formats/thrift_compact.h"

#include <cstring>
#include <limits>

namespace kiv::thrift {

// --- writer

void CompactWriter::BeginStruct() { lastIds_.push_back(0); }

// The zero byte is the stop marker. Popping brings back the enclosing struct's last id, so its
// next field header is computed from the right base.
void CompactWriter::EndStruct() {
  out_.push_back(0);
  lastIds_.pop_back();
}

// Seven bits per byte, lowest first, with the high bit set on all but the last byte: 300 becomes
// 0xAC 0x02.
void CompactWriter::varint(uint64_t value) {
  while (value >= 0x80) {
    out_.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out_.push_back(static_cast<char>(value));
}

void CompactWriter::zigzag(int64_t value) {
  // Interleaves the signs so that small negative numbers stay short: 0, -1, 1, -2 become 0, 1, 2,
  // 3. The shift is done unsigned because shifting a negative or large signed value left could
  // overflow.
  varint((static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63));
}

void CompactWriter::fieldHeader(int16_t id, Type type) {
  int16_t& last = lastIds_.back();
  const int delta = id - last;
  // A step of 1 to 15 fits the high four bits: id 4 after id 1 stores 3. Otherwise those bits stay
  // zero and the full id follows, which also covers ids that repeat or go backwards.
  if (delta > 0 && delta <= 15) {
    out_.push_back(static_cast<char>((delta << 4) | static_cast<int>(type)));
  } else {
    out_.push_back(static_cast<char>(type));
    zigzag(id);
  }
  last = id;
}

void CompactWriter::FieldBool(int16_t id, bool value) {
  // The value travels in the type bits of the header, so no data byte follows.
  fieldHeader(id, value ? Type::True : Type::False);
}

void CompactWriter::FieldI8(int16_t id, int8_t value) {
  fieldHeader(id, Type::I8);
  out_.push_back(static_cast<char>(value));
}

void CompactWriter::FieldI32(int16_t id, int32_t value) {
  fieldHeader(id, Type::I32);
  zigzag(value);
}

void CompactWriter::FieldI64(int16_t id, int64_t value) {
  fieldHeader(id, Type::I64);
  zigzag(value);
}

void CompactWriter::FieldBinary(int16_t id, std::string_view value) {
  fieldHeader(id, Type::Binary);
  ElementBinary(value);
}

void CompactWriter::FieldStruct(int16_t id) {
  fieldHeader(id, Type::Struct);
  BeginStruct();
}

void CompactWriter::FieldList(int16_t id, Type element, uint32_t size) {
  fieldHeader(id, Type::List);
  // Sizes 0 to 14 share a byte with the element type; 15 in the high bits announces a separate
  // varint, so a list of exactly 15 needs the long form.
  if (size < 15) {
    out_.push_back(static_cast<char>((size << 4) | static_cast<unsigned>(element)));
  } else {
    out_.push_back(static_cast<char>(0xF0 | static_cast<unsigned>(element)));
    varint(size);
  }
}

void CompactWriter::ElementI32(int32_t value) { zigzag(value); }

void CompactWriter::ElementI64(int64_t value) { zigzag(value); }

void CompactWriter::ElementBinary(std::string_view value) {
  varint(value.size());
  out_.append(value);
}

// --- reader

bool CompactReader::readVarint(uint64_t& value) {
  value = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (p_ == end_) return Fail();
    const uint8_t b = *p_++;
    // At shift 63 only one bit of the result is left, so a tenth byte above 1 would overflow; this
    // also rejects a continuation bit there.
    if (shift == 63 && b > 1) return Fail();
    value |= static_cast<uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) return true;
  }
  return Fail();
}

bool CompactReader::readZigzag(int64_t& value) {
  uint64_t u;
  if (!readVarint(u)) return false;
  // Undoes the writer's mapping: for 3, the half is 1 and the mask is -1, and 1 ^ -1 gives -2.
  value = static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1);
  return true;
}

bool CompactReader::BeginStruct() {
  if (!ok_ || lastIds_.size() >= kMaxDepth) return Fail();
  lastIds_.push_back(0);
  return true;
}

// Returns false both at the end of the struct and on an error, so the caller has to look at ok_
// after its loop.
bool CompactReader::NextField(Type& type, int16_t& id) {
  if (!ok_ || lastIds_.empty() || p_ == end_) return Fail();
  const uint8_t b = *p_++;
  if (b == 0) {
    lastIds_.pop_back();
    return false;
  }
  const uint8_t t = b & 0x0F;
  if (t == 0 || t > static_cast<uint8_t>(Type::Uuid)) return Fail();
  type = static_cast<Type>(t);
  if (b >> 4 != 0) {
    // Added as int so that an id past the int16_t range is caught before narrowing.
    const int next = lastIds_.back() + (b >> 4);
    if (next > std::numeric_limits<int16_t>::max()) return Fail();
    id = static_cast<int16_t>(next);
  } else {
    int64_t v;
    if (!readZigzag(v)) return false;
    if (v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max())
      return Fail();
    id = static_cast<int16_t>(v);
  }
  lastIds_.back() = id;
  return true;
}

bool CompactReader::ReadBool(Type type, bool& value) {
  if (!ok_ || (type != Type::True && type != Type::False)) return Fail();
  value = type == Type::True;
  return true;
}

bool CompactReader::ReadI32(Type type, int32_t& value) {
  if (!ok_) return false;
  // An I8 is one raw byte, whereas I16 and I32 are zigzag varints and share the path below.
  if (type == Type::I8) {
    if (p_ == end_) return Fail();
    value = static_cast<int8_t>(*p_++);
    return true;
  }
  if (type != Type::I32 && type != Type::I16) return Fail();
  return ElementI32(Type::I32, value);
}

bool CompactReader::ReadI64(Type type, int64_t& value) {
  if (!ok_ || type != Type::I64) return Fail();
  return readZigzag(value);
}

bool CompactReader::ReadBinary(Type type, std::string_view& value) {
  return ElementBinary(type, value);
}

bool CompactReader::ReadList(Type type, Type& element, uint32_t& size) {
  if (!ok_ || (type != Type::List && type != Type::Set) || p_ == end_) return Fail();
  const uint8_t b = *p_++;
  const uint8_t t = b & 0x0F;
  if (t == 0 || t > static_cast<uint8_t>(Type::Uuid)) return Fail();
  element = static_cast<Type>(t);
  uint64_t n = b >> 4;
  if (n == 15 && !readVarint(n)) return false;
  // Every element takes at least one byte.
  if (n > static_cast<uint64_t>(end_ - p_)) return Fail();
  size = static_cast<uint32_t>(n);
  return true;
}

bool CompactReader::ElementI32(Type element, int32_t& value) {
  if (!ok_ || (element != Type::I32 && element != Type::I16)) return Fail();
  int64_t v;
  if (!readZigzag(v)) return false;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    return Fail();
  value = static_cast<int32_t>(v);
  return true;
}

bool CompactReader::ElementI64(Type element, int64_t& value) { return ReadI64(element, value); }

bool CompactReader::ElementBinary(Type element, std::string_view& value) {
  if (!ok_ || element != Type::Binary) return Fail();
  uint64_t n;
  if (!readVarint(n)) return false;
  if (n > static_cast<uint64_t>(end_ - p_)) return Fail();
  // The view points into the input buffer without copying, so it is valid only as long as that
  // buffer is.
  value = std::string_view(reinterpret_cast<const char*>(p_), n);
  p_ += n;
  return true;
}

// Starting from the number of open structs makes kMaxDepth cover the nesting already entered as
// well as the nesting being skipped.
bool CompactReader::Skip(Type type) { return skip(type, static_cast<int>(lastIds_.size())); }

bool CompactReader::skip(Type type, int depth) {
  if (!ok_) return false;
  if (depth >= kMaxDepth) return Fail();
  uint64_t u;
  switch (type) {
    case Type::True:
    case Type::False:
      return true;
    case Type::I8:
      if (p_ == end_) return Fail();
      ++p_;
      return true;
    case Type::I16:
    case Type::I32:
    case Type::I64:
      // The value is discarded, so zigzag decoding and range checks are left out.
      return readVarint(u);
    case Type::Double:
    case Type::Uuid: {
      const size_t n = type == Type::Double ? 8 : 16;
      if (static_cast<size_t>(end_ - p_) < n) return Fail();
      p_ += n;
      return true;
    }
    case Type::Binary: {
      std::string_view v;
      return ElementBinary(Type::Binary, v);
    }
    case Type::List:
    case Type::Set: {
      Type element;
      uint32_t n;
      if (!ReadList(type, element, n)) return false;
      for (uint32_t i = 0; i < n; ++i) {
        // Booleans in a list take one byte each.
        if (!skip(element == Type::True || element == Type::False ? Type::I8 : element, depth + 1))
          return false;
      }
      return true;
    }
    case Type::Map: {
      if (!readVarint(u)) return false;
      // An empty map is just its zero count; the byte with the key and value types follows only
      // when there are entries.
      if (u == 0) return true;
      if (u > static_cast<uint64_t>(end_ - p_) || p_ == end_) return Fail();
      const uint8_t kv = *p_++;
      const auto asValue = [](uint8_t t) {
        return t == 1 || t == 2 ? Type::I8 : static_cast<Type>(t);
      };
      const uint8_t k = kv >> 4, v = kv & 0x0F;
      if (k == 0 || k > 13 || v == 0 || v > 13) return Fail();
      for (uint64_t i = 0; i < u; ++i) {
        if (!skip(asValue(k), depth + 1) || !skip(asValue(v), depth + 1)) return false;
      }
      return true;
    }
    case Type::Struct: {
      // BeginStruct pushes an entry that NextField pops at the stop byte, which leaves the
      // caller's last id untouched after a successful skip.
      if (!BeginStruct()) return false;
      Type t;
      int16_t id;
      while (NextField(t, id)) {
        if (!skip(t, depth + 1)) return false;
      }
      return ok_;
    }
    case Type::Stop:
      break;
  }
  return Fail();
}

}  // namespace kiv::thrift

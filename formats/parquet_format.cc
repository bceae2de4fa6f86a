/*
 * Turns Parquet file metadata and page headers into Thrift compact structs and back. Both Encode
 * overloads write the fields of each struct in ascending id order through a CompactWriter. Both
 * Decode overloads rest on DecodeStruct, which passes each field to a lambda that reads it by id
 * or skips it, so unknown fields do no harm. Bits in seen record which required fields came, and a
 * struct that lacks one fails. The ids are the format's own, so a change on one side needs the
 * same change on the other.
 */
#include "formats/parquet_format.h"

namespace kiv::parquet {

using thrift::CompactReader;
using thrift::CompactWriter;
using thrift::Type;

namespace {

// --- encoding

void EncodeTimeUnit(CompactWriter& w, TimeUnit unit) {
  // The unit is field 2 of the Time or Timestamp struct. It is a union whose members are empty
  // structs, so the member's id alone carries the meaning. FieldStruct opens a struct each time,
  // hence two EndStruct calls.
  w.FieldStruct(2);
  w.FieldStruct(static_cast<int16_t>(unit == TimeUnit::Millis   ? 1
                                     : unit == TimeUnit::Micros ? 2
                                                                : 3));
  w.EndStruct();
  w.EndStruct();
}

void EncodeLogical(CompactWriter& w, const LogicalType& t) {
  w.FieldStruct(10);
  // The enumerator's number serves as the field id of the union member, so the values of Kind must
  // not be renumbered.
  w.FieldStruct(static_cast<int16_t>(t.kind));
  switch (t.kind) {
    case LogicalType::Kind::Decimal:
      w.FieldI32(1, t.scale);
      w.FieldI32(2, t.precision);
      break;
    case LogicalType::Kind::Time:
    case LogicalType::Kind::Timestamp:
      w.FieldBool(1, t.adjustedToUtc);
      EncodeTimeUnit(w, t.unit);
      break;
    case LogicalType::Kind::Integer:
      w.FieldI8(1, static_cast<int8_t>(t.bitWidth));
      w.FieldBool(2, t.isSigned);
      break;
    // The other kinds have no parameters, and their member stays an empty struct.
    default:
      break;
  }
  w.EndStruct();
  w.EndStruct();
}

void EncodeSchemaElement(CompactWriter& w, const SchemaElement& e) {
  w.BeginStruct();
  if (e.type) w.FieldI32(1, static_cast<int32_t>(*e.type));
  // An empty optional compares unequal to any value, so a group never gets a length here.
  if (e.type == PhysicalType::FixedLenByteArray) w.FieldI32(2, e.typeLength);
  if (e.repetition) w.FieldI32(3, static_cast<int32_t>(*e.repetition));
  w.FieldBinary(4, e.name);
  // An element without a physical type is a group, and only groups state how many children follow
  // them in the flat schema list.
  if (!e.type) w.FieldI32(5, e.numChildren);
  if (e.converted) w.FieldI32(6, static_cast<int32_t>(*e.converted));
  // Scale and precision are written twice for a decimal, here from the element and again inside
  // the logical type from e.logical. The caller has to fill both.
  if (e.logical.kind == LogicalType::Kind::Decimal) {
    w.FieldI32(7, e.scale);
    w.FieldI32(8, e.precision);
  }
  if (e.logical.kind != LogicalType::Kind::None) EncodeLogical(w, e.logical);
  w.EndStruct();
}

// Writes only the fields; the caller opens and closes the struct around them.
void EncodeColumnMeta(CompactWriter& w, const ColumnMetaData& m) {
  w.FieldI32(1, static_cast<int32_t>(m.type));
  // The list header states the count before the elements, so the loop has to write exactly that
  // many.
  w.FieldList(2, Type::I32, static_cast<uint32_t>(m.encodings.size()));
  for (Encoding e : m.encodings) w.ElementI32(static_cast<int32_t>(e));
  w.FieldList(3, Type::Binary, static_cast<uint32_t>(m.path.size()));
  for (const std::string& p : m.path) w.ElementBinary(p);
  w.FieldI32(4, static_cast<int32_t>(m.codec));
  w.FieldI64(5, m.numValues);
  w.FieldI64(6, m.totalUncompressedSize);
  w.FieldI64(7, m.totalCompressedSize);
  w.FieldI64(9, m.dataPageOffset);
  // Left out when the chunk has no dictionary page; an absent field then reads back as an empty
  // optional.
  if (m.dictionaryPageOffset) w.FieldI64(11, *m.dictionaryPageOffset);
}

void EncodeRowGroup(CompactWriter& w, const RowGroup& g) {
  w.BeginStruct();
  w.FieldList(1, Type::Struct, static_cast<uint32_t>(g.columns.size()));
  for (const ColumnChunk& c : g.columns) {
    // A list element has no field header, so it opens with BeginStruct, while a struct that is a
    // field opens with FieldStruct.
    w.BeginStruct();
    w.FieldI64(2, c.fileOffset);
    if (c.meta) {
      w.FieldStruct(3);
      EncodeColumnMeta(w, *c.meta);
      w.EndStruct();
    }
    w.EndStruct();
  }
  w.FieldI64(2, g.totalByteSize);
  w.FieldI64(3, g.numRows);
  if (g.fileOffset) w.FieldI64(5, *g.fileOffset);
  if (g.totalCompressedSize) w.FieldI64(6, *g.totalCompressedSize);
  w.EndStruct();
}

// --- decoding

// Walks the fields of one struct, handing each to field(type, id), which
// answers false to fail; unknown fields are for it to Skip.
template <typename Field>
bool DecodeStruct(CompactReader& in, Field&& field) {
  // NextField returns false at the end of the struct as well as on damage, so the loop alone does
  // not show success and ok() decides at the end. A lambda that answers false fails the reader
  // too, which carries the failure through all enclosing structs.
  if (!in.BeginStruct()) return false;
  Type type;
  int16_t id;
  while (in.NextField(type, id)) {
    if (!field(type, id)) return in.Fail();
  }
  return in.ok();
}

// Keeps the number as it was read, whether or not an enumerator has it. Callers that switch on the
// value need a branch for the rest.
template <typename E>
bool ReadEnum(CompactReader& in, Type type, E& value) {
  int32_t v;
  if (!in.ReadI32(type, v)) return false;
  value = static_cast<E>(v);
  return true;
}

// The member of a union: its id and an empty or skipped struct body.
bool DecodeUnionMember(CompactReader& in, Type type, int16_t& member) {
  // Field ids of members start at 1, so 0 stays behind when the union is empty.
  member = 0;
  return DecodeStruct(in, [&](Type t, int16_t id) {
    member = id;
    return in.Skip(t);
  });
}

bool DecodeLogical(CompactReader& in, LogicalType& t) {
  return DecodeStruct(in, [&](Type type, int16_t id) {
    switch (id) {
      case 1:
      case 2:
      case 3:
      case 4:
      case 6:
      case 11:
      case 12:
      case 13:
      case 14:
        // These kinds have no parameters that matter here, so the id gives the kind and the body
        // is skipped.
        t.kind = static_cast<LogicalType::Kind>(id);
        return in.Skip(type);
      case 5:
        t.kind = LogicalType::Kind::Decimal;
        // The wire type is checked before the nested decode, since reading another type as a
        // struct would misinterpret the bytes that follow.
        return type == Type::Struct && DecodeStruct(in, [&](Type ft, int16_t fid) {
                 if (fid == 1) return in.ReadI32(ft, t.scale);
                 if (fid == 2) return in.ReadI32(ft, t.precision);
                 return in.Skip(ft);
               });
      case 7:
      case 8:
        t.kind = static_cast<LogicalType::Kind>(id);
        return type == Type::Struct && DecodeStruct(in, [&](Type ft, int16_t fid) {
                 if (fid == 1) return in.ReadBool(ft, t.adjustedToUtc);
                 if (fid != 2) return in.Skip(ft);
                 int16_t unit;
                 if (ft != Type::Struct || !DecodeUnionMember(in, ft, unit)) return false;
                 // An unknown unit fails instead of being skipped, because the stored numbers mean
                 // nothing without it. The 0 of an empty union fails here too.
                 if (unit < 1 || unit > 3) return false;
                 t.unit = unit == 1   ? TimeUnit::Millis
                          : unit == 2 ? TimeUnit::Micros
                                      : TimeUnit::Nanos;
                 return true;
               });
      case 10:
        t.kind = LogicalType::Kind::Integer;
        return type == Type::Struct && DecodeStruct(in, [&](Type ft, int16_t fid) {
                 // The width is written as an i8 and read into an int; the wire type goes along so
                 // that the reader knows which form it has.
                 if (fid == 1) return in.ReadI32(ft, t.bitWidth);
                 if (fid == 2) return in.ReadBool(ft, t.isSigned);
                 return in.Skip(ft);
               });
      default:
        // A kind with an unknown id does not fail the file; the column just carries Other.
        t.kind = LogicalType::Kind::Other;
        return in.Skip(type);
    }
  });
}

bool DecodeSchemaElement(CompactReader& in, SchemaElement& e) {
  // The name is the only field that every element must have. A missing type marks a group, and the
  // remaining fields depend on the kind of element.
  bool named = false;
  const bool ok = DecodeStruct(in, [&](Type type, int16_t id) {
    switch (id) {
      case 1: {
        // Read into a local first, so that the optional is filled only after a successful read.
        PhysicalType t;
        if (!ReadEnum(in, type, t)) return false;
        e.type = t;
        return true;
      }
      case 2:
        return in.ReadI32(type, e.typeLength);
      case 3: {
        Repetition r;
        if (!ReadEnum(in, type, r)) return false;
        e.repetition = r;
        return true;
      }
      case 4: {
        std::string_view name;
        if (!in.ReadBinary(type, name)) return false;
        // The view is copied into the element's own string, which then does not depend on the
        // reader's input.
        e.name.assign(name);
        named = true;
        return true;
      }
      case 5:
        return in.ReadI32(type, e.numChildren);
      case 6: {
        ConvertedType c;
        if (!ReadEnum(in, type, c)) return false;
        e.converted = c;
        return true;
      }
      case 7:
        return in.ReadI32(type, e.scale);
      case 8:
        return in.ReadI32(type, e.precision);
      case 10:
        return type == Type::Struct && DecodeLogical(in, e.logical);
      default:
        return in.Skip(type);
    }
  });
  return ok && named;
}

bool DecodeColumnMeta(CompactReader& in, ColumnMetaData& m) {
  unsigned seen = 0;
  const bool ok = DecodeStruct(in, [&](Type type, int16_t id) {
    // Ids outside 1 to 9 are left out because none of them is required, and because a shift by a
    // negative or large id would be undefined.
    if (id >= 1 && id <= 9) seen |= 1u << id;
    switch (id) {
      case 1:
        return ReadEnum(in, type, m.type);
      case 2: {
        Type element;
        uint32_t n;
        if (!in.ReadList(type, element, n)) return false;
        // Cleared first, so that a field that comes twice replaces the list and does not extend
        // it.
        m.encodings.clear();
        for (uint32_t i = 0; i < n; ++i) {
          int32_t v;
          if (!in.ElementI32(element, v)) return false;
          m.encodings.push_back(static_cast<Encoding>(v));
        }
        return true;
      }
      case 3: {
        Type element;
        uint32_t n;
        if (!in.ReadList(type, element, n)) return false;
        m.path.clear();
        for (uint32_t i = 0; i < n; ++i) {
          std::string_view p;
          if (!in.ElementBinary(element, p)) return false;
          m.path.emplace_back(p);
        }
        return true;
      }
      case 4:
        return ReadEnum(in, type, m.codec);
      case 5:
        return in.ReadI64(type, m.numValues);
      case 6:
        return in.ReadI64(type, m.totalUncompressedSize);
      case 7:
        return in.ReadI64(type, m.totalCompressedSize);
      case 9:
        return in.ReadI64(type, m.dataPageOffset);
      case 11: {
        int64_t v;
        if (!in.ReadI64(type, v)) return false;
        m.dictionaryPageOffset = v;
        return true;
      }
      default:
        return in.Skip(type);
    }
  });
  // Type, codec, value count, compressed size and data page offset are required, since the pages
  // cannot be found or decoded without them. The encodings, the path and the uncompressed size may
  // be missing.
  const unsigned required = (1u << 1) | (1u << 4) | (1u << 5) | (1u << 7) | (1u << 9);
  return ok && (seen & required) == required;
}

bool DecodeRowGroup(CompactReader& in, RowGroup& g) {
  // Bit 1 stands for the column list and bit 2 for the row count, so a complete row group gives 3.
  // The sizes and the file offset are optional.
  unsigned seen = 0;
  const bool ok = DecodeStruct(in, [&](Type type, int16_t id) {
    switch (id) {
      case 1: {
        seen |= 1;
        Type element;
        uint32_t n;
        // The element type is checked even for an empty list.
        if (!in.ReadList(type, element, n) || element != Type::Struct) return false;
        g.columns.resize(n);
        for (ColumnChunk& c : g.columns) {
          const bool chunkOk = DecodeStruct(in, [&](Type ft, int16_t fid) {
            switch (fid) {
              case 1:
                // Field 1 names another file that holds the chunk. Only its presence is kept, so
                // that a caller can tell the chunk is not in this file.
                c.external = true;
                return in.Skip(ft);
              case 2:
                return in.ReadI64(ft, c.fileOffset);
              case 3:
                // The metadata exists from here on, while a chunk without field 3 keeps an empty
                // optional and still decodes. Callers have to test meta before they use it.
                c.meta.emplace();
                return ft == Type::Struct && DecodeColumnMeta(in, *c.meta);
              default:
                return in.Skip(ft);
            }
          });
          if (!chunkOk) return false;
        }
        return true;
      }
      case 2:
        return in.ReadI64(type, g.totalByteSize);
      case 3:
        seen |= 2;
        return in.ReadI64(type, g.numRows);
      case 5: {
        int64_t v;
        if (!in.ReadI64(type, v)) return false;
        g.fileOffset = v;
        return true;
      }
      case 6: {
        int64_t v;
        if (!in.ReadI64(type, v)) return false;
        g.totalCompressedSize = v;
        return true;
      }
      default:
        return in.Skip(type);
    }
  });
  return ok && seen == 3;
}

}  // namespace

// The names stand in the order of the ColumnKind enumerators and the index is not checked, so a
// new kind needs its name at the same position.
const char* KindName(ColumnKind kind) {
  static const char* const names[] = {"boolean",   "int8",      "uint8",  "int16",
                                      "uint16",    "int32",     "uint32", "int64",
                                      "uint64",    "float",     "double", "decimal",
                                      "date",      "timestamp", "time",   "fixed-length byte array",
                                      "byte array"};
  return names[static_cast<int>(kind)];
}

void Encode(const FileMetaData& meta, std::string& out) {
  CompactWriter w(out);
  w.BeginStruct();
  w.FieldI32(1, meta.version);
  w.FieldList(2, Type::Struct, static_cast<uint32_t>(meta.schema.size()));
  // The schema tree goes out as the flat list the caller built; its order together with the child
  // counts gives the tree back.
  for (const SchemaElement& e : meta.schema) EncodeSchemaElement(w, e);
  w.FieldI64(3, meta.numRows);
  w.FieldList(4, Type::Struct, static_cast<uint32_t>(meta.rowGroups.size()));
  for (const RowGroup& g : meta.rowGroups) EncodeRowGroup(w, g);
  // An empty creator is left out, and reading such a file leaves createdBy untouched.
  if (!meta.createdBy.empty()) w.FieldBinary(6, meta.createdBy);
  w.EndStruct();
}

void Encode(const PageHeader& h, std::string& out) {
  CompactWriter w(out);
  w.BeginStruct();
  w.FieldI32(1, static_cast<int32_t>(h.type));
  w.FieldI32(2, h.uncompressedSize);
  w.FieldI32(3, h.compressedSize);
  // The page type selects which struct follows the three common fields: 5 for a data page, 7 for a
  // dictionary, 8 for a version 2 data page. Decode refuses any other pairing.
  switch (h.type) {
    case PageType::Data:
      w.FieldStruct(5);
      w.FieldI32(1, h.numValues);
      w.FieldI32(2, static_cast<int32_t>(h.encoding));
      w.FieldI32(3, static_cast<int32_t>(h.definitionEncoding));
      w.FieldI32(4, static_cast<int32_t>(h.repetitionEncoding));
      w.EndStruct();
      break;
    case PageType::Dictionary:
      w.FieldStruct(7);
      w.FieldI32(1, h.numValues);
      w.FieldI32(2, static_cast<int32_t>(h.encoding));
      w.EndStruct();
      break;
    case PageType::DataV2:
      w.FieldStruct(8);
      w.FieldI32(1, h.numValues);
      w.FieldI32(2, h.numNulls);
      w.FieldI32(3, h.numRows);
      w.FieldI32(4, static_cast<int32_t>(h.encoding));
      // A version 2 page states the byte lengths of its levels in the header, where a version 1
      // page names their encodings.
      w.FieldI32(5, h.definitionLength);
      w.FieldI32(6, h.repetitionLength);
      w.FieldBool(7, h.isCompressed);
      w.EndStruct();
      break;
    // An index page gets no struct of its own.
    case PageType::Index:
      break;
  }
  w.EndStruct();
}

bool Decode(CompactReader& in, FileMetaData& meta) {
  // The bits 1, 2, 4 and 8 stand for version, schema, row count and row groups, and all four
  // together give 15. The creator is not required.
  unsigned seen = 0;
  const bool ok = DecodeStruct(in, [&](Type type, int16_t id) {
    switch (id) {
      case 1:
        seen |= 1;
        return in.ReadI32(type, meta.version);
      case 2: {
        seen |= 2;
        Type element;
        uint32_t n;
        if (!in.ReadList(type, element, n) || element != Type::Struct) return false;
        meta.schema.resize(n);
        for (SchemaElement& e : meta.schema) {
          // The first damaged element ends the decoding, so after a failure the list holds default
          // elements behind it and must not be used.
          if (!DecodeSchemaElement(in, e)) return false;
        }
        return true;
      }
      case 3:
        seen |= 4;
        return in.ReadI64(type, meta.numRows);
      case 4: {
        seen |= 8;
        Type element;
        uint32_t n;
        if (!in.ReadList(type, element, n) || element != Type::Struct) return false;
        meta.rowGroups.resize(n);
        for (RowGroup& g : meta.rowGroups) {
          if (!DecodeRowGroup(in, g)) return false;
        }
        return true;
      }
      case 6: {
        std::string_view v;
        if (!in.ReadBinary(type, v)) return false;
        meta.createdBy.assign(v);
        return true;
      }
      default:
        return in.Skip(type);
    }
  });
  return ok && seen == 15;
}

bool Decode(CompactReader& in, PageHeader& h) {
  unsigned seen = 0;
  // Remembers which type-specific struct came; 0 means none so far.
  int16_t headerId = 0;
  // The fields of the type-specific header, by the page type's field id.
  const auto typeHeader = [&](Type type, int16_t which) {
    return type == Type::Struct && DecodeStruct(in, [&](Type ft, int16_t fid) {
             // The value count is field 1 in all three structs, while the ids after it mean
             // different things in each. Field 2 is the encoding in structs 5 and 7 but the null
             // count in 8.
             if (fid == 1) return in.ReadI32(ft, h.numValues);
             if (which == 5) {
               if (fid == 2) return ReadEnum(in, ft, h.encoding);
               if (fid == 3) return ReadEnum(in, ft, h.definitionEncoding);
               if (fid == 4) return ReadEnum(in, ft, h.repetitionEncoding);
             } else if (which == 7) {
               if (fid == 2) return ReadEnum(in, ft, h.encoding);
             } else {
               switch (fid) {
                 case 2:
                   return in.ReadI32(ft, h.numNulls);
                 case 3:
                   return in.ReadI32(ft, h.numRows);
                 case 4:
                   return ReadEnum(in, ft, h.encoding);
                 case 5:
                   return in.ReadI32(ft, h.definitionLength);
                 case 6:
                   return in.ReadI32(ft, h.repetitionLength);
                 case 7:
                   return in.ReadBool(ft, h.isCompressed);
                 default:
                   break;
               }
             }
             return in.Skip(ft);
           });
  };
  const bool ok = DecodeStruct(in, [&](Type type, int16_t id) {
    switch (id) {
      case 1:
        seen |= 1;
        return ReadEnum(in, type, h.type);
      case 2:
        seen |= 2;
        return in.ReadI32(type, h.uncompressedSize);
      case 3:
        seen |= 4;
        return in.ReadI32(type, h.compressedSize);
      case 5:
      case 7:
      case 8:
        // The three structs fill the same members of h, so a second one would mix its values with
        // those of the first.
        if (headerId != 0) return false;
        headerId = id;
        return typeHeader(type, id);
      default:
        return in.Skip(type);
    }
  });
  // The type-specific header, when there is one, must be the page type's.
  const int16_t expected = h.type == PageType::Data         ? 5
                           : h.type == PageType::Dictionary ? 7
                           : h.type == PageType::DataV2     ? 8
                                                            : 0;
  // Compared only after the whole header is read, because the struct may come before the page
  // type. A dictionary page with struct 5 fails, as 7 is expected. A page without any struct
  // decodes with hasTypeHeader false, and callers have to look at that before they rely on
  // numValues or the encodings.
  h.hasTypeHeader = headerId != 0 && headerId == expected;
  return ok && seen == 7 && (headerId == 0 || headerId == expected);
}

}  // namespace kiv::parquet

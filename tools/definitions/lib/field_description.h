// Field-description records: one record per field of a definition, at every
// nesting level, in the layout of the shipped record.qrd (twelve top-level
// fields addressed by position). FieldDescription is the in-memory form of one
// record; kiv::VisitFieldClass turns field types into descriptions and
// descriptions into new field types.
//
// Contract: free functions without state of their own, except that the record
// functions take their value objects from kiv::g_ObjectCache (valid until its
// next Recycle). Errors are returned as text, never thrown. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/types/classes/type_traits.h"

namespace kiv {

class ObjectRecord;

struct DecimalDescription {
  std::uint8_t precision = 0;
  std::uint8_t scale = 0;
  std::optional<char> decimal_sep;
  std::optional<std::string> thousands_sep;  // empty text: no thousands separator
  bool pg_money = false;
};

struct TemporalDescription {
  std::optional<std::string> format;  // the field's own pattern
  std::optional<std::string> qvd_format;
  bool qvd_time = false;
  bool qvd_interval = false;
};

struct StringDescription {
  std::optional<std::uint64_t> length;
  std::optional<std::string> locale;
  std::optional<std::string> enc;
  std::optional<std::int64_t> max_bytes;
  std::optional<std::int64_t> max_chars;
};

// One described field; value-initialised it is empty (no optional engaged).
struct FieldDescription {
  std::vector<std::string> path;  // enclosing field names, outermost first
  std::string name;
  std::string type;  // type keyword
  std::optional<std::string> comment;
  std::optional<std::vector<std::string>> null;  // null tokens; disengaged: not nullable
  std::optional<std::string> sep;                // own separator; empty text: none
  std::optional<char> quote;
  bool optional_quote = false;
  std::optional<std::string> xlsx_format;
  std::optional<std::uint64_t> asn1_tag;
  bool asn1_choice = false;
  std::optional<bool> parquet_bool;  // engaged for the integral kinds
  std::optional<DecimalDescription> decimal;
  std::optional<TemporalDescription> temporal;
  std::optional<StringDescription> string;
  std::optional<StringDescription> ustring;
};

// Prepare on every top-level field, in order.
void PrepareFields(TypeTraitsCollection& fields);

// The descriptions of one field and everything nested below it, in preorder;
// `path` is the field's own path.
std::vector<FieldDescription> DescribeField(TypeTraits& field,
                                            const std::vector<std::string>& path = {});

// "Number out of range in field definition: '%s'." for the first length or
// limit of a string field (at any depth) that the records' eight-byte
// integers cannot hold.
std::optional<std::string> CheckDescribable(const TypeTraits& field);

// True for the 25 type keywords (case-sensitive).
bool IsTypeKeyword(const std::string& type);

// A new field type with every setting of the description applied, unlinked (a
// struct without members, a vector without element); null for an unknown type
// keyword. A locale problem of a string field is logged as a WARNING.
std::unique_ptr<TypeTraits> CreateTypeTraits(const FieldDescription& description);

// "Unexpected layout of field-description definition: '<name>'." unless the
// loaded definition has the layout of record.qrd (field count, kinds, nesting,
// nullability; names are not compared).
std::optional<std::string> CheckRecordLayout(const TypeTraitsCollection& fields,
                                             const std::string& name);

// The definition of the records: the file named by KIV_QRD_QRD (unset:
// "record.qrd" in the working directory), logged as INFO "qrd-file", loaded,
// checked by CheckRecordLayout and prepared; the first error text otherwise.
std::optional<std::string> LoadRecordDefinition(TypeTraitsCollection& fields);

// Fills a record bound to a definition that passed CheckRecordLayout and was
// just Reset: every field from the description, nested values from
// kiv::g_ObjectCache.
void FieldDescriptionToRecord(const FieldDescription& description, ObjectRecord& record);

// The description held by a record just read (bound as above). A missing or
// impossible value where one is needed fails "Invalid field description: '%s'
// (record no. %lu)." naming the record field; `recordNo` counts from 1.
std::optional<std::string> RecordToFieldDescription(const ObjectRecord& record,
                                                    unsigned long recordNo,
                                                    FieldDescription& description);

}  // namespace kiv

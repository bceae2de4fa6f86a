// Field descriptions to the value objects of one field-description record and
// back, and the check of the loaded record layout.
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "common/definitions/definitions.h"
#include "common/functions/calling_forms.h"
#include "common/records/object_record.h"
#include "common/runtime/convert.h"
#include "common/runtime/logger.h"
#include "common/runtime/string_helpers.h"
#include "common/types/classes/integral_type_traits.h"
#include "common/types/classes/string_type_traits.h"
#include "common/types/classes/struct_type_traits.h"
#include "common/types/classes/vector_type_traits.h"
#include "tools/definitions/lib/field_description.h"

namespace kiv {
namespace {

// Positions of the record's top-level fields.
enum Field : unsigned long {
  // These values index both ObjectRecord::values and the fields of the record definition, so their
  // order has to agree with the entries of recordShape(). A field added or moved here needs the
  // same change there, or CheckRecordLayout() compares the wrong pairs.
  kPath,
  kName,
  kType,
  kTypeArgs,
  kComment,
  kNull,
  kSep,
  kQuote,
  kAttributes,
  kDecimal,
  kString,
  kUstring,
};

// The expected layout: kind ('s' variable string, 'u' uchar, 'l' long,
// 'S' struct, 'V' vector), nullability, and the members or the element.
struct Shape {
  char kind;
  bool nullable;
  // One entry per member for 'S', in member order, and exactly one for 'V', because matches()
  // reads children[0] without looking at the size. The scalar kinds leave it empty.
  std::vector<Shape> children = {};
};

const std::vector<Shape>& recordShape() {
  static const Shape text{'s', false}, nullableText{'s', true}, byte{'u', false},
      nullableLong{'l', true};
  static const Shape strings{
      'S', true, {nullableLong, nullableText, nullableText, nullableLong, nullableLong}};
  // The entries stand in the order of Field. Index 9, for instance, is kDecimal: a nullable struct
  // of two bytes (precision, scale) and two nullable strings (the separators).
  static const std::vector<Shape> shape = {
      {'V', true, {text}},
      text,
      text,
      nullableText,
      nullableText,
      {'V', true, {text}},
      nullableText,
      {'S', true, {text, byte}},
      {'V', false, {{'S', false, {text, nullableText}}}},
      {'S', true, {byte, byte, nullableText, nullableText}},
      strings,
      strings,
  };
  return shape;
}

// Compares one field with its expected shape and descends into members and elements, so a
// difference at any depth makes the whole field fail. Nullability is compared first because the
// readers below dereference values declared not nullable more freely than the others.
bool matches(const TypeTraits& field, const Shape& shape) {
  if (field.nullable != shape.nullable) return false;
  switch (shape.kind) {
    case 's':
      return field.AsVariableString() != nullptr;
    case 'u':
      return dynamic_cast<const IntegralTypeTraits<unsigned char>*>(&field) != nullptr;
    case 'l':
      return dynamic_cast<const IntegralTypeTraits<long>*>(&field) != nullptr;
    case 'S': {
      const StructTypeTraits* s = field.AsStruct();
      // The sizes have to agree before the loop, which indexes both lists with the same i.
      if (s == nullptr || s->members.size() != shape.children.size()) return false;
      for (size_t i = 0; i < s->members.size(); ++i)
        if (!matches(*s->members[i], shape.children[i])) return false;
      return true;
    }
    case 'V': {
      const VectorTypeTraits* v = field.AsVector();
      return v != nullptr && v->element && matches(*v->element, shape.children[0]);
    }
  }
  return false;
}

// These three casts are unchecked: a value slot is a bare pointer to a string, to a vector of
// pointers or to an array of member pointers. They fit the slots only when the definition has the
// layout that CheckRecordLayout() compares.
std::string& text(void* object) { return *static_cast<std::string*>(object); }
std::vector<void*>& elements(void* object) { return *static_cast<std::vector<void*>*>(object); }
void** members(void* object) { return static_cast<void**>(object); }

void* newText(const std::string& value) {
  std::string* s = __detail::create_object<std::string>();
  *s = value;
  return s;
}

// Assigns the text, or makes the value NULL.
void setText(void*& slot, const std::optional<std::string>& value) {
  // The slot must already point to a string, since the text is assigned in place and nothing is
  // allocated. NULL is represented by a null pointer.
  if (value)
    text(slot) = *value;
  else
    slot = nullptr;
}

void setLong(void*& slot, const std::optional<long>& value) {
  if (value)
    *static_cast<long*>(slot) = *value;
  else
    slot = nullptr;
}

void AddAttribute(void* attributes, const char* key, const std::optional<std::string>& value) {
  void** a = __detail::create_struct(2);
  a[0] = newText(key);
  if (value) a[1] = newText(*value);
  elements(attributes).push_back(a);
}

void setStrings(void*& slot, const std::optional<StringDescription>& s) {
  if (!s) {
    slot = nullptr;
    return;
  }
  void** m = members(slot);
  // The description keeps the length unsigned and the record holds a long, hence the cast.
  // readStrings() casts back after count() has recorded a negative number as an error.
  setLong(m[0], s->length ? std::optional<long>(static_cast<long>(*s->length)) : std::nullopt);
  setText(m[1], s->locale);
  setText(m[2], s->enc);
  setLong(m[3], s->max_bytes);
  setLong(m[4], s->max_chars);
}

// The first attribute whose key is `key` (same bytes), or null.
void** FindAttribute(const std::vector<void**>& attributes, std::string_view key) {
  // The keys can be dereferenced without a test because RecordToFieldDescription() collects just
  // the elements whose key is present. With duplicate keys the earlier element wins.
  for (void** a : attributes)
    if (text(a[0]) == key) return a;
  return nullptr;
}

// Decides whether RecordToFieldDescription() takes the type arguments as a format. For other types
// they are not read back: decimal precision and scale and the string lengths come from their own
// structs.
bool isTemporal(const std::string& type) {
  for (std::string_view t : {"date", "datetime", "timestamp", "timestamp_tz", "time", "time_ns"})
    if (t == type) return true;
  return false;
}

bool isIntegral(const std::string& type) {
  for (std::string_view t :
       {"char", "uchar", "short", "ushort", "int", "uint", "long", "ulong", "int128", "uint128"})
    if (t == type) return true;
  return false;
}

// Reads the record's values; the first missing or impossible value is kept
// as the error, naming the record field by its full name.
class RecordReader {
 public:
  // Keeps references to the definition and the values, so the record has to outlive the reader.
  // The number serves the error text alone.
  RecordReader(const ObjectRecord& record, unsigned long recordNo)
      : fields_(*record.definition), values_(record.values), recordNo_(recordNo) {}

  const TypeTraits& top(unsigned long i) const { return *fields_[i]; }
  static const TypeTraits& member(const TypeTraits& s, unsigned long i) {
    return *s.AsStruct()->members[i];
  }
  static const TypeTraits& element(const TypeTraits& v) { return *v.AsVector()->element; }

  void* value(unsigned long i) const { return values_[i]; }

  // The value, or null after recording the error when it is missing.
  const std::string* required(const void* object, const TypeTraits& field) {
    // A missing value is recorded and null is still returned, so callers have to test the pointer
    // before they use it.
    if (object == nullptr) invalid(field);
    return static_cast<const std::string*>(object);
  }

  std::vector<std::string> texts(void* vector, const TypeTraits& field) {
    std::vector<std::string> out;
    // A NULL element is recorded as an error and left out, so the result can be shorter than the
    // vector. Reading goes on and the error is returned at the end.
    for (void* e : elements(vector))
      if (const std::string* s = required(e, element(field))) out.push_back(*s);
    return out;
  }

  std::optional<std::string> optionalText(const void* object) const {
    if (object == nullptr) return std::nullopt;
    return *static_cast<const std::string*>(object);
  }

  // A long that must not be negative.
  std::optional<long> count(const void* object, const TypeTraits& field) {
    if (object == nullptr) return std::nullopt;
    const long n = *static_cast<const long*>(object);
    // A negative number is recorded and returned all the same; what is stored from it is
    // meaningless, and the caller learns that from the error.
    if (n < 0) invalid(field);
    return n;
  }

  std::optional<std::uint8_t> byte(const void* object, const TypeTraits& field) {
    if (object == nullptr) {
      invalid(field);
      return std::nullopt;
    }
    return *static_cast<const unsigned char*>(object);
  }

  void invalid(const TypeTraits& field) {
    // Later errors are dropped, so the order of the reads decides which field is named: with both
    // name and type missing, the message names the name.
    if (!error)
      error = FormatString("Invalid field description: '%s' (record no. %lu).",
                           field.GetFullName({}).c_str(), recordNo_);
  }

  std::optional<std::string> error;

 private:
  const TypeTraitsCollection& fields_;
  const std::vector<void*>& values_;
  unsigned long recordNo_;
};

void readStrings(RecordReader& r, unsigned long index, std::optional<StringDescription>& out) {
  void* value = r.value(index);
  if (value == nullptr) return;
  const TypeTraits& s = r.top(index);
  void** m = members(value);
  StringDescription& d = out.emplace();
  if (auto n = r.count(m[0], RecordReader::member(s, 0))) d.length = static_cast<uint64_t>(*n);
  d.locale = r.optionalText(m[1]);
  d.enc = r.optionalText(m[2]);
  d.max_bytes = r.count(m[3], RecordReader::member(s, 3));
  d.max_chars = r.count(m[4], RecordReader::member(s, 4));
}

}  // namespace

std::optional<std::string> CheckRecordLayout(const TypeTraitsCollection& fields,
                                             const std::string& name) {
  const std::vector<Shape>& shape = recordShape();
  // A wrong field count makes ok false before the loop starts, which keeps shape[i] within range;
  // the first field that differs ends the loop.
  bool ok = fields.size() == shape.size();
  for (size_t i = 0; ok && i < fields.size(); ++i) ok = matches(*fields[i], shape[i]);
  if (ok) return std::nullopt;
  return FormatString("Unexpected layout of field-description definition: '%s'.", name.c_str());
}

std::optional<std::string> LoadRecordDefinition(TypeTraitsCollection& fields) {
  const char* variable = std::getenv("KIV_QRD_QRD");
  const std::string name = variable != nullptr ? variable : "record.qrd";
  g_Logger->Info("qrd-file", name);
  if (auto error = LoadAndParseFields(name, fields)) return error;
  // The layout is compared before PrepareFields(), so a definition of another shape is refused
  // unprepared. On an error the caller's collection may already hold the parsed fields.
  if (auto error = CheckRecordLayout(fields, name)) return error;
  PrepareFields(fields);
  return std::nullopt;
}

// Fills a record whose slots already point to their objects, with empty vectors, since texts are
// assigned in place and elements are appended. Absent parts turn their slots into null, so a
// record used once needs its objects again before the next call.
void FieldDescriptionToRecord(const FieldDescription& d, ObjectRecord& record) {
  std::vector<void*>& v = record.values;
  if (d.path.empty())
    v[kPath] = nullptr;
  else
    for (const std::string& e : d.path) elements(v[kPath]).push_back(newText(e));
  text(v[kName]) = d.name;
  text(v[kType]) = d.type;

  std::optional<std::string> typeArgs;
  // The first part that applies gives the type arguments. Precision 38 with scale 2 becomes
  // "38,2"; a string of length 10 becomes "10". A temporal type without a format falls through and
  // normally ends as NULL.
  if (d.decimal)
    typeArgs = FormatString("%u,%u", unsigned{d.decimal->precision}, unsigned{d.decimal->scale});
  else if (d.temporal && d.temporal->format)
    typeArgs = d.temporal->format;
  else if (d.string && d.string->length)
    typeArgs = std::to_string(*d.string->length);
  else if (d.ustring && d.ustring->length)
    typeArgs = std::to_string(*d.ustring->length);
  setText(v[kTypeArgs], typeArgs);
  setText(v[kComment], d.comment);
  // An absent token list becomes NULL, while a present but empty list stays an empty vector, so
  // the two remain distinct when read back.
  if (d.null)
    for (const std::string& token : *d.null) elements(v[kNull]).push_back(newText(token));
  else
    v[kNull] = nullptr;
  setText(v[kSep], d.sep);
  if (d.quote) {
    text(members(v[kQuote])[0]) = std::string(1, *d.quote);
    *static_cast<unsigned char*>(members(v[kQuote])[1]) = d.optional_quote ? 1 : 0;
  } else {
    v[kQuote] = nullptr;
  }

  void* attributes = v[kAttributes];
  if (d.xlsx_format) AddAttribute(attributes, "xlsx:format", d.xlsx_format);
  if (d.asn1_tag) AddAttribute(attributes, "asn1:tag", std::to_string(*d.asn1_tag));
  if (d.asn1_choice) AddAttribute(attributes, "asn1:choice", std::nullopt);
  // Unset and false both write no attribute. Reading such a record back gives false for an
  // integral type and leaves the member unset for the others.
  if (d.parquet_bool.value_or(false)) AddAttribute(attributes, "parquet:bool", std::nullopt);
  if (d.decimal) {
    void** m = members(v[kDecimal]);
    *static_cast<unsigned char*>(m[0]) = d.decimal->precision;
    *static_cast<unsigned char*>(m[1]) = d.decimal->scale;
    setText(m[2], d.decimal->decimal_sep
                      ? std::optional<std::string>(std::string(1, *d.decimal->decimal_sep))
                      : std::nullopt);
    setText(m[3], d.decimal->thousands_sep);
    if (d.decimal->pg_money) AddAttribute(attributes, "pg:money", std::nullopt);
  } else {
    v[kDecimal] = nullptr;
  }
  if (d.temporal) {
    if (d.temporal->qvd_format) AddAttribute(attributes, "qvd:format", d.temporal->qvd_format);
    if (d.temporal->qvd_time) AddAttribute(attributes, "qvd:time", std::nullopt);
    if (d.temporal->qvd_interval) AddAttribute(attributes, "qvd:interval", std::nullopt);
  }
  setStrings(v[kString], d.string);
  setStrings(v[kUstring], d.ustring);
}

// Fills d from the record and goes on after an error, so d can be partly filled when a message is
// returned; callers use it only after a null result.
std::optional<std::string> RecordToFieldDescription(const ObjectRecord& record,
                                                    unsigned long recordNo, FieldDescription& d) {
  d = FieldDescription();
  RecordReader r(record, recordNo);
  if (void* path = r.value(kPath)) d.path = r.texts(path, r.top(kPath));
  if (const std::string* s = r.required(r.value(kName), r.top(kName))) d.name = *s;
  if (const std::string* s = r.required(r.value(kType), r.top(kType))) d.type = *s;
  // Engages d.temporal for the temporal types, which the qvd attributes further down rely on:
  // "date" and "datetime" are both in isTemporal()'s list, so dereferencing it there is valid.
  if (isTemporal(d.type)) d.temporal.emplace().format = r.optionalText(r.value(kTypeArgs));
  d.comment = r.optionalText(r.value(kComment));
  if (void* tokens = r.value(kNull)) d.null = r.texts(tokens, r.top(kNull));
  d.sep = r.optionalText(r.value(kSep));
  if (void* quote = r.value(kQuote)) {
    void** m = members(quote);
    const std::string* c = r.required(m[0], RecordReader::member(r.top(kQuote), 0));
    if (c && c->empty()) r.invalid(RecordReader::member(r.top(kQuote), 0));
    const auto optional = r.byte(m[1], RecordReader::member(r.top(kQuote), 1));
    if (c && !c->empty()) d.quote = (*c)[0];
    d.optional_quote = optional.value_or(0) != 0;
  }

  // Attributes: the first element of a key counts; unknown keys are ignored.
  const TypeTraits& attribute = RecordReader::element(r.top(kAttributes));
  std::vector<void**> attributes;
  void* list = r.value(kAttributes);
  // A missing list is an error, but the lookups below still work: they search the vector of
  // collected attributes, which is then empty.
  if (list == nullptr) r.invalid(r.top(kAttributes));
  if (list != nullptr)
    for (void* e : elements(list)) {
      if (e == nullptr) {
        r.invalid(attribute);
        continue;
      }
      if (r.required(members(e)[0], RecordReader::member(attribute, 0)))
        attributes.push_back(members(e));
    }
  const auto find = [&](std::string_view key) { return FindAttribute(attributes, key); };
  // The value of a key that needs one; null when absent.
  const auto valued = [&](std::string_view key) -> std::optional<std::string> {
    void** a = find(key);
    if (a == nullptr) return std::nullopt;
    // For a key that needs a value, a NULL value is an error and an absent key is not. Flags such
    // as asn1:choice are looked up with find alone, so their value is ignored.
    if (const std::string* s = r.required(a[1], RecordReader::member(attribute, 1))) return *s;
    return std::nullopt;
  };
  d.xlsx_format = valued("xlsx:format");
  if (auto tag = valued("asn1:tag")) {
    size_t first = 0;
    while (first < tag->size() && std::isspace(static_cast<unsigned char>((*tag)[first]))) ++first;
    // The sign is looked for after leading white space, so " -5" and "+5" are both recorded as
    // errors. Text that does not parse as a number gives tag 0.
    if (first < tag->size() && ((*tag)[first] == '-' || (*tag)[first] == '+'))
      r.invalid(RecordReader::member(attribute, 1));
    unsigned long number = 0;
    if (!__detail::convert::parse<unsigned long>(*tag, number)) number = 0;
    d.asn1_tag = number;
  }
  d.asn1_choice = find("asn1:choice") != nullptr;
  if (isIntegral(d.type)) d.parquet_bool = find("parquet:bool") != nullptr;

  if (void* decimal = r.value(kDecimal)) {
    void** m = members(decimal);
    DecimalDescription& dec = d.decimal.emplace();
    dec.precision = r.byte(m[0], RecordReader::member(r.top(kDecimal), 0)).value_or(0);
    dec.scale = r.byte(m[1], RecordReader::member(r.top(kDecimal), 1)).value_or(0);
    // An empty separator text becomes the zero byte, which keeps it apart from NULL, where
    // decimal_sep stays unset. Of a longer text the first byte counts.
    if (auto sep = r.optionalText(m[2])) dec.decimal_sep = sep->empty() ? '\0' : (*sep)[0];
    dec.thousands_sep = r.optionalText(m[3]);
    dec.pg_money = find("pg:money") != nullptr;
  }
  if (d.type == "date" || d.type == "datetime") {
    d.temporal->qvd_format = valued("qvd:format");
    d.temporal->qvd_time = find("qvd:time") != nullptr;
    d.temporal->qvd_interval = find("qvd:interval") != nullptr;
  }
  readStrings(r, kString, d.string);
  readStrings(r, kUstring, d.ustring);
  return r.error;
}

}  // namespace kiv

/*
 * Supplies the shared state and default behaviour of a field type, on which concrete types build
 * by overriding. A field is configured first, then Prepare turns the settings into derived ones:
 * null texts ready to print, effective separators and cached functors. The default bodies for the
 * outside formats mostly decline or do nothing, so a type takes part in a format by replacing
 * them. Full names, Avro names and the note of dropped text follow the parent pointers up the tree
 * of fields.
 */
#include "common/types/classes/type_traits.h"

#include <cstring>
#include <ostream>

#include "common/runtime/io/data_input.h"
#include "common/runtime/io/file_output.h"
#include "common/runtime/string_helpers.h"
#include "common/types/qv/qv_slots.h"
#include "common/types/xlsx/xlsx_slots.h"
#include "common/types/classes/read_context.h"
#include "common/runtime/type_traits_options.h"

namespace kiv {

TypeTraits::TypeTraits(const std::string& name, const std::string& typeName)
    : name(name), typeName(typeName) {}

// Only the configuration is copied. Sizes, cached functors, generator, status and the note of
// dropped text are not taken over, so a copy needs its own Prepare before use. The parent pointer
// is shared, which leaves the copy under the same parent until it is changed.
TypeTraits::TypeTraits(const TypeTraits& other)
    : name(other.name),
      typeName(other.typeName),
      comment(other.comment),
      parent(other.parent),
      lastField(other.lastField),
      nullable(other.nullable),
      nullTokens(other.nullTokens),
      hasOwnSeparator(other.hasOwnSeparator),
      ownSeparator(other.ownSeparator),
      parseSeparator(other.parseSeparator),
      printSeparator(other.printSeparator),
      quote(other.quote),
      optionalQuote(other.optionalQuote),
      quoted(other.quoted),
      localeName(other.localeName),
      encoding(other.encoding),
      orderDirection(other.orderDirection),
      xlsxFormat(other.xlsxFormat),
      asn1Tag(other.asn1Tag),
      asn1Choice(other.asn1Choice) {
}

TypeTraits::~TypeTraits() = default;

std::string TypeTraits::GetTypeDesc() const { return typeName; }

std::optional<IntegralVariant> TypeTraits::AsIntegral() { return std::nullopt; }
std::optional<ConstIntegralVariant> TypeTraits::AsIntegral() const { return std::nullopt; }

#define KIV_BASE_DOWNCAST(Name, Type)                      \
  Type* TypeTraits::Name() { return nullptr; }             \
  const Type* TypeTraits::Name() const { return nullptr; }
KIV_BASE_DOWNCAST(AsDecimal, DecimalType)
KIV_BASE_DOWNCAST(AsDate, DateType)
KIV_BASE_DOWNCAST(AsDateTime, DateTimeType)
KIV_BASE_DOWNCAST(AsTimeStamp, TimeStampType)
KIV_BASE_DOWNCAST(AsTimeStampOffset, TimeStampOffsetType)
KIV_BASE_DOWNCAST(AsTime, TimeType)
KIV_BASE_DOWNCAST(AsTimeNano, TimeNanoType)
KIV_BASE_DOWNCAST(AsInterval, IntervalType)
KIV_BASE_DOWNCAST(AsIntervalNano, IntervalNanoType)
KIV_BASE_DOWNCAST(AsString, StringTypeTraits)
KIV_BASE_DOWNCAST(AsFixedString, FixedStringTypeTraits)
KIV_BASE_DOWNCAST(AsVariableString, VariableStringTypeTraits)
KIV_BASE_DOWNCAST(AsUnicodeString, UnicodeStringTypeTraits)
KIV_BASE_DOWNCAST(AsStruct, StructTypeTraits)
KIV_BASE_DOWNCAST(AsVector, VectorTypeTraits)
#undef KIV_BASE_DOWNCAST

// --- Prepare -----------------------------------------------------------------

namespace {

std::string DoubledQuotes(const std::string& text, char quote) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out.push_back(c);
    if (c == quote) out.push_back(c);
  }
  return out;
}

// Changes only a separator that is exactly one newline; a comma or a two-character form stays. An
// eol of 1 gives CR LF, 2 gives CR alone, and other values keep the newline.
void ApplyEol(std::optional<Separator>& sep, int32_t eol) {
  if (!sep || sep->length != 1 || sep->chars[0] != '\n') return;
  if (eol == 1) {
    sep->chars[0] = '\r';
    sep->chars[1] = '\n';
    sep->length = 2;
  } else if (eol == 2) {
    sep->chars[0] = '\r';
  }
}

}  // namespace

// An override such as that of the timestamp types calls this first and then adds its sizes. Each
// result is rebuilt from the settings, so a second run replaces the earlier results, and one is
// needed after a setting such as quoted or lastField changes.
void TypeTraits::Prepare() {
  // 1. Null tokens.
  for (NullToken& t : nullTokens) t.printText = quoted ? DoubledQuotes(t.text, quote) : t.text;

  // 2. Separators, 3. end-of-line forms.
  const TypeTraitsOptions* options = g_TypeTraitsOptions;
  bool eol = true;
  if (hasOwnSeparator) {
    // An own separator that is empty means no separator at all, not a fall back to the process
    // options. An own newline still gets the end-of-line conversion below.
    if (ownSeparator) {
      Separator s{{*ownSeparator, 0}, 1};
      parseSeparator = s;
      printSeparator = s;
    } else {
      parseSeparator.reset();
      printSeparator.reset();
      eol = false;
    }
  } else {
    // With '|' between fields and a newline after records, the last field gets the newline and the
    // others '|'. A last field without a record separator takes the field separator, and without
    // options there is none.
    std::optional<Separator> source;
    if (options != nullptr)
      source = lastField && options->recordSeparator ? options->recordSeparator
                                                     : options->fieldSeparator;
    parseSeparator = source;
    printSeparator = source;
  }
  if (eol && options != nullptr) {
    // The two directions are converted apart and can differ: input form 1 with output form 0
    // parses CR LF but prints a bare newline.
    ApplyEol(parseSeparator, options->textInputEol);
    ApplyEol(printSeparator, options->textOutputEol);
  }

  // 4. Functors.
  cachedFunctors[0] = getLessFunctor(false);
  // Even slots are built with false and odd ones with true, in the pairs less, equal, compare and
  // full compare. Readers of the cache depend on this order.
  cachedFunctors[1] = getLessFunctor(true);
  cachedFunctors[2] = getEqualFunctor(false);
  cachedFunctors[3] = getEqualFunctor(true);
  cachedFunctors[4] = getCompareFunctor(false);
  cachedFunctors[5] = getCompareFunctor(true);
  cachedFunctors[6] = getFullCompareFunctor(false);
  cachedFunctors[7] = getFullCompareFunctor(true);
}

// Looks at size and nullability only, so two different types of equal size match unless an
// override narrows the test.
bool TypeTraits::MemoryEqual(const TypeTraits& other) const {
  return fixedSize == other.fixedSize && nullable == other.nullable;
}

bool TypeTraits::MemoryComparable(const TypeTraits& other) const {
  return MemoryEqual(other) && orderDirection == other.orderDirection;
}

// --- base bodies of the value slots -------------------------------------------

const int& TypeTraits::ParseFixedSize(IDataInput&, void*&) {
  status = 2;
  return status;
}

const int& TypeTraits::ParseDiscard(IDataInput& input) {
  unsigned long size = 0;
  bool isNull = false;
  return Parse(input, size, isNull);
}

const int& TypeTraits::ReadFixedSize(IDataInput&, void*&) {
  status = 2;
  return status;
}

const int& TypeTraits::ReadDiscard(IDataInput& input) {
  unsigned long size = 0;
  bool isNull = false;
  return Read(input, size, isNull);
}

// --- base bodies of the outside formats ---------------------------------------

bool TypeTraits::IsJsonSupported() const { return false; }
// Nothing is reported, and size and isNull stay as passed, so a caller has to ask IsJsonSupported
// beforehand.
void TypeTraits::Read(JsonReader&, unsigned long&, bool&, ReadContext&) {}
bool TypeTraits::Write(JsonWriter&) const { return false; }
bool TypeTraits::Write(JsonWriter&, const void*&, unsigned long, bool) const { return false; }

bool TypeTraits::IsXmlSupported() const { return false; }
bool TypeTraits::Read(XmlReaderBase&, unsigned long&, bool&) { return false; }
bool TypeTraits::Write(XmlWriterBase&) { return false; }
bool TypeTraits::Write(XmlWriterBase&, const void*&, unsigned long, bool) { return false; }

bool TypeTraits::IsAvroSupported() const { return false; }
std::string TypeTraits::GetAvroScheme() const { return std::string(); }
bool TypeTraits::Read(AvroDataFileReaderBase&, unsigned long&, bool&) { return false; }
void TypeTraits::Write(AvroDataFileWriterBase&) const {}
void TypeTraits::Write(AvroDataFileWriterBase&, const void*&, unsigned long, bool) const {}

bool TypeTraits::IsParquetSupported() const { return false; }
void TypeTraits::AddParquetColumn(ParquetWriterBase&) const {}
bool TypeTraits::CheckParquetColumnType(ParquetReaderBase&, unsigned long) const { return false; }
bool TypeTraits::Read(ParquetReaderBase&, unsigned long&, bool&) { return false; }
void TypeTraits::Write(ParquetWriterBase&, const void*, unsigned long) const {}

bool TypeTraits::IsTeradataSupported() const { return false; }
const int& TypeTraits::ReadTeradata(IDataInput&, bool) {
  status = 2;
  return status;
}
unsigned long TypeTraits::GetTeradataWriteSize(bool&) const { return 0; }
void TypeTraits::WriteTeradata(BufferedFileOutput&) const {}
bool TypeTraits::IsTeradataWritable() const { return true; }

bool TypeTraits::IsPostgreSupported() const { return false; }
const int& TypeTraits::ReadPostgre(IDataInput&) {
  status = 2;
  return status;
}
void TypeTraits::WritePostgre(BufferedFileOutput&) {}
bool TypeTraits::IsPostgreWritable() const { return true; }

namespace {

bool WriteText(BufferedFileOutput& out, std::string_view text) {
  return out.Write(text.data(), text.size());
}

}  // namespace

bool TypeTraits::IsQvxSupported() const { return false; }

int TypeTraits::WriteQvxHeader(BufferedFileOutput& out) const {
  WriteText(out, "      <FieldName>");
  internal::WriteXmlEscaped(out, name);
  WriteText(out, "</FieldName>\n");
  WriteText(out, "      <NullRepresentation>");
  // A nullable field announces a null flag with the data left out for null, which the bytes
  // written by WriteQvx have to match.
  WriteText(out, nullable ? "QVX_NULL_FLAG_SUPPRESS_DATA" : "QVX_NULL_NEVER");
  WriteText(out, "</NullRepresentation>\n");
  WriteText(out, "      <BigEndian>");
  WriteText(out, "0");
  return WriteText(out, "</BigEndian>\n");
}

void TypeTraits::WriteQvx(BufferedFileOutput&) const {}

bool TypeTraits::IsQvdSupported() const { return false; }
bool TypeTraits::ReadQvdSymbol(const void*, const QvdFieldMetadata&, unsigned long&) {
  return false;
}
unsigned long TypeTraits::GetQvdSymbolSize(const void*, unsigned long) const { return 0; }

int TypeTraits::WriteQvdHeader(BufferedFileOutput& out) const {
  WriteText(out, "      <FieldName>");
  internal::WriteXmlEscaped(out, name);
  return WriteText(out, "</FieldName>\n");
}

void TypeTraits::WriteQvdSymbol(BufferedFileOutput&, const void*, unsigned long) const {}

bool TypeTraits::IsXlsxSupported() const { return false; }
std::optional<std::string> TypeTraits::GetXlsxFormat() const { return xlsxFormat; }
bool TypeTraits::Read(XlsxReaderBase&) { return false; }
bool TypeTraits::Write(XlsxWriterBase& writer) { return internal::RefuseXlsxType(*this, writer); }

bool TypeTraits::IsAsn1Supported() const { return false; }

void TypeTraits::ReadAsn1(Asn1Reader&, unsigned long&, bool&, ReadContext& ctx) {
  ctx.Fail(this);
}

// --- object mode ----------------------------------------------------------------

bool TypeTraits::ObjectComparable(const TypeTraits&) const { return true; }

// Fails only when this field is nullable and the other is not; a non-nullable field accepts
// either.
bool TypeTraits::ObjectPtrAssignable(const TypeTraits& other) const {
  return other.nullable || !nullable;
}

bool TypeTraits::ReadFromInteger(__int128, const void*&, unsigned long&) { return false; }
bool TypeTraits::ReadFromInteger(unsigned __int128, const void*&, unsigned long&) { return false; }
void TypeTraits::ReadFromObject(const void*, const void*&, unsigned long&) {}

// --- functor builders -------------------------------------------------------------

CompareFunctor TypeTraits::getLessFunctor(bool) const { return CompareFunctor(); }
// Empty functors are what Prepare caches for a type that does not build its own.
CompareFunctor TypeTraits::getEqualFunctor(bool) const { return CompareFunctor(); }
CompareFunctor TypeTraits::getCompareFunctor(bool) const { return CompareFunctor(); }
CompareFunctor TypeTraits::getFullCompareFunctor(bool) const { return CompareFunctor(); }

// --- whole field ------------------------------------------------------------------

std::string TypeTraits::GetFullName(const std::vector<unsigned long>& path) const {
  if (parent == nullptr) return name;
  // The path holds one index per enclosing vector, outermost first. For field b in the struct
  // elements of a top-level vector a, path {3} gives a[3].b: the last index is used here and the
  // rest goes to the parent. An empty path gives a[].b. The element's own name is left out.
  if (parent->AsVector() != nullptr) {
    std::vector<unsigned long> outer;
    if (path.size() > 1) outer.assign(path.begin(), path.end() - 1);
    std::string result = parent->GetFullName(outer);
    result += '[';
    if (!path.empty()) result += std::to_string(path.back());
    result += ']';
    return result;
  }
  return parent->GetFullName(path) + "." + name;
}

// For "12 x" with 2 characters used the answer is true, for "12" followed by blanks or tabs it is
// false. A line break counts as text.
bool TypeTraits::IgnoresText(std::string_view text, std::size_t used) {
  for (std::size_t i = used; i < text.size(); ++i)
    if (text[i] != ' ' && text[i] != '\t') return true;
  return false;
}

void TypeTraits::noteDroppedText(std::string_view text, std::size_t used, bool streamToken) {
  // An earlier note is kept, and the cheap tests come first to spare the scan of the text. The
  // text is copied below because a view may not outlive the call.
  if (droppedTextReported.load(std::memory_order_relaxed) || droppedText != nullptr ||
      !IgnoresText(text, used))
    return;
  droppedText = std::make_unique<DroppedText>(DroppedText{std::string(text), used, streamToken});
  // The flag goes to the root, so one look there tells whether some field of the tree has a note
  // pending.
  TypeTraits* top = this;
  while (top->parent != nullptr) top = top->parent;
  top->droppedTextPending = true;
}

// A nameless element of a vector named items is called nested_items, and one more level down
// nested_nested_items; a nameless root gives an empty name.
std::string TypeTraits::GetAvroName() const {
  if (!name.empty()) return name;
  if (parent != nullptr) return "nested_" + parent->GetAvroName();
  return std::string();
}

std::string TypeTraits::AvroFieldScheme(const std::string& typeText) const {
  // An Avro array takes a bare item type, whereas a record field needs its name around the type. A
  // nullable field ts of type "long" gives {"name": "ts", "type": ["null", "long"]}.
  if (parent != nullptr && parent->AsVector() != nullptr) return typeText;
  const std::string avroName = GetAvroName();
  return nullable ? FormatString("{\"name\": \"%s\", \"type\": [\"null\", %s]}", avroName.c_str(),
                                 typeText.c_str())
                  : FormatString("{\"name\": \"%s\", \"type\": %s}", avroName.c_str(),
                                 typeText.c_str());
}

void TypeTraits::SetupGenerator(const rapidjson::Value& spec) const {
  // Without a generator, spec is silently ignored, so Prepare has to come first for the types that
  // make one there.
  if (generator) generator->Setup(spec);
}

void TypeTraits::SetSeparator(const std::optional<char>& sep) {
  // Takes effect only with the next Prepare. Passing no character is a choice of its own, no
  // separator, and differs from not calling this.
  hasOwnSeparator = true;
  ownSeparator = sep;
}

}  // namespace kiv

// Avro schema text and language-safe names.
#include "common/types/classes/names.h"

#include <set>
#include <vector>

#include "common/types/classes/struct_type_traits.h"
#include "common/types/classes/vector_type_traits.h"

namespace kiv {

std::string ToAvroScheme(const TypeTraitsCollection& fields) {
  // A field type without an Avro form (an empty entry) is left out, so that
  // the text stays a valid schema.
  std::vector<std::string> entries;
  for (const auto& field : fields)
    if (std::string entry = field->GetAvroScheme(); !entry.empty())
      entries.push_back(std::move(entry));
  std::string out = "{\"type\": \"record\", \"name\": \"kiv_record\", \"fields\": [\n";
  // Commas go by the kept entries, not by the fields: with an int followed by a ustring, one entry
  // remains and no comma is left before the closing bracket.
  for (size_t i = 0; i < entries.size(); ++i) {
    out += '\t';
    out += entries[i];
    if (i + 1 < entries.size()) out += ',';
    out += '\n';
  }
  out += "]}";
  return out;
}

// Recurses the way the schema nests: a struct needs one member with a form, so an empty struct has
// none, and a vector follows its element. The answer has to agree with GetAvroScheme returning an
// empty entry, or data and schema would disagree on the fields.
bool HasAvroForm(const TypeTraits& field) {
  if (field.AsUnicodeString() != nullptr) return false;
  if (const StructTypeTraits* s = field.AsStruct()) {
    for (const auto& member : s->members)
      if (HasAvroForm(*member)) return true;
    return false;
  }
  if (const VectorTypeTraits* v = field.AsVector()) return HasAvroForm(*v->element);
  return true;
}

std::string SafeLanguageName(const std::string& name) {
  static const std::set<std::string, std::less<>> reserved = {
      "and",          "and_eq",   "asm",       "auto",     "bitand",    "bitor",
      "bool",         "break",    "case",      "catch",    "char",      "char16_t",
      "char32_t",     "class",    "compl",     "const",    "constexpr", "const_cast",
      "continue",     "decltype", "default",   "delete",   "do",        "double",
      "dynamic_cast", "else",     "enum",      "explicit", "export",    "extern",
      "false",        "float",    "for",       "friend",   "goto",      "if",
      "inline",       "int",      "long",      "mutable",  "namespace", "new",
      "noexcept",     "not",      "not_eq",    "nullptr",  "operator",  "or",
      "or_eq",        "private",  "protected", "public",   "register",  "reinterpret_cast",
      "return",       "short",    "signed",    "sizeof",   "static",    "static_assert",
      "static_cast",  "struct",   "switch",    "template", "this",      "thread_local",
      "throw",        "true",     "try",       "typedef",  "typeid",    "typename",
      "union",        "unsigned", "using",     "virtual",  "void",      "volatile",
      "wchar_t",      "while",    "xor",       "xor_eq"};

  std::string safe = name;
  for (char& c : safe) {
    // Tested byte by byte against ASCII ranges, so the result does not depend on the locale, and a
    // two-byte UTF-8 letter becomes two underscores.
    const bool word =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!word) c = '_';
  }
  // An identifier cannot start with a digit, so 2nd becomes _2nd. An empty name stays empty.
  if (!safe.empty() && safe[0] >= '0' && safe[0] <= '9') safe.insert(safe.begin(), '_');
  // No reserved word starts with a digit, so at most one of the two prefixes is added: 9class
  // becomes _9class, not __9class.
  if (reserved.count(name)) safe.insert(safe.begin(), '_');
  return safe;
}

std::string NormalizeName(const std::string& name) { return name; }

}  // namespace kiv

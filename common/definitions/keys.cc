// Sort-key and unique-key lists: parsing, printing and checks.
#include <regex>
#include <set>

#include "common/definitions/type_traits_parser.h"
#include "common/runtime/string_helpers.h"
#include "common/types/classes/type_traits.h"

namespace kiv {

// The expressions run on the non-recursive matcher of the standard library:
// the recursive one uses stack for every character and overflows on long
// lines of a definition.
constexpr auto kRegexFlags = std::regex::ECMAScript | std::regex_constants::__polynomial;
namespace {

// The rest of a key list after the last entry must be blanks and commas only;
// anything else is reported instead of silently shortening the list.
std::optional<std::string> checkKeyListRest(std::string::const_iterator pos,
                                            std::string::const_iterator end) {
  // The message quotes everything from where matching stopped, not from the offending character.
  // For "a,b-c,d" the entries `a` and `b` are taken and the rest is "-c,d".
  for (auto it = pos; it != end; ++it) {
    const unsigned char c = static_cast<unsigned char>(*it);
    if (c != ',' && !std::isspace(c))
      return FormatString("Key list parse error: '%s'.", std::string(pos, end).c_str());
  }
  return std::nullopt;
}

}  // namespace

// Each round takes one entry at `pos`. match_continuous forbids skipping ahead, so a stray
// character ends the loop and is left for the check of the rest. On an error, `keys` still holds
// the entries read before it.
std::optional<std::string> TypeTraitsParser::ParseSortKeys(const std::string& text,
                                                           std::vector<Key>& keys) {
  // The direction counts only in all upper or all lower case: "id Desc" gives two keys, `id` and
  // `Desc`. Nothing has to follow the direction word, so "a DESCENDING" gives `a` descending and
  // then a key `ENDING`.
  static const std::regex expr(R"(^[\s,]*(\w+)(\s+(ASC|asc|DESC|desc))?)", kRegexFlags);
  keys.clear();
  auto pos = text.cbegin();
  std::smatch m;
  while (std::regex_search(pos, text.cend(), m, expr, std::regex_constants::match_continuous)) {
    Key key;
    key.name = m[1].str();
    key.descending = m[3].matched && (m[3] == "DESC" || m[3] == "desc");
    keys.push_back(std::move(key));
    // The name needs at least one character, so each match moves `pos` forward and the loop ends.
    pos = m[0].second;
  }
  return checkKeyListRest(pos, text.cend());
}

// Works like ParseSortKeys but knows no directions: in "id desc" the second word is another name.
std::optional<std::string> TypeTraitsParser::ParseUniqueKeys(const std::string& text,
                                                             std::vector<std::string>& names) {
  static const std::regex expr(R"(^[\s,]*(\w+))", kRegexFlags);
  names.clear();
  auto pos = text.cbegin();
  std::smatch m;
  while (std::regex_search(pos, text.cend(), m, expr, std::regex_constants::match_continuous)) {
    names.push_back(m[1].str());
    pos = m[0].second;
  }
  return checkKeyListRest(pos, text.cend());
}

// Ascending keys are printed without a direction, as that is what ParseSortKeys assumes. The comma
// also keeps a key named `desc` from being read as the direction of the one before it.
std::string ToString(const std::vector<TypeTraitsParser::Key>& keys) {
  std::string out;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i) out.push_back(',');
    out += keys[i].name;
    if (keys[i].descending) out += " desc";
  }
  return out;
}

std::string ToString(const std::vector<std::string>& names, char separator) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out.push_back(separator);
    out += names[i];
  }
  return out;
}

namespace {

// Serves both list types; `nameOf` returns a reference to the name inside the entry. Only names
// count, so "a, a desc" is a duplicate, and the first repeated name is the one reported.
template <typename Name>
std::optional<std::string> checkUniqueNames(const std::vector<Name>& list,
                                            const std::string& (*nameOf)(const Name&)) {
  std::set<std::string> seen;
  for (const auto& entry : list)
    if (!seen.insert(nameOf(entry)).second)
      return FormatString("Duplicate key defined: '%s'.", nameOf(entry).c_str());
  return std::nullopt;
}

const std::string& keyName(const TypeTraitsParser::Key& key) { return key.name; }
const std::string& plainName(const std::string& name) { return name; }

// Looks at top-level fields alone, so a struct member is not found by its name. `index` is written
// only on a hit.
const TypeTraits* findTopLevel(const TypeTraitsCollection& fields, const std::string& name,
                               size_t* index = nullptr) {
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i]->name == name) {
      if (index) *index = i;
      return fields[i].get();
    }
  return nullptr;
}

}  // namespace

std::optional<std::string> CheckUniqueness(const std::vector<TypeTraitsParser::Key>& keys) {
  return checkUniqueNames(keys, keyName);
}

std::optional<std::string> CheckUniqueness(const std::vector<std::string>& names) {
  return checkUniqueNames(names, plainName);
}

std::optional<std::string> CheckPresenceAndUniqueness(
    const std::vector<TypeTraitsParser::Key>& keys) {
  if (keys.empty()) return std::string("No keys defined.");
  return CheckUniqueness(keys);
}

std::optional<std::string> CheckExistence(const TypeTraitsCollection& fields,
                                          const std::vector<std::string>& names) {
  for (const auto& name : names)
    if (!findTopLevel(fields, name)) return FormatString("Unknown key: '%s'.", name.c_str());
  return std::nullopt;
}

std::optional<std::string> CheckExistence(const std::vector<TypeTraitsParser::Key>& keys,
                                          const std::vector<std::string>& names) {
  for (const auto& name : names) {
    bool found = false;
    // No early exit is needed: once true, `found` stays true for the remaining keys.
    for (const auto& key : keys) found = found || key.name == name;
    if (!found) return FormatString("Unknown key: '%s'.", name.c_str());
  }
  return std::nullopt;
}

// Keys are handled in list order and the direction is written at once, so after an error the
// fields of the earlier keys already carry theirs.
std::optional<std::string> CheckKeyCandidatesAndApplyOrderDirection(
    TypeTraitsCollection& fields, const std::vector<TypeTraitsParser::Key>& keys) {
  for (const auto& key : keys) {
    // The cast only undoes the const added by the lookup; `fields` itself is modifiable here.
    TypeTraits* field = const_cast<TypeTraits*>(findTopLevel(fields, key.name));
    if (!field) return FormatString("Unknown key: '%s'.", key.name.c_str());
    if (!field->IsKeyCandidate())
      return FormatString("Field is not a key candidate: '%s'.", key.name.c_str());
    field->orderDirection = key.descending ? 1 : 0;
  }
  return std::nullopt;
}

// Indices follow the order of the keys, not of the fields: with fields `a, b, c` and keys `c, a`
// the result is 2, 0. Unknown names are left out without an error, so the result lines up with
// `keys` only if all of them exist, which the checks above can establish first.
void KeysToIndices(const TypeTraitsCollection& fields,
                   const std::vector<TypeTraitsParser::Key>& keys, std::vector<uint64_t>& indices) {
  indices.clear();
  size_t i = 0;
  for (const auto& key : keys)
    if (findTopLevel(fields, key.name, &i)) indices.push_back(i);
}

// The same rules hold for plain names: list order, and unknown names are skipped.
void KeysToIndices(const TypeTraitsCollection& fields, const std::vector<std::string>& names,
                   std::vector<uint64_t>& indices) {
  indices.clear();
  size_t i = 0;
  for (const auto& name : names)
    if (findTopLevel(fields, name, &i)) indices.push_back(i);
}

}  // namespace kiv

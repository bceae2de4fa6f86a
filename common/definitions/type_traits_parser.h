// The parser of record definitions: the multi-line form of .qrd files, the
// one-line (inline) form, comment removal, and sort-key and unique-key lists.
//
// Contract: every function is static and reentrant; the only shared state are
// compiled regular expressions (function-local statics). Field types are
// appended to the caller's collection, which owns them; on failure the fields
// completed before the failing one stay in the collection and the caller
// discards it. Errors are returned as text, never thrown. Fields are left
// unprepared: apply the key order first, then call Prepare on every field.
#ifndef KIV_COMMON_DEFINITIONS_TYPE_TRAITS_PARSER_H_
#define KIV_COMMON_DEFINITIONS_TYPE_TRAITS_PARSER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/types/classes/type_traits.h"

namespace kiv {

class StructTypeTraits;
class UnicodeStringTypeTraits;

class TypeTraitsParser {
 public:
  struct Key {
    std::string name;
    bool descending = false;
  };

  struct DefinitionLine {
    uint64_t indentation = 0;
    std::string text;
  };

  using Lines = std::map<uint64_t, DefinitionLine>;
  using Position = std::string::const_iterator;

  // Deepest struct/vector nesting the multi-line form accepts (a top-level
  // field is level 1); deeper definitions fail instead of exhausting the stack.
  static constexpr uint64_t kMaxNestingDepth = 1000;

  // Multi-line form: parses the definition text into `fields`.
  static std::optional<std::string> ParseFields(std::string text, TypeTraitsCollection& fields);
  // One-line form: fields separated by blanks or commas, no struct or vector.
  static std::optional<std::string> ParseInlineFields(std::string text,
                                                      TypeTraitsCollection& fields);

  // Removes line comments and block comments outside double-quoted text; a
  // marker matches by its whole text within one line, an empty one never.
  static std::string RemoveComments(const std::string& text, const char* line,
                                    const char* blockStart, const char* blockEnd);

  // Key lists: names (word characters) separated by blanks and commas, sort keys
  // optionally followed by ASC/asc/DESC/desc. Text that is not part of such a
  // list is an error; the list is never silently shortened.
  static std::optional<std::string> ParseSortKeys(const std::string& text, std::vector<Key>& keys);
  static std::optional<std::string> ParseUniqueKeys(const std::string& text,
                                                    std::vector<std::string>& names);

  // Window end of one inline field: the position plus at most 512 characters.
  static Position getChunkEnd(const Position& pos, const Position& end);

 private:
  static std::optional<std::string> parseType(Lines::const_iterator& line,
                                              const Lines::const_iterator& end, bool named,
                                              uint64_t indentation, uint64_t depth,
                                              TypeTraitsCollection& fields);
  static std::optional<std::string> parseInlineType(Position& pos, const Position& windowEnd,
                                                    TypeTraitsCollection& fields);
  static std::optional<std::string> createType(const std::string& name, const std::string& typeWord,
                                               bool allowNesting, Position& pos,
                                               const Position& end,
                                               std::unique_ptr<TypeTraits>& field);
};

// Sort-key and name lists printed for the log: "amount desc,id"; names joined.
std::string ToString(const std::vector<TypeTraitsParser::Key>& keys);
std::string ToString(const std::vector<std::string>& names, char separator);

std::optional<std::string> CheckUniqueness(const std::vector<TypeTraitsParser::Key>& keys);
std::optional<std::string> CheckUniqueness(const std::vector<std::string>& names);
std::optional<std::string> CheckPresenceAndUniqueness(
    const std::vector<TypeTraitsParser::Key>& keys);
// Every name is a top-level field / every name is one of the sort keys.
std::optional<std::string> CheckExistence(const TypeTraitsCollection& fields,
                                          const std::vector<std::string>& names);
std::optional<std::string> CheckExistence(const std::vector<TypeTraitsParser::Key>& keys,
                                          const std::vector<std::string>& names);
// Checks that every key names a top-level key candidate and sets its order
// direction; must run before the fields' Prepare.
std::optional<std::string> CheckKeyCandidatesAndApplyOrderDirection(
    TypeTraitsCollection& fields, const std::vector<TypeTraitsParser::Key>& keys);
// Positions of the named top-level fields; unknown names are skipped.
void KeysToIndices(const TypeTraitsCollection& fields,
                   const std::vector<TypeTraitsParser::Key>& keys, std::vector<uint64_t>& indices);
void KeysToIndices(const TypeTraitsCollection& fields, const std::vector<std::string>& names,
                   std::vector<uint64_t>& indices);

}  // namespace kiv

#endif  // KIV_COMMON_DEFINITIONS_TYPE_TRAITS_PARSER_H_

// Field matching between two definitions.
#include "common/definitions/field_matching.h"

#include "common/runtime/logger.h"

namespace kiv {
namespace {

// Selects the TypeTraits predicate that decides whether two fields of the same name fit.
enum class Test { Compare, Assign };

// Returns the first position in `other` with the same name whose type also fits; a namesake that
// does not fit is passed over and the search goes on. For Assign the direction matters: `field` is
// the source and `other` holds the targets.
std::optional<size_t> findPartner(const TypeTraits& field, const TypeTraitsCollection& other,
                                  Test test) {
  for (size_t j = 0; j < other.size(); ++j) {
    if (other[j]->name != field.name) continue;
    const bool fits = test == Test::Compare ? field.ObjectComparable(*other[j])
                                            : field.ObjectPtrAssignable(*other[j]);
    if (fits) return j;
  }
  return std::nullopt;
}

// `matched` must be as long as `fields`. Without a match nothing is logged.
void logMatches(const TypeTraitsCollection& fields, const std::vector<bool>& matched,
                const std::string& key) {
  std::string list;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!matched[i]) continue;
    if (!list.empty()) list += ", ";
    list += '\'';
    list += fields[i]->GetFullName({});
    list += '\'';
  }
  if (!list.empty()) g_Logger->Info(key, list);
}

void pairUp(const TypeTraitsCollection& first, const TypeTraitsCollection& second,
            std::vector<void*>& firstObjects, std::vector<void*>& secondObjects, Test test,
            SlotPairs& pairs, std::vector<bool>& matched) {
  // The result runs parallel to `first`, with one pair per field. A field without a partner keeps
  // its own slot address and gets null as the second.
  pairs.assign(first.size(), {nullptr, nullptr});
  matched.assign(first.size(), false);
  for (size_t i = 0; i < first.size(); ++i) {
    const auto j = findPartner(*first[i], second, test);
    // These are addresses of vector elements, so the object arrays must not be resized or
    // destroyed while the pairs are in use.
    pairs[i] = {&firstObjects[i], j ? &secondObjects[*j] : nullptr};
    matched[i] = j.has_value();
  }
}

}  // namespace

// Matching runs once from each side, so each list lines up with its own definition. With left `a,
// name, b` and right `name, x, a`, all comparable strings, the left partners are at 2, 0 and none,
// the right ones at 1, none and 0.
void FindAutoCompareFields(const TypeTraitsCollection& left, const TypeTraitsCollection& right,
                           std::vector<void*>& leftObjects, std::vector<void*>& rightObjects,
                           SlotPairs& leftPairs, SlotPairs& rightPairs) {
  std::vector<bool> leftMatched, rightMatched;
  pairUp(left, right, leftObjects, rightObjects, Test::Compare, leftPairs, leftMatched);
  pairUp(right, left, rightObjects, leftObjects, Test::Compare, rightPairs, rightMatched);
  logMatches(left, leftMatched, "auto-compare fields");
}

void FindAutoAssignFields(const TypeTraitsCollection& source, const TypeTraitsCollection& target,
                          std::vector<void*>& sourceObjects, std::vector<void*>& targetObjects,
                          SlotPairs& pairs, const std::string& logKey) {
  std::vector<bool> matched;
  pairUp(source, target, sourceObjects, targetObjects, Test::Assign, pairs, matched);
  logMatches(source, matched, logKey);
}

// Gives target positions instead of slot addresses, so no object arrays are needed. A source field
// without a partner holds no value.
void FindAutoAssignFields(const TypeTraitsCollection& source, const TypeTraitsCollection& target,
                          std::vector<std::optional<unsigned long>>& positions,
                          const std::string& logKey) {
  positions.assign(source.size(), std::nullopt);
  std::vector<bool> matched(source.size(), false);
  for (size_t i = 0; i < source.size(); ++i) {
    if (const auto j = findPartner(*source[i], target, Test::Assign)) {
      positions[i] = *j;
      matched[i] = true;
    }
  }
  logMatches(source, matched, logKey);
}

}  // namespace kiv

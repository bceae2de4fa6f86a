// Field matching between two definitions by top-level name, for user mappings:
// pairs of object-pointer slots to compare or to assign, found once before the
// first record.
//
// Contract: the object arrays must hold a slot per top-level field; only slot
// addresses are taken, the pointers in them are never read or written.
#ifndef KIV_COMMON_DEFINITIONS_FIELD_MATCHING_H_
#define KIV_COMMON_DEFINITIONS_FIELD_MATCHING_H_

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/types/classes/type_traits.h"

namespace kiv {

using SlotPairs = std::vector<std::pair<void**, void**>>;

void FindAutoCompareFields(const TypeTraitsCollection& left, const TypeTraitsCollection& right,
                           std::vector<void*>& leftObjects, std::vector<void*>& rightObjects,
                           SlotPairs& leftPairs, SlotPairs& rightPairs);
void FindAutoAssignFields(const TypeTraitsCollection& source, const TypeTraitsCollection& target,
                          std::vector<void*>& sourceObjects, std::vector<void*>& targetObjects,
                          SlotPairs& pairs, const std::string& logKey);
void FindAutoAssignFields(const TypeTraitsCollection& source, const TypeTraitsCollection& target,
                          std::vector<std::optional<unsigned long>>& positions,
                          const std::string& logKey);

}  // namespace kiv

#endif  // KIV_COMMON_DEFINITIONS_FIELD_MATCHING_H_

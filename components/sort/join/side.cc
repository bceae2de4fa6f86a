/*
 * Turns one input of a join into successive groups of equal-keyed records held in memory.
 * ProcessInputFieldDefinitions has to succeed first: it fills the definition, one data set per
 * field and the list of key data sets. NextGroup then moves the half-open range from groupBegin to
 * groupEnd forward, reading through readRecord one record past the group to find where it ends.
 * Compare sets a record of one side against a record of the other by their keys. Failures are
 * logged with the side's name and come back as false.
 */
#include <string>

#include "common/definitions/definitions.h"
#include "common/runtime/io/debug_dump.h"
#include "common/runtime/logger.h"
#include "common/runtime/string_helpers.h"
#include "common/types/text/text_drops.h"
#include "components/sort/join/join.h"

namespace kiv {

namespace {

bool SideFail(const Side& side, const std::string& text) {
  g_Logger->Log(FAIL, std::string("(").append(side.name).append(") ").append(text));
  return false;
}

// The functor index of kiv::TypeTraits::cachedFunctors: less 0, equal 2, full
// compare 6; the ignore-case one follows each.
const CompareFunctor& Functor(const FlowDataSet& set, int base) {
  return set.type->cachedFunctors[base + (Registry::_ignoreCase ? 1 : 0)];
}

}  // namespace

// The caller must have filled side.keys already; they are only checked here against the parsed
// definition.
bool ProcessInputFieldDefinitions(const std::string& text, bool isInline, unsigned long recordSize,
                                  Side& side) {
  auto error = isInline ? TypeTraitsParser::ParseInlineFields(text, side.definition)
                        : TypeTraitsParser::ParseFields(text, side.definition);
  if (error) return SideFail(side, *error);
  const std::string name(side.name);
  g_Logger->Info("fields (" + name + ")", std::to_string(side.definition.size()));
  if ((error = CheckPresenceAndUniqueness(side.definition))) return SideFail(side, *error);
  g_Logger->Info("key-" + name, ToString(side.keys));
  if ((error = CheckUniqueness(side.keys))) return SideFail(side, *error);
  if ((error = CheckKeyCandidatesAndApplyOrderDirection(side.definition, side.keys)))
    return SideFail(side, *error);
  for (auto& field : side.definition) field->Prepare();
  // The record size counts eight bytes to a field, so a size of 24 calls for three fields.
  if (recordSize / 8 != side.definition.size()) {
    g_Logger->Log(FAIL, "(%s) Number of input fields differs from structure size: %lu:%lu.",
                  side.name, static_cast<unsigned long>(side.definition.size()), recordSize / 8);
    return false;
  }
  // Built in definition order, so dataSets[i] and definition[i] stand for the same field;
  // readRecord relies on that.
  for (auto& field : side.definition)
    side.dataSets.push_back(FlowDataSet::Create(*field, side.textInput, false));
  // keyDataSets follows the order of the keys, not of the fields, because NextGroup and Compare
  // treat its first entry as the most significant. The pointers are borrowed from dataSets.
  for (const auto& key : side.keys)
    for (size_t i = 0; i < side.definition.size(); ++i)
      if (side.definition[i]->name == key.name) {
        side.keyDataSets.push_back(side.dataSets[i].get());
        break;
      }
  return true;
}

bool Side::readRecord() {
  input->BeginRecordDebugDump();
  for (size_t i = 0; i < dataSets.size(); ++i) {
    const int status = dataSets[i]->ReadRecord(*input, heldBytes_);
    if (status == 0) {
      ReportDroppedTextOf(*definition[i], recordsRead + 1, 0, name);
      continue;
    }
    // Status 1 on the first field is a clean end between records. On a later field the record has
    // broken off halfway, which is a failure.
    if (status == 1 && i == 0) {
      endOfInput = true;
      return true;
    }
    const TypeTraits& field = *definition[i];
    const std::string full = field.GetFullName({});
    if (textInput) {
      g_Logger->Log(FAIL, "(%s) Field reading failed: '%s' (record no. %lu), \"%s\" is not '%s'.",
                    name, full.c_str(), static_cast<unsigned long>(recordsRead + 1),
                    Shorten(field.token).c_str(), field.GetTypeDesc().c_str());
    } else {
      g_Logger->Log(FAIL, "(%s) Field reading failed: '%s' (record no. %lu).", name, full.c_str(),
                    static_cast<unsigned long>(recordsRead + 1));
    }
    LogDebugDump(*input, debugFile);
    return false;
  }
  ++recordsRead;
  return true;
}

// True with an empty range means the input is used up; false means a failure was logged. For keys
// a, a, b the first call gives records 0 to 2 (end excluded) with b already read, the second gives
// 2 to 3, the third an empty range.
bool Side::NextGroup() {
  const auto failed = [this] {
    groupBegin = groupEnd;
    return false;
  };
  if (endOfInput) {
    groupBegin = groupEnd;
    return true;
  }
  if (recordsRead == 0) {
    if (!readRecord()) return failed();
    if (endOfInput) {
      groupBegin = groupEnd;
      return true;
    }
  } else if (groupEnd > groupBegin) {
    // The record at groupEnd is kept, since it was read ahead and opens the next group.
    for (auto& set : dataSets) set->ReleaseRecords(groupEnd - groupBegin);
  }
  groupBegin = groupEnd;
  groupEnd = groupBegin + 1;
  for (;;) {
    if (!readRecord()) return failed();
    if (endOfInput) return true;
    size_t k = 0;
    for (; k < keyDataSets.size(); ++k) {
      const FlowDataSet& set = *keyDataSets[k];
      unsigned long newSize = 0, firstSize = 0;
      const void* newValue = set.GetRecord(groupEnd, newSize);
      const void* firstValue = set.GetRecord(groupBegin, firstSize);
      if (!Functor(set, 2).Test(newValue, newSize, firstValue, firstSize)) break;
    }
    if (k == keyDataSets.size()) {
      ++groupEnd;
      continue;
    }
    // All keys before k were equal, so key k alone decides whether the new record sorts before its
    // group.
    if (Registry::_checkSort) {
      const FlowDataSet& set = *keyDataSets[k];
      unsigned long newSize = 0, firstSize = 0;
      const void* newValue = set.GetRecord(groupEnd, newSize);
      const void* firstValue = set.GetRecord(groupBegin, firstSize);
      if (Functor(set, 0).Test(newValue, newSize, firstValue, firstSize)) {
        g_Logger->Log(
            FAIL, "(%s) Input records aren't sorted according to key: '%s' (record no. %lu).", name,
            set.type->GetFullName({}).c_str(), static_cast<unsigned long>(groupEnd + 1));
        return failed();
      }
    }
    return true;
  }
}

// The right side needs at least as many keys as the left, whose functors serve both.
CompareResult Compare(const Side& left, unsigned long i, const Side& right, unsigned long j) {
  bool leftNull = false, rightNull = false;
  CompareResult r = CompareResult::Equal;
  // The loop runs on after a difference because a null in a later key outranks it: (1, null)
  // against (2, 5) gives LeftNull, not Less.
  for (size_t k = 0; k < left.keyDataSets.size(); ++k) {
    const FlowDataSet& l = *left.keyDataSets[k];
    const FlowDataSet& rs = *right.keyDataSets[k];
    unsigned long ls = 0, rsz = 0;
    const void* lv = l.GetRecord(i, ls);
    const void* rv = rs.GetRecord(j, rsz);
    const CompareResult c = Functor(l, 6).Compare(lv, ls, rv, rsz);
    if (c == CompareResult::BothNull) return c;
    if (c == CompareResult::LeftNull) {
      leftNull = true;
    } else if (c == CompareResult::RightNull) {
      rightNull = true;
    } else if (k == 0 || r == CompareResult::Equal) {
      r = c;
    }
  }
  // Nulls on opposite sides in different keys count as null on both.
  if (leftNull && rightNull) return CompareResult::BothNull;
  if (leftNull) return CompareResult::LeftNull;
  if (rightNull) return CompareResult::RightNull;
  return r;
}

}  // namespace kiv

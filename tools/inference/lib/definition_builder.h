// Field types from inferred types: the type keyword and settings of every
// field, the member order of each struct (from the member sequences seen) and
// the fallbacks for values that were always null, arrays that were always
// empty and member orders that cannot be determined (each a WARNING line and
// a comment on the field), and WARNINGs for values null or missing in some
// objects while no field is nullable, for members in another order than the
// struct's and for date and datetime texts whose read drops their end.
//
// Contract: reads g_InferenceSettings; returns an owned field type whose
// members and element are owned by it. Throws ValueError "Empty object." for
// a struct without members. Logs through kiv::g_Logger. No state between calls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/types/classes/type_traits.h"
#include "tools/inference/lib/inferred_type.h"

namespace kiv {

std::unique_ptr<TypeTraits> BuildTypeTraits(const std::string& name, const InferredType& type);
// A member of a struct merged from `objects` objects; without a null token a
// WARNING names it when it was null or missing in some of them (so at any
// depth: nested members are named by their path, a.b, and array elements
// as a[]).
std::unique_ptr<TypeTraits> BuildMemberTypeTraits(const OrderedField& member, uint64_t objects);

// A "decimal" field of precision 38 with the scale, the decimal separator
// when one is given (else the process default applies) and explicitly no
// thousands separator.
std::unique_ptr<TypeTraits> MakeDecimalField(const std::string& name, uint64_t scale,
                                             std::optional<char> separator);

// The type that reads the whole of a value of which a date (date true) or
// datetime field with this pattern reads only the start: timestamp("...")
// or, with a UTC offset, timestamp_tz("...") of the first of
// WholeValuePatterns that `reads` accepts; empty when none.
std::string WholeValueType(const std::string& pattern, bool date,
                           const std::function<bool(const std::string& pattern)>& reads);
// The WARNING on a field of `type` (date or datetime) whose text read keeps
// only the first `kept` bytes of the sample value, naming the type that
// reads it whole (wholeType, when not empty) or string.
void WarnDroppedText(const std::string& name, const std::string& sample, size_t kept,
                     const char* type, const std::string& wholeType);

// The WARNING on a timestamp field whose text read keeps the instant of the
// sample value and loses its UTC offset (from sample.kept on), naming
// timestamp_tz with the pattern, which keeps it.
void WarnLostOffset(const std::string& name, const DroppedText& sample, const std::string& pattern);

// The WARNING on a field whose values are all null, so that its type is
// left open.
void WarnAlwaysNull(const std::string& name);

// The WARNING on a member that follows `after` in some of the objects
// (`objects`: "object no. N" or "some objects") while the definition puts it
// before: kiv_read_json reads them only matching members by name.
void WarnMemberOrder(const std::string& member, const std::string& after,
                     const std::string& objects);

// The settings every built field receives, in order: its own separator, the
// quote (quoting switched on), nullable with the null token.
void ApplyCommonSettings(TypeTraits& field, std::optional<char> separator, std::optional<char> quote,
                         bool optionalQuote, const std::optional<std::string>& nullToken);

// Outcome of the member ordering of one struct.
struct MemberOrder {
  enum Result { Placed, Ambiguous, Conflicting } result = Placed;
  std::vector<std::string> placed;  // placement order
  std::vector<std::string> ready;   // ascending name order (Ambiguous)
  std::string lastPlaced;           // empty until a name is placed
};

// Topological sort of "seen immediately before" over the member sequences.
MemberOrder OrderMembers(const SequenceSet& sequences);

}  // namespace kiv

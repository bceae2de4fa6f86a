/*
 * Turns an inferred type into a tree of field definitions and logs a WARNING where the sample
 * shows that the definition would lose, reject or only guess at something. Building is recursive:
 * one step picks the field class for a kind, structs and vectors come back through the same step
 * for their content, and each field so built then gets the common separator, quote and null
 * settings. The recursion reads its patterns and settings from g_InferenceSettings, so these must
 * be in place before a build starts. Struct members are laid out by a topological sort of the
 * orders seen in the sample, with first-seen order as the fallback.
 */
#include "tools/inference/lib/definition_builder.h"

#include <map>

#include "common/types/classes/names.h"
#include "common/functions/byte_string.h"
#include "common/runtime/logger.h"
#include "common/runtime/string_helpers.h"
#include "common/types/classes/date_time_type_traits.h"
#include "common/types/classes/date_type_traits.h"
#include "common/types/classes/decimal_type_traits.h"
#include "common/types/classes/floating_type_traits.h"
#include "common/types/classes/integral_type_traits.h"
#include "common/types/classes/string_type_traits.h"
#include "common/types/classes/struct_type_traits.h"
#include "common/types/classes/time_type_traits.h"
#include "common/types/classes/timestamp_type_traits.h"
#include "common/types/classes/vector_type_traits.h"
#include "tools/inference/lib/text_tests.h"

namespace kiv {

namespace {

// 'a', 'b' (two single quotes for an empty list).
std::string quotedList(const std::vector<std::string>& names) {
  if (names.empty()) return "''";
  std::vector<std::string> quoted;
  quoted.reserve(names.size());
  for (const std::string& n : names) quoted.push_back("'" + n + "'");
  return str_join(quoted, ", ");
}

// The fallback type: used for values that are always null, for decimals too wide for the decimal
// type and for the element of an array that was always empty, as well as for plain strings.
std::unique_ptr<TypeTraits> stringField(const std::string& name) {
  return std::make_unique<VariableStringTypeTraits>(name, "string");
}

template <typename T>
std::unique_ptr<TypeTraits> timeField(const std::string& name, const std::string& pattern) {
  auto f = std::make_unique<T>(name);
  f->format = TypeTraitsOptions::TimeFormat(pattern);
  return f;
}

// Declared ahead because the recursion is mutual: build calls makeField, which reaches build again
// through buildMembers for structs and directly for vector elements.
std::unique_ptr<TypeTraits> build(const std::string& name, const std::string& path,
                                  const InferredType& type);

// Without a null token no field is nullable, so a value of the type that
// was null (or missing: `what` says where) in some places would not read
// back: said in a WARNING (a value that was always null has its own).
void warnSometimesNull(const std::string& path, const InferredType& type, bool sometimes,
                       const char* what) {
  // With a null token ApplyCommonSettings makes the field nullable, so there is nothing to warn
  // about. Kind::Null is left out because makeField already logs WarnAlwaysNull for it.
  if (g_InferenceSettings.nullToken || !sometimes || type.kind() == Kind::Null) return;
  g_Logger->Log(WARNING, "'%s': %s; fields are nullable only with --null.", path.c_str(), what);
}

std::unique_ptr<TypeTraits> buildMember(const std::string& name, const std::string& path,
                                        const InferredType& type, uint64_t valued,
                                        uint64_t objects) {
  // `valued` counts the objects in which the member had a value, so 3 of 5 objects means that two
  // had null or lacked the member, and the warning is given.
  warnSometimesNull(path, type, valued < objects, "value is null or missing in some objects");
  return build(name, path, type);
}

// A sample text of which the date or datetime field reads only the start.
void warnDroppedText(const std::string& path, const DroppedText& d, const std::string& pattern,
                     bool date) {
  // A length of zero means that no sample value lost its end, so the pattern reads the values
  // whole.
  if (d.length == 0) return;
  const std::string sample(d.text, d.length);
  std::string whole;
  // A cut sample holds only the start of the value, so testing patterns against it would prove
  // nothing about the whole. `whole` then stays empty and the warning offers string alone.
  if (!d.cut) {
    whole = WholeValueType(pattern, date,
                           [&](const std::string& p) { return IsTimeStampValue(sample, p); });
  }
  WarnDroppedText(path, d.cut ? sample + "..." : sample, d.kept, date ? "date" : "datetime", whole);
}

// Objects whose members come in another order than the struct's members:
// the first member seen after one that the definition puts later.
void warnMemberOrder(const std::string& path, const std::vector<OrderedField>& members,
                     const SequenceSet& sequences) {
  std::map<std::string_view, size_t> position;
  // The size is taken before the insertion, so members are numbered from 0 in definition order.
  // The keys are views of the names in `members` and must not outlive it.
  for (const OrderedField& member : members) position.emplace(member.name, position.size());
  for (const MemberSequence& sequence : sequences) {
    std::set<std::string_view> seen;
    const std::string* previous = nullptr;
    for (const std::string& name : sequence) {
      if (!seen.insert(name).second) continue;  // named twice: fails in any order
      // Comparing neighbours is enough, since a sequence that is out of order must step backwards
      // somewhere. With the definition a, b, c and an object a, c, b, the step from c (2) to b (1)
      // is reported as b following c. The return limits this to one warning per struct. Each name
      // in the sequences must be among the members, or at() throws.
      if (previous != nullptr && position.at(name) < position.at(*previous)) {
        WarnMemberOrder(path + "." + name, path + "." + *previous, "some objects");
        return;
      }
      previous = &name;
    }
  }
}

void buildMembers(StructTypeTraits& field, const std::string& name, const std::string& path,
                  const InferredStruct& s) {
  // A struct needs at least one member, so an object type without fields ends the whole build with
  // this exception.
  if (s.fields.empty()) throw ValueError("Empty object.");
  const MemberOrder order = OrderMembers(s.sequences);
  // Here each name was placed after all its predecessors, so the order agrees with each sequence
  // seen. That is why this branch returns without a comment on the field and without the member
  // order check.
  if (order.result == MemberOrder::Placed) {
    for (const std::string& member : order.placed) {
      const InferredField& f = s.fields.at(member);
      field.AddMember(buildMember(member, path + "." + member, f.type, f.valued, s.objects));
    }
    return;
  }
  const std::vector<OrderedField> members = FieldsInFirstSeenOrder(s);
  for (const OrderedField& f : members)
    field.AddMember(buildMember(f.name, path + "." + f.name, f.type, f.valued, s.objects));
  std::string comment;
  std::string warning;
  const std::string ready = quotedList(order.ready);
  // The sequences a, b, c and a, c, b give "conflicting order after 'a'". When the conflict
  // involves the very first names nothing was placed, and the list prints as two single quotes.
  if (order.result == MemberOrder::Conflicting) {
    const std::string placed = quotedList(order.placed);
    comment = FormatString("json_to_qrd: can't determine field order (conflicting order after %s)",
                           placed.c_str());
    warning = FormatString("'%s': can't determine field order (conflicting order after %s).",
                           name.c_str(), placed.c_str());
  } else if (order.lastPlaced.empty()) {
    // Nothing was placed because several names had no predecessor: the objects {a} and {b} give
    // "first field can be 'a', 'b'".
    comment = FormatString("json_to_qrd: can't determine field order (first field can be %s)",
                           ready.c_str());
    warning = FormatString("'%s': can't determine field order (first field can be %s).",
                           name.c_str(), ready.c_str());
  } else {
    // The order was clear up to lastPlaced and then forked: a, b and a, c give "'a' can be
    // followed by 'b', 'c'".
    comment = FormatString("json_to_qrd: can't determine field order ('%s' can be followed by %s)",
                           order.lastPlaced.c_str(), ready.c_str());
    warning = FormatString("'%s': can't determine field order ('%s' can be followed by %s).",
                           name.c_str(), order.lastPlaced.c_str(), ready.c_str());
  }
  field.comment = comment;
  g_Logger->Log(WARNING, warning);
  // First-seen order is a guess that some objects may contradict, so the sequences are checked
  // against it here.
  warnMemberOrder(path, members, s.sequences);
}

// Sets only what depends on the kind; build adds the common settings afterwards. `fieldName` is
// the normalized name that goes into the definition, while `member` and `path` keep the original
// spelling for the messages.
std::unique_ptr<TypeTraits> makeField(const std::string& fieldName, const std::string& member,
                                      const std::string& path, const InferredType& type) {
  const InferenceSettings& settings = g_InferenceSettings;
  // The WARNINGs name a member by its name, an array element (no name) by
  // its path.
  const std::string& name = member.empty() ? path : member;
  switch (type.kind()) {
    case Kind::Null: {
      auto f = stringField(fieldName);
      f->comment = "json_to_qrd: always null, can't determine data type";
      WarnAlwaysNull(name);
      return f;
    }
    case Kind::UChar:
      return std::make_unique<IntegralTypeTraits<unsigned char>>(fieldName);
    case Kind::Int:
      return std::make_unique<IntegralTypeTraits<int>>(fieldName);
    case Kind::Long:
      return std::make_unique<IntegralTypeTraits<long>>(fieldName);
    case Kind::ULong:
      return std::make_unique<IntegralTypeTraits<unsigned long>>(fieldName);
    case Kind::Double:
      return std::make_unique<FloatingPointTypeTraits<double>>(fieldName);
    case Kind::Decimal: {
      const InferredDecimal& d = std::get<InferredDecimal>(type.value);
      // The decimal field holds at most 38 digits, so a value that needs 40 can only be kept as
      // text.
      if (d.precision > 38) return stringField(fieldName);
      return MakeDecimalField(fieldName, d.scale, d.separator);
    }
    case Kind::Date: {
      auto f = std::make_unique<DateTypeTraits<date>>(fieldName);
      f->format = settings.datePattern;
      warnDroppedText(path, std::get<DateKind>(type.value).dropped, settings.datePattern, true);
      return f;
    }
    case Kind::DateTime: {
      auto f = std::make_unique<DateTimeTypeTraits<datetime>>(fieldName);
      f->format = settings.dateTimePattern;
      warnDroppedText(path, std::get<DateTimeKind>(type.value).dropped, settings.dateTimePattern,
                      false);
      return f;
    }
    case Kind::TimeStamp: {
      const TimeStampKind& t = std::get<TimeStampKind>(type.value);
      if (t.offset.length != 0) WarnLostOffset(path, t.offset, settings.timeStampPattern);
      // A local timestamp is read with its own fixed pattern instead of the configured one. The
      // format must match the values the inference accepted, or they would not read back.
      return timeField<TimeStampTypeTraits<false, timestamp>>(
          fieldName, t.local ? kLocalTimeStampPattern : settings.timeStampPattern);
    }
    case Kind::Time:
      return timeField<TimeTypeTraits<false, false, time>>(fieldName, settings.timePattern);
    case Kind::TimeNano:
      return timeField<TimeTypeTraits<false, true, time_ns>>(fieldName, settings.timeNanoPattern);
    case Kind::Interval:
      return std::make_unique<TimeTypeTraits<true, false, interval>>(fieldName);
    case Kind::IntervalNano:
      return std::make_unique<TimeTypeTraits<true, true, interval_ns>>(fieldName);
    case Kind::String:
      return stringField(fieldName);
    case Kind::Struct: {
      auto f = std::make_unique<StructTypeTraits>(fieldName, "struct");
      buildMembers(*f, name, path, std::get<InferredStruct>(type.value));
      return f;
    }
    case Kind::Vector: {
      auto f = std::make_unique<VectorTypeTraits>(fieldName, "vector");
      const InferredVector& v = std::get<InferredVector>(type.value);
      // `element` is empty when no array in the sample gave a type for its content; otherwise its
      // first entry is the type of the elements.
      if (v.element.empty()) {
        f->SetElement(stringField(""));
        f->comment = "json_to_qrd: empty array, can't determine its content";
        g_Logger->Log(WARNING, "'%s': array is empty, can't determine its content.", name.c_str());
      } else {
        warnSometimesNull(path, v.element.front(), v.nullElement,
                          "array element is null in some arrays");
        // Elements have no name, so the path carries the messages: the elements of b in a are
        // reported as a.b[], and a member c of such an element as a.b[].c.
        f->SetElement(build("", path + "[]", v.element.front()));
      }
      return f;
    }
  }
  return stringField(fieldName);
}

}  // namespace

std::unique_ptr<TypeTraits> MakeDecimalField(const std::string& name, uint64_t scale,
                                             std::optional<char> separator) {
  auto f = std::make_unique<DecimalTypeTraits<__int128, long, decimal>>(name);
  // The precision is fixed at the most digits that always fit in a signed 128-bit integer, not at
  // the width seen, so later values may be longer than the sample's. A sample with precision 5 and
  // scale 2 gives precision 38 and scale 2.
  f->precision = 38;
  f->scale = static_cast<std::uint8_t>(scale);
  // Without a separator the field keeps the one its class starts with.
  if (separator) f->decimalSeparator = *separator;
  f->thousandsSeparator.reset();
  return f;
}

namespace {

std::unique_ptr<TypeTraits> build(const std::string& name, const std::string& path,
                                  const InferredType& type) {
  std::unique_ptr<TypeTraits> field = makeField(NormalizeName(name), name, path, type);
  // Runs after makeField, by which time nested fields have had their own pass through build. An
  // inferred quote is mandatory, hence the false for optionalQuote.
  ApplyCommonSettings(*field, g_InferenceSettings.separator, g_InferenceSettings.quote, false,
                      g_InferenceSettings.nullToken);
  return field;
}

}  // namespace

// The name also starts the path, so messages about nested members read name.member.
std::unique_ptr<TypeTraits> BuildTypeTraits(const std::string& name, const InferredType& type) {
  return build(name, name, type);
}

// Unlike BuildTypeTraits, also warns when the member has a value in fewer than `objects` objects.
// Its path starts at the member itself, without a parent.
std::unique_ptr<TypeTraits> BuildMemberTypeTraits(const OrderedField& member, uint64_t objects) {
  return buildMember(member.name, member.name, member.type, member.valued, objects);
}

std::string WholeValueType(const std::string& pattern, bool date,
                           const std::function<bool(const std::string& pattern)>& reads) {
  // The first pattern that reads wins, so the order of WholeValuePatterns sets the preference.
  // `reads` holds the caller's test, which may cover one sample or many; an empty result means
  // that only string keeps the whole value.
  for (const std::string& p : WholeValuePatterns(pattern, date)) {
    if (!reads(p)) continue;
    const bool offset = p.find("%Ez") != std::string::npos;
    return (offset ? "timestamp_tz(\"" : "timestamp(\"") + p + "\")";
  }
  return "";
}

void WarnDroppedText(const std::string& name, const std::string& sample, size_t kept,
                     const char* type, const std::string& wholeType) {
  // `kept` is the number of leading characters the type reads: "2024-01-02 10:00" with 10 kept
  // drops " 10:00". If the sample ends before the dropped part begins, there is nothing to quote
  // and dots stand in for it.
  const std::string dropped = kept < sample.size() ? sample.substr(kept) : "...";
  g_Logger->Log(WARNING, "'" + name + "': reading '" + sample + "' as " + type + " drops '" +
                             dropped + "'; to keep it, declare the field " +
                             (wholeType.empty() ? "" : wholeType + " or ") + "string.");
}

void WarnLostOffset(const std::string& name, const DroppedText& sample,
                    const std::string& pattern) {
  const std::string text(sample.text, sample.length);
  // The suggested timestamp_tz takes the same pattern, because only the type has to change for the
  // offset to be kept.
  WarnDroppedText(name, sample.cut ? text + "..." : text, sample.kept, "timestamp",
                  "timestamp_tz(\"" + pattern + "\")");
}

void WarnAlwaysNull(const std::string& name) {
  g_Logger->Log(WARNING, "'%s': value is always null, can't determine data type.", name.c_str());
}

void WarnMemberOrder(const std::string& member, const std::string& after,
                     const std::string& objects) {
  g_Logger->Log(WARNING, "'" + member + "' follows '" + after + "' in " + objects +
                             " but comes before it in the definition; kiv_read_json reads such "
                             "objects only with -m (--match-fields).");
}

// An absent option leaves the field's own setting untouched, and `optionalQuote` counts only
// together with a quote. The null token is what makes a field nullable.
void ApplyCommonSettings(TypeTraits& field, std::optional<char> separator,
                         std::optional<char> quote, bool optionalQuote,
                         const std::optional<std::string>& nullToken) {
  if (separator) field.SetSeparator(separator);
  if (quote) {
    field.quote = *quote;
    field.optionalQuote = optionalQuote;
    field.quoted = true;
  }
  if (nullToken) {
    field.nullable = true;
    field.AddNullToken(*nullToken);
  }
}

// A topological sort that accepts only a unique order: at each step exactly one name may be free
// to come next. The sequences a, b and b, c give a, b, c. On failure, `placed`, `lastPlaced` and
// `ready` describe how far it got, and buildMembers words its message from them.
MemberOrder OrderMembers(const SequenceSet& sequences) {
  std::map<std::string, std::vector<std::string>> before;
  for (const MemberSequence& seq : sequences) {
    for (size_t i = 0; i < seq.size(); ++i) {
      // The lookup creates the entry even for a name that comes first, whose empty list marks it
      // as free to start. Only direct predecessors are stored, and repeats are kept. A name that
      // occurs twice in one object ends up waiting for itself, directly or through others, and so
      // counts as a conflict.
      std::vector<std::string>& list = before[seq[i]];
      if (i >= 1) list.push_back(seq[i - 1]);
    }
  }
  MemberOrder order;
  for (auto it = before.begin(); it != before.end();) {
    if (it->second.empty()) {
      order.ready.push_back(it->first);
      it = before.erase(it);
    } else {
      ++it;
    }
  }
  while (!order.ready.empty()) {
    // Two free names mean that the sample never settles which comes first. `ready` is returned
    // filled, in alphabetical order as it comes from the map.
    if (order.ready.size() > 1) {
      order.result = MemberOrder::Ambiguous;
      return order;
    }
    order.lastPlaced = order.ready.front();
    order.ready.clear();
    order.placed.push_back(order.lastPlaced);
    for (auto it = before.begin(); it != before.end();) {
      // Removes all copies at once, since several objects may have recorded the same predecessor.
      // Names whose list becomes empty are the candidates for the next round.
      std::erase(it->second, order.lastPlaced);
      if (it->second.empty()) {
        order.ready.push_back(it->first);
        it = before.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Names left over wait for each other in a circle, as with a, b in one object and b, a in
  // another. Otherwise the result keeps its default.
  if (!before.empty()) order.result = MemberOrder::Conflicting;
  return order;
}

}  // namespace kiv

// Inferred types of sample JSON values: the kind of each value with the little
// a record definition needs (decimal digits, struct members and the member
// orders seen, the element of a vector), the text detectors that classify a
// JSON string, and the merge of two inferred types into the one that covers
// both.
//
// Contract: inferred types are plain values (copying copies the whole tree).
// The detectors read the process-wide g_InferenceSettings, which the program
// fills before any input is read; nothing here is thread-safe beyond that.
// Failures are thrown as kiv::ValueError.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kiv {

// The one exception type the inference programs catch; what() is the message.
class ValueError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Settings of the inference programs, set from the command line.
struct InferenceSettings {
  std::optional<char> separator;
  std::optional<char> quote;
  std::optional<std::string> nullToken;
  std::string datePattern = "%Y-%m-%d";
  std::string dateTimePattern = "%Y-%m-%d %H:%M:%S";
  std::string timeStampPattern = "%Y-%m-%dT%H:%M:%E*S%Ez";
  std::string timePattern = "%H:%M:%S";
  std::string timeNanoPattern = "%H:%M:%E*S";
};

inline InferenceSettings g_InferenceSettings;

struct InferredDecimal {
  uint64_t precision = 0;  // significant integer digits + significant fraction digits
  uint64_t scale = 0;      // significant fraction digits
  std::optional<char> separator;

  bool operator==(const InferredDecimal&) const = default;
};

struct InferredField;
struct InferredType;

// Member names of one object in document order.
using MemberSequence = std::vector<std::string>;

// Orders member sequences, also against a span of names (lookup without a copy).
struct SequenceLess {
  using is_transparent = void;
  template <typename A, typename B>
  bool operator()(const A& a, const B& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
  }
};
using SequenceSet = std::set<MemberSequence, SequenceLess>;

// A pointer kept by JsonSampleReader into a map of its own tree; a copy does
// not take it along (it would point into the map copied from).
template <typename T>
struct ReadingLink {
  T* to = nullptr;

  ReadingLink() = default;
  ReadingLink(const ReadingLink&) {}
  ReadingLink& operator=(const ReadingLink&) {
    to = nullptr;
    return *this;
  }
};

using FieldEntry = std::pair<const std::string, InferredField>;

struct InferredStruct {
  std::map<std::string, InferredField, std::less<>> fields;
  // Reading state: the member named first in the object read last.
  ReadingLink<FieldEntry> first;
  // The member sequences seen, each distinct one once: the member ordering
  // only asks which names came directly before which, so repeats add nothing.
  SequenceSet sequences;
  // The objects merged into this struct.
  uint64_t objects = 0;
};

// Payload-less kinds, one type per kind so that the variant index is the kind.
template <int K>
struct Marker {};
using NullKind = Marker<0>;
// A date or datetime text whose text read keeps only its start, more than
// white space following (the first one seen): its first kText bytes.
struct DroppedText {
  static constexpr size_t kText = 64;
  uint32_t kept = 0;   // the bytes the read keeps
  uint8_t length = 0;  // the bytes held; 0: no such text seen
  bool cut = false;    // the text is longer than the bytes held
  char text[kText] = {};

  // The text when its read keeps only the first `kept` bytes and drops more
  // than white space; else none (length 0).
  static DroppedText Of(std::string_view text, size_t kept);
  // The text, whatever follows the first `kept` bytes.
  static DroppedText Keep(std::string_view text, size_t kept);
};
struct DateKind {
  DroppedText dropped;
};
struct DateTimeKind {
  DroppedText dropped;
};
// local: a date and time without a UTC offset, of kLocalTimeStampPattern.
// offset: a text with a UTC offset other than 0, which the timestamp read
// loses (the first one seen), kept from where the offset starts. Two kinds
// are the same whatever their texts.
struct TimeStampKind {
  explicit TimeStampKind(bool isLocal = false, const DroppedText& lost = {})
      : local(isLocal), offset(lost) {}

  bool local;
  DroppedText offset;
  bool operator==(const TimeStampKind& other) const { return local == other.local; }
};
using TimeKind = Marker<10>;
using TimeNanoKind = Marker<11>;
using IntervalKind = Marker<12>;
using IntervalNanoKind = Marker<13>;
// An empty list: the array was always empty; else exactly one element type.
struct InferredVector {
  std::vector<InferredType> element;
  bool nullElement = false;  // some element was null
};

// The kinds in their fixed order: the merge compares indices and the builder
// dispatches on them.
enum class Kind : std::size_t {
  Null = 0,
  UChar,
  Int,
  Long,
  ULong,
  Double,
  Decimal,
  Date,
  DateTime,
  TimeStamp,
  Time,
  TimeNano,
  Interval,
  IntervalNano,
  String,
  Struct,
  Vector,
};

using InferredVariant =
    std::variant<NullKind, unsigned char, int32_t, int64_t, uint64_t, double, InferredDecimal,
                 DateKind, DateTimeKind, TimeStampKind, TimeKind, TimeNanoKind, IntervalKind,
                 IntervalNanoKind, std::string, InferredStruct, InferredVector>;

struct InferredType {
  InferredVariant value;

  Kind kind() const { return static_cast<Kind>(value.index()); }
};

struct InferredField {
  uint64_t order = 0;  // first-seen position among the struct's names
  InferredType type;
  // The objects in which the member has a value other than null: fewer than
  // the struct's objects when it was null or missing in some.
  uint64_t valued = 0;

  // Reading state of JsonSampleReader, which merges each object's members in
  // place: the object that last named this member, the type before that
  // object (kept when not a struct or vector) and the object in which a value
  // failed to merge, so that a member named twice in one object counts with
  // its later value only.
  uint64_t seenIn = 0;
  bool hasBefore = false;
  InferredType before;
  uint64_t failedIn = 0;
  Kind failedKind = Kind::Null;  // the kind of the value that failed there
  uint64_t valuedIn = 0;         // the object that last counted in `valued`
  // The member named after this one in the object read last.
  ReadingLink<FieldEntry> next;
};

// One field of a struct in first-seen order.
struct OrderedField {
  std::string name;
  uint64_t order = 0;
  InferredType type;
  uint64_t valued = 0;
};

// --- string detectors (NUL-terminated text)

std::optional<InferredDecimal> ParseDecimalText(const char* text);
bool IsTimestampText(const char* text);
bool IsDateTimeText(const char* text);
bool IsDateText(const char* text);
bool IsTimeText(const char* text);
bool IsTimeNsText(const char* text);
// Accepted only when nothing follows the seconds, so a fraction makes an
// interval_ns, never an interval that drops it.
bool IsIntervalText(const char* text);
bool IsIntervalNsText(const char* text);

// The detector chain: decimal, timestamp, datetime, local timestamp, date,
// time, time_ns, interval, interval_ns, else string with the text (with keepText false: an
// empty text, as nothing reads it).
InferredType ClassifyString(const char* text, bool keepText = true);

// --- merging

// Merges src into dst (src unchanged). Throws ValueError "Incompatible types.".
void MergeTypes(const InferredType& src, InferredType& dst);
void MergeInferredStruct(const InferredStruct& src, InferredStruct& dst);
// Copies of the struct's fields ordered by ascending `order`.
std::vector<OrderedField> FieldsInFirstSeenOrder(const InferredStruct& s);

}  // namespace kiv

// kiv::table: a read-only lookup table for mapping code, loaded from a
// definition file, a key list and a data file into the process's memory, or
// attached to the image kiv_lookup_create left in POSIX shared memory (named
// by KIV_LOOKUP_PREFIX and the table name; mapped read-only and private, so
// many processes share one copy).
//
// A lookup: lookup_begin, then one accept per key in key-list order
// (lookup_range_accept takes a lower-bound and an upper-bound key), then the
// results. The records must be sorted by the keys; nothing checks it.
//
// Results point at value objects of the object mode: into the table's own
// object arrays or the mapped image (valid while the table lives; for an
// attached table while the process lives, as the mapping is never undone),
// or to objects of kiv::g_ObjectCache (valid until its next Recycle). A null
// result means no match or NULL.
//
// Every failure throws kiv::__detail::user_space_error with a message that
// begins "(table) ". An attached image is checked before use: an object not
// owned by the effective user, writable by group or others, incomplete
// (without its "KIVTABLE" end) or whose sections do not fit is refused.
// A key value the key field cannot hold (an integer out of its range, a
// decimal beyond its precision, a string of another length on a string(n)
// key) matches nothing.
//
// One thread at a time per table object (the lookup state is per object).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <unicode/unistr.h>

#include "common/records/lookup_image.h"
#include "common/records/table_data_set.h"
#include "common/records/table_search.h"
#include "common/runtime/io/buffer.h"
#include "common/runtime/temporal/temporal.h"
#include "common/runtime/values/decimal.h"
#include "common/types/classes/type_traits.h"

namespace kiv {

class ObjectCache;

namespace internal {

// The object kinds a key value may be given as.
enum class KeyObject {
  Float,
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
  UString,
  None
};

template <typename T>
constexpr KeyObject KeyObjectOf() {
  if constexpr (std::is_same_v<T, float>)
    return KeyObject::Float;
  else if constexpr (std::is_same_v<T, double>)
    return KeyObject::Double;
  else if constexpr (std::is_same_v<T, decimal>)
    return KeyObject::Decimal;
  else if constexpr (std::is_same_v<T, date>)
    return KeyObject::Date;
  else if constexpr (std::is_same_v<T, datetime>)
    return KeyObject::DateTime;
  else if constexpr (std::is_same_v<T, timestamp>)
    return KeyObject::TimeStamp;
  else if constexpr (std::is_same_v<T, time>)
    return KeyObject::Time;
  else if constexpr (std::is_same_v<T, time_ns>)
    return KeyObject::TimeNano;
  else if constexpr (std::is_same_v<T, interval>)
    return KeyObject::Interval;
  else if constexpr (std::is_same_v<T, interval_ns>)
    return KeyObject::IntervalNano;
  else if constexpr (std::is_same_v<T, std::string>)
    return KeyObject::String;
  else if constexpr (std::is_same_v<T, icu::UnicodeString>)
    return KeyObject::UString;
  else
    return KeyObject::None;
}

template <typename T>
concept KeySigned = std::is_same_v<T, signed char> || std::is_same_v<T, short> ||
    std::is_same_v<T, int> || std::is_same_v<T, long> || std::is_same_v<T, __int128>;
template <typename T>
concept KeyUnsigned = std::is_same_v<T, unsigned char> || std::is_same_v<T, unsigned short> ||
    std::is_same_v<T, unsigned int> || std::is_same_v<T, unsigned long> ||
    std::is_same_v<T, unsigned __int128>;
template <typename T>
concept KeyObjectType = KeyObjectOf<T>()
!= KeyObject::None;

}  // namespace internal

class table {
  // Uses the constructor over an image in ordinary memory.
  friend struct LookupImageFuzz;

 public:
  // Flags.
  static constexpr unsigned char kTextData = 1;
  static constexpr unsigned char kUnique = 2;
  static constexpr unsigned char kIgnoreCase = 4;
  static constexpr unsigned char kLowerExclusive = 8;
  static constexpr unsigned char kUpperExclusive = 16;
  static constexpr unsigned char kShared = 32;

  // Loads the records of `dataFile` (text with flag 1, else binary).
  table(const std::string& definitionFile, const std::string& keyList, const std::string& dataFile,
        unsigned char flags);
  // Attaches the shared-memory image of the table `name`.
  table(const std::string& name, unsigned char flags);
  ~table();
  table(const table&) = delete;
  table& operator=(const table&) = delete;

  // KIV_LOOKUP_PREFIX, empty when unset.
  static std::string shared_name_prefix();

  void lookup_begin(bool allMatches);

  // Equality key: integers (ReadFromInteger; ignored by a key that is
  // neither integer nor floating point), objects of the key's object type,
  // pointers to either (null: NULL), C strings, nullptr (NULL).
  template <internal::KeySigned T>
  void lookup_accept(T value) {
    acceptInteger(static_cast<__int128>(value), false);
  }
  template <internal::KeyUnsigned T>
  void lookup_accept(T value) {
    acceptInteger(static_cast<unsigned __int128>(value), false);
  }
  template <internal::KeyObjectType T>
  void lookup_accept(const T& value) {
    acceptObject(internal::KeyObjectOf<T>(), &value, false);
  }
  template <typename T>
  requires internal::KeySigned<T> || internal::KeyUnsigned<T>
  void lookup_accept(const T* value) {
    if (value == nullptr)
      acceptObject(internal::KeyObject::None, nullptr, false);
    else
      lookup_accept(*value);
  }
  template <internal::KeyObjectType T>
  void lookup_accept(const T* value) {
    acceptObject(internal::KeyObjectOf<T>(), value, false);
  }
  void lookup_accept(const char* value) { lookup_accept(std::string(value)); }
  void lookup_accept(std::nullptr_t) { acceptObject(internal::KeyObject::None, nullptr, false); }

  // Lower-bound and upper-bound key pair: the same forms but nullptr; an
  // integer pointer must not be null.
  template <internal::KeySigned T>
  void lookup_range_accept(T value) {
    acceptInteger(static_cast<__int128>(value), true);
  }
  template <internal::KeyUnsigned T>
  void lookup_range_accept(T value) {
    acceptInteger(static_cast<unsigned __int128>(value), true);
  }
  template <internal::KeyObjectType T>
  void lookup_range_accept(const T& value) {
    acceptObject(internal::KeyObjectOf<T>(), &value, true);
  }
  template <typename T>
  requires internal::KeySigned<T> || internal::KeyUnsigned<T>
  void lookup_range_accept(const T* value) { lookup_range_accept(*value); }
  template <internal::KeyObjectType T>
  void lookup_range_accept(const T* value) {
    acceptObject(internal::KeyObjectOf<T>(), value, true);
  }
  void lookup_range_accept(const char* value) { lookup_range_accept(std::string(value)); }

  // Field `field` of the match: one object (or null) in single mode, a
  // std::vector<void*> of the matches' objects in all-matches mode.
  const void* lookup_end(unsigned long field) const;
  std::optional<size_t> index_end() const;
  std::vector<size_t> index_all_end() const;

  // Field `field` of record `record`, whatever the lookup state.
  const void* get_by_index(unsigned long field, unsigned long record) const;
  const void* get_by_index(const char* field, unsigned long record) const;

  // The field types, in definition order.
  const TypeTraitsCollection& fields() const { return fields_; }
  uint64_t size() const { return records_; }

 private:
  // Attaches an image held in ordinary memory that outlives the table.
  table(const char* image, uint64_t size, const std::string& name, unsigned char flags);

  void setupSearchRangeFunction();
  // Parses the definition and keys, prepares the fields.
  void setupDefinition(const std::string& text, bool inlineDefinition, const std::string& keys);
  void loadFile(const std::string& dataFile);
  // Destroys and frees the object arrays of a data-file table.
  void release();
  void attach(const std::string& name);
  // Reads the image of `size` bytes at `image` (checked against its bounds;
  // it must outlive the table).
  void attachImage(const char* image, uint64_t size, const std::string& name);
  unsigned long fieldNameToIndex(const char* name) const;
  // Throws "(table) Index out of range: %lu." unless the field is kept.
  void checkField(unsigned long field) const;
  const void* value(unsigned long field, uint64_t record) const;
  TypeTraits& keyField(bool range);
  const CompareFunctor& keyFunctor(unsigned long field) const;
  void acceptInteger(__int128 value, bool range);
  void acceptInteger(unsigned __int128 value, bool range);
  // `object` of kind `kind` (None: a NULL value).
  void acceptObject(internal::KeyObject kind, const void* object, bool range);
  void narrow(const void* data, unsigned long size, bool range);
  void matchNothing(bool range);

  unsigned char flags_;
  SearchRangeFunction searchRange_ = nullptr;
  TypeTraitsCollection fields_;
  std::vector<size_t> keys_;
  std::vector<std::unique_ptr<TableDataSet>> columns_;
  std::vector<std::unique_ptr<BitBuffer>> presence_;
  std::vector<char*> objects_;
  std::vector<SectionKind> kinds_;  // how each field is kept
  std::unique_ptr<ObjectCache> cache_;
  uint64_t records_ = 0;
  uint64_t first_ = 0;
  uint64_t last_ = 0;
  uint64_t keyPosition_ = 0;
  bool allMatches_ = false;
};

}  // namespace kiv

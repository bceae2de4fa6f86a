#include "common/records/table.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <variant>

#include "common/definitions/definitions.h"
#include "common/definitions/type_traits_parser.h"
#include "common/records/lookup_image.h"
#include "common/runtime/errors.h"
#include "common/runtime/io/file_input.h"
#include "common/runtime/object_cache.h"
#include "common/runtime/string_helpers.h"
#include "common/types/classes/field_visitor.h"
#include "common/types/text/text_drops.h"

namespace kiv {

namespace {

using __detail::user_space_error;
using internal::KeyObject;

[[noreturn]] void Throw(const std::string& message) {
  throw user_space_error("(table) " + message);
}

void ThrowIf(const std::optional<std::string>& error) {
  if (error) Throw(*error);
}

// The alignment object arrays of a data-file table are allocated with.
std::align_val_t ArrayAlignment(const TypeTraits& field) {
  return std::align_val_t(std::max<uint64_t>(field.objectAlignment, alignof(std::max_align_t)));
}

// The object kind of field class C.
template <typename C>
KeyObject ObjectKindOf(const C&) {
  if constexpr (requires { typename C::ValueType; })
    return internal::KeyObjectOf<typename C::ValueType>();
  else if constexpr (std::is_base_of_v<StringTypeTraits, C>)
    return KeyObject::String;
  else if constexpr (std::is_same_v<C, UnicodeStringTypeTraits>)
    return KeyObject::UString;
  else
    return KeyObject::None;
}

// Whether an object of `kind` is the object type of `field`.
bool HoldsObject(const TypeTraits& field, KeyObject kind) {
  if (kind == KeyObject::None) return true;
  KeyObject held = KeyObject::None;
  VisitFieldClass(field, [&held](const auto& f) { held = ObjectKindOf(f); });
  return held == kind;
}

template <typename T, typename V>
bool FitsIn(const IntegralTypeTraits<T>*, V value) {
  using L = std::numeric_limits<T>;
  if constexpr (std::is_signed_v<V>) {
    if (value < 0) return std::is_signed_v<T> && value >= static_cast<__int128>(L::min());
    return static_cast<unsigned __int128>(value) <= static_cast<unsigned __int128>(L::max());
  } else {
    return value <= static_cast<unsigned __int128>(L::max());
  }
}

// An integer key value the key field can hold (always for other types).
template <typename V>
bool IntegerFits(const TypeTraits& field, V value) {
  const std::optional<ConstIntegralVariant> integral = field.AsIntegral();
  if (!integral) return true;
  return std::visit([value](auto p) { return FitsIn(p, value); }, *integral);
}

// An object key value the key field can hold.
bool ObjectFits(const TypeTraits& field, KeyObject kind, const void* object) {
  if (object == nullptr) return true;
  if (kind == KeyObject::Decimal) {
    __int128 record;
    return field.AsDecimal()->fromObject(*static_cast<const decimal*>(object), record);
  }
  if (kind == KeyObject::String && field.AsFixedString() != nullptr && field.fixedSize != 0)
    return static_cast<const std::string*>(object)->size() == field.fixedSize;
  return true;
}

}  // namespace

std::string table::shared_name_prefix() {
  const char* prefix = std::getenv("KIV_LOOKUP_PREFIX");
  return prefix == nullptr ? std::string() : std::string(prefix);
}

void table::setupSearchRangeFunction() {
  searchRange_ = SelectSearchRange((flags_ & kUnique) != 0, (flags_ & kLowerExclusive) != 0,
                                   (flags_ & kUpperExclusive) != 0);
}

void table::setupDefinition(const std::string& text, bool inlineDefinition,
                            const std::string& keys) {
  if (inlineDefinition)
    ThrowIf(TypeTraitsParser::ParseInlineFields(text, fields_));
  else
    ThrowIf(TypeTraitsParser::ParseFields(text, fields_));
  ThrowIf(CheckPresenceAndUniqueness(fields_));
  std::vector<TypeTraitsParser::Key> keyList;
  ThrowIf(TypeTraitsParser::ParseSortKeys(keys, keyList));
  ThrowIf(CheckUniqueness(keyList));
  ThrowIf(CheckKeyCandidatesAndApplyOrderDirection(fields_, keyList));
  std::vector<uint64_t> indices;
  KeysToIndices(fields_, keyList, indices);
  keys_.assign(indices.begin(), indices.end());
  for (auto& field : fields_) field->Prepare();
  columns_.resize(fields_.size());
  presence_.resize(fields_.size());
  objects_.assign(fields_.size(), nullptr);
  std::vector<bool> isKey(fields_.size());
  for (size_t k : keys_) isKey[k] = true;
  for (size_t i = 0; i < fields_.size(); ++i) {
    kinds_.push_back(GetSectionKind(*fields_[i], isKey[i]));
    // A data-file table keeps every stored field that is not a key as objects.
    if ((flags_ & kShared) == 0 && kinds_.back() == SectionKind::Column && !isKey[i])
      kinds_.back() = SectionKind::Objects;
  }
}

table::table(const std::string& definitionFile, const std::string& keyList,
             const std::string& dataFile, unsigned char flags)
    : flags_(flags & ~kShared) {
  setupSearchRangeFunction();
  std::string text;
  ThrowIf(LoadFileToString(definitionFile, text));
  setupDefinition(text, false, keyList);
  try {
    loadFile(dataFile);
  } catch (...) {
    release();
    throw;
  }
}

void table::loadFile(const std::string& dataFile) {
  for (size_t i = 0; i < fields_.size(); ++i)
    columns_[i] = TableDataSet::Create(*fields_[i], (flags_ & kTextData) != 0);
  std::unique_ptr<FILE, int (*)(FILE*)> file(OpenInputFile(dataFile.c_str()), &std::fclose);
  if (!file) {
    const int error = errno;
    Throw(CantOpenInputFile(dataFile, error));
  }
  {
    std::unique_ptr<IFileInput> input = IFileInput::Create(file.get(), false, false, false);
    for (bool more = true; more;) {
      for (size_t i = 0; i < columns_.size(); ++i) {
        const int status = columns_[i]->ReadRecord(*input);
        if (status == 0) {
          ReportDroppedTextOf(*fields_[i], records_ + 1);
          continue;
        }
        if (status == 1 && i == 0) {
          more = false;
          break;
        }
        Throw("Field reading failed: '" + fields_[i]->GetFullName({}) + "' (record no. " +
              std::to_string(records_ + 1) + ").");
      }
      if (more) ++records_;
    }
  }
  file.reset();
  cache_ = std::make_unique<ObjectCache>();
  for (size_t i = 0; i < fields_.size(); ++i) {
    const TypeTraits& field = *fields_[i];
    if (kinds_[i] != SectionKind::Objects) {
      if (kinds_[i] == SectionKind::None) columns_[i].reset();
      continue;
    }
    if (field.nullable) presence_[i] = std::make_unique<BitBuffer>(std::string());
    if (records_ != 0) {
      objects_[i] =
          static_cast<char*>(::operator new(records_* field.objectSize, ArrayAlignment(field)));
      field.CreateObjects(objects_[i], records_);
    }
    for (uint64_t r = 0; r < records_; ++r) {
      unsigned long size = 0;
      const void* data = columns_[i]->GetRecord(r, size);
      void* object = nullptr;
      field.WriteToObject(*cache_, objects_[i] + r * field.objectSize, object, data, size, false);
      if (presence_[i]) presence_[i]->Add(object != nullptr);
    }
    columns_[i].reset();
  }
}

table::table(const std::string& name, unsigned char flags) : flags_(flags | kShared) {
  setupSearchRangeFunction();
  attach(shared_name_prefix() + name);
}

table::table(const char* image, uint64_t size, const std::string& name, unsigned char flags)
    : flags_(flags | kShared) {
  setupSearchRangeFunction();
  attachImage(image, size, name);
}

void table::attach(const std::string& name) {
  const int fd = ::shm_open(name.c_str(), O_RDONLY, 0);
  if (fd < 0) {
    const int error = errno;
    std::string message = "(table) Can't open shared memory object: '" + name +
                          "' (errno: " + std::to_string(error) + " '" + std::strerror(error) +
                          "').";
    if (message.size() > 4095) message.clear();
    throw user_space_error(message);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    Throw("Can't obtain shared memory size.");
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  // Only an image of our own, that nobody else may change, complete.
  if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
      size < 25 + sizeof kImageTrailer) {
    ::close(fd);
    ImageCursor(nullptr, nullptr, name).Invalid();
  }
  // The trailer is read, not mapped: a page of an unfinished image may be a
  // hole that the file system can no longer fill, and touching it in a
  // mapping would end the process with SIGBUS. The writer reserved every page
  // before writing the trailer last.
  char trailer[sizeof kImageTrailer];
  const off_t at = static_cast<off_t>(size - sizeof trailer);
  if (::pread(fd, trailer, sizeof trailer, at) != static_cast<ssize_t>(sizeof trailer) ||
      std::memcmp(trailer, kImageTrailer, sizeof trailer) != 0) {
    ::close(fd);
    ImageCursor(nullptr, nullptr, name).Invalid();
  }
  void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (mapping == MAP_FAILED) Throw("Can't map shared memory object into memory.");
  attachImage(static_cast<const char*>(mapping), size, name);
}

void table::attachImage(const char* image, uint64_t size, const std::string& name) {
  ImageCursor cursor(image, image + size, name);
  cursor.Check(size >= 25 + sizeof kImageTrailer);
  const char* end = image + size - sizeof kImageTrailer;
  cursor.Check(std::memcmp(end, kImageTrailer, sizeof kImageTrailer) == 0);
  cursor = ImageCursor(image, end, name);

  const bool inlineDefinition = *cursor.Bytes(1) != 0;
  const uint64_t definitionSize = cursor.U64();
  const std::string definition(cursor.Bytes(definitionSize), definitionSize);
  const uint64_t keySize = cursor.U64();
  const std::string keys(cursor.Bytes(keySize), keySize);
  setupDefinition(definition, inlineDefinition, keys);
  records_ = cursor.U64();

  for (size_t i = 0; i < fields_.size(); ++i) {
    TypeTraits& field = *fields_[i];
    const SectionKind kind = kinds_[i];
    if (kind == SectionKind::Column) {
      columns_[i] = TableDataSet::Attach(field, cursor, records_);
    } else if (kind == SectionKind::Objects) {
      if (field.nullable) {
        const char* bits = cursor.PresenceBits(records_);
        presence_[i] = std::make_unique<BitBuffer>(const_cast<char*>(bits), (records_ + 7) / 8);
      }
      if (records_ == 0) continue;
      cursor.Align(field.objectAlignment);
      cursor.Check(field.objectSize != 0 && records_ <= cursor.Remaining() / field.objectSize);
      objects_[i] = const_cast<char*>(cursor.Bytes(records_ * field.objectSize));
    }
  }
  cursor.Check(cursor.Remaining() == 0);
}

void table::release() {
  if ((flags_ & kShared) != 0) return;
  for (size_t i = 0; i < objects_.size(); ++i) {
    if (objects_[i] == nullptr) continue;
    fields_[i]->DestroyObjects(objects_[i], records_);
    ::operator delete(objects_[i], ArrayAlignment(*fields_[i]));
    objects_[i] = nullptr;
  }
}

table::~table() { release(); }

void table::lookup_begin(bool allMatches) {
  if (keys_.empty()) Throw("No keys defined.");
  first_ = 0;
  last_ = records_;
  keyPosition_ = 0;
  allMatches_ = allMatches;
}

TypeTraits& table::keyField(bool range) {
  if (keyPosition_ + (range ? 1 : 0) >= keys_.size()) Throw("Too many key values.");
  return *fields_[keys_[keyPosition_]];
}

const CompareFunctor& table::keyFunctor(unsigned long field) const {
  return fields_[field]->cachedFunctors[4 + ((flags_ & kIgnoreCase) != 0 ? 1 : 0)];
}

void table::acceptInteger(__int128 value, bool range) {
  TypeTraits& field = keyField(range);
  const void* data = nullptr;
  unsigned long size = 0;
  if (!field.ReadFromInteger(value, data, size)) return;
  if (!IntegerFits(field, value)) return matchNothing(range);
  narrow(data, size, range);
}

void table::acceptInteger(unsigned __int128 value, bool range) {
  TypeTraits& field = keyField(range);
  const void* data = nullptr;
  unsigned long size = 0;
  if (!field.ReadFromInteger(value, data, size)) return;
  if (!IntegerFits(field, value)) return matchNothing(range);
  narrow(data, size, range);
}

void table::acceptObject(KeyObject kind, const void* object, bool range) {
  TypeTraits& field = keyField(range);
  if (!HoldsObject(field, kind)) Throw("Wrong key value type: '" + field.name + "'.");
  if (!ObjectFits(field, kind, object)) return matchNothing(range);
  // NULL is in no key column that holds no NULL.
  if (object == nullptr &&
      (!field.nullable || (range && !fields_[keys_[keyPosition_ + 1]]->nullable)))
    return matchNothing(range);
  const void* data = nullptr;
  unsigned long size = 0;
  field.ReadFromObject(object, data, size);
  narrow(data, size, range);
}

void table::matchNothing(bool range) {
  first_ = last_ = 0;
  keyPosition_ += range ? 2 : 1;
}

void table::narrow(const void* data, unsigned long size, bool range) {
  const size_t key = keys_[keyPosition_];
  if (range) {
    const size_t upper = keys_[keyPosition_ + 1];
    searchRange_(data, size, KeyComparator(*columns_[key], keyFunctor(key)),
                 KeyComparator(*columns_[upper], keyFunctor(upper)), first_, last_);
    keyPosition_ += 2;
    return;
  }
  const KeyComparator comparator(*columns_[key], keyFunctor(key));
  const bool unique = (flags_ & kUnique) != 0;
  if (keyPosition_ + 1 == keys_.size() && (!allMatches_ || unique))
    BinarySearch(data, size, comparator, unique, first_, last_);
  else
    EqualRange(data, size, comparator, first_, last_);
  ++keyPosition_;
}

void table::checkField(unsigned long field) const {
  if (field >= fields_.size() || kinds_[field] == SectionKind::None)
    Throw("Index out of range: " + std::to_string(field) + ".");
}

const void* table::value(unsigned long field, uint64_t record) const {
  checkField(field);
  if (record >= records_) Throw("Index out of range: " + std::to_string(record) + ".");
  if (columns_[field] == nullptr) {
    if (presence_[field] && !presence_[field]->Get(record)) return nullptr;
    return objects_[field] + record * fields_[field]->objectSize;
  }
  unsigned long size = 0;
  const void* data = columns_[field]->GetRecord(record, size);
  if (data == nullptr) return nullptr;
  void* object = nullptr;
  fields_[field]->WriteToObject(*g_ObjectCache, nullptr, object, data, size, false);
  return object;
}

const void* table::lookup_end(unsigned long field) const {
  checkField(field);
  if (!allMatches_) return first_ == last_ ? nullptr : value(field, first_);
  std::vector<void*>* list = g_ObjectCache->GetVector(last_ - first_);
  for (uint64_t r = first_; r < last_; ++r)
    (*list)[r - first_] = const_cast<void*>(value(field, r));
  return list;
}

std::optional<size_t> table::index_end() const {
  if (first_ == last_) return std::nullopt;
  return first_;
}

std::vector<size_t> table::index_all_end() const {
  std::vector<size_t> indices;
  for (uint64_t r = first_; r < last_; ++r) indices.push_back(r);
  return indices;
}

const void* table::get_by_index(unsigned long field, unsigned long record) const {
  return value(field, record);
}

const void* table::get_by_index(const char* field, unsigned long record) const {
  return value(fieldNameToIndex(field), record);
}

unsigned long table::fieldNameToIndex(const char* name) const {
  for (size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i]->name == name) return i;
  Throw(std::string("Field '") + name + "' not found.");
}

}  // namespace kiv

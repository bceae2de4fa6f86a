/*
 * Each value operation handles the struct's own NULL state first and then passes the same stream,
 * cursor or size counter to the members in definition order, so every member continues where the
 * one before it stopped. A NULL struct ends the call before any member is touched. Prepare has to
 * run after the members are added, because it computes the fixed size and the lookup indexes from
 * them. Text input also reads a closing token after the members, which the binary form does not
 * have.
 */
#include "common/runtime/string_helpers.h"
#include "common/types/classes/struct_type_traits.h"

#include <memory>

#include "common/generators/null_generator.h"
#include "common/runtime/io/data_input.h"
#include "common/runtime/io/file_output.h"
#include "common/types/text/string_print.h"

namespace kiv {

StructTypeTraits::StructTypeTraits(const std::string& name, const std::string& typeName)
    : TypeTraits(name, typeName) {}

// The indexes hold raw pointers to the members and to their name text, so they are emptied before
// the members are released, which then happens in definition order.
StructTypeTraits::~StructTypeTraits() {
  membersByTag.clear();
  memberSet.clear();
  membersByName.clear();
  for (auto& m : members) m.reset();
}

// The returned pointer stays valid while the struct owns the member, since growth of the vector
// moves the owning pointers and not the objects. Sizes and indexes do not include the new member
// until Prepare runs.
TypeTraits* StructTypeTraits::AddMember(std::unique_ptr<TypeTraits> member) {
  member->parent = this;
  members.push_back(std::move(member));
  return members.back().get();
}

std::string StructTypeTraits::GetTypeDesc() const {
  return typeName + "(" + std::to_string(members.size()) + ")";
}

void StructTypeTraits::Prepare() {
  TypeTraits::Prepare();
  // Members come first because their fixedSize values are summed below.
  for (auto& m : members) m->Prepare();
  objectSize = members.size() * sizeof(void*);
  objectAlignment = alignof(void*);
  uint64_t sum = 0;
  // The struct is fixed only if it has members and each one is fixed and not nullable: members of
  // 3 and 4 bytes give 7, but if either is nullable the result is 0, meaning variable. The
  // struct's own flag byte is not part of the sum.
  bool fixed = !members.empty();
  for (const auto& m : members) {
    if (m->fixedSize == 0 || m->nullable) {
      fixed = false;
      break;
    }
    sum += m->fixedSize;
  }
  fixedSize = fixed ? sum : 0;
  // Rebuilt from empty so that a repeated Prepare leaves no old entries behind.
  membersByName.clear();
  memberSet.clear();
  membersByTag.clear();
  for (const auto& m : members) {
    // The key points into the member's own name string, so changing a name afterwards calls for
    // another Prepare. With duplicate names the last member is the one found.
    membersByName[m->name.c_str()] = m.get();
    memberSet.insert(m.get());
    if (m->asn1Tag) membersByTag[*m->asn1Tag] = m.get();
  }
  generator = std::make_unique<NullGenerator>(nullable);
}

// Members are compared by position, and their names play no part here. The count is checked first
// so that the index stays within both vectors.
bool StructTypeTraits::MemoryEqual(const TypeTraits& other) const {
  const StructTypeTraits* o = other.AsStruct();
  if (o == nullptr || !TypeTraits::MemoryEqual(other) || o->members.size() != members.size())
    return false;
  for (size_t i = 0; i < members.size(); ++i)
    if (!members[i]->MemoryEqual(*o->members[i])) return false;
  return true;
}

bool StructTypeTraits::ObjectPtrAssignable(const TypeTraits& other) const {
  const StructTypeTraits* o = other.AsStruct();
  if (o == nullptr || !TypeTraits::ObjectPtrAssignable(other) ||
      o->members.size() != members.size())
    return false;
  for (size_t i = 0; i < members.size(); ++i)
    if (!members[i]->ObjectPtrAssignable(*o->members[i])) return false;
  return true;
}

// The members keep whatever they held before. Only valueIsNull marks the struct as NULL, which is
// why the other methods test it before looking at a member.
void StructTypeTraits::Null(unsigned long& size, bool withNullFlag) {
  if (withNullFlag) size += 1;
  valueIsNull = true;
}

// On entry isNull says whether to count the flag byte of a nullable struct, and on return it says
// whether the value is NULL. Members are given true, so each nullable one counts its own flag.
void StructTypeTraits::Generate(unsigned long& size, bool& isNull) {
  const bool countFlag = isNull;
  // Starts as a non-null pointer, so without a generator the value is not NULL. A generator
  // signals NULL by clearing it.
  void* out = this;
  if (generator) generator->Generate(out);
  valueIsNull = out == nullptr;
  if (nullable) {
    if (countFlag) size += 1;
    if (valueIsNull) {
      isNull = true;
      return;
    }
  }
  isNull = false;
  for (auto& m : members) {
    bool flag = true;
    m->Generate(size, flag);
  }
}

void StructTypeTraits::Dump(void*& cursor, bool withNullFlag) {
  if (withNullFlag && nullable) {
    char* p = static_cast<char*>(cursor);
    *p = valueIsNull ? 1 : 0;
    cursor = p + 1;
  }
  // A NULL struct takes up its flag byte and nothing more, with no space kept for the members.
  if (valueIsNull) return;
  for (auto& m : members) m->Dump(cursor, true);
}

void StructTypeTraits::FindOutputErrors(OutputErrorContext& ctx) const {
  TypeTraits::FindOutputErrors(ctx);
  if (valueIsNull) return;
  for (const auto& m : members) m->FindOutputErrors(ctx);
}

void StructTypeTraits::FindOutputErrors(OutputErrorContext& ctx, const void*& cursor,
                                        unsigned long size, bool withNullFlag) const {
  if (nullable) {
    // Size 0 steps over the flag byte alone and leaves the cursor at the first member's data.
    if (getDataAndAdvance(cursor, 0, withNullFlag) == nullptr) {
      findOutputNullErrors(ctx);
      return;
    }
  } else if (cursor == nullptr) {
    return;
  }
  for (const auto& m : members) m->FindOutputErrors(ctx, cursor, size, true);
}

void StructTypeTraits::FindObjectOutputErrors(OutputErrorContext& ctx, const void* object) const {
  TypeTraits::FindObjectOutputErrors(ctx, object);
  if (object == nullptr) return;
  // An object is an array of pointers, one for each member in definition order, matching the
  // objectSize set in Prepare. A null entry is handed on for the member to judge.
  void* const* objects = static_cast<void* const*>(object);
  for (size_t i = 0; i < members.size(); ++i)
    members[i]->FindObjectOutputErrors(ctx, objects[i]);
}

// The end of input is clean only if nothing of the struct has been consumed. Status 1 from member
// 0 stays 1, but from member 1 it becomes 2 because member 0 was already read. In a nullable
// struct the marker or flag precedes even member 0, so there it is 2 as well.
int StructTypeTraits::memberStatus(int r, size_t index) const {
  return r == 1 && index == 0 && !nullable ? 1 : 2;
}

bool StructTypeTraits::parseMarker(IDataInput& input, bool& isNullMarker) {
  static const std::optional<char> delim(';');
  isNullMarker = false;
  const int r = readParseTokenChar(input, delim);
  if (r != 0) {
    // Passed on unchanged, so an end of input before the marker can still reach the caller as
    // status 1.
    status = r;
    return false;
  }
  if (isParseTokenNull()) {
    isNullMarker = true;
    // A NULL struct is printed as marker, ';' and separator with no members between, so the
    // separator is consumed here. Otherwise the next field would start on it.
    if (readParseToken(input) != 0) {
      status = 2;
      return false;
    }
  }
  status = 0;
  return true;
}

// For members ending in ',' and a struct ending in '|', a nullable value reads as "STRUCT;1,2,|":
// the marker up to ';', one token for each member, then the struct's own separator. The size may
// already have grown when a non-zero status is returned.
const int& StructTypeTraits::Parse(IDataInput& input, unsigned long& size, bool& isNull) {
  const bool countFlag = isNull;
  valueIsNull = false;
  if (nullable) {
    if (countFlag) size += 1;
    bool isNullMarker;
    if (!parseMarker(input, isNullMarker)) return status;
    if (isNullMarker) {
      valueIsNull = true;
      isNull = true;
      return status = 0;
    }
  }
  isNull = false;
  for (size_t i = 0; i < members.size(); ++i) {
    bool flag = true;
    const int r = members[i]->Parse(input, size, flag);
    if (r != 0) return status = memberStatus(r, i);
  }
  return status = readParseToken(input) != 0 ? 2 : 0;
}

const int& StructTypeTraits::ParseFixedSize(IDataInput& input, void*& dst) {
  // Refused before any input is read, since a variable-size value has no fixed slot to go into.
  if (fixedSize == 0) return status = 2;
  valueIsNull = false;
  if (nullable) {
    bool isNullMarker;
    if (!parseMarker(input, isNullMarker)) return status;
    if (isNullMarker) {
      valueIsNull = true;
      dst = nullptr;
      return status = 0;
    }
  }
  for (size_t i = 0; i < members.size(); ++i) {
    // Each member moves dst past its own bytes. None can set it to null midway, because a nullable
    // member makes fixedSize 0.
    const int r = members[i]->ParseFixedSize(input, dst);
    if (r != 0) return status = memberStatus(r, i);
  }
  return status = readParseToken(input) != 0 ? 2 : 0;
}

int StructTypeTraits::printMarker(FILE* out, bool isNull) {
  static const char kMarker[] = "STRUCT";
  const bool ok = isNull ? internal::PrintNull(*this, out)
                         : internal::PrintText(*this, out, kMarker, sizeof kMarker - 1);
  // The ';' is written even if the marker failed, and either failure makes the result 0.
  return putc(';', out) != EOF && ok;
}

int StructTypeTraits::Print(FILE* out) {
  bool ok = true;
  if (nullable) {
    ok = printMarker(out, valueIsNull);
    if (valueIsNull) return internal::PrintSeparator(*this, out) && ok ? 1 : 0;
  } else if (valueIsNull) {
    return 0;
  }
  // The call stands before "&& ok" so that the remaining members are still printed after one
  // fails, and the failure is kept for the result.
  for (auto& m : members) ok = m->Print(out) != 0 && ok;
  return internal::PrintSeparator(*this, out) && ok ? 1 : 0;
}

int StructTypeTraits::Print(FILE* out, const void*& cursor, unsigned long size,
                            bool withNullFlag) {
  bool ok = true;
  if (nullable) {
    const bool isNullValue = getDataAndAdvance(cursor, 0, withNullFlag) == nullptr;
    ok = printMarker(out, isNullValue);
    if (isNullValue) return internal::PrintSeparator(*this, out) && ok ? 1 : 0;
  } else if (cursor == nullptr) {
    return 0;
  }
  // As with the held value, no member is skipped after a failure. Each Print also has to advance
  // the cursor for the next member.
  for (auto& m : members) ok = m->Print(out, cursor, size, true) != 0 && ok;
  return internal::PrintSeparator(*this, out) && ok ? 1 : 0;
}

const int& StructTypeTraits::Read(IDataInput& input, unsigned long& size, bool& isNull) {
  const bool countFlag = isNull;
  valueIsNull = false;
  if (nullable) {
    bool flagNull;
    if (!readNullFlag(input, size, countFlag, flagNull)) return status;
    if (flagNull) {
      valueIsNull = true;
      isNull = true;
      return status = 0;
    }
  }
  isNull = false;
  for (size_t i = 0; i < members.size(); ++i) {
    bool flag = true;
    const int r = members[i]->Read(input, size, flag);
    if (r != 0) return status = memberStatus(r, i);
  }
  // Binary has no closing token, so the value ends with its last member.
  return status = 0;
}

const int& StructTypeTraits::ReadFixedSize(IDataInput& input, void*& dst) {
  if (fixedSize == 0) return status = 2;
  valueIsNull = false;
  if (nullable) {
    bool flagNull;
    if (!readNullFlag(input, flagNull)) return status;
    if (flagNull) {
      valueIsNull = true;
      dst = nullptr;
      return status = 0;
    }
  }
  for (size_t i = 0; i < members.size(); ++i) {
    const int r = members[i]->ReadFixedSize(input, dst);
    if (r != 0) return status = memberStatus(r, i);
  }
  return status = 0;
}

// Unlike Print, this stops at the first failure, and bytes already put into the output stay there.
int StructTypeTraits::Write(BufferedFileOutput& out) {
  if (nullable) {
    if (!out.Put(static_cast<uint8_t>(valueIsNull ? 1 : 0))) return 0;
    if (valueIsNull) return 1;
  } else if (valueIsNull) {
    return 0;  // NULL in a struct that is not nullable
  }
  for (auto& m : members)
    if (m->Write(out) == 0) return 0;
  return 1;
}

int StructTypeTraits::Write(BufferedFileOutput& out, const void*& cursor, unsigned long size,
                            bool withNullFlag) const {
  if (nullable) {
    const bool isNullValue = getDataAndAdvance(cursor, 0, withNullFlag) == nullptr;
    if (!out.Put(static_cast<uint8_t>(isNullValue ? 1 : 0))) return 0;
    if (isNullValue) return 1;
  } else if (cursor == nullptr) {
    return 0;
  }
  // Members are always passed true for the flag, because a nullable member's flag byte lies in
  // record memory even when the struct itself came without one.
  for (const auto& m : members)
    if (m->Write(out, cursor, size, true) == 0) return 0;
  return 1;
}

std::string StructTypeTraits::GetAvroScheme() const {
  // Members without an Avro form are left out; with none left, so is the
  // struct (empty entry).
  std::string entries;
  for (const auto& member : members) {
    const std::string entry = member->GetAvroScheme();
    if (entry.empty()) continue;
    // The comma is added only once an entry exists, so a skipped member leaves no gap: entries A,
    // empty and C give "A, C".
    if (!entries.empty()) entries += ", ";
    entries += entry;
  }
  if (entries.empty()) return std::string();
  return AvroFieldScheme(
      FormatString("{\"type\": \"record\", \"name\": \"record_%s\", \"fields\": [%s]}",
                   GetAvroName().c_str(), entries.c_str()));
}

}  // namespace kiv

// Loading and checking record definitions.
#include "common/definitions/definitions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <set>

#include "common/runtime/logger.h"
#include "common/runtime/string_helpers.h"
#include "common/types/classes/string_type_traits.h"
#include "common/types/classes/struct_type_traits.h"
#include "common/types/classes/vector_type_traits.h"

namespace kiv {

// The bytes gather in a local string that is moved into `text` only once the end of the file is
// reached, so each error return leaves the caller's string untouched.
std::optional<std::string> LoadFileToString(const std::string& path, std::string& text) {
  // POSIX reads, so that a directory or a read error is a message rather than
  // an exception of a stream.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FormatString("Can't open file: '%s'.", path.c_str());
  struct stat status;
  // Opening a directory read-only succeeds, so a directory has to be recognised here to get the
  // "Can't open" message instead of failing at the first read.
  if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    ::close(fd);
    return FormatString("Can't open file: '%s'.", path.c_str());
  }
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read may deliver fewer bytes than the buffer holds, as a pipe often does, so a short count
    // does not mean the end; only 0 does. A call interrupted by a signal (EINTR) falls through all
    // branches and is repeated.
    if (n > 0) {
      try {
        // An append that fails for lack of memory leaves the string as it was, so the size in the
        // message counts the bytes kept before this chunk.
        content.append(buffer, static_cast<size_t>(n));
      } catch (const std::bad_alloc&) {
        ::close(fd);
        return FormatString("Out of memory reading file: '%s' (%zu bytes read).", path.c_str(),
                            content.size());
      }
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ::close(fd);
      return FormatString("Can't read file: '%s'.", path.c_str());
    }
  }
  ::close(fd);
  text = std::move(content);
  return std::nullopt;
}

std::optional<std::string> LoadAndParseFields(const std::string& path,
                                              TypeTraitsCollection& fields) {
  std::string text;
  if (auto error = LoadFileToString(path, text)) return error;
  // Running out of memory can strike halfway through parsing. The list is then emptied, so that
  // the caller gets a message and no partial definition.
  try {
    return TypeTraitsParser::ParseFields(std::move(text), fields);
  } catch (const std::bad_alloc&) {
    fields.clear();
    return FormatString("Out of memory parsing the definition: '%s'.", path.c_str());
  }
}

namespace {

// Names are compared among siblings: each call has its own set, so `a` next to a struct with a
// member `a` passes, while two members `a` in one struct fail. The empty check applies at each
// level too, so a struct without members is reported like an empty definition. The first error
// found ends the whole walk.
template <typename Members>
std::optional<std::string> checkLevel(const Members& members) {
  if (members.empty()) return std::string("No fields defined.");
  std::set<std::string> seen;
  for (const auto& field : members) {
    if (!seen.insert(field->name).second)
      return FormatString("Duplicate field name defined: '%s'.", field->GetFullName({}).c_str());
    // Vectors are peeled off until something else appears, so the members of a struct inside a
    // vector of vectors are checked as well.
    const TypeTraits* inner = field.get();
    while (const VectorTypeTraits* vector = inner->AsVector()) inner = vector->element.get();
    if (const StructTypeTraits* structField = inner->AsStruct())
      if (auto error = checkLevel(structField->members)) return error;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> CheckPresenceAndUniqueness(const TypeTraitsCollection& fields) {
  return checkLevel(fields);
}

std::string NoDefinitionGiven(const char* option) {
  return FormatString("No fields defined. (No definition given: name a definition file or use %s.)",
                      option);
}

// Compares the full name at each level on the way down. A vector passes on to its element, a
// struct hands over to the collection overload, which calls back here for each member, and any
// other type ends the search with null.
TypeTraits* FindField(const std::unique_ptr<TypeTraits>& field, const std::string& fullName) {
  TypeTraits* current = field.get();
  while (current) {
    if (current->GetFullName({}) == fullName) return current;
    if (StructTypeTraits* structField = current->AsStruct())
      return FindField(structField->members, fullName);
    VectorTypeTraits* vector = current->AsVector();
    current = vector ? vector->element.get() : nullptr;
  }
  return nullptr;
}

TypeTraits* FindField(const TypeTraitsCollection& fields, const std::string& fullName) {
  for (const auto& field : fields)
    if (TypeTraits* found = FindField(field, fullName)) return found;
  return nullptr;
}

// Both lists are matched against the field's own name, and a hit keeps the field with everything
// below it. The nested calls pass empty lists, so a member of an unlisted struct is converted even
// if it shares its name with a key.
void ConvertUnusedTypeTraitsToString(std::unique_ptr<TypeTraits>& field,
                                     const std::vector<TypeTraitsParser::Key>& keys,
                                     const std::vector<std::string>& keep, bool log) {
  for (const auto& key : keys)
    if (key.name == field->name) return;
  for (const auto& name : keep)
    if (name == field->name) return;

  if (StructTypeTraits* structField = field->AsStruct()) {
    ConvertUnusedTypeTraitsToString(structField->members, log);
    // Members are replaced first, so Prepare on the enclosing type runs over the new objects. The
    // vector branch keeps the same order.
    structField->Prepare();
    return;
  }
  if (VectorTypeTraits* vector = field->AsVector()) {
    ConvertUnusedTypeTraitsToString(vector->element, {}, {}, log);
    vector->Prepare();
    return;
  }
  // A field that is already a string stays the same object, including its nullable setting.
  if (field->AsString()) return;

  // The replacement is built from the old field while that still exists; the move assignment below
  // then destroys it. The nullable flag is cleared before Prepare runs, and the log line reads the
  // name from the new object.
  auto replacement = std::make_unique<VariableStringTypeTraits>(*field);
  replacement->nullable = false;
  replacement->Prepare();
  field = std::move(replacement);
  if (log) g_Logger->Log(INFO, "Field '%s' treated as string.", field->GetFullName({}).c_str());
}

void ConvertUnusedTypeTraitsToString(TypeTraitsCollection& fields,
                                     const std::vector<TypeTraitsParser::Key>& keys,
                                     const std::vector<std::string>& keep, bool log) {
  for (auto& field : fields) ConvertUnusedTypeTraitsToString(field, keys, keep, log);
}

void ConvertUnusedTypeTraitsToString(TypeTraitsCollection& fields, bool log) {
  ConvertUnusedTypeTraitsToString(fields, {}, {}, log);
}

void warn(const std::string& message) { g_Logger->Log(WARNING, message); }

}  // namespace kiv

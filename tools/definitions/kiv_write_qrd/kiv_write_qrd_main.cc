// kiv_write_qrd: reads field-description records in the layout of record.qrd
// (binary, or text with -x), rebuilds the definition they describe, level by
// level, and prints it as multi-line definition text.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/definitions/definitions.h"
#include "common/definitions/writer.h"
#include "common/runtime/errors.h"
#include "common/runtime/object_cache.h"
#include "common/records/object_record.h"
#include "common/runtime/boot.h"
#include "common/runtime/io/debug_dump.h"
#include "common/runtime/io/file_input.h"
#include "common/runtime/logger.h"
#include "common/runtime/string_helpers.h"
#include "common/types/classes/struct_type_traits.h"
#include "common/runtime/type_traits_options.h"
#include "common/types/classes/vector_type_traits.h"
#include "common/types/text/text_drops.h"
#include "components/skeleton/record_failures.h"
#include "tools/definitions/lib/field_description.h"
#include "tools/definitions/lib/program.h"

namespace kiv {
namespace {

enum : int { kAllowMissingSeparator = 1000, kDebugFile };

// Field name to field type; of several fields of one name the last counts.
std::map<std::string, TypeTraits*> FieldsByName(
    const std::vector<std::unique_ptr<TypeTraits>>& fields) {
  std::map<std::string, TypeTraits*> byName;
  for (const auto& field : fields) byName[field->name] = field.get();
  return byName;
}

// The field named `name`, or null.
TypeTraits* named(const std::vector<std::unique_ptr<TypeTraits>>& fields, const std::string& name) {
  const auto byName = FieldsByName(fields);
  const auto it = byName.find(name);
  return it == byName.end() ? nullptr : it->second;
}

std::string pathText(const FieldDescription& d) {
  std::vector<std::string> names = d.path;
  names.push_back(d.name);
  return ToString(names, '.');
}

// Where a description of `path` belongs: null for the top level; the walk
// stops at a field that is neither struct nor vector, and `missing` is set
// when it would step into a vector's missing element.
TypeTraits* findParent(const TypeTraitsCollection& top, const std::vector<std::string>& path,
                       bool& missing) {
  TypeTraits* at = nullptr;
  missing = false;
  for (const std::string& name : path) {
    if (at == nullptr) {
      at = named(top, name);
    } else if (StructTypeTraits* s = at->AsStruct()) {
      at = named(s->members, name);
    } else if (VectorTypeTraits* v = at->AsVector()) {
      if (!v->element) {
        missing = true;
        return at;
      }
      at = v->element.get();
    } else {
      break;
    }
  }
  return at;
}

// Builds the fields level by level: every description whose path has `level`
// elements is attached where its path leads, until a level has none. Those
// that cannot be attached are dropped with a WARNING each.
std::optional<std::string> build(const std::vector<FieldDescription>& descriptions,
                                 TypeTraitsCollection& fields) {
  const auto drop = [](const FieldDescription& d, size_t index) {
    g_Logger->Log(WARNING, FormatString("Field description dropped, no parent: '%s' (record no. "
                                        "%lu).",
                                        pathText(d).c_str(), index + 1));
  };
  size_t level = 0;
  for (size_t count = 1; count != 0; ++level) {
    count = 0;
    for (size_t i = 0; i < descriptions.size(); ++i) {
      const FieldDescription& d = descriptions[i];
      if (d.path.size() != level) continue;
      ++count;
      bool missing;
      TypeTraits* parent = findParent(fields, d.path, missing);
      std::unique_ptr<TypeTraits> field = CreateTypeTraits(d);
      if (!field)
        return FormatString("Unknown field type: '%s' (record no. %lu).", d.type.c_str(), i + 1);
      if (missing) {
        drop(d, i);
      } else if (parent == nullptr) {
        fields.push_back(std::move(field));
      } else if (StructTypeTraits* s = parent->AsStruct()) {
        s->AddMember(std::move(field));
      } else if (VectorTypeTraits* v = parent->AsVector()) {
        v->SetElement(std::move(field));
      } else {
        drop(d, i);
      }
    }
  }
  for (size_t i = 0; i < descriptions.size(); ++i)
    if (descriptions[i].path.size() >= level) drop(descriptions[i], i);
  return std::nullopt;
}

// "Vector field has no element: '%s'." for the first vector without one.
std::optional<std::string> checkElements(const TypeTraits& field) {
  if (const StructTypeTraits* s = field.AsStruct()) {
    for (const auto& member : s->members)
      if (auto error = checkElements(*member)) return error;
  } else if (const VectorTypeTraits* v = field.AsVector()) {
    if (!v->element)
      return FormatString("Vector field has no element: '%s'.", v->GetFullName({}).c_str());
    return checkElements(*v->element);
  }
  return std::nullopt;
}

int Run(int argc, char** argv) {
  Boot("kiv_write_qrd");
  bool textInput = false;
  bool allowMissingSeparator = false;
  std::string debugFile;
  const std::vector<option> options = {
      {"text-input", no_argument, nullptr, 'x'},
      {"allow-missing-separator-at-eof", no_argument, nullptr, kAllowMissingSeparator},
      {"debug-file", required_argument, nullptr, kDebugFile},
  };
  const auto onOption = [&](int code, const char* arg) {
    if (code == 'x') {
      textInput = true;
      g_Logger->Info("text-input", "");
    } else if (code == kAllowMissingSeparator) {
      allowMissingSeparator = true;
      g_TypeTraitsOptions->allowMissingSeparatorAtEof = true;
      g_Logger->Info("allow-missing-separator-at-eof", "");
    } else {
      debugFile = arg;
      g_Logger->Info("debug-file", debugFile);
    }
    return true;
  };
  if (!ParseProgramOptions(argc, argv, ":x", options, onOption)) return kFailureStatus;

  TypeTraitsCollection layout;
  if (auto error = LoadRecordDefinition(layout)) return Fail(*error);
  if (allowMissingSeparator && !textInput)
    return Fail(
        "--allow-missing-separator-at-eof option can be used with --text-input option only.");

  unsigned long records = 0;
  IntervalStats stats(records);
  ScopedTimeProfiler profiler("write_qrd");
  std::unique_ptr<IFileInput> input = IFileInput::Create(stdin, false, !debugFile.empty(), false);
  ObjectCache& cache = *g_ObjectCache;
  ObjectRecord record;
  record.Init(layout);
  std::vector<FieldDescription> descriptions;
  for (;;) {
    cache.Recycle();
    input->BeginRecordDebugDump();
    int status = 0;
    unsigned long i = 0;
    for (; i < layout.size(); ++i)
      if ((status = record.ReadField(cache, *input, i, textInput)) != 0) break;
    if (status == 1 && i == 0) break;
    if (status != 0) {
      ReportReadFailure(*layout[i], records + 1, textInput);
      LogDebugDump(*input, debugFile);
      return kFailureStatus;
    }
    ReportDroppedText(layout, records + 1);
    if (auto error = RecordToFieldDescription(record, records + 1, descriptions.emplace_back()))
      return Fail(*error);
    if (!IsTypeKeyword(descriptions.back().type))
      return Fail(FormatString("Unknown field type: '%s' (record no. %lu).",
                               descriptions.back().type.c_str(), records + 1));
    ++records;
    stats.Tick();
  }
  stats.Success();

  TypeTraitsCollection fields;
  if (auto error = build(descriptions, fields)) return Fail(*error);
  for (const auto& field : fields)
    if (auto error = checkElements(*field)) return Fail(*error);
  PrepareFields(fields);
  TypeTraitsToStringContext context;  // the file form, one field per line
  return WriteOut(ToString(fields, context));
}

}  // namespace
}  // namespace kiv

int main(int argc, char** argv) { return kiv::Run(argc, argv); }

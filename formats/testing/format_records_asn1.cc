// format_records asn1-read: FILE as a sequence of BER elements, each one
// record of DEF's single top-level struct (the helper reads the element's
// identifier, the struct the rest), written to standard output as DEF's
// binary record stream.
#include <cstdio>
#include <memory>
#include <string>

#include "common/runtime/errors.h"
#include "common/runtime/io/asn1_reader.h"
#include "common/runtime/io/file_input.h"
#include "common/runtime/io/file_output.h"
#include "common/runtime/logger.h"
#include "common/types/classes/read_context.h"
#include "common/types/classes/struct_type_traits.h"
#include "common/types/classes/vector_type_traits.h"
#include "formats/testing/format_records.h"

namespace kiv::format_records {

namespace {

// The texts of the ASN.1 problem kinds.
const char* ProblemText(const std::optional<int32_t>& problem) {
  if (!problem) return "Field reading failed";
  switch (*problem) {
    case ReadContext::UNRECOGNIZED_FIELD:
      return "Unrecognized tag class";
    case ReadContext::NO_DATA:
      return "Unexpected universal tag";
    case ReadContext::NULL_TO_NOT_NULLABLE:
      return "Unrecognized tag";
    case ReadContext::SKIP_FAILED:
      return "No data for field";
    default:
      return "No alternative for choice field";
  }
}

// FAIL line of the problem left in ctx; returns 20.
int FailRecord(const ReadContext& ctx, unsigned long recordNo, uint64_t offset) {
  const std::string name = ctx.field != nullptr ? ctx.field->GetFullName(ctx.path) : ctx.fieldName;
  const std::string detail = ctx.message.empty() ? "" : " " + ctx.message;
  g_Logger->Log(FAIL, "%s%s: '%s' (record no. %lu, offset: %lu).", ProblemText(ctx.problem),
                detail.c_str(), name.c_str(), recordNo, static_cast<unsigned long>(offset));
  return kiv::kFailureStatus;
}

// The first field without an ASN.1 form, looking into struct members and
// vector elements (a struct or vector has the form when they all have it).
const TypeTraits* FindWithoutAsn1(const TypeTraits& field) {
  if (const StructTypeTraits* s = field.AsStruct()) {
    for (const auto& m : s->members)
      if (const TypeTraits* found = FindWithoutAsn1(*m)) return found;
    return nullptr;
  }
  if (const VectorTypeTraits* v = field.AsVector()) return FindWithoutAsn1(*v->element);
  return field.IsAsn1Supported() ? nullptr : &field;
}

}  // namespace

int Asn1Read(TypeTraitsCollection& fields, const std::string& path) {
  if (fields.size() != 1 || fields[0]->AsStruct() == nullptr)
    return Fail("The definition must have one top-level struct field.");
  if (const TypeTraits* bad = FindWithoutAsn1(*fields[0]))
    return Fail(std::string("'")
                    .append(bad->GetFullName({}))
                    .append("' field data type is not supported: '")
                    .append(bad->GetTypeDesc())
                    .append("'."));
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return Fail("Can't open input file: '" + path + "'.");
  std::unique_ptr<IFileInput> input = IFileInput::Create(file, false, false, false);
  Asn1Reader reader(*input);
  std::unique_ptr<IFileOutput> out = IFileOutput::Create(stdout, false);
  uint64_t records = 0;
  ReadContext ctx(records);
  TypeTraits& record = *fields[0];
  int status = 0;
  for (unsigned long recordNo = 1;; ++recordNo) {
    const uint64_t offset = reader.GetPosition();
    Asn1Identifier id;
    const int r = reader.ReadIdentifier(id);
    if (r == 1) break;
    ctx.status = 0;
    ctx.path.clear();
    unsigned long size = 0;
    bool isNull = true;
    if (r != 0)
      ctx.Fail(&record);
    else
      record.ReadAsn1(reader, size, isNull, ctx);
    if (ctx.status != 0) {
      status = FailRecord(ctx, recordNo, offset);
      break;
    }
    if (!WriteHeldRecord(fields, *out, recordNo)) {
      status = kiv::kFailureStatus;
      break;
    }
    ++records;
  }
  input.reset();
  std::fclose(file);
  const int finished = FinishOutput(*out);
  return status != 0 ? status : finished;
}

}  // namespace kiv::format_records

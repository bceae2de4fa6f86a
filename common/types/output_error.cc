/*
 * Finds NULL values that an output field cannot represent and logs each as a debug line. The field
 * methods only append entries to the errors of the context they are given. Each
 * FindAndLogOutputErrors overload walks one kind of source, such as a field collection, a record
 * or a data set row, and logs the list once the walk is done, so entries appear in field order.
 */
#include "common/types/output_error.h"

#include <cstdio>

#include "common/records/flow_data_set.h"
#include "common/records/memory_record.h"
#include "common/records/object_record.h"
#include "common/runtime/logger.h"

namespace kiv {

// A missing null token matters only for text output; for other output a NULL adds no entry here.
void TypeTraits::findOutputNullErrors(OutputErrorContext& ctx) const {
  if (ctx.textOutput && nullTokens.empty())
    ctx.errors.push_back(OutputErrorData{OutputErrorData::MISSING_NULL_TOKEN, this, ctx.path});
}

// One NULL gives at most one entry: a non-nullable field without a null token reports only
// NULL_IN_NOT_NULLABLE, even for text output.
void TypeTraits::findObjectOutputNullErrors(OutputErrorContext& ctx) const {
  if (!nullable)
    ctx.errors.push_back(OutputErrorData{OutputErrorData::NULL_IN_NOT_NULLABLE, this, ctx.path});
  else
    findOutputNullErrors(ctx);
}

void TypeTraits::FindOutputErrors(OutputErrorContext& ctx) const {
  if (IsNull()) findOutputNullErrors(ctx);
}

void TypeTraits::FindObjectOutputErrors(OutputErrorContext& ctx, const void* object) const {
  if (object == nullptr) findObjectOutputNullErrors(ctx);
}

void LogOutputError(const OutputErrorData& error) {
  const char* message;
  switch (error.kind) {
    case OutputErrorData::NULL_IN_NOT_NULLABLE:
      message = "null value in non-nullable output field";
      break;
    case OutputErrorData::MISSING_NULL_TOKEN:
      message = "missing null text token in output field";
      break;
    // An entry of another kind is dropped silently, before its field name is built.
    default:
      return;
  }
  const std::string fullName = error.field != nullptr ? error.field->GetFullName(error.path) : "";
  // Without a logger the same category, message and field name go to stderr, so the entry is not
  // lost.
  if (g_Logger != nullptr) {
    g_Logger->Line(DEBUG, "null check", message, fullName);
  } else {
    std::fprintf(stderr, "|0|DEBUG|%s|%s|%s\n", "null check", message, fullName.c_str());
  }
}

void LogOutputErrors(const std::vector<OutputErrorData>& errors) {
  for (const OutputErrorData& e : errors) LogOutputError(e);
}

void FindAndLogOutputErrors(const TypeTraits& field, OutputErrorContext&& ctx) {
  field.FindOutputErrors(ctx);
  LogOutputErrors(ctx.errors);
}

void FindAndLogOutputErrors(const TypeTraitsCollection& fields, OutputErrorContext&& ctx) {
  for (const auto& field : fields) field->FindOutputErrors(ctx);
  LogOutputErrors(ctx.errors);
}

namespace {

// GetField fills data and size, which are then checked by the field passed in; that field need not
// be the one in the record's definition.
void CheckMemoryField(const MemoryRecord& record, unsigned long i, const TypeTraits& field,
                      OutputErrorContext& ctx) {
  const void* data;
  unsigned long size;
  record.GetField(i, data, size);
  field.FindOutputErrors(ctx, data, size, false);
}

}  // namespace

void FindAndLogOutputErrors(const MemoryRecord& record, OutputErrorContext&& ctx) {
  const TypeTraitsCollection& fields = *record.definition;
  for (unsigned long i = 0; i < fields.size(); ++i) CheckMemoryField(record, i, *fields[i], ctx);
  LogOutputErrors(ctx.errors);
}

void FindAndLogOutputErrors(const MemoryRecord& record, unsigned long i, OutputErrorContext&& ctx) {
  CheckMemoryField(record, i, *(*record.definition)[i], ctx);
  LogOutputErrors(ctx.errors);
}

void FindAndLogOutputErrors(const MemoryRecord& record, unsigned long i, const TypeTraits& field,
                            OutputErrorContext&& ctx) {
  CheckMemoryField(record, i, field, ctx);
  LogOutputErrors(ctx.errors);
}

// An object record holds one pointer per field, and a null pointer is NULL. The values are indexed
// by position in the definition, so both must have the same order and values must not be shorter.
void FindAndLogOutputErrors(const ObjectRecord& record, OutputErrorContext&& ctx) {
  const TypeTraitsCollection& fields = *record.definition;
  for (unsigned long i = 0; i < fields.size(); ++i)
    fields[i]->FindObjectOutputErrors(ctx, record.values[i]);
  LogOutputErrors(ctx.errors);
}

// Builds its own context, taking only the text flag from the data set, and checks the whole row as
// one value of the data set's type.
void FindAndLogOutputErrors(const FlowDataSet& dataSet, unsigned long i) {
  OutputErrorContext ctx;
  ctx.textOutput = dataSet.textOutput;
  unsigned long size = 0;
  const void* data = dataSet.GetRecord(i, size);
  dataSet.type->FindOutputErrors(ctx, data, size, false);
  LogOutputErrors(ctx.errors);
}

}  // namespace kiv

#include "common/records/output_error.h"

#include "common/records/flow_data_set.h"
#include "common/records/memory_record.h"
#include "common/records/object_record.h"

namespace kiv {

namespace {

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

void FindAndLogOutputErrors(const ObjectRecord& record, OutputErrorContext&& ctx) {
  const TypeTraitsCollection& fields = *record.definition;
  for (unsigned long i = 0; i < fields.size(); ++i)
    fields[i]->FindObjectOutputErrors(ctx, record.values[i]);
  LogOutputErrors(ctx.errors);
}

void FindAndLogOutputErrors(const FlowDataSet& dataSet, unsigned long i) {
  OutputErrorContext ctx;
  ctx.textOutput = dataSet.textOutput;
  unsigned long size = 0;
  const void* data = dataSet.GetRecord(i, size);
  dataSet.type->FindOutputErrors(ctx, data, size, false);
  LogOutputErrors(ctx.errors);
}

}  // namespace kiv

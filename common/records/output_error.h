// The output-error checks of debug mode over whole records: a record in
// memory (one field or all), an object record and a record of a data set.
// Each runs the field types' checks and logs what it found.
#pragma once

#include "common/types/classes/output_error.h"

namespace kiv {

class MemoryRecord;
class ObjectRecord;
class FlowDataSet;

void FindAndLogOutputErrors(const MemoryRecord& record, OutputErrorContext&& ctx);
void FindAndLogOutputErrors(const MemoryRecord& record, unsigned long i, OutputErrorContext&& ctx);
void FindAndLogOutputErrors(const MemoryRecord& record, unsigned long i, const TypeTraits& field,
                            OutputErrorContext&& ctx);
void FindAndLogOutputErrors(const ObjectRecord& record, OutputErrorContext&& ctx);
void FindAndLogOutputErrors(const FlowDataSet& dataSet, unsigned long i);

}  // namespace kiv

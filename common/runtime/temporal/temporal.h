// All temporal value types, their zones, validators and accessors in one
// include for mapping code. See the single headers for their contracts.
#ifndef KIV_COMMON_RUNTIME_TEMPORAL_TEMPORAL_H_
#define KIV_COMMON_RUNTIME_TEMPORAL_TEMPORAL_H_

#include "common/runtime/temporal/date.h"
#include "common/runtime/temporal/datetime.h"
#include "common/runtime/temporal/interval.h"
#include "common/runtime/temporal/temporal_accessors.h"
#include "common/runtime/temporal/time_of_day.h"
#include "common/runtime/temporal/timestamp.h"
#include "common/runtime/temporal/timezone.h"
#include "common/runtime/temporal/validators.h"

#endif  // KIV_COMMON_RUNTIME_TEMPORAL_TEMPORAL_H_

// Accessors of nullable temporal values for mapping code.
//
// Contract: each function returns a null pointer for a null argument;
// otherwise it takes the next object of the matching pool of the process-wide
// kiv::g_ObjectCache, stores the result there and returns it. The object is
// owned by the cache and stays valid until the cache is recycled (the next
// record). The cache has no lock: call from the thread that processes the
// records.
#ifndef KIV_COMMON_RUNTIME_TEMPORAL_TEMPORAL_ACCESSORS_H_
#define KIV_COMMON_RUNTIME_TEMPORAL_TEMPORAL_ACCESSORS_H_

#include "common/runtime/temporal/date.h"
#include "common/runtime/temporal/datetime.h"
#include "common/runtime/temporal/timestamp.h"
#include "common/runtime/temporal/timezone.h"

namespace kiv {

long* get_year(const date* v);
int* get_month(const date* v);
int* get_day(const date* v);

long* get_year(const datetime* v);
int* get_month(const datetime* v);
int* get_day(const datetime* v);
int* get_hour(const datetime* v);
int* get_minute(const datetime* v);
int* get_second(const datetime* v);

long* get_year(const timestamp* v);
int* get_month(const timestamp* v);
int* get_day(const timestamp* v);
int* get_hour(const timestamp* v);
int* get_minute(const timestamp* v);
int* get_second(const timestamp* v);
unsigned short* get_millisecond(const timestamp* v);
unsigned int* get_microsecond(const timestamp* v);
unsigned int* get_nanosecond(const timestamp* v);

// A shifted copy of the value (see datetime::timezone_shift).
datetime* timezone_shift(const datetime* v, const timezone& from, const timezone& to);
timestamp* timezone_shift(const timestamp* v, const timezone& from, const timezone& to);

}  // namespace kiv

#endif  // KIV_COMMON_RUNTIME_TEMPORAL_TEMPORAL_ACCESSORS_H_

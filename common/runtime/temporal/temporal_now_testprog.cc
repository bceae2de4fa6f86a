// Prints the UTC clock, the local wall-clock time and the local time again,
// as epoch seconds and offsets, after changing TZ inside the process (the
// local zone of the value types is fixed at start-up).
#include <cstdio>
#include <cstdlib>

#include "common/runtime/temporal/timestamp.h"

int main() {
  setenv("TZ", "UTC", 1);
  const kiv::timestamp before = kiv::timestamp::utc_now();
  const kiv::timestamp local = kiv::timestamp::now();
  const kiv::timestamp after = kiv::timestamp::utc_now();
  std::printf("%ld %ld %ld %d\n", before.epoch_time(), local.epoch_time(), after.epoch_time(),
              local._utc_offset());
  return 0;
}

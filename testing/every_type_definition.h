// A record definition of every field type, nullable and not, nested: the
// input of the tests that compare the record loop's fast paths with the
// general one.
#pragma once

namespace kiv::testing {

inline constexpr char kEveryTypeDefinition[] =
    "c char\nuc uchar null\ns short\nus ushort null\ni int null=\"NULL\"\nui uint\n"
    "l long null\nul ulong\ni128 int128 null\nu128 uint128\nf float null\nd double\n"
    "d2 decimal(10,2) null\nd30 decimal(30,5)\ndt date null\ndtm datetime\nts timestamp null\n"
    "tz timestamp_tz\ntm time\ntn time_ns null\niv interval\nivn interval_ns null\n"
    "fs string(3) null\nvs string null=\"N\"\nu ustring null\nst struct null\n  a int\n"
    "  b string null\nv vector null\n  int null\nvv vector\n  struct\n    x double\n"
    "    y string(2)\nlast string\n";

}  // namespace kiv::testing

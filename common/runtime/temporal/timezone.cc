/*
 * Turns a zone name into a timezone handle through a function-local map filled on demand, and
 * defines the two handles that are set up at static initialisation.
 */
#include "common/runtime/temporal/timezone.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "common/runtime/errors.h"
#include "common/runtime/string_helpers.h"

namespace kiv {

// Created by the library's static initialisation, before main.
timezone timezone::_utc{cctz::utc_time_zone()};
timezone timezone::_local{cctz::local_time_zone()};

timezone timezone::cache(const char* name) {
  // std::less<> lets find() compare the string_view directly, so a hit builds no std::string.
  static std::map<std::string, cctz::time_zone, std::less<>> zones;
  const std::string_view key(name);
  if (auto it = zones.find(key); it != zones.end()) return timezone(it->second);
  cctz::time_zone zone;
  if (!cctz::load_time_zone(std::string(key), &zone))
    throw __detail::user_space_error(FormatString("Error loading time zone: '%s'.", name), 0);
  zones.emplace(key, zone);
  return timezone(zone);
}

}  // namespace kiv

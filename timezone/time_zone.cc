/*
 * Resolves zone handles to zone records and keeps the process-wide cache from names to records. A
 * handle's lookups go through Effective, which puts the UTC record in place of a null pointer, and
 * on to the zone implementation. Fixed and local zones are first turned into a name and then take
 * the same path through load_time_zone. The cache and the retired list are touched only under
 * g_cache_mutex.
 */
#include "timezone/time_zone.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "timezone/fixed_zone.h"
#include "timezone/time_zone_if.h"
#include "timezone/zone_info.h"
#include "timezone/zone_libc.h"

namespace cctz {

TimeZoneIf::~TimeZoneIf() = default;

// Picks the implementation by name: "libc:" plus a rest goes to TimeZoneLibC, everything else is
// loaded as a TimeZoneInfo, with null when that load fails.
std::unique_ptr<TimeZoneIf> TimeZoneIf::Make(const std::string& name) {
  if (name.compare(0, 5, "libc:") == 0) {
    return std::unique_ptr<TimeZoneIf>(new TimeZoneLibC(name.substr(5)));
  }
  std::unique_ptr<TimeZoneInfo> tz(new TimeZoneInfo);
  if (!tz->Load(name)) return nullptr;
  return tz;
}

namespace {

// Constant-initialised: usable from any static initialiser.
constinit std::mutex g_cache_mutex;
// A pointer and not a map, so no destructor runs at exit while other code may still load zones.
constinit std::unordered_map<std::string, const LoadedZone*>* g_cache = nullptr;
// Records dropped from the cache by clear_zone_cache stay allocated (handles
// to them stay valid) and reachable here.
constinit std::vector<const LoadedZone*>* g_retired = nullptr;

// Built once on first use and never freed. It bypasses the cache, so it can be called with or
// without the mutex held.
const LoadedZone* UtcRecord() {
  static const LoadedZone* const utc = [] {
    LoadedZone* z = new LoadedZone;
    z->name = "UTC";
    z->zone = TimeZoneIf::Make("UTC");
    return z;
  }();
  return utc;
}

const LoadedZone* Effective(const LoadedZone* rep) { return rep != nullptr ? rep : UtcRecord(); }

}  // namespace

time_zone::local_time_info time_zone::lookup(const time_point<seconds>& tp) const {
  return Effective(rep_)->zone->ToCivil(tp);
}

time_zone::civil_resolution time_zone::lookup(const civil_second& cs) const {
  return Effective(rep_)->zone->FromCivil(cs);
}

std::string time_zone::zone_name() const { return Effective(rep_)->name; }

bool time_zone::transition_after(const time_point<seconds>& tp, civil_change* out) const {
  return Effective(rep_)->zone->NextChange(tp, out);
}

bool time_zone::transition_before(const time_point<seconds>& tp, civil_change* out) const {
  return Effective(rep_)->zone->PrevChange(tp, out);
}

std::string time_zone::data_version() const { return Effective(rep_)->zone->DataVersion(); }

std::string time_zone::summary() const { return Effective(rep_)->zone->Describe(); }

bool load_time_zone(const std::string& name, time_zone* tz) {
  seconds offset(0);
  if (ParseFixedZoneName(name, &offset) && offset.count() == 0) {
    *tz = utc_time_zone();
    return true;
  }
  // A cached entry equal to this record marks a name that failed to load, hence the comparisons
  // below.
  const LoadedZone* utc = UtcRecord();
  {
    std::lock_guard<std::mutex> lock(g_cache_mutex);
    if (g_cache != nullptr) {
      auto it = g_cache->find(name);
      if (it != g_cache->end() && it->second != nullptr) {
        *tz = time_zone(it->second);
        return it->second != utc;
      }
    }
  }
  std::lock_guard<std::mutex> lock(g_cache_mutex);
  if (g_cache == nullptr) g_cache = new std::unordered_map<std::string, const LoadedZone*>;
  // Looked up afresh, since another thread may have added the name between the two locks. The
  // mutex stays held while loading, so Make must not come back to load_time_zone.
  const LoadedZone*& entry = (*g_cache)[name];
  if (entry == nullptr) {
    LoadedZone* z = new LoadedZone;
    z->name = name;
    z->zone = TimeZoneIf::Make(name);
    if (!z->zone) {
      delete z;
      // Remembering the failure spares a new attempt for this name until the cache is cleared.
      entry = utc;
    } else {
      entry = z;
    }
  }
  *tz = time_zone(entry);
  return entry != utc;
}

void clear_zone_cache() {
  std::lock_guard<std::mutex> lock(g_cache_mutex);
  if (g_cache == nullptr) return;
  if (g_retired == nullptr) g_retired = new std::vector<const LoadedZone*>;
  const LoadedZone* utc = UtcRecord();
  for (const auto& entry : *g_cache) {
    // The UTC record is shared and permanent, so it is not retired.
    if (entry.second != nullptr && entry.second != utc) g_retired->push_back(entry.second);
  }
  g_cache->clear();
}

time_zone utc_time_zone() { return time_zone(UtcRecord()); }

time_zone fixed_time_zone(const seconds& offset) {
  time_zone tz = utc_time_zone();
  load_time_zone(FixedZoneName(offset), &tz);
  return tz;
}

time_zone local_time_zone() {
  const char* env = std::getenv("TZ");
  std::string name = env != nullptr ? env : ":localtime";
  // A leading ':' is dropped, so ":Europe/Paris" loads "Europe/Paris"; an unset TZ ends up as
  // "localtime".
  if (!name.empty() && name[0] == ':') name.erase(0, 1);
  if (name == "localtime") {
    const char* lt = std::getenv("LOCALTIME");
    name = lt != nullptr ? lt : "/etc/localtime";
  }
  time_zone tz = utc_time_zone();
  load_time_zone(name, &tz);
  return tz;
}

}  // namespace cctz

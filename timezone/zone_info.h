// Internal header of the time-zone library: a zone as a table of offset
// changes, read from a TZif file (RFC 8536) and extended 400 years by the
// POSIX rule of its footer, or built in for a fixed offset.
//
// Contract: filled once by Load (under the zone-cache mutex) and then only
// read, apart from the two search hints, which are relaxed atomics that are
// verified before use. Lookups take no lock and allocate nothing.
#ifndef KIV_TIMEZONE_ZONE_INFO_H_
#define KIV_TIMEZONE_ZONE_INFO_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "timezone/posix_rule.h"
#include "timezone/time_zone_if.h"
#include "timezone/zone_info_source.h"

namespace cctz {

struct ZoneType {
  std::int32_t utc_offset = 0;
  civil_second latest_civil;    // civil time of the largest instant
  civil_second earliest_civil;  // civil time of the smallest instant
  bool dst = false;
  std::uint8_t abbr_index = 0;
};

struct ZoneChange {
  std::int64_t at = 0;
  std::uint8_t type_index = 0;
  civil_second civil_after;   // civil time at `at` under the new type
  civil_second civil_before;  // civil time at `at` - 1 under the old type
};

class TimeZoneInfo : public TimeZoneIf {
 public:
  // Header counts of the TZif block in use.
  struct Counts {
    std::int64_t timecnt = 0;
    std::int64_t typecnt = 0;
    std::int64_t charcnt = 0;
    std::int64_t leapcnt = 0;
    std::int64_t isstdcnt = 0;
    std::int64_t isutcnt = 0;
  };

  TimeZoneInfo() = default;
  ~TimeZoneInfo() override;

  bool Load(const std::string& name);
  bool LoadFromSource(const std::string& name, ZoneInfoSource* source);
  bool MakeFixedOffset(seconds offset);

  time_zone::local_time_info ToCivil(const time_point<seconds>& tp) const override;
  time_zone::civil_resolution FromCivil(const civil_second& cs) const override;
  bool NextChange(const time_point<seconds>& tp, time_zone::civil_change* out) const override;
  bool PrevChange(const time_point<seconds>& tp, time_zone::civil_change* out) const override;
  std::string DataVersion() const override;
  std::string Describe() const override;

  // Read-only views for tests and tools.
  const std::vector<ZoneChange>& changes() const { return changes_; }
  const std::vector<ZoneType>& types() const { return types_; }
  std::uint8_t default_type() const { return default_type_; }
  bool extended() const { return extended_; }
  std::int64_t last_year() const { return last_year_; }
  const std::string& rule_text() const { return rule_text_; }
  const char* Abbreviation(const ZoneType& t) const { return abbreviations_.c_str() + t.abbr_index; }

 private:
  void ExtendByRule(const std::string& name, const Counts& counts);
  bool SameZoneType(std::size_t a, std::size_t b) const;
  void WarnRuleMismatch(const std::string& name, const ZoneType& t, std::int64_t offset, bool dst,
                        const std::string& abbr) const;
  bool FinishTable();
  int FindOrAddType(std::int64_t offset, bool dst, const std::string& abbr);
  time_zone::local_time_info FromChange(const ZoneChange& c, std::int64_t t) const;
  time_zone::local_time_info FromType(const ZoneType& t, std::int64_t x) const;
  std::int32_t OffsetBefore(const ZoneChange& c) const;
  // The gap or overlap that change c makes around cs.
  time_zone::civil_resolution AtChange(time_zone::civil_resolution::civil_kind kind,
                                       const ZoneChange& c, const civil_second& cs) const;
  std::size_t FirstChange() const;
  bool Reported(std::size_t i) const;
  void Report(std::size_t i, time_zone::civil_change* out) const;

  std::vector<ZoneChange> changes_;
  std::vector<ZoneType> types_;
  std::uint8_t default_type_ = 0;
  std::string abbreviations_;
  std::string version_;
  std::string rule_text_;
  bool extended_ = false;
  std::int64_t last_year_ = 0;
  mutable std::atomic<std::size_t> to_civil_hint_{0};
  mutable std::atomic<std::size_t> from_civil_hint_{0};
};

}  // namespace cctz

#endif  // KIV_TIMEZONE_ZONE_INFO_H_

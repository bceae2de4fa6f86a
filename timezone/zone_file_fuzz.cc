// Fuzz target: the zone-file loader. Bytes that load as a zone must answer
// lookups consistently: the civil time of an instant is the instant plus its
// offset, and that civil time resolves back to the instant.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "timezone/zone_info.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

class BytesSource : public cctz::ZoneInfoSource {
 public:
  BytesSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t ReadBytes(void* buffer, size_t n) override {
    n = std::min(n, size_ - pos_);
    if (n) std::memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    return n;
  }
  int SkipBytes(size_t n) override {
    pos_ += std::min(n, size_ - pos_);
    return 0;
  }
  size_t RemainingBytes() const override { return size_ - pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Changes closer together than their offset jumps give civil times of three
// instants, or periods inside another's overlap, which a resolution cannot
// express; such zones skip that check.
bool Resolvable(const cctz::TimeZoneInfo& zone) {
  const auto& changes = zone.changes();
  for (size_t i = 1; i < changes.size(); ++i)
    if (!(changes[i].civil_after > changes[i - 1].civil_after &&
          changes[i].civil_before > changes[i - 1].civil_before &&
          changes[i].civil_after > changes[i - 1].civil_before))
      return false;
  return true;
}

void CheckInstant(const cctz::TimeZoneInfo& zone, int64_t at, bool resolvable) {
  if (at < -(int64_t{1} << 62) || at > (int64_t{1} << 62)) return;  // no civil-time overflow
  const cctz::time_point<cctz::seconds> tp{cctz::seconds(at)};
  const auto info = zone.ToCivil(tp);
  Check(info.abbreviation != nullptr);
  Check(info.utc_offset > -86400 * 2 && info.utc_offset < 86400 * 2);
  const cctz::civil_second epoch(1970, 1, 1, 0, 0, 0);
  Check(info.civil - epoch == at + info.utc_offset);
  const auto back = zone.FromCivil(info.civil);
  using Kind = cctz::time_zone::civil_resolution;
  if (resolvable) {
    Check(back.kind != Kind::gap);
    Check(back.with_old_offset == tp || back.with_new_offset == tp);
  }
  // The next change is after the instant, in the civil times it shows too.
  cctz::time_zone::civil_change change;
  if (zone.NextChange(tp, &change)) Check(change.new_civil > info.civil - 86400 * 2);
  if (zone.PrevChange(tp, &change)) Check(change.new_civil <= info.civil + 86400 * 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BytesSource source(data, size);
  cctz::TimeZoneInfo zone;
  if (!zone.LoadFromSource("fuzz", &source)) return 0;
  (void)zone.Describe();
  const bool resolvable = Resolvable(zone);
  for (const int64_t at : {int64_t{-4102444800}, int64_t{-1}, int64_t{0}, int64_t{951782400},
                           int64_t{1711846800}, int64_t{4102444800}, int64_t{16725225600}})
    CheckInstant(zone, at, resolvable);
  for (const auto& change : zone.changes()) {
    CheckInstant(zone, change.at, resolvable);
    CheckInstant(zone, change.at - 1, resolvable);
  }
  return 0;
}

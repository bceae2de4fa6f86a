/*
 * Turns TZif data, or a fixed-offset name, into a table of offset changes sorted by time, and
 * answers conversions between absolute seconds and civil time from it. Loading runs in a set
 * order: the file's changes and types are parsed, ExtendByRule may append 400 years of changes
 * from the POSIX rule, and FinishTable then fills in the civil times that lookups compare. Lookups
 * are const and search the table by instant or by civil time, sharing only two hint indexes that
 * they update. Times beyond an extended table are moved back by whole 400-year periods, looked up,
 * and moved forward again.
 */
#include "timezone/zone_info.h"

#include <algorithm>
#include <cstring>
#include <ios>
#include <ostream>
#include <limits>

#include "timezone/fixed_zone.h"

// std::clog without <iostream>, whose per-file stream initialiser would make
// this library dynamically initialised; Warn() initialises the streams itself.
namespace std {
extern ostream clog;
}  // namespace std

namespace cctz {
namespace {

void Warn(const std::string& text) {
  static const std::ios_base::Init streams;
  std::clog << text;
}

// Instant of the artificial first change; FirstChange() treats a first entry at or before it as no
// real change.
constexpr std::int64_t kSentinel = -(std::int64_t{1} << 59);
// 146097 days of 86400 seconds, the length of a full Gregorian cycle.
constexpr std::int64_t kSecondsPer400Years = 12622780800;
// The smallest number of 400-year periods whose length in seconds no longer fits in 64 signed
// bits; 730692561 periods still fit.
constexpr std::int64_t kMaxShift = 730692562;
// Rule extension only from a last change within +-2^59 s (no overflow).
constexpr std::int64_t kRuleRange = std::int64_t{1} << 59;
constexpr std::int64_t kMinTime = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMaxTime = std::numeric_limits<std::int64_t>::max();
// 4 bytes of magic, 1 of version, 15 unused here, then six 4-byte counts from byte 20 on.
constexpr std::size_t kHeaderSize = 44;

std::int64_t Decode32(const unsigned char* p) {
  const std::uint32_t v = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                          (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
  // Going through int32_t extends the sign, so bytes FF FF FF FF give -1 and not 4294967295.
  return static_cast<std::int32_t>(v);
}

std::int64_t Decode64(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
  return static_cast<std::int64_t>(v);
}

struct Header {
  char version = 0;
  TimeZoneInfo::Counts counts;
};

bool ReadHeader(ZoneInfoSource* source, Header* h) {
  unsigned char buf[kHeaderSize];
  if (source->ReadBytes(buf, kHeaderSize) != kHeaderSize) return false;
  if (std::memcmp(buf, "TZif", 4) != 0) return false;
  h->version = static_cast<char>(buf[4]);
  // The order of these pointers is the order of the counts in the file, not that of the struct.
  std::int64_t* fields[6] = {&h->counts.isutcnt, &h->counts.isstdcnt, &h->counts.leapcnt,
                             &h->counts.timecnt, &h->counts.typecnt,  &h->counts.charcnt};
  for (int i = 0; i < 6; ++i) {
    *fields[i] = Decode32(buf + 20 + 4 * i);
    // Negative counts are refused here, so DataLength() cannot go negative, and with each count
    // below 2^31 its sum stays far inside 64 bits.
    if (*fields[i] < 0) return false;
  }
  return true;
}

// Size of the data block after a header: each change takes a time and a one-byte type index, each
// type 6 bytes. With 4-byte times, 2 changes, 2 types and 8 abbreviation characters, that is 10 +
// 12 + 8 = 30 bytes.
std::int64_t DataLength(const TimeZoneInfo::Counts& c, std::int64_t time_len) {
  return (time_len + 1) * c.timecnt + 6 * c.typecnt + c.charcnt + (time_len + 4) * c.leapcnt +
         c.isstdcnt + c.isutcnt;
}

// Reads n bytes in growing pieces, so that a source of unknown size costs no
// more memory than it holds.
bool ReadBlock(ZoneInfoSource* source, std::int64_t n, std::vector<unsigned char>* out) {
  constexpr std::size_t kPiece = 64 * 1024;
  out->clear();
  std::size_t want = static_cast<std::size_t>(n);
  while (out->size() < want) {
    // For n = 150000 the pieces are 65536, 65536 and 18928 bytes; a short read ends the loop
    // before more memory is taken. With n = 0 the loop is skipped and the block is empty.
    const std::size_t piece = std::min(kPiece, want - out->size());
    const std::size_t old = out->size();
    out->resize(old + piece);
    const std::size_t got = source->ReadBytes(out->data() + old, piece);
    if (got != piece) return false;
  }
  return true;
}

std::int64_t AddSat(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  // A sum overflows only when both operands have the same sign, so the sign of b alone tells which
  // limit was passed.
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kMaxTime : kMinTime;
  return r;
}

time_point<seconds> TP(std::int64_t s) { return time_point<seconds>(seconds(s)); }

// at + step + (cs - base), base being the civil time of at + step under the
// offset: the instant of cs under that offset, exact (or saturated) even where
// the civil difference itself does not fit 64 bits.
std::int64_t Instant(std::int64_t at, std::int64_t step, const civil_second& cs,
                     const civil_second& base, std::int32_t offset) {
  const std::int64_t d = cs - base;
  std::int64_t r = 0;
  // A difference equal to either 64-bit limit is taken as clamped, so it is not used for the exact
  // sum.
  if (d != kMaxTime && d != kMinTime && !__builtin_add_overflow(at, step, &r) &&
      !__builtin_add_overflow(r, d, &r))
    return r;
  // Fallback that counts directly from the civil time of instant 0 under the same offset, leaving
  // out at and step, whose sum could overflow.
  return cs - CivilAt(0, offset);
}

time_zone::civil_resolution Single(std::int64_t t) {
  time_zone::civil_resolution r;
  r.kind = time_zone::civil_resolution::single;
  r.with_old_offset = r.at_transition = r.with_new_offset = TP(t);
  return r;
}

int WeekdaySundayZero(const civil_day& d) {
  // Moves the numbering on by one day, so that the last weekday value, 6, wraps to 0.
  return (static_cast<int>(get_weekday(d)) + 1) % 7;
}

}  // namespace

TimeZoneInfo::~TimeZoneInfo() = default;

// Types count as equal when offset, DST flag and abbreviation index agree. The abbreviation text
// is not compared, unlike in FindOrAddType().
bool TimeZoneInfo::SameZoneType(std::size_t a, std::size_t b) const {
  if (a == b) return true;
  const ZoneType& x = types_[a];
  const ZoneType& y = types_[b];
  return x.dst == y.dst && x.utc_offset == y.utc_offset && x.abbr_index == y.abbr_index;
}

bool TimeZoneInfo::Load(const std::string& name) {
  seconds offset(0);
  // Fixed-offset names are handled first and never reach OpenZoneFile().
  if (ParseFixedZoneName(name, &offset)) return MakeFixedOffset(offset);
  std::unique_ptr<ZoneInfoSource> source = OpenZoneFile(name);
  if (!source) return false;
  return LoadFromSource(name, source.get());
}

// Builds a table with one type. Every change leads to that same type and has civil_before exactly
// one second before civil_after, so FromCivil() finds no gap or overlap and the change searches
// report nothing.
bool TimeZoneInfo::MakeFixedOffset(seconds offset) {
  types_.assign(1, ZoneType());
  types_[0].utc_offset = static_cast<std::int32_t>(offset.count());
  static constexpr std::int64_t kAts[] = {
      kSentinel,  1356998400, 1388534400, 1420070400, 1451606400, 1483228800, 1514764800,
      1546300800, 1577836800, 1609459200, 1640995200, 1672531200, 2147483647};
  changes_.clear();
  for (std::int64_t at : kAts) {
    ZoneChange c;
    c.at = at;
    c.type_index = 0;
    c.civil_after = CivilAt(at, types_[0].utc_offset);
    c.civil_before = c.civil_after - 1;
    changes_.push_back(c);
  }
  default_type_ = 0;
  abbreviations_ = FixedZoneAbbreviation(offset);
  // Abbreviations are stored as NUL-terminated strings one after another, and types refer to them
  // by start index.
  abbreviations_ += '\0';
  rule_text_.clear();
  extended_ = false;
  types_[0].latest_civil = CivilAt(kMaxTime, types_[0].utc_offset);
  types_[0].earliest_civil = CivilAt(kMinTime, types_[0].utc_offset);
  return true;
}

bool TimeZoneInfo::LoadFromSource(const std::string& name, ZoneInfoSource* source) {
  Header h;
  if (!ReadHeader(source, &h)) return false;
  std::int64_t time_len = 4;
  // A file with a nonzero version holds its data twice: first with 4-byte times, then behind a
  // second header with 8-byte times. The first block is skipped unread, and h is overwritten with
  // the second header's counts.
  if (h.version != '\0') {
    const std::int64_t skip = DataLength(h.counts, time_len);
    if (source->SkipBytes(static_cast<std::size_t>(skip)) != 0) return false;
    if (!ReadHeader(source, &h) || h.version == '\0') return false;
    time_len = 8;
  }
  const Counts& c = h.counts;
  // At least one type is needed because default_type_ must index something. Files with leap-second
  // records are refused, as the arithmetic here takes every day as 86400 seconds.
  if (c.typecnt == 0 || c.leapcnt != 0) return false;
  // These indicators must be absent or number one per type. They count towards the block length,
  // but their values are not read.
  if (c.isstdcnt != 0 && c.isstdcnt != c.typecnt) return false;
  if (c.isutcnt != 0 && c.isutcnt != c.typecnt) return false;

  // A corrupt header may announce far more than the file holds.
  const std::int64_t length = DataLength(c, time_len);
  if (static_cast<std::uint64_t>(length) > source->RemainingBytes()) return false;
  std::vector<unsigned char> block;
  if (!ReadBlock(source, length, &block)) return false;
  const unsigned char* p = block.data();

  changes_.clear();
  // The two extra places are for the sentinel at the front and the closing change that
  // ExtendByRule() may add.
  changes_.reserve(static_cast<std::size_t>(c.timecnt) + 2);
  for (std::int64_t i = 0; i < c.timecnt; ++i) {
    ZoneChange ch;
    ch.at = time_len == 4 ? Decode32(p) : Decode64(p);
    p += time_len;
    // Times must rise strictly, since ToCivil(), NextChange() and PrevChange() use binary search
    // on them.
    if (!changes_.empty() && ch.at <= changes_.back().at) return false;
    changes_.push_back(ch);
  }
  bool seen_type_0 = false;
  for (std::int64_t i = 0; i < c.timecnt; ++i) {
    const std::int64_t idx = *p++;
    if (idx >= c.typecnt) return false;
    if (idx == 0) seen_type_0 = true;
    changes_[static_cast<std::size_t>(i)].type_index = static_cast<std::uint8_t>(idx);
  }
  types_.clear();
  types_.reserve(static_cast<std::size_t>(c.typecnt));
  for (std::int64_t i = 0; i < c.typecnt; ++i) {
    ZoneType t;
    const std::int64_t off = Decode32(p);
    // Offsets must stay below 24 hours in either direction; FindOrAddType() applies the same
    // limits.
    if (off < -86399 || off > 86399) return false;
    t.utc_offset = static_cast<std::int32_t>(off);
    t.dst = p[4] != 0;
    // The abbreviation index must fall inside the character block, which is copied below.
    if (p[5] >= c.charcnt) return false;
    t.abbr_index = p[5];
    p += 6;
    types_.push_back(t);
  }

  default_type_ = 0;
  // default_type_ applies before the first change. Type 0 serves unless it is DST and also used by
  // a change; then a standard type is sought downwards from the first change's type, and upwards
  // if none is found. With types DST, DST, STD and a first change to type 1, the search goes to 0
  // and then up to 2. If all are DST, type 0 stays.
  if (seen_type_0 && c.timecnt > 0 && types_[0].dst) {
    std::size_t i = changes_[0].type_index;
    while (i > 0 && types_[i].dst) --i;
    while (i < types_.size() && types_[i].dst) ++i;
    if (i < types_.size()) default_type_ = static_cast<std::uint8_t>(i);
  }

  // Abbreviations, NUL-terminated even when the file forgot the last NUL.
  abbreviations_.assign(reinterpret_cast<const char*>(p), static_cast<std::size_t>(c.charcnt));
  abbreviations_ += '\0';

  if (time_len == 8) {
    char ch = 0;
    // After the 8-byte data comes the rule text between two newlines. Data that ends before the
    // second newline fails to load, while an empty text is accepted and means no rule.
    if (source->ReadBytes(&ch, 1) != 1 || ch != '\n') return false;
    rule_text_.clear();
    for (;;) {
      if (source->ReadBytes(&ch, 1) != 1) return false;
      if (ch == '\n') break;
      rule_text_ += ch;
    }
  } else {
    rule_text_.clear();
  }
  version_ = source->VersionText();

  // Drops trailing changes that alter nothing, so that A, B, B becomes A, B. ExtendByRule() judges
  // by the last two changes and would otherwise see B twice. One change is always left.
  while (changes_.size() > 1 &&
         SameZoneType(changes_[changes_.size() - 2].type_index, changes_.back().type_index)) {
    changes_.pop_back();
  }
  // Guarantees that the table is not empty, which the lookups rely on when they read the first and
  // last entries. Since the first change, if there is one, lies at 0 or later, inserting the
  // sentinel in front keeps the order.
  if (changes_.empty() || changes_[0].at >= 0) {
    ZoneChange s;
    s.at = kSentinel;
    s.type_index = default_type_;
    changes_.insert(changes_.begin(), s);
  }

  Counts adjusted = c;
  // The count now includes the sentinel, so timecnt - 1 is the index of the last change.
  adjusted.timecnt = static_cast<std::int64_t>(changes_.size());
  ExtendByRule(name, adjusted);
  return FinishTable();
}

// Must run after ExtendByRule(), which appends changes without civil times and may add a type.
// civil_before is the last civil second under the old offset, civil_after the first under the new
// one. Going from +1h to +2h at 02:00 local time gives 01:59:59 and 03:00:00; going back at 03:00
// gives 02:59:59 and 02:00:00.
bool TimeZoneInfo::FinishTable() {
  std::size_t prev_type = default_type_;
  for (std::size_t i = 0; i < changes_.size(); ++i) {
    ZoneChange& ch = changes_[i];
    ch.civil_before = CivilAt(ch.at, types_[prev_type].utc_offset) - 1;
    prev_type = ch.type_index;
    ch.civil_after = CivilAt(ch.at, types_[prev_type].utc_offset);
    // FromCivil() searches by civil_after, so the table is refused unless these values rise
    // strictly.
    if (i > 0 && ch.civil_after <= changes_[i - 1].civil_after) return false;
  }
  for (ZoneType& t : types_) {
    t.latest_civil = CivilAt(kMaxTime, t.utc_offset);
    t.earliest_civil = CivilAt(kMinTime, t.utc_offset);
  }
  changes_.shrink_to_fit();
  return true;
}

// Only writes a message; loading goes on with the types as the file gave them.
void TimeZoneInfo::WarnRuleMismatch(const std::string& name, const ZoneType& t,
                                    std::int64_t offset, bool dst,
                                    const std::string& abbr) const {
  const char* t_abbr = Abbreviation(t);
  if (t.utc_offset == offset && t.dst == dst && abbr == t_abbr) return;
  Warn(name + ": Transition" + " offset=" + std::to_string(t.utc_offset) + "/" +
       (t.dst ? "DST" : "STD") + "/abbr=" + t_abbr + " does not match POSIX spec '" +
       rule_text_ + "'\n");
}

void TimeZoneInfo::ExtendByRule(const std::string& name, const Counts& counts) {
  extended_ = false;
  const std::int64_t timecnt = counts.timecnt;
  PosixRule rule;
  bool extend = false;
  if (rule_text_.empty()) {
  } else if (!ParsePosixRule(rule_text_, &rule)) {
    Warn(name + ": Failed to parse '" + rule_text_ + "'\n");
  } else if (rule.dst_abbr.empty()) {
    // A rule without DST produces no changes, so the last type is merely compared with it.
    WarnRuleMismatch(name, types_[changes_.back().type_index], rule.std_offset, false,
                     rule.std_abbr);
  } else if (timecnt < 2) {
    // Two entries are needed because the previous change supplies the second type. The sentinel
    // counts as one of them.
    Warn(name + ": Too few transitions for POSIX spec\n");
  } else if (changes_.back().at < -kRuleRange || changes_.back().at > kRuleRange) {
    // A table ending this far out cannot take 400 more years of changes.
  } else {
    extend = true;
  }
  // Not extended: a table whose last change lies before 1970 gets a closing
  // change at 2^31 - 1 with its last type.
  auto endWithoutRule = [this] {
    if (changes_.back().at >= 0) return;
    ZoneChange ch;
    ch.at = 2147483647;
    ch.type_index = changes_.back().type_index;
    changes_.push_back(ch);
  };
  if (!extend) {
    endWithoutRule();
    return;
  }

  std::size_t i0 = static_cast<std::size_t>(timecnt) - 1;
  // Kept as indexes and not as references, because FindOrAddType() may grow types_ and move its
  // elements.
  std::uint8_t tt0 = changes_[i0].type_index;
  std::uint8_t tt1 = changes_[i0 - 1].type_index;
  // A slim file may end in a single type (or two of the same kind): the
  // other type then comes from the rule.
  const bool from_rule = types_[tt0].dst == types_[tt1].dst;
  if (from_rule) {
    const int other = types_[tt0].dst ? FindOrAddType(rule.std_offset, false, rule.std_abbr)
                                      : FindOrAddType(rule.dst_offset, true, rule.dst_abbr);
    if (other < 0) {
      endWithoutRule();
      return;
    }
    tt1 = static_cast<std::uint8_t>(other);
  }

  // Up to one change to complete the last year, plus two for each of 400 years.
  changes_.reserve(static_cast<std::size_t>(timecnt) + 801);
  extended_ = true;
  const bool first_dst = types_[tt0].dst;
  const std::uint8_t dst_type = first_dst ? tt0 : tt1;
  const std::uint8_t std_type = first_dst ? tt1 : tt0;
  WarnRuleMismatch(name, types_[dst_type], rule.dst_offset, true, rule.dst_abbr);
  WarnRuleMismatch(name, types_[std_type], rule.std_offset, false, rule.std_abbr);

  last_year_ = CivilAt(changes_[i0].at, types_[tt0].utc_offset).year();
  bool leap = detail::is_leap_year(last_year_);
  // Counted without any UTC offset. Each change below adds the rule's offset into the year and
  // subtracts the UTC offset in force just before it, which yields the absolute instant.
  std::int64_t jan1 = SecondsOf(civil_second(last_year_, 1, 1));
  int wday = WeekdaySundayZero(civil_day(last_year_, 1, 1));

  // The table's last year may hold only one of its two changes. The missing one is added first, so
  // that the loop below can start with a whole year.
  if (from_rule || CivilAt(changes_[i0 - 1].at, types_[tt1].utc_offset).year() != last_year_) {
    const RuleChange& r1 = types_[tt0].dst ? rule.dst_end : rule.dst_start;
    ZoneChange ch;
    ch.at = jan1 + RuleChangeOffset(leap, wday, r1) - types_[tt0].utc_offset;
    ch.type_index = tt1;
    // With a type from the rule, the rule's next change may fall next year.
    if (!from_rule || ch.at > changes_[i0].at) {
      changes_.push_back(ch);
      // Keeps tt0 as the type in force after the last change, which decides below which rule
      // change comes first in a year.
      std::swap(tt0, tt1);
    }
  }
  const RuleChange& r1 = types_[tt0].dst ? rule.dst_end : rule.dst_start;
  const RuleChange& r0 = types_[tt0].dst ? rule.dst_start : rule.dst_end;
  // After 400 years leap years and weekdays repeat exactly, as 146097 days are 20871 whole weeks.
  // ToCivil() and FromCivil() need this full period to map later years into the table.
  for (int i = 0; i < 400; ++i) {
    ++last_year_;
    // Here leap still describes the year just left, whose length moves January 1 and its weekday:
    // 365 days shift the weekday by 1, 366 by 2. It must therefore be updated only after both.
    jan1 += leap ? 31622400 : 31536000;
    wday = (wday + (leap ? 366 : 365)) % 7;
    // Two leap years never follow each other, so the test is skipped after one.
    leap = !leap && detail::is_leap_year(last_year_);
    ZoneChange a;
    a.at = jan1 + RuleChangeOffset(leap, wday, r1) - types_[tt0].utc_offset;
    a.type_index = tt1;
    changes_.push_back(a);
    ZoneChange b;
    b.at = jan1 + RuleChangeOffset(leap, wday, r0) - types_[tt1].utc_offset;
    b.type_index = tt0;
    changes_.push_back(b);
  }
}

int TimeZoneInfo::FindOrAddType(std::int64_t offset, bool dst, const std::string& abbr) {
  for (std::size_t i = 0; i < types_.size(); ++i) {
    const ZoneType& t = types_[i];
    if (t.utc_offset == offset && t.dst == dst && abbr == Abbreviation(t))
      return static_cast<int>(i);
  }
  const std::size_t at = abbreviations_.size();
  // Type and abbreviation indexes are stored in one byte, so neither may exceed 255. On -1 nothing
  // has been changed, and the caller gives up the extension.
  if (types_.size() >= 256 || at > 255 || offset < -86399 || offset > 86399) return -1;
  abbreviations_ += abbr;
  abbreviations_ += '\0';
  ZoneType t;
  t.utc_offset = static_cast<std::int32_t>(offset);
  t.dst = dst;
  t.abbr_index = static_cast<std::uint8_t>(at);
  types_.push_back(t);
  return static_cast<int>(types_.size() - 1);
}

std::string TimeZoneInfo::DataVersion() const { return version_; }

std::string TimeZoneInfo::Describe() const {
  return "#trans=" + std::to_string(changes_.size()) + " #types=" +
         std::to_string(types_.size()) + " spec='" + rule_text_ + "'";
}

// Lookups.

time_zone::local_time_info TimeZoneInfo::FromType(const ZoneType& t, std::int64_t x) const {
  time_zone::local_time_info r;
  r.civil = CivilAt(x, t.utc_offset);
  r.utc_offset = t.utc_offset;
  r.dst = t.dst;
  r.abbreviation = Abbreviation(t);
  return r;
}

time_zone::local_time_info TimeZoneInfo::FromChange(const ZoneChange& c, std::int64_t t) const {
  const ZoneType& type = types_[c.type_index];
  time_zone::local_time_info r;
  std::int64_t d = 0;
  // Normally adds the elapsed seconds to the civil time stored for the change; if that distance
  // overflows, the civil time is computed from the offset instead.
  r.civil = __builtin_sub_overflow(t, c.at, &d) ? CivilAt(t, type.utc_offset) : c.civil_after + d;
  r.utc_offset = type.utc_offset;
  r.dst = type.dst;
  r.abbreviation = Abbreviation(type);
  return r;
}

time_zone::local_time_info TimeZoneInfo::ToCivil(const time_point<seconds>& tp) const {
  const std::int64_t t = tp.time_since_epoch().count();
  const std::size_t n = changes_.size();
  if (t < changes_[0].at) return FromType(types_[default_type_], t);
  if (t >= changes_[n - 1].at) {
    time_zone::local_time_info r = FromChange(changes_[n - 1], t);
    if (extended_ && r.civil.year() > last_year_) {
      // Years past the table repeat a 400-year period of it: the years
      // last_year_ - 399 .. last_year_, the same ones FromCivil looks up.
      std::int64_t shift = (r.civil.year() - last_year_ - 1) / 400 + 1;
      r = ToCivil(TP(t - shift * kSecondsPer400Years));
      // The year was estimated with the last type's offset and can be one too high near New Year.
      // If it said 2838 but the local year is still 2837, shift 2 lands in 2037, just before the
      // period, and shift 1 is used. A shift of 1 is not lowered, since shift 0 would look up t
      // itself again without end.
      if (r.civil.year() <= last_year_ - 400 && shift > 1)
        r = ToCivil(TP(t - --shift * kSecondsPer400Years));
      const civil_second& c = r.civil;
      // Only the year is moved; month and day stay valid because February 29 recurs after 400
      // years.
      r.civil = civil_second(detail::fields{c.year() + 400 * shift, static_cast<std::int8_t>(c.month()),
                                            static_cast<std::int8_t>(c.day()),
                                            static_cast<std::int8_t>(c.hour()),
                                            static_cast<std::int8_t>(c.minute()),
                                            static_cast<std::int8_t>(c.second())});
    }
    return r;
  }
  // The hint is the index of the change that ended the interval found last. It is checked against
  // the table before use, so a stale value from another thread costs only a search, and relaxed
  // ordering is enough.
  const std::size_t hint = to_civil_hint_.load(std::memory_order_relaxed);
  if (0 < hint && hint < n && changes_[hint - 1].at <= t && t < changes_[hint].at) {
    return FromChange(changes_[hint - 1], t);
  }
  const auto it = std::upper_bound(changes_.begin(), changes_.end(), t,
                                   [](std::int64_t v, const ZoneChange& c) { return v < c.at; });
  const std::size_t idx = static_cast<std::size_t>(it - changes_.begin());
  to_civil_hint_.store(idx, std::memory_order_relaxed);
  // idx is at least 1, because times before the first change were answered above.
  return FromChange(changes_[idx - 1], t);
}

// The argument must be an element of changes_ itself and not a copy, since its index is derived
// from its address.
std::int32_t TimeZoneInfo::OffsetBefore(const ZoneChange& c) const {
  const std::size_t i = static_cast<std::size_t>(&c - changes_.data());
  return types_[i == 0 ? default_type_ : changes_[i - 1].type_index].utc_offset;
}

// Resolves a civil time that a change skips or repeats, by counting from each side of it. If T
// moves 02:00 to 03:00, then 02:30 gives T - 1 + 1801 = T + 1800 with the old offset and T - 1800
// with the new. If T moves 03:00 back to 02:00, 02:30 gives T - 1800 and T + 1800.
time_zone::civil_resolution TimeZoneInfo::AtChange(time_zone::civil_resolution::civil_kind kind,
                                                   const ZoneChange& c,
                                                   const civil_second& cs) const {
  time_zone::civil_resolution r;
  r.kind = kind;
  r.with_old_offset = TP(Instant(c.at, -1, cs, c.civil_before, OffsetBefore(c)));
  r.at_transition = TP(c.at);
  r.with_new_offset = TP(Instant(c.at, 0, cs, c.civil_after, types_[c.type_index].utc_offset));
  return r;
}

time_zone::civil_resolution TimeZoneInfo::FromCivil(const civil_second& cs) const {
  const std::size_t n = changes_.size();
  // Becomes the number of changes whose civil_after is at or before cs, so the candidates are
  // changes_[tr - 1], already begun, and changes_[tr], still to come.
  std::size_t tr = 0;
  if (cs < changes_[0].civil_after) {
    tr = 0;
  } else if (cs >= changes_[n - 1].civil_after) {
    tr = n;
  } else {
    const std::size_t hint = from_civil_hint_.load(std::memory_order_relaxed);
    if (0 < hint && hint < n && changes_[hint - 1].civil_after <= cs &&
        cs < changes_[hint].civil_after) {
      tr = hint;
    } else {
      const auto it =
          std::upper_bound(changes_.begin(), changes_.end(), cs,
                           [](const civil_second& v, const ZoneChange& c) { return v < c.civil_after; });
      tr = static_cast<std::size_t>(it - changes_.begin());
      from_civil_hint_.store(tr, std::memory_order_relaxed);
    }
  }

  if (tr == 0) {
    const ZoneChange& first = changes_[0];
    if (cs <= first.civil_before) {
      const ZoneType& t = types_[default_type_];
      // Civil times earlier than the smallest instant can show are clamped to that instant.
      if (cs < t.earliest_civil) return Single(kMinTime);
      return Single(cs - CivilAt(0, t.utc_offset));
    }
    return AtChange(time_zone::civil_resolution::gap, first, cs);
  }
  if (tr == n) {
    const ZoneChange& l = changes_[n - 1];
    // The new offset has already reached cs, yet the old one also showed it before the change, so
    // it occurs twice.
    if (cs <= l.civil_before) return AtChange(time_zone::civil_resolution::overlap, l, cs);
    if (extended_ && cs.year() > last_year_) {
      const std::int64_t shift = (cs.year() - last_year_ - 1) / 400 + 1;
      const civil_second lowered(detail::fields{
          cs.year() - 400 * shift, static_cast<std::int8_t>(cs.month()),
          static_cast<std::int8_t>(cs.day()), static_cast<std::int8_t>(cs.hour()),
          static_cast<std::int8_t>(cs.minute()), static_cast<std::int8_t>(cs.second())});
      // Recurses once, as the lowered year lies between last_year_ - 399 and last_year_.
      time_zone::civil_resolution r = FromCivil(lowered);
      // From here on the product below would overflow, so all three instants are set to the
      // maximum; the kind found for the lowered time is kept.
      if (shift >= kMaxShift) {
        r.with_old_offset = r.at_transition = r.with_new_offset = TP(kMaxTime);
        return r;
      }
      const std::int64_t add = shift * kSecondsPer400Years;
      // Even when the product fits, adding it to the looked-up instant may overflow, so each of
      // the three is clamped separately.
      r.with_old_offset = TP(AddSat(r.with_old_offset.time_since_epoch().count(), add));
      r.at_transition = TP(AddSat(r.at_transition.time_since_epoch().count(), add));
      r.with_new_offset = TP(AddSat(r.with_new_offset.time_since_epoch().count(), add));
      return r;
    }
    const ZoneType& t = types_[l.type_index];
    if (cs > t.latest_civil) return Single(kMaxTime);
    return Single(Instant(l.at, 0, cs, l.civil_after, t.utc_offset));
  }
  const ZoneChange& c = changes_[tr];
  // Past the last second of the old offset but before the first of the new one, so the clock skips
  // cs.
  if (c.civil_before < cs) return AtChange(time_zone::civil_resolution::gap, c, cs);
  const ZoneChange& p = changes_[tr - 1];
  if (cs <= p.civil_before) return AtChange(time_zone::civil_resolution::overlap, p, cs);
  return Single(Instant(p.at, 0, cs, p.civil_after, types_[p.type_index].utc_offset));
}

// Transition searches.

std::size_t TimeZoneInfo::FirstChange() const {
  return (!changes_.empty() && changes_[0].at <= kSentinel) ? 1 : 0;
}

bool TimeZoneInfo::Reported(std::size_t i) const {
  // The first reportable change is compared with the default type, which also avoids reading
  // before the start of the table when its index is 0.
  const std::size_t prev = i == FirstChange() ? default_type_ : changes_[i - 1].type_index;
  return !SameZoneType(prev, changes_[i].type_index);
}

void TimeZoneInfo::Report(std::size_t i, time_zone::civil_change* out) const {
  // One second after the last old reading is what the old clock would have shown at the change
  // itself, such as 02:00 for a move to 03:00.
  out->old_civil = changes_[i].civil_before + 1;
  out->new_civil = changes_[i].civil_after;
}

bool TimeZoneInfo::NextChange(const time_point<seconds>& tp, time_zone::civil_change* out) const {
  const std::int64_t t = tp.time_since_epoch().count();
  // Finds the first change strictly after tp, so a change exactly at tp is passed over. Only
  // entries in the table are searched; the 400-year repetition is not applied.
  const auto it = std::upper_bound(changes_.begin(), changes_.end(), t,
                                   [](std::int64_t v, const ZoneChange& c) { return v < c.at; });
  std::size_t i = std::max(static_cast<std::size_t>(it - changes_.begin()), FirstChange());
  for (; i < changes_.size(); ++i) {
    if (Reported(i)) {
      Report(i, out);
      return true;
    }
  }
  return false;
}

bool TimeZoneInfo::PrevChange(const time_point<seconds>& tp, time_zone::civil_change* out) const {
  const std::int64_t t = tp.time_since_epoch().count();
  // Finds the first change at or after tp; stepping back from it gives only changes strictly
  // before tp. When none is reported, out is left untouched.
  const auto it = std::lower_bound(changes_.begin(), changes_.end(), t,
                                   [](const ZoneChange& c, std::int64_t v) { return c.at < v; });
  std::size_t i = static_cast<std::size_t>(it - changes_.begin());
  const std::size_t first = FirstChange();
  while (i > first) {
    --i;
    if (Reported(i)) {
      Report(i, out);
      return true;
    }
  }
  return false;
}

}  // namespace cctz

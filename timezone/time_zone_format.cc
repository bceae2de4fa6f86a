/*
 * Formats instants to text and parses text back, handling the common conversions and the %E
 * extensions itself and leaving the others to strftime and strptime. Formatting looks the instant
 * up once, then walks the format, collecting literal text and foreign conversions in a pending
 * piece that is flushed before each conversion of its own, which keeps the output in order.
 * Parsing walks format and input together, gathers the fields in a std::tm plus a separate 64-bit
 * year, and converts them to an instant only at the end. A null input cursor stands for failure
 * throughout the parsing half.
 */
#include <cctype>
#include <climits>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>

#include "timezone/time_zone.h"

namespace cctz {
namespace detail {
namespace {

constexpr long kFemtoPerSecond = 1000000000000000L;

constexpr std::int64_t kPow10[19] = {1,
                                     10,
                                     100,
                                     1000,
                                     10000,
                                     100000,
                                     1000000,
                                     10000000,
                                     100000000,
                                     1000000000,
                                     10000000000,
                                     100000000000,
                                     1000000000000,
                                     10000000000000,
                                     100000000000000,
                                     1000000000000000,
                                     10000000000000000,
                                     100000000000000000,
                                     1000000000000000000};

// Formatting writes its own conversions backwards into a small buffer.
constexpr int kBufSize = 3 + std::numeric_limits<std::int64_t>::digits10 + 1 + 18;

// Writes v backwards from ep and returns the start of the text; no terminator is added. width
// counts the sign, and zeros go between sign and digits: width 4 turns -5 into "-005" and 33 into
// "0033".
char* Format64(char* ep, int width, std::int64_t v) {
  bool neg = false;
  if (v < 0) {
    --width;
    neg = true;
    if (v == std::numeric_limits<std::int64_t>::min()) {
      // -(min) does not fit: emit the last digit first.
      const std::int64_t last = -(v % 10);
      v /= 10;
      *--ep = static_cast<char>('0' + last);
      --width;
    }
    v = -v;
  }
  do {
    *--ep = static_cast<char>('0' + v % 10);
    --width;
  } while (v /= 10);
  while (--width >= 0) *--ep = '0';
  if (neg) *--ep = '-';
  return ep;
}

// Writes the two lowest digits only, so v must be 0..99.
char* Format02d(char* ep, int v) {
  *--ep = static_cast<char>('0' + v % 10);
  *--ep = static_cast<char>('0' + (v / 10) % 10);
  return ep;
}

// sep: "" or ":"; parts 2 (hh mm), 3 (hh mm ss) or 0 (shortest).
char* FormatOffset(char* ep, int offset, const char* sep, int parts) {
  char sign = '+';
  if (offset < 0) {
    offset = -offset;
    sign = '-';
  }
  // -19800 becomes 19800 with sign '-', which splits into 5 hours, 30 minutes and 0 seconds:
  // "-05:30" with a ":" separator.
  const int seconds = offset % 60;
  const int minutes = (offset / 60) % 60;
  const int hours = offset / 3600;
  const std::size_t sep_len = std::strlen(sep);
  // The shortest form drops trailing zero parts: 3600 gives "+01", 19800 gives "+05:30".
  if (parts == 0) parts = seconds != 0 ? 3 : (minutes != 0 ? 2 : 1);
  if (parts == 3) {
    ep = Format02d(ep, seconds);
    ep -= sep_len;
    std::memcpy(ep, sep, sep_len);
  } else if (hours == 0 && minutes == 0 && (parts == 1 || parts == 2)) {
    // With the seconds not shown, an offset of -30 would read "-00:00"; it is written with '+'.
    // The three-part form keeps its sign: "-00:00:30".
    sign = '+';
  }
  if (parts >= 2) {
    ep = Format02d(ep, minutes);
    ep -= sep_len;
    std::memcpy(ep, sep, sep_len);
  }
  ep = Format02d(ep, hours);
  *--ep = sign;
  return ep;
}

// Appends strftime of one piece (n bytes), trying buffers of 2, 4, 8 and 16
// times its size; short pieces go through stack buffers of the 16-times size.
void FormatTM(std::string* out, const char* piece, std::size_t n, const std::tm& tm) {
  if (n == 0) return;
  constexpr std::size_t kStackPiece = 64;
  if (n < kStackPiece) {
    char fmt[kStackPiece];
    std::memcpy(fmt, piece, n);
    fmt[n] = '\0';
    char buf[kStackPiece * 16];
    // strftime returns 0 when the result is empty or does not fit; then nothing is appended and
    // buf is not read.
    out->append(buf, std::strftime(buf, n * 16, fmt, &tm));
    return;
  }
  const std::string fmt(piece, n);
  std::string buf;
  // A result of 0 can mean a buffer that is too small or a truly empty text, so the sizes are
  // bounded and the last failure appends nothing.
  for (std::size_t mult = 2; mult <= 16; mult *= 2) {
    buf.resize(n * mult);
    const std::size_t len = std::strftime(&buf[0], buf.size(), fmt.c_str(), &tm);
    if (len != 0) {
      out->append(buf.data(), len);
      return;
    }
  }
}

int ToTmYear(std::int64_t year) {
  // tm_year is an int counted from 1900, so distant years are clamped. This test comes first
  // because year - 1900 could overflow for the smallest years.
  if (year < std::int64_t{INT_MIN} + 1900) return INT_MIN;
  if (year - 1900 > INT_MAX) return INT_MAX;
  return static_cast<int>(year - 1900);
}

// How many of the 15 femtosecond digits of fs stand before its trailing zeros.
int SignificantDigits(long fs) {
  int n = 15;
  // A quarter second is 250000000000000 fs; 13 zeros are stripped and 2 is returned. For 0 the
  // count runs down to 0.
  while (n > 0 && fs % 10 == 0) {
    fs /= 10;
    --n;
  }
  return n;
}

// Digits of the fraction truncated to n places (n <= 18), zero-padded.
char* FormatFraction(char* ep, long fs, int n) {
  // fs must be below one second, so even the factor 1000 for 18 places stays within 64 bits. A
  // quarter second at 3 places is divided by 10^12 and gives 250.
  std::int64_t v = n < 15 ? fs / kPow10[15 - n] : fs * kPow10[n - 15];
  for (int i = 0; i < n; ++i) {
    *--ep = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return ep;
}

// A decimal count in the format (0..1024 accepted); null when none or larger.
const char* ParseCount(const char* p, int* n) {
  if (!std::isdigit(static_cast<unsigned char>(*p))) return nullptr;
  long v = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    v = v * 10 + (*p++ - '0');
    // Tested after each digit, so a long run of digits cannot overflow v.
    if (v > 1024) return nullptr;
  }
  *n = static_cast<int>(v);
  return p;
}

}  // namespace

void format(const std::string& format, const time_point<seconds>& tp, const femtoseconds& fs,
            const time_zone& tz, std::string* out) {
  std::string& result = *out;
  // The format must be a different string from *out, as this would empty it before it is read.
  result.clear();
  const time_zone::local_time_info al = tz.lookup(tp);
  const civil_second& cs = al.civil;
  long frac = fs.count();
  // The fraction is clamped to [0, 1 s), so it never carries into the seconds field.
  if (frac < 0) frac = 0;
  if (frac >= kFemtoPerSecond) frac = kFemtoPerSecond - 1;

  std::tm tm{};
  tm.tm_sec = cs.second();
  tm.tm_min = cs.minute();
  tm.tm_hour = cs.hour();
  tm.tm_mday = cs.day();
  tm.tm_mon = cs.month() - 1;
  tm.tm_year = ToTmYear(cs.year());
  // get_weekday counts from Monday = 0 while tm_wday counts from Sunday = 0: Monday 0 becomes 1,
  // Sunday 6 becomes 0.
  tm.tm_wday = (static_cast<int>(get_weekday(civil_day(cs))) + 1) % 7;
  // get_yearday starts at 1, tm_yday at 0.
  tm.tm_yday = get_yearday(civil_day(cs)) - 1;
  tm.tm_isdst = al.dst ? 1 : 0;
  // Plain %z and %Z are written below from the lookup result, so tm carries no zone of its own.
  tm.tm_gmtoff = 0;
  tm.tm_zone = nullptr;

  char buf[kBufSize];
  char* const bufend = buf + sizeof(buf);

  const char* const begin = format.c_str();
  // The format ends at its first NUL, even if the string is longer.
  const char* const end = begin + std::strlen(begin);
  // Text from pending up to cur has been scanned but not yet written; it goes to strftime as one
  // piece.
  const char* pending = begin;
  const char* cur = begin;
  auto flush = [&](const char* upto) {
    FormatTM(&result, pending, static_cast<std::size_t>(upto - pending), tm);
  };

  while (cur != end) {
    if (cur == pending) {
      // A run of '%' starting a piece: pairs are literal '%'.
      while (cur + 1 < end && cur[0] == '%' && cur[1] == '%') {
        result += '%';
        cur += 2;
      }
      // A lone '%' at the end of the format is copied as it is.
      if (cur + 1 == end && *cur == '%') {
        result += '%';
        ++cur;
      }
      pending = cur;
      if (cur == end) break;
    }
    while (cur != end && *cur != '%') ++cur;
    if (cur == end) break;
    if (cur + 1 == end) {
      ++cur;
      break;
    }
    // Both characters are stepped over, so that in "a%%Y" the second '%' does not start a %Y.
    if (cur[1] == '%') {  // left to strftime inside a piece
      cur += 2;
      continue;
    }
    const char* const pct = cur;
    const char* conv = cur + 1;
    // Each conversion is built backwards from the end of buf; next stays null unless one is
    // handled here.
    char* bp = bufend;
    const char* next = nullptr;  // past a handled conversion
    switch (*conv) {
      case 'Y':
        bp = Format64(bp, 0, cs.year());
        next = conv + 1;
        break;
      case 'm':
        bp = Format02d(bp, cs.month());
        next = conv + 1;
        break;
      case 'd':
      case 'e':
        bp = Format02d(bp, cs.day());
        // %e pads with a space: day 5 gives " 5", day 15 is unchanged.
        if (*conv == 'e' && *bp == '0') *bp = ' ';
        next = conv + 1;
        break;
      case 'H':
        bp = Format02d(bp, cs.hour());
        next = conv + 1;
        break;
      case 'M':
        bp = Format02d(bp, cs.minute());
        next = conv + 1;
        break;
      case 'S':
        bp = Format02d(bp, cs.second());
        next = conv + 1;
        break;
      case 'z':
        bp = FormatOffset(bp, al.utc_offset, "", 2);
        next = conv + 1;
        break;
      case 'Z':
        // The abbreviation has no fixed length, so it bypasses buf; the pending text has to go out
        // first. The continue resumes the outer loop.
        flush(pct);
        result += al.abbreviation;
        cur = pending = conv + 1;
        continue;
      case 's':
        bp = Format64(bp, 0, tp.time_since_epoch().count());
        next = conv + 1;
        break;
      case ':': {
        // conv is already at the first ':', so colons is at least 1. %:z gives hh:mm, %::z adds
        // the seconds and %:::z is the shortest form.
        int colons = 0;
        while (colons < 3 && conv[colons] == ':') ++colons;
        if (conv[colons] == 'z') {
          bp = FormatOffset(bp, al.utc_offset, ":", colons == 1 ? 2 : (colons == 2 ? 3 : 0));
          next = conv + colons + 1;
        }
        break;
      }
      case 'E': {
        const char* e = conv + 1;
        if (*e == 'z') {
          bp = FormatOffset(bp, al.utc_offset, ":", 2);
          next = e + 1;
        } else if (*e == '*' && e[1] == 'z') {
          bp = FormatOffset(bp, al.utc_offset, ":", 3);
          next = e + 2;
        } else if (*e == '*' && e[1] == 'S') {
          // At 5.25 seconds %E*S gives "05.25"; with no fraction there is no point either, just
          // "05". The parts are written last to first, as buf fills backwards.
          const int n = SignificantDigits(frac);
          if (n > 0) {
            bp = FormatFraction(bp, frac, n);
            *--bp = '.';
          }
          bp = Format02d(bp, cs.second());
          next = e + 2;
        } else if (*e == '*' && e[1] == 'f') {
          // Unlike %E*S, a zero fraction still prints one digit, "0".
          const int n = SignificantDigits(frac);
          if (n > 0)
            bp = FormatFraction(bp, frac, n);
          else
            *--bp = '0';
          next = e + 2;
        } else if (e[0] == '4' && e[1] == 'Y') {
          bp = Format64(bp, 4, cs.year());
          next = e + 2;
        } else {
          // %E<n>S and %E<n>f: at 5.25 seconds %E3S gives "05.250" and %E1f gives "2", as digits
          // are cut and not rounded.
          int n = 0;
          const char* np = ParseCount(e, &n);
          if (np != nullptr && (*np == 'S' || *np == 'f')) {
            // buf has room for 18 fraction digits, so a larger count prints 18.
            if (n > 18) n = 18;
            if (*np == 'S') {
              // %E0S prints no point, and %E0f prints nothing at all.
              if (n > 0) {
                bp = FormatFraction(bp, frac, n);
                *--bp = '.';
              }
              bp = Format02d(bp, cs.second());
            } else {
              bp = FormatFraction(bp, frac, n);
            }
            next = np + 1;
          }
        }
        break;
      }
      default:
        break;
    }
    if (next == nullptr) {  // left to strftime
      // pending stays where it was, so the conversion joins the piece that strftime will receive.
      cur = conv + 1;
      continue;
    }
    // The text before the conversion must be written before the conversion itself.
    flush(pct);
    result.append(bp, static_cast<std::size_t>(bufend - bp));
    cur = pending = next;
  }
  if (pending != end) flush(end);
}

std::string format(const std::string& format, const time_point<seconds>& tp,
                   const femtoseconds& fs, const time_zone& tz) {
  std::string result;
  result.reserve(format.size());
  // The parameter named format hides the function, hence the qualified name.
  detail::format(format, tp, fs, tz, &result);
  return result;
}

// Parsing.

namespace {

const char kFailed[] = "Failed to parse input";
const char kTrailing[] = "Illegal trailing data in input string";
const char kOutOfRange[] = "Out-of-range field";

// The cast is needed because std::isspace is undefined for negative char values.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// At most width characters (0: any) of a decimal integer with an optional
// '-' (counted in the width); "-0" and values outside [min, max] fail.
template <typename T>
const char* ParseInt(const char* dp, int width, T min, T max, T* vp) {
  // Null passes straight through, so calls can be chained without a check in between.
  if (dp == nullptr) return nullptr;
  constexpr T kMin = std::numeric_limits<T>::min();
  bool neg = false;
  if (*dp == '-') {
    neg = true;
    // A width used up by the '-' leaves no room for a digit, so it fails.
    if (width > 0 && --width == 0) return nullptr;
    ++dp;
  }
  const char* const digits = dp;
  T value = 0;  // accumulated negatively, so that the minimum fits
  while (IsDigit(*dp)) {
    const int d = *dp - '0';
    // Both tests come before the step that could overflow. For int, "2147483649" reaches
    // -2147483640, which is below kMin + 9, and fails.
    if (value < kMin / 10) return nullptr;
    value *= 10;
    if (value < kMin + d) return nullptr;
    value -= d;
    ++dp;
    // A width of 0 is never counted down and so sets no limit.
    if (width > 0 && --width == 0) break;
  }
  if (dp == digits) return nullptr;
  if (neg) {
    if (value == 0) return nullptr;  // "-0"
  } else {
    // The minimum has no positive counterpart: for int, "2147483648" is accepted only with a '-'.
    if (value == kMin) return nullptr;
    value = -value;
  }
  if (value < min || value > max) return nullptr;
  *vp = value;
  return dp;
}

// A fraction: all digits, the first 15 counted, scaled to femtoseconds.
const char* ParseFraction(const char* dp, long* fs) {
  // "25" gives v = 25 and n = 2, scaled by 10^13 to 250000000000000 fs. Digits after the 15th are
  // consumed but do not count.
  long v = 0;
  int n = 0;
  for (; IsDigit(*dp); ++dp) {
    if (n < 15) {
      v = v * 10 + (*dp - '0');
      ++n;
    }
  }
  *fs = v * static_cast<long>(kPow10[15 - n]);
  return dp;
}

// Seconds 00..60, then a '.' and fraction digits if a '.' follows (a '.'
// without a digit after it fails).
const char* ParseSeconds(const char* dp, int* sec, long* fs) {
  dp = ParseInt(dp, 2, 0, 60, sec);
  if (dp != nullptr && *dp == '.') dp = IsDigit(dp[1]) ? ParseFraction(dp + 1, fs) : nullptr;
  return dp;
}

// +hh[mm[ss]], -..., or "Z"; with colons, an optional ':' before mm and ss.
const char* ParseOffset(const char* dp, bool colons, int* offset) {
  if (dp == nullptr) return nullptr;
  if (*dp == 'Z') {
    *offset = 0;
    return dp + 1;
  }
  if (*dp != '+' && *dp != '-') return nullptr;
  const int sign = *dp == '-' ? -1 : 1;
  ++dp;
  int hours = 0;
  const char* ap = ParseInt(dp, 2, 0, 23, &hours);
  // Hours need exactly two digits, so "+5" fails.
  if (ap == nullptr || ap - dp != 2) return nullptr;
  dp = ap;
  int minutes = 0, secs = 0;
  // Minutes and seconds are optional. If they do not parse, dp stays before their ':' and the rest
  // is left for the format: "+05:3" gives 18000 and leaves ":3".
  const char* mp = (colons && *dp == ':') ? dp + 1 : dp;
  ap = ParseInt(mp, 2, 0, 59, &minutes);
  if (ap != nullptr && ap - mp == 2) {
    dp = ap;
    const char* sp = (colons && *dp == ':') ? dp + 1 : dp;
    ap = ParseInt(sp, 2, 0, 59, &secs);
    if (ap != nullptr && ap - sp == 2) {
      dp = ap;
    } else {
      // A single digit has already been stored by ParseInt although it is not consumed, so it must
      // be cleared; the same holds for the minutes below.
      secs = 0;
    }
  } else {
    minutes = 0;
  }
  *offset = sign * ((hours * 60 + minutes) * 60 + secs);
  return dp;
}

// Passes null through, because strptime must not be given a null input.
const char* ParseTM(const char* dp, const char* fmt, std::tm* tm) {
  if (dp == nullptr) return nullptr;
  return strptime(dp, fmt, tm);
}

bool Fail(std::string* err, const char* message) {
  if (err != nullptr) *err = message;
  return false;
}

}  // namespace

bool parse(const std::string& format, const std::string& input, const time_zone& tz,
           time_point<seconds>* sec, femtoseconds* fs, int* offset, std::string* err) {
  *offset = 0;
  const char* data = input.c_str();
  // Taken from the size, so a NUL inside the input stops the scan early and ends as trailing data.
  const char* const data_end = data + input.size();
  while (IsSpace(*data)) ++data;

  std::int64_t year = 1970;
  bool saw_year = false;
  std::tm tm{};
  // Fields missing from the format default to 1 January 1970 00:00:00, a Thursday: "12:30" with
  // "%H:%M" is 12:30 on that day.
  tm.tm_year = 70;
  tm.tm_mon = 0;
  tm.tm_mday = 1;
  tm.tm_wday = 4;
  tm.tm_yday = 0;
  tm.tm_isdst = 0;
  long subseconds = 0;
  bool saw_offset = false;
  bool twelve_hour = false;
  bool afternoon = false;
  bool saw_percent_s = false;
  std::int64_t percent_s = 0;

  const char* fmt = format.c_str();
  while (data != nullptr && *fmt != '\0') {
    // A run of spaces in the format matches any run in the input, including none.
    if (IsSpace(*fmt)) {
      while (IsSpace(*data)) ++data;
      while (IsSpace(*++fmt)) continue;
      continue;
    }
    if (*fmt != '%') {
      if (*data == *fmt) {
        ++data;
        ++fmt;
      } else {
        data = nullptr;
      }
      continue;
    }
    const char* const percent = fmt;
    if (*++fmt == '\0') {
      data = nullptr;
      continue;
    }
    switch (*fmt++) {
      case 'Y':
        // The year goes into its own 64-bit variable, as tm_year could not hold the whole range.
        data = ParseInt<std::int64_t>(data, 0, std::numeric_limits<std::int64_t>::min(),
                                      std::numeric_limits<std::int64_t>::max(), &year);
        if (data != nullptr) saw_year = true;
        continue;
      case 'm':
        data = ParseInt(data, 2, 1, 12, &tm.tm_mon);
        // Only a parsed month is shifted to 0..11; after a failure the value no longer matters.
        if (data != nullptr) tm.tm_mon -= 1;
        continue;
      case 'd':
      case 'e':
        data = ParseInt(data, 2, 1, 31, &tm.tm_mday);
        continue;
      case 'H':
        data = ParseInt(data, 2, 0, 23, &tm.tm_hour);
        // A 24-hour field cancels an earlier 12-hour one, so that %p does not shift it.
        twelve_hour = false;
        continue;
      case 'M':
        data = ParseInt(data, 2, 0, 59, &tm.tm_min);
        continue;
      case 'S':
        data = ParseInt(data, 2, 0, 60, &tm.tm_sec);
        continue;
      case 'I':
      case 'l':
      case 'r':
        // Only the flag is set here; strptime reads the field, and the shift for the afternoon
        // waits until the whole format is done.
        twelve_hour = true;
        break;
      case 'R':
      case 'T':
      case 'X':
      case 'c':
        twelve_hour = false;
        break;
      case 'z': {
        int off = 0;
        data = ParseOffset(data, false, &off);
        if (data != nullptr) {
          *offset = off;
          saw_offset = true;
        }
        continue;
      }
      case 'Z': {
        // The zone name is skipped, not interpreted: any word up to the next space will do, but it
        // must not be empty.
        const char* zp = data;
        while (*data != '\0' && !IsSpace(*data)) ++data;
        if (data == zp) data = nullptr;
        continue;
      }
      case 's':
        data = ParseInt<std::int64_t>(data, 0, std::numeric_limits<std::int64_t>::min(),
                                      std::numeric_limits<std::int64_t>::max(), &percent_s);
        if (data != nullptr) saw_percent_s = true;
        continue;
      case ':': {
        // fmt is just past the first ':'. One, two or three colons before 'z' are read alike;
        // other forms go on to strptime.
        const char* zp = fmt;
        if (*zp == 'z' || (zp[0] == ':' && zp[1] == 'z') ||
            (zp[0] == ':' && zp[1] == ':' && zp[2] == 'z')) {
          while (*fmt == ':') ++fmt;
          ++fmt;  // 'z'
          int off = 0;
          data = ParseOffset(data, true, &off);
          if (data != nullptr) {
            *offset = off;
            saw_offset = true;
          }
          continue;
        }
        break;
      }
      case '%':
        data = (*data == '%') ? data + 1 : nullptr;
        continue;
      case 'E':
        // Both accept "Z", "+0530" and "+05:30", since the colons are optional on input.
        if (*fmt == 'z' || (fmt[0] == '*' && fmt[1] == 'z')) {
          fmt += (*fmt == 'z') ? 1 : 2;
          int off = 0;
          data = ParseOffset(data, true, &off);
          if (data != nullptr) {
            *offset = off;
            saw_offset = true;
          }
          continue;
        }
        if (fmt[0] == '*' && fmt[1] == 'S') {
          fmt += 2;
          data = ParseSeconds(data, &tm.tm_sec, &subseconds);
          continue;
        }
        if (fmt[0] == '*' && fmt[1] == 'f') {
          fmt += 2;
          // No digit here is not an error; the fraction then keeps its earlier value.
          if (IsDigit(*data)) data = ParseFraction(data, &subseconds);
          continue;
        }
        if (fmt[0] == '4' && fmt[1] == 'Y') {
          fmt += 2;
          const char* bp = data;
          data = ParseInt<std::int64_t>(data, 4, -999, 9999, &year);
          if (data != nullptr) {
            // Exactly four characters are required, sign included: "0033" and "-005" pass, "33"
            // fails.
            if (data - bp == 4)
              saw_year = true;
            else
              data = nullptr;
          }
          continue;
        }
        if (IsDigit(*fmt)) {
          int n = 0;
          // The count only has to be valid; it does not limit how many fraction digits are read.
          const char* np = ParseCount(fmt, &n);
          if (np != nullptr && *np == 'S') {
            fmt = np + 1;
            data = ParseSeconds(data, &tm.tm_sec, &subseconds);
            continue;
          }
          if (np != nullptr && *np == 'f') {
            fmt = np + 1;
            if (IsDigit(*data)) data = ParseFraction(data, &subseconds);
            continue;
          }
        }
        if (*fmt == 'c' || *fmt == 'X') twelve_hour = false;
        // The modified character belongs to the text handed to strptime; the test keeps fmt from
        // passing the end of the format.
        if (*fmt != '\0') ++fmt;
        break;
      case 'O':
        if (*fmt == 'H') twelve_hour = false;
        if (*fmt == 'I') twelve_hour = true;
        if (*fmt != '\0') ++fmt;
        break;
      default:
        break;
    }

    // Everything else goes to strptime.
    const std::string spec(percent, fmt);
    const char* const before = data;
    data = ParseTM(data, spec.c_str(), &tm);
    if (data != nullptr && spec == "%p") {
      // Reading the matched text again behind a "1" shows which half of the day it names: "1PM"
      // gives hour 13, "1AM" gives 1. Keeping that as a flag lets %p stand before or after %I.
      std::string test = "1";
      test.append(before, data);
      std::tm tmp{};
      ParseTM(test.c_str(), "%I%p", &tmp);
      afternoon = (tmp.tm_hour == 13);
    }
  }

  // 3 PM becomes 15. The limit keeps hours that strptime has already converted, as with %r, from
  // being shifted twice.
  if (twelve_hour && afternoon && tm.tm_hour < 12) tm.tm_hour += 12;

  if (data == nullptr) return Fail(err, kFailed);
  while (IsSpace(*data)) ++data;
  if (data != data_end) return Fail(err, kTrailing);

  // %s fixes the instant alone: the other fields, the offset and tz have no effect on it, and the
  // fraction is 0.
  if (saw_percent_s) {
    *sec = time_point<seconds>(seconds(percent_s));
    *fs = femtoseconds(0);
    return true;
  }

  // An offset in the text takes the place of tz: the fields are moved to UTC below and looked up
  // there.
  const time_zone zone = saw_offset ? utc_time_zone() : tz;

  std::int64_t extra = 0;
  // Second 60 is held as 59 plus one second added after the field check. Otherwise 31 December
  // 23:59:60 would roll into the next day and fail that check.
  if (tm.tm_sec == 60) {
    tm.tm_sec = 59;
    extra = 1;
    subseconds = 0;
  }

  // Without %Y or %E4Y the year is the one strptime stored, for instance through %y, or the
  // default 1970.
  if (!saw_year) year = std::int64_t{tm.tm_year} + 1900;
  const civil_second cs(year, std::int64_t{tm.tm_mon} + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                        tm.tm_sec);
  // civil_second normalises its fields, so 31 April turns into 1 May; the mismatch reveals the
  // invalid date.
  if (cs.month() != tm.tm_mon + 1 || cs.day() != tm.tm_mday) return Fail(err, kOutOfRange);

  // 12:00 at +0530 gives a delta of -19800, which is 06:30 UTC.
  const std::int64_t delta = extra - (saw_offset ? *offset : 0);
  // The distance to the limit is compared before adding, so the shift cannot leave the range of
  // civil_second.
  if (delta > 0 && civil_second::max() - cs < delta) return Fail(err, kOutOfRange);
  if (delta < 0 && cs - civil_second::min() < -delta) return Fail(err, kOutOfRange);
  const civil_second shifted = cs + delta;

  const time_point<seconds> tp = zone.lookup(shifted).with_old_offset;
  const std::int64_t t = tp.time_since_epoch().count();
  if (t == std::numeric_limits<std::int64_t>::max() &&
      shifted > zone.lookup(tp).civil)
    return Fail(err, kOutOfRange);
  if (t == std::numeric_limits<std::int64_t>::min() &&
      shifted < zone.lookup(tp).civil)
    return Fail(err, kOutOfRange);

  *sec = tp;
  *fs = femtoseconds(subseconds);
  return true;
}

}  // namespace detail
}  // namespace cctz

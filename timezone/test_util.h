// Test-only helpers of the time-zone tests: the system's reference tools
// (python3, zdump, zic) run through testing/shell.h, scratch directories of
// testing/scratch_dir.h. Not part of kivtz.
#ifndef KIV_TIMEZONE_TEST_UTIL_H_
#define KIV_TIMEZONE_TEST_UTIL_H_

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/scratch_dir.h"
#include "testing/shell.h"
#include "timezone/civil_time.h"

namespace kivtz_test {

using kiv::testing::CommandOutput;
using kiv::testing::Lines;
using kiv::testing::PythonOutput;
using kiv::testing::ScratchDir;
using kiv::testing::WriteFile;

// Sets or unsets an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = getenv(name);
    if (old != nullptr) {
      had_ = true;
      old_ = old;
    }
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_.c_str(), old_.c_str(), 1);
    else
      unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

// One line of zdump -v: the instant and its local view.
struct ZdumpLine {
  std::int64_t t;
  cctz::civil_second local;
  std::string abbr;
  bool dst;
  int offset;
};

inline int Month(const std::string& m) {
  static const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int i = 0; i < 12; ++i)
    if (m == names[i]) return i + 1;
  return 0;
}

inline cctz::civil_second ParseCivil(std::istringstream& in) {
  std::string wday, mon, hms;
  std::int64_t day = 0, year = 0;
  in >> wday >> mon >> day >> hms >> year;
  const int h = std::stoi(hms.substr(0, 2)), m = std::stoi(hms.substr(3, 2)),
            s = std::stoi(hms.substr(6, 2));
  return cctz::civil_second(year, Month(mon), day, h, m, s);
}

// zdump -v of a zone (name or path) over [lo, hi) years, NULL lines dropped.
inline std::vector<ZdumpLine> Zdump(const std::string& zone, int lo, int hi) {
  std::vector<ZdumpLine> out;
  const std::string text =
      CommandOutput("zdump -v -c " + std::to_string(lo) + "," + std::to_string(hi) + " " + zone);
  for (const std::string& line : Lines(text)) {
    if (line.find("NULL") != std::string::npos) continue;
    std::istringstream in(line.substr(zone.size()));
    ZdumpLine z;
    const cctz::civil_second ut = ParseCivil(in);
    std::string word;
    in >> word >> word;  // UT =
    z.local = ParseCivil(in);
    std::string isdst, gmtoff;
    in >> z.abbr >> isdst >> gmtoff;
    z.t = ut - cctz::civil_second();
    z.dst = isdst == "isdst=1";
    z.offset = std::stoi(gmtoff.substr(7));
    out.push_back(z);
  }
  return out;
}

}  // namespace kivtz_test

#endif  // KIV_TIMEZONE_TEST_UTIL_H_

// kiv_lookup_remove: unlinks the shared-memory object of a lookup table
// (KIV_LOOKUP_PREFIX + table name). Processes that mapped it keep their
// mapping. An empty table name is refused also with a prefix set, so the
// object the prefix alone names is never removed.
#include <sys/mman.h>

#include <string>

#include "common/records/table.h"
#include "common/runtime/errors.h"
#include "components/skeleton/component.h"

namespace {

class LookupRemove : public kiv::Component {
 public:
  LookupRemove() : Component("kiv_lookup_remove", ":", 0) { writesStandardOutput = false; }

  int Main(int argc, char** argv) {
    return Guard([&] {
      if (!ParseOptions(argc, argv)) return kiv::kFailureStatus;
      if (positional.empty() || positional.front().empty())
        return FailText("Unspecified lookup name."), kiv::kFailureStatus;
      const std::string name = kiv::table::shared_name_prefix() + positional.front();
      positional.pop_front();
      IgnorePositional();
      if (::shm_unlink(name.c_str()) != 0)
        return FailText("Can't unlink shared memory object: '" + name + "'."), kiv::kFailureStatus;
      kiv::g_Logger->Log(kiv::SUCC, std::string());
      return 0;
    });
  }
};

}  // namespace

int main(int argc, char** argv) {
  LookupRemove component;
  return component.Main(argc, argv);
}

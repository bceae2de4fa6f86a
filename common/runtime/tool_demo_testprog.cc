// A minimal kiv::Tool for the process tests of boot, logging and the tool
// framework. Arguments: [records] [flags...] where the flags are
// --prerun-fail (preRun gives 20), --run-fail (run gives 20), --no-stats (no
// statistics), --show-defaults (INFO lines with field-type defaults and
// options), --boot-twice (a second Boot before the run), and exceptions that
// no code of the program catches: --throw (a std::runtime_error from run),
// --throw-other (an int from run), --throw-in-main (after the tool's run,
// outside it), --throw-before-boot (before the tool exists), --throw-in-thread.
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/runtime/errors.h"
#include "common/runtime/object_cache.h"
#include "common/runtime/boot.h"
#include "common/runtime/logger.h"
#include "common/runtime/tool.h"
#include "common/runtime/xml_base.h"
#include "common/runtime/type_traits_options.h"

namespace {

bool hasFlag(int argc, char** argv, const char* flag) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], flag) == 0) return true;
  return false;
}

class DemoTool : public kiv::Tool {
 public:
  DemoTool(int argc, char** argv) : kiv::Tool("tool_demo", argc, argv) {}

 protected:
  int preRun(int argc, char** argv) override {
    return hasFlag(argc, argv, "--prerun-fail") ? kiv::kFailureStatus : 0;
  }

  int run() override {
    if (hasFlag(_argc, _argv, "--boot-twice")) kiv::Boot("tool_demo");
    if (hasFlag(_argc, _argv, "--show-defaults")) showDefaults();
    if (hasFlag(_argc, _argv, "--denormals")) {
      volatile double tiny = 1e-300;
      tiny = tiny * 1e-10;
      kiv::g_Logger->Info("denormals", tiny == 0.0 ? "flushed" : "kept");
    }
    if (hasFlag(_argc, _argv, "--throw")) throw std::runtime_error("Demo exception: 100% 's'.");
    if (hasFlag(_argc, _argv, "--throw-other")) throw 7;
    if (hasFlag(_argc, _argv, "--throw-in-thread"))
      std::thread([] { throw std::out_of_range("Demo exception in a thread."); }).join();
    if (hasFlag(_argc, _argv, "--run-fail")) {
      kiv::g_Logger->Log(kiv::FAIL, "Demo failure: '%s'.", "run");
      return kiv::kFailureStatus;
    }
    const unsigned long records = _argc > 1 && _argv[1][0] != '-' ? std::strtoul(_argv[1], nullptr, 10) : 3;
    kiv::IntervalStats* stats = hasFlag(_argc, _argv, "--no-stats") ? nullptr : initOutputStats();
    while (_outputRecords < records) {
      ++_outputRecords;
      if (stats != nullptr) stats->Tick();
    }
    return 0;
  }

 private:
  void showDefaults() const {
    const kiv::TypeTraitsOptions& o = *kiv::g_TypeTraitsOptions;
    const auto sep = [](const std::optional<kiv::Separator>& s) {
      return s ? std::to_string(static_cast<int>(static_cast<unsigned char>(s->chars[0]))) : std::string("none");
    };
    kiv::g_Logger->Info("field separator", sep(o.fieldSeparator));
    kiv::g_Logger->Info("decimal precision", std::to_string(o.decimalPrecision));
    kiv::g_Logger->Info("date pattern", o.datePattern);
    kiv::g_Logger->Info("partitions", std::to_string(std::get<kiv::PARTITIONS>(*kiv::g_Options)));
    kiv::g_Logger->Info("fail records", std::to_string(std::get<kiv::DEBUG_FAIL_RECORDS_NUMBER>(*kiv::g_Options)));
    kiv::g_Logger->Info("temporary files path", std::get<kiv::TEMPORARY_FILES_PATH>(*kiv::g_Options));
    kiv::g_Logger->Info("xml tags", kiv::XmlBase::_documentTag + "," + kiv::XmlBase::_recordTag + "," +
                                        kiv::XmlBase::_vectorElementTag);
    kiv::g_Logger->Info("object cache", kiv::g_ObjectCache != nullptr ? "yes" : "no");
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (hasFlag(argc, argv, "--throw-before-boot"))
    throw std::logic_error("Demo exception before boot.");
  DemoTool tool(argc, argv);
  const int status = tool.Start();
  if (hasFlag(argc, argv, "--throw-in-main")) throw std::length_error("Demo exception in main.");
  return status;
}

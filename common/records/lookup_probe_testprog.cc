// lookup_probe [-a] shm NAME FLAGS DEF KEY...
// lookup_probe [-a] file DATA KEYLIST FLAGS DEF KEY...
// One lookup in a kiv::table attached to shared memory (shm) or loaded from a
// data file (file): lookup_begin (all matches with -a), then per KEY one
// accept: i:N lookup_accept(long), u:N lookup_accept(unsigned long), s:TEXT
// lookup_accept(std::string), null lookup_accept(nullptr), ri:N / rs:TEXT
// lookup_range_accept of a long / a string. Prints each match's stored
// top-level fields through PrintObject of DEF's field types (one line per
// match); nothing without a match. An exception is a FAIL line and status 20.
// Test helper.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "common/definitions/definitions.h"
#include "common/records/table.h"
#include "common/runtime/boot.h"
#include "common/runtime/errors.h"
#include "common/runtime/logger.h"

namespace kiv {
namespace {

int Usage() {
  g_Logger->Log(FAIL,
                "usage: lookup_probe [-a] shm NAME FLAGS DEF KEY... | "
                "lookup_probe [-a] file DATA KEYLIST FLAGS DEF KEY...");
  return kFailureStatus;
}

void Accept(table& t, const std::string& key) {
  const size_t colon = key.find(':');
  const std::string kind = key.substr(0, colon);
  const std::string text = colon == std::string::npos ? "" : key.substr(colon + 1);
  if (kind == "i")
    t.lookup_accept(std::strtol(text.c_str(), nullptr, 10));
  else if (kind == "u")
    t.lookup_accept(std::strtoul(text.c_str(), nullptr, 10));
  else if (kind == "s")
    t.lookup_accept(text);
  else if (kind == "null")
    t.lookup_accept(nullptr);
  else if (kind == "ri")
    t.lookup_range_accept(std::strtol(text.c_str(), nullptr, 10));
  else if (kind == "rs")
    t.lookup_range_accept(text);
  else
    throw std::runtime_error("unknown key form: " + key);
}

int Run(int argc, char** argv) {
  Boot("lookup_probe");
  int arg = 1;
  const bool all = arg < argc && std::strcmp(argv[arg], "-a") == 0;
  if (all) ++arg;
  if (arg >= argc) return Usage();
  const std::string mode = argv[arg++];
  const int fixed = mode == "shm" ? 3 : mode == "file" ? 4 : 0;
  if (fixed == 0 || argc - arg < fixed) return Usage();
  std::unique_ptr<table> t;
  const std::string defPath = argv[arg + fixed - 1];
  const auto flags = static_cast<unsigned char>(std::atoi(argv[arg + fixed - 2]));
  if (mode == "shm")
    t = std::make_unique<table>(argv[arg], flags);
  else
    t = std::make_unique<table>(defPath, argv[arg + 1], argv[arg], flags);
  arg += fixed;
  TypeTraitsCollection def;
  if (auto error = LoadAndParseFields(defPath, def)) throw std::runtime_error(*error);
  for (auto& f : def) f->Prepare();

  t->lookup_begin(all);
  for (; arg < argc; ++arg) Accept(*t, argv[arg]);
  std::vector<size_t> stored;
  for (size_t i = 0; i < def.size(); ++i)
    if (def[i]->IsKeyCandidate() || def[i]->IsTableLookupCandidate()) stored.push_back(i);
  const uint64_t matches = all ? t->index_all_end().size() : (t->index_end() ? 1 : 0);
  std::vector<const void*> values(stored.size());
  for (size_t k = 0; k < stored.size(); ++k) values[k] = t->lookup_end(stored[k]);
  for (uint64_t m = 0; m < matches; ++m) {
    for (size_t k = 0; k < stored.size(); ++k) {
      const void* object =
          all ? (*static_cast<const std::vector<void*>*>(values[k]))[m] : values[k];
      def[stored[k]]->PrintObject(stdout, object);
    }
  }
  return std::fflush(stdout) == 0 ? 0 : kFailureStatus;
}

}  // namespace
}  // namespace kiv

int main(int argc, char** argv) {
  try {
    return kiv::Run(argc, argv);
  } catch (const std::exception& e) {
    kiv::g_Logger->Log(kiv::FAIL, e.what());
    return kiv::kFailureStatus;
  }
}

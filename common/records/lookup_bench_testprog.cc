// lookup_bench shm NAME N COUNT | file DEF DATA N COUNT | map DATA N COUNT
// Benchmark driver: opens a lookup table of records "id|name|amount" with
// ids 0..N-1 (attached from shared memory, loaded from the text data file
// by kiv::table, or read into a std::unordered_map), then looks up COUNT
// pseudo-random ids, reading name and amount of each match. Prints
// "open_seconds lookups_per_second checksum". Test helper.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>

#include "common/runtime/errors.h"
#include "common/runtime/object_cache.h"
#include "common/records/table.h"
#include "common/runtime/boot.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// The same key sequence for every mode.
struct Keys {
  explicit Keys(unsigned long n) : n_(n) {}
  long Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<long>((state_ >> 17) % n_);
  }
  unsigned long n_;
  unsigned long long state_ = 20;
};

struct Value {
  std::string name;
  double amount;
};

int Table(std::unique_ptr<kiv::table> (*open)(char**), char** args, unsigned long n,
          unsigned long count) {
  const Clock::time_point start = Clock::now();
  std::unique_ptr<kiv::table> t = open(args);
  const double openSeconds = Seconds(start);
  Keys keys(n);
  double sum = 0;
  const Clock::time_point run = Clock::now();
  for (unsigned long i = 0; i < count; ++i) {
    t->lookup_begin(false);
    t->lookup_accept(keys.Next());
    const auto* name = static_cast<const std::string*>(t->lookup_end(1));
    const auto* amount = static_cast<const double*>(t->lookup_end(2));
    if (name != nullptr && amount != nullptr) sum += *amount + static_cast<double>(name->size());
    if (i % 1024 == 1023) kiv::g_ObjectCache->Recycle();
  }
  std::printf("%.3f %.0f %.1f\n", openSeconds, static_cast<double>(count) / Seconds(run), sum);
  return 0;
}

int Map(const char* path, unsigned long n, unsigned long count) {
  const Clock::time_point start = Clock::now();
  std::unordered_map<long, Value> map;
  map.reserve(n);
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const size_t a = line.find('|');
    const size_t b = line.find('|', a + 1);
    map.emplace(std::strtol(line.c_str(), nullptr, 10),
                Value{line.substr(a + 1, b - a - 1), std::strtod(line.c_str() + b + 1, nullptr)});
  }
  const double openSeconds = Seconds(start);
  Keys keys(n);
  double sum = 0;
  const Clock::time_point run = Clock::now();
  for (unsigned long i = 0; i < count; ++i) {
    auto it = map.find(keys.Next());
    if (it != map.end()) sum += it->second.amount + static_cast<double>(it->second.name.size());
  }
  std::printf("%.3f %.0f %.1f\n", openSeconds, static_cast<double>(count) / Seconds(run), sum);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  kiv::Boot("lookup_bench");
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "shm" && argc == 5)
      return Table([](char** a) { return std::make_unique<kiv::table>(a[0], 0); }, argv + 2,
                   std::stoul(argv[3]), std::stoul(argv[4]));
    if (mode == "file" && argc == 6)
      return Table([](char** a) { return std::make_unique<kiv::table>(a[0], "id", a[1], 1); },
                   argv + 2, std::stoul(argv[4]), std::stoul(argv[5]));
    if (mode == "map" && argc == 5) return Map(argv[2], std::stoul(argv[3]), std::stoul(argv[4]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return kiv::kFailureStatus;
  }
  std::fprintf(stderr,
               "usage: lookup_bench shm NAME N COUNT | file DEF DATA N COUNT | map DATA N COUNT\n");
  return kiv::kFailureStatus;
}

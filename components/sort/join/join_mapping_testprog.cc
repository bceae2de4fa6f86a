// A mapping program for the join tests, linked as a user links one. Records:
// left and right (k, v), output (k, l, r). JOIN_MAP selects what Map does:
//   copy (default)  k from either side, l and r the two values (NULL when
//                   that side is missing);
//   stop            copy, and on the second pair throws terminate with
//                   JOIN_CODE and the text "stopped at <k>";
//   route           copy, then routes by JOIN_FD, JOIN_PATH/JOIN_MODE,
//                   JOIN_LEFT_FD/JOIN_LEFT_PATH (unmatched left records only,
//                   output record nowhere), JOIN_WRITE_FD, JOIN_WRITE_PATH,
//                   JOIN_LOG_PATH (the text "log <k>\n");
//   null            leaves the output k NULL;
//   throw           throws std::runtime_error("mapping failed") at once;
//   throw-int       throws an int;
//   init            Init throws std::runtime_error("init failed").
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "kiv/mapping.h"

namespace {

struct Input {
  std::string* k;
  std::string* v;
};
struct Output {
  std::string* k;
  std::string* l;
  std::string* r;
};

const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// JOIN_MAP, read once by Init.
std::string g_mode;

bool Is(const char* mode) { return g_mode == mode; }

kiv::open_mode Mode(const char* name) { return static_cast<kiv::open_mode>(std::atoi(Env(name))); }

unsigned long g_pairs = 0;

}  // namespace

const std::uint64_t kiv::Mapping::LEFT_RECORD_SIZE = sizeof(Input);
const std::uint64_t kiv::Mapping::RIGHT_RECORD_SIZE = sizeof(Input);
const std::uint64_t kiv::Mapping::OUTPUT_RECORD_SIZE = sizeof(Output);

void kiv::MappingPrivate::Init(void*, void*, void*, const SlotPairs&, const SlotPairs&,
                               const SlotPairs&, const SlotPairs&) {
  g_mode = Env("JOIN_MAP");
  if (Is("init")) throw std::runtime_error("init failed");
}

template <>
void kiv::Mapping::Map<void, void, void>(void* left, void* right, void* output) {
  auto* l = static_cast<Input*>(left);
  auto* r = static_cast<Input*>(right);
  auto* o = static_cast<Output*>(output);
  ++g_pairs;
  if (g_mode.empty()) {
    o->k = l != nullptr ? l->k : r->k;
    o->l = l != nullptr ? l->v : nullptr;
    o->r = r != nullptr ? r->v : nullptr;
    return;
  }
  if (Is("throw")) throw std::runtime_error("mapping failed");
  if (Is("throw-int")) throw 7;
  o->k = l != nullptr ? l->k : r->k;
  o->l = l != nullptr ? l->v : nullptr;
  o->r = r != nullptr ? r->v : nullptr;
  if (Is("null")) o->k = nullptr;
  if (Is("stop") && g_pairs == 2)
    throw kiv::__detail::terminate("stopped at " + *o->k,
                                   static_cast<std::uint8_t>(std::atoi(Env("JOIN_CODE"))));
  if (!Is("route")) return;
  if (*Env("JOIN_FD") != '\0') _fd = std::atoi(Env("JOIN_FD"));
  if (*Env("JOIN_PATH") != '\0') {
    _fd = -1;
    _path = Env("JOIN_PATH");
    _mode = Mode("JOIN_MODE");
  }
  if (r == nullptr && (*Env("JOIN_LEFT_FD") != '\0' || *Env("JOIN_LEFT_PATH") != '\0')) {
    _fd = -1;
    if (*Env("JOIN_LEFT_FD") != '\0') _leftFD = std::atoi(Env("JOIN_LEFT_FD"));
    _leftPath = Env("JOIN_LEFT_PATH");
    _leftMode = Mode("JOIN_MODE");
  }
  if (*Env("JOIN_WRITE_FD") != '\0') _writeFD(std::atoi(Env("JOIN_WRITE_FD")));
  if (*Env("JOIN_WRITE_PATH") != '\0') _writePath(Env("JOIN_WRITE_PATH"), Mode("JOIN_MODE"));
  if (*Env("JOIN_LOG_PATH") != '\0')
    _logPath(Env("JOIN_LOG_PATH"), "log " + *o->k + "\n", Mode("JOIN_MODE"));
}

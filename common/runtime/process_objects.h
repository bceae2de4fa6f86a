// At-exit deletion of the four process-wide objects.
//
// Every deliverable (libkivcommon and each program) calls
// kiv::internal::RegisterProcessObjects from its static initialiser. The
// globals and their guard flags are inline variables, so all deliverables of a
// process share one instance of each; the first call registers the deleters
// (kiv::g_Options, kiv::g_ObjectCache, kiv::g_Logger, kiv::g_TypeTraitsOptions,
// in this order, so they run in the reverse order at exit) and later calls do
// nothing. Runs during start-up on the main thread; no lock.
#pragma once

#include <cstdlib>
#include <utility>

#include "common/runtime/object_cache.h"
#include "common/runtime/boot.h"
#include "common/runtime/logger.h"
#include "common/runtime/type_traits_options.h"

namespace kiv::internal {

inline bool g_OptionsAtExit = false;
inline bool g_ObjectCacheAtExit = false;
inline bool g_LoggerAtExit = false;
inline bool g_TypeTraitsOptionsAtExit = false;

inline void DeleteOptionsAtExit() { delete std::exchange(g_Options, nullptr); }
inline void DeleteObjectCacheAtExit() { delete std::exchange(g_ObjectCache, nullptr); }
inline void DeleteLoggerAtExit() { delete std::exchange(g_Logger, nullptr); }
inline void DeleteTypeTraitsOptionsAtExit() { delete std::exchange(g_TypeTraitsOptions, nullptr); }

inline void RegisterProcessObjects() {
  if (!g_OptionsAtExit) {
    g_OptionsAtExit = true;
    std::atexit(DeleteOptionsAtExit);
  }
  if (!g_ObjectCacheAtExit) {
    g_ObjectCacheAtExit = true;
    std::atexit(DeleteObjectCacheAtExit);
  }
  if (!g_LoggerAtExit) {
    g_LoggerAtExit = true;
    std::atexit(DeleteLoggerAtExit);
  }
  if (!g_TypeTraitsOptionsAtExit) {
    g_TypeTraitsOptionsAtExit = true;
    std::atexit(DeleteTypeTraitsOptionsAtExit);
  }
}

}  // namespace kiv::internal

// Counts the calls of operator new while a test asks for it: the replacement
// operators themselves are defined here, so this header goes into exactly one
// source file of a test binary (the binary then counts all its allocations).
//
//   g_newCalls = 0;
//   g_countNew = true;
//   ... the stretch that must not allocate ...
//   g_countNew = false;
//   EXPECT_EQ(g_newCalls.load(), 0u);
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

inline std::atomic<bool> g_countNew{false};
inline std::atomic<unsigned long> g_newCalls{0};

void* operator new(std::size_t n) {
  if (g_countNew.load(std::memory_order_relaxed)) g_newCalls.fetch_add(1);
  if (void* p = std::malloc(n != 0 ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

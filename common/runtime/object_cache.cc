/*
 * Hands out pooled objects by advancing a per-pool counter, and Recycle rewinds those counters
 * without touching the objects. Typed pools sit in a vector indexed by slot number; pointer arrays
 * sit in a map keyed by length.
 */
#include "common/runtime/object_cache.h"

#include <atomic>

namespace kiv {

namespace internal {

std::size_t NextObjectCacheSlot() {
  static std::atomic<std::size_t> next{0};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace internal

ObjectCache::~ObjectCache() = default;

internal::ObjectPoolBase& ObjectCache::addPool(std::size_t slot,
                                               std::unique_ptr<internal::ObjectPoolBase> pool) {
  // Slots are numbered across all types, so a cache can skip some. Using slot 5 first in an empty
  // cache makes six entries, five of them null, which Recycle must step over.
  if (slot >= _pools.size()) _pools.resize(slot + 1);
  _pools[slot] = std::move(pool);
  return *_pools[slot];
}

std::vector<void*>* ObjectCache::GetVector(unsigned long n) {
  std::vector<void*>* vector = Get<std::vector<void*>, false>();
  vector->resize(n, nullptr);
  return vector;
}

void** ObjectCache::GetStruct(unsigned long n, bool zero) {
  StructPool& pool = _structPools[n];
  void** array;
  if (pool.next < pool.arrays.size()) {
    array = pool.arrays[pool.next].get();
  } else {
    pool.arrays.emplace_back(new void*[n]());  // a new array starts all null
    array = pool.arrays.back().get();
  }
  ++pool.next;
  if (zero)
    for (unsigned long i = 0; i < n; ++i) array[i] = nullptr;
  return array;
}

void ObjectCache::Recycle() {
  for (auto& pool : _pools)
    if (pool) pool->next = 0;
  for (auto& [n, pool] : _structPools) pool.next = 0;
}

}  // namespace kiv

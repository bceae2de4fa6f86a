// kiv::ObjectCache: per-type pools of value objects, handed out one by one and
// taken back all at once by Recycle.
//
// The cache owns every object it creates; they live until the cache is
// destroyed. A pointer handed out stays usable only until the next Recycle,
// after which the same objects are handed out again in the same order, as
// their last user left them. One pool per object type T (any default-
// constructible type), one pool of std::vector<void*> for GetVector, and one
// pool of void* arrays per member count for GetStruct. No locks: one thread
// uses a cache at a time. kiv::g_ObjectCache is the process-wide instance,
// owned by kiv::Boot.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

namespace kiv {
namespace internal {

// One slot number per object type, the same in every deliverable of a process.
std::size_t NextObjectCacheSlot();

template <typename T>
std::size_t ObjectCacheSlot() {
  static const std::size_t slot = NextObjectCacheSlot();
  return slot;
}

struct ObjectPoolBase {
  virtual ~ObjectPoolBase() = default;
  std::size_t next = 0;
};

template <typename T>
struct ObjectPool final : ObjectPoolBase {
  std::vector<T*> objects;
  ~ObjectPool() override {
    for (T* p : objects) delete p;
  }
};

// Gives an object its reset value: strings are emptied keeping their capacity
// (a bogus ICU string becomes an ordinary empty one), anything else gets T{}.
template <typename T>
void ResetPooledObject(T& object) {
  if constexpr (requires { object.clear(); })
    object.clear();
  else if constexpr (requires { object.remove(); })
    object.remove();
  else
    object = T{};
}

}  // namespace internal

class ObjectCache {
 public:
  ObjectCache() = default;
  ~ObjectCache();
  ObjectCache(const ObjectCache&) = delete;
  ObjectCache& operator=(const ObjectCache&) = delete;

  // The next object of T's pool: as its last user left it, or, with reset,
  // holding T's reset value. A new object is default-constructed.
  template <typename T, bool reset = false>
  T* Get() {
    auto& pool = poolOf<T>();
    T* object;
    if (pool.next < pool.objects.size()) {
      object = pool.objects[pool.next];
      if constexpr (reset) internal::ResetPooledObject(*object);
    } else {
      pool.objects.reserve(pool.objects.size() + 1);
      object = new T();
      pool.objects.push_back(object);
    }
    ++pool.next;
    return object;
  }

  // The next element-pointer vector, cut or padded with null pointers to n.
  std::vector<void*>* GetVector(unsigned long n);

  // The next array of n member pointers of the pool for n: a new array holds
  // null pointers, a recycled one those it was left with; all null with zero.
  void** GetStruct(unsigned long n, bool zero = false);

  // Makes every pooled object available again; nothing is freed or reset.
  void Recycle();

 private:
  struct StructPool {
    std::size_t next = 0;
    std::vector<std::unique_ptr<void*[]>> arrays;
  };

  template <typename T>
  internal::ObjectPool<T>& poolOf() {
    const std::size_t slot = internal::ObjectCacheSlot<T>();
    if (slot >= _pools.size() || !_pools[slot]) [[unlikely]]
      return static_cast<internal::ObjectPool<T>&>(
          addPool(slot, std::make_unique<internal::ObjectPool<T>>()));
    return static_cast<internal::ObjectPool<T>&>(*_pools[slot]);
  }

  internal::ObjectPoolBase& addPool(std::size_t slot,
                                    std::unique_ptr<internal::ObjectPoolBase> pool);

  std::vector<std::unique_ptr<internal::ObjectPoolBase>> _pools;  // by slot
  std::map<unsigned long, StructPool> _structPools;               // by member count
};

// The process-wide cache, owned by kiv::Boot.
inline ObjectCache* g_ObjectCache = nullptr;

}  // namespace kiv

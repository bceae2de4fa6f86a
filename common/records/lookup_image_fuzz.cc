// Fuzz target: the lookup-table image reader. The input is an image held in
// ordinary memory of exactly its size, attached the way kiv::table attaches
// a shared-memory one. Attaching either fails with a "(table) " error or
// succeeds; then the values of up to 64 records of every field and a few
// lookups must stay within the image (the sanitizer guards its bounds).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "common/runtime/object_cache.h"
#include "common/records/table.h"
#include "common/runtime/boot.h"

namespace kiv {

struct LookupImageFuzz {
  static std::unique_ptr<table> Attach(const char* image, uint64_t size) {
    return std::unique_ptr<table>(new table(image, size, "fuzz", 0));
  }
};

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Only the table's own failures are expected.
template <typename Call>
void Tolerate(Call&& call) {
  try {
    call();
  } catch (const std::runtime_error& e) {
    Check(std::strncmp(e.what(), "(table) ", 8) == 0);
  }
}

struct AlignedDelete {
  void operator()(char* p) const { ::operator delete[](p, std::align_val_t(16)); }
};

}  // namespace
}  // namespace kiv

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kiv;
  static const bool booted = [] {
    ::setenv("KIV_DEFAULT_FIELD_SEPARATOR", "|", 1);
    ::setenv("KIV_DEFAULT_RECORD_SEPARATOR", "\n", 1);
    Boot("lookup_image_fuzz");
    return true;
  }();
  (void)booted;
  // Object arrays are aligned from the image start, as in a mapping.
  std::unique_ptr<char, AlignedDelete> image(
      static_cast<char*>(::operator new[](size == 0 ? 1 : size, std::align_val_t(16))));
  if (size != 0) std::memcpy(image.get(), data, size);
  const char* begin = image.get();
  const char* end = begin + size;

  std::unique_ptr<table> t;
  try {
    t = LookupImageFuzz::Attach(begin, size);
  } catch (const std::runtime_error& e) {
    Check(std::strncmp(e.what(), "(table) ", 8) == 0);
    return 0;
  }
  const size_t fields = t->fields().size();
  const uint64_t records = t->size() < 64 ? t->size() : 64;
  for (size_t f = 0; f < fields; ++f) {
    const unsigned long objectSize = t->fields()[f]->objectSize;
    for (uint64_t r = 0; r < records; ++r) {
      Tolerate([&] {
        const char* value = static_cast<const char*>(t->get_by_index(f, r));
        // A value inside the image lies wholly inside it.
        if (value >= begin && value < end) Check(objectSize <= static_cast<uint64_t>(end - value));
      });
    }
  }
  for (bool all : {false, true}) {
    Tolerate([&] {
      t->lookup_begin(all);
      Tolerate([&] { t->lookup_accept(0L); });
      Tolerate([&] { t->lookup_accept(nullptr); });
      Tolerate([&] { t->lookup_accept(std::string("a")); });
      Tolerate([&] { t->lookup_range_accept(1L); });
      for (size_t f = 0; f < fields; ++f) Tolerate([&] { (void)t->lookup_end(f); });
      (void)t->index_all_end();
    });
  }
  g_ObjectCache->Recycle();
  return 0;
}

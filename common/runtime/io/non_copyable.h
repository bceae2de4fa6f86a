// Internal: in the mapping kit only because a public header of the kit includes it.
// kiv::NonCopyable: empty base of classes that own buffers or streams and
// must not be copied or moved. No state, no thread concerns.
#pragma once

namespace kiv {

class NonCopyable {
 public:
  NonCopyable(const NonCopyable&) = delete;
  NonCopyable& operator=(const NonCopyable&) = delete;

 protected:
  NonCopyable() = default;
  ~NonCopyable() = default;
};

}  // namespace kiv

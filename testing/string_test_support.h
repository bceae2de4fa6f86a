// Test helpers of the string, Unicode-string, struct and vector field types:
// output captured in memory, and records (a list of fields) moved between
// the text and binary streams through memory inputs. Test code only.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/runtime/io/file_output.h"
#include "common/runtime/io/memory_input.h"
#include "common/types/classes/type_traits.h"
#include "common/runtime/type_traits_options.h"

namespace kiv::testing {

// A FILE whose bytes can be read back.
class Capture {
 public:
  Capture() : file_(open_memstream(&buffer_, &length_)) {}
  ~Capture() {
    fclose(file_);
    free(buffer_);
  }
  FILE* file() const { return file_; }
  std::string str() {
    fflush(file_);
    return std::string(buffer_, length_);
  }

 private:
  char* buffer_ = nullptr;
  size_t length_ = 0;
  FILE* file_;
};

// Installs fresh process defaults for one test and restores the old ones.
class ScopedOptions {
 public:
  ScopedOptions() : saved_(g_TypeTraitsOptions) { g_TypeTraitsOptions = &options; }
  ~ScopedOptions() { g_TypeTraitsOptions = saved_; }
  TypeTraitsOptions options;

 private:
  TypeTraitsOptions* saved_;
};

inline std::string PrintHeld(TypeTraits& field) {
  Capture c;
  field.Print(c.file());
  return c.str();
}

inline std::string WriteHeld(TypeTraits& field, int* result = nullptr) {
  Capture c;
  {
    BufferedFileOutput out(c.file(), false);
    const int r = field.Write(out);
    if (result != nullptr) *result = r;
    out.flush();
  }
  return c.str();
}

using Fields = std::vector<TypeTraits*>;

// Reads records until a field returns a non-zero status; `each` is called
// after every complete record. Returns that status (1 at a clean end).
template <typename Each>
int ReadRecords(const Fields& fields, const std::string& data, bool text, Each each) {
  MemoryInput in(false, data.data(), data.size());
  for (;;) {
    for (size_t i = 0; i < fields.size(); ++i) {
      unsigned long size = 0;
      bool isNull = true;
      const int r = text ? fields[i]->Parse(in, size, isNull) : fields[i]->Read(in, size, isNull);
      if (r != 0) return r == 1 && i != 0 ? 2 : r;
    }
    each();
  }
}

// Text records to the binary stream; the read status of the end.
inline std::string TextToBinary(const Fields& fields, const std::string& text, int& end) {
  Capture c;
  {
    BufferedFileOutput out(c.file(), false);
    end = ReadRecords(fields, text, true, [&] {
      for (TypeTraits* f : fields) f->Write(out);
    });
    out.flush();
  }
  return c.str();
}

inline std::string BinaryToText(const Fields& fields, const std::string& binary, int& end) {
  Capture c;
  end = ReadRecords(fields, binary, false, [&] {
    for (TypeTraits* f : fields) f->Print(c.file());
  });
  return c.str();
}

inline Separator Sep(char c) { return Separator{{c, 0}, 1}; }

inline std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

}  // namespace kiv::testing

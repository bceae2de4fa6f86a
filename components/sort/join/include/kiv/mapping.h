// The one header a user's mapping includes: the value types, the object
// cache, the function library, lookup tables, the anonymisation functions,
// the mapping object with its routing fields, and the exception that stops a
// join.
//
// A mapping program defines kiv::Mapping::LEFT_RECORD_SIZE,
// RIGHT_RECORD_SIZE, OUTPUT_RECORD_SIZE, kiv::MappingPrivate::Init and the
// specialisation kiv::Mapping::Map<void, void, void>, and links libkivjoin
// (which supplies main), libkivcommon and the program start-up archive
// (pkg-config kivjoin). Map is called once per output pair on one mapping
// object, on the main thread only. The value objects of the three records,
// and objects handed out by library functions, live until Map returns.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <unicode/unistr.h>

#include "anon/anonymize.h"
#include "common/functions/functions.h"
#include "common/runtime/object_cache.h"
#include "common/records/table.h"
#include "common/runtime/errors.h"
#include "common/runtime/io/output_files.h"
#include "common/runtime/temporal/temporal.h"
#include "common/runtime/values/decimal.h"
#include "common/runtime/values/ip.h"

namespace kiv {

// Value type of ustring fields.
using ustring = icu::UnicodeString;

namespace __detail {

// Fields per std::tuple in a printed record's __tuple2.
inline constexpr std::size_t tuple_chunk_size = 128;

// Thrown by a mapping to stop the join: code 0 ends the run with status 20,
// code 1 with 22, any other code with 0. what() is logged verbatim.
class terminate : public std::runtime_error {
 public:
  terminate(const std::string& message, std::uint8_t code)
      : std::runtime_error(message), _code(code) {}
  ~terminate() override;  // defined in libkivjoin, which owns the type information

  std::uint8_t code() const noexcept { return _code; }

 private:
  std::uint8_t _code;
};

}  // namespace __detail

// Pairs of field-pointer slots (left/right or source/output) found by name.
using SlotPairs = std::vector<std::pair<void**, void**>>;

// Process-wide flags of the join, set from its options before Init.
struct Registry {
  static bool _textOutput;  // outputs write the text record stream
  static bool _checkSort;   // an input record out of key order fails the run
  static bool _ignoreCase;  // key comparisons ignore case
  static bool _unbuffered;  // inputs and outputs are unbuffered
};

// The routing state of the mapping object. Before each call of Map, _fd is
// set to _defaultFD, _path, _leftPath and _rightPath are emptied and _leftFD
// and _rightFD set to -1. After Map returns: _fd >= 0 writes the output
// record to that descriptor (1 to 15, open when the program started); else a
// non-empty _path writes it to that path (opened with _mode on its first
// use; a path holding "hdfs://" goes through the Hadoop command); else the
// input records go where _leftFD/_leftPath and _rightFD/_rightPath say.
// The callbacks act at once: _writeFD and _writePath write the output record
// as filled so far, _logPath appends a text to a path.
class MappingPrivate {
 public:
  // Defined by the mapping: called once before the first pair with the three
  // field-pointer arrays (stable for the run) and the slot pairs of same-named
  // fields (left-right and right-left comparable, left-output and
  // right-output assignable; second null when there is none). The lists are
  // destroyed when Init returns.
  void Init(void* left, void* right, void* output, const SlotPairs& compareLeft,
            const SlotPairs& compareRight, const SlotPairs& assignLeft,
            const SlotPairs& assignRight);

  std::function<void(int)> _writeFD;
  std::function<void(const char*, open_mode)> _writePath;
  std::int32_t _defaultFD = 1;
  std::int32_t _fd = 1;
  std::string _path;
  open_mode _mode = open_mode::create;
  std::int32_t _leftFD = -1;
  std::int32_t _rightFD = -1;
  std::string _leftPath;
  std::string _rightPath;
  open_mode _leftMode = open_mode::create;
  open_mode _rightMode = open_mode::create;
  std::function<void(const char*, std::string_view, open_mode)> _logPath;
};

class Mapping : public MappingPrivate {
 public:
  // Defined by the mapping: sizeof of each printed Record (8 per field).
  static const std::uint64_t LEFT_RECORD_SIZE;
  static const std::uint64_t RIGHT_RECORD_SIZE;
  static const std::uint64_t OUTPUT_RECORD_SIZE;

  // Specialised by the mapping for <void, void, void>: left or right is null
  // when that side of the pair is missing (never both); output is always
  // there. May throw kiv::__detail::terminate.
  template <class L, class R, class O>
  void Map(L* left, R* right, O* output);
};

}  // namespace kiv

// The join component inside libkivjoin: the two inputs in key groups
// (kiv::Side), the output router (kiv::Out) on which the user's mapping is
// called, the five join loops and main's set-up.
//
// libkivjoin lists no kiv library as needed: what it uses of libkivcommon and
// of the mapping resolves in the program that links them. One join per
// process, on the main thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/definitions/type_traits_parser.h"
#include "common/records/flow_data_set.h"
#include "common/records/object_record.h"
#include "common/runtime/io/file_input.h"
#include "common/runtime/io/file_output.h"
#include "common/types/order/compare_functor.h"
#include "components/sort/join/include/kiv/mapping.h"

namespace kiv {

class IntervalStats;
class TextRecordWriter;

// One input of the join: its definition and keys, a window of records in
// streaming data sets (records numbered from 0 in input order) and the
// current key group [groupBegin, groupEnd). An empty group means the side is
// exhausted. Owns its definition, data sets and input, not the input FILE.
class Side {
 public:
  explicit Side(const char* name) : name(name) {}

  // Reads the next record into the data sets; true when read or at a clean
  // end (endOfInput set), false after a FAIL line (debug dump written).
  bool readRecord();
  // Makes the next key group current; false after a FAIL line.
  bool NextGroup();

  const char* name;
  TypeTraitsCollection definition;
  std::vector<std::unique_ptr<FlowDataSet>> dataSets;
  std::vector<TypeTraitsParser::Key> keys;
  std::vector<FlowDataSet*> keyDataSets;
  ObjectRecord record;
  std::unique_ptr<IFileInput> input;
  bool textInput = false;
  std::string debugFile;
  uint64_t recordsRead = 0;
  uint64_t groupBegin = 0;
  uint64_t groupEnd = 0;
  bool endOfInput = false;

 private:
  unsigned long heldBytes_ = 0;
};

// Parses, checks and prepares a side's definition and creates its data sets;
// false after a FAIL line.
bool ProcessInputFieldDefinitions(const std::string& text, bool isInline, unsigned long recordSize,
                                  Side& side);

// Left record i against right record j by all keys (NULL keys never equal).
CompareResult Compare(const Side& left, unsigned long i, const Side& right, unsigned long j);

namespace internal {
// Thrown by the router after its FAIL line: the run ends with status 20.
// Not a std::exception, so that a mapping's catch of std::exception does
// not swallow it.
struct output_failure {};
}  // namespace internal

// The output router: the output definition and record, the mapping object
// and every output the run opens (descriptors 1 to 15 the caller passed
// open, and paths). Owns its outputs; Close (or the destructor) flushes and
// closes them, paths first, then descriptors in ascending order.
class Out {
 public:
  Out();
  ~Out();
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;

  // Output to a path, opened on first use with that use's mode; null after
  // the FAIL line when it cannot be opened.
  IFileOutput* getOutput(const char* path, open_mode mode);
  // Writes a record; a write failure (or a NULL in a non-nullable field) is
  // FAIL and throws internal::output_failure.
  void outputImpl(IFileOutput& output, const ObjectRecord& record, const std::string& name,
                  const char* prefix);
  // False (nothing written) for a descriptor the caller left closed, after its
  // single WARNING; descriptor 0 likewise. Out of 0..15: FAIL and throws.
  bool outputImplFD(int fd, const ObjectRecord& record, const char* prefix);
  bool outputImplPath(const char* path, open_mode mode, const ObjectRecord& record,
                      const char* prefix);
  void outputFD(int fd);
  void outputPath(const char* path, open_mode mode);
  void logImplPath(const char* path, open_mode mode, std::string_view text);
  void logPath(const char* path, std::string_view text, open_mode mode);
  // Routes after a call of the mapping; a null side is a missing record.
  void Output(const Side* left, const Side* right);
  // Flushes and closes every output; false after the FAIL line of the first
  // that failed (a write, a flush, a Hadoop command's non-zero exit). Only
  // the first call acts.
  bool Close();

  TypeTraitsCollection definition;
  ObjectRecord record;
  Mapping _mapping;
  unsigned long stdoutCount = 0;
  unsigned long pairNo = 0;  // the pair being mapped, from 1
  // Descriptors 1..15 open when the program started.
  std::array<bool, 16> openAtStart{};

 private:
  struct Entry {
    std::string name;  // for messages: "descriptor N" or the path
    FILE* file = nullptr;
    std::unique_ptr<IFileOutput> output;
    bool pipe = false;
  };
  // Flushes and closes one output; false when that failed (FAIL line with
  // `report`).
  bool closeEntry(Entry& entry, bool report);
  // Ends the run after a FAIL line: throws internal::output_failure.
  [[noreturn]] void fail();
  // The text output of records of one definition (output, left or right).
  TextRecordWriter& textWriter(const TypeTraitsCollection& fields);

  std::array<std::unique_ptr<Entry>, 16> descriptors_;
  std::map<std::string, std::unique_ptr<Entry>> paths_;
  bool closed_ = false;
  bool failed_ = false;  // a failure was reported
  std::vector<std::pair<const TypeTraitsCollection*, std::unique_ptr<TextRecordWriter>>>
      textWriters_;
};

// Parses and checks the output definition; false after a FAIL line.
bool ProcessOutputFieldDefinitions(const std::string& text, bool isInline, unsigned long recordSize,
                                   TypeTraitsCollection& definition);

// Maps every pair of left records [leftBegin, leftEnd) and right records
// [rightBegin, rightEnd), right-major; an empty range is a missing side.
void Map(Side& left, unsigned long leftBegin, unsigned long leftEnd, Side& right,
         unsigned long rightBegin, unsigned long rightEnd, Out& out, IntervalStats& stats);

// The loops: 0 complete, 1 after a logged failure, terminate code + 1.
int LeftJoin(Side& left, Side& right, Out& out);
int RightJoin(Side& left, Side& right, Out& out);
int InnerJoin(Side& left, Side& right, Out& out);
int OuterJoin(Side& left, Side& right, Out& out);
int CrossJoin(Side& left, Side& right, Out& out);

}  // namespace kiv

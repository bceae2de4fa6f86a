// Text inputs converted ahead on a thread of their own (kiv_merge).
//
// kiv::ReadAhead's thread takes runs of whole records from the inputs it is
// given, as kiv::KeyedRecordReader takes them from an unread block: the
// records converted by kiv::TextRecordConverter into the binary stream,
// their text copied beside them. Each input holds up to kRuns runs for the
// caller. An input is the thread's until it finds no whole record at the
// input's front (a record left to the field-by-field read, a record longer
// than the block, the end of input or a read failure); it is then stalled
// and the caller's, who reads it on and hands it back with Resume. The
// thread reads nothing but the inputs it holds and touches no field: the
// token marks of a run's last record travel with the run.
//
// Fields and inputs belong to the caller and outlive the object; the
// destructor stops the thread. Next, Release and Resume are called from one
// thread; an input is read only by the side that holds it. The two sides
// hand runs over through atomic counts.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "common/runtime/io/file_input.h"
#include "common/types/classes/type_traits.h"
#include "common/types/fastpaths/record_paths.h"

namespace kiv {

class ReadAhead {
 public:
  static constexpr size_t kRuns = 4;
  // More inputs than this are not read ahead (memory grows with them).
  static constexpr size_t kMostInputs = 16;

  // Memory of a run is left uninitialised (pages are touched as used).
  struct Run {
    std::unique_ptr<char[]> bytes;   // the records in the binary stream
    std::unique_ptr<size_t[]> ends;  // past each record, from bytes
    std::unique_ptr<char[]> text;    // their text
    size_t textRoom = 0;
    std::unique_ptr<size_t[]> textEnds;                 // past each record's text, from text
    std::vector<TextRecordConverter::TokenMark> marks;  // after the last record
    size_t records = 0;
  };

  // inputs: the inputs read ahead (their records taken whole by the
  // converter of the fields), null for those the caller reads.
  ReadAhead(TypeTraitsCollection& fields, std::vector<IFileInput*> inputs);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Starts the thread: false, nothing started, when it cannot.
  bool Start();

  // Input i's next run, waiting for it; null when the input is stalled (the
  // caller's until Resume). The run stays valid until Release(i).
  const Run* Next(size_t i);
  void Release(size_t i);
  // Input i is read ahead again from where the caller left it.
  void Resume(size_t i);

 private:
  struct Input {
    IFileInput* input = nullptr;
    Run runs[kRuns];
    std::atomic<uint64_t> filled{0};  // runs filled by the thread
    std::atomic<uint64_t> taken{0};   // runs released by the caller
    std::atomic<bool> ahead{false};   // the thread's; else stalled
  };

  void loop();
  // The next run of an input: false when no whole record is at its front.
  bool fill(IFileInput& input, Run& run);
  // Signals the other side, which waits until its event count moves on.
  static void signal(std::atomic<uint32_t>& events);

  std::unique_ptr<TextRecordConverter> converter_;
  // A run as the thread makes it, before it is handed over.
  std::unique_ptr<char[]> scratch_;
  std::unique_ptr<size_t[]> ends_, textEnds_;
  std::vector<Input> inputs_;           // built in place, never resized
  std::atomic<uint32_t> forThread_{0};  // events the thread waits for
  std::atomic<uint32_t> forCaller_{0};  // events the caller waits for
  std::atomic<size_t> wanted_;          // the input the caller waits for, or none
  std::atomic<bool> stop_{false};
  size_t cursor_ = 0;  // where the thread looks first after it
  std::thread thread_;
};

}  // namespace kiv

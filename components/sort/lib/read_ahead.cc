/*
 * Converts text records into runs on a background thread and hands them to one caller through a
 * ring of slots per input. loop picks an input with a free slot, fill converts into scratch memory
 * and copies the result to the slot, and raising filled publishes it; Next hands out the slot at
 * taken and Release frees it. Each side reads its own event count before it checks the shared
 * state, so a signal sent between check and wait makes the wait return at once.
 */
#include "components/sort/lib/read_ahead.h"

#include <emmintrin.h>
#include <cstring>
#include <limits>
#include <system_error>

namespace kiv {

namespace {

constexpr size_t kNone = std::numeric_limits<size_t>::max();

// Copies n bytes in stores that bypass the caches (an sfence must order
// them before the copy is published).
void StreamCopy(void* to, const void* from, size_t n) {
  char* d = static_cast<char*>(to);
  const char* s = static_cast<const char*>(from);
  // Streaming stores need a destination aligned to 16 bytes: an address ending in 5 gives a head
  // of 11, an aligned one 0.
  const size_t head = (16 - (reinterpret_cast<uintptr_t>(d) & 15)) & 15;
  if (n < head + 64) {
    std::memcpy(d, s, n);
    return;
  }
  std::memcpy(d, s, head);
  d += head;
  s += head;
  n -= head;
  for (; n >= 64; n -= 64, d += 64, s += 64)
    for (int k = 0; k < 64; k += 16)
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + k),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k)));
  std::memcpy(d, s, n);
}

}  // namespace

ReadAhead::ReadAhead(TypeTraitsCollection& fields, std::vector<IFileInput*> inputs)
    : converter_(std::make_unique<TextRecordConverter>(fields)),
      scratch_(new char[TextRecordConverter::kRunBytes]),
      ends_(new size_t[TextRecordConverter::kRunRecords]),
      textEnds_(new size_t[TextRecordConverter::kRunRecords]),
      inputs_(inputs.size()),
      wanted_(kNone) {
  converter_->MarkFields(false);
  for (size_t i = 0; i < inputs.size(); ++i) {
    Input& in = inputs_[i];
    in.input = inputs[i];
    // A null input starts out stalled: Next returns null for it at once and loop passes it over,
    // so its pointer is not followed.
    in.ahead.store(inputs[i] != nullptr);
    if (inputs[i] == nullptr) continue;
    for (Run& run : in.runs) {
      run.bytes.reset(new char[TextRecordConverter::kRunBytes]);
      run.ends.reset(new size_t[TextRecordConverter::kRunRecords]);
      run.textEnds.reset(new size_t[TextRecordConverter::kRunRecords]);
    }
  }
}

ReadAhead::~ReadAhead() {
  if (!thread_.joinable()) return;
  // Set before the signal, so that the woken thread sees it. A fill under way is finished before
  // the join returns.
  stop_.store(true);
  signal(forThread_);
  thread_.join();
}

bool ReadAhead::Start() {
  try {
    thread_ = std::thread([this] { loop(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void ReadAhead::signal(std::atomic<uint32_t>& events) {
  events.fetch_add(1);
  events.notify_one();
}

const ReadAhead::Run* ReadAhead::Next(size_t i) {
  Input& in = inputs_[i];
  const uint64_t taken = in.taken.load(std::memory_order_relaxed);
  bool asked = false;
  for (;;) {
    const uint32_t seen = forCaller_.load();
    // A stall is marked after the runs before it are counted.
    const bool ahead = in.ahead.load();
    // Checked before the stall, so runs filled before it are still handed out; null comes only
    // when none is left.
    if (in.filled.load() != taken) break;
    if (!ahead) return nullptr;
    if (!asked) {
      wanted_.store(i);
      signal(forThread_);
      asked = true;
    }
    forCaller_.wait(seen);
  }
  if (asked) wanted_.store(kNone);
  return &in.runs[taken % kRuns];
}

void ReadAhead::Release(size_t i) {
  inputs_[i].taken.fetch_add(1);
  signal(forThread_);
}

void ReadAhead::Resume(size_t i) {
  // The store also hands the caller's reads of the input over to the thread, which loads ahead
  // before it touches the input.
  inputs_[i].ahead.store(true);
  signal(forThread_);
}

void ReadAhead::loop() {
  for (;;) {
    const uint32_t seen = forThread_.load();
    if (stop_.load()) return;
    // The input the caller waits for first, then the others in turn.
    const auto room = [&](size_t i) {
      const Input& in = inputs_[i];
      // With 7 filled and 4 taken one slot is free; at 8 filled the next run would overwrite one
      // the caller has not released.
      return in.ahead.load() && in.filled.load(std::memory_order_relaxed) - in.taken.load() < kRuns;
    };
    const size_t wanted = wanted_.load();
    size_t pick = wanted != kNone && room(wanted) ? wanted : kNone;
    for (size_t k = 0; pick == kNone && k < inputs_.size(); ++k) {
      const size_t i = (cursor_ + k) % inputs_.size();
      if (room(i)) pick = i;
    }
    if (pick == kNone) {
      forThread_.wait(seen);
      continue;
    }
    // May equal the number of inputs; the remainder taken in the search wraps it to 0.
    cursor_ = pick + 1;
    Input& in = inputs_[pick];
    const uint64_t filled = in.filled.load(std::memory_order_relaxed);
    if (fill(*in.input, in.runs[filled % kRuns]))
      in.filled.store(filled + 1);
    else
      in.ahead.store(false);
    signal(forCaller_);
  }
}

bool ReadAhead::fill(IFileInput& input, Run& run) {
  size_t records, written;
  const char* text =
      converter_->ConvertUnread(input, scratch_.get(), TextRecordConverter::kRunBytes, records,
                                written, ends_.get(), textEnds_.get());
  if (text == nullptr) return false;
  const size_t textSize = textEnds_[records - 1];
  // Handed over in stores that pass the caches by: the lines of a run that
  // the caller read last time are not fetched back only to be overwritten
  // (across distant cores that doubles the conversion's time).
  if (run.textRoom < textSize) {
    run.text.reset(new char[textSize]);
    run.textRoom = textSize;
  }
  StreamCopy(run.bytes.get(), scratch_.get(), written);
  StreamCopy(run.text.get(), text, textSize);
  StreamCopy(run.ends.get(), ends_.get(), records * sizeof(size_t));
  StreamCopy(run.textEnds.get(), textEnds_.get(), records * sizeof(size_t));
  // Streaming stores are weakly ordered: without the fence the caller could see the new filled
  // count before the run's bytes.
  _mm_sfence();
  run.records = records;
  run.marks.assign(converter_->Marks().begin(), converter_->Marks().end());
  return true;
}

}  // namespace kiv

/*
 * Turns a caller's FILE into record items, with two ways of getting the bytes. The buffered kind
 * reads the descriptor into one block through fill and refill, and its operations advance offset_
 * and position together. The direct kind asks stdio for what each call needs and passes the
 * consumed bytes to keep. Both report through the inherited status. A record loop calls
 * BeginRecordDebugDump before each record, because GetRecordBytes counts from that mark.
 */
#include "common/runtime/io/file_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/runtime/io/io_env.h"
#include "common/runtime/separator.h"

namespace kiv {

// ---- IFileInput ----

std::unique_ptr<IFileInput> IFileInput::Create(FILE* file, bool unbuffered, bool debug,
                                               bool skipBom, bool keepRecord) {
  if (debug) {
    return std::make_unique<DirectFileInput<DebugExt>>(file, skipBom,
                                                       internal::DebugFailRecordsNumber());
  }
  if (unbuffered && keepRecord)
    return std::make_unique<DirectFileInput<DebugExt>>(file, skipBom, 1);
  if (unbuffered) return std::make_unique<DirectFileInput<NoExt>>(file, skipBom);
  return std::make_unique<BufferedFileInput>(file, skipBom, keepRecord);
}

const int& IFileInput::ReadTo(const Separator& sep, std::string& out) {
  ReadTo(sep.chars[0], out);
  // Only the first occurrence of chars[0] is tried. With the separator "\r\n" and the input
  // "a\rb", out becomes "a\r", the b is consumed and the status is 2; an end of input after the \r
  // is 2 as well, since the item had begun.
  if (status == 0 && sep.length == 2) {
    char c;
    if (ReadChar(c) != 0 || c != sep.chars[1]) {
      status = 2;
    } else {
      out.push_back(c);
    }
  }
  return status;
}

const int& IFileInput::SkipTo(const Separator& sep, size_t& count) {
  SkipTo(sep.chars[0], count);
  if (status == 0 && sep.length == 2) {
    char c;
    if (ReadChar(c) != 0 || c != sep.chars[1]) {
      status = 2;
    } else {
      ++count;
    }
  }
  return status;
}

// ---- BufferedFileInput ----

BufferedFileInput::BufferedFileInput(FILE* file, bool skipBom, bool keepRecord)
    : IFileInput(skipBom), file_(nullptr), buffer_(new char[kBlockSize]), keepRecord_(keepRecord) {
  // SetFile reads the first block at once, so construction on a pipe waits for data and status may
  // already be 2 afterwards.
  if (file != nullptr) SetFile(file);
}

BufferedFileInput::~BufferedFileInput() { delete[] buffer_; }

void BufferedFileInput::BeginRecordDebugDump() {
  record_.clear();
  mark_ = offset_;
}

std::string_view BufferedFileInput::GetRecordBytes() {
  if (!keepRecord_) return {};
  // While the whole record lies in the block, the view points into it and nothing is copied.
  if (record_.empty()) return std::string_view(buffer_ + mark_, offset_ - mark_);
  record_.append(buffer_ + mark_, offset_ - mark_);
  // Moving the mark keeps a second call from appending the same bytes again. With 60 bytes in
  // record_ and 40 in the block, the first call returns 100 and so does the next.
  mark_ = offset_;
  return record_;
}

// The block's consumed bytes are about to go: those of the current record
// move to record_ when it is kept.
void BufferedFileInput::retire() {
  // Has to run before the block is overwritten or offset_ is reset, because the range from mark_
  // to offset_ is then lost.
  if (keepRecord_) record_.append(buffer_ + mark_, offset_ - mark_);
  mark_ = 0;
}

// The next block in place of the consumed one; returns the bytes read.
size_t BufferedFileInput::refill() {
  // Callers come here only with offset_ equal to filled_; unread bytes would be overwritten.
  retire();
  offset_ = 0;
  return fill(0);
}

std::string_view BufferedFileInput::UnreadBlock() const {
  // A successful Peek also leaves peek_ set, to 0, so the block stays hidden until the next read
  // clears it.
  if (peek_ || keepRecord_) return {};
  return std::string_view(buffer_ + offset_, filled_ - offset_);
}

void BufferedFileInput::ConsumeBlock(size_t n) {
  // n is not checked against the unread bytes. mark_ needs no care, since UnreadBlock offers
  // nothing when records are kept.
  offset_ += n;
  position += n;
}

bool BufferedFileInput::ExtendBlock() {
  const size_t unread = filled_ - offset_;
  // A quarter is 16384 bytes: below that the move is short and at least 49153 bytes are free for
  // the read.
  if (peek_ || keepRecord_ || readGaveNothing_ || unread >= kBlockSize / 4) return false;
  std::memmove(buffer_, buffer_ + offset_, unread);
  offset_ = 0;
  if (fill(unread) != 0) return true;
  // The unread bytes remain usable. The flag makes the next readSome return 0 once, so the
  // descriptor is not asked again, and ended_ still tells an end from a failure.
  readGaveNothing_ = true;
  return false;
}

void BufferedFileInput::SetFile(FILE* file) {
  // Saves the current record's bytes from the old file's block before it is replaced. position is
  // not reset, so it goes on counting across files.
  retire();
  readGaveNothing_ = false;
  file_ = file;
  fd_ = file != nullptr ? ::fileno(file) : -1;
  ended_ = false;
  filled_ = 0;
  offset_ = 0;
  peek_.reset();
  status = 0;
  if (file_ == nullptr) return;
  // No bytes without ended_ means that the read failed, while an empty file leaves status at 0 and
  // the next read reports the end.
  if (fill(0) == 0 && !ended_) status = 2;
  if (skipBom && filled_ >= 3 && std::memcmp(buffer_, _BOM, 3) == 0) {
    offset_ = 3;
    position += 3;
  }
}

// Reads into the buffer from index `from` up to the block end; returns the
// bytes read. filled_ = from + those bytes.
size_t BufferedFileInput::fill(size_t from) {
  const size_t got = readSome(buffer_ + from, kBlockSize - from);
  filled_ = from + got;
  return got;
}

// One read of the descriptor: what has arrived, so a pipe hands over its
// records without waiting for a whole block. 0 at the end (ended_ set) or on
// a read error. A FILE without a descriptor is read through stdio.
size_t BufferedFileInput::readSome(char* dst, size_t n) {
  if (readGaveNothing_) {
    readGaveNothing_ = false;
    return 0;
  }
  if (file_ == nullptr) {
    ended_ = true;
    return 0;
  }
  if (fd_ < 0) {
    const size_t got = std::fread(dst, 1, n, file_);
    if (got == 0) ended_ = std::feof(file_) != 0;
    return got;
  }
  for (;;) {
    const ssize_t got = ::read(fd_, dst, n);
    if (got > 0) return static_cast<size_t>(got);
    if (got == 0) {
      ended_ = true;
      return 0;
    }
    // A read interrupted by a signal is repeated; other errors return 0 without setting ended_,
    // which endStatus turns into 2.
    if (errno != EINTR) return 0;
  }
}

int BufferedFileInput::endStatus() const { return file_ == nullptr || ended_ ? 1 : 2; }

bool BufferedFileInput::takePeek() {
  // Delivers a failure that Peek met: true means the calling operation must stop with that status.
  // A peek that succeeded is just cleared, as its byte is still in the block.
  if (!peek_) return false;
  status = *peek_;
  peek_.reset();
  return status != 0;
}

const int& BufferedFileInput::Read(void* dst, size_t n) {
  if (takePeek()) return status;
  char* out = static_cast<char*>(dst);
  size_t done = 0;
  for (;;) {
    // take may be 0 when the block is used up. For n = 0 the loop ends at once with status 0 and
    // reads nothing.
    const size_t take = std::min(filled_ - offset_, n - done);
    std::memcpy(out + done, buffer_ + offset_, take);
    offset_ += take;
    done += take;
    if (done == n) break;
    // A large rest goes straight into the destination.
    if (n - done > kBlockSize / 2) {
      // Read(100000) with 10000 bytes in the block copies those, then reads the remaining 90000
      // directly; if 65536 arrive, the last 24464 go through refill. The block is marked empty
      // first, as its bytes are all consumed.
      retire();
      filled_ = offset_ = 0;
      const size_t got = readSome(out + done, n - done);
      if (got == 0) break;
      // These bytes never pass through the block, so retire would not see them.
      if (keepRecord_) record_.append(out + done, got);
      done += got;
      continue;
    }
    if (refill() == 0) break;
  }
  position += done;
  status = done == n ? 0 : done == 0 ? endStatus() : 2;
  return status;
}

const int& BufferedFileInput::ReadChar(char& c) {
  if (takePeek()) return status;
  if (offset_ == filled_) {
    if (refill() == 0) return status = endStatus();
  }
  c = buffer_[offset_++];
  ++position;
  return status = 0;
}

const int& BufferedFileInput::ReadUTF8Char(char* dst, size_t& length) {
  if (takePeek()) return status;
  size_t avail = filled_ - offset_;
  if (avail == 0) {
    if (refill() == 0) {
      length = 0;
      return status = endStatus();
    }
    avail = filled_;
  }
  const size_t len = UTF8Length(static_cast<unsigned char>(buffer_[offset_]));
  if (avail < len) {
    // The character continues past the bytes that have arrived.
    retire();
    // At most three bytes move to the block's start, which leaves room for the rest of the
    // character.
    std::memmove(buffer_, buffer_ + offset_, avail);
    offset_ = 0;
    filled_ = avail;
    // A pipe may deliver single bytes: for lead byte 0xE2 (length 3) with one byte present,
    // fill(1) and then fill(2) may both be needed. A fill of 0 ends the loop and the shortened
    // character gets status 2.
    while (filled_ < len && fill(filled_) != 0) {
    }
    avail = filled_;
  }
  const size_t take = std::min(len, avail);
  std::memcpy(dst, buffer_ + offset_, take);
  offset_ += take;
  position += take;
  length = take;
  return status = take == len ? 0 : 2;
}

const int& BufferedFileInput::Skip(size_t n) {
  if (takePeek()) return status;
  size_t avail = filled_ - offset_;
  if (n <= avail) {
    offset_ += n;
    position += n;
    return status = 0;
  }
  size_t remain = n - avail;
  // Decides how an early end is reported: Skip(10) with four bytes left gives 2, with none left it
  // gives endStatus.
  bool consumed = avail != 0;
  position += avail;
  // Marks the rest of the block as consumed, so that retire inside refill adds it to a kept
  // record.
  offset_ = filled_;
  while (remain != 0) {
    const size_t got = refill();
    if (got == 0) return status = consumed ? 2 : endStatus();
    const size_t take = std::min(got, remain);
    offset_ = take;
    position += take;
    remain -= take;
    consumed = true;
  }
  return status = 0;
}

const int& BufferedFileInput::SkipTo(char c, size_t& count) {
  count = 0;
  if (takePeek()) return status;
  for (;;) {
    if (offset_ == filled_) {
      if (refill() == 0) return status = count == 0 ? endStatus() : 2;
    }
    const char* begin = buffer_ + offset_;
    const size_t avail = filled_ - offset_;
    const void* hit = std::memchr(begin, c, avail);
    // The + 1 counts the delimiter itself: for "ab;c" and ';' n is 3. Without a hit the whole rest
    // is taken and the search goes on in the next block.
    const size_t n = hit != nullptr ? static_cast<const char*>(hit) - begin + 1 : avail;
    count += n;
    offset_ += n;
    position += n;
    if (hit != nullptr) return status = 0;
  }
}

const int& BufferedFileInput::ReadTo(char c, std::string& out) {
  out.clear();
  if (takePeek()) return status;
  for (;;) {
    if (offset_ == filled_) {
      // A missing delimiter after some bytes is an error, but those bytes stay in out.
      if (refill() == 0) return status = out.empty() ? endStatus() : 2;
    }
    const char* begin = buffer_ + offset_;
    const size_t avail = filled_ - offset_;
    const void* hit = std::memchr(begin, c, avail);
    const size_t n = hit != nullptr ? static_cast<const char*>(hit) - begin + 1 : avail;
    out.append(begin, n);
    offset_ += n;
    position += n;
    if (hit != nullptr) return status = 0;
  }
}

const int& BufferedFileInput::ReadCharsUntil(char c, std::string& out) {
  if (takePeek()) return status;
  for (;;) {
    if (offset_ == filled_) {
      // Unlike ReadTo, an end after some bytes is still reported by endStatus, so a last line
      // without its terminator arrives with status 1 and its text in out.
      if (refill() == 0) return status = endStatus();
    }
    const char* begin = buffer_ + offset_;
    const size_t avail = filled_ - offset_;
    const void* hit = std::memchr(begin, c, avail);
    const size_t n = hit != nullptr ? static_cast<const char*>(hit) - begin : avail;
    out.append(begin, n);
    if (hit != nullptr) {
      // The delimiter is consumed but not appended, hence one more than was copied.
      offset_ += n + 1;
      position += n + 1;
      return status = 0;
    }
    offset_ += n;
    position += n;
  }
}

int BufferedFileInput::Peek(char& c) {
  // A remembered failure is repeated without another read, until a read operation takes it.
  if (peek_ && *peek_ != 0) return *peek_;
  if (offset_ == filled_) {
    if (refill() == 0) {
      // Kept apart from status, which Peek must leave unchanged; takePeek hands it to the next
      // read.
      peek_ = endStatus();
      return *peek_;
    }
  }
  c = buffer_[offset_];
  peek_ = 0;
  return 0;
}

// ---- DirectFileInput ----

template <typename T>
DirectFileInput<T>::DirectFileInput(FILE* file, bool skipBom, unsigned long n)
    : IFileInput(skipBom), file_(file) {
  // The test is made at compile time because NoExt has no n.
  if constexpr (std::is_same_v<T, DebugExt>) ext_.n = n == 0 ? 1 : n;
  (void)n;
  if (file_ != nullptr && skipBom) skipByteOrderMark();
}

template <typename T>
DirectFileInput<T>::~DirectFileInput() = default;

template <typename T>
void DirectFileInput<T>::keep(const void* data, size_t n) {
  if constexpr (std::is_same_v<T, DebugExt>) ext_.window.AddData(data, n);
  (void)data;
  (void)n;
}

template <typename T>
void DirectFileInput<T>::giveBack(size_t n) {
  if constexpr (std::is_same_v<T, DebugExt>) ext_.window.DecreaseSize(n);
  (void)n;
}

template <typename T>
int DirectFileInput<T>::endStatus() const {
  return file_ == nullptr || std::feof(file_) ? 1 : 2;
}

template <typename T>
void DirectFileInput<T>::skipByteOrderMark() {
  char head[3];
  const size_t got = std::fread(head, 1, 3, file_);
  if (got == 3 && std::memcmp(head, _BOM, 3) == 0) {
    keep(head, 3);
    position += 3;
    return;
  }
  if (got < 3 && !std::feof(file_)) status = 2;
  // Bytes go back last first so that they are read again in their old order: after "ab", b is
  // pushed and then a. A successful ungetc also clears the end-of-file mark. C guarantees only one
  // pushed-back byte, so a refusal becomes status 2.
  for (size_t i = got; i-- > 0;) {
    if (std::ungetc(static_cast<unsigned char>(head[i]), file_) == EOF) status = 2;
  }
}

template <typename T>
void DirectFileInput<T>::SetFile(FILE* file) {
  file_ = file;
  status = 0;
  if (file_ != nullptr && skipBom) skipByteOrderMark();
}

template <typename T>
void DirectFileInput<T>::BeginRecordDebugDump() {
  if constexpr (std::is_same_v<T, DebugExt>) {
    ext_.starts.push_back(position);
    // Bytes consumed before the first record, such as a byte-order mark, belong to no record and
    // are flushed.
    if (ext_.starts.size() == 1) {
      ext_.window.Flush(ext_.window.Length());
    } else if (ext_.starts.size() > ext_.n) {
      // With n = 2 and starts 0, 10 and 25, the oldest start is dropped and Flush gets 10 - 0 =
      // 10, the length of the record that leaves the window.
      const uint64_t s0 = ext_.starts.front();
      ext_.starts.pop_front();
      ext_.window.Flush(ext_.starts.front() - s0);
    }
  }
}

template <typename T>
std::string_view DirectFileInput<T>::GetDebugDump() const {
  if constexpr (std::is_same_v<T, DebugExt>) {
    return std::string_view(ext_.window.Data(), ext_.window.Length());
  }
  return {};
}

template <typename T>
std::string_view DirectFileInput<T>::GetRecordBytes() {
  if constexpr (std::is_same_v<T, DebugExt>) {
    if (ext_.starts.empty()) return {};
    // Consumed bytes are added at the window's end, so the current record is its tail: a start at
    // 25 and position 32 give the last 7 bytes.
    const size_t n = std::min<uint64_t>(position - ext_.starts.back(), ext_.window.Length());
    return std::string_view(ext_.window.Data() + ext_.window.Length() - n, n);
  }
  return {};
}

template <typename T>
const int& DirectFileInput<T>::Read(void* dst, size_t n) {
  if (n == 0) return status = 0;
  const size_t got = file_ != nullptr ? std::fread(dst, 1, n, file_) : 0;
  keep(dst, got);
  position += got;
  if (got == n) return status = 0;
  return status = got == 0 ? endStatus() : 2;
}

template <typename T>
const int& DirectFileInput<T>::ReadChar(char& c) {
  // Held as an int so that a 0xFF byte stays distinct from EOF.
  const int v = file_ != nullptr ? std::getc(file_) : EOF;
  if (v == EOF) return status = endStatus();
  c = static_cast<char>(v);
  keep(&c, 1);
  ++position;
  return status = 0;
}

template <typename T>
const int& DirectFileInput<T>::ReadUTF8Char(char* dst, size_t& length) {
  // The lead byte first, then only the bytes it announces: nothing past the
  // character is asked of a pipe.
  length = 0;
  const int lead = file_ != nullptr ? std::getc(file_) : EOF;
  if (lead == EOF) return status = endStatus();
  dst[0] = static_cast<char>(lead);
  const size_t len = UTF8Length(static_cast<unsigned char>(lead));
  const size_t got = 1 + (len > 1 ? std::fread(dst + 1, 1, len - 1, file_) : 0);
  keep(dst, got);
  position += got;
  length = got;
  return status = got == len ? 0 : 2;
}

template <typename T>
const int& DirectFileInput<T>::Skip(size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char c;
    // Going through ReadChar keeps the skipped bytes in the window and in position. An end after
    // the first byte is raised to 2.
    if (ReadChar(c) != 0) return status = i == 0 ? status : 2;
  }
  return status = 0;
}

template <typename T>
const int& DirectFileInput<T>::SkipTo(char c, size_t& count) {
  count = 0;
  for (;;) {
    const int v = file_ != nullptr ? std::getc(file_) : EOF;
    if (v == EOF) return status = count == 0 ? endStatus() : 2;
    const char b = static_cast<char>(v);
    keep(&b, 1);
    ++position;
    ++count;
    if (b == c) return status = 0;
  }
}

template <typename T>
const int& DirectFileInput<T>::ReadTo(char c, std::string& out) {
  out.clear();
  for (;;) {
    const int v = file_ != nullptr ? std::getc(file_) : EOF;
    if (v == EOF) return status = out.empty() ? endStatus() : 2;
    const char b = static_cast<char>(v);
    keep(&b, 1);
    ++position;
    out.push_back(b);
    if (b == c) return status = 0;
  }
}

template <typename T>
int DirectFileInput<T>::Peek(char& c) {
  const int v = file_ != nullptr ? std::getc(file_) : EOF;
  if (v == EOF) return endStatus();
  // One byte of push-back right after getc is enough here. The byte is not consumed, so neither
  // keep nor position is touched.
  if (std::ungetc(v, file_) == EOF) return 2;
  c = static_cast<char>(v);
  return 0;
}

// The member templates are defined only in this source file and the header declares these two
// extern, so another extension type needs its own line here to link.
template class DirectFileInput<NoExt>;
template class DirectFileInput<DebugExt>;

FILE* OpenInputFile(const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return nullptr;
  struct stat status;
  // If fstat itself fails, the file is still returned.
  if (::fstat(::fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
    std::fclose(file);
    // Set after fclose, which may change errno.
    errno = EISDIR;
    return nullptr;
  }
  return file;
}

}  // namespace kiv

#include "tools/inference/lib/json_sample_reader.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "common/runtime/io/utf8_scan.h"
#include "common/runtime/string_helpers.h"
#include "tools/inference/lib/string_classifier.h"

namespace kiv {

namespace {

// The blocks of a FILE that BlockReadStream reads, each followed by a NUL,
// and the buffer into which the stream puts the text of each string. The
// text of a string is never longer than its JSON form, so the text buffer,
// two blocks long, grows only for a string longer than a block: at each new
// block, it keeps room for all of it and for the up to 4 bytes of an escape
// begun in the block before.
class BlockSource {
 public:
  BlockSource(FILE* file, size_t size)
      : file_(file),
        size_(size),
        buffer_(new char[size + 1]),
        text_(new char[2 * size + kEscape]),
        textSize_(2 * size + kEscape) {}

  // Reads the next block and returns its start; empty at the end of input.
  const char* Next() {
    consumed_ += end_;
    end_ = std::fread(buffer_.get(), 1, size_, file_);
    buffer_[end_] = '\0';
    return buffer_.get();
  }
  const char* End() const { return buffer_.get() + end_; }
  // The input offset of a position in the block.
  size_t Offset(const char* at) const {
    return consumed_ + static_cast<size_t>(at - buffer_.get());
  }
  bool ReadFailed() const { return std::ferror(file_) != 0; }

  // The text of the string read last (it may have moved since the parser was
  // told where it starts).
  char* Text() const { return text_.get(); }
  // Makes room for the text of a block after at; returns where at is now.
  char* Reserve(char* at) {
    const size_t used = static_cast<size_t>(at - text_.get());
    if (textSize_ - used >= end_ + kEscape) return at;
    const size_t size = std::max(2 * textSize_, used + end_ + kEscape);
    std::unique_ptr<char[]> grown(new char[size]);
    std::memcpy(grown.get(), text_.get(), used);
    text_ = std::move(grown);
    textSize_ = size;
    return text_.get() + used;
  }

 private:
  static constexpr size_t kEscape = 4;

  FILE* file_;
  size_t size_;
  std::unique_ptr<char[]> buffer_;
  size_t end_ = 0;
  size_t consumed_ = 0;  // before the block
  std::unique_ptr<char[]> text_;
  size_t textSize_;
};

// Copies the bytes from p on, before end, that a JSON string holds as they
// are (none a quote, a backslash or a control byte) to out and returns their
// count; out has room for end - p bytes. Eight bytes at a time where the
// lowest byte comes first in a word: the lowest byte flagged below is the
// first one that stops (the flags above it may be false).
size_t copyPlain(const char* p, const char* end, char* out) {
  const size_t size = static_cast<size_t>(end - p);
  size_t n = 0;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    const auto below = [](uint64_t v, uint64_t b) { return (v - kOnes * b) & ~v & kHigh; };
    for (; n + 8 <= size; n += 8) {
      uint64_t v;
      std::memcpy(&v, p + n, 8);
      std::memcpy(out + n, &v, 8);
      const uint64_t stop =
          below(v ^ (kOnes * '"'), 1) | below(v ^ (kOnes * '\\'), 1) | below(v, 0x20);
      if (stop != 0) return n + static_cast<size_t>(std::countr_zero(stop)) / 8;
    }
  }
  for (; n < size; ++n) {
    const unsigned char c = static_cast<unsigned char>(p[n]);
    if (c == '"' || c == '\\' || c < 0x20) break;
    out[n] = static_cast<char>(c);
  }
  return n;
}

// A rapidjson input stream over the blocks of a BlockSource, which, unlike
// rapidjson::FileReadStream, tells the end of input from a NUL byte in it.
// Parsed in place, it writes each string's text into the source's text
// buffer.
class BlockReadStream {
 public:
  typedef char Ch;

  explicit BlockReadStream(BlockSource& source)
      : source_(&source), cur_(source.Next()), end_(source.End()), put_(source.Text()) {}

  Ch Peek() const { return *cur_; }  // the NUL after the block at its end
  Ch Take() {
    const Ch c = *cur_;
    if (cur_ + 1 < end_) [[likely]]
      ++cur_;
    else
      nextBlock();
    return c;
  }
  size_t Tell() const { return source_->Offset(cur_); }
  // End of input: nothing left in the block and nothing more to read.
  bool AtEnd() const { return cur_ == end_; }
  void SkipWhitespace() {
    for (Ch c = *cur_; c == ' ' || c == '\n' || c == '\r' || c == '\t'; c = *cur_) Take();
  }

  // Called at the start of each string: copies its plain bytes (up to the
  // first quote, backslash or control byte, at most to the block's last
  // byte) at once, which the parser would copy one by one; it goes on from
  // there.
  Ch* PutBegin() {
    char* const text = source_->Text();
    const size_t n = cur_ < end_ ? copyPlain(cur_, end_ - 1, text) : 0;
    cur_ += n;
    put_ = text + n;
    return text;
  }
  void Put(Ch c) { *put_++ = c; }
  size_t PutEnd(Ch*) {
    const size_t length = static_cast<size_t>(put_ - source_->Text());
    put_ = source_->Text();
    return length;
  }
  void Flush() {}

 private:
  // Past the block's last byte (at the end of input, nothing).
  [[gnu::noinline]] void nextBlock() {
    if (cur_ == end_) return;
    cur_ = source_->Next();
    end_ = source_->End();
    put_ = source_->Reserve(put_);
  }

  BlockSource* source_;
  const char* cur_;
  const char* end_;
  char* put_;  // where the string's text goes on
};

}  // namespace
}  // namespace kiv

// Blanks come between all tokens: skipped by the stream itself, inlined.
template <>
inline void rapidjson::SkipWhitespace(kiv::BlockReadStream& is) {
  is.SkipWhitespace();
}

namespace kiv {
namespace {

// Whether both are the same temporal kind (of the same timestamp form).
bool sameTemporal(const InferredType& a, const InferredType& b) {
  const Kind k = a.kind();
  if (k != b.kind() || k < Kind::Date || k > Kind::IntervalNano) return false;
  return k != Kind::TimeStamp ||
         std::get<TimeStampKind>(a.value) == std::get<TimeStampKind>(b.value);
}

// Whether t is a date or datetime text whose read drops its end (a
// timestamp text whose offset is lost) and the member of the same kind holds
// no such text yet (the merge keeps the first).
bool firstDropped(const InferredType& t, const InferredType& member) {
  if (const DateKind* d = std::get_if<DateKind>(&t.value))
    return d->dropped.length != 0 && std::get<DateKind>(member.value).dropped.length == 0;
  if (const DateTimeKind* d = std::get_if<DateTimeKind>(&t.value))
    return d->dropped.length != 0 && std::get<DateTimeKind>(member.value).dropped.length == 0;
  if (const TimeStampKind* d = std::get_if<TimeStampKind>(&t.value))
    return d->offset.length != 0 && std::get<TimeStampKind>(member.value).offset.length == 0;
  return false;
}

// Whether the text is the name; compared in line, as names are short.
bool sameName(const std::string& name, std::string_view text) {
  if (name.size() != text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (name[i] != text[i]) return false;
  return true;
}

// The SAX handler: merges every value straight into the accumulated types
// (the struct of its object, the element of its array), with an explicit
// stack of the open objects and arrays, so the depth of the input never
// reaches the C++ stack and, once the names and kinds are known, nothing is
// allocated per object. Merging each value as it comes gives the types that
// inferring each object first and merging it afterwards gives: the merge is
// associative, and a member named twice in one object has its type put back
// to the one before the object (unless that was a struct or vector, whose
// values then both merge).
class InferenceHandler {
 public:
  InferenceHandler(const BlockReadStream& stream, const BlockSource& source, InferredStruct& result,
                   uint64_t& objects, const std::function<void()>& onObject)
      : stream_(stream), source_(source), result_(result), objects_(objects), onObject_(onObject) {}

  bool Null() { return deliver(InferredType{NullKind{}}); }
  bool Bool(bool b) { return deliver(InferredType{static_cast<unsigned char>(b ? 1 : 0)}); }
  bool Int(int i) { return deliver(InferredType{static_cast<int32_t>(i)}); }
  bool Uint(unsigned u) {
    if (u <= INT32_MAX) return deliver(InferredType{static_cast<int32_t>(u)});
    return deliver(InferredType{static_cast<int64_t>(u)});
  }
  bool Int64(int64_t i) { return deliver(InferredType{i}); }
  bool Uint64(uint64_t u) {
    if (u <= static_cast<uint64_t>(INT64_MAX))
      return deliver(InferredType{static_cast<int64_t>(u)});
    return deliver(InferredType{u});
  }
  bool Double(double d) { return deliver(InferredType{d}); }
  bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }  // not requested
  // Strings are parsed in place: their text is the source's, not at the
  // pointer given, which the text buffer's growth may have left behind.
  bool String(const char*, rapidjson::SizeType length, bool) {
    const char* const text = source_.Text();
    if (Utf8ValidEnd(text, text + length) != text + length) return notUtf8();
    if (atTop()) return deliver(texts_.Classify(text, length));
    const InferredType& slot = *valueSlot();
    // Any text merges into a string unchanged, and a text of the member's own
    // temporal kind into that kind (unless its read drops text and is the
    // first to): counted, neither classified nor merged.
    if (slot.kind() == Kind::String) {
      countValue();
      return true;
    }
    const InferredType& t = texts_.Classify(text, length);
    if (sameTemporal(t, slot) && !firstDropped(t, slot)) {
      countValue();
      return true;
    }
    return deliver(t);
  }

  bool StartObject() {
    InferredStruct* target = &result_;
    const bool top = atTop();
    if (top) {
      ++values_;
    } else {
      InferredType* slot = valueSlot();
      if (slot == nullptr) return false;
      countValue();
      if (slot->kind() == Kind::Null) slot->value.emplace<InferredStruct>();
      if (slot->kind() != Kind::Struct)
        return incompatible(pathOf(depth_), Kind::Struct, slot->kind());
      target = &std::get<InferredStruct>(slot->value);
    }
    if (!enter()) return false;
    Frame& f = frames_[depth_ - 1];
    f.isObject = true;
    f.topLevel = top;
    f.object = target;
    f.id = ++lastObjectId_;
    f.names = 0;
    f.current = nullptr;
    f.previous = nullptr;
    f.failures = 0;
    return true;
  }
  // A member name is the text up to an escaped NUL (a name holds none, so a
  // text with one never matches a name as it is). A text that is a name seen
  // before is UTF-8, as that name was checked.
  bool Key(const char*, rapidjson::SizeType length, bool) {
    const std::string_view text(source_.Text(), length);
    Frame& f = frames_[depth_ - 1];
    // Objects mostly name their members in the order of the object before:
    // try the member that followed the previous one then.
    ReadingLink<FieldEntry>& link =
        f.previous != nullptr ? f.previous->second.next : f.object->first;
    FieldEntry* entry = link.to;
    if (entry == nullptr || !sameName(entry->first, text)) {
      if (Utf8ValidEnd(text.data(), text.data() + length) != text.data() + length)
        return notUtf8();
      const std::string_view key = text.substr(0, text.find('\0'));
      auto it = f.object->fields.find(key);
      if (it == f.object->fields.end()) {
        InferredField field;
        field.order = f.object->fields.size();
        it = f.object->fields.emplace(key, std::move(field)).first;
      }
      entry = &*it;
      link.to = entry;
    }
    if (!f.topLevel) {
      if (f.nameStore.size() == f.names) f.nameStore.emplace_back();
      f.nameStore[f.names++].assign(entry->first);
    }
    // A top-level member named after one that the definition (first-seen
    // order) puts later: the first such one is told.
    if (f.topLevel && f.previous != nullptr && entry->second.order < f.previous->second.order &&
        entry->second.seenIn != f.id && !orderBreak_)
      orderBreak_ = MemberOrderBreak{entry->first, f.previous->first, objects_ + 1};
    f.previous = entry;
    InferredField& field = entry->second;
    if (field.seenIn == f.id) {
      // Only the later value counts, also when the earlier one did not merge.
      if (field.hasBefore) field.type = field.before;
      if (field.valuedIn == f.id) {
        field.valuedIn = 0;
        --field.valued;
      }
      if (field.failedIn == f.id) {
        field.failedIn = 0;
        --f.failures;
      }
    } else {
      field.seenIn = f.id;
      const Kind k = field.type.kind();
      field.hasBefore = k != Kind::Struct && k != Kind::Vector;
      if (field.hasBefore) field.before = field.type;
    }
    f.current = &field;
    return true;
  }
  bool EndObject(rapidjson::SizeType) {
    Frame& f = frames_[depth_ - 1];
    --depth_;
    if (f.failures > 0) {
      for (const FieldEntry& entry : f.object->fields)
        if (entry.second.failedIn == f.id)
          return incompatible(member(pathOf(depth_), entry.first), entry.second.failedKind,
                              entry.second.type.kind());
      return fail("Incompatible types.");
    }
    ++f.object->objects;
    if (f.topLevel) {
      ++objects_;
      if (onObject_) onObject_();
      return true;
    }
    const std::span<const std::string> names(f.nameStore.data(), f.names);
    if (!names.empty() && f.object->sequences.find(names) == f.object->sequences.end())
      f.object->sequences.emplace(names.begin(), names.end());
    return true;
  }
  bool StartArray() {
    if (atTop()) {
      if (depth_ == 0 && values_ == 0) {
        arrayForm_ = true;
        if (!enter()) return false;
        frames_[depth_ - 1].isObject = false;
        frames_[depth_ - 1].vector = nullptr;
        return true;
      }
      ++values_;
      return notObject();
    }
    InferredType* slot = valueSlot();
    if (slot == nullptr) return false;
    countValue();
    if (slot->kind() == Kind::Null) slot->value.emplace<InferredVector>();
    if (slot->kind() != Kind::Vector)
      return incompatible(pathOf(depth_), Kind::Vector, slot->kind());
    if (!enter()) return false;
    Frame& f = frames_[depth_ - 1];
    f.isObject = false;
    f.vector = &std::get<InferredVector>(slot->value);
    return true;
  }
  bool EndArray(rapidjson::SizeType) {
    --depth_;
    if (depth_ == 0) arrayDone_ = true;  // the top-level array
    return true;
  }

  bool ArrayDone() const { return arrayDone_; }
  const std::optional<MemberOrderBreak>& OrderBreak() const { return orderBreak_; }
  const std::optional<std::string>& Error() const { return error_; }

 private:
  struct Frame {
    bool isObject = false;
    bool topLevel = false;               // a top-level object or an element of the top-level array
    InferredStruct* object = nullptr;    // object: where its members merge
    InferredVector* vector = nullptr;    // array: where its elements merge
    uint64_t id = 0;                     // object number, for members named twice
    InferredField* current = nullptr;    // the member of the current key
    FieldEntry* previous = nullptr;      // the member named before it
    std::vector<std::string> nameStore;  // the object's member names (first `names`)
    size_t names = 0;
    size_t failures = 0;  // members whose value did not merge (a later one may replace it)
  };

  // At the top level: outside any value, or directly in the top-level array.
  bool atTop() const { return depth_ == 0 || (depth_ == 1 && arrayForm_); }

  // Where the next value of the innermost open object or array merges.
  InferredType* valueSlot() {
    Frame& f = frames_[depth_ - 1];
    if (f.isObject) return &f.current->type;
    if (f.vector->element.empty()) f.vector->element.emplace_back();  // starts as null
    return &f.vector->element.front();
  }

  // A value other than null for the innermost open object's current member.
  void countValue() {
    Frame& f = frames_[depth_ - 1];
    if (f.isObject && f.current->valuedIn != f.id) {
      f.current->valuedIn = f.id;
      ++f.current->valued;
    }
  }

  bool enter() {
    if (depth_ >= JsonSampleReader::kMaxDepth)
      return fail(FormatString("JSON nesting deeper than %u levels (offset %lu).",
                               JsonSampleReader::kMaxDepth, stream_.Tell()));
    ++depth_;
    if (frames_.size() < depth_) frames_.resize(depth_);
    return true;
  }

  // A string whose text, unescaped, is not UTF-8: raw bytes that are not,
  // or the escape of a lone low surrogate (rapidjson writes its three bytes).
  // The offset is the end of the string.
  bool notUtf8() {
    return fail(FormatString(
        "Error reading JSON: '%s' (offset %lu).",
        rapidjson::GetParseError_En(rapidjson::kParseErrorStringInvalidEncoding), stream_.Tell()));
  }

  // The path of the value in the innermost of the first `depth` open
  // objects and arrays: member names joined by '.', "[]" for an element.
  std::string pathOf(unsigned depth) const {
    std::string path;
    for (unsigned i = 0; i < depth; ++i) {
      const Frame& f = frames_[i];
      if (f.isObject) {
        if (f.previous != nullptr) path = member(path, f.previous->first);  // the member named last
      } else if (f.vector != nullptr) {  // not the top-level array
        path += "[]";
      }
    }
    return path;
  }
  static std::string member(const std::string& path, const std::string& name) {
    return path.empty() ? name : path + "." + name;
  }

  // The merge's message, then where and which kinds of JSON value met.
  bool incompatible(const std::string& path, Kind met, Kind before) {
    return fail("Incompatible types. '" + path + "' is " + jsonKind(met) + " in object no. " +
                std::to_string(objects_ + 1) + " but " + jsonKind(before) + " before.");
  }
  static const char* jsonKind(Kind k) {
    if (k == Kind::UChar) return "a boolean";
    if (k >= Kind::Int && k <= Kind::Double) return "a number";
    if (k >= Kind::Decimal && k <= Kind::String) return "a string";
    if (k == Kind::Struct) return "an object";
    if (k == Kind::Vector) return "an array";
    return "null";
  }

  bool notObject() {
    return fail(FormatString("JSON value is not an object (value no. %lu).", values_));
  }

  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  bool deliver(const InferredType& t) {
    if (atTop()) {
      ++values_;
      return notObject();
    }
    Frame& f = frames_[depth_ - 1];
    if (t.kind() != Kind::Null) {
      countValue();
    } else if (!f.isObject) {
      f.vector->nullElement = true;
    }
    InferredType& slot = *valueSlot();
    try {
      MergeTypes(t, slot);
    } catch (const ValueError&) {
      // A member's value that does not merge fails the object at its end,
      // unless the member is named again and its type can be put back.
      if (!f.isObject || !f.current->hasBefore)
        return incompatible(pathOf(depth_), t.kind(), slot.kind());
      if (f.current->failedIn != f.id) ++f.failures;
      f.current->failedIn = f.id;
      f.current->failedKind = t.kind();
    }
    return true;
  }

  const BlockReadStream& stream_;
  const BlockSource& source_;
  InferredStruct& result_;
  uint64_t& objects_;
  const std::function<void()>& onObject_;
  StringClassifier texts_;
  std::vector<Frame> frames_;  // frames_[0 .. depth_-1] are open
  unsigned depth_ = 0;
  uint64_t values_ = 0;
  uint64_t lastObjectId_ = 0;
  bool arrayForm_ = false;
  bool arrayDone_ = false;
  std::optional<std::string> error_;
  std::optional<MemberOrderBreak> orderBreak_;
};

}  // namespace

JsonSampleReader::JsonSampleReader(FILE* file, std::function<void()> onObject)
    : file_(file), onObject_(std::move(onObject)) {}

std::optional<std::string> JsonSampleReader::Read() {
  BlockSource source(file_, kBufferSize);
  BlockReadStream stream(source);
  InferenceHandler handler(stream, source, result_, objects_, onObject_);
  rapidjson::Reader reader;
  for (;;) {
    rapidjson::SkipWhitespace(stream);
    if (stream.AtEnd()) {
      if (source.ReadFailed())
        return FormatString("Input reading failed (offset %lu).", stream.Tell());
      return std::nullopt;
    }
    reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag |
                 rapidjson::kParseInsituFlag>(stream, handler);
    if (!orderBreak_ && handler.OrderBreak()) orderBreak_ = handler.OrderBreak();
    if (handler.Error()) return handler.Error();
    if (reader.HasParseError()) {
      if (source.ReadFailed())
        return FormatString("Input reading failed (offset %lu).", stream.Tell());
      return FormatString("Error reading JSON: '%s' (offset %lu).",
                          rapidjson::GetParseError_En(reader.GetParseErrorCode()),
                          reader.GetErrorOffset());
    }
    if (handler.ArrayDone()) return std::nullopt;
  }
}

}  // namespace kiv

#include "tools/inference/lib/json_sample_reader.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <climits>
#include <memory>
#include <span>
#include <vector>

#include "common/runtime/string_helpers.h"
#include "tools/inference/lib/string_classifier.h"

namespace kiv {

namespace {

// A rapidjson input stream over a FILE with a block buffer, which, unlike
// rapidjson::FileReadStream, tells the end of input from a NUL byte in it.
class BlockReadStream {
 public:
  typedef char Ch;

  BlockReadStream(FILE* file, size_t size) : file_(file), buffer_(new char[size]), size_(size) {
    fill();
  }

  Ch Peek() const { return pos_ < end_ ? buffer_[pos_] : '\0'; }
  Ch Take() {
    if (pos_ >= end_) return '\0';
    const Ch c = buffer_[pos_++];
    if (pos_ == end_) fill();
    return c;
  }
  size_t Tell() const { return consumed_ + pos_; }
  // End of input: nothing left in the buffer and nothing more to read.
  bool AtEnd() const { return pos_ >= end_; }
  bool ReadFailed() const { return std::ferror(file_) != 0; }

  // Not used by the reader.
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  size_t PutEnd(Ch*) { return 0; }

 private:
  void fill() {
    consumed_ += end_;
    pos_ = 0;
    end_ = std::fread(buffer_.get(), 1, size_, file_);
  }

  FILE* file_;
  std::unique_ptr<char[]> buffer_;
  size_t size_;
  size_t pos_ = 0;
  size_t end_ = 0;
  size_t consumed_ = 0;
};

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
  InferenceHandler(const BlockReadStream& stream, InferredStruct& result, uint64_t& objects,
                   const std::function<void()>& onObject)
      : stream_(stream), result_(result), objects_(objects), onObject_(onObject) {}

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
  bool String(const char* s, rapidjson::SizeType length, bool) {
    // Any text merges into a string unchanged: no need to classify it.
    if (!atTop() && valueSlot()->kind() == Kind::String) return true;
    return deliver(texts_.Classify(s, length));
  }

  bool StartObject() {
    InferredStruct* target = &result_;
    const bool top = atTop();
    if (top) {
      ++values_;
    } else {
      InferredType* slot = valueSlot();
      if (slot == nullptr) return false;
      if (slot->kind() == Kind::Null) slot->value.emplace<InferredStruct>();
      if (slot->kind() != Kind::Struct) return fail("Incompatible types.");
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
  bool Key(const char* s, rapidjson::SizeType, bool) {
    Frame& f = frames_[depth_ - 1];
    f.key.assign(s);
    if (!f.topLevel) {
      if (f.nameStore.size() == f.names) f.nameStore.emplace_back();
      f.nameStore[f.names++].assign(f.key);
    }
    // Objects mostly name their members in the order of the object before:
    // try the member that followed the previous one then.
    ReadingLink<FieldEntry>& link =
        f.previous != nullptr ? f.previous->second.next : f.object->first;
    FieldEntry* entry = link.to;
    if (entry == nullptr || entry->first != f.key) {
      auto it = f.object->fields.find(std::string_view(f.key));
      if (it == f.object->fields.end()) {
        InferredField field;
        field.order = f.object->fields.size();
        it = f.object->fields.emplace(f.key, std::move(field)).first;
      }
      entry = &*it;
      link.to = entry;
    }
    f.previous = entry;
    InferredField& field = entry->second;
    if (field.seenIn == f.id) {
      // Only the later value counts, also when the earlier one did not merge.
      if (field.hasBefore) field.type = field.before;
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
    if (f.failures > 0) return fail("Incompatible types.");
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
    if (slot->kind() == Kind::Null) slot->value.emplace<InferredVector>();
    if (slot->kind() != Kind::Vector) return fail("Incompatible types.");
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
  const std::optional<std::string>& Error() const { return error_; }

 private:
  struct Frame {
    bool isObject = false;
    bool topLevel = false;             // a top-level object or an element of the top-level array
    InferredStruct* object = nullptr;  // object: where its members merge
    InferredVector* vector = nullptr;  // array: where its elements merge
    uint64_t id = 0;                   // object number, for members named twice
    std::string key;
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

  bool enter() {
    if (depth_ >= JsonSampleReader::kMaxDepth)
      return fail(FormatString("JSON nesting deeper than %u levels (offset %lu).",
                               JsonSampleReader::kMaxDepth, stream_.Tell()));
    ++depth_;
    if (frames_.size() < depth_) frames_.resize(depth_);
    return true;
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
    try {
      MergeTypes(t, *valueSlot());
    } catch (const ValueError& e) {
      // A member's value that does not merge fails the object at its end,
      // unless the member is named again and its type can be put back.
      if (!f.isObject || !f.current->hasBefore) return fail(e.what());
      if (f.current->failedIn != f.id) ++f.failures;
      f.current->failedIn = f.id;
    }
    return true;
  }

  const BlockReadStream& stream_;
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
};

}  // namespace

JsonSampleReader::JsonSampleReader(FILE* file, std::function<void()> onObject)
    : file_(file), onObject_(std::move(onObject)) {}

std::optional<std::string> JsonSampleReader::Read() {
  BlockReadStream stream(file_, kBufferSize);
  InferenceHandler handler(stream, result_, objects_, onObject_);
  rapidjson::Reader reader;
  for (;;) {
    rapidjson::SkipWhitespace(stream);
    if (stream.AtEnd()) {
      if (stream.ReadFailed())
        return FormatString("Input reading failed (offset %lu).", stream.Tell());
      return std::nullopt;
    }
    reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag>(stream,
                                                                                     handler);
    if (handler.Error()) return handler.Error();
    if (reader.HasParseError()) {
      if (stream.ReadFailed())
        return FormatString("Input reading failed (offset %lu).", stream.Tell());
      return FormatString("Error reading JSON: '%s' (offset %lu).",
                          rapidjson::GetParseError_En(reader.GetParseErrorCode()),
                          reader.GetErrorOffset());
    }
    if (handler.ArrayDone()) return std::nullopt;
  }
}

}  // namespace kiv

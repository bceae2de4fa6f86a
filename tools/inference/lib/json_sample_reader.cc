#include "tools/inference/lib/json_sample_reader.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "common/runtime/string_helpers.h"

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

// The SAX handler: infers the values with an explicit stack of the open
// objects and arrays, so the depth of the input never reaches the C++ stack.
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
    if (u <= static_cast<uint64_t>(INT64_MAX)) return deliver(InferredType{static_cast<int64_t>(u)});
    return deliver(InferredType{u});
  }
  bool Double(double d) { return deliver(InferredType{d}); }
  bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }  // not requested
  // Texts are taken up to an escaped NUL.
  bool String(const char* s, rapidjson::SizeType, bool) { return deliver(ClassifyString(s)); }

  bool StartObject() {
    const bool top = depth_ == 0 || (depth_ == 1 && arrayForm_);
    if (top) ++values_;
    if (!enter()) return false;
    Frame& f = push();
    f.isObject = true;
    f.topLevel = top;
    return true;
  }
  bool Key(const char* s, rapidjson::SizeType, bool) {
    Frame& f = frames_[depth_ - 1];
    f.key.assign(s);
    if (!f.topLevel) f.names.push_back(f.key);
    return true;
  }
  bool EndObject(rapidjson::SizeType) {
    Frame& f = frames_[depth_ - 1];
    --depth_;
    if (f.topLevel) {
      try {
        if (objects_ == 0) {
          result_ = std::move(f.object);
        } else {
          MergeInferredStruct(f.object, result_);
        }
      } catch (const ValueError& e) {
        return fail(e.what());
      }
      ++objects_;
      if (onObject_) onObject_();
      return true;
    }
    if (!f.names.empty()) f.object.sequences.insert(std::move(f.names));
    return deliver(InferredType{std::move(f.object)});
  }
  bool StartArray() {
    if (depth_ == 0) {
      if (values_ == 0) {
        arrayForm_ = true;
      } else {
        ++values_;
        return notObject();
      }
    } else if (depth_ == 1 && arrayForm_) {
      ++values_;
      return notObject();
    }
    if (!enter()) return false;
    Frame& f = push();
    f.isObject = false;
    return true;
  }
  bool EndArray(rapidjson::SizeType) {
    Frame& f = frames_[depth_ - 1];
    --depth_;
    if (depth_ == 0) {  // the top-level array
      arrayDone_ = true;
      return true;
    }
    InferredVector v;
    if (f.hasElements) v.element.push_back(std::move(f.accumulator));
    return deliver(InferredType{std::move(v)});
  }

  bool ArrayDone() const { return arrayDone_; }
  const std::optional<std::string>& Error() const { return error_; }

 private:
  struct Frame {
    bool isObject = false;
    bool topLevel = false;  // a top-level object or an element of the top-level array
    InferredStruct object;
    MemberSequence names;
    std::string key;
    InferredType accumulator;
    bool hasElements = false;
  };

  // A fresh frame on top, reusing the storage of an earlier one.
  Frame& push() {
    if (frames_.size() < depth_) frames_.resize(depth_);
    Frame& f = frames_[depth_ - 1];
    f.object = InferredStruct();
    f.names.clear();
    f.accumulator = InferredType();
    f.hasElements = false;
    f.topLevel = false;
    return f;
  }

  bool enter() {
    if (depth_ >= JsonSampleReader::kMaxDepth)
      return fail(FormatString("JSON nesting deeper than %u levels (offset %lu).",
                               JsonSampleReader::kMaxDepth, stream_.Tell()));
    ++depth_;
    return true;
  }

  bool notObject() {
    return fail(FormatString("JSON value is not an object (value no. %lu).", values_));
  }

  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  bool deliver(InferredType t) {
    if (depth_ == 0 || (depth_ == 1 && arrayForm_)) {
      ++values_;
      return notObject();
    }
    Frame& f = frames_[depth_ - 1];
    if (f.isObject) {
      SetMember(f.object, f.key, std::move(t));
      return true;
    }
    try {
      MergeTypes(t, f.accumulator);
    } catch (const ValueError& e) {
      return fail(e.what());
    }
    f.hasElements = true;
    return true;
  }

  const BlockReadStream& stream_;
  InferredStruct& result_;
  uint64_t& objects_;
  const std::function<void()>& onObject_;
  std::vector<Frame> frames_;  // frames_[0 .. depth_-1] are open
  unsigned depth_ = 0;
  uint64_t values_ = 0;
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

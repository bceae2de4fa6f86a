// JsonSampleReader against inference object by object: each top-level object
// read whole (rapidjson's document), its values typed by the detector chain
// and merged into the types of the objects before. Samples of several blocks
// with strings across the block ends, escapes, long texts, members that turn
// string, members named twice and names with a NUL.
#include "tools/inference/lib/json_sample_reader.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "common/runtime/boot.h"
#include "common/runtime/string_helpers.h"
#include "testing/count_allocations.h"

namespace kiv {
namespace {

InferredType Infer(const rapidjson::Value& v) {
  if (v.IsNull()) return {NullKind{}};
  if (v.IsBool()) return {static_cast<unsigned char>(v.GetBool() ? 1 : 0)};
  if (v.IsInt()) return {int32_t{v.GetInt()}};
  if (v.IsInt64()) return {int64_t{v.GetInt64()}};
  if (v.IsUint64()) return {uint64_t{v.GetUint64()}};
  if (v.IsNumber()) return {v.GetDouble()};
  if (v.IsString()) return ClassifyString(v.GetString(), false);
  if (v.IsObject()) {
    InferredStruct s;
    for (const auto& m : v.GetObject()) {
      auto it = s.fields.find(std::string(m.name.GetString()));
      if (it == s.fields.end()) {
        InferredField field;
        field.order = s.fields.size();
        it = s.fields.emplace(m.name.GetString(), field).first;
      }
      it->second.type = Infer(m.value);
    }
    return {std::move(s)};
  }
  InferredType element{NullKind{}};
  for (const auto& e : v.GetArray()) MergeTypes(Infer(e), element);
  InferredVector vector;
  if (!v.GetArray().Empty()) vector.element.push_back(element);
  return {std::move(vector)};
}

// Kinds and payloads, struct members with their orders, to any depth.
std::string Describe(const InferredType& t) {
  std::string out = std::to_string(t.value.index());
  if (const auto* d = std::get_if<InferredDecimal>(&t.value)) {
    out += "(" + std::to_string(d->precision) + "," + std::to_string(d->scale) +
           (d->separator ? std::string(1, *d->separator) : "") + ")";
  }
  if (const auto* s = std::get_if<TimeStampKind>(&t.value)) out += s->local ? "L" : "Z";
  const DroppedText* dropped = nullptr;
  if (const auto* d = std::get_if<DateKind>(&t.value)) dropped = &d->dropped;
  if (const auto* d = std::get_if<DateTimeKind>(&t.value)) dropped = &d->dropped;
  if (dropped != nullptr && dropped->length != 0) {
    out += "(drops after " + std::to_string(dropped->kept) + " of '" +
           std::string(dropped->text, dropped->length) + (dropped->cut ? "'...)" : "')");
  }
  if (const auto* s = std::get_if<InferredStruct>(&t.value)) {
    out += "{";
    for (const OrderedField& f : FieldsInFirstSeenOrder(*s))
      out += f.name + ":" + Describe(f.type) + ";";
    out += "}";
  }
  if (const auto* v = std::get_if<InferredVector>(&t.value)) {
    out += "[";
    for (const InferredType& e : v->element) out += Describe(e);
    out += "]";
  }
  return out;
}

std::string Reference(const std::string& sample) {
  rapidjson::StringStream in(sample.c_str());
  InferredType all{InferredStruct{}};
  for (;;) {
    rapidjson::SkipWhitespace(in);
    if (in.Peek() == '\0') break;
    rapidjson::Document d;
    d.ParseStream<rapidjson::kParseStopWhenDoneFlag>(in);
    if (d.HasParseError()) return "parse error";
    MergeTypes(Infer(d), all);
  }
  return Describe(all);
}

std::string Read(const std::string& sample) {
  FILE* file = fmemopen(const_cast<char*>(sample.data()), sample.size(), "rb");
  JsonSampleReader reader(file, [] {});
  const std::optional<std::string> error = reader.Read();
  std::fclose(file);
  return error ? *error : Describe(InferredType{reader.Result()});
}

// JSON text of a string: quotes, backslashes and control characters escaped,
// some other ASCII characters too (a byte of a UTF-8 sequence escaped alone
// would make the text no longer UTF-8).
std::string Quoted(const std::string& text, std::mt19937& random) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20 ||
               (static_cast<unsigned char>(c) < 0x80 && random() % 16 == 0)) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

TEST(JsonSampleReader, TypesOfInferenceObjectByObject) {
  Boot("json_sample_reader_test");
  g_InferenceSettings = InferenceSettings();
  const std::vector<std::string> texts = {"2024-01-31",
                                          "2024-02-30",
                                          "2024-13-01",
                                          "2024-01-31 10:20:30",
                                          "2024-01-31 10:20:30.25",
                                          "2024-01-31 10:20:30+01:00",
                                          "2024-01-31 10:20",
                                          "2024-01-31 24:00:00",
                                          "2024-01-31T10:20:30",
                                          "2024-02-30T10:20:30",
                                          "2024-01-31T10:20:30.5+01:00",
                                          "2024-01-31T10:20:30Z",
                                          "10:20:30",
                                          "10:20:30.123",
                                          "25:00:00",
                                          "12.50",
                                          "1,5",
                                          "007",
                                          "customer",
                                          "",
                                          "x\"y\\z\n",
                                          "\xc3\xa9t\xc3\xa9",
                                          std::string("2024-01-31\0x", 12),
                                          std::string(70000, 'w')};
  std::mt19937 random(7);
  for (int sample = 0; sample < 12; ++sample) {
    // Member m<i> mostly keeps one text, a few times another.
    std::string json;
    const size_t objects = sample < 4 ? 50 : 4000, rare = sample < 4 ? 50 : 5000;
    std::vector<size_t> usual(6);
    for (size_t& u : usual) u = random() % (texts.size() - 1);
    for (size_t o = 0; o < objects; ++o) {
      json += o % 7 == 0 ? "{\"m0\": \"x\", " : "{";
      if (o == 100) json += "\"long\": " + Quoted(texts.back(), random) + ", ";
      if (o % 3 == 0) json += "\"k\\u0000" + std::to_string(o % 2) + "\": 1, ";  // named k
      for (size_t m = 0; m < usual.size(); ++m) {
        const size_t t = random() % rare == 0 ? random() % texts.size() : usual[m];
        if (m > 0) json += random() % 3 == 0 ? "," : ", ";
        json += Quoted("m" + std::to_string(m), random) + ":" + Quoted(texts[t], random);
      }
      json += ", \"n\": {\"d\": [" + Quoted(texts[usual[o % 6]], random) +
              "], \"i\": " + std::to_string(o) + "}}" + (o % 5 == 0 ? "\n\n" : "\n");
    }
    if (sample % 2 == 1) json = std::string(sample * 997 % 65536, ' ') + json;
    ASSERT_EQ(Read(json), Reference(json)) << "sample " << sample;
  }
  // A string across the end of its second block inside an escape whose 4
  // bytes come after it, the input ending about where the room kept for the
  // text does.
  for (size_t before = 1; before < 12; ++before) {  // escape bytes in the block
    for (size_t rest = 0; rest <= 20; ++rest) {
      const std::string json = "{\"a\":\"" + std::string(131072 - 6 - before, 'x') +
                               "\\ud83d\\ude00" + std::string(rest, 'y') + "\"}";
      ASSERT_EQ(Read(json), Reference(json)) << before << " " << rest;
    }
  }
}

// The allocations of reading a sample.
unsigned long AllocationsOf(const std::string& sample) {
  FILE* file = fmemopen(const_cast<char*>(sample.data()), sample.size(), "rb");
  JsonSampleReader reader(file, [] {});
  g_newCalls = 0;
  g_countNew = true;
  const std::optional<std::string> error = reader.Read();
  g_countNew = false;
  std::fclose(file);
  EXPECT_EQ(error, std::nullopt);
  return g_newCalls.load();
}

// Once the members and their kinds are known, reading allocates nothing per
// object (texts whose read drops their end included): twice the objects, no
// more allocations. Under the default patterns and under others, with which
// every text goes through the detector chain.
TEST(JsonSampleReader, NoAllocationPerObject) {
  Boot("json_sample_reader_test");
  const auto sample = [](unsigned long objects) {
    std::string json;
    for (unsigned long i = 0; i < objects; ++i) {
      json += FormatString(
          "{\"t\": \"2024-01-%02luT10:%02lu:%02lu.%03lu\", \"d\": \"%lu.5\", \"s\": \"c %lu\", "
          "\"f\": \"2024-01-31 10:00:00.%03lu\", \"n\": {\"a\": [%lu, 1], \"b\": "
          "\"2024-01-31\"}}\n",
          i % 28 + 1, i / 60 % 60, i % 60, i % 1000, i, i, i % 1000, i);
    }
    return json;
  };
  for (const char* datePattern : {"%Y-%m-%d", "%d.%m.%Y"}) {
    g_InferenceSettings = InferenceSettings();
    g_InferenceSettings.datePattern = datePattern;
    AllocationsOf(sample(10));  // what a process sets up once
    EXPECT_EQ(AllocationsOf(sample(4000)), AllocationsOf(sample(2000))) << datePattern;
  }
  g_InferenceSettings = InferenceSettings();
}

// Sequences of texts of one member, from object to object and within an
// array: where the type stays, widens or turns string.
TEST(JsonSampleReader, TextsOfOneMember) {
  Boot("json_sample_reader_test");
  g_InferenceSettings = InferenceSettings();
  const std::vector<std::vector<std::string>> sequences = {
      {"1.5", "123.25", "7"},
      {"1,5", "2.5"},
      {"0", "0.000", "-12"},
      {"2024-01-31T10:00:00", "2024-01-31T10:00:00Z"},
      {"2024-01-31T10:00:00+01:00", "2024-01-31T10:00:00.5"},
      {"2024-01-31T10:00:00Z", "2024-02-29T23:59:59-05:30"},
      {"2024-01-31", "2024-01-31 10:00:00"},
      {"2024-01-31 10:00:00", "2024-02-31 10:00:00"},
      {"2024-01-31", "2024-02-30", "2024-02-30T10:00:00"},
      {"10:00:00", "10:00:00.5"},
      {"10:00:00.5", "23:59:59.123456789"},
      {"25:00:00", "100:00:00"},
      {"12.5", "2024-01-31"},
      {"2024-01-31", "x", "2024-01-31"},
      // The first text whose read drops its end is the one named.
      {"2024-01-31 10:00:00", "2024-01-31 10:00:00.5", "2024-01-31 10:00:00+01:00"},
      {"2024-01-31 10:00:00.5", "2024-01-31 10:00:00", "2024-01-31 10:00:00.25"},
      {"2024-01-31", "2024-01-31 ", "2024-01-31T10:00", "2024-01-31 10:00"},
  };
  for (const std::vector<std::string>& texts : sequences) {
    std::string json, array;
    for (const std::string& t : texts) {
      json += "{\"v\": \"" + t + "\"}\n";
      array += (array.empty() ? "\"" : ", \"") + t + "\"";
    }
    json += "{\"a\": [" + array + "]}";
    EXPECT_EQ(Read(json), Reference(json)) << json;
  }
}

// Control bytes stop a string where the parser itself stops: the same
// failure at the same offset, wherever the byte is.
TEST(JsonSampleReader, ControlBytesInStrings) {
  Boot("json_sample_reader_test");
  for (const char c : {'\x01', '\x0f', '\x10', '\x1f', '\n', '\0'}) {
    for (size_t at = 0; at < 20; ++at) {
      std::string json = "{\"v\": \"" + std::string(20, 'x') + "\"}";
      json[7 + at] = c;
      EXPECT_EQ(Read(json), FormatString("Error reading JSON: '%s' (offset %zu).",
                                         c == '\0' ? "Missing a closing quotation mark in string."
                                                   : "Invalid escape character in string.",
                                         7 + at))
          << int(c) << " at " << at;
    }
  }
}

}  // namespace
}  // namespace kiv

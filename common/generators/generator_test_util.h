// Helpers of the generator tests: JSON specs from text and repeated draws.
#pragma once

#include <cstring>
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "common/generators/generator.h"

namespace kiv::test {

inline rapidjson::Document Spec(const char* json) {
  rapidjson::Document d;
  d.Parse(json);
  EXPECT_FALSE(d.HasParseError()) << json;
  return d;
}

// n draws of a generator writing values of type T; std::nullopt for NULL.
template <typename T>
std::vector<std::optional<T>> Draw(Generator& g, int n) {
  std::vector<std::optional<T>> out;
  out.reserve(n);
  for (int i = 0; i < n; ++i) {
    T storage{};
    void* p = &storage;
    g.Generate(p);
    if (p == nullptr)
      out.emplace_back();
    else
      out.emplace_back(storage);
  }
  return out;
}

template <typename T>
int CountNulls(const std::vector<std::optional<T>>& v) {
  int n = 0;
  for (const auto& x : v) n += !x;
  return n;
}

}  // namespace kiv::test

// Test helpers for the numeric and temporal field types: a field factory by
// type word, text and binary round trips through memory, hex dumps and a
// python3 oracle (testing/shell.h). For tests only; not thread-safe.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#include "common/runtime/io/file_output.h"
#include "common/runtime/io/memory_input.h"
#include "common/types/classes/date_time_type_traits.h"
#include "common/types/classes/date_type_traits.h"
#include "common/types/classes/decimal_type_traits.h"
#include "common/types/classes/floating_type_traits.h"
#include "common/types/classes/integral_type_traits.h"
#include "testing/memory_file.h"
#include "testing/shell.h"
#include "common/types/classes/time_type_traits.h"
#include "common/types/classes/timestamp_type_traits.h"
#include "common/runtime/type_traits_options.h"

namespace kiv::testing {

// Process options for the tests (built once; tests that change a member put
// it back).
inline void EnsureOptions() {
  // An instance that is already installed, by a boot for example, is kept, so a member that one
  // test changes stays changed for every later field until it is put back.
  if (g_TypeTraitsOptions == nullptr) g_TypeTraitsOptions = new TypeTraitsOptions();
}

// A field of the type word ("int", "decimal(7,2)", "timestamp_tz", ...) with
// an optional own pattern, separator ',' and, when nullable, the null token
// "NULL"; prepared.
inline std::unique_ptr<TypeTraits> MakeField(const std::string& type, bool nullable,
                                             const std::string& pattern = "") {
  // Comes first so that the process options exist before a field is constructed and prepared.
  EnsureOptions();
  std::unique_ptr<TypeTraits> f;
  const std::string n = "f";
  // Type words are compared whole, apart from decimal, which is matched as a prefix because its
  // precision and scale follow in the same word.
  if (type == "char") f = std::make_unique<IntegralTypeTraits<signed char>>(n);
  else if (type == "uchar") f = std::make_unique<IntegralTypeTraits<unsigned char>>(n);
  else if (type == "short") f = std::make_unique<IntegralTypeTraits<short>>(n);
  else if (type == "ushort") f = std::make_unique<IntegralTypeTraits<unsigned short>>(n);
  else if (type == "int") f = std::make_unique<IntegralTypeTraits<int>>(n);
  else if (type == "uint") f = std::make_unique<IntegralTypeTraits<unsigned int>>(n);
  else if (type == "long") f = std::make_unique<IntegralTypeTraits<long>>(n);
  else if (type == "ulong") f = std::make_unique<IntegralTypeTraits<unsigned long>>(n);
  else if (type == "int128") f = std::make_unique<IntegralTypeTraits<__int128>>(n);
  else if (type == "uint128") f = std::make_unique<IntegralTypeTraits<unsigned __int128>>(n);
  else if (type == "float") f = std::make_unique<FloatingPointTypeTraits<float>>(n);
  else if (type == "double") f = std::make_unique<FloatingPointTypeTraits<double>>(n);
  else if (type.rfind("decimal", 0) == 0) {
    auto d = std::make_unique<DecimalType>(n);
    int p = 38, s = 0;
    // Both numbers must convert for either to be used: "decimal(7,2)" sets precision 7 and scale
    // 2, while "decimal" and "decimal(7)" keep what the constructor set.
    if (std::sscanf(type.c_str(), "decimal(%d,%d)", &p, &s) == 2) {
      d->precision = static_cast<std::uint8_t>(p);
      d->scale = static_cast<std::uint8_t>(s);
    }
    f = std::move(d);
  } else if (type == "date") {
    auto d = std::make_unique<DateType>(n);
    // An empty pattern keeps the format that the field was constructed with, here and in the
    // branches below.
    if (!pattern.empty()) d->format = pattern;
    f = std::move(d);
  } else if (type == "datetime") {
    auto d = std::make_unique<DateTimeType>(n);
    if (!pattern.empty()) d->format = pattern;
    f = std::move(d);
  } else if (type == "timestamp" || type == "timestamp_tz") {
    std::unique_ptr<TypeTraits> t;
    if (type == "timestamp") {
      auto d = std::make_unique<TimeStampType>(n);
      // Unlike date and datetime, which store the pattern as it is, the timestamp and time types
      // take it through TimeFormat.
      if (!pattern.empty()) d->format = TypeTraitsOptions::TimeFormat(pattern);
      t = std::move(d);
    } else {
      auto d = std::make_unique<TimeStampOffsetType>(n);
      if (!pattern.empty()) d->format = TypeTraitsOptions::TimeFormat(pattern);
      t = std::move(d);
    }
    f = std::move(t);
  } else if (type == "time") {
    auto d = std::make_unique<TimeType>(n);
    if (!pattern.empty()) d->format = TypeTraitsOptions::TimeFormat(pattern);
    f = std::move(d);
  } else if (type == "time_ns") {
    auto d = std::make_unique<TimeNanoType>(n);
    if (!pattern.empty()) d->format = TypeTraitsOptions::TimeFormat(pattern);
    f = std::move(d);
  } else if (type == "interval") {
    // Neither interval type takes a pattern; one passed in is ignored.
    f = std::make_unique<IntervalType>(n);
  } else if (type == "interval_ns") {
    f = std::make_unique<IntervalNanoType>(n);
  }
  // An unknown type word gives a null pointer rather than a failure, so a misspelt word shows up
  // only when the caller uses the result.
  if (!f) return f;
  f->SetSeparator(',');
  if (nullable) {
    f->nullable = true;
    f->AddNullToken("NULL");
  }
  // Prepare runs last, when the format, separator, nullability and null token are all in place.
  f->Prepare();
  return f;
}

// Uppercase pairs with single spaces between them: a line feed and a byte of 255 give "0A FF". The
// loop variable is unsigned so that bytes from 0x80 up are not sign-extended to more than two
// digits.
inline std::string Hex(const std::string& bytes) {
  std::string s;
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, s.empty() ? "%02X" : " %02X", c);
    s += b;
  }
  return s;
}

// Reverses Hex; the spaces between pairs are optional and either letter case works. A single digit
// left at the end becomes a byte of its own, so "0A F" gives 0A and 0F. Text that does not start
// with a hex digit makes std::stoi throw.
inline std::string Unhex(const std::string& hex) {
  std::string s;
  for (size_t i = 0; i + 1 < hex.size() + 1 && i < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    s += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    i += 2;
  }
  return s;
}

struct ReadOutcome {
  int status;
  // Carries the countFlag request into the call and the null result out of it.
  bool isNull;
  unsigned long size;
};

// Parses `text` (the token and what follows it) with the field.
inline ReadOutcome ParseText(TypeTraits& f, const std::string& text, bool countFlag = false) {
  MemoryInput in(false, text.data(), text.size());
  ReadOutcome r{0, countFlag, 0};
  r.status = f.Parse(in, r.size, r.isNull);
  return r;
}

// Reads binary stream bytes with the field.
inline ReadOutcome ReadBytes(TypeTraits& f, const std::string& bytes, bool countFlag = false,
                             size_t* consumed = nullptr) {
  MemoryInput in(false, bytes.data(), bytes.size());
  ReadOutcome r{0, countFlag, 0};
  r.status = f.Read(in, r.size, r.isNull);
  // Set after a failed read too, so a test can see how far the field got.
  if (consumed) *consumed = in.GetPosition();
  return r;
}

inline std::string PrintHeld(TypeTraits& f) {
  MemoryFile m;
  f.Print(m.get());
  return m.str();
}

inline std::string WriteHeld(TypeTraits& f) {
  MemoryFile m;
  {
    // The inner block destroys the buffered output before the stream's content is taken; str()
    // flushes only the FILE*, not bytes still held in this buffer.
    BufferedFileOutput out(m.get(), false);
    f.Write(out);
  }
  return m.str();
}

// Record-memory bytes of the held value (with the flag byte when asked).
inline std::string DumpHeld(TypeTraits& f, bool withNullFlag) {
  // Dump is given no limit, so the value and its flag byte must fit in these 64 bytes. The zero
  // fill gives a fixed value to bytes that a dump might step over.
  char buf[64] = {};
  void* cursor = buf;
  f.Dump(cursor, withNullFlag);
  // Dump moves the cursor past what it wrote, so the distance from the start is the length of the
  // dump.
  return std::string(buf, static_cast<char*>(cursor) - buf);
}

}  // namespace kiv::testing

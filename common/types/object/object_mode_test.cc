// Object mode of the field types: integer and object keys, record memory to
// objects, the comparability and assignability rules, write failures of
// values the record form cannot hold, and the generated mapping code.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "common/definitions/field_matching.h"
#include "common/definitions/type_traits_parser.h"
#include "common/runtime/object_cache.h"
#include "common/records/object_record.h"
#include "common/runtime/io/file_output.h"
#include "common/runtime/logger.h"
#include "common/runtime/temporal/date.h"
#include "common/runtime/temporal/interval.h"
#include "common/runtime/temporal/time_of_day.h"
#include "common/runtime/temporal/timestamp.h"
#include "common/runtime/values/decimal.h"
#include "testing/string_test_support.h"
#include "common/types/classes/struct_type_traits.h"
#include "common/runtime/temporal/temporal_records.h"
#include "common/types/classes/vector_type_traits.h"

namespace kiv {
namespace {

using testing::Capture;

// The prepared fields of a definition text.
TypeTraitsCollection Define(const std::string& text) {
  TypeTraitsCollection fields;
  // ParseFields returns an optional-like error that is empty on success. The check is an EXPECT
  // because a function that returns a value cannot use ASSERT, so after a bad definition the test
  // continues with whatever was parsed.
  const auto error = TypeTraitsParser::ParseFields(text, fields);
  EXPECT_FALSE(error) << *error << " in " << text;
  // Parsing alone is not enough: Prepare sets up derived data such as the record and object sizes
  // that the tests rely on.
  for (auto& f : fields) f->Prepare();
  return fields;
}

// Adds the closing newline, so callers pass a bare line. Gives null when nothing was parsed, and
// the other fields of a longer text are dropped.
std::unique_ptr<TypeTraits> Field(const std::string& line) {
  TypeTraitsCollection fields = Define(line + "\n");
  return fields.empty() ? nullptr : std::move(fields[0]);
}

template <typename T>
T Load(const void* p) {
  // Record memory has no promised alignment, so the bytes are copied into a local instead of being
  // read through a cast pointer.
  T v;
  std::memcpy(static_cast<void*>(&v), p, sizeof v);
  return v;
}

std::string WriteObject(const TypeTraits& field, const void* object, int& result) {
  Capture c;
  {
    // The output lives in its own scope, so it is flushed and destroyed before the captured text
    // is read below.
    BufferedFileOutput out(c.file(), false);
    result = field.WriteObject(out, object);
    out.flush();
  }
  return c.str();
}

// Integer targets keep the low bytes of the value: 300 is 0x12C and leaves 0x2C in a uchar, 2^32 +
// 1 leaves 1 in an int, and 2^100 leaves 0 in a long. Decimal, temporal and string fields refuse
// an integer altogether.
TEST(ObjectModeTest, ReadFromIntegerCutsConvertsOrRefuses) {
  struct Case {
    const char* type;
    bool isSigned;
    __int128 value;        // taken as unsigned when isSigned is false
    const char* expected;  // record bytes; nullptr: refused
    // Given separately because the expected bytes may contain zeros, where a C string would end.
    unsigned long size;
  } cases[] = {
      {"uchar", true, 300, "\x2C", 1},
      {"uint", true, -1, "\xFF\xFF\xFF\xFF", 4},
      {"int", false, (__int128{1} << 32) + 1, "\x01\x00\x00\x00", 4},
      {"long", false, __int128{1} << 100, "\0\0\0\0\0\0\0\0", 8},
      {"uint128", true, -1, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 16},
      {"decimal(10,2)", true, 5, nullptr, 0},
      {"date", true, 5, nullptr, 0},
      {"timestamp", false, 5, nullptr, 0},
      {"string", true, 5, nullptr, 0},
      {"ustring", true, 5, nullptr, 0},
  };
  for (const Case& c : cases) {
    auto f = Field(std::string("x ") + c.type);
    const void* data = &c;  // untouched when refused
    // 99 is a marker that matches no expected width, so a refusal that still wrote the size would
    // show up.
    unsigned long size = 99;
    // The cast selects the overload: the signed and unsigned 128-bit forms are separate functions,
    // and both have to be exercised.
    const bool taken =
        c.isSigned ? f->ReadFromInteger(c.value, data, size)
                   : f->ReadFromInteger(static_cast<unsigned __int128>(c.value), data, size);
    EXPECT_EQ(taken, c.expected != nullptr) << c.type;
    // A refusal must leave both outputs exactly as the caller set them.
    if (c.expected == nullptr) {
      EXPECT_EQ(data, static_cast<const void*>(&c));
      EXPECT_EQ(size, 99u);
      continue;
    }
    EXPECT_EQ(size, c.size) << c.type;
    // Both strings are built with explicit lengths, so zero bytes take part in the comparison. The
    // expected bytes are in little-endian order.
    EXPECT_EQ(std::string(static_cast<const char*>(data), size), std::string(c.expected, c.size))
        << c.type;
    EXPECT_FALSE(f->IsNull());
  }
  // Floating fields take the nearest value: 2^100 exactly, -1 from the signed form.
  auto d = Field("x double");
  const void* data;
  unsigned long size;
  // A power of two needs a single mantissa bit, so a double holds 2^100 without rounding and an
  // exact comparison is valid.
  ASSERT_TRUE(d->ReadFromInteger(static_cast<unsigned __int128>(1) << 100, data, size));
  EXPECT_EQ(Load<double>(data), 0x1p100);
  EXPECT_EQ(size, 8u);
  auto fl = Field("x float");
  // The braces make the argument a signed __int128; through the unsigned form the same bits would
  // mean 2^128 - 1 instead of -1.
  ASSERT_TRUE(fl->ReadFromInteger(__int128{-1}, data, size));
  EXPECT_EQ(Load<float>(data), -1.0f);
  EXPECT_EQ(size, 4u);
}

TEST(ObjectModeTest, ReadFromObjectGivesRecordBytesAndNullForms) {
  // NULL: a null data pointer with the record width (0 for strings).
  for (const auto& [type, width] :
       std::vector<std::pair<std::string, unsigned long>>{{"int", 4},
                                                          {"decimal(10,2)", 16},
                                                          {"time_ns", 8},
                                                          {"timestamp_tz", 16},
                                                          {"string", 0},
                                                          {"string(5)", 0},
                                                          {"ustring", 0}}) {
    auto f = Field("x " + type + " null");
    // Starts non-null, so the null checked below must have been stored by the call.
    const void* data = &width;
    unsigned long size = 99;
    // A null object pointer is how object mode expresses NULL. Fixed-width types still report
    // their full width, and string types report 0.
    f->ReadFromObject(nullptr, data, size);
    EXPECT_EQ(data, nullptr) << type;
    EXPECT_EQ(size, width) << type;
    EXPECT_TRUE(f->IsNull()) << type;
  }
  const void* data;
  unsigned long size;
  // 12.345 into decimal(10,2): the unscaled value 1234.
  auto dec = Field("x decimal(10,2)");
  // The object has three decimals and the field two, so the last digit is cut: 1234, not a rounded
  // 1235.
  const decimal amount("12.345", 3);
  dec->ReadFromObject(&amount, data, size);
  EXPECT_EQ(size, 16u);
  EXPECT_TRUE(Load<__int128>(data) == 1234);
  auto day = Field("x date");
  const date d(2024, 3, 5);
  day->ReadFromObject(&d, data, size);
  EXPECT_EQ(size, 4u);
  // A date record packs year, month and day as year * 2^16 + month * 2^8 + day, here 132644864 +
  // 768 + 5 = 132645637.
  EXPECT_EQ(Load<uint32_t>(data), 2024u * 65536 + 3 * 256 + 5);
  // timestamp_tz keeps the offset: one instant, two offsets, two offset words.
  auto tz = Field("x timestamp_tz");
  timestamp a = timestamp::from_epoch_time(1000, 7);
  a._set_utc_offset(3600);
  tz->ReadFromObject(&a, data, size);
  // Copied by value, so the comparison with the second record does not depend on what the next
  // call does to the memory behind data.
  const TimeStampOffset first = Load<TimeStampOffset>(data);
  a._set_utc_offset(7200);
  tz->ReadFromObject(&a, data, size);
  const TimeStampOffset second = Load<TimeStampOffset>(data);
  EXPECT_EQ(size, 16u);
  // Changing the offset must not move the instant: the seconds agree and only the offset word
  // differs.
  EXPECT_EQ(first.seconds, second.seconds);
  EXPECT_EQ(first.nanoseconds, 7u);
  EXPECT_EQ(first.offset, 3600);
  EXPECT_EQ(second.offset, 7200);
  // Strings: the bytes; ustring: two bytes per code unit; a bogus ustring is NULL.
  auto s = Field("x string(3)");
  const std::string abc = "abc";
  s->ReadFromObject(&abc, data, size);
  EXPECT_EQ(std::string(static_cast<const char*>(data), size), "abc");
  auto u = Field("x ustring null");
  // The accented letter is one UTF-16 code unit, so three characters make six bytes.
  const icu::UnicodeString three(u"x\u00e9z");
  u->ReadFromObject(&three, data, size);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(std::memcmp(data, u"x\u00e9z", 6), 0);
  icu::UnicodeString bogus;
  // Bogus is ICU's invalid state and differs from an empty string. The field maps it to NULL
  // although the object pointer itself is not null.
  bogus.setToBogus();
  u->ReadFromObject(&bogus, data, size);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_TRUE(u->IsNull());
}

// Record-memory values of the temporal types become value objects and back.
TEST(ObjectModeTest, TemporalRecordsToObjectsAndBack) {
  // Supplies the memory for objects when no storage is passed, so it must outlive the object
  // pointers used below.
  ObjectCache cache;
  struct Case {
    const char* type;
    std::string record;
    std::string objectText;  // the object as its class prints it
    bool backEqual;          // ReadFromObject gives the record again
  };
  // Turns a record struct into its raw bytes, the form in which record memory holds it.
  auto bytes = [](auto v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); };
  // Two rows are not reversible. Day 0 of March 2024 becomes the last day of February, and a time
  // of 90000 s wraps at 86400 s to 3600 s, which is 01:00:00. An interval does not wrap, so the
  // same 90000 s stays 25:00:00.
  const Case cases[] = {
      {"date", bytes(uint32_t{2024u << 16 | 2u << 8 | 29u}), "2024-02-29", true},
      {"date", bytes(uint32_t{2024u << 16 | 3u << 8 | 0u}), "2024-02-29", false},
      {"time", bytes(Time{90000}), "01:00:00", false},
      {"interval", bytes(Interval{-3661}), "-1:01:01", true},
      {"interval", bytes(Interval{3661}), "1:01:01", true},
      {"interval", bytes(Interval{90000}), "25:00:00", true},
      {"interval_ns", bytes(IntervalNano{-3661, -5}), "-1:01:01.000000005", true},
      {"time_ns", bytes(TimeNano{3661, 5}), "01:01:01.000000005", true},
  };
  for (const Case& c : cases) {
    auto f = Field(std::string("x ") + c.type);
    const void* cursor = c.record.data();
    void* object = nullptr;
    // The null storage argument makes the field take the object from the cache, and the final
    // false says that no flag byte precedes the value.
    f->WriteToObject(cache, nullptr, object, cursor, c.record.size(), false);
    ASSERT_NE(object, nullptr);
    // The cursor must end exactly one record further on, since the next field of a record would be
    // read from there.
    EXPECT_EQ(cursor, static_cast<const void*>(c.record.data() + c.record.size()));
    std::string text;
    // The object arrives as a void pointer, so the As... checks pick the class to cast it to.
    if (f->AsDate()) text = static_cast<date*>(object)->to_string();
    if (f->AsTime()) text = static_cast<time*>(object)->to_string();
    if (f->AsTimeNano()) text = static_cast<time_ns*>(object)->to_string();
    if (f->AsInterval()) text = static_cast<interval*>(object)->to_string();
    if (f->AsIntervalNano()) text = static_cast<interval_ns*>(object)->to_string();
    EXPECT_EQ(text, c.objectText) << c.type;
    const void* data;
    unsigned long size;
    f->ReadFromObject(object, data, size);
    // Compares the equality itself with the flag, so the irreversible rows must really differ and
    // cannot pass by accident.
    EXPECT_EQ(std::string(static_cast<const char*>(data), size) == c.record, c.backEqual) << c.type;
  }
  // timestamp_tz {0 s, 5 ns, +1 h}: offset kept and printed in that zone.
  auto tz = Field("x timestamp_tz");
  const std::string record = bytes(TimeStampOffset{0, 5, 3600});
  const void* cursor = record.data();
  void* object = nullptr;
  // The size passed is 0 although the record has 16 bytes; the checks below show that the value is
  // read in full all the same.
  tz->WriteToObject(cache, nullptr, object, cursor, 0, false);
  const timestamp& t = *static_cast<timestamp*>(object);
  // Epoch time stays 0: the offset travels beside the instant and is not added to it.
  EXPECT_EQ(t.epoch_time(), 0);
  EXPECT_EQ(t.nanosecond(), 5u);
  EXPECT_EQ(t._utc_offset(), 3600);
  Capture held, printed;
  // A fresh cursor is needed, because the first one was already moved past the record.
  const void* c2 = record.data();
  tz->Print(held.file(), c2, 16, false);
  tz->PrintObject(printed.file(), object);
  // Printing from record memory and printing from the object must give the same text.
  EXPECT_EQ(printed.str(), held.str());
  // Epoch second 0 seen at an offset of 3600 s reads 01:00:00.
  EXPECT_NE(held.str().find("01:00:00"), std::string::npos) << held.str();
  // Through a timestamp field the civil time stays as UTC and the offset goes.
  auto plain = Field("x timestamp");
  const void* data;
  unsigned long size;
  // The same object goes through a field without an offset. The record shrinks from 16 to 12 bytes
  // and its seconds stay 0, not 3600.
  plain->ReadFromObject(object, data, size);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(Load<TimeStamp>(data).seconds, 0);
}

TEST(ObjectModeTest, ResetAndCreateValues) {
  ObjectCache cache;
  auto dec = Field("x decimal(10,4)");
  // Raw memory, because CreateObjects constructs in place; 16 is the alignment that a decimal
  // object needs.
  alignas(16) unsigned char storage[sizeof(decimal)];
  dec->CreateObjects(storage, 1);
  // Plain construction knows nothing of the field, so the scale is still 0. ResetObject is what
  // applies the field's scale of 4.
  EXPECT_EQ(reinterpret_cast<decimal*>(storage)->get_scale(), 0);
  void* object = nullptr;
  dec->ResetObject(cache, storage, object);
  // When storage is passed in, the object must be built there and not in the cache.
  EXPECT_EQ(object, static_cast<void*>(storage));
  EXPECT_EQ(static_cast<decimal*>(object)->get_scale(), 4);
  EXPECT_EQ(static_cast<decimal*>(object)->to_string(), "0.0000");
  auto ts = Field("x timestamp");
  ts->ResetObject(cache, nullptr, object);
  EXPECT_EQ(static_cast<timestamp*>(object)->epoch_time(), 0);
  // A struct's members all get pooled starting values; a vector is empty.
  TypeTraitsCollection fields =
      Define("s struct\n  a int null\n  b string\nv vector null\n  int\n");
  // A struct object is an array of pointers, one for each member in definition order, hence the
  // cast to void** below.
  void* members = nullptr;
  fields[0]->ResetObject(cache, nullptr, members);
  void** m = static_cast<void**>(members);
  // The nullable member also starts with a value, not as NULL.
  ASSERT_NE(m[0], nullptr);
  EXPECT_EQ(*static_cast<int*>(m[0]), 0);
  EXPECT_EQ(*static_cast<std::string*>(m[1]), "");
  void* v = nullptr;
  fields[1]->ResetObject(cache, nullptr, v);
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(static_cast<std::vector<void*>*>(v)->empty());
  // Natural alignment of the objects.
  EXPECT_EQ(Field("x long")->objectAlignment, 8u);
  EXPECT_EQ(Field("x interval")->objectAlignment, 4u);
  EXPECT_EQ(Field("x short")->objectAlignment, 2u);
  EXPECT_EQ(Field("x decimal")->objectAlignment, 16u);
  EXPECT_EQ(Field("x time")->objectAlignment, 1u);
}

// The 26 classes; a struct of one int and a vector of int.
const char* const kClasses[] = {
    "char",      "uchar",  "short",   "ushort",   "int",         "uint",          "long",
    "ulong",     "int128", "uint128", "float",    "double",      "decimal(10,2)", "date",
    "datetime",  "time",   "time_ns", "interval", "interval_ns", "timestamp",     "timestamp_tz",
    "string(3)", "string", "ustring", "struct",   "vector"};

// Builds the definition of one class by its index in kClasses. Struct and vector get an indented
// child line, which gives them the member or element they are made of.
std::string Line(int cls, bool nullable, const std::string& name = "x") {
  const std::string type = kClasses[cls];
  std::string line = name + " " + type + (nullable ? " null" : "") + "\n";
  if (type == "struct") line += "  a int\n";
  if (type == "vector") line += "  int\n";
  return line;
}

// 21 and 22 are positions in kClasses, as is the 24 that marks the composites below, so changing
// the order of the table means changing these numbers too.
int Kind(int cls) { return cls == 21 ? 22 : cls; }  // string(3) pairs with string

// Runs each source class against each target class with all four combinations of nullability: 26 *
// 26 * 4 = 2704 pairs.
TEST(ObjectModeTest, ComparableAndAssignableMatrix) {
  constexpr int n = sizeof kClasses / sizeof kClasses[0];
  // Guards the hard-coded positions: adding or removing a class fails here first.
  ASSERT_EQ(n, 26);
  Logger logger("object_mode_test");
  // The global logger points at a local object during the loops, so the old pointer must be put
  // back before this function returns.
  Logger* saved = g_Logger;
  g_Logger = &logger;
  ::testing::internal::CaptureStderr();
  for (int a = 0; a < n; ++a) {
    for (int b = 0; b < n; ++b) {
      for (int mask = 0; mask < 4; ++mask) {
        // Bit 0 of mask makes the source nullable and bit 1 the target.
        const bool an = mask & 1, bn = mask & 2;
        TypeTraitsCollection source = Define(Line(a, an));
        TypeTraitsCollection target = Define(Line(b, bn));
        const bool sameKind = Kind(a) == Kind(b);
        const bool composite = a >= 24;
        const std::string what = Line(a, an) + "to " + Line(b, bn);
        // Nullability plays no part in comparing. Struct and vector are not comparable, even with
        // their own kind.
        EXPECT_EQ(source[0]->ObjectComparable(*target[0]), sameKind && !composite) << what;
        // The one nullability mix that is refused is a nullable source with a target that cannot
        // hold NULL.
        const bool assignable = sameKind && (bn || !an);
        EXPECT_EQ(source[0]->ObjectPtrAssignable(*target[0]), assignable) << what;
        std::vector<void*> sv(1), tv(1);
        SlotPairs pairs;
        // Both fields are named x, so they always meet. The pair is reported either way, and its
        // second slot is null when the types do not allow assignment.
        FindAutoAssignFields(source, target, sv, tv, pairs, "assign");
        ASSERT_EQ(pairs.size(), 1u);
        EXPECT_EQ(pairs[0].second != nullptr, assignable) << what;
      }
    }
  }
  ::testing::internal::GetCapturedStderr();
  g_Logger = saved;
  // Struct members and vector elements take part.
  auto s1 = Define("s struct\n  a int\n  b string\n");
  auto s2 = Define("s struct\n  a int\n  b string(4)\n");
  auto s3 = Define("s struct\n  a int null\n  b string\n");
  auto s4 = Define("s struct\n  a long\n  b string\n");
  // The fixed and the open string count as one kind inside a struct as well.
  EXPECT_TRUE(s1[0]->ObjectPtrAssignable(*s2[0]));
  EXPECT_TRUE(s1[0]->ObjectPtrAssignable(*s3[0]));
  // The nullability rule applies member by member: a nullable member cannot go to one that is not
  // nullable, though the outer structs are alike.
  EXPECT_FALSE(s3[0]->ObjectPtrAssignable(*s1[0]));
  EXPECT_FALSE(s1[0]->ObjectPtrAssignable(*s4[0]));
  EXPECT_FALSE(s1[0]->ObjectComparable(*s1[0]));
  auto v1 = Define("v vector\n  int null\n");
  auto v2 = Define("v vector\n  int\n");
  // For vectors the element's nullability decides, in the same direction as for single fields.
  EXPECT_TRUE(v2[0]->ObjectPtrAssignable(*v1[0]));
  EXPECT_FALSE(v1[0]->ObjectPtrAssignable(*v2[0]));
}

// Values the record form cannot hold, and NULLs where none may be, are write
// failures, never altered or dropped bytes.
TEST(ObjectModeTest, WriteFailures) {
  // Cut to one decimal this is 123.4, unscaled 1234, which is beyond the 999 that three digits
  // allow.
  const decimal big("123.45", 2);
  const decimal fits("23.45", 2);
  // The date record has 16 bits for the year, so 65535 is the highest it can hold.
  const date farFuture(70000, 1, 1);
  const std::string four = "abcd";
  const std::string five = "abcde";
  // Two characters of two bytes each. With enc="UTF-8" the declared length counts characters, so
  // string(2) accepts these four bytes and writes a four-byte length before them, while string(3)
  // rejects them. Too short a value is a failure and is not padded, as the four bytes for
  // string(5) also show.
  const std::string twoChars = "\xC3\xA9\xC3\xA9";
  struct Case {
    const char* line;
    const void* object;
    bool ok;
    std::string bytes;  // written when ok
  } cases[] = {
      {"x decimal(3,1)", &big, false, ""},
      {"x decimal(3,1)", &fits, true, std::string("\xEA\0\0\0\0\0\0\0", 8)},  // 23.4: cut, 234
      {"x date", &farFuture, false, ""},
      {"x string(5)", &four, false, ""},
      {"x string(5)", &five, true, "abcde"},
      {"x string(2) enc=\"UTF-8\"", &twoChars, true, std::string("\4\0\0\0", 4) + twoChars},
      {"x string(3) enc=\"UTF-8\"", &twoChars, false, ""},
      {"x int", nullptr, false, ""},
      {"x int null", nullptr, true, "\1"},
      {"x string null", &four, true, std::string("\0\4\0\0\0abcd", 9)},
  };
  for (const Case& c : cases) {
    auto f = Field(c.line);
    int result;
    const std::string out = WriteObject(*f, c.object, result);
    EXPECT_EQ(result != 0, c.ok) << c.line;
    // Only successful writes have their bytes compared; what a failed one may have left in the
    // output is not checked.
    if (c.ok) {
      EXPECT_EQ(out, c.bytes) << c.line;
    }
    Capture text;
    // Text output is more lenient than binary output: a NULL object prints even for a field that
    // is not nullable, while values out of range fail in both.
    EXPECT_EQ(f->PrintObject(text.file(), c.object) != 0, c.ok || c.object == nullptr) << c.line;
  }
  // A bogus ustring is NULL: flag 1 when nullable, a failure when not.
  icu::UnicodeString bogus;
  bogus.setToBogus();
  int result;
  EXPECT_EQ(WriteObject(*Field("x ustring null"), &bogus, result), "\1");
  EXPECT_EQ(result, 1);
  // The returned bytes are ignored here, as only the failure code matters.
  WriteObject(*Field("x ustring"), &bogus, result);
  EXPECT_EQ(result, 0);
}

// ObjectRecord::Write names the field and tells NULL from out of range, at
// any depth.
TEST(ObjectModeTest, RecordWriteTellsWhichFieldAndWhy) {
  TypeTraitsCollection fields = Define("a int\ns struct\n  b int\nd decimal(3,1)\n");
  ObjectCache cache;
  ObjectRecord record;
  // Init ties the record to its fields, and Reset then fills each slot with a starting value, so
  // the first write below succeeds.
  record.Init(fields);
  record.Reset(cache);
  Capture c;
  // Opens a new output over the same capture for each attempt, so nothing buffered by one write
  // carries into the next.
  auto write = [&] {
    IFileOutput out(c.file(), false);
    auto e = record.Write(out, false);
    out.flush();
    return e;
  };
  EXPECT_FALSE(write());
  // Nulls member b inside struct s. The error must name field 1, the position of the outer field
  // in the record, not the position of b within the struct.
  static_cast<void**>(record.values[1])[0] = nullptr;
  auto e = write();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->field, 1u);
  EXPECT_EQ(e->kind, ObjectWriteError::NULL_VALUE);
  // Puts a value back into the nulled member; otherwise the NULL would still be there and the
  // second kind of error would not be reached.
  record.Reset(cache);
  *static_cast<decimal*>(record.values[2]) = decimal("100", 0);
  // 100 at scale 1 is the unscaled 1000, one more than decimal(3,1) can hold.
  e = write();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->field, 2u);
  EXPECT_EQ(e->kind, ObjectWriteError::OUT_OF_RANGE);
}

// Slots 95 and 96: the type names and declaration lines of every scalar type.
TEST(ObjectModeTest, ScalarMappingCode) {
  const std::pair<const char*, const char*> cases[] = {
      {"char", "std::int8_t"},
      {"uchar", "std::uint8_t"},
      {"short", "std::int16_t"},
      {"ushort", "std::uint16_t"},
      {"int", "std::int32_t"},
      {"uint", "std::uint32_t"},
      {"long", "std::int64_t"},
      {"ulong", "std::uint64_t"},
      {"int128", "__int128_t"},
      {"uint128", "__uint128_t"},
      {"float", "float"},
      {"double", "double"},
      {"decimal(10,2)", "kiv::decimal"},
      {"date", "kiv::date"},
      {"datetime", "kiv::datetime"},
      {"time", "kiv::time"},
      {"time_ns", "kiv::time_ns"},
      {"interval", "kiv::interval"},
      {"interval_ns", "kiv::interval_ns"},
      {"timestamp", "kiv::timestamp"},
      {"timestamp_tz", "kiv::timestamp"},
      {"string(4)", "std::string"},
      {"string", "std::string"},
      {"ustring", "ustring"},
  };
  for (const auto& [type, name] : cases) {
    // The quoted name contains a hyphen, which no C++ identifier may have, so the generated member
    // is called my_field.
    auto f = Field(std::string("\"my-field\" ") + type + " null");
    std::vector<std::pair<unsigned long, std::string>> nested;
    std::ostringstream line, none, tuple;
    EXPECT_EQ(f->GenerateMappingField(line, nested, false), name);
    EXPECT_EQ(line.str(), std::string(name) + "* my_field;\n");
    // With true as the last argument nothing is printed, but the type name is still returned.
    EXPECT_EQ(f->GenerateMappingField(none, nested, true), name);
    EXPECT_EQ(none.str(), "");
    // The number is the count of asterisks after the type name.
    f->GenerateMappingTupleElement(tuple, 2);
    EXPECT_EQ(tuple.str(), std::string(name) + "**");
    // Scalars have no member names to list, so they add nothing to nested.
    EXPECT_TRUE(nested.empty());
  }
}

// Keeps only the printed declaration and drops the returned type name. Entries are appended to
// nested, so callers clear it between cases.
std::string Generate(const TypeTraits& f,
                     std::vector<std::pair<unsigned long, std::string>>& nested) {
  std::ostringstream out;
  f.GenerateMappingField(out, nested, false);
  return out.str();
}

TEST(ObjectModeTest, StructAndVectorMappingCode) {
  std::vector<std::pair<unsigned long, std::string>> nested;
  TypeTraitsCollection addr = Define("addr struct\n  street string\n  lines vector\n    string\n");
  // A vector member gets its alias just before the pointer that uses it. The name array holds each
  // member name as hex escapes with its length in bytes, in the same order as the tuple.
  EXPECT_EQ(Generate(*addr[0], nested),
            "struct struct_addr\n"
            "{\n"
            "std::string* street;\n"
            "using vector_lines = std::vector<std::string*>;\n"
            "vector_lines* lines;\n"
            "using __tuple = std::tuple<std::string*, vector_lines*>;\n"
            "static constexpr std::array<std::string_view, 2> __name {"
            "std::string_view { \"\\x73\\x74\\x72\\x65\\x65\\x74\", 6 }, "
            "std::string_view { \"\\x6C\\x69\\x6E\\x65\\x73\", 5 }, };\n"
            "};\n"
            "struct_addr* addr;\n");
  ASSERT_EQ(nested.size(), 1u);
  // The entry pairs the number of members with the qualified name of the array that lists them.
  EXPECT_EQ(nested[0], std::make_pair(2ul, std::string("struct_addr::__name")));
  std::ostringstream tuple;
  addr[0]->GenerateMappingTupleElement(tuple, 2);
  EXPECT_EQ(tuple.str(), "struct_addr**");

  // A vector of unnamed structs: the element struct, named by its address.
  nested.clear();
  TypeTraitsCollection items = Define("items vector\n  struct\n    id int\n");
  // The address changes from run to run, so the expected name is built at run time by streaming
  // the element pointer as const void*, which has to match the generator's spelling.
  const std::string e = "struct_" + [&] {
    std::ostringstream p;
    p << static_cast<const void*>(items[0]->AsVector()->element.get());
    return p.str();
  }();
  // The element struct must be printed before the alias, because the alias names it as a template
  // argument.
  EXPECT_EQ(Generate(*items[0], nested),
            "struct " + e +
                "\n{\nstd::int32_t* id;\nusing __tuple = std::tuple<std::int32_t*>;\n"
                "static constexpr std::array<std::string_view, 1> __name {"
                "std::string_view { \"\\x69\\x64\", 2 }, };\n};\n"
                "using vector_items = std::vector<" +
                e + "*>;\nvector_items* items;\n");
  ASSERT_EQ(nested.size(), 1u);
  EXPECT_EQ(nested[0].second, e + "::__name");

  // Nesting qualifies the name arrays; inner structs finish first.
  nested.clear();
  TypeTraitsCollection outer =
      Define("outer struct\n  mid struct\n    inner struct\n      x int\n");
  Generate(*outer[0], nested);
  ASSERT_EQ(nested.size(), 3u);
  // Each entry carries the full path from the outermost struct, since the arrays are members of
  // nested types.
  EXPECT_EQ(nested[0].second, "struct_outer::struct_mid::struct_inner::__name");
  EXPECT_EQ(nested[1].second, "struct_outer::struct_mid::__name");
  EXPECT_EQ(nested[2].second, "struct_outer::__name");

  // Names made safe; an empty struct.
  nested.clear();
  TypeTraitsCollection odd = Define("\"my-list\" vector\n  int\n");
  EXPECT_EQ(Generate(*odd[0], nested),
            "using vector_my_list = std::vector<std::int32_t*>;\nvector_my_list* my_list;\n");
  // Built by hand and not through Define, so Prepare has to be called explicitly. A name starting
  // with a digit gets an underscore in front: 1st becomes _1st, and with the struct_ prefix
  // struct__1st.
  StructTypeTraits empty("1st", "struct");
  empty.Prepare();
  // With no members the tuple and the name array must still be valid C++, with an element count of
  // 0 and empty braces.
  EXPECT_EQ(Generate(empty, nested),
            "struct struct__1st\n{\nusing __tuple = std::tuple<>;\n"
            "static constexpr std::array<std::string_view, 0> __name {};\n};\n"
            "struct__1st* _1st;\n");
}

}  // namespace
}  // namespace kiv

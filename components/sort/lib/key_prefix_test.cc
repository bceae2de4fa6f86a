/*
 * Checks the prefixes against the field's own less and equal functors instead of against stored
 * numbers. Each case is run ascending and descending, with and without NULL, and with and without
 * ignoring case, eight runs in all. A run builds a field from a definition line, loads the values
 * into a column through the field's reader, and then compares each value with each one, itself
 * included.
 */
#include "components/sort/lib/key_prefix.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/definitions/type_traits_parser.h"
#include "common/runtime/boot.h"
#include "common/runtime/io/memory_input.h"
#include "components/sort/lib/data_set.h"

namespace kiv {
namespace {

class KeyPrefixTest : public testing::Test {
 protected:
  void SetUp() override { Boot("kiv_sort_test"); }
};

// Every pair of values: the prefix keeps the field's order (a < b gives
// prefix(a) <= prefix(b)), equal values have equal prefixes, and an exact
// prefix tells equal values apart from the others. `prefixed`: the sort
// takes the prefix path for this field.
TEST_F(KeyPrefixTest, PrefixesKeepTheOrderOfTheCompareFunctors) {
  // For the types expected to have no prefix each image is 0 and inexact, so the order checks hold
  // by themselves and the missing function is what is tested.
  struct Case {
    const char* type;
    bool prefixed;
    const char* values;  // ';'-separated, N is NULL
  } cases[] = {
      {"uchar", true, "0;255;1;N;254;1;"},
      {"short", true, "-32768;32767;0;-1;N;1;-1;"},
      {"uint", true, "0;4294967295;7;N;4294967294;"},
      {"int", true, "-2147483648;2147483647;0;N;-1;5;5;"},
      {"long", true,
       "-9223372036854775808;9223372036854775807;9223372036854775806;-9223372036854775807;0;"
       "N;1;-1;"},
      {"ulong", true, "0;18446744073709551615;18446744073709551614;9223372036854775808;N;1;"},
      {"int128", true,
       "-170141183460469231731687303715884105728;170141183460469231731687303715884105727;"
       "9223372036854775807;9223372036854775808;-9223372036854775809;0;N;-1;"},
      {"uint128", true, "0;340282366920938463463374607431768211455;18446744073709551616;1;N;"},
      {"double", true, "0;-0;1.5;-1.5;inf;-inf;nan;-nan;1e308;-2.5e-300;1e-300;N;1.5;"},
      {"float", true, "0;-0;3.4e38;-3.4e38;1e-30;nan;inf;N;2;"},
      {"decimal(18,2)", true, "0;-0.01;0.01;9999999999999999.99;-9999999999999999.99;N;1;"},
      {"decimal(38,4)", true,
       "9999999999999999999999999999999999.9999;-9999999999999999999999999999999999.9999;"
       "922337203685477.5807;922337203685477.5808;0;N;"},
      {"date", true, "2026-12-17;1970-01-01;0001-01-01;9999-12-31;N;2026-12-18;"},
      {"datetime", true, "2026-12-17 10:00:00;1970-01-01 00:00:00;N;2026-12-17 09:59:59;"},
      {"string", true, "abcdefgh;abcdefghi;abcdefgI;ABCDEFGH;;a;A;N;\\0;abcdefgh;zz;"},
      {"string(3)", true, "abc;ABC;abd;zzz;aaa;N;abc;"},
      {"ustring", false, "abc;ABC;N;"},
      {"time", false, "10:00:00;N;"},
  };
  for (const Case& c : cases) {
    for (const char* direction : {"", " desc"}) {
      for (const bool nullable : {true, false}) {
        for (const bool ignoreCase : {false, true}) {
          std::string values = c.values;
          if (!nullable) {
            // Without null= in the definition N is no NULL marker, so it is taken out:
            // "0;255;1;N;254;1;" becomes "0;255;1;254;1;". The copied pieces keep their ';', which
            // the count below relies on.
            std::string kept;
            for (size_t at = 0, end; (end = values.find(';', at)) != std::string::npos; at = end + 1)
              if (values.substr(at, end - at) != "N") kept += values.substr(at, end - at + 1);
            values = kept;
          }
          const std::string what = std::string(c.type) + direction + (nullable ? " null" : "") +
                                   (ignoreCase ? " ignore case" : "");
          TypeTraitsCollection fields;
          ASSERT_EQ(TypeTraitsParser::ParseInlineFields(
                        std::string("v ") + c.type + " sep=\";\"" + (nullable ? " null=\"N\"" : ""),
                        fields),
                    std::nullopt)
              << what;
          std::vector<TypeTraitsParser::Key> keys;
          ASSERT_EQ(TypeTraitsParser::ParseSortKeys(std::string("v") + direction, keys),
                    std::nullopt);
          // The direction goes into the field before Prepare, and the functors are read after
          // both, so that the descending runs compare with descending functors.
          ASSERT_EQ(CheckKeyCandidatesAndApplyOrderDirection(fields, keys), std::nullopt);
          fields[0]->Prepare();
          const TypeTraits& field = *fields[0];
          auto column = DataSet::Create(*fields[0], true);
          auto input = IMemoryInput::Create(false, values.data(), values.size());
          // The loop ends at the end of the input as well as at a value that cannot be read. The
          // count check tells the two apart: six separators must have given six values.
          while (column->ReadValue(*input) == 0) {
          }
          ASSERT_EQ(column->GetCount(), static_cast<uint64_t>(std::count(values.begin(), values.end(), ';')))
              << what;

          const KeyPrefix prefix = KeyPrefixOf(field, ignoreCase);
          EXPECT_EQ(prefix.get != nullptr, c.prefixed) << what;
          const CompareFunctor& less = field.cachedFunctors[ignoreCase ? 1 : 0];
          // Entries 0 and 1 hold the less functors, 2 and 3 the equal ones; the odd entry of each
          // pair ignores case.
          const CompareFunctor& equal = field.cachedFunctors[ignoreCase ? 3 : 2];
          const ColumnView view = column->GetView();
          for (uint64_t a = 0; a < view.count; ++a) {
            for (uint64_t b = 0; b < view.count; ++b) {
              uint64_t sa, sb;
              WideValue wa, wb;
              const void* pa = view.Get(a, sa, wa);
              const void* pb = view.Get(b, sb, wb);
              const uint64_t xa = prefix(pa, sa), xb = prefix(pb, sb);
              const std::string pair = what + " values " + std::to_string(a) + ", " +
                                       std::to_string(b);
              // Not strictly less, because different values may share a prefix: "abcdefgh" and
              // "abcdefghi" agree in the eight bytes it covers. The reversed pair comes up in its
              // own turn.
              if (less.Test(pa, sa, pb, sb)) {
                EXPECT_LE(xa, xb) << pair;
              }
              if (equal.Test(pa, sa, pb, sb)) {
                EXPECT_EQ(xa, xb) << pair;
              }
              // A nullable long shows why this depends on exact: its two largest values share a
              // prefix, as the lowest bit is dropped to make room for NULL, and exact is false
              // there.
              if (prefix.exact && xa == xb) {
                EXPECT_TRUE(equal.Test(pa, sa, pb, sb)) << pair;
              }
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace kiv

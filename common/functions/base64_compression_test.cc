/*
 * Tests the Base64 and compression functions against fixed tables, against the command-line base64
 * tool and Python's zlib and snappy modules, and against exact error texts. The peer tests
 * exchange data through temporary files and run both directions, so an encoder and decoder that
 * share the same mistake do not pass unnoticed. Running them needs a shell with base64 and a
 * Python that has both modules.
 */
#include "common/functions/base64_compression.h"

#include <gtest/gtest.h>

#include <random>

#include "common/functions/byte_string.h"
#include "common/runtime/errors.h"
#include "testing/functions_support.h"
#include "testing/reference_values.h"

namespace kiv {
namespace {

using testing::ErrorOf;
using testing::RandomBytes;
using testing::Slurp;

using testing::CacheScope;
using testing::TempFile;

TEST(Base64, EdgeCases) {
  struct Case {
    const char* bytes;
    const char* text;
  } encode[] = {{"Man", "TWFu"}, {"Ma", "TWE="}, {"M", "TQ=="}, {"", ""}};
  for (const Case& c : encode) EXPECT_EQ(str_to_base64(c.bytes), c.text);
  // 33 full groups of three bytes give 132 characters, and the one byte left over gives a padded
  // group of 4: 136.
  EXPECT_EQ(str_to_base64(std::string(100, 'x')).size(), 136u);
  EXPECT_EQ(str_to_base64(std::string(100, 'x')).find('\n'), std::string::npos);
  // "TWE" carries 18 bits: two bytes, with 2 bits dropped. A lone "T" carries 6 bits and so yields
  // nothing.
  Case decode[] = {{"Man", "TWFu"}, {"Man", "TW Fu"}, {"Man", "TWFu==="}, {"Ma", "TWE"},
                   {"", "T"},       {"", ""},         {"", "!!!"},        {"Man", "T\nW\r\nF*u"}};
  for (const Case& c : decode) EXPECT_EQ(base64_to_str(std::string(c.text)), c.bytes) << c.text;
}

TEST(Base64, AgreesWithCoreutils) {
  // 57 bytes encode to exactly 76 characters, the tool's default line width, so 57, 58 and 59 sit
  // on both sides of the first wrap.
  for (std::size_t n : {1, 2, 3, 57, 58, 59, 1000, 70000}) {
    const std::string bytes = RandomBytes(n, static_cast<unsigned>(n));
    TempFile file(bytes);
    const auto oneLine = kiv::testing::CommandLines("base64 -w0 '" + file.path() + "'");
    ASSERT_EQ(oneLine.size(), 1u);
    EXPECT_EQ(str_to_base64(bytes), oneLine[0]) << n;
    TempFile wrapped;
    ASSERT_EQ(std::system(("base64 '" + file.path() + "' > '" + wrapped.path() + "'").c_str()), 0);
    const std::string text = Slurp(wrapped.path());
    EXPECT_NE(text.find('\n'), text.size() - 1 > 76 ? std::string::npos : text.size());
    // The tool's line feeds are still in text, so this also checks that they are skipped.
    EXPECT_EQ(base64_to_str(text), bytes) << n;
  }
}

TEST(Compression, RoundTripsBothKinds) {
  for (compression kind : {compression::snappy, compression::zlib}) {
    // Length 0 matters: an empty input must pack to something nonempty, because uncompressing an
    // empty string is an error.
    for (std::size_t n : {0, 1, 100, 200000}) {
      const std::string bytes = RandomBytes(n, 11);
      const std::string packed = str_compress(bytes, kind);
      EXPECT_EQ(str_uncompress(packed, kind), bytes) << n;
      // Only the largest size is checked for shrinking; on short inputs the format's own bytes can
      // outweigh the gain.
      if (n == 200000) {
        EXPECT_LT(packed.size(), n);
      }
    }
  }
}

// Each kind against python3's zlib (raw deflate) and python3-snappy, both ways.
TEST(Compression, InteroperatesWithPython) {
  const std::string bytes = RandomBytes(300000, 5);
  // The two strings are Python expressions over d, the bytes of the file just read. For zlib, the
  // negative window size -15 selects raw deflate without header or checksum, the form str_compress
  // writes.
  struct Peer {
    compression kind;
    const char* decompress;  // of our output
    const char* compress;    // for us to uncompress
  } peers[] = {
      {compression::zlib, "zlib.decompress(d, -15)",
       "(lambda c: c.compress(d) + c.flush())(zlib.compressobj(9, zlib.DEFLATED, -15))"},
      {compression::snappy, "snappy.uncompress(d)", "snappy.compress(d)"},
  };
  for (const Peer& p : peers) {
    TempFile in(str_compress(bytes, p.kind));
    TempFile out;
    TempFile plain(bytes);
    TempFile packed;
    // One script does both directions: it unpacks our output into out, then packs plain into
    // packed. It prints ok last, so that line proves that neither step raised an exception.
    const auto lines = kiv::testing::PythonLines(
        "import zlib, snappy\n"
        "d = open('" +
        in.path() +
        "', 'rb').read()\n"
        "open('" +
        out.path() + "', 'wb').write(" + p.decompress +
        ")\n"
        "d = open('" +
        plain.path() +
        "', 'rb').read()\n"
        "open('" +
        packed.path() + "', 'wb').write(" + p.compress +
        ")\n"
        "print('ok')\n");
    ASSERT_EQ(lines, std::vector<std::string>{"ok"}) << p.decompress;
    EXPECT_EQ(Slurp(out.path()), bytes) << p.decompress;
    EXPECT_EQ(str_uncompress(Slurp(packed.path()), p.kind), bytes) << p.compress;
  }
}

TEST(Compression, Errors) {
  const std::string bytes = RandomBytes(5000, 3);
  // The enumeration has int as its fixed underlying type, so casting 2 is well defined although no
  // enumerator has that value.
  const auto unknown = static_cast<compression>(2);
  EXPECT_EQ(ErrorOf([&] { str_compress(bytes, unknown); }),
            "(str_compress) Unknown compression kind.");
  EXPECT_EQ(ErrorOf([&] { str_uncompress(bytes, unknown); }),
            "(str_uncompress) Unknown compression kind.");
  const std::string damaged = "(str_uncompress) Damaged compressed data.";
  for (compression kind : {compression::snappy, compression::zlib}) {
    const std::string packed = str_compress(bytes, kind);
    EXPECT_EQ(ErrorOf([&] { str_uncompress(packed.substr(0, packed.size() / 2), kind); }), damaged);
    EXPECT_EQ(ErrorOf([&] { str_uncompress(std::string(), kind); }), damaged);
    std::string changed = packed;
    // For snappy this byte belongs to the stated length: 5000 is stored as 88 27, and 27 becomes
    // 7D, which states 125 * 128 + 8 = 16008 bytes. The test asks only for some error, not a
    // particular text.
    changed[1] = static_cast<char>(changed[1] ^ 0x5A);
    changed[changed.size() / 2] = static_cast<char>(0xFF);
    EXPECT_NE(ErrorOf([&] { str_uncompress(changed, kind); }), "(none)");
  }
  // The low three bits of the first byte mark a final block of the reserved type 3, which no
  // deflate stream may contain.
  EXPECT_EQ(ErrorOf([&] { str_uncompress(std::string("\xFF\xFF\xFF"), compression::zlib); }),
            damaged);
  // A snappy block stating 4 GiB - 1 bytes, or a length snappy cannot state,
  // is refused before anything is allocated.
  EXPECT_EQ(ErrorOf([&] {
              // Four groups of seven one-bits plus 0F shifted by 28 state 4294967295, which equals
              // the cap and passes it; the validity walk then rejects "abc". The literal is split
              // so that the hex escape does not swallow those letters.
              str_uncompress(std::string("\xFF\xFF\xFF\xFF\x0F"
                                         "abc",
                                         8),
                             compression::snappy);
            }),
            damaged);
  EXPECT_EQ(ErrorOf([&] {
              // Here the last byte states 20 * 2^28, or 5 GiB, which does not fit 32 bits. Reading
              // the length itself fails, so the error is damage and not the cap.
              str_uncompress(std::string("\x80\x80\x80\x80\x14"
                                         "abc",
                                         8),
                             compression::snappy);
            }),
            damaged);
  // The cap stops inflating (shown with a small cap).
  const std::string zeros = str_compress(std::string(1 << 20, '\0'), compression::zlib);
  EXPECT_EQ(ErrorOf([&] { internal::str_uncompress(zeros, compression::zlib, 100000); }),
            "(str_uncompress) Uncompressed data exceeds 100000 bytes.");
  // The cap is inclusive: exactly 1 MiB of output is accepted.
  EXPECT_EQ(internal::str_uncompress(zeros, compression::zlib, 1 << 20).size(), 1u << 20);
  const std::string snappyZeros = str_compress(std::string(1000, '\0'), compression::snappy);
  EXPECT_EQ(ErrorOf([&] { internal::str_uncompress(snappyZeros, compression::snappy, 999); }),
            "(str_uncompress) Uncompressed data exceeds 999 bytes.");
}

TEST(Base64Compression, PointerForms) {
  CacheScope scope;
  const std::string* null = nullptr;
  EXPECT_EQ(str_to_base64(null), nullptr);
  EXPECT_EQ(base64_to_str(null), nullptr);
  EXPECT_EQ(str_compress(null, compression::zlib), nullptr);
  EXPECT_EQ(str_uncompress(null, compression::snappy), nullptr);
  const std::string man("Man");
  EXPECT_EQ(*str_to_base64(&man), "TWFu");
  const std::string text("TWFu");
  EXPECT_EQ(*base64_to_str(&text), "Man");
  // The result is itself a pooled string, so it can be handed straight to the next pointer form
  // within the same scope.
  std::string* packed = str_compress(&man, compression::snappy);
  EXPECT_EQ(*str_uncompress(packed, compression::snappy), "Man");
}

}  // namespace
}  // namespace kiv

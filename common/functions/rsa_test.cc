/*
 * Checks the RSA functions against the openssl command line in both directions, then length
 * limits, error messages, key caching and the pointer forms, and last a separate program that uses
 * the public header. The key files are made once, in the suite's set-up, and the tests share them
 * through one scratch directory. Data passes between the library and openssl in c.bin and p.bin
 * there, which are overwritten for each message. The openssl tool must therefore be on the command
 * path.
 */
#include "common/functions/rsa.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/runtime/errors.h"
#include "testing/functions_support.h"
#include "testing/reference_values.h"
#include "testing/scratch_dir.h"

namespace kiv {
namespace {

using testing::ErrorOf;
using testing::Slurp;

namespace fs = std::filesystem;

// The ASSERT macros need a void function and leave only this one: after a failed write the calling
// test is marked as failed but goes on.
void Spill(const fs::path& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
}

// Returns the raw status of system(), which is 0 only when the command succeeded, so callers
// compare with 0. Dropping stderr also hides openssl's own error text when a step fails.
int Shell(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()); }

// pkeyutl pads with PKCS #1 v1.5 unless told otherwise, so the mode and both digests must be named
// to match the library. The leading space lets the text follow a path directly.
const char* kOaep =
    " -pkeyopt rsa_padding_mode:oaep -pkeyopt rsa_oaep_md:sha1 -pkeyopt rsa_mgf1_md:sha1";

// Two 2048-bit key pairs made by openssl: key.pem (PEM private), pub.der,
// priv.der; and other.pem with other_priv.der.
class Rsa : public ::testing::Test {
 protected:
  // Runs once before the first test, since making 2048-bit keys is slow. A failed ASSERT leaves
  // the set-up early, with the later key files not written.
  static void SetUpTestSuite() {
    scratch = new testing::ScratchDir;
    dir = scratch->path();
    for (const char* name : {"key", "other"}) {
      const std::string base = (dir / name).string();
      ASSERT_EQ(Shell("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " + base +
                      ".pem"),
                0);
      ASSERT_EQ(Shell("openssl pkcs8 -topk8 -nocrypt -outform DER -in " + base + ".pem -out " +
                      base + "_priv.der"),
                0);
      ASSERT_EQ(
          Shell("openssl pkey -in " + base + ".pem -pubout -outform DER -out " + base + "_pub.der"),
          0);
      // The PEM form serves as input in the wrong format: the loader reads DER and must refuse it.
      ASSERT_EQ(Shell("openssl pkey -in " + base + ".pem -pubout -out " + base + "_pub.pem"), 0);
    }
  }
  static void TearDownTestSuite() {
    delete scratch;
    scratch = nullptr;
  }

  static std::string Path(const char* name) { return (dir / name).string(); }

  // Static because gtest builds a new fixture object for each test, while the keys must outlive
  // them all.
  static testing::ScratchDir* scratch;
  static fs::path dir;
};

testing::ScratchDir* Rsa::scratch = nullptr;
fs::path Rsa::dir;

TEST_F(Rsa, LibraryCiphertextsDecryptWithOpenssl) {
  rsa_public_key key(Path("key_pub.der"));
  // The length is given because the text holds a zero byte, where the constructor from a C string
  // would stop: 12 characters and 3 raw bytes make 15.
  const std::string plain("field value \x01\x00\xFF", 15);
  const std::string a = rsa_encrypt_string(plain, key);
  const std::string b = rsa_encrypt_string(plain, key);
  EXPECT_EQ(a.size(), 256u);
  // OAEP mixes a fresh random seed into each message, so equal plaintexts must not give equal
  // ciphertexts.
  EXPECT_NE(a, b);
  for (const std::string& c : {a, b}) {
    Spill(dir / "c.bin", c);
    ASSERT_EQ(Shell("openssl pkeyutl -decrypt -inkey " + Path("key.pem") + kOaep + " -in " +
                    Path("c.bin") + " -out " + Path("p.bin")),
              0);
    EXPECT_EQ(Slurp(dir / "p.bin"), plain);
  }
}

TEST_F(Rsa, OpensslCiphertextsDecryptWithTheLibrary) {
  rsa_private_key key(Path("key_priv.der"));
  // The empty text, the shortest non-empty one and the longest: 256 bytes of modulus less two
  // SHA-1 digests of 20 bytes and 2 more bytes leave 214.
  for (std::size_t n : {0, 1, 214}) {
    const std::string plain(n, 'x');
    Spill(dir / "p.bin", plain);
    ASSERT_EQ(Shell("openssl pkeyutl -encrypt -pubin -inkey " + Path("key_pub.der") +
                    " -keyform DER" + kOaep + " -in " + Path("p.bin") + " -out " + Path("c.bin")),
              0);
    EXPECT_EQ(rsa_decrypt_string(Slurp(dir / "c.bin"), key), plain) << n;
  }
}

TEST_F(Rsa, LengthLimitsAndRoundTrips) {
  rsa_public_key& pub = rsa_public_key::cache(Path("key_pub.der").c_str());
  rsa_private_key& priv = rsa_private_key::cache(Path("key_priv.der").c_str());
  EXPECT_EQ(rsa_decrypt_string(rsa_encrypt_string(std::string(214, 'a'), pub), priv),
            std::string(214, 'a'));
  EXPECT_EQ(rsa_decrypt_string(rsa_encrypt_string("", pub), priv), "");
  // One byte over the limit. The plaintext is a run of one letter so that a message quoting part
  // of it would show up in the search below.
  const std::string tooLong = ErrorOf([&] { rsa_encrypt_string(std::string(215, 'a'), pub); });
  EXPECT_TRUE(tooLong.starts_with("RSA encoding error: '") && tooLong.ends_with("'.")) << tooLong;
  EXPECT_EQ(tooLong.find("aaaa"), std::string::npos);

  // Unicode text, unpaired surrogates included, and its UTF-16LE bytes.
  const char16_t units[] = {u'a', 0x00DF, 0xD83D, 0xDE00, 0xD800, u'z'};
  // D83D DE00 is the pair for U+1F600. The D800 after it stays unpaired because z follows, so six
  // units hold five code points.
  const icu::UnicodeString text(units, 6);
  const std::string c = rsa_encrypt_ustring(text, pub);
  EXPECT_EQ(rsa_decrypt_ustring(c, priv), text);
  // Python encodes the same text independently. Without surrogatepass its codec would refuse the
  // lone surrogate.
  const auto py = kiv::testing::PythonLines(
      "s = 'a\\u00df\\U0001F600\\ud800z'\nprint(s.encode('utf-16-le', 'surrogatepass').hex())\n");
  ASSERT_EQ(py.size(), 1u);
  std::string hex;
  // The unsigned type keeps the shifted value between 0 and 15; a negative char would index before
  // the table.
  for (unsigned char ch : rsa_decrypt_string(c, priv)) {
    static const char digits[] = "0123456789abcdef";
    hex += digits[ch >> 4];
    hex += digits[ch & 15];
  }
  EXPECT_EQ(hex, py[0]);
  // Three bytes decrypt without error but do not fill whole two-byte units, so the length check
  // has to raise this one.
  EXPECT_EQ(ErrorOf([&] { rsa_decrypt_ustring(rsa_encrypt_string("odd", pub), priv); }),
            "RSA decoding error: invalid ustring data length.");
  EXPECT_EQ(rsa_decrypt_ustring(rsa_encrypt_ustring(icu::UnicodeString(), pub), priv),
            icu::UnicodeString());
}

TEST_F(Rsa, DecodingErrors) {
  rsa_public_key pub(Path("key_pub.der"));
  rsa_private_key other(Path("other_priv.der"));
  rsa_private_key priv(Path("key_priv.der"));
  const std::string c = rsa_encrypt_string("secret", pub);
  // Compares only the fixed frame of the message, which leaves the library free to word the
  // middle, and checks that the plaintext is not in it.
  auto isDecodingError = [](const std::string& m) {
    return m.starts_with("RSA decoding error: '") && m.ends_with("'.") &&
           m.find("secret") == std::string::npos;
  };
  EXPECT_TRUE(isDecodingError(ErrorOf([&] { rsa_decrypt_string(c, other); })));
  std::string changed = c;
  changed[100] = static_cast<char>(changed[100] ^ 1);
  EXPECT_TRUE(isDecodingError(ErrorOf([&] { rsa_decrypt_string(changed, priv); })));
  // One byte short here, 255, and one byte long in the next check, 257.
  EXPECT_TRUE(isDecodingError(ErrorOf([&] { rsa_decrypt_string(c.substr(1), priv); })));
  EXPECT_TRUE(isDecodingError(ErrorOf([&] { rsa_decrypt_ustring(c + "x", priv); })));
}

TEST_F(Rsa, KeyLoadingErrorsAndCache) {
  const std::string missing = Path("missing.der");
  EXPECT_EQ(ErrorOf([&] { rsa_public_key k(missing); }),
            "Error opening RSA public key for reading: '" + missing + "'.");
  EXPECT_EQ(ErrorOf([&] { rsa_private_key::cache(missing.c_str()); }),
            "Error opening RSA private key for reading: '" + missing + "'.");
  // Asked a second time, the cache must fail in the same way and not hand out an entry left by the
  // first failure.
  EXPECT_EQ(ErrorOf([&] { rsa_private_key::cache(missing.c_str()); }),
            "Error opening RSA private key for reading: '" + missing + "'.");
  auto isLoadError = [](const std::string& m, const char* kind) {
    return m.starts_with(std::string("Error loading RSA ") + kind + " key: '") && m.ends_with("'.");
  };
  EXPECT_TRUE(isLoadError(ErrorOf([&] { rsa_public_key k(Path("key_pub.pem")); }), "public"));
  EXPECT_TRUE(isLoadError(ErrorOf([&] { rsa_public_key k(Path("key_priv.der")); }), "public"));
  EXPECT_TRUE(isLoadError(ErrorOf([&] { rsa_private_key k(Path("key_pub.der")); }), "private"));
  EXPECT_TRUE(isLoadError(ErrorOf([&] { rsa_private_key k(Path("key.pem")); }), "private"));

  rsa_public_key& a = rsa_public_key::cache(Path("key_pub.der").c_str());
  EXPECT_EQ(&rsa_public_key::cache(Path("key_pub.der").c_str()), &a);
  // The same file under another path text. The cache goes by the text, so it must hold a second
  // key object.
  const std::string indirect = (dir / "." / "key_pub.der").string();
  EXPECT_NE(&rsa_public_key::cache(indirect.c_str()), &a);
}

TEST_F(Rsa, PointerForms) {
  testing::CacheScope scope;
  rsa_public_key pub(Path("key_pub.der"));
  rsa_private_key priv(Path("key_priv.der"));
  EXPECT_EQ(rsa_encrypt_string(static_cast<const std::string*>(nullptr), pub), nullptr);
  EXPECT_EQ(rsa_encrypt_ustring(static_cast<const icu::UnicodeString*>(nullptr), pub), nullptr);
  EXPECT_EQ(rsa_decrypt_string(static_cast<const std::string*>(nullptr), priv), nullptr);
  EXPECT_EQ(rsa_decrypt_ustring(static_cast<const std::string*>(nullptr), priv), nullptr);
  const std::string plain("value");
  // The pooled ciphertext goes straight into the decrypting form, as nested calls in a mapping
  // would pass it.
  std::string* c = rsa_encrypt_string(&plain, pub);
  EXPECT_EQ(*rsa_decrypt_string(c, priv), plain);
  const icu::UnicodeString u(u"\u00e4bc");
  EXPECT_EQ(*rsa_decrypt_ustring(rsa_encrypt_ustring(&u, pub), priv), u);
}

// The mapping-shaped program (tests/mapping_demo) built against the one
// public header makes its calls, the RSA ones with these keys.
TEST_F(Rsa, MappingShapedProgram) {
  const auto lines =
      kiv::testing::CommandLines(std::string(KIV_BINARY_DIR) + "/tests/mapping_demo " +
                                 Path("key_pub.der") + " " + Path("key_priv.der"));
  const std::vector<std::string> expected{
      "name=ADA LOVELACE",
      "digest=bbdd1f85a26c87171b516d921877bca443cc40b7bf81e47ca8db501fb8bc9daa",
      "murmur=5effb85b",
      "packed=QURBIExPVkVMQUNF",
      "city=STRASSE \xF0\x9F\x98\x80",
      "city_length=9",
      "amount=3.00",
      "address=1:0:0:1::",
      "v4=3232235521",
      "parts=2",
      "joined=ADA_LOVELACE",
      "secret=ADA LOVELACE",
  };
  // Three blocks of the same 12 lines: the first starts at 0, the second at 12 and the third, with
  // the NULL results, at 24.
  ASSERT_EQ(lines.size(), 36u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 12), expected);
  EXPECT_EQ(lines[12 + 6], "amount=-3.0");
  EXPECT_EQ(lines[12 + 11], "secret=GRACE HOPPER");
  EXPECT_EQ(lines[24], "name=NULL");
  EXPECT_EQ(lines[35], "secret=NULL");
  // Ties the digest written above to the system's sha256sum. substr(7) skips "digest=", and the
  // first 64 characters are the hex digits without the file name.
  EXPECT_EQ(kiv::testing::CommandLines("printf 'ADA LOVELACE' | sha256sum")[0].substr(0, 64),
            expected[1].substr(7));
}

}  // namespace
}  // namespace kiv

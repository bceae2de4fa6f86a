// A mapping-shaped program: records held as field pointers (as the mapping
// code generator prints them), one Map call per record that fills the output
// record through the function library's pointer forms, the object cache
// recycled after each record. Prints one line per output field. With a public
// and a private DER key path as arguments it also encrypts and decrypts.
#include <cstdio>
#include <string>

#include "common/functions/functions.h"
#include "common/runtime/errors.h"
#include "common/runtime/object_cache.h"
#include "common/runtime/boot.h"

namespace {

struct InputRecord {
  std::string* name;
  icu::UnicodeString* city;
  kiv::decimal* amount;
  std::string* address;
};

struct OutputRecord {
  std::string* name;
  std::string* digest;
  std::string* murmur;
  std::string* packed;
  icu::UnicodeString* city;
  unsigned long* cityLength;
  kiv::decimal* amount;
  std::string* address;
  unsigned int* v4;
  std::vector<std::string*>* parts;
  std::string* joined;
  std::string* secret;
};

void Map(const InputRecord& in, OutputRecord& out, kiv::rsa_public_key* pub,
         kiv::rsa_private_key* priv) {
  out.name = kiv::uppercase(kiv::trim(in.name, ' '));
  out.digest = kiv::sha256sum(out.name);
  out.murmur = kiv::murmur3sum_32(in.name, 42);
  out.packed = kiv::str_to_base64(kiv::str_uncompress(
      kiv::str_compress(out.name, kiv::compression::zlib), kiv::compression::zlib));
  out.city = kiv::uppercase(kiv::trim_32(in.city, U' '));
  out.cityLength = kiv::length_32(out.city);
  out.amount = kiv::round(in.amount);
  out.address = kiv::ipv6_compress(in.address);
  const std::string v4("192.168.0.1");
  out.v4 = kiv::str_to_ipv4(&v4);
  out.parts = kiv::split(out.name, ' ');
  out.joined = kiv::str_join(out.parts, '_');
  out.secret = pub && priv ? kiv::rsa_decrypt_string(kiv::rsa_encrypt_string(out.name, *pub), *priv)
                           : nullptr;
}

const char* text(const std::string* s) { return s ? s->c_str() : "NULL"; }

}  // namespace

int main(int argc, char** argv) {
  kiv::Boot("mapping_demo");
  kiv::rsa_public_key* pub = argc > 2 ? &kiv::rsa_public_key::cache(argv[1]) : nullptr;
  kiv::rsa_private_key* priv = argc > 2 ? &kiv::rsa_private_key::cache(argv[2]) : nullptr;
  const std::string names[] = {"  ada lovelace ", "grace hopper"};
  const icu::UnicodeString cities[] = {u" stra\u00dfe \U0001F600 ", u"Z\u00fcrich"};
  const kiv::decimal amounts[] = {kiv::decimal("2.50", 2), kiv::decimal("-2.5", 1)};
  const std::string addresses[] = {"1:0:0:1:0:0:0:0", "0:0:0:0:0:0:0:1"};
  for (int i = 0; i < 3; ++i) {
    // The third record has only NULL fields.
    InputRecord in{};
    if (i < 2)
      in = {const_cast<std::string*>(&names[i]), const_cast<icu::UnicodeString*>(&cities[i]),
            const_cast<kiv::decimal*>(&amounts[i]), const_cast<std::string*>(&addresses[i])};
    OutputRecord out{};
    try {
      Map(in, out, pub, priv);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "mapping failed: %s\n", e.what());
      return kiv::kFailureStatus;
    }
    std::printf("name=%s\ndigest=%s\nmurmur=%s\npacked=%s\n", text(out.name), text(out.digest),
                text(out.murmur), text(out.packed));
    std::printf("city=%s\ncity_length=%s\n",
                out.city ? kiv::__detail::to_utf8(*out.city).c_str() : "NULL",
                out.cityLength ? std::to_string(*out.cityLength).c_str() : "NULL");
    std::printf("amount=%s\naddress=%s\nv4=%u\nparts=%zu\njoined=%s\nsecret=%s\n",
                out.amount ? out.amount->to_string('.', 0).c_str() : "NULL", text(out.address),
                *out.v4, out.parts ? out.parts->size() : 0, text(out.joined), text(out.secret));
    kiv::g_ObjectCache->Recycle();
  }
  return 0;
}

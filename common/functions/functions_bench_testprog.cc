// Timing driver for bench/functions_benchmark.sh (not a test):
//   functions_bench digest MiB           kiv::sha256sum and kiv::md5sum of one
//                                        in-memory value of MiB mebibytes
//   functions_bench values COUNT         both over COUNT values of 64 bytes
//   functions_bench rsa PUB PRIV COUNT   RSA-OAEP encryptions and decryptions
// Each measurement prints "<name> <seconds> <operations> <bytes>".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/functions/functions.h"
#include "common/runtime/errors.h"

namespace {

// steady_clock never runs backwards, so the difference of two readings is a true elapsed time even
// if the system time is changed meanwhile.
double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

template <typename F>
void measure(const char* name, unsigned long operations, unsigned long bytes, F&& body) {
  // The second reading is taken only after body returns, so printing and flushing fall outside the
  // measured span. operations and bytes are printed as given; a caller must pass totals that match
  // what its body does.
  const double start = now();
  body();
  std::printf("%s %.4f %lu %lu\n", name, now() - start, operations, bytes);
  std::fflush(stdout);
}

std::string filler(std::size_t n) {
  std::string s(n, '\0');
  unsigned x = 12345;
  // Unsigned arithmetic wraps modulo 2^32, and bits 16 to 23 of each x become the byte, because
  // the lowest bits of such a generator repeat after very few steps. The fixed start value makes
  // runs hash identical bytes.
  for (char& c : s) c = static_cast<char>((x = x * 1103515245 + 12345) >> 16);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "digest") == 0) {
    const unsigned long mib = std::strtoul(argv[2], nullptr, 10);
    const std::string value = filler(mib << 20);
    std::string sink;
    measure("sha256_whole", 1, value.size(), [&] { sink = kiv::sha256sum(value); });
    measure("md5_whole", 1, value.size(), [&] { sink = kiv::md5sum(value); });
    // sink holds the MD5 text by now, 16 bytes as 32 digits; using it in the exit status also
    // keeps the results needed.
    return sink.size() == 32 ? 0 : 1;
  }
  if (argc >= 3 && std::strcmp(argv[1], "values") == 0) {
    const unsigned long count = std::strtoul(argv[2], nullptr, 10);
    // 1024 distinct values, used in turn.
    std::vector<std::string> values;
    const std::string pool = filler(1024 * 64 + 1);
    for (int i = 0; i < 1024; ++i) values.push_back(pool.substr(i * 64, 64));
    unsigned long check = 0;
    measure("sha256_values", count, count * 64, [&] {
      // The mask makes the index wrap from 1023 to 0, so it relies on the pool size being a power
      // of two. Each digest adds its first character, at least '0' (48), so check ends nonzero
      // unless COUNT is 0, which exits with 1.
      for (unsigned long i = 0; i < count; ++i) check += kiv::sha256sum(values[i & 1023])[0];
    });
    measure("md5_values", count, count * 64, [&] {
      for (unsigned long i = 0; i < count; ++i) check += kiv::md5sum(values[i & 1023])[0];
    });
    return check ? 0 : 1;
  }
  if (argc >= 5 && std::strcmp(argv[1], "rsa") == 0) {
    // Both keys are obtained before the first measurement, so the timings cover the encryptions
    // and decryptions alone.
    kiv::rsa_public_key& pub = kiv::rsa_public_key::cache(argv[2]);
    kiv::rsa_private_key& priv = kiv::rsa_private_key::cache(argv[3]);
    const unsigned long count = std::strtoul(argv[4], nullptr, 10);
    const std::string plain("a field value of 32 bytes.......");
    std::vector<std::string> cipher(count);
    measure("rsa_encrypt", count, count * plain.size(), [&] {
      for (unsigned long i = 0; i < count; ++i) cipher[i] = kiv::rsa_encrypt_string(plain, pub);
    });
    bool ok = true;
    measure("rsa_decrypt", count, count * plain.size(), [&] {
      for (unsigned long i = 0; i < count; ++i)
        ok &= kiv::rsa_decrypt_string(cipher[i], priv) == plain;
    });
    return ok ? 0 : 1;
  }
  std::fprintf(stderr, "usage: functions_bench digest MiB | values COUNT | rsa PUB PRIV COUNT\n");
  return kiv::kFailureStatus;
}

// RSA field encryption for mapping code: RSAES-OAEP with SHA-1, MGF1-SHA-1 and
// an empty label (PKCS #1 v2), on Crypto++.
//
// Keys come from DER files: a public key as X.509 SubjectPublicKeyInfo, a
// private key as unencrypted PKCS #8 PrivateKeyInfo (what `openssl pkey
// -pubout -outform DER` and `openssl pkcs8 -topk8 -nocrypt -outform DER`
// write). Every failure throws kiv::__detail::user_space_error with a fixed
// message; no message carries key bytes or plaintext.
//
// Threads: the random pools, the key caches and the scratch of
// rsa_decrypt_ustring are process-wide and unlocked once created, so these
// functions are called from one thread at a time. Pointer forms return null
// for a null argument, else a result object of kiv::g_ObjectCache (valid until
// the next Recycle).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/functions/calling_forms.h"

namespace kiv {

class rsa_public_key {
 public:
  // Throws "Error opening RSA public key for reading: '<path>'.", "Error
  // reading RSA public key: '<path>'." or "Error loading RSA public key:
  // '<decoder's message>'.".
  explicit rsa_public_key(const char* path);
  explicit rsa_public_key(const std::string& path);
  ~rsa_public_key();
  rsa_public_key(const rsa_public_key&) = delete;
  rsa_public_key& operator=(const rsa_public_key&) = delete;

  // The key of the path, loaded on the first call with that path text and
  // kept until exit; a failing path is not kept and is tried again.
  static rsa_public_key& cache(const char* path);

  struct impl;
  const impl& get() const { return *_impl; }

 private:
  std::unique_ptr<impl> _impl;
};

class rsa_private_key {
 public:
  // As rsa_public_key, with "private" in the messages.
  explicit rsa_private_key(const char* path);
  explicit rsa_private_key(const std::string& path);
  ~rsa_private_key();
  rsa_private_key(const rsa_private_key&) = delete;
  rsa_private_key& operator=(const rsa_private_key&) = delete;

  static rsa_private_key& cache(const char* path);

  struct impl;
  const impl& get() const { return *_impl; }

 private:
  std::unique_ptr<impl> _impl;
};

// Randomised: a new ciphertext of the modulus length on every call. At most
// the modulus length - 42 bytes of plaintext (214 for 2048 bits); errors throw
// "RSA encoding error: '<library message>'.".
std::string rsa_encrypt_string(std::string_view plaintext, rsa_public_key& key);
std::string* rsa_encrypt_string(const std::string* plaintext, rsa_public_key& key);
// The plaintext is the string's UTF-16 code units, low byte first.
std::string rsa_encrypt_ustring(const __detail::u16str& plaintext, rsa_public_key& key);
std::string* rsa_encrypt_ustring(const icu::UnicodeString* plaintext, rsa_public_key& key);

// Errors (wrong length, wrong key, changed bytes) throw "RSA decoding error:
// '<library message>'.".
std::string rsa_decrypt_string(std::string_view ciphertext, rsa_private_key& key);
std::string* rsa_decrypt_string(const std::string* ciphertext, rsa_private_key& key);
// An odd plaintext length throws "RSA decoding error: invalid ustring data
// length.". The scratch holding the plaintext is zeroed after each call.
icu::UnicodeString rsa_decrypt_ustring(std::string_view ciphertext, rsa_private_key& key);
icu::UnicodeString* rsa_decrypt_ustring(const std::string* ciphertext, rsa_private_key& key);

}  // namespace kiv

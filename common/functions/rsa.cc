/*
 * Encrypts and decrypts short messages with Crypto++'s RSA, using OAEP padding with SHA-1. A key
 * object decodes its file once, through load, and lends the Crypto++ key to encrypt or decrypt,
 * which build an Encryptor or Decryptor per call. The value forms convert between strings and
 * bytes around these two, and the pointer forms wrap the value forms, passing null through and
 * placing results in pooled objects. Crypto++ exceptions raised while loading, encrypting or
 * decrypting leave as user_space_error.
 */
#include "common/functions/rsa.h"

#include <map>

#include <cryptopp/files.h>
#include <cryptopp/oaep.h>
#include <cryptopp/osrng.h>
#include <cryptopp/rsa.h>
#include <cryptopp/sha.h>

#include "common/functions/pointer_form.h"
#include "common/runtime/errors.h"
#include "common/runtime/string_helpers.h"

namespace kiv {

struct rsa_public_key::impl {
  CryptoPP::RSAFunction key;
};

struct rsa_private_key::impl {
  CryptoPP::InvertibleRSAFunction key;
};

namespace {

using Encryptor = CryptoPP::RSAES<CryptoPP::OAEP<CryptoPP::SHA1>>::Encryptor;
using Decryptor = CryptoPP::RSAES<CryptoPP::OAEP<CryptoPP::SHA1>>::Decryptor;

// Decodes the key file into key; kind is "public" or "private".
template <typename Key>
void load(Key& key, const char* path, const char* kind) {
  // Filled by whichever handler runs and thrown after the try block. The two file errors must stay
  // ahead of std::exception, which is their base and would otherwise take them.
  std::string message;
  try {
    CryptoPP::FileSource file(path, true);
    key.BERDecode(file);
    return;
  } catch (const CryptoPP::FileStore::OpenErr&) {
    message = FormatString("Error opening RSA %s key for reading: '%s'.", kind, path);
  } catch (const CryptoPP::FileStore::ReadErr&) {
    message = FormatString("Error reading RSA %s key: '%s'.", kind, path);
  } catch (const std::exception& e) {
    message = FormatString("Error loading RSA %s key: '%s'.", kind, e.what());
  }
  throw __detail::user_space_error(message);
}

template <typename Key>
Key& cached(const char* path) {
  // One map per Key type, so a public and a private key may share a path. Entries are never
  // removed and the unique_ptr keeps each key's address fixed, so returned references stay valid;
  // a file changed later is not read again.
  static std::map<std::string, std::unique_ptr<Key>> keys;
  auto found = keys.find(path);
  if (found != keys.end()) return *found->second;
  // A constructor that throws leaves the map without an entry, so the next call tries the file
  // again.
  auto key = std::make_unique<Key>(path);
  return *keys.emplace(path, std::move(key)).first->second;
}

std::string encrypt(CryptoPP::RandomNumberGenerator& pool, const void* data, std::size_t size,
                    const rsa_public_key& key) {
  try {
    const Encryptor encryptor(key.get().key);
    // OAEP with SHA-1 takes 42 bytes of the modulus length: a 2048-bit key holds at most 256 - 42
    // = 214 bytes. Throwing inside the try block gives this error the same wrapping as Crypto++'s
    // own.
    if (size > encryptor.FixedMaxPlaintextLength())
      throw CryptoPP::InvalidArgument(encryptor.AlgorithmName() + ": message length of " +
                                      std::to_string(size) + " exceeds the maximum of " +
                                      std::to_string(encryptor.FixedMaxPlaintextLength()) +
                                      " for this public key");
    std::string out(encryptor.FixedCiphertextLength(), '\0');
    encryptor.Encrypt(pool, static_cast<const CryptoPP::byte*>(data), size,
                      reinterpret_cast<CryptoPP::byte*>(out.data()));
    return out;
  } catch (const CryptoPP::Exception& e) {
    throw __detail::user_space_error(FormatString("RSA encoding error: '%s'.", e.what()));
  }
}

// Decrypts into plaintext (resized to the recovered length).
void decrypt(CryptoPP::RandomNumberGenerator& pool, std::string_view ciphertext,
             const rsa_private_key& key, CryptoPP::SecByteBlock& plaintext) {
  try {
    const Decryptor decryptor(key.get().key);
    // A ciphertext is as long as the modulus, 256 bytes for a 2048-bit key, whatever the message
    // length.
    if (ciphertext.size() != decryptor.FixedCiphertextLength())
      throw CryptoPP::InvalidArgument(
          decryptor.AlgorithmName() + ": ciphertext length of " +
          std::to_string(ciphertext.size()) + " doesn't match the required length of " +
          std::to_string(decryptor.FixedCiphertextLength()) + " for this key");
    // The message length is known only after decoding, so the buffer starts at the maximum and
    // shrinks at the end.
    plaintext.CleanNew(decryptor.FixedMaxPlaintextLength());
    const CryptoPP::DecodingResult result =
        decryptor.Decrypt(pool, reinterpret_cast<const CryptoPP::byte*>(ciphertext.data()),
                          ciphertext.size(), plaintext.data());
    if (!result.isValidCoding)
      throw CryptoPP::InvalidCiphertext(decryptor.AlgorithmName() + ": invalid ciphertext");
    plaintext.resize(result.messageLength);
  } catch (const CryptoPP::Exception& e) {
    // Empties the buffer before the throw, since rsa_decrypt_ustring passes one that outlives the
    // call.
    plaintext.CleanNew(0);
    throw __detail::user_space_error(FormatString("RSA decoding error: '%s'.", e.what()));
  }
}

}  // namespace

rsa_public_key::rsa_public_key(const char* path) : _impl(std::make_unique<impl>()) {
  load(_impl->key, path, "public");
}
rsa_public_key::rsa_public_key(const std::string& path) : rsa_public_key(path.c_str()) {}
// Defaulted here because destroying _impl needs the complete impl type.
rsa_public_key::~rsa_public_key() = default;
rsa_public_key& rsa_public_key::cache(const char* path) { return cached<rsa_public_key>(path); }

rsa_private_key::rsa_private_key(const char* path) : _impl(std::make_unique<impl>()) {
  load(_impl->key, path, "private");
}
rsa_private_key::rsa_private_key(const std::string& path) : rsa_private_key(path.c_str()) {}
rsa_private_key::~rsa_private_key() = default;
rsa_private_key& rsa_private_key::cache(const char* path) { return cached<rsa_private_key>(path); }

std::string rsa_encrypt_string(std::string_view plaintext, rsa_public_key& key) {
  static CryptoPP::AutoSeededRandomPool pool;
  return encrypt(pool, plaintext.data(), plaintext.size(), key);
}

std::string rsa_encrypt_ustring(const __detail::u16str& plaintext, rsa_public_key& key) {
  static CryptoPP::AutoSeededRandomPool pool;
  // getBuffer gives null for a bogus text, which then encrypts as an empty message. Each unit
  // takes two bytes, so a 2048-bit key holds at most 107 units.
  const char16_t* units = plaintext.getBuffer();
  // UTF-16 code units, low byte first (the machine's order).
  return encrypt(pool, units, units ? 2 * static_cast<std::size_t>(plaintext.length()) : 0, key);
}

std::string rsa_decrypt_string(std::string_view ciphertext, rsa_private_key& key) {
  static CryptoPP::AutoSeededRandomPool pool;
  CryptoPP::SecByteBlock plaintext;
  decrypt(pool, ciphertext, key, plaintext);
  return std::string(reinterpret_cast<const char*>(plaintext.data()), plaintext.size());
}

icu::UnicodeString rsa_decrypt_ustring(std::string_view ciphertext, rsa_private_key& key) {
  static CryptoPP::AutoSeededRandomPool pool;
  static CryptoPP::SecByteBlock scratch;  // zeroed by every resize and below
  decrypt(pool, ciphertext, key, scratch);
  // UTF-16 units are two bytes each: 6 bytes give 3 units, while 5 are refused.
  if (scratch.size() % 2 != 0) {
    scratch.CleanNew(0);
    throw __detail::user_space_error("RSA decoding error: invalid ustring data length.");
  }
  icu::UnicodeString text(reinterpret_cast<const char16_t*>(scratch.data()),
                          static_cast<int32_t>(scratch.size() / 2));
  // Wiped only after text has copied the units; the static buffer would otherwise hold the
  // plaintext until the next call.
  CryptoPP::SecureWipeBuffer(scratch.data(), scratch.size());
  return text;
}

// A null plaintext returns null without using the key. Inside the lambda s is a string, not a
// pointer, so the call selects the value form rather than this overload.
std::string* rsa_encrypt_string(const std::string* plaintext, rsa_public_key& key) {
  return internal::pointer_form<std::string>(
      plaintext, [&key](const std::string& s) { return rsa_encrypt_string(s, key); });
}

std::string* rsa_encrypt_ustring(const icu::UnicodeString* plaintext, rsa_public_key& key) {
  return internal::unicode_pointer_form<std::string>(
      plaintext, [&key](const __detail::u16str& s) { return rsa_encrypt_ustring(s, key); });
}

std::string* rsa_decrypt_string(const std::string* ciphertext, rsa_private_key& key) {
  return internal::pointer_form<std::string>(
      ciphertext, [&key](const std::string& s) { return rsa_decrypt_string(s, key); });
}

icu::UnicodeString* rsa_decrypt_ustring(const std::string* ciphertext, rsa_private_key& key) {
  return internal::pointer_form<icu::UnicodeString>(
      ciphertext, [&key](const std::string& s) { return rsa_decrypt_ustring(s, key); });
}

}  // namespace kiv

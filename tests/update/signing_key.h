// A minisign key pair made for a test, writing key and signature files the way minisign does.
#pragma once

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>
#include <string>
#include <string_view>

namespace ombrix::update::testing {

inline std::string b64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts the terminating zero, which would otherwise stay in the string: two
  // bytes need 5, four characters and the zero.
  out.resize(std::strlen(out.c_str()));
  return out;
}

inline std::string hex(std::string_view bytes) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  // Taking each byte as unsigned keeps both indexes within 0 to 15; 0xAF gives "AF".
  for (unsigned char c : bytes) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// A minisign key pair made for the test, writing files the way minisign writes them.
struct SigningKey {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  std::string key_id;

  SigningKey() {
    // The library must be initialised before it makes keys. A repeated call returns 1, so a test
    // may create several keys.
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk, sk);
    // The id is random and not derived from the key, and it goes unchanged into both the key file
    // and the signature files so that the two can be matched.
    key_id.resize(8);
    randombytes_buf(key_id.data(), key_id.size());
  }

  std::string public_key_file() const {
    std::string raw = "Ed" + key_id + std::string(reinterpret_cast<const char*>(pk), sizeof pk);
    return "untrusted comment: minisign public key " + hex(key_id) + "\n" + b64(raw) + "\n";
  }
  // The configuration's form: the Base64 text of the whole key file.
  std::string setting() const { return b64(public_key_file()); }

  std::string sign_raw(std::string_view message) const {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(), sk);
    return std::string(reinterpret_cast<const char*>(sig), sizeof sig);
  }

  // Builds the four-line file from two signatures: one over the data or its digest, and one that
  // binds the trusted comment to the first.
  std::string signature_file(std::string_view data, bool prehashed,
                             std::string trusted = "timestamp:1766100000\tfile:ombrix\thashed") const {
    std::string message(data);
    if (prehashed) {
      // The prehashed form signs the 64-byte unkeyed digest in place of the data, so the tag below
      // has to tell the verifier which of the two was signed.
      unsigned char digest[crypto_generichash_BYTES_MAX];
      crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         nullptr, 0);
      message.assign(reinterpret_cast<const char*>(digest), sizeof digest);
    }
    std::string sig = sign_raw(message);
    std::string line = std::string(prehashed ? "ED" : "Ed") + key_id + sig;
    // The signed bytes are the 64 raw signature bytes followed directly by the comment text,
    // without the "trusted comment: " prefix or the line feed.
    std::string global = sign_raw(sig + trusted);
    return "untrusted comment: signature from minisign secret key\n" + b64(line) + "\ntrusted comment: " + trusted +
           "\n" + b64(global) + "\n";
  }
};

}  // namespace ombrix::update::testing

#include "replace/digest.h"

#include <sodium.h>

#include <array>

namespace ombrix::replace {

std::string content_digest(std::string_view bytes) {
  // Safe to call from every thread; the hash itself needs no random numbers.
  static const bool ready = sodium_init() >= 0;
  (void)ready;
  std::array<unsigned char, 32> hash{};
  crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                     nullptr, 0);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(hash.size() * 2);
  for (unsigned char b : hash) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

}  // namespace ombrix::replace

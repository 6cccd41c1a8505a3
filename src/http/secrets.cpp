#include "http/secrets.h"

#include "common/trim.h"
#include "platform/protect.h"
#include "text/utf8.h"

namespace ombrix::http {
namespace {

// Bound into every protected value: a value protected by another program, or by a build
// with another context, does not open here. It is no key: the key is the user's key file.
constexpr std::string_view kContext = "Ombrix saved request keys";
static_assert(kContext.size() == 25);

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::filesystem::path protect_key_file(const std::filesystem::path& local_data) { return local_data / "protect.key"; }

Result<std::string> secret_protect(const std::filesystem::path& key_file, std::string_view text) {
  auto sealed = platform::protect_bytes(key_file, kContext, text);
  if (!sealed) return make_error(kProtectFailed);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(sealed->size() * 2);
  for (std::uint8_t b : *sealed) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

Result<std::string> secret_unprotect(const std::filesystem::path& key_file, std::string_view data) {
  std::string_view hex = trim_blanks(data);
  if (hex.size() % 2 != 0) return make_error(kProtectedDamaged);
  platform::ProtectedBytes sealed;
  sealed.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = hex_digit(hex[i]);
    int lo = hex_digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return make_error(kProtectedDamaged);
    sealed.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  auto plain = platform::unprotect_bytes(key_file, kContext, sealed);
  if (!plain) return make_error(kProtectedElsewhere);
  std::string text(plain->begin(), plain->end());
  if (!text::is_valid_utf8(text)) return make_error(kProtectedDamaged);
  return text;
}

}  // namespace ombrix::http

/*
 * Reads minisign public keys and signatures and checks downloaded data against them. Both parsers
 * first bring their input to plain text, then decode its Base64 lines and cut the bytes at fixed
 * offsets into the structs that verification takes. Verification compares key ids, then checks the
 * signature of the data, then the one that binds the trusted comment to it. Any step that fails
 * ends in an error, and success is returned after both signatures hold.
 */
#include "update/minisign.h"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

#include "common/trim.h"

namespace ombrix::update {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
// The trailing blank belongs to the prefix: what follows it is the comment exactly as it was
// signed.
constexpr std::string_view kTrusted = "trusted comment: ";

// The views point into `text`, which must outlive them. A final newline adds no empty line, so
// "a\n" gives one line, while "a\n\nb" gives three.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  text = trim_blanks(text);
  // Base64 turns four characters into at most three bytes, so a buffer as long as the text is
  // large enough.
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        "\r\n", &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  // Given an end pointer, libsodium stops at the first foreign character without failing. This
  // test refuses text that was decoded only in part.
  if (end != text.data() + text.size()) return std::nullopt;
  out.resize(len);
  return out;
}

// A signature or key file may come as its text or as the Base64 of its text.
std::string file_text_of(std::string_view text) {
  text = trim_blanks(text);
  if (text.substr(0, kUntrusted.size()) == kUntrusted) return std::string(text);
  // A bare key line is Base64 too, but its bytes do not begin with the comment prefix, so it falls
  // through and is returned unchanged.
  if (auto decoded = base64_decode(text)) {
    std::string_view d = trim_blanks(*decoded);
    if (d.substr(0, kUntrusted.size()) == kUntrusted) return std::string(d);
  }
  return std::string(text);
}

bool sodium_ready() {
  // The static makes the start run once, even with several threads calling. sodium_init() gives 1
  // when the library is already running, which also counts as ready.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
  // Keeps the text alive in this scope, since `lines` and `key_line` are views into it.
  std::string file = file_text_of(text);
  auto lines = lines_of(file);
  std::string_view key_line;
  for (auto l : lines) {
    l = trim_blanks(l);
    if (l.empty() || l.substr(0, kUntrusted.size()) == kUntrusted) continue;
    key_line = l;
    break;
  }
  auto raw = base64_decode(key_line);
  // The 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key. Text without a key
  // line leaves `key_line` empty and fails here as well.
  if (!raw || raw->size() != 42) return make_error("the update public key is not a minisign public key");
  if (raw->substr(0, 2) != "Ed") return make_error("the update public key uses an unknown signature algorithm");
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

Result<MinisignSignature> parse_minisign_signature(std::string_view text) {
  std::string file = file_text_of(text);
  std::vector<std::string_view> lines;
  // Blank lines are dropped but the others stay untrimmed, because blanks at the end of the
  // trusted comment are part of what was signed.
  for (auto l : lines_of(file))
    if (!trim_blanks(l).empty()) lines.push_back(l);
  const auto bad = make_error("the update signature is not a minisign signature");
  if (lines.size() != 4 || lines[0].substr(0, kUntrusted.size()) != kUntrusted) return bad;
  auto sig = base64_decode(lines[1]);
  // The 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature.
  if (!sig || sig->size() != 74) return bad;
  MinisignSignature out;
  std::string_view alg = std::string_view(*sig).substr(0, 2);
  if (alg == "ED")
    out.prehashed = true;
  else if (alg == "Ed")
    out.prehashed = false;
  else
    return make_error("the update signature uses an unknown signature algorithm");
  std::memcpy(out.key_id.data(), sig->data() + 2, 8);
  std::memcpy(out.signature.data(), sig->data() + 10, 64);
  if (lines[2].substr(0, kTrusted.size()) != kTrusted) return bad;
  out.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != 64) return bad;
  std::memcpy(out.global_signature.data(), global->data(), 64);
  return out;
}

Status verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature, std::string_view data) {
  if (!sodium_ready()) return make_error("the signature check is not available (libsodium failed to start)");
  // The id only tells keys apart and gives a clearer message; the proof is in the signature checks
  // below.
  if (key.key_id != signature.key_id)
    return make_error("the update is signed with another key than the one this program trusts");

  std::string message;
  if (signature.prehashed) {
    // The largest output size is 64 bytes, which makes this BLAKE2b-512. The raw digest bytes, not
    // their hex form, are the signed message.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(data.data()),
                       data.size(), nullptr, 0);
    message.assign(reinterpret_cast<const char*>(digest.data()), digest.size());
  } else {
    message.assign(data);
  }
  if (crypto_sign_verify_detached(signature.signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size(), key.key.data()) != 0)
    return make_error("the update's signature does not match its content");

  // The global signature covers the 64 signature bytes followed directly by the comment, so a
  // 10-byte comment gives a 74-byte message. Changing either part makes the check fail.
  std::string global(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
  global += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(global.data()), global.size(),
                                  key.key.data()) != 0)
    return make_error("the trusted comment of the update's signature has been altered");
  return {};
}

}  // namespace ombrix::update

/*
 * Seals and opens byte strings with an authenticated cipher, under a key that lives in a file and
 * is loaded afresh for each call. Both public functions start libsodium, go through load_key, and
 * then work on one layout: version, nonce, ciphertext with tag. Sealing lets load_key create a
 * missing key, while opening does not. A new key is written under a temporary name, linked into
 * place and then read back from its final path, so creating and loading share the same checks.
 */
#include "platform/protect.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/paths.h"

namespace ombrix::platform {
namespace {

constexpr std::size_t kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr std::uint8_t kVersion = 1;

// The key, wiped from memory when it goes.
struct Key {
  std::array<std::uint8_t, kKeyBytes> bytes{};
  // sodium_memzero is used because a compiler may drop a plain memset on memory that is about to
  // die.
  ~Key() { sodium_memzero(bytes.data(), bytes.size()); }
};

bool sodium_ready() {
  // The static runs sodium_init once, even with several threads calling. It returns 1 when the
  // library was already started, so only a negative result is a failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::string io_error(const std::filesystem::path& path, int error_number) {
  return path.string() + ": " + os_error_text(error_number);
}

// The folder that holds the key must be ours and writable by nobody else, or another user
// could swap the key file under us.
Status check_key_folder(const std::filesystem::path& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return make_error(io_error(folder, errno));
  // lstat does not follow links, so a link to a folder fails S_ISDIR. The mask 022 looks at write
  // bits only: 0755 passes, while 0775 leaves 020 and is refused.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 022) != 0)
    return make_error(folder.string() + ": the key folder is not private to this user");
  return {};
}

// Creates each missing folder of `folder` with mode 0700.
Status make_folders(const std::filesystem::path& folder) {
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return {};
  // Parents come first. The recursion stops at an existing folder, at a relative path with no
  // parent, or at the root, which is its own parent.
  if (folder.has_parent_path() && folder.parent_path() != folder)
    if (auto s = make_folders(folder.parent_path()); !s) return s;
  // EEXIST is accepted because another process may have made the folder since the test above.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return make_error(io_error(folder, errno));
  return {};
}

enum class ReadKey { Ok, Missing, Failed };

// Reads the key when the file is a private regular file of this user of exactly the key's
// length; anything else is refused without reading it.
ReadKey read_key(const std::filesystem::path& path, Key& key, std::string& error) {
  // With O_NOFOLLOW a link at this name fails with an error other than ENOENT, so it counts as
  // Failed and never leads to a new key.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return ReadKey::Missing;
    error = io_error(path, errno);
    return ReadKey::Failed;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  // fstat examines the open descriptor, so the checks and the read concern the same file even if
  // the name is changed meanwhile. The mask 077 refuses any access for others: 0640 leaves 040.
  if (ok && (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0 ||
             st.st_size != static_cast<off_t>(kKeyBytes))) {
    error = path.string() + ": the key file is not a private key of this user";
    ::close(fd);
    return ReadKey::Failed;
  }
  std::size_t got = 0;
  // A read may return fewer bytes than asked, so the loop continues at `got`; an end of file
  // before the full length is an error.
  while (ok && got < kKeyBytes) {
    ssize_t n = ::read(fd, key.bytes.data() + got, kKeyBytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? io_error(path, errno) : path.string() + ": the key file is too short";
      ok = false;
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  // `error` is still empty here only when fstat failed. This must come before close, which could
  // overwrite errno.
  if (!ok && error.empty()) error = io_error(path, errno);
  ::close(fd);
  return ok ? ReadKey::Ok : ReadKey::Failed;
}

Status write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return make_error(os_error_text(errno));
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

// Writes a fresh key beside the target and publishes it with link(), which never replaces:
// two first uses at once end up with the one key that got there first.
Status create_key(const std::filesystem::path& path) {
  const auto folder = path.parent_path();
  if (auto s = make_folders(folder); !s) return s;
  if (auto s = check_key_folder(folder); !s) return s;
  // The temporary file sits in the key's own folder because a hard link cannot cross file systems.
  std::string temp = (folder / ".protect-key-XXXXXX").string();
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return make_error(io_error(folder, errno));
  Key key;
  randombytes_buf(key.bytes.data(), key.bytes.size());
  Status written = write_all(fd, key.bytes.data(), key.bytes.size());
  // The umask can strip bits from the mode mkostemp asks for; fchmod sets exactly 0600, which
  // read_key accepts.
  if (written && ::fchmod(fd, 0600) != 0) written = make_error(os_error_text(errno));
  // The bytes are flushed before the link, so the final name should not outlive a crash with an
  // incomplete key behind it.
  if (written && ::fsync(fd) != 0) written = make_error(os_error_text(errno));
  ::close(fd);
  // EEXIST means another process published first. This key is then discarded, and load_key reads
  // the winner's.
  if (written && ::link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST)
    written = make_error(io_error(path, errno));
  ::unlink(temp.c_str());
  if (!written) return make_error(path.string() + ": " + written.message());
  // Flushing the folder makes the new name durable. It is best effort: the key is already in
  // place, so a failure is not reported.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

// Only a missing file leads to creation. An unreadable or refused key file is an error and is
// never replaced, since values sealed under it would no longer open.
Status load_key(const std::filesystem::path& path, Key& key, bool create) {
  std::string error;
  switch (read_key(path, key, error)) {
    case ReadKey::Ok:
      break;
    case ReadKey::Failed:
      return make_error(error);
    case ReadKey::Missing:
      if (!create) return make_error(path.string() + ": there is no key file");
      if (auto s = create_key(path); !s) return s;
      // The key is taken from the file, not from create_key, so that processes racing on first use
      // all seal under the same one.
      if (read_key(path, key, error) != ReadKey::Ok)
        return make_error(error.empty() ? path.string() + ": the key file vanished" : error);
      break;
  }
  return check_key_folder(path.parent_path());
}

}  // namespace

Result<ProtectedBytes> protect_bytes(const std::filesystem::path& key_file, std::string_view context,
                                     std::string_view plain) {
  if (!sodium_ready()) return make_error("the cryptography library did not start");
  Key key;
  if (auto s = load_key(key_file, key, true); !s) return s.error();
  // Room for the whole layout: 5 plain bytes take 1 + 24 + 5 + 16 = 46.
  ProtectedBytes out(1 + kNonceBytes + plain.size() + kTagBytes);
  out[0] = kVersion;
  std::uint8_t* nonce = out.data() + 1;
  // Each seal draws a new nonce, since reusing one under the same key would break the cipher. At
  // 24 bytes, random choice needs no stored counter.
  randombytes_buf(nonce, kNonceBytes);
  unsigned long long sealed = 0;
  if (crypto_aead_xchacha20poly1305_ietf_encrypt(
          nonce + kNonceBytes, &sealed, reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
          reinterpret_cast<const unsigned char*>(context.data()), context.size(), nullptr, nonce,
          key.bytes.data()) != 0)
    return make_error("the value could not be sealed");
  out.resize(1 + kNonceBytes + sealed);
  return out;
}

Result<std::vector<std::uint8_t>> unprotect_bytes(const std::filesystem::path& key_file, std::string_view context,
                                                  const ProtectedBytes& sealed) {
  if (!sodium_ready()) return make_error("the cryptography library did not start");
  // The length test comes first: it keeps sealed[0] from reading an empty vector and the
  // subtractions below from wrapping. The minimum of 41 bytes is a sealed empty value.
  if (sealed.size() < 1 + kNonceBytes + kTagBytes || sealed[0] != kVersion)
    return make_error("the value is not a sealed value");
  Key key;
  if (auto s = load_key(key_file, key, false); !s) return s.error();
  const std::uint8_t* nonce = sealed.data() + 1;
  const std::uint8_t* cipher = nonce + kNonceBytes;
  const std::size_t cipher_size = sealed.size() - 1 - kNonceBytes;
  // The reverse of the sealing size: 46 sealed bytes hold 21 of ciphertext with tag, thus 5 of
  // plain text.
  std::vector<std::uint8_t> plain(cipher_size - kTagBytes);
  unsigned long long opened = 0;
  // A wrong key, a different context and altered bytes all fail the same tag check, so they cannot
  // be told apart here.
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &opened, nullptr, cipher, cipher_size,
                                                 reinterpret_cast<const unsigned char*>(context.data()),
                                                 context.size(), nonce, key.bytes.data()) != 0)
    return make_error("the value does not open with this account's key");
  plain.resize(opened);
  return plain;
}

}  // namespace ombrix::platform

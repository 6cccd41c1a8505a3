/*
 * Carries the page bridge module inside the program and writes it to disk so that a web view can
 * load it. The assembler places the file's bytes between two symbols, and page_bridge_module()
 * exposes them as a view without a copy. install_page_bridge() hashes these bytes into a folder
 * name, makes and checks that folder, and writes the module unless the same bytes are there
 * already.
 */
#include "shell/gtk/page_bridge_module.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/replace_file.h"

// The module file, assembled into the program's read-only data.
asm(".section .rodata\n"
    ".balign 64\n"
    ".global ombrix_page_bridge_begin\n"
    "ombrix_page_bridge_begin:\n"
    ".incbin \"" OMBRIX_PAGE_BRIDGE_MODULE "\"\n"
    ".global ombrix_page_bridge_end\n"
    "ombrix_page_bridge_end:\n"
    ".previous\n");
extern "C" const char ombrix_page_bridge_begin[];
extern "C" const char ombrix_page_bridge_end[];

namespace ombrix::shell::gtk {
namespace {

constexpr const char* kModuleName = "ombrix-page-bridge.so";

std::string errno_text() { return std::strerror(errno); }

std::string content_name(std::string_view bytes) {
  unsigned char hash[16];
  // A 16-byte hash gives 32 hex digits, plus one byte for the terminator; with the prefix the name
  // has 12 + 32 = 44 characters.
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr, 0);
  char hex[sizeof hash * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
  return std::string("web-process-") + hex;
}

bool same_content(const std::filesystem::path& file, std::string_view bytes) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  // One byte more than expected, so that a longer file shows: for a 100-byte module, a 101-byte
  // file gives got = 101 and counts as different.
  std::string held(bytes.size() + 1, '\0');
  std::size_t got = 0;
  for (;;) {
    ssize_t n = ::read(fd, held.data() + got, held.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return got == bytes.size() && std::string_view(held.data(), got) == bytes;
}

}  // namespace

std::string_view page_bridge_module() {
  return std::string_view(ombrix_page_bridge_begin,
                          static_cast<std::size_t>(ombrix_page_bridge_end - ombrix_page_bridge_begin));
}

Result<std::filesystem::path> install_page_bridge(const std::filesystem::path& private_folder) {
  if (sodium_init() < 0) return make_error("the hash function is not available");
  const std::string_view bytes = page_bridge_module();
  if (bytes.empty()) return make_error("this build carries no page channel module");
  const std::filesystem::path dir = private_folder / content_name(bytes);
  const std::filesystem::path file = dir / kModuleName;
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return make_error(dir.string() + ": " + errno_text());
  struct stat st {};
  // An existing entry passes the mkdir() step, so lstat() looks at what is really there without
  // following a link. A folder of mode 0755 is refused, since 0755 & 077 leaves 055.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
    return make_error(dir.string() + ": not a private folder of this user");
  if (same_content(file, bytes)) return dir;

  // Replaced as a whole, so that a web process never loads half a module.
  platform::ReplaceOptions options;
  options.mode_for_new = 0600;
  if (auto written = platform::write_file_atomically(file.string(), bytes, options); !written)
    return make_error(written.message());
  return dir;
}

}  // namespace ombrix::shell::gtk

/*
 * Reads a file piece by piece and decodes UTF-16 on the way. `open` must succeed before `read`,
 * whose first call looks for a byte order mark: a UTF-8 mark is dropped, a UTF-16 mark switches on
 * decoding, and without a mark the bytes pass unchanged. For UTF-16, `pending_` keeps raw bytes
 * for the next round and `decoded_` keeps text not yet handed out. A count of 0 means the end.
 */
#include "search/file_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/paths.h"
#include "text/encoding/decoder.h"

namespace ombrix::search {

FileSource::~FileSource() {
  if (fd_ >= 0) ::close(fd_);
}

Status FileSource::open(const std::string& path) {
  // `O_NONBLOCK` lets the open of a FIFO without a writer return, so that the type check below can
  // refuse it.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) return make_error(platform::os_error_text(errno));
  struct stat st;
  // Asks the descriptor, not the path, so the check holds for the file that was really opened. On
  // failure the destructor closes it.
  if (::fstat(fd_, &st) != 0) return make_error(platform::os_error_text(errno));
  // Only regular files: a FIFO swapped in after the walk saw a file would block forever.
  if (!S_ISREG(st.st_mode)) return make_error("not a regular file");
  size_ = static_cast<std::uint64_t>(st.st_size);
  return {};
}

Result<std::size_t> FileSource::read_raw(std::uint8_t* out, std::size_t cap) {
  for (;;) {
    ssize_t n = ::read(fd_, out, cap);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    return make_error(platform::os_error_text(errno));
  }
}

Result<std::size_t> FileSource::read(std::uint8_t* out, std::size_t cap) {
  if (!sniffed_) {
    // The first read goes straight into the caller's buffer; its start tells the encoding.
    sniffed_ = true;
    std::size_t got = 0;
    // One read may bring fewer than the three bytes a UTF-8 mark needs, so it repeats until they
    // are there or the file ends.
    while (got < 3) {
      auto n = read_raw(out + got, cap - got);
      if (!n) return n;
      if (*n == 0) break;
      got += *n;
    }
    if (got >= 3 && out[0] == 0xEF && out[1] == 0xBB && out[2] == 0xBF) {
      std::memmove(out, out + 3, got - 3);
      // With just the mark read, returning 0 would look like the end, so control goes on to
      // another read below.
      if (got > 3) return got - 3;
    } else if (got >= 2 && ((out[0] == 0xFF && out[1] == 0xFE) || (out[0] == 0xFE && out[1] == 0xFF))) {
      utf16_ = true;
      big_endian_ = out[0] == 0xFE;
      // Bytes after the mark are still raw UTF-16 and must pass through the decoder.
      pending_.assign(out + 2, out + got);
    } else {
      return got;
    }
  }
  if (!utf16_) {
    std::size_t given = 0;
    if (!pending_.empty()) {
      given = std::min(cap, pending_.size());
      std::memcpy(out, pending_.data(), given);
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(given));
      if (given == cap) return given;
    }
    auto n = read_raw(out + given, cap - given);
    if (!n) return n;
    return given + *n;
  }
  // UTF-16: decode a buffer at a time, never splitting a unit or a surrogate pair.
  while (decoded_at_ == decoded_.size()) {
    // A round can decode nothing, for example when a single byte arrives, so the loop goes on
    // until there is text or the file has ended.
    if (eof_ && pending_.empty()) return std::size_t{0};
    decoded_.clear();
    decoded_at_ = 0;
    raw_ = pending_;
    pending_.clear();
    if (!eof_) {
      std::size_t have = raw_.size();
      raw_.resize(have + kTranscodeBuffer);
      auto n = read_raw(raw_.data() + have, kTranscodeBuffer);
      if (!n) return n;
      raw_.resize(have + *n);
      if (*n == 0) eof_ = true;
    }
    std::size_t usable = raw_.size();
    // At the end no partner can follow, so a leftover odd byte or lone surrogate goes to the
    // decoder too.
    if (!eof_) {
      usable &= ~std::size_t{1};
      if (usable >= 2) {
        // The high byte of the last whole unit. Little-endian 41 00 3D D8 00 has 4 usable bytes;
        // D8 starts a pair, so 2 are decoded and 3D D8 00 waits.
        std::size_t hi = big_endian_ ? raw_[usable - 2] : raw_[usable - 1];
        if (hi >= 0xD8 && hi <= 0xDB) usable -= 2;  // a high surrogate waits for its partner
      }
    }
    pending_.assign(raw_.begin() + static_cast<std::ptrdiff_t>(usable), raw_.end());
    text::encoding::decode_append(big_endian_ ? text::encoding::Encoding::Utf16BE : text::encoding::Encoding::Utf16LE,
                                  raw_.data(), usable, decoded_);
    if (eof_ && usable == raw_.size()) pending_.clear();
  }
  // What does not fit in `out` stays in `decoded_`, and the next call hands it out before reading
  // more.
  std::size_t n = std::min(cap, decoded_.size() - decoded_at_);
  std::memcpy(out, decoded_.data() + decoded_at_, n);
  decoded_at_ += n;
  return n;
}

}  // namespace ombrix::search

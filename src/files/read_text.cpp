#include "files/read_text.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/json.h"
#include "text/encoding/sniff.h"
#include "text/encoding/decoder.h"
#include "text/utf8.h"
#include "files/file_stat.h"
#include "files/text_stats.h"

namespace ombrix::files {
namespace {

// The first read holds the detector's whole sample and one byte more, which tells whether
// the sample is the whole file; later reads go in pieces that stay in the processor's cache
// while they are checked.
constexpr std::size_t kFirstRead = text::encoding::kDetectorSample + 1;
constexpr std::size_t kPiece = 256 * 1024;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

struct OpenFile {
  Descriptor fd;
  struct stat st {};
};

std::string too_large(const std::string& path) { return path + ": file too large for the text editor"; }

Result<OpenFile> open_regular(const std::string& path) {
  auto not_regular = [&] { return make_error(path + ": not a regular file"); };
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return make_error(path_error(path, errno));
  // A folder, a FIFO or a device either cannot be read as text or never ends.
  if (!S_ISREG(st.st_mode)) return not_regular();
  if (static_cast<std::uint64_t>(st.st_size) > kMaxTextFileSize) return make_error(too_large(path));
  // Without blocking, in case the path became a FIFO since the check above.
  int fd;
  do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return make_error(path_error(path, errno));
  OpenFile file{Descriptor(fd), {}};
  if (::fstat(fd, &file.st) != 0) return make_error(path_error(path, errno));
  if (!S_ISREG(file.st.st_mode)) return not_regular();
  return file;
}

// Reads at `offset` until `n` bytes are in or the file ends; answers 0 or the error number.
int read_at(int fd, char* buffer, std::size_t n, std::uint64_t offset, std::size_t& got) {
  got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd, buffer + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return 0;
}

// Big buffers fault in far fewer pages when the kernel may back them with huge pages.
void prefer_huge_pages(const void* data, std::size_t capacity) {
  constexpr std::uintptr_t kHuge = 2u << 20;
  if (capacity < 2 * kHuge) return;
  auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  auto end = (reinterpret_cast<std::uintptr_t>(data) + capacity) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

struct RawFile {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
};

// The whole file from its start, for the decoders that need all of it at once.
Result<RawFile> read_whole(const std::string& path, const OpenFile& file) {
  // One byte more than the metadata says, so that the end is seen in the same pass.
  std::size_t capacity = static_cast<std::size_t>(file.st.st_size) + 1;
  RawFile raw;
  raw.data.reset(new char[capacity]);
  for (;;) {
    std::size_t got = 0;
    if (int e = read_at(file.fd.get(), raw.data.get() + raw.size, capacity - raw.size, raw.size, got))
      return make_error(path_error(path, e));
    raw.size += got;
    if (raw.size < capacity) break;
    // The file grew while it was read.
    if (capacity > kMaxTextFileSize) return make_error(too_large(path));
    std::size_t bigger = std::min<std::size_t>(capacity * 2, kMaxTextFileSize + 1);
    std::unique_ptr<char[]> grown(new char[bigger]);
    std::memcpy(grown.get(), raw.data.get(), raw.size);
    raw.data = std::move(grown);
    capacity = bigger;
  }
  return raw;
}

TextFileHeader header_of(const std::string& path, const struct stat& st, text::encoding::Encoding e, std::size_t bom) {
  TextFileHeader h;
  h.path = path;
  h.encoding = std::string(text::encoding::encoding_name(e));
  h.has_bom = bom != 0;
  h.size = static_cast<std::uint64_t>(st.st_size);
  h.modified_ms = modified_ms(st);
  return h;
}

Result<TextFile> decode_file(const std::string& path, const OpenFile& file, std::optional<std::string_view> label) {
  auto raw = read_whole(path, file);
  if (!raw) return make_error(raw.message());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(raw->data.get());
  std::size_t n = raw->size;
  text::encoding::DetectedEncoding detected = text::encoding::detect_encoding(bytes, n, label);
  TextFile out;
  out.header = header_of(path, file.st, detected.encoding, detected.bom_length);
  out.header.looks_binary = looks_binary(bytes, n);
  const std::uint8_t* body = bytes + detected.bom_length;
  std::size_t length = n - detected.bom_length;
  if (detected.encoding == text::encoding::Encoding::Utf8 && text::is_valid_utf8(body, length)) {
    // Well-formed UTF-8 is its own decoding: keep the file's buffer.
    out.text = TextBuffer(std::move(raw->data), detected.bom_length, length);
  } else {
    std::unique_ptr<char[]> decoded(new char[text::encoding::max_decoded_length(length)]);
    text::encoding::DecodeStats stats = text::encoding::decode_into(detected.encoding, body, length, decoded.get());
    out.header.had_decode_errors = stats.had_errors;
    out.text = TextBuffer(std::move(decoded), 0, stats.length);
  }
  EolStats eol = eol_statistics(out.text.view());
  out.header.eol = std::string(eol.eol);
  out.header.mixed_eol = eol.mixed;
  return out;
}

void append(rpc::Bytes& reply, std::string_view text) {
  const auto* t = reinterpret_cast<const std::uint8_t*>(text.data());
  reply.insert(reply.end(), t, t + text.size());
}

// The packed answer of a text that is all in memory.
rpc::Bytes pack(const RestHolder& state, TextFileHeader header, std::string_view text, std::optional<std::uint64_t> head,
                TextFrame frame) {
  std::size_t cut = text.size();
  if (head) {
    if (auto point = split_point(text, *head)) {
      cut = *point;
      header.rest = hold_rest(state, std::string(text.substr(cut)));
    }
  }
  std::string prefix = frame(header);
  rpc::Bytes reply;
  reply.reserve(prefix.size() + cut);
  append(reply, prefix);
  append(reply, text.substr(0, cut));
  return reply;
}

// Appends the rest of a file to `out` piece by piece, read straight into place, checking the
// UTF-8 of each piece while it is still in the cache. `checked` is where the unchecked part of
// `out` begins (a sequence that the previous piece cut short). Answers false when the bytes
// are not well-formed UTF-8 (the caller then reads the file the general way), or the error.
template <class Buffer>
Result<bool> stream_utf8(const std::string& path, int fd, std::uint64_t offset, Buffer& out, std::size_t checked,
                         std::size_t limit) {
  for (;;) {
    std::size_t old = out.size();
    if (old + kPiece > limit + kPiece) return make_error(too_large(path));
    out.resize(old + kPiece);
    std::size_t got = 0;
    int e = read_at(fd, reinterpret_cast<char*>(out.data()) + old, kPiece, offset, got);
    out.resize(old + got);
    if (e) return make_error(path_error(path, e));
    offset += got;
    if (out.size() > limit) return make_error(too_large(path));
    const auto* data = reinterpret_cast<const std::uint8_t*>(out.data());
    std::size_t end = out.size();
    checked += text::utf8_valid_prefix(data + checked, end - checked);
    if (got < kPiece) return checked == end;
    if (!text::is_valid_utf8_prefix_of_longer(data + checked, end - checked)) return false;
  }
}

// The common case read without a copy to spare: UTF-8 goes from the file straight into the
// answer (or, when split, into the held rest), checked piece by piece. Answers nothing when
// the file turns out not to be well-formed UTF-8, so that the general path decodes it.
std::optional<Result<rpc::Bytes>> read_utf8(const RestHolder& state, const std::string& path, const OpenFile& file,
                                            std::unique_ptr<char[]>& first, std::size_t got, std::size_t bom,
                                            std::optional<std::uint64_t> head, TextFrame frame) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(first.get());
  const char* text = first.get() + bom;
  std::size_t n = got - bom;
  bool whole = got < kFirstRead;
  std::size_t valid = text::utf8_valid_prefix(bytes + bom, n);
  if (whole ? valid != n : !text::is_valid_utf8_prefix_of_longer(bytes + bom + valid, n - valid)) return std::nullopt;

  TextFileHeader header = header_of(path, file.st, text::encoding::Encoding::Utf8, bom);
  header.looks_binary = looks_binary(bytes, got);
  if (whole) {
    EolStats eol = eol_statistics({text, n});
    header.eol = std::string(eol.eol);
    header.mixed_eol = eol.mixed;
    return Result<rpc::Bytes>(pack(state, std::move(header), {text, n}, head, frame));
  }

  std::size_t expected = static_cast<std::size_t>(file.st.st_size) > bom ? static_cast<std::size_t>(file.st.st_size) - bom : 0;
  std::optional<std::size_t> cut;
  if (head && *head != 0 && *head <= expected / 4) {
    if (*head >= n) return std::nullopt;  // a head beyond the first read is left to the general path
    cut = split_point({text, n}, expected, *head);
  }
  EolCounter eol;

  if (cut) {
    std::string rest;
    rest.reserve(expected - *cut + kPiece);
    prefer_huge_pages(rest.data(), rest.capacity());
    rest.append(text + *cut, n - *cut);
    std::size_t checked = valid > *cut ? valid - *cut : 0;
    auto ok = stream_utf8(path, file.fd.get(), got, rest, checked, kMaxTextFileSize);
    if (!ok) return Result<rpc::Bytes>(make_error(ok.message()));
    if (!*ok) return std::nullopt;
    std::size_t length = *cut + rest.size();
    // The file changed its length while it was read: the cut may no longer be the one.
    if (*head > length / 4) return std::nullopt;
    eol.feed({text, *cut});
    eol.feed(rest);
    EolStats stats = eol.result();
    header.eol = std::string(stats.eol);
    header.mixed_eol = stats.mixed;
    header.rest = hold_rest(state, std::move(rest));
    std::string prefix = frame(header);
    rpc::Bytes reply;
    reply.reserve(prefix.size() + *cut);
    append(reply, prefix);
    append(reply, {text, *cut});
    return Result<rpc::Bytes>(std::move(reply));
  }

  // The header goes in front of the text, so its length is needed first. Only the line
  // endings can change it, and the first read almost always settles them.
  eol.feed({text, n});
  EolStats predicted = eol.result();
  header.eol = std::string(predicted.eol);
  header.mixed_eol = predicted.mixed;
  std::string prefix = frame(header);
  rpc::Bytes reply;
  reply.reserve(prefix.size() + expected + kPiece);
  prefer_huge_pages(reply.data(), reply.capacity());
  append(reply, prefix);
  std::size_t start = reply.size();
  append(reply, {text, n});
  first.reset();
  auto ok = stream_utf8(path, file.fd.get(), got, reply, start + valid, prefix.size() + kMaxTextFileSize);
  if (!ok) return Result<rpc::Bytes>(make_error(ok.message()));
  if (!*ok) return std::nullopt;
  if (!eol.done()) {
    EolStats stats = eol_statistics({reinterpret_cast<const char*>(reply.data()) + start, reply.size() - start});
    header.eol = std::string(stats.eol);
    header.mixed_eol = stats.mixed;
    std::string actual = frame(header);
    if (actual.size() != prefix.size()) {
      // A rare misprediction: the text moves by a few bytes.
      rpc::Bytes moved;
      moved.reserve(actual.size() + reply.size() - start);
      append(moved, actual);
      moved.insert(moved.end(), reply.begin() + static_cast<std::ptrdiff_t>(start), reply.end());
      return Result<rpc::Bytes>(std::move(moved));
    }
    prefix = std::move(actual);
  }
  std::memcpy(reply.data(), prefix.data(), prefix.size());
  return Result<rpc::Bytes>(std::move(reply));
}

}  // namespace

Result<TextFile> load_text_file(const std::string& path, std::optional<std::string_view> label) {
  auto file = open_regular(path);
  if (!file) return make_error(file.message());
  return decode_file(path, *file, label);
}

std::uint32_t hold_rest(const RestHolder& holder, std::string rest) {
  std::uint32_t token = holder.state.take_rest_token();
  holder.state.pending_rests.with([&](auto& table) {
    if (table.size() >= kMaxHeldRests) table.clear();
    table.insert_or_assign(token, rpc::HeldRest{std::move(rest), holder.owner});
  });
  return token;
}

std::optional<std::string> take_rest(rpc::AppState& state, std::uint32_t token) {
  return state.pending_rests.with([&](auto& table) -> std::optional<std::string> {
    auto it = table.find(token);
    if (it == table.end()) return std::nullopt;
    std::string rest = std::move(it->second.text);
    table.erase(it);
    return rest;
  });
}

Result<rpc::Bytes> read_text_file(const RestHolder& state, const std::string& path, std::optional<std::string_view> label,
                                  std::optional<std::uint64_t> head, TextFrame frame) {
  auto file = open_regular(path);
  if (!file) return make_error(file.message());
  std::unique_ptr<char[]> first(new char[kFirstRead]);
  std::size_t got = 0;
  if (int e = read_at(file->fd.get(), first.get(), kFirstRead, 0, got)) return make_error(path_error(path, e));
  text::encoding::DetectedEncoding detected = text::encoding::detect_encoding(reinterpret_cast<const std::uint8_t*>(first.get()), got, label);
  if (detected.encoding == text::encoding::Encoding::Utf8) {
    auto fast = read_utf8(state, path, *file, first, got, detected.bom_length, head, frame);
    if (fast) return std::move(*fast);
  }
  first.reset();
  auto decoded = decode_file(path, *file, label);
  if (!decoded) return make_error(decoded.message());
  return pack(state, std::move(decoded->header), decoded->text.view(), head, frame);
}

}  // namespace ombrix::files

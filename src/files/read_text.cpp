#include "files/read_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/json.h"
#include "files/detect.h"
#include "files/encoding/decoder.h"
#include "files/encoding/utf8.h"
#include "files/file_stat.h"
#include "files/text_stats.h"

namespace ombrix::files {
namespace {

struct RawFile {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  struct stat st {};
};

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

Result<RawFile> read_whole_file(const std::string& path) {
  auto fail = [&](const std::string& error) { return make_error(path + ": " + error); };
  RawFile raw;
  if (::stat(path.c_str(), &raw.st) != 0) return make_error(path_error(path, errno));
  // A folder, a FIFO or a device either cannot be read as text or never ends.
  if (!S_ISREG(raw.st.st_mode)) return fail("not a regular file");
  if (static_cast<std::uint64_t>(raw.st.st_size) > kMaxTextFileSize) return fail("file too large for the text editor");
  // Without blocking, in case the path became a FIFO since the check above.
  int fd;
  do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return make_error(path_error(path, errno));
  Descriptor guard(fd);
  if (::fstat(fd, &raw.st) != 0) return make_error(path_error(path, errno));
  if (!S_ISREG(raw.st.st_mode)) return fail("not a regular file");

  // One byte more than the metadata says, so that the end is seen in the same pass.
  std::size_t capacity = static_cast<std::size_t>(raw.st.st_size) + 1;
  raw.data.reset(new char[capacity]);
  std::size_t used = 0;
  for (;;) {
    if (used == capacity) {
      // The file grew while it was read.
      if (capacity > kMaxTextFileSize) return fail("file too large for the text editor");
      std::size_t bigger = capacity * 2 < kMaxTextFileSize + 1 ? capacity * 2 : kMaxTextFileSize + 1;
      std::unique_ptr<char[]> grown(new char[bigger]);
      std::memcpy(grown.get(), raw.data.get(), used);
      raw.data = std::move(grown);
      capacity = bigger;
    }
    ssize_t got = ::read(fd, raw.data.get() + used, capacity - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      return make_error(path_error(path, errno));
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  raw.size = used;
  return raw;
}

}  // namespace

std::string header_json(const TextFileHeader& h) {
  Json j = Json::object();
  j["path"] = h.path;
  j["content"] = "";
  j["encoding"] = h.encoding;
  j["hasBom"] = h.has_bom;
  j["eol"] = h.eol;
  j["size"] = h.size;
  j["modifiedMs"] = h.modified_ms;
  j["hadDecodeErrors"] = h.had_decode_errors;
  j["looksBinary"] = h.looks_binary;
  j["mixedEol"] = h.mixed_eol;
  if (h.rest) j["rest"] = *h.rest;
  // A path that is not UTF-8 is shown with U+FFFD rather than failing the read.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<TextFile> load_text_file(const std::string& path, std::optional<std::string_view> label) {
  auto raw = read_whole_file(path);
  if (!raw) return make_error(raw.message());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(raw->data.get());
  std::size_t n = raw->size;

  TextFile file;
  DetectedEncoding detected = detect_encoding(bytes, n, label);
  file.header.path = path;
  file.header.encoding = std::string(encoding::encoding_name(detected.encoding));
  file.header.has_bom = detected.bom_length != 0;
  file.header.size = static_cast<std::uint64_t>(raw->st.st_size);
  file.header.modified_ms = modified_ms(raw->st);
  file.header.looks_binary = looks_binary(bytes, n);

  const std::uint8_t* body = bytes + detected.bom_length;
  std::size_t length = n - detected.bom_length;
  if (detected.encoding == encoding::Encoding::Utf8 && encoding::is_valid_utf8(body, length)) {
    // Well-formed UTF-8 is its own decoding: keep the file's buffer.
    file.text = TextBuffer(std::move(raw->data), detected.bom_length, length);
  } else {
    std::unique_ptr<char[]> decoded(new char[encoding::max_decoded_length(length)]);
    encoding::DecodeStats stats = encoding::decode_into(detected.encoding, body, length, decoded.get());
    file.header.had_decode_errors = stats.had_errors;
    file.text = TextBuffer(std::move(decoded), 0, stats.length);
  }
  EolStats eol = eol_statistics(file.text.view());
  file.header.eol = std::string(eol.eol);
  file.header.mixed_eol = eol.mixed;
  return file;
}

std::uint32_t hold_rest(app::AppState& state, std::string rest) {
  std::uint32_t token = state.take_rest_token();
  state.pending_rests.with([&](auto& table) {
    if (table.size() >= kMaxHeldRests) table.clear();
    table.insert_or_assign(token, std::move(rest));
  });
  return token;
}

std::optional<std::string> take_rest(app::AppState& state, std::uint32_t token) {
  return state.pending_rests.with([&](auto& table) -> std::optional<std::string> {
    auto it = table.find(token);
    if (it == table.end()) return std::nullopt;
    std::string rest = std::move(it->second);
    table.erase(it);
    return rest;
  });
}

Result<app::Bytes> read_text_file(app::AppState& state, const std::string& path, std::optional<std::string_view> label,
                                  std::optional<std::uint64_t> head) {
  auto file = load_text_file(path, label);
  if (!file) return make_error(file.message());
  std::string_view text = file->text.view();
  std::size_t cut = text.size();
  if (head) {
    if (auto point = split_point(text, *head)) {
      cut = *point;
      file->header.rest = hold_rest(state, std::string(text.substr(cut)));
    }
  }
  std::string header = header_json(file->header);
  app::Bytes reply;
  reply.reserve(4 + header.size() + cut);
  auto n = static_cast<std::uint32_t>(header.size());
  for (int i = 0; i < 4; ++i) reply.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  const auto* h = reinterpret_cast<const std::uint8_t*>(header.data());
  reply.insert(reply.end(), h, h + header.size());
  const auto* t = reinterpret_cast<const std::uint8_t*>(text.data());
  reply.insert(reply.end(), t, t + cut);
  return reply;
}

}  // namespace ombrix::files

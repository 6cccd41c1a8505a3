#include "files/file_stat.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "text/encoding/decoder.h"
#include "text/utf8.h"
#include "platform/paths.h"

namespace ombrix::files {

std::string lossy_text(std::string text) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  if (text::is_valid_utf8(p, text.size())) return text;
  return text::encoding::decode(text::encoding::Encoding::Utf8, text).text;
}

Json to_json(const FileStat& s) {
  Json j = Json::object();
  j["path"] = lossy_text(s.path);
  j["name"] = lossy_text(s.name);
  j["size"] = s.size;
  j["isDir"] = s.is_dir;
  j["modifiedMs"] = s.modified_ms;
  j["readonly"] = s.readonly;
  return j;
}

std::uint64_t modified_ms(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 + static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1000000;
}

std::string path_error(const std::string& path, int error_number) {
  return path + ": " + platform::os_error_text(error_number);
}

Result<FileStat> stat_file(const std::string& path, platform::FileOps& ops) {
  struct stat st {};
  if (path.empty()) return make_error(path_error(path, ENOENT));
  if (int error = ops.stat(path, st)) return make_error(path_error(path, error));
  FileStat s;
  s.path = path;
  s.name = platform::file_name(path);
  s.is_dir = S_ISDIR(st.st_mode);
  s.size = s.is_dir ? 0 : static_cast<std::uint64_t>(st.st_size);
  s.modified_ms = modified_ms(st);
  s.readonly = ops.access_writable(path) != 0;
  return s;
}

bool path_exists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

std::string fs_normalize_path(const std::string& path) {
  auto canonical = platform::canonical_path(path);
  return lossy_text(canonical ? platform::display_path(*canonical) : path);
}

}  // namespace ombrix::files

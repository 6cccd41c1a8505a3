// File lists that other programs put on the clipboard: any bytes decode without harm, every
// path decoded is valid UTF-8 without NUL, and what Ombrix writes reads back as it was.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clipboard_codec.h"
#include "fuzz_input.h"
#include "text/utf8.h"

namespace {

using namespace ombrix;
using namespace ombrix::platform;
using fuzz::FuzzInput;
using fuzz::shown;

void check_paths(const std::vector<std::string>& paths) {
  for (const auto& p : paths) {
    FUZZ_CHECK_MSG(text::is_valid_utf8(p), shown(p));
    FUZZ_CHECK_MSG(p.find('\0') == std::string::npos, shown(p));
  }
}

// Absolute paths from the input: valid UTF-8, no NUL, as a file manager would hand over.
std::vector<std::string> paths_from(FuzzInput& in) {
  std::vector<std::string> paths;
  std::size_t n = in.number(6);
  for (std::size_t i = 0; i < n; ++i) {
    std::string p = "/" + text::to_valid_utf8(in.piece(40));
    std::erase(p, '\0');
    paths.push_back(std::move(p));
  }
  return paths;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  bool cut = in.flag();
  std::vector<std::string> written = paths_from(in);
  std::string block(in.rest());

  // Whatever another program offers.
  if (auto files = decode_gnome_copied_files(block)) {
    check_paths(files->paths);
    auto again = decode_gnome_copied_files(encode_gnome_copied_files(*files));
    FUZZ_CHECK_MSG(again && again->paths == files->paths && again->cut == files->cut, shown(block));
  }
  auto listed = decode_uri_list(block);
  check_paths(listed);
  FUZZ_CHECK_MSG(decode_uri_list(encode_uri_list(listed)) == listed, shown(block));
  if (auto dropped = decode_drop_files(block)) check_paths(*dropped);
  (void)decode_drop_effect(block);
  if (auto path = path_of_file_uri(block)) FUZZ_CHECK_MSG(path->find('\0') == std::string::npos, shown(block));

  // What Ombrix writes, in each form.
  auto gnome = decode_gnome_copied_files(encode_gnome_copied_files({written, cut}));
  FUZZ_CHECK(gnome && gnome->paths == written && gnome->cut == cut);
  FUZZ_CHECK(decode_uri_list(encode_uri_list(written)) == written);
  auto drop = decode_drop_files(encode_drop_files(written));
  FUZZ_CHECK(drop && *drop == written);
  FUZZ_CHECK(decode_drop_effect(encode_drop_effect(cut)) == cut);
  for (const auto& p : written) FUZZ_CHECK_MSG(path_of_file_uri(file_uri(p)) == p, shown(p));
  return 0;
}

/*
 * Creates a uniquely named folder and hands it over in an object whose destructor deletes it; an
 * empty path marks an object that was moved from and has nothing to delete.
 */
#include "git/temp_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

namespace ombrix::git {

Result<TempFolder> TempFolder::create() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) return make_error(ec.message());
  std::string templ = (base / ".tmpXXXXXX").string();
  // mkdtemp writes the chosen name over the six X's, so it needs a writable copy that ends in NUL.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) return make_error(std::strerror(errno));
  return TempFolder(std::filesystem::path(buf.data()));
}

TempFolder::~TempFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace ombrix::git

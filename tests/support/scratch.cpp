/*
 * Gives a test a folder of its own and lets it change environment variables, undoing both in
 * destructors. The environment belongs to the whole process, so changes are also seen by other
 * code in it until the ScopedEnv goes.
 */
#include "support/scratch.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ombrix::testing {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / "ombrix-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so `pattern` holds the real folder name
  // afterwards.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a scratch folder in " + base.string());
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // A test may have made folders unreadable or unwritable to provoke failures.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  // The iterator yields a folder before stepping into it, so the permissions are added in time for
  // its contents to be listed. Symlinks are left out because the change would reach their targets,
  // perhaps outside the scratch folder.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code type_ec;
    if (it->is_directory(type_ec) && !it->is_symlink(type_ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, type_ec);
  }
  fs::remove_all(path_, ec);
}

fs::path ScratchDir::write(const std::string& name, std::string_view bytes) const {
  fs::path p = path_ / name;
  write_file(p, bytes);
  return p;
}

ScopedEnv::~ScopedEnv() {
  // Newest first, so the oldest value wins: if a variable was 1 and was set to 2, then 3, this
  // restores 2 and then 1.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
    else ::unsetenv(it->first.c_str());
  }
}

void ScopedEnv::set(const std::string& name, const std::string& value) {
  remember(name);
  ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnv::unset(const std::string& name) {
  remember(name);
  ::unsetenv(name.c_str());
}

void ScopedEnv::remember(const std::string& name) {
  const char* v = ::getenv(name.c_str());
  // The value is copied before the change, and nullopt keeps "was unset" apart from "was empty".
  saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> temp_files_in(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    std::string name = e.path().filename().string();
    if (name.rfind(".ombrix-", 0) == 0) out.push_back(name);
  }
  return out;
}

}  // namespace ombrix::testing

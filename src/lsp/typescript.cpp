/*
 * Decides by probing for marker files how TypeScript can be served: a package with lib/tsserver.js
 * needs a separate typescript-language-server, while one with lib/getExePath.js is run through its
 * tsc. The project's package is tried first, and whatever leaves it unusable falls through to the
 * global one. The two launch helpers fix the arguments for each kind, and the path found travels
 * in the returned value.
 */
#include "lsp/typescript.h"

#include <sys/stat.h>

#include "lsp/find_executable.h"
#include "platform/paths.h"
#include "text/utf8.h"

namespace ombrix::lsp {
namespace {

bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An empty folder counts as the root: under("", "bin/tsc") gives "/bin/tsc". Callers therefore
// test for an empty project root before joining.
std::string under(const std::string& folder, const char* rest) {
  std::string out = folder;
  if (out.empty() || out.back() != '/') out += '/';
  return out + rest;
}

}  // namespace

Json TypeScriptServer::to_json() const {
  Json out = Json::object();
  // A path on disk may hold any bytes, but JSON text must be valid UTF-8.
  out["command"] = text::to_valid_utf8(command);
  out["args"] = args;
  out["tsserver"] = tsserver ? Json(text::to_valid_utf8(*tsserver)) : Json(nullptr);
  return out;
}

TypeScriptServer language_server_launch(std::string command, std::optional<std::string> tsserver) {
  return TypeScriptServer{std::move(command), {"--stdio"}, std::move(tsserver)};
}

TypeScriptServer native_tsc_launch(std::string command) {
  return TypeScriptServer{std::move(command), {"--lsp", "--stdio"}, std::nullopt};
}

std::optional<std::string> global_typescript_dir() {
  std::vector<std::string> candidates;
  if (auto prefix = env_value("NPM_CONFIG_PREFIX")) candidates.push_back(under(*prefix, "lib/node_modules/typescript"));
  if (auto home = env_value("HOME")) candidates.push_back(under(*home, ".npm-global/lib/node_modules/typescript"));
  candidates.emplace_back("/usr/local/lib/node_modules/typescript");
  candidates.emplace_back("/usr/lib/node_modules/typescript");
  // The first folder that exists wins, even if it holds no usable package; later candidates are
  // then not looked at.
  for (auto& c : candidates)
    if (is_folder(c)) return c;
  return std::nullopt;
}

bool is_typescript_package(const std::string& folder) {
  return is_file(under(folder, "lib/tsserver.js")) || is_file(under(folder, "lib/getExePath.js"));
}

std::optional<TypeScriptServer> find_typescript_server(const std::string& root) {
  const auto tls = find_executable("typescript-language-server");
  const auto global = global_typescript_dir();
  if (!root.empty()) {
    const std::string project = under(root, "node_modules/typescript");
    // No tsserver path is passed for a project's own package. Without typescript-language-server
    // the search goes on, so a global native tsc can still be chosen.
    if (is_file(under(project, "lib/tsserver.js")) && tls) return language_server_launch(*tls, std::nullopt);
    if (is_file(under(project, "lib/getExePath.js"))) {
      const std::string tsc = under(root, "node_modules/.bin/tsc");
      if (is_program(tsc)) return native_tsc_launch(tsc);
    }
  }
  if (!global) return std::nullopt;
  if (is_file(under(*global, "lib/tsserver.js"))) {
    if (!tls) return std::nullopt;
    return language_server_launch(*tls, under(*global, "lib"));
  }
  if (is_file(under(*global, "lib/getExePath.js"))) {
    // The npm prefix of the package (its lib/node_modules/typescript), whose bin holds tsc.
    const std::string prefix = platform::parent_folder(platform::parent_folder(platform::parent_folder(*global)));
    // For /usr/local/lib/node_modules/typescript the prefix is /usr/local, which gives
    // /usr/local/bin/tsc.
    const std::string tsc = under(prefix, "bin/tsc");
    if (is_program(tsc)) return native_tsc_launch(tsc);
    if (auto found = find_executable("tsc")) return native_tsc_launch(*found);
  }
  return std::nullopt;
}

// True does not promise a server: a package with lib/tsserver.js counts here even when
// typescript-language-server is missing.
bool typescript_found(const std::string& root) {
  if (!root.empty() && is_typescript_package(under(root, "node_modules/typescript"))) return true;
  const auto global = global_typescript_dir();
  return global && is_typescript_package(*global);
}

}  // namespace ombrix::lsp

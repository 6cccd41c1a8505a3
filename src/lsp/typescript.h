// Which program serves TypeScript for a project: a project-local or global TypeScript
// package, run through typescript-language-server or, for a TypeScript whose package serves
// the protocol itself, through its own tsc. Only file metadata is read; nothing is started.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/json.h"

namespace ombrix::lsp {

struct TypeScriptServer {
  std::string command;                 // full path of the program
  std::vector<std::string> args;       // ["--stdio"], or ["--lsp", "--stdio"] for a native tsc
  std::optional<std::string> tsserver;  // the global TypeScript's "lib" folder for the server

  // {command, args, tsserver}, in that order.
  Json to_json() const;
};

TypeScriptServer language_server_launch(std::string command, std::optional<std::string> tsserver);
TypeScriptServer native_tsc_launch(std::string command);

// The global TypeScript package: the first existing folder of
// $NPM_CONFIG_PREFIX/lib/node_modules/typescript, ~/.npm-global/lib/node_modules/typescript,
// /usr/local/lib/node_modules/typescript and /usr/lib/node_modules/typescript.
std::optional<std::string> global_typescript_dir();

// Whether the folder holds a TypeScript package (lib/tsserver.js, else lib/getExePath.js).
bool is_typescript_package(const std::string& folder);

// The server for the project at `root` (may be empty), or none when no usable one exists.
std::optional<TypeScriptServer> find_typescript_server(const std::string& root);

// Whether any TypeScript package is installed for the project or globally.
bool typescript_found(const std::string& root);

}  // namespace ombrix::lsp

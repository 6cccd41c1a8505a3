// What the Replace in Files tests share: the command table of the replace commands and the
// search query they are given.
#pragma once

#include <string>

#include "common/json.h"
#include "replace/commands.h"
#include "rpc/command_table.h"

namespace ombrix::replace::testing_support {

inline rpc::CommandTable replace_table() {
  rpc::CommandTable t;
  register_commands(t);
  return t;
}

// The panel's query: literal unless `regex`, and then multi-line, as the panel sends it.
inline Json query(std::string pattern, bool regex = false, bool case_sensitive = true) {
  return {{"pattern", pattern},   {"isRegex", regex}, {"caseSensitive", case_sensitive},
          {"wholeWord", false},   {"multiline", regex}, {"dotAll", false},
          {"include", Json::array()}, {"exclude", Json::array()}, {"respectGitignore", true},
          {"maxResults", 20000}};
}

}  // namespace ombrix::replace::testing_support

// The commit identity (user.name, user.email) with the configuration scope of each value.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "common/result.h"

namespace ombrix::git {

struct ScopedValue {
  std::string value;
  std::string scope;  // git's word: "local", "global", "system", "worktree", "command"
};

struct Identity {
  std::optional<ScopedValue> name;
  std::optional<ScopedValue> email;
};

// `config --show-scope --get {key}`; none when unset, blank, or git cannot be asked.
std::optional<ScopedValue> config_value_with_scope(const std::string& root, const std::string& key);

Identity read_identity(const std::string& root);

// Writes both values to the repository's configuration, or to the user's global one, which
// then also removes the repository's own values so that the global ones take effect.
Status set_identity(const std::string& root, const std::string& name, const std::string& email, bool global);

}  // namespace ombrix::git

// Override globs: an ordered list of gitignore-syntax globs that decide before any ignore file.
// A plain glob includes (and, once one exists, files that match no glob are left out), a glob
// with "!" in front excludes; the last glob that matches decides. Immutable once built.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "walk/ignore_list.h"

namespace ombrix::walk {

class Overrides {
 public:
  // Adds one glob; answers the description of the fault when it does not parse.
  Status add(std::string_view glob);

  // Allow: included; Ignore: left out (a folder so matched is not entered); None: the ignore
  // files decide. `path` is relative to the folder the globs are anchored at.
  Verdict match(std::string_view path, bool is_dir) const;

  bool empty() const { return rules_.empty(); }
  bool has_includes() const { return includes_ > 0; }

 private:
  std::vector<IgnoreRule> rules_;
  std::size_t includes_ = 0;
  std::size_t last_include_ = 0;  // index + 1 of the last include glob, 0 when none
};

// The three folders a walk never enters unless include globs ask for files in them.
inline constexpr std::string_view kFixedExcludes[] = {"!**/.git/**", "!**/node_modules/**", "!**/target/**"};

}  // namespace ombrix::walk

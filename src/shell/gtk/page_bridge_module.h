// The web view's own-process part of the page channel (src/shell/web_process/page_bridge.cpp):
// built with the program and carried inside it, so that the program and the module are
// always of one build, also after the program replaced itself with an update.
#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace ombrix::shell::gtk {

// The module's bytes.
std::string_view page_bridge_module();

// Writes the module into a folder of its own below `private_folder` (a 0700 folder of this
// user), named after its content, unless it is there already; answers that folder, from
// which the web view loads it.
Result<std::filesystem::path> install_page_bridge(const std::filesystem::path& private_folder);

}  // namespace ombrix::shell::gtk

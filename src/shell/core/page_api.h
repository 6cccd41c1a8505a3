// The page API: the shell operations the page may call, checked before anything runs, and
// the opener's address patterns. The lists themselves are part of the application context.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace ombrix::app {
struct AppContext;
}

namespace ombrix::shell {

// "shell operation {op} is not allowed" unless `op` is in the context's page API.
Status check_shell_operation(const app::AppContext& app, std::string_view op);

// "opening {url} is not allowed" unless the url matches one of the context's patterns.
Status check_open_url(const app::AppContext& app, std::string_view url);

}  // namespace ombrix::shell

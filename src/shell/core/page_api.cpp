/*
 * Checks an operation name and an address against the application context, giving an empty status
 * when it is allowed and otherwise an error that names what was refused.
 */
#include "shell/core/page_api.h"

#include "app/app_context.h"
#include "platform/opener.h"

namespace ombrix::shell {

Status check_shell_operation(const app::AppContext& app, std::string_view op) {
  if (app.page_api_allows(op)) return {};
  return make_error("shell operation " + std::string(op) + " is not allowed");
}

Status check_open_url(const app::AppContext& app, std::string_view url) {
  if (platform::url_allowed(url, app.opener_patterns)) return {};
  return make_error("opening " + std::string(url) + " is not allowed");
}

}  // namespace ombrix::shell

/*
 * Stores, reads, lists and erases sign-in tokens through libsecret's blocking calls. Each item is
 * addressed by one schema and its host and account attributes, so the calls must pass the same
 * attribute names to find each other's items. Every call takes ownership of a returned GError at
 * once and turns it into either the fixed "no keyring" text or a sentence carrying the library's
 * own reason.
 */
#include "git/keyring.h"

#include <libsecret/secret.h>

#include <algorithm>
#include <memory>

namespace ombrix::git {
namespace {

// The schema is static, so the returned pointer stays valid for the whole run. The entry with a
// null name ends the attribute list.
const SecretSchema* github_schema() {
  static const SecretSchema schema = {
      kKeyringSchema,
      SECRET_SCHEMA_NONE,
      {
          {"host", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
  };
  return &schema;
}

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// No bus to connect to, or nobody owns (or can be started for) the Secret Service's name.
bool no_service(const GError* e) {
  if (e->domain == G_IO_ERROR) return true;
  // Errors from other domains, such as libsecret's own, come from a service that did answer; their
  // message is passed on instead.
  if (e->domain != G_DBUS_ERROR) return false;
  switch (e->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_FAILED:
      return true;
    default:
      return false;
  }
}

// Needs a non-null error. `doing` completes the sentence, so "read the sign-in" gives "The keyring
// could not read the sign-in: ...".
Error keyring_error(const ErrorPtr& e, const char* doing) {
  if (no_service(e.get())) return make_error(kNoKeyring);
  return make_error(std::string("The keyring could not ") + doing + ": " + e->message);
}

struct AttributesFree {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};

}  // namespace

Status keyring_store_token(const std::string& host, const std::string& account, const std::string& token) {
  GError* raw = nullptr;
  const std::string label = "GitHub (" + account + ")";
  // The last nullptr ends the variadic attribute list; without it libsecret would read past the
  // arguments.
  gboolean ok = secret_password_store_sync(github_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), token.c_str(),
                                           nullptr, &raw, "host", host.c_str(), "account", account.c_str(), nullptr);
  ErrorPtr e(raw);
  // A failure without an error object still has to be reported, and keyring_error cannot take
  // null.
  if (!ok) return e ? keyring_error(e, "keep the sign-in") : make_error("The keyring could not keep the sign-in.");
  return {};
}

Result<std::optional<std::string>> keyring_lookup_token(const std::string& host, const std::string& account) {
  GError* raw = nullptr;
  gchar* secret = secret_password_lookup_sync(github_schema(), nullptr, &raw, "host", host.c_str(), "account",
                                              account.c_str(), nullptr);
  ErrorPtr e(raw);
  // The error is tested first because a null secret alone means only that no item matched.
  if (e) return keyring_error(e, "read the sign-in");
  if (!secret) return std::optional<std::string>();
  std::string token(secret);
  secret_password_free(secret);  // wipes the copy libsecret made
  return std::optional<std::string>(std::move(token));
}

Result<std::vector<std::string>> keyring_accounts(const std::string& host) {
  // Only the host is given, so items of every account on it match.
  std::unique_ptr<GHashTable, AttributesFree> attributes(secret_attributes_build(github_schema(), "host", host.c_str(), nullptr));
  GError* raw = nullptr;
  // Listing reads only the attributes: no unlocking, no prompt, no secret is fetched.
  GList* items = secret_password_searchv_sync(github_schema(), attributes.get(), SECRET_SEARCH_ALL, nullptr, &raw);
  ErrorPtr e(raw);
  if (e) return keyring_error(e, "list the sign-ins");
  std::vector<std::string> accounts;
  for (GList* i = items; i; i = i->next) {
    std::unique_ptr<GHashTable, AttributesFree> found(secret_retrievable_get_attributes(SECRET_RETRIEVABLE(i->data)));
    // The string belongs to `found`, which is released at the end of this pass, so it is copied
    // into the list before then.
    auto* account = static_cast<const char*>(g_hash_table_lookup(found.get(), "account"));
    if (account && *account) accounts.emplace_back(account);
  }
  g_list_free_full(items, g_object_unref);
  // std::unique drops only neighbouring duplicates, hence the sort first: b, a, b becomes a, b.
  std::sort(accounts.begin(), accounts.end());
  accounts.erase(std::unique(accounts.begin(), accounts.end()), accounts.end());
  return accounts;
}

Status keyring_erase_token(const std::string& host, const std::string& account) {
  GError* raw = nullptr;
  // The boolean result is ignored because false without an error means nothing was there to
  // remove.
  secret_password_clear_sync(github_schema(), nullptr, &raw, "host", host.c_str(), "account", account.c_str(), nullptr);
  ErrorPtr e(raw);
  if (e) return keyring_error(e, "forget the sign-in");
  return {};
}

}  // namespace ombrix::git

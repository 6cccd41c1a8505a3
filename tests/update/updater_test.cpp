/*
 * Runs the updater's check and download steps against a small HTTP server inside the test process,
 * and its install step against a scratch folder. A test registers routes, builds manifests whose
 * addresses carry the server's port, and points an Updater with chosen settings at them. check()
 * reads the manifest and reports whether a newer version exists; download() then fetches the
 * program and holds it against the manifest's signature and the configured key. The server runs on
 * its own thread, so routes and the ready flag are shared under one mutex.
 */
#include "update/updater.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <sodium.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "signing_key.h"
#include "support/scratch.h"
#include "update/minisign.h"

namespace ombrix::update {
namespace {

namespace fs = std::filesystem;
using testing::b64;
using testing::SigningKey;

class LoopbackServer {
 public:
  struct Route {
    unsigned status = 200;
    std::string body;
  };

  // Blocks until serve() has stored loop_ and port_, so a test can build addresses with url() as
  // soon as the object exists.
  LoopbackServer() {
    ready_ = false;
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return ready_; });
  }
  // Quitting the loop lets serve() release its objects, and the join keeps the members alive until
  // it has done so.
  ~LoopbackServer() {
    g_main_loop_quit(loop_);
    thread_.join();
  }

  void route(const std::string& path, Route r) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(r);
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  void serve() {
    GMainContext* ctx = g_main_context_new();
    // libsoup attaches a listening server to the thread-default context, so it has to be pushed
    // before soup_server_listen(); otherwise requests would wait on the global context, which no
    // loop here runs.
    g_main_context_push_thread_default(ctx);
    loop_ = g_main_loop_new(ctx, FALSE);
    SoupServer* server = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(
        server, nullptr,
        [](SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer self) {
          auto* me = static_cast<LoopbackServer*>(self);
          std::lock_guard lock(me->mutex_);
          auto it = me->routes_.find(path);
          if (it == me->routes_.end()) {
            soup_server_message_set_status(msg, 404, nullptr);
            return;
          }
          soup_server_message_set_status(msg, it->second.status, nullptr);
          // The body is copied because the map entry may be replaced once the lock is gone, while
          // the response is still being sent. An empty body, as for the 204 route, sets none.
          if (!it->second.body.empty())
            soup_server_message_set_response(msg, "application/octet-stream", SOUP_MEMORY_COPY,
                                             it->second.body.data(), it->second.body.size());
        },
        this, nullptr);
    GError* error = nullptr;
    GInetAddress* lo = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    // Port 0 lets the system pick a free one, so parallel runs do not collide; the number is read
    // back below.
    GSocketAddress* addr = g_inet_socket_address_new(lo, 0);
    soup_server_listen(server, addr, static_cast<SoupServerListenOptions>(0), &error);
    g_object_unref(addr);
    g_object_unref(lo);
    GSList* uris = soup_server_get_uris(server);
    port_ = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    {
      // Set under the mutex so that the constructor cannot test the flag, miss the notification
      // and then sleep for good.
      std::lock_guard lock(mutex_);
      ready_ = true;
    }
    cv_.notify_all();
    g_main_loop_run(loop_);
    g_object_unref(server);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(ctx);
    g_main_context_unref(ctx);
  }

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool ready_;
  GMainLoop* loop_ = nullptr;
  int port_ = 0;
  std::map<std::string, Route> routes_;
};

// The single platform entry is keyed by update_target(), so the updater finds one for the machine
// the test runs on.
std::string manifest(const std::string& version, const std::string& url, const std::string& signature) {
  Json m = Json::object();
  m["version"] = version;
  m["notes"] = "Release notes";
  m["pub_date"] = "2026-12-01T00:00:00Z";
  m["platforms"][update_target()] = Json{{"signature", signature}, {"url", url}};
  return m.dump();
}

TEST(UpdaterLoopback, AcceptsASignedUpdateAndRefusesATamperedOne) {
  SigningKey key;
  LoopbackServer server;
  const std::string program = "#!/bin/sh\necho 'Ombrix 1.0.2'\n";
  server.route("/download/ombrix", {200, program});
  server.route("/download/tampered", {200, program + "rm -rf ~\n"});
  server.route("/latest.json",
               {200, manifest("1.0.2", server.url("/download/ombrix"), b64(key.signature_file(program, true)))});
  // The signature covers the program alone while the address serves it with one more line, so the
  // mismatch shows up in download() and not in check().
  server.route("/tampered.json",
               {200, manifest("1.0.2", server.url("/download/tampered"), b64(key.signature_file(program, true)))});

  UpdaterSettings settings{{server.url("/latest.json")}, key.setting()};
  Updater updater(settings, "1.0.1");
  auto found = updater.check();
  ASSERT_TRUE(found.ok()) << found.message();
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->version, "1.0.2");
  EXPECT_EQ((*found)->current_version, "1.0.1");
  EXPECT_EQ((*found)->body, "Release notes");
  auto bytes = updater.download(**found);
  ASSERT_TRUE(bytes.ok()) << bytes.message();
  EXPECT_EQ(*bytes, program);

  Updater tampered_updater({{server.url("/tampered.json")}, key.setting()}, "1.0.1");
  auto tampered = tampered_updater.check();
  ASSERT_TRUE(tampered.ok() && tampered->has_value());
  auto refused = tampered_updater.download(**tampered);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.message().find("was refused"), std::string::npos) << refused.message();

  // Signed with a key this build does not trust.
  SigningKey stranger;
  server.route("/stranger.json",
               {200, manifest("1.0.2", server.url("/download/ombrix"), b64(stranger.signature_file(program, true)))});
  // The bytes are intact and the signature was made for them, so the refusal comes from the key
  // alone.
  Updater stranger_updater({{server.url("/stranger.json")}, key.setting()}, "1.0.1");
  auto s = stranger_updater.check();
  ASSERT_TRUE(s.ok() && s->has_value());
  EXPECT_FALSE(stranger_updater.download(**s).ok());
}

TEST(UpdaterLoopback, NoUpdateFallbackEndpointsAndServerFailures) {
  SigningKey key;
  LoopbackServer server;
  server.route("/none", {204, ""});
  // The signature "s" is no real one, which does not matter here: check() compares versions and
  // leaves verification to download().
  server.route("/same.json", {200, manifest("1.0.1", server.url("/x"), "s")});
  server.route("/garbage.json", {200, "<html>not json</html>"});
  server.route("/newer.json", {200, manifest("1.2.0", server.url("/x"), "s")});
  server.route("/broken", {500, "oops"});

  struct Case {
    std::vector<std::string> endpoints;
    bool ok;
    bool update;
    const char* says;
  };
  // Endpoints are tried in order until one gives a usable answer: the 404 of /missing.json leads
  // on to /newer.json. When none does, the message carries the fault of the last one tried, so a
  // 500 followed by garbage says "not valid JSON". A 204 or an equal version is a success without
  // an update.
  const std::vector<Case> cases = {
      {{server.url("/none")}, true, false, ""},
      {{server.url("/same.json")}, true, false, ""},
      {{server.url("/missing.json"), server.url("/newer.json")}, true, true, ""},
      {{server.url("/broken"), server.url("/garbage.json")}, false, false, "not valid JSON"},
      {{server.url("/broken")}, false, false, "answered 500"},
      {{}, false, false, "no update address"},
  };
  for (const auto& c : cases) {
    Updater updater({c.endpoints, key.setting()}, "1.0.1");
    auto r = updater.check();
    ASSERT_EQ(r.ok(), c.ok) << (c.endpoints.empty() ? "" : c.endpoints[0]) << " " << (r.ok() ? "" : r.message());
    if (r.ok()) {
      EXPECT_EQ(r->has_value(), c.update);
    } else {
      EXPECT_NE(r.message().find(c.says), std::string::npos) << r.message();
    }
  }

  Updater keyless({{server.url("/newer.json")}, "bm90IGEga2V5"}, "1.0.1");
  auto k = keyless.check();
  ASSERT_FALSE(k.ok());
  EXPECT_NE(k.message().find("public key"), std::string::npos);

  // An answer over the limit is cut off with an error, not read whole.
  server.route("/big.json", {200, std::string(4096, ' ')});
  UpdaterLimits small;
  // The body is 4096 spaces, four times this limit, so the size error has to come before the text
  // could fail as JSON.
  small.max_manifest_bytes = 1024;
  Updater limited({{server.url("/big.json")}, key.setting()}, "1.0.1", small);
  auto big = limited.check();
  ASSERT_FALSE(big.ok());
  EXPECT_NE(big.message().find("larger than 1024 bytes"), std::string::npos) << big.message();
}

TEST(UpdateInstall, ReplacesTheProgramAtomicallyKeepingItsMode) {
  ombrix::testing::ScratchDir dir;
  auto exe = dir.path() / "ombrix";
  {
    std::ofstream(exe) << "old program";
  }
  ASSERT_EQ(::chmod(exe.c_str(), 0750), 0);
  // A reader that holds the old file keeps reading the old program.
  std::ifstream held(exe, std::ios::binary);

  ASSERT_TRUE(install_program(exe, "new program").ok());
  EXPECT_EQ(ombrix::testing::read_file(exe), "new program");
  struct stat st {};
  ASSERT_EQ(::stat(exe.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750u);
  // The stream was opened before the install, so reading the old text shows that the path now
  // names a new file; writing over the old one in place would have changed what is read here.
  std::string old((std::istreambuf_iterator<char>(held)), std::istreambuf_iterator<char>());
  EXPECT_EQ(old, "old program");
  // A single entry means that no temporary file stays behind next to the program.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  EXPECT_FALSE(install_program(exe, "").ok());
  auto nowhere = install_program(dir.path() / "missing-folder" / "ombrix", "p");
  ASSERT_FALSE(nowhere.ok());
  EXPECT_NE(nowhere.message().find("cannot be replaced"), std::string::npos);
  EXPECT_EQ(ombrix::testing::read_file(exe), "new program");

  auto self = current_executable();
  ASSERT_TRUE(self.ok()) << self.message();
  // Depends on the test binary's file name, so renaming that build target means changing this
  // line.
  EXPECT_EQ(self->filename(), "ombrix_tests");

  auto failed = restart_program(dir.path() / "no-such-program");
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.message().find("could not be started"), std::string::npos);
}

}  // namespace
}  // namespace ombrix::update

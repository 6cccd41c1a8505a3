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

#include "support/scratch.h"

namespace ombrix::update {
namespace {

namespace fs = std::filesystem;

std::string b64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::string hex(std::string_view bytes) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// A minisign key pair made for the test, writing files the way minisign writes them.
struct SigningKey {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  std::string key_id;

  SigningKey() {
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk, sk);
    key_id.resize(8);
    randombytes_buf(key_id.data(), key_id.size());
  }

  std::string public_key_file() const {
    std::string raw = "Ed" + key_id + std::string(reinterpret_cast<const char*>(pk), sizeof pk);
    return "untrusted comment: minisign public key " + hex(key_id) + "\n" + b64(raw) + "\n";
  }
  // The configuration's form: the Base64 text of the whole key file.
  std::string setting() const { return b64(public_key_file()); }

  std::string sign_raw(std::string_view message) const {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(), sk);
    return std::string(reinterpret_cast<const char*>(sig), sizeof sig);
  }

  std::string signature_file(std::string_view data, bool prehashed,
                             std::string trusted = "timestamp:1766100000\tfile:ombrix\thashed") const {
    std::string message(data);
    if (prehashed) {
      unsigned char digest[crypto_generichash_BYTES_MAX];
      crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         nullptr, 0);
      message.assign(reinterpret_cast<const char*>(digest), sizeof digest);
    }
    std::string sig = sign_raw(message);
    std::string line = std::string(prehashed ? "ED" : "Ed") + key_id + sig;
    std::string global = sign_raw(sig + trusted);
    return "untrusted comment: signature from minisign secret key\n" + b64(line) + "\ntrusted comment: " + trusted +
           "\n" + b64(global) + "\n";
  }
};

TEST(Minisign, VerifiesBothAlgorithmsAndRefusesEveryAlteration) {
  SigningKey key, other;
  const std::string program = std::string("\x7f" "ELF new program\0with a zero", 28);
  auto pub = parse_minisign_public_key(key.setting());
  ASSERT_TRUE(pub.ok()) << pub.message();

  struct Case {
    const char* what;
    bool prehashed;
    std::function<std::string()> signature;
    std::string data;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"prehashed", true, [&] { return key.signature_file(program, true); }, program, true},
      {"legacy", false, [&] { return key.signature_file(program, false); }, program, true},
      {"manifest form", true, [&] { return b64(key.signature_file(program, true)); }, program, true},
      {"data changed", true, [&] { return key.signature_file(program, true); }, program + "!", false},
      {"legacy data changed", false, [&] { return key.signature_file(program, false); }, "x" + program, false},
      {"other key", true, [&] { return other.signature_file(program, true); }, program, false},
      {"trusted comment changed", true,
       [&] {
         std::string f = key.signature_file(program, true, "timestamp:1");
         return f.replace(f.find("timestamp:1"), 11, "timestamp:2");
       },
       program, false},
      {"algorithm flipped", true,
       [&] {
         // A prehashed signature presented as a legacy one must not verify either.
         std::string f = key.signature_file(program, true);
         auto lines_start = f.find('\n') + 1;
         auto line_end = f.find('\n', lines_start);
         std::string raw;
         raw.resize(74);
         std::size_t len = 0;
         sodium_base642bin(reinterpret_cast<unsigned char*>(raw.data()), raw.size(), f.data() + lines_start,
                           line_end - lines_start, nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL);
         raw[1] = 'd';
         return f.replace(lines_start, line_end - lines_start, b64(raw));
       },
       program, false},
  };
  for (const auto& c : cases) {
    auto sig = parse_minisign_signature(c.signature());
    ASSERT_TRUE(sig.ok()) << c.what << ": " << sig.message();
    auto st = verify_minisign(*pub, *sig, c.data);
    EXPECT_EQ(st.ok(), c.valid) << c.what << ": " << (st.ok() ? "" : st.message());
  }

  // The key id tells a foreign key apart before any signature is checked.
  auto foreign = verify_minisign(*pub, *parse_minisign_signature(other.signature_file(program, true)), program);
  ASSERT_FALSE(foreign.ok());
  EXPECT_NE(foreign.message().find("another key"), std::string::npos);
}

TEST(Minisign, ReadsTheKeyInEachFormAndRefusesOthers) {
  SigningKey key;
  const std::string file = key.public_key_file();
  const std::string key_line = file.substr(file.find('\n') + 1);
  for (const std::string& form : {key.setting(), file, key_line}) {
    auto k = parse_minisign_public_key(form);
    ASSERT_TRUE(k.ok()) << form << ": " << k.message();
    EXPECT_EQ(std::string(k->key_id.begin(), k->key_id.end()), key.key_id);
    EXPECT_EQ(0, std::memcmp(k->key.data(), key.pk, 32));
  }
  for (const std::string& bad : {std::string(), std::string("not base64 at all!"), b64("Ed short"),
                                 b64("untrusted comment: x\n" + b64(std::string(42, 'x')) + "\n")}) {
    EXPECT_FALSE(parse_minisign_public_key(bad).ok()) << bad;
  }
  for (const std::string& bad : {std::string(), std::string("untrusted comment: x\nAAAA\n"),
                                 key.signature_file("x", true).substr(0, 60)}) {
    EXPECT_FALSE(parse_minisign_signature(bad).ok()) << bad;
  }
}

TEST(UpdateVersions, OrderBySemanticVersionPrecedence) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  const Case cases[] = {
      {"1.0.1", "1.0.1", 0},         {"1.0.2", "1.0.1", 1},       {"v1.0.2", "1.0.1", 1},
      {"1.10.0", "1.9.9", 1},        {"2.0.0", "10.0.0", -1},     {"1.0.1-beta", "1.0.1", -1},
      {"1.0.1-beta.2", "1.0.1-beta.10", -1}, {"1.0.1-alpha", "1.0.1-1", 1}, {"1.0.1+build.5", "1.0.1", 0},
      {"1.0.1-rc.1", "1.0.1-rc", 1},
  };
  for (const auto& c : cases) {
    auto a = parse_version(c.a), b = parse_version(c.b);
    ASSERT_TRUE(a.ok() && b.ok()) << c.a << " " << c.b;
    EXPECT_EQ(compare_versions(*a, *b), c.order) << c.a << " vs " << c.b;
  }
  for (const char* bad : {"", "1", "1.0", "1.0.x", "01.0.0", "1.0.0-", "1..0", "1.0.0-a..b"})
    EXPECT_FALSE(parse_version(bad).ok()) << bad;
}

TEST(UpdateManifest, ReadsBothFormsAndRefusesWhatItCannotUse) {
  const Json statik = Json::parse(R"({
    "version": "v1.1.0", "notes": "Faster.", "pub_date": "2026-01-02T03:04:05Z",
    "platforms": {
      "linux-x86_64": {"signature": "SIG", "url": "https://example.invalid/ombrix-1.1.0"},
      "windows-x86_64": {"signature": "W", "url": "https://example.invalid/w.msi"}
    }})");
  auto u = read_update_manifest(statik, "1.0.1", "linux-x86_64");
  ASSERT_TRUE(u.ok()) << u.message();
  ASSERT_TRUE(u->has_value());
  EXPECT_EQ((*u)->version, "1.1.0");
  EXPECT_EQ((*u)->url, "https://example.invalid/ombrix-1.1.0");
  EXPECT_EQ(update_to_json(**u).dump(),
            R"({"version":"1.1.0","currentVersion":"1.0.1","body":"Faster.","date":"2026-01-02T03:04:05Z"})");

  const Json dynamic = Json::parse(R"({"version":"1.0.2","url":"http://127.0.0.1:1/p","signature":"S"})");
  auto d = read_update_manifest(dynamic, "1.0.1", "linux-aarch64");
  ASSERT_TRUE(d.ok() && d->has_value());
  EXPECT_EQ((*d)->body, "");

  auto same = read_update_manifest(statik, "1.1.0", "linux-x86_64");
  ASSERT_TRUE(same.ok());
  EXPECT_FALSE(same->has_value());

  struct Bad {
    const char* manifest;
    const char* says;
  };
  const Bad bad[] = {
      {R"([])", "not a JSON object"},
      {R"({"notes":"x"})", "no version"},
      {R"({"version":"soon"})", "not a version number"},
      {R"({"version":"2.0.0","platforms":{"darwin-aarch64":{"url":"https://x/y","signature":"s"}}})",
       "no download for linux-x86_64"},
      {R"({"version":"2.0.0","url":"file:///etc/passwd","signature":"s"})", "not an http or https address"},
      {R"({"version":"2.0.0","url":"https://x/y"})", "no signature"},
  };
  for (const auto& b : bad) {
    auto r = read_update_manifest(Json::parse(b.manifest), "1.0.1", "linux-x86_64");
    ASSERT_FALSE(r.ok()) << b.manifest;
    EXPECT_NE(r.message().find(b.says), std::string::npos) << r.message();
  }
  EXPECT_EQ(expand_endpoint("https://h/{{target}}/{{current_version}}/latest.json", "1.0.1"),
            "https://h/linux/1.0.1/latest.json");
}

// A manifest and download server on 127.0.0.1, on a thread with its own main context.
class LoopbackServer {
 public:
  struct Route {
    unsigned status = 200;
    std::string body;
  };

  LoopbackServer() {
    ready_ = false;
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return ready_; });
  }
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
          if (!it->second.body.empty())
            soup_server_message_set_response(msg, "application/octet-stream", SOUP_MEMORY_COPY,
                                             it->second.body.data(), it->second.body.size());
        },
        this, nullptr);
    GError* error = nullptr;
    GInetAddress* lo = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* addr = g_inet_socket_address_new(lo, 0);
    soup_server_listen(server, addr, static_cast<SoupServerListenOptions>(0), &error);
    g_object_unref(addr);
    g_object_unref(lo);
    GSList* uris = soup_server_get_uris(server);
    port_ = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    {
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
  Updater stranger_updater({{server.url("/stranger.json")}, key.setting()}, "1.0.1");
  auto s = stranger_updater.check();
  ASSERT_TRUE(s.ok() && s->has_value());
  EXPECT_FALSE(stranger_updater.download(**s).ok());
}

TEST(UpdaterLoopback, NoUpdateFallbackEndpointsAndServerFailures) {
  SigningKey key;
  LoopbackServer server;
  server.route("/none", {204, ""});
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
  std::string old((std::istreambuf_iterator<char>(held)), std::istreambuf_iterator<char>());
  EXPECT_EQ(old, "old program");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  EXPECT_FALSE(install_program(exe, "").ok());
  auto nowhere = install_program(dir.path() / "missing-folder" / "ombrix", "p");
  ASSERT_FALSE(nowhere.ok());
  EXPECT_NE(nowhere.message().find("cannot be replaced"), std::string::npos);
  EXPECT_EQ(ombrix::testing::read_file(exe), "new program");

  auto self = current_executable();
  ASSERT_TRUE(self.ok()) << self.message();
  EXPECT_EQ(self->filename(), "ombrix_tests");

  auto failed = restart_program(dir.path() / "no-such-program");
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.message().find("could not be started"), std::string::npos);
}

}  // namespace
}  // namespace ombrix::update

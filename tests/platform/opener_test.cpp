/*
 * Checks that addresses and folders reach the desktop's handlers, using a made-up desktop in a
 * scratch folder instead of the user's own. The handlers are shell commands that write their
 * argument to a file, so a test triggers an opening and then reads that file to see what arrived.
 * Revealing an item is tried twice on a private session bus, first with no file manager there and
 * then with a small one served by the test itself. Its outcome comes through a callback, so the
 * test has to run the main context until the callback has fired. The suite shares one desktop, and
 * the output files are removed before each test.
 */
#include "platform/opener.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "support/scratch.h"

namespace ombrix::platform {
namespace {

using ombrix::testing::read_file;
using ombrix::testing::ScopedEnv;
using ombrix::testing::ScratchDir;
using ombrix::testing::write_file;

const std::vector<std::string> kPatterns = {"mailto:*", "tel:*", "http://*", "https://*"};

// A desktop of its own: default handlers for web addresses and folders that write what they
// were given to a file, found through XDG_DATA_HOME and mimeapps.list as any handler is.
class FakeDesktop {
 public:
  // Handlers and mimeapps.list are written before the environment points at them, so that GIO
  // finds them complete when it first looks. No handler is registered for tel, which a test relies
  // on.
  FakeDesktop() {
    auto apps = dir_.path() / "data" / "applications";
    std::filesystem::create_directories(apps);
    std::filesystem::create_directories(dir_.path() / "config");
    write_handler(apps / "fake-browser.desktop", "x-scheme-handler/https;x-scheme-handler/mailto;", "opened-url");
    write_handler(apps / "fake-files.desktop", "inode/directory;", "opened-folder");
    write_file(dir_.path() / "config" / "mimeapps.list",
               "[Default Applications]\n"
               "x-scheme-handler/https=fake-browser.desktop\n"
               "x-scheme-handler/mailto=fake-browser.desktop\n"
               "inode/directory=fake-files.desktop\n");
    env_.set("XDG_DATA_HOME", (dir_.path() / "data").string());
    // The system-wide folders are redirected as well. Otherwise handlers installed on the machine
    // could answer, and the tel address might find one.
    env_.set("XDG_DATA_DIRS", (dir_.path() / "data").string());
    env_.set("XDG_CONFIG_HOME", (dir_.path() / "config").string());
    env_.set("XDG_CONFIG_DIRS", (dir_.path() / "config").string());
    env_.set("XDG_CURRENT_DESKTOP", "");
  }

  // What the handler wrote, waiting for the launched process.
  std::string opened(const std::string& name) const {
    auto file = dir_.path() / name;
    // The handler runs as a separate process, so its file is polled for up to 100 * 50 ms = 5
    // seconds.
    for (int i = 0; i < 100 && !std::filesystem::exists(file); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The shell creates the file before printf fills it, so a file that exists may still be empty.
    // This pause gives the write time to finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string s = read_file(file);
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  // Looks once without waiting, unlike opened().
  bool launched(const std::string& name) const { return std::filesystem::exists(dir_.path() / name); }
  // Without this, opened() would find the file of an earlier launch at once and return its old
  // text.
  void forget(const std::string& name) const { std::filesystem::remove(dir_.path() / name); }
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  // GIO replaces %u with the address or path. The word sh after the script becomes $0, so the
  // argument arrives as $1 and is written as it came, without a line feed.
  void write_handler(const std::filesystem::path& file, const std::string& types, const std::string& out) {
    write_file(file, "[Desktop Entry]\nType=Application\nName=Fake\nExec=/bin/sh -c 'printf %s \"$1\" > " +
                         (dir_.path() / out).string() + "' sh %u\nMimeType=" + types + "\n");
  }

  // Members are destroyed in reverse order, so env_ goes before the folder its variables point
  // into.
  ScratchDir dir_;
  ScopedEnv env_;
};

// GIO reads the desktop's handlers once per process, so the suite shares one desktop.
class Opener : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { desktop_ = new FakeDesktop; }
  static void TearDownTestSuite() {
    delete desktop_;
    desktop_ = nullptr;
  }
  void SetUp() override {
    desktop_->forget("opened-url");
    desktop_->forget("opened-folder");
  }
  static FakeDesktop* desktop_;
};
FakeDesktop* Opener::desktop_ = nullptr;

TEST_F(Opener, OpensOnlyAllowedAddressesWithTheDefaultHandler) {
  const FakeDesktop& desktop = *desktop_;
  for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/", "ombrix://localhost/",
                              "httpx://example.com", "/usr/bin/xterm", ""}) {
    auto st = open_url(refused, kPatterns);
    ASSERT_FALSE(st.ok()) << refused;
    // The refused text is repeated unchanged, so the empty address leaves two spaces in a row in
    // the message.
    EXPECT_EQ(st.message(), std::string("opening ") + refused + " is not allowed");
  }
  EXPECT_FALSE(desktop.launched("opened-url"));

  // The upper-case scheme matches the lower-case pattern, yet the handler receives the address
  // with its spelling untouched.
  ASSERT_TRUE(open_url("HTTPS://example.com/a?b=c", kPatterns).ok());
  EXPECT_EQ(desktop.opened("opened-url"), "HTTPS://example.com/a?b=c");

  // An allowed scheme without a handler on this desktop fails with the system's reason.
  auto no_handler = open_url("tel:+4912345", kPatterns);
  EXPECT_FALSE(no_handler.ok());
}

// Runs the default main context until `done` or the time is up.
bool spin_until(const bool& done, int ms = 15000) {
  // Each iteration is non-blocking and followed by a 1 ms sleep. A blocking one could sit waiting
  // for an event past the deadline.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE), g_usleep(1000);
  return done;
}

// Stands in for a desktop's file manager on the bus. It records the URIs of each ShowItems call in
// the order given, for the test to compare afterwards.
struct FileManager {
  std::vector<std::string> shown;
  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* params,
                      GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FileManager*>(data);
    if (std::string_view(method) == "ShowItems") {
      GVariantIter* items = nullptr;
      const char* startup = nullptr;
      // The array comes out as a newly allocated iterator that must be freed here, while the &
      // makes the string a borrowed pointer into params. The URIs read below are borrowed too, so
      // they are copied into shown.
      g_variant_get(params, "(as&s)", &items, &startup);
      const char* uri = nullptr;
      while (g_variant_iter_next(items, "&s", &uri)) self->shown.emplace_back(uri);
      g_variant_iter_free(items);
    }
    // A null value sends an empty reply, matching a method without out arguments. The caller would
    // otherwise wait for an answer until its timeout.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
};

// These argument types have to agree with the "(as&s)" that on_call unpacks.
const char* kFileManagerXml =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' name='uris' direction='in'/>"
    "<arg type='s' name='startupId' direction='in'/></method>"
    "</interface></node>";

TEST_F(Opener, RevealsThroughTheFileManagerOnTheSessionBusElseOpensTheFolder) {
  const FakeDesktop& desktop = *desktop_;
  auto item = desktop.path() / "a file.txt";
  write_file(item, "x");

  GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  // Starts a private bus daemon and points the session bus address at it, so the user's real file
  // manager is not involved.
  g_test_dbus_up(bus);

  // No file manager on the bus yet: the folder opens instead.
  bool done = false;
  Status outcome;
  ASSERT_TRUE(reveal_item_in_dir(item.string(), [&](Status s) {
                outcome = std::move(s);
                done = true;
              }).ok());
  ASSERT_TRUE(spin_until(done));
  EXPECT_TRUE(outcome.ok()) << outcome.message();
  // GIO hands a local folder over as its path.
  EXPECT_EQ(desktop.opened("opened-folder"), desktop.path().string());

  // With a file manager, it is asked to show the item itself.
  GError* error = nullptr;
  GDBusConnection* conn = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  ASSERT_NE(conn, nullptr) << (error ? error->message : "");
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kFileManagerXml, nullptr);
  FileManager fm;
  GDBusInterfaceVTable vtable{FileManager::on_call, nullptr, nullptr, {}};
  // The object is registered before the name is requested, so whoever sees the name can already
  // call it.
  guint reg = g_dbus_connection_register_object(conn, "/org/freedesktop/FileManager1", info->interfaces[0], &vtable,
                                                &fm, nullptr, &error);
  ASSERT_NE(reg, 0u);
  bool owned = false;
  guint owner = g_bus_own_name_on_connection(
      conn, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const char*, gpointer d) { *static_cast<bool*>(d) = true; }, nullptr, &owned, nullptr);
  // The name is granted asynchronously. Revealing before that could still take the folder path and
  // leave shown empty.
  ASSERT_TRUE(spin_until(owned));

  // Left at true from the first reveal, done would end the next spin before the new outcome
  // arrives.
  done = false;
  ASSERT_TRUE(reveal_item_in_dir(item.string(), [&](Status s) {
                outcome = std::move(s);
                done = true;
              }).ok());
  ASSERT_TRUE(spin_until(done));
  EXPECT_TRUE(outcome.ok()) << outcome.message();
  ASSERT_EQ(fm.shown.size(), 1u);
  // The file manager gets a URI, with the space escaped as %20, unlike the folder handler above,
  // which got a plain path.
  EXPECT_EQ(fm.shown[0], "file://" + desktop.path().string() + "/a%20file.txt");

  g_bus_unown_name(owner);
  g_dbus_connection_unregister_object(conn, reg);
  g_dbus_node_info_unref(info);
  // The shared connection is released before the bus goes down, because g_test_dbus_down waits for
  // that singleton to be destroyed.
  g_object_unref(conn);
  g_test_dbus_down(bus);
  g_object_unref(bus);

  // Paths that cannot be shown fail at once.
  EXPECT_FALSE(reveal_item_in_dir("relative/path").ok());
  auto missing = reveal_item_in_dir((desktop.path() / "missing").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.message().find("No such file"), std::string::npos);
}

}  // namespace
}  // namespace ombrix::platform

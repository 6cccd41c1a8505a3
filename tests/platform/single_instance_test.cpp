/*
 * Checks that a first start holds a key and that later starts with the same key hand their
 * arguments over to it through a Unix socket in a per-user folder. A call to acquire gives an
 * error, a null pointer when the start was handed over, or the instance itself. The test process
 * usually plays the running instance and forks children as later starts; run_child turns the GLib
 * main loop here until the child ends, because the listen callbacks run from that loop. The
 * remaining tests write to the socket directly or prepare unsuitable folders.
 */
#include "platform/single_instance.h"

#include <glib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "support/scratch.h"

namespace ombrix::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ombrix::testing::ScopedEnv;
using ombrix::testing::ScratchDir;

// Each test gets its own runtime folder, so that nothing meets a real instance.
class SingleInstanceTest : public ::testing::Test {
 protected:
  // The variable is set before each test body, so every acquire in the test, and in children
  // forked from it, looks under the scratch folder.
  void SetUp() override { env.set("XDG_RUNTIME_DIR", runtime.path().string()); }
  fs::path folder() const { return runtime.path() / "com.ombrix.app"; }

  // Members are destroyed in reverse order, so env goes before the folder its variable points to.
  ScratchDir runtime;
  ScopedEnv env;
};

// Runs `body` in a child process and answers its exit code, turning the GLib main loop of
// this process meanwhile (the running instance answers there). `meanwhile` runs in this
// process once the child has started, before the loop turns.
int run_child(const std::function<int()>& body, const std::function<void()>& meanwhile = nullptr) {
  pid_t pid = fork();
  // _exit ends the child without running destructors or the rest of the test program; a plain
  // return would let the child carry on with the remaining tests and destroy its copies of the
  // parent's fixtures.
  if (pid == 0) _exit(body());
  if (meanwhile) meanwhile();
  int status = 0;
  // A child that hangs is killed and reaped after 30 seconds, and the result -1 matches no code
  // the tests expect.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    // FALSE keeps each iteration from blocking, so control always comes back to waitpid once
    // nothing is ready.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(5ms);
  }
  // The child may exit just after its last message made a source ready. Draining once more lets
  // the callback run before the caller checks what was delivered.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  // A child ended by a signal also gives -1, so a crash cannot pass for an exit code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// 0: handed over; 1: became the running instance; 2: failed.
int later_start(const std::string& key, const std::vector<std::string>& args, const std::string& cwd) {
  // Two tests are needed: r itself is false on an error, while *r is a null pointer when another
  // instance took the start.
  auto r = SingleInstance::acquire(key, args, cwd);
  if (!r) return 2;
  return *r ? 1 : 0;
}

TEST_F(SingleInstanceTest, DistinctProfilesRunSideBySideAndALaterStartReachesItsOwn) {
  auto a = SingleInstance::acquire("/profiles/a", {"ombrix"}, "/");
  auto b = SingleInstance::acquire("/profiles/b", {"ombrix"}, "/");
  ASSERT_TRUE(a) << a.message();
  ASSERT_TRUE(b) << b.message();
  ASSERT_TRUE(*a);
  ASSERT_TRUE(*b);
  // Only b listens from the beginning, so a start sent to the wrong profile would show up in
  // got_b.
  std::vector<SecondStart> got_a, got_b;
  (*b)->listen([&](SecondStart s) { got_b.push_back(std::move(s)); });
  // A start that arrives before the running instance listens waits in the socket's queue.
  int code = run_child(
      [] { return later_start("/profiles/a", {"/usr/bin/ombrix", "x.txt", "-n", "bad\xff"}, "/work"); },
      [&] {
        // The pause gives the child time to connect and send while a is not yet listening.
        std::this_thread::sleep_for(300ms);
        (*a)->listen([&](SecondStart s) { got_a.push_back(std::move(s)); });
      });
  EXPECT_EQ(code, 0);
  ASSERT_EQ(got_a.size(), 1u);
  // The lone byte FF is not valid UTF-8, so it arrives as the replacement character U+FFFD,
  // encoded EF BF BD; the valid arguments are unchanged.
  EXPECT_EQ(got_a[0].args, (std::vector<std::string>{"/usr/bin/ombrix", "x.txt", "-n", "bad\xEF\xBF\xBD"}));
  EXPECT_EQ(got_a[0].cwd, "/work");
  EXPECT_TRUE(got_b.empty());
}

TEST_F(SingleInstanceTest, ALaterStartReceivesTheLineOfTheRunningOne) {
  auto primary = SingleInstance::acquire("profile", {"ombrix"}, "/");
  ASSERT_TRUE(primary && *primary);
  (*primary)->listen([](SecondStart) {}, "OMBRIX_URL=http://127.0.0.1:1/x/");
  // The child fills its own copy of answer after the fork, so a pipe has to carry the text back to
  // this process.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_EQ(run_child([&] {
              std::string answer;
              auto r = SingleInstance::acquire("profile", {"ombrix"}, "/", &answer);
              if (!r || *r) return 2;
              return ::write(fds[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size()) ? 0 : 3;
            }),
            0);
  ::close(fds[1]);
  char buf[128];
  // The write ends are closed by now, so a child that wrote nothing makes this read return 0
  // instead of blocking.
  ssize_t n = ::read(fds[0], buf, sizeof buf);
  ::close(fds[0]);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "OMBRIX_URL=http://127.0.0.1:1/x/");
}

TEST_F(SingleInstanceTest, ALaterStartHandsOverAndTheRunningOneGetsItOnTheMainLoop) {
  auto primary = SingleInstance::acquire("profile", {"ombrix"}, "/");
  ASSERT_TRUE(primary) << primary.message();
  ASSERT_TRUE(*primary);
  std::vector<SecondStart> got;
  (*primary)->listen([&](SecondStart s) { got.push_back(std::move(s)); });
  // Each child has ended before the next one starts, which fixes the order of the entries in got.
  for (const char* cwd : {"/first", "/second"}) {
    EXPECT_EQ(run_child([cwd] { return later_start("profile", {"ombrix", cwd}, cwd); }), 0);
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].cwd, "/first");
  EXPECT_EQ(got[1].args, (std::vector<std::string>{"ombrix", "/second"}));
}

TEST_F(SingleInstanceTest, AStartAfterTheRunningInstanceDiedBecomesTheRunningOne) {
  // The first instance ends without any clean-up; its socket file stays behind.
  EXPECT_EQ(run_child([] {
              auto r = SingleInstance::acquire("profile", {"ombrix"}, "/");
              if (!r || !*r) return 2;
              // Leaving here skips the destructor of r, as a crash would. Code 1 tells this apart
              // from 2, where the child never became the running instance.
              _exit(1);
            }),
            1);
  ASSERT_FALSE(fs::is_empty(folder()));
  auto again = SingleInstance::acquire("profile", {"ombrix"}, "/");
  ASSERT_TRUE(again) << again.message();
  EXPECT_TRUE(*again);
  // And it serves later starts.
  int delivered = 0;
  (*again)->listen([&](SecondStart) { ++delivered; });
  EXPECT_EQ(run_child([] { return later_start("profile", {"ombrix"}, "/"); }), 0);
  EXPECT_EQ(delivered, 1);
  // Once it is gone, the next start runs on its own.
  again->reset();
  EXPECT_EQ(run_child([] { return later_start("profile", {"ombrix"}, "/"); }), 1);
}

TEST_F(SingleInstanceTest, MalformedMessagesAreDroppedUnanswered) {
  auto primary = SingleInstance::acquire("profile", {"ombrix"}, "/");
  ASSERT_TRUE(primary && *primary);
  int delivered = 0;
  (*primary)->listen([&](SecondStart) { ++delivered; });
  // The socket's file name is not assumed, only its extension; if none is found the empty string
  // stops the test below.
  auto socket_path = [&] {
    for (auto& e : fs::directory_iterator(folder()))
      if (e.path().extension() == ".sock") return e.path().string();
    return std::string();
  }();
  ASSERT_FALSE(socket_path.empty());
  // In turn: no JSON at all, an argument that is a number, a missing cwd, and 2 MiB of opening
  // brackets, which is both oversized and deeply nested.
  for (std::string message : {std::string("not json"), std::string(R"({"args":[1],"cwd":"/"})"),
                              std::string(R"({"args":["a"]})"), std::string(2 * 1024 * 1024, '[')}) {
    int code = run_child([&] {
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::strcpy(addr.sun_path, socket_path.c_str());
      if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 2;
      (void)send(fd, message.data(), message.size(), MSG_NOSIGNAL);
      // Closing only the sending side marks the end of the message and leaves the child able to
      // read an answer.
      shutdown(fd, SHUT_WR);
      char buf[8];
      return read(fd, buf, sizeof buf) > 0 ? 1 : 0;  // 0: closed without an answer
    });
    EXPECT_EQ(code, 0) << message.substr(0, 40);
  }
  EXPECT_EQ(delivered, 0);
  // A proper start afterwards shows that the rejected messages did not stop the running instance
  // from serving.
  EXPECT_EQ(run_child([] { return later_start("profile", {"ombrix"}, "/"); }), 0);
  EXPECT_EQ(delivered, 1);
}

TEST_F(SingleInstanceTest, AnotherUsersConnectionIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  auto primary = SingleInstance::acquire("profile", {"ombrix"}, "/");
  ASSERT_TRUE(primary && *primary);
  int delivered = 0;
  (*primary)->listen([&](SecondStart) { ++delivered; });
  // Open the folders afterwards, so that only the peer check stands in the way.
  fs::permissions(runtime.path(), fs::perms::all);
  fs::permissions(folder(), fs::perms::all);
  std::string socket_path;
  for (auto& e : fs::directory_iterator(folder())) {
    if (e.path().extension() == ".sock") socket_path = e.path().string();
  }
  // On Linux, connecting to a Unix socket needs write permission on its file as well as search
  // permission on the folders above it.
  fs::permissions(socket_path, fs::perms::all);
  int code = run_child([&] {
    // The group has to change first, since after setuid the process no longer has the right to
    // change it.
    if (setgid(65534) != 0 || setuid(65534) != 0) return 3;
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, socket_path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 2;
    // The message is well formed, so its content cannot be the reason for a refusal.
    std::string message = R"({"args":["ombrix","/etc/passwd"],"cwd":"/"})";
    (void)send(fd, message.data(), message.size(), MSG_NOSIGNAL);
    shutdown(fd, SHUT_WR);
    char buf[8];
    return read(fd, buf, sizeof buf) > 0 ? 1 : 0;
  });
  // Code 0 means the connection was made and then closed unanswered; 2 would mean that file
  // permissions had already stopped it.
  EXPECT_EQ(code, 0);
  EXPECT_EQ(delivered, 0);
}

TEST_F(SingleInstanceTest, FoldersThatAreNotPrivateAreRefused) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    bool needs_root;
  };
  std::vector<Case> cases = {
      {"open to everyone",
       [](const fs::path& p) {
         fs::create_directory(p);
         fs::permissions(p, fs::perms::all);
       },
       false},
      {"group readable",
       [](const fs::path& p) {
         fs::create_directory(p);
         // These bits add up to 0750: the owner's 0700 plus 0040 and 0010 for the group.
         fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
       },
       false},
      {"a link to a private folder",
       [](const fs::path& p) {
         fs::create_directory(p.parent_path() / "real");
         // The folder behind the link has mode 0700, so the link itself is the only thing left to
         // object to.
         fs::permissions(p.parent_path() / "real", fs::perms::owner_all);
         fs::create_directory_symlink(p.parent_path() / "real", p);
       },
       false},
      {"a file", [](const fs::path& p) { ombrix::testing::write_file(p, ""); }, false},
      {"someone else's",
       [](const fs::path& p) {
         fs::create_directory(p);
         fs::permissions(p, fs::perms::owner_all);
         if (chown(p.c_str(), 65534, 65534) != 0) throw std::runtime_error("chown");
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && geteuid() != 0) continue;
    // Every case creates the same entry name, so each needs a runtime folder of its own in place
    // of the fixture's.
    ScratchDir runtime_dir;
    ScopedEnv local_env;
    local_env.set("XDG_RUNTIME_DIR", runtime_dir.path().string());
    const fs::path dir = runtime_dir.path() / "com.ombrix.app";
    c.make(dir);
    auto r = SingleInstance::acquire("profile", {"ombrix"}, "/");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.message(), dir.string() + ": the single-instance folder is not private to this user");
  }
}

TEST_F(SingleInstanceTest, FolderIsCreatedPrivateUnderTheRuntimeFolderOrInTmp) {
  auto dir = single_instance_folder();
  ASSERT_TRUE(dir) << dir.message();
  EXPECT_EQ(*dir, folder());
  struct stat st {};
  // lstat does not follow links, so the mode checked is that of the entry itself.
  ASSERT_EQ(lstat(folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The user id in the name keeps users apart in the shared /tmp; for user 1000 it ends in -1000.
  const fs::path tmp_folder = "/tmp/com.ombrix.app-" + std::to_string(getuid());
  env.unset("XDG_RUNTIME_DIR");
  auto fallback = single_instance_folder();
  ASSERT_TRUE(fallback) << fallback.message();
  EXPECT_EQ(*fallback, tmp_folder);
  // A relative path is treated as if the variable were unset.
  env.set("XDG_RUNTIME_DIR", "relative/path");
  EXPECT_EQ(*single_instance_folder(), tmp_folder);
  if (geteuid() == 0) {
    // A runtime folder that is not ours is not used at all.
    ScratchDir foreign;
    ASSERT_EQ(chown(foreign.path().c_str(), 65534, 65534), 0);
    env.set("XDG_RUNTIME_DIR", foreign.path().string());
    EXPECT_EQ(*single_instance_folder(), tmp_folder);
  }
}

}  // namespace
}  // namespace ombrix::platform

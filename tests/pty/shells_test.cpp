// Shell discovery against folders of stand-in programs, and on this machine.
#include "pty/shells.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "support/scratch.h"

namespace ombrix::pty {
namespace {

namespace fs = std::filesystem;
using ombrix::testing::ScratchDir;

// A probe over a scratch folder: programs are real files there, fixed places are mapped
// into it, and the environment is the test's own.
struct Fixture {
  ScratchDir dir;
  std::map<std::string, std::string> env;
  std::optional<std::string> account;

  std::string program(const std::string& relative) {
    fs::path p = dir / relative;
    fs::create_directories(p.parent_path());
    ombrix::testing::write_file(p, "#!/bin/sh\n");
    fs::permissions(p, fs::perms::owner_all);
    return p.string();
  }
  // A fixed place ("/bin/bash") as a path inside the fixture.
  std::string fixed(const std::string& path) { return (dir / ("root" + path)).string(); }

  ShellProbe probe() {
    ShellProbe p = system_probe();
    p.env = [this](const std::string& name) -> std::optional<std::string> {
      auto it = env.find(name);
      if (it == env.end()) return std::nullopt;
      return it->second;
    };
    auto real = p.is_program;
    p.is_program = [this, real](const std::string& path) {
      // Fixed places outside the fixture are looked for inside it.
      if (path.starts_with(dir.path().string())) return real(path);
      return real(fixed(path));
    };
    p.account_shell = [this] { return account; };
    return p;
  }
};

std::vector<std::string> ids(const std::vector<ShellInfo>& shells) {
  std::vector<std::string> out;
  for (const auto& s : shells) out.push_back(s.id);
  return out;
}

const ShellInfo* find(const std::vector<ShellInfo>& shells, const std::string& id) {
  for (const auto& s : shells)
    if (s.id == id) return &s;
  return nullptr;
}

TEST(Shells, ThePathCopyWinsOverTheFixedPlace) {
  Fixture f;
  std::string on_path = f.program("tools/bash");
  f.program("root/bin/bash");
  f.env["PATH"] = (f.dir / "empty").string() + "::" + (f.dir / "tools").string();
  auto shells = discover_shells(f.probe());
  ASSERT_TRUE(find(shells, "bash"));
  EXPECT_EQ(find(shells, "bash")->program, on_path);

  f.env.erase("PATH");
  shells = discover_shells(f.probe());
  ASSERT_TRUE(find(shells, "bash"));
  EXPECT_EQ(find(shells, "bash")->program, "/bin/bash");
}

TEST(Shells, FoldersAndFilesThatCannotRunDoNotCount) {
  Fixture f;
  fs::create_directories(f.dir / "a/zsh");  // a folder named like the shell
  std::string plain = (f.dir / "b/zsh").string();
  fs::create_directories(f.dir / "b");
  ombrix::testing::write_file(plain, "not a program");
  std::string real = f.program("c/zsh");
  f.env["PATH"] = (f.dir / "a").string() + ":" + (f.dir / "b").string() + ":" + (f.dir / "c").string();
  auto shells = discover_shells(f.probe());
  ASSERT_TRUE(find(shells, "zsh"));
  EXPECT_EQ(find(shells, "zsh")->program, real);
  // The current folder is never searched, even through an empty PATH entry.
  auto only_empty_entries = f.probe();
  only_empty_entries.env = [](const std::string&) { return std::optional<std::string>("::"); };
  EXPECT_FALSE(find_on_path("zsh", only_empty_entries));
}

TEST(Shells, TheLoginShellComesFirstOnceAndTheRestInTableOrder) {
  Fixture f;
  f.program("root/bin/bash");
  f.program("root/bin/sh");
  f.program("root/bin/dash");
  f.program("root/usr/bin/fish");
  f.program("root/opt/microsoft/powershell/7/pwsh");
  std::string login_fish = f.program("home/fish");
  f.env["SHELL"] = login_fish;
  auto shells = discover_shells(f.probe());
  EXPECT_EQ(ids(shells), (std::vector<std::string>{"fish", "bash", "pwsh", "dash", "sh"}));
  EXPECT_EQ(shells[0].program, login_fish);
  EXPECT_EQ(shells[0].name, "fish");
  EXPECT_EQ(find(shells, "pwsh")->args, (std::vector<std::string>{"-NoLogo"}));

  // Without SHELL the account's shell counts; one the table does not know keeps its own name.
  f.env.erase("SHELL");
  f.account = f.program("usr/local/bin/tcsh");
  shells = discover_shells(f.probe());
  ASSERT_FALSE(shells.empty());
  EXPECT_EQ(shells[0].id, "login");
  EXPECT_EQ(shells[0].name, "tcsh");
  EXPECT_EQ(shells[0].program, *f.account);
  EXPECT_EQ(ids(shells), (std::vector<std::string>{"login", "bash", "fish", "pwsh", "dash", "sh"}));

  // A login shell that is not there, or not a path, is passed over.
  f.env["SHELL"] = (f.dir / "missing/zsh").string();
  EXPECT_EQ(ids(discover_shells(f.probe())).front(), "bash");
  f.env["SHELL"] = "bash";
  EXPECT_EQ(ids(discover_shells(f.probe())).front(), "bash");
}

TEST(Shells, NothingFoundAnswersAnEmptyList) {
  Fixture f;
  EXPECT_TRUE(discover_shells(f.probe()).empty());
}

TEST(Shells, RecordsKeepTheirMemberOrder) {
  ShellInfo s{"bash", "Bash", "/bin/bash", {"-l"}};
  EXPECT_EQ(s.to_json().dump(), R"({"id":"bash","name":"Bash","program":"/bin/bash","args":["-l"]})");
}

TEST(Shells, ThisMachineOffersBashAndSh) {
  auto shells = discover_shells(system_probe());
  ASSERT_TRUE(find(shells, "bash"));
  ASSERT_TRUE(find(shells, "sh"));
  for (const auto& s : shells) {
    EXPECT_EQ(::access(s.program.c_str(), X_OK), 0) << s.program;
    EXPECT_EQ(std::count_if(shells.begin(), shells.end(), [&](const ShellInfo& o) { return o.id == s.id; }), 1);
  }
}

}  // namespace
}  // namespace ombrix::pty

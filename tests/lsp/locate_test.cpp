// Finding server programs, the TypeScript server of a project, and project roots, on
// folder fixtures with their own HOME and PATH.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "lsp/find_executable.h"
#include "lsp/find_root.h"
#include "lsp/typescript.h"
#include "support/command_harness.h"
#include "support/scratch.h"

namespace ombrix::testing {
namespace {

namespace fs = std::filesystem;

// The mode alone tells a program from a plain file, since both get the same text. It is set
// explicitly, so the umask of the test run does not matter. Missing parent folders are made on the
// way.
std::string make_file(const fs::path& path, bool program) {
  fs::create_directories(path.parent_path());
  write_file(path, "#!/bin/sh\n");
  ::chmod(path.c_str(), program ? 0755 : 0644);
  return path.string();
}

// The members depend on their order: `home` is built from `dir`, and on the way out `env` is
// destroyed before the folder its variables point into.
struct Fixture {
  ScratchDir dir;
  ScopedEnv env;
  std::string home = (dir / "home").string();
  Fixture() {
    fs::create_directories(home);
    env.set("HOME", home);
    // The two colons leave an empty entry between bin1 and bin2, so a search that reaches bin2 has
    // had to get past it.
    env.set("PATH", (dir / "bin1").string() + "::" + (dir / "bin2").string());
    // Settings of the machine running the tests would otherwise add folders to the search.
    env.unset("NPM_CONFIG_PREFIX");
    env.unset("GOPATH");
  }
};

TEST(FindExecutable, SearchesPathThenTheToolFolders) {
  Fixture f;
  // "notrun" and "folder" exist in both PATH folders, with the unusable one in bin1. Finding the
  // one in bin2 shows that the search goes on after a bad match.
  make_file(f.dir / "bin1/notrun", false);
  make_file(f.dir / "bin2/notrun", true);
  fs::create_directories(f.dir / "bin1/folder");
  make_file(f.dir / "bin2/folder", true);
  // Made in bin2 first, so the order of creation cannot be what puts bin1 ahead.
  make_file(f.dir / "bin2/both", true);
  make_file(f.dir / "bin1/both", true);
  make_file(f.dir / "home/go/bin/gopls", true);
  make_file(f.dir / "home/.cargo/bin/rust-analyzer", true);
  make_file(f.dir / "home/.local/bin/pyright-langserver", true);
  // No variable points to this folder yet; it is out of reach until NPM_CONFIG_PREFIX is set
  // below.
  make_file(f.dir / "npm/bin/vscode-css-language-server", true);
  make_file(f.dir / "here/tool", true);
  struct Case {
    const char* name;
    std::string command;
    std::optional<std::string> found;
  } cases[] = {
      {"PATH in order", "both", (f.dir / "bin1/both").string()},
      {"a file that cannot be run is passed over", "notrun", (f.dir / "bin2/notrun").string()},
      {"a folder is passed over", "folder", (f.dir / "bin2/folder").string()},
      {"go/bin in the home folder", "gopls", (f.dir / "home/go/bin/gopls").string()},
      {"cargo", "rust-analyzer", (f.dir / "home/.cargo/bin/rust-analyzer").string()},
      {".local/bin", "pyright-langserver", (f.dir / "home/.local/bin/pyright-langserver").string()},
      {"quotes and blanks around the name", "  \"both\"\" ", (f.dir / "bin1/both").string()},
      {"an absolute path is tested alone", (f.dir / "here/tool").string(), (f.dir / "here/tool").string()},
      {"a missing absolute path", (f.dir / "here/gone").string(), std::nullopt},
      {"a relative path never searches PATH", "x/both", std::nullopt},
      {"nothing", "  \"\" ", std::nullopt},
      {"not anywhere", "clangd-none", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No folder is given here, so "x/both" has nothing to be resolved against and is not found,
    // even though "both" alone is.
    EXPECT_EQ(lsp::find_executable(c.command), c.found);
  }
  // The second argument serves only names with a slash. A bare "tool" is not looked up there,
  // while "./tool" is joined to it and the "./" stays in the answer.
  EXPECT_EQ(lsp::find_executable("tool", (f.dir / "here").string()), std::nullopt);
  EXPECT_EQ(lsp::find_executable("./tool", (f.dir / "here").string()), (f.dir / "here/./tool").string());
  // Missing before the variable is set and found after it: the environment is read at the time of
  // the call, not kept from an earlier one.
  EXPECT_EQ(lsp::find_executable("vscode-css-language-server"), std::nullopt);
  f.env.set("NPM_CONFIG_PREFIX", (f.dir / "npm").string());
  EXPECT_EQ(lsp::find_executable("vscode-css-language-server"), (f.dir / "npm/bin/vscode-css-language-server").string());
  // GOPATH is a list. The program in its first folder is chosen although home/go/bin/gopls, found
  // earlier, still exists.
  f.env.set("GOPATH", (f.dir / "gp").string() + ":" + (f.dir / "other").string());
  make_file(f.dir / "gp/bin/gopls", true);
  EXPECT_EQ(lsp::find_executable("gopls"), (f.dir / "gp/bin/gopls").string());
}

TEST(FindExecutable, TheCommandAnswersThePathOrNull) {
  CommandHarness h;
  // There is no Fixture here, so this goes by the machine's own PATH and needs clangd in /usr/bin.
  EXPECT_EQ(json_of(h.call("lsp_which", Json{{"command", "clangd"}})), Json("/usr/bin/clangd"));
  EXPECT_EQ(json_of(h.call("lsp_which", Json{{"command", "ombrix-none"}})), Json(nullptr));
}

// The system would cut each text at the NUL and look at another name.
TEST(FindExecutable, TextsWithANulAreRefused) {
  CommandHarness h;
  // The length has to be given: built from the literal alone, the string would end at the NUL and
  // be empty.
  const std::string nul("\0x", 2);
  const std::string path_text = "a path may not contain a NUL character";
  struct Case {
    const char* command;
    Json args;
    std::string error;
  } cases[] = {
      {"lsp_which", Json{{"command", "clangd" + nul}},
       "invalid args `command` for command `lsp_which`: a text handed to the system may not contain a NUL character"},
      {"lsp_typescript", Json{{"root", "/tmp" + nul}}, "invalid args `root` for command `lsp_typescript`: " + path_text},
      {"lsp_typescript_found", Json{{"root", "/tmp" + nul}},
       "invalid args `root` for command `lsp_typescript_found`: " + path_text},
      {"lsp_find_root", Json{{"file", "/tmp/a.cpp" + nul}, {"markers", Json::array()}},
       "invalid args `file` for command `lsp_find_root`: " + path_text},
      {"lsp_find_root", Json{{"file", "/tmp/a.cpp"}, {"markers", {"CMakeLists.txt" + nul}}},
       "invalid args `markers` for command `lsp_find_root`: " + path_text},
      {"lsp_find_root", Json{{"file", "/tmp/a.cpp"}, {"markers", Json::array()}, {"fallback", "/tmp" + nul}},
       "invalid args `fallback` for command `lsp_find_root`: " + path_text},
  };
  for (const auto& c : cases) {
    // Several rows share a command, so the arguments name the failing one; the dump writes the NUL
    // as an escape.
    SCOPED_TRACE(c.args.dump());
    // The names before the NUL are ordinary ones, such as "clangd" or "/tmp", so a cut text could
    // have been answered without complaint. The error has to name the argument at fault, also when
    // the NUL is in an element of `markers`.
    EXPECT_EQ(error_of(h.call(c.command, c.args)), c.error);
  }
}

TEST(TypeScriptServer, ProjectThenGlobalPackages) {
  Fixture f;
  const std::string proj = (f.dir / "proj").string();
  const std::string prefix = (f.dir / "npm").string();
  // Only the path for now. The file is made further down, so that the lookups before it run
  // without the server program.
  const std::string tls = (f.dir / "bin1/typescript-language-server").string();
  CommandHarness h;
  // `ask` gets the command line to run, or null; `found` gets only whether a TypeScript package is
  // there. The two can differ: a package without a server program is found but cannot be run.
  auto ask = [&](const std::string& root) { return json_of(h.call("lsp_typescript", Json{{"root", root}})); };
  auto found = [&](const std::string& root) { return json_of(h.call("lsp_typescript_found", Json{{"root", root}})); };

  // Nothing anywhere (the machine's own global folders may hold a package: not this test's).
  if (!lsp::global_typescript_dir()) {
    EXPECT_EQ(ask(proj), Json(nullptr));
    EXPECT_EQ(found(""), Json(false));
  }
  // A project TypeScript with lib/tsserver.js needs typescript-language-server.
  make_file(f.dir / "proj/node_modules/typescript/lib/tsserver.js", false);
  EXPECT_EQ(found(proj), Json(true));
  if (!lsp::global_typescript_dir()) {
    // Guarded as above, because a global package of the machine could still give an answer here.
    EXPECT_EQ(ask(proj), Json(nullptr));
  }
  make_file(tls, true);
  // With the project's own package `tsserver` is null; a lib folder is named only for the global
  // package below.
  EXPECT_EQ(ask(proj), (Json{{"command", tls}, {"args", {"--stdio"}}, {"tsserver", nullptr}}));
  // The dumped text also pins the order of the keys and that the null is written out.
  EXPECT_EQ(ask(proj).dump(), "{\"command\":\"" + tls + "\",\"args\":[\"--stdio\"],\"tsserver\":null}");

  // A native TypeScript (getExePath.js) in another project runs its own tsc.
  make_file(f.dir / "native/node_modules/typescript/lib/getExePath.js", false);
  make_file(f.dir / "native/node_modules/.bin/tsc", true);
  // typescript-language-server is still on PATH from the step before, yet the native package is
  // run through the tsc beside it, with its own arguments.
  EXPECT_EQ(ask((f.dir / "native").string()),
            (Json{{"command", (f.dir / "native/node_modules/.bin/tsc").string()}, {"args", {"--lsp", "--stdio"}},
                  {"tsserver", nullptr}}));

  // A global package under the npm prefix: the server gets its lib folder.
  f.env.set("NPM_CONFIG_PREFIX", prefix);
  // Not executable, and it need not be: the file's presence is what marks the kind of package.
  make_file(f.dir / "npm/lib/node_modules/typescript/lib/tsserver.js", false);
  // This is the package folder; the `tsserver` value in the answer below adds "/lib" to it.
  EXPECT_EQ(lsp::global_typescript_dir(), prefix + "/lib/node_modules/typescript");
  // An empty root names no project, so the global package is what makes this true.
  EXPECT_EQ(found(""), Json(true));
  // The folder "empty" is never made, so there is no project package and the search falls through
  // to the global one.
  EXPECT_EQ(ask((f.dir / "empty").string()),
            (Json{{"command", tls}, {"args", {"--stdio"}}, {"tsserver", prefix + "/lib/node_modules/typescript/lib"}}));
  // The global package stays in place, but without the program that serves it there is nothing to
  // run.
  fs::remove(tls);
  EXPECT_EQ(ask((f.dir / "empty").string()), Json(nullptr));

  // A native global package: the prefix's bin/tsc, else tsc on PATH.
  fs::remove(f.dir / "npm/lib/node_modules/typescript/lib/tsserver.js");
  // With tsserver.js removed just before, getExePath.js is the only marker left, and the same
  // package now counts as native.
  make_file(f.dir / "npm/lib/node_modules/typescript/lib/getExePath.js", false);
  make_file(f.dir / "bin2/tsc", true);
  // npm/bin/tsc does not exist yet, so the one on PATH answers. Once it is made, the prefix's own
  // tsc wins although bin2/tsc is still there.
  EXPECT_EQ(ask("")["command"], (f.dir / "bin2/tsc").string());
  make_file(f.dir / "npm/bin/tsc", true);
  EXPECT_EQ(ask(""), (Json{{"command", prefix + "/bin/tsc"}, {"args", {"--lsp", "--stdio"}}, {"tsserver", nullptr}}));
}

// The real typescript-language-server and typescript that ./dev installs for the tests.
TEST(TypeScriptServer, TheInstalledServerIsChosenForAProjectWithTypeScript) {
  const fs::path tools = fs::path(OMBRIX_SOURCE_DIR) / "build-tools/lsp/node_modules";
  // A machine without the tools skips the test instead of failing it.
  if (!fs::exists(tools / ".bin/typescript-language-server")) GTEST_SKIP() << "./dev installs the TypeScript tools";
  Fixture f;
  // Replaces the PATH of the fixture, so the server program can only come from the installed tools
  // or the system folders.
  f.env.set("PATH", (tools / ".bin").string() + ":/usr/bin:/bin");
  fs::create_directories(f.dir / "proj/node_modules");
  // The project holds a link to the package, not a copy, so finding it means following a folder
  // link.
  fs::create_directory_symlink(tools / "typescript", f.dir / "proj/node_modules/typescript");
  auto server = lsp::find_typescript_server((f.dir / "proj").string());
  // Stops here when there is no server, because the next lines read through the pointer.
  ASSERT_TRUE(server);
  EXPECT_EQ(server->command, (tools / ".bin/typescript-language-server").string());
  EXPECT_EQ(server->args, std::vector<std::string>{"--stdio"});
  EXPECT_TRUE(lsp::typescript_found((f.dir / "proj").string()));
}

TEST(FindRoot, WalksUpToTheNearestMarker) {
  Fixture f;
  const std::string home = f.home;
  auto p = [&](const std::string& rel) { return (f.dir / rel).string(); };
  fs::create_directories(p("home/p/src/deep"));
  fs::create_directories(p("home/c/App"));
  write_file(p("home/p/package.json"), "{}");
  // The name is in upper case on purpose: the marker "*.csproj" must match it without regard to
  // case.
  write_file(p("home/c/App/App.CSPROJ"), "");
  fs::create_directories(p("work/app/src"));
  // "work/app" is a prefix of "work/app2" as text but not as a folder. A fallback compared letter
  // by letter would wrongly hold files of app2.
  fs::create_directories(p("work/app2"));
  // A marker directly in the home folder. The row that uses it still answers home, but only
  // because that is the folder of the file.
  write_file(p("home/marked.txt"), "");
  write_file(p("home/package.json"), "{}");  // the home folder is never a root
  using Markers = std::vector<std::string>;
  struct Case {
    const char* name;
    std::string file;
    Markers markers;
    // A fallback is used only when it holds the file, and is then returned as it was given, extra
    // slashes included. The home folder and "/" do not count as fallbacks: the file's own folder
    // is the answer instead.
    std::optional<std::string> fallback;
    std::string root;
  } cases[] = {
      {"nearest marker", p("home/p/src/deep/a.ts"), {"package.json"}, std::nullopt, p("home/p")},
      {"markers in order, first match wins per folder", p("home/p/src/a.ts"), {"tsconfig.json", "package.json"},
       std::nullopt, p("home/p")},
      {"a star marker without case", p("home/c/App/Program.cs"), {"*.csproj"}, std::nullopt, p("home/c/App")},
      {"a file in the home folder: home is skipped, its own folder answers", p("home/x.ts"), {"marked.txt"},
       std::nullopt, home},
      {"no marker anywhere: the file's folder", p("home/p/src/deep/a.rs"), {"Cargo.toml"}, std::nullopt,
       p("home/p/src/deep")},
      {"a fallback that holds the file stops the walk", p("work/app/src/x.ts"), {"nothing.here"}, p("work/app"),
       p("work/app")},
      {"trailing slashes of the fallback do not count", p("work/app/src/x.ts"), {}, p("work/app") + "//", p("work/app") + "//"},
      {"a fallback that does not hold the file", p("work/app2/x.ts"), {}, p("work/app"), p("work/app2")},
      {"a marker below the fallback wins", p("home/p/src/a.ts"), {"package.json"}, p("home"), p("home/p")},
      {"the home folder as fallback gives the file's folder", p("home/p/src/deep/a.c"), {}, home,
       p("home/p/src/deep")},
      {"the root as fallback gives the file's folder", p("work/app/src/x.ts"), {"nothing.here"}, std::string("/"),
       p("work/app/src")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The source files named in the rows are not created; the answer is worked out from their
    // paths and the markers on disk.
    EXPECT_EQ(lsp::find_project_root(c.file, c.markers, c.fallback), c.root);
  }
}

TEST(FindRoot, TheCommandRunsOnThePool) {
  Fixture f;
  CommandHarness h;
  fs::create_directories(f.dir / "proj/src");
  write_file(f.dir / "proj/CMakeLists.txt", "");
  // The first marker exists nowhere in this project and the second lies one folder above the file,
  // so the walk has to try both names and go up.
  auto root = h.call("lsp_find_root", Json{{"file", (f.dir / "proj/src/a.cpp").string()},
                                           {"markers", {"compile_commands.json", "CMakeLists.txt"}}});
  EXPECT_EQ(json_of(root), Json((f.dir / "proj").string()));
  // The same answer by another way: without markers only the fallback can give it.
  EXPECT_EQ(json_of(h.call("lsp_find_root", Json{{"file", (f.dir / "proj/src/a.cpp").string()},
                                                {"markers", Json::array()},
                                                {"fallback", (f.dir / "proj").string()}})),
            Json((f.dir / "proj").string()));
}

}  // namespace
}  // namespace ombrix::testing

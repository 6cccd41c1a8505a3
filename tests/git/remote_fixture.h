// Repositories with a local bare remote, a second clone that moves the remote behind our
// back, and a folder of stand-in programs (ssh, git-credential-manager) put first on PATH.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/git_fixture.h"
#include "support/scratch.h"

namespace ombrix::testing {

inline void write_script(const std::filesystem::path& p, const std::string& body) {
  write_file(p, "#!/bin/sh\n" + body);
  ::chmod(p.c_str(), 0755);
}

inline std::string trimmed_text(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// Polls until `done` holds or five seconds passed.
template <class F>
bool eventually(F done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

class RemoteFixture {
 public:
  RemoteFixture() {
    std::filesystem::create_directories(bin);
    const char* path = std::getenv("PATH");
    sandbox.env().set("PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
    for (const char* v : {"GIT_SSH_COMMAND", "GIT_SSH", "GIT_ASKPASS", "SSH_ASKPASS", "GCM_INTERACTIVE"})
      sandbox.env().unset(v);
    bare.git({"init", "--bare", "-q"});
    work.write("a.txt", "one\n");
    work.commit_all("first");
    work.git({"remote", "add", "origin", bare.root()});
    work.git({"push", "-q", "-u", "origin", "main"});
    other.git({"remote", "add", "origin", bare.root()});
    other.git({"fetch", "-q", "origin"});
    other.git({"checkout", "-q", "-B", "main", "origin/main"});
  }

  // A commit pushed by somebody else.
  std::string push_from_other(const std::string& file, const std::string& text) {
    other.git({"pull", "-q", "--no-rebase", "origin", "main"});
    other.write(file, text);
    std::string id = other.commit_all("other " + file);
    other.git({"push", "-q", "origin", "main"});
    return id;
  }

  std::string remote_tip(const std::string& branch = "main") {
    return trimmed_text(bare.git({"rev-parse", "refs/heads/" + branch}));
  }

  GitSandbox sandbox;
  std::filesystem::path bin = sandbox.path() / "bin";
  TempRepo bare{sandbox.path() / "remote.git", false};
  TempRepo work{sandbox.path() / "work"};
  TempRepo other{sandbox.path() / "other"};
};

}  // namespace ombrix::testing

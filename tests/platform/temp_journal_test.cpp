// The temporary-file journal: a save's temporary file left by a process killed with SIGKILL
// is deleted at the next start, while a running process's files and anything that is not a
// temporary file of ours stay.
#include "platform/temp_journal.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/process.h"
#include "platform/replace_file.h"
#include "support/scratch.h"

namespace ombrix::platform {
namespace {

namespace fs = std::filesystem;
using ombrix::testing::ScratchDir;
using ombrix::testing::temp_files_in;
using ombrix::testing::write_file;

constexpr const char* kChildJournal = "OMBRIX_TEST_JOURNAL_CHILD";
constexpr const char* kChildFolder = "OMBRIX_TEST_JOURNAL_FOLDER";

std::size_t entries_in(const fs::path& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

// The body of the process the test kills: it starts a replacement's temporary file, says
// where, and waits to be killed in the middle of the save.
TEST(TempJournalChild, HoldsATemporaryFileUntilKilled) {
  const char* journal = std::getenv(kChildJournal);
  const char* folder = std::getenv(kChildFolder);
  if (!journal || !folder) GTEST_SKIP() << "run by TempJournal.ASaveKilledWithSigkillIsSweptAtTheNextStart";
  start_temp_journal(fs::path(journal));
  auto temp = TempFile::create(system_file_ops(), folder);
  ASSERT_TRUE(temp) << temp.message();
  ASSERT_TRUE(temp->write_all("half of a save"));
  std::printf("TEMP:%s\n", temp->path().c_str());
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::seconds(60));
}

// The line "TEMP:{path}" of the child's output, read as it comes.
std::string temp_path_from(ChildProcess& child) {
  UniqueFd out = child.take_stdout();
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{out.get(), POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    ssize_t n = ::read(out.get(), buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
    auto at = got.find("TEMP:");
    auto end = at == std::string::npos ? at : got.find('\n', at);
    if (end != std::string::npos) return got.substr(at + 5, end - at - 5);
  }
  return "";
}

TEST(TempJournal, ASaveKilledWithSigkillIsSweptAtTheNextStart) {
  ScratchDir dir;
  const fs::path journal = dir / "local/temp-files";
  const fs::path work = dir / "work";
  fs::create_directories(work);
  write_file(work / "notes.txt", "kept");

  ProcessSpec spec{"/proc/self/exe", {"--gtest_filter=TempJournalChild.*"}};
  spec.env = {{kChildJournal, journal.string()}, {kChildFolder, work.string()}};
  auto child = ChildProcess::spawn(spec);
  ASSERT_TRUE(child) << child.message();
  const std::string temp = temp_path_from(**child);
  ASSERT_FALSE(temp.empty());
  (*child)->kill_tree();
  ASSERT_TRUE(fs::exists(temp));
  ASSERT_EQ(entries_in(journal), 1u);

  EXPECT_EQ(start_temp_journal(journal), 1u);
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_TRUE(temp_files_in(work).empty());
  EXPECT_EQ(entries_in(journal), 0u);
  EXPECT_TRUE(fs::exists(work / "notes.txt"));

  // This process still runs: its note and its file survive another start's sweep, and the
  // note goes with the file.
  {
    auto own = TempFile::create(system_file_ops(), work.string());
    ASSERT_TRUE(own);
    EXPECT_EQ(entries_in(journal), 1u);
    EXPECT_EQ(start_temp_journal(journal), 0u);
    EXPECT_TRUE(fs::exists(own->path()));
  }
  EXPECT_EQ(entries_in(journal), 0u);
  stop_temp_journal();
}

// A note of a dead process that points at something else than a temporary file of ours (a
// renamed-into-place save whose name was reused, a file named in a forged note) deletes nothing.
TEST(TempJournal, NotesDeleteOnlyTemporaryFiles) {
  ScratchDir dir;
  const fs::path journal = dir / "temp-files";
  fs::create_directories(journal);
  ::chmod(journal.c_str(), 0700);
  write_file(dir / "document.txt", "precious");
  write_file(dir / ".ombrix-AAAAAA.tmp", "left over");
  fs::create_directories(dir / ".ombrix-BBBBBB.tmp");
  fs::create_symlink(dir / "document.txt", dir / ".ombrix-CCCCCC.tmp");
  int n = 0;
  for (const fs::path& p : {dir / "document.txt", dir / ".ombrix-BBBBBB.tmp", dir / ".ombrix-CCCCCC.tmp",
                            dir / ".ombrix-AAAAAA.tmp"})
    write_file(journal / ("4194305-1-" + std::to_string(n++)), p.string());  // above any process id
  EXPECT_EQ(start_temp_journal(journal), 1u);
  stop_temp_journal();
  EXPECT_FALSE(fs::exists(dir / ".ombrix-AAAAAA.tmp"));
  EXPECT_EQ(ombrix::testing::read_file(dir / "document.txt"), "precious");
  EXPECT_TRUE(fs::is_directory(dir / ".ombrix-BBBBBB.tmp"));
  EXPECT_TRUE(fs::is_symlink(dir / ".ombrix-CCCCCC.tmp"));
  EXPECT_EQ(entries_in(journal), 0u);

  for (const char* name : {".ombrix-Ab3dE9.tmp"}) EXPECT_TRUE(is_temp_file_name(name)) << name;
  for (const char* name : {".ombrix-AAAAA.tmp", ".ombrix-AAAAAAA.tmp", ".ombrix-AA-AAA.tmp", "ombrix-AAAAAA.tmp",
                           ".ombrix-AAAAAA.tmp~"})
    EXPECT_FALSE(is_temp_file_name(name)) << name;
}

}  // namespace
}  // namespace ombrix::platform

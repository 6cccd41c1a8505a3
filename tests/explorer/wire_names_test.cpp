// Names that are not UTF-8 through every file command: a name of raw bytes and its U+FFFD
// spelling are two paths, and each command given a listed path acts on exactly that file.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/paths.h"
#include "support/command_harness.h"
#include "support/scratch.h"

namespace ombrix::explorer {
namespace {

namespace fs = std::filesystem;
using platform::path_to_wire;
using testing::CommandHarness;
using testing::error_of;
using testing::json_of;
using testing::read_file;
using testing::unpack;
using testing::write_file;

// Builds a folder of look-alike names and runs the file commands on it through the command
// harness. Folder lays out the files, and its wire() gives the path text that the commands take
// and answer with. The checks look at two sides: replies must carry the wire form back, and the
// disk, read by raw bytes, must show that the named file changed while its U+FFFD neighbour did
// not. The steps of the second test build on one another, so their order matters. The last test
// sends paths holding a NUL and expects an error for them.
const std::string kRaw = "bad\xFF.txt";              // not UTF-8
const std::string kShown = "bad\xEF\xBF\xBD.txt";    // what repairing it would show
const std::string kLatin = "caf\xE9";                // a folder named in Latin-1

struct Folder {
  // Must stay ahead of root: members are initialised in declaration order, and root is built from
  // h.dir.
  CommandHarness h;
  fs::path root = h.dir / "w";
  Folder() {
    // This also creates root on the way, so it has to run before the files are written.
    fs::create_directories(root / kLatin);
    write_file(root / kRaw, "raw bytes");
    write_file(root / kShown, "the real U+FFFD");
    write_file(root / kLatin / kRaw, "inner");
  }
  std::string wire(const std::string& rel) { return path_to_wire((root / rel).string()); }
};

TEST(WireNames, ListingGivesEachFileItsOwnPathAndDeleteRemovesOnlyThatOne) {
  Folder f;
  Json list = json_of(f.h.call("fs_list_dir", Json{{"path", f.root.string()}}));
  // Counted before the set is built, because a set would hide an entry that was listed twice.
  ASSERT_EQ(list.size(), 3u);
  std::set<std::string> paths;
  for (const auto& e : list) paths.insert(e["path"].get<std::string>());
  EXPECT_EQ(paths, (std::set<std::string>{f.wire(kLatin), f.wire(kRaw), f.wire(kShown)}));
  // The listed path is what the commands are given back.
  EXPECT_TRUE(json_of(f.h.call("fs_delete", Json{{"path", f.wire(kRaw)}})).is_null());
  EXPECT_FALSE(fs::exists(f.root / kRaw));
  // Had the listing repaired the raw name to U+FFFD, both files would share one path and the
  // delete could have hit this one.
  EXPECT_EQ(read_file(f.root / kShown), "the real U+FFFD");
  // A folder whose name is not UTF-8 lists its entries under its wire path.
  Json inner = json_of(f.h.call("fs_list_dir", Json{{"path", f.wire(kLatin)}}));
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(inner[0]["path"], f.wire(kLatin + "/" + kRaw));
  EXPECT_EQ(inner[0]["name"], path_to_wire(kRaw));
}

TEST(WireNames, EveryFileCommandActsOnTheFileTheWirePathNames) {
  Folder f;
  const std::string raw = f.wire(kRaw);
  Json stat = json_of(f.h.call("fs_stat", Json{{"path", raw}}));
  EXPECT_EQ(stat["path"], raw);
  EXPECT_EQ(stat["name"], path_to_wire(kRaw));
  EXPECT_EQ(stat["size"], 9);
  EXPECT_EQ(json_of(f.h.call("fs_exists", Json{{"path", raw}})), true);
  // The temporary folder may itself lie behind a link, so the expected path is resolved before it
  // is put in wire form.
  EXPECT_EQ(json_of(f.h.call("fs_normalize", Json{{"path", raw}})), path_to_wire(fs::canonical(f.root / kRaw).string()));

  auto read = unpack(testing::bytes_of(f.h.call("fs_read_text", Json{{"path", raw}})));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->text, "raw bytes");
  EXPECT_EQ(Json::parse(read->header)["path"], raw);

  Json saved = json_of(f.h.call("fs_write_text", Json{{"path", raw}, {"content", "saved"}}));
  EXPECT_EQ(saved["path"], raw);
  EXPECT_EQ(read_file(f.root / kRaw), "saved");
  EXPECT_EQ(read_file(f.root / kShown), "the real U+FFFD");

  // After this rename the path in raw is gone, which is why the paste below takes renamed as its
  // source.
  const std::string renamed = f.wire("moved\xFE");
  EXPECT_TRUE(json_of(f.h.call("fs_rename", Json{{"from", raw}, {"to", renamed}})).is_null());
  EXPECT_EQ(read_file(f.root / "moved\xFE"), "saved");
  EXPECT_TRUE(json_of(f.h.call("fs_create_file", Json{{"path", f.wire("new\xFD")}})).is_null());
  EXPECT_TRUE(fs::exists(f.root / "new\xFD"));
  // The parent does not exist yet, so the command has to create both levels; the paste below needs
  // that parent as its destination.
  EXPECT_TRUE(json_of(f.h.call("fs_create_dir", Json{{"path", f.wire("dir\xFC/sub")}})).is_null());
  EXPECT_TRUE(fs::is_directory(f.root / "dir\xFC/sub"));

  Json pasted = json_of(f.h.call("files_paste", Json{{"sources", {renamed, f.wire(kLatin)}},
                                                      {"dest", f.wire("dir\xFC")}, {"mv", false}}));
  ASSERT_EQ(pasted.size(), 2u);
  EXPECT_EQ(pasted[0]["from"], renamed);
  EXPECT_EQ(pasted[0]["to"], f.wire("dir\xFC/moved\xFE"));
  EXPECT_EQ(pasted[1]["to"], f.wire("dir\xFC/" + kLatin));
  EXPECT_EQ(read_file(f.root / "dir\xFC" / kLatin / kRaw), "inner");

  Json walked = json_of(f.h.call("fs_walk", Json{{"root", f.wire(kLatin)}}));
  // Walked paths are relative to the walked root. Finding the file still here also shows that a
  // paste with mv false leaves its source in place.
  EXPECT_EQ(walked, Json::array({path_to_wire(kRaw)}));
  Json all = json_of(f.h.call("fs_walk", Json{{"root", f.root.string()}}));
  std::set<std::string> files;
  for (const auto& p : all) files.insert(p.get<std::string>());
  EXPECT_TRUE(files.count(path_to_wire(kLatin + "/" + kRaw)));
  EXPECT_TRUE(files.count(kShown));
}

TEST(WireNames, ANulInAnyPathIsRefused) {
  Folder f;
  // The length is given because a plain C string would end at the NUL: 5 bytes, the NUL and 10
  // more make 16.
  const std::string nul("a.txt\0secret.txt", 16);
  struct Call {
    const char* name;
    Json args;
  } calls[] = {
      {"fs_stat", {{"path", nul}}},
      {"fs_delete", {{"path", nul}}},
      {"fs_write_text", {{"path", nul}, {"content", "x"}}},
      {"fs_rename", {{"from", f.wire(kShown)}, {"to", nul}}},
      {"files_paste", {{"sources", {nul}}, {"dest", f.root.string()}, {"mv", false}}},
      {"watch_start", {{"paths", {nul}}}},
  };
  for (auto& c : calls) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(error_of(f.h.call(c.name, c.args)).find(platform::kPathNulError), std::string::npos);
  }
  // This file was the source of the refused rename, so it must still be under its old name.
  EXPECT_EQ(read_file(f.root / kShown), "the real U+FFFD");
}

}  // namespace
}  // namespace ombrix::explorer

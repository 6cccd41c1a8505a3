// Protected values through the program's commands: the round trip, the trimmed and
// upper-case forms, damaged texts, values of another account's key and an unsafe key file.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "http/secrets.h"
#include "support/command_harness.h"

namespace ombrix::testing {
namespace {

namespace fs = std::filesystem;

// Runs secret_protect and secret_unprotect through a CommandHarness and compares the returned JSON
// value or the exact error text. protect unwraps its answer to a hex string, while unprotect hands
// back the raw reply, so a test can read it as a value or as an error. The state under test is
// protect.key in the harness's local folder, which exists once something has been protected. The
// tests change either the hex text or that key file and its folder.
std::string protect(CommandHarness& h, const std::string& text) {
  return json_of(h.call("secret_protect", Json{{"text", text}})).get<std::string>();
}
rpc::Reply unprotect(CommandHarness& h, const std::string& data) { return h.call("secret_unprotect", Json{{"data", data}}); }

TEST(Secrets, RoundTripInEveryAcceptedForm) {
  CommandHarness h;
  for (std::string value : {std::string("Bearer abc.def"), std::string(""), std::string(" padded \t"),
                            std::string("\xc3\xa9\xe2\x82\xac"), std::string(5000, 'k')}) {
    std::string hex = protect(h, value);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(json_of(unprotect(h, hex)), value);
    std::string upper = hex;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Output is lower-case hex, but input may be upper-case with white space around it.
    EXPECT_EQ(json_of(unprotect(h, "  " + upper + "\n")), value);
  }
  // Each protection is fresh: the same value never gives the same text twice.
  EXPECT_NE(protect(h, "same"), protect(h, "same"));

  const fs::path key = h.folders.local / "protect.key";
  struct stat st {};
  // lstat looks at the path itself, so a link in the key's place would show its own mode and size
  // and fail here.
  ASSERT_EQ(::lstat(key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
}

TEST(Secrets, DamagedAndForeignValues) {
  CommandHarness h;
  const std::string good = protect(h, "token");
  std::string flipped = good;
  // The last digit becomes a different but valid hex digit, so the text still decodes and only the
  // opening can fail.
  flipped[good.size() - 1] = flipped.back() == '0' ? '1' : '0';
  // Text that is not whole hex bytes counts as damaged: an odd length, or a letter such as the g
  // in "g0". Well-formed hex that does not open, even the empty text, gets the other-account
  // message.
  struct Case {
    std::string data;
    const char* error;
  } cases[] = {
      {"abc", "the saved value is damaged"},
      {"zz", "the saved value is damaged"},
      {good.substr(0, 10) + "g0", "the saved value is damaged"},
      {"", "this value was saved by another user account or PC"},
      {"00", "this value was saved by another user account or PC"},
      {flipped, "this value was saved by another user account or PC"},
      {"02" + good.substr(2), "this value was saved by another user account or PC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    EXPECT_EQ(error_of(unprotect(h, c.data)), c.error);
  }

  // Another account: its own key file.
  CommandHarness other;
  EXPECT_EQ(error_of(unprotect(other, good)), "this value was saved by another user account or PC");
  // Opening never makes a key.
  EXPECT_FALSE(fs::exists(other.folders.local / "protect.key"));
  EXPECT_EQ(json_of(unprotect(h, good)), "token");
}

TEST(Secrets, AKeyFileOthersCouldReadOrSwapIsRefused) {
  CommandHarness h;
  const std::string good = protect(h, "token");
  const fs::path key = h.folders.local / "protect.key";

  fs::permissions(key, fs::perms::group_read, fs::perm_options::add);
  EXPECT_EQ(error_of(unprotect(h, good)), "this value was saved by another user account or PC");
  EXPECT_EQ(error_of(h.call("secret_protect", Json{{"text", "x"}})), "could not encrypt the value");
  fs::permissions(key, fs::perms::group_read, fs::perm_options::remove);
  // The old value opens again, so the refused protect did not replace the key.
  EXPECT_EQ(json_of(unprotect(h, good)), "token");

  // A link in the key's place is never followed.
  fs::rename(key, h.dir / "real.key");
  // The link leads to the genuine key, so the link alone causes the refusal.
  fs::create_symlink(h.dir / "real.key", key);
  EXPECT_EQ(error_of(unprotect(h, good)), "this value was saved by another user account or PC");
  EXPECT_EQ(error_of(h.call("secret_protect", Json{{"text", "x"}})), "could not encrypt the value");
  fs::remove(key);

  // A key folder others may write to.
  fs::rename(h.dir / "real.key", key);
  // The key file is unchanged here; the folder's write bit is enough.
  fs::permissions(h.folders.local, fs::perms::others_write, fs::perm_options::add);
  EXPECT_EQ(error_of(unprotect(h, good)), "this value was saved by another user account or PC");
  fs::permissions(h.folders.local, fs::perms::others_write, fs::perm_options::remove);
  EXPECT_EQ(json_of(unprotect(h, good)), "token");
}

}  // namespace
}  // namespace ombrix::testing

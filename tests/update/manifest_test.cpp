/*
 * Feeds literal manifests to read_update_manifest and checks the three outcomes a caller must tell
 * apart: an update to offer, a good manifest with nothing newer, and an error whose message names
 * the reason. The result is therefore tested twice, first for ok and then for holding a value.
 * Endpoint expansion is checked at the end.
 */
#include "update/manifest.h"

#include <gtest/gtest.h>


namespace ombrix::update {
namespace {

TEST(UpdateManifest, ReadsBothFormsAndRefusesWhatItCannotUse) {
  const Json statik = Json::parse(R"({
    "version": "v1.1.0", "notes": "Faster.", "pub_date": "2026-01-02T03:04:05Z",
    "platforms": {
      "linux-x86_64": {"signature": "SIG", "url": "https://example.invalid/ombrix-1.1.0"},
      "windows-x86_64": {"signature": "W", "url": "https://example.invalid/w.msi"}
    }})");
  // The platform key selects the entry whose url is returned, and the leading v of "v1.1.0" is
  // gone from the version read back.
  auto u = read_update_manifest(statik, "1.0.1", "linux-x86_64");
  ASSERT_TRUE(u.ok()) << u.message();
  ASSERT_TRUE(u->has_value());
  EXPECT_EQ((*u)->version, "1.1.0");
  EXPECT_EQ((*u)->url, "https://example.invalid/ombrix-1.1.0");
  EXPECT_EQ(update_to_json(**u).dump(),
            R"({"version":"1.1.0","currentVersion":"1.0.1","body":"Faster.","date":"2026-01-02T03:04:05Z"})");

  // With no platforms object, the top-level url and signature serve whatever platform is asked
  // for. The absent notes come back as an empty body.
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
  // Apart from the first three rows, each manifest offers 2.0.0 to a 1.0.1 program, so it is newer
  // and the refusal comes from its download entry.
  for (const auto& b : bad) {
    auto r = read_update_manifest(Json::parse(b.manifest), "1.0.1", "linux-x86_64");
    ASSERT_FALSE(r.ok()) << b.manifest;
    EXPECT_NE(r.message().find(b.says), std::string::npos) << r.message();
  }
  EXPECT_EQ(expand_endpoint("https://h/{{target}}/{{current_version}}/latest.json", "1.0.1"),
            "https://h/linux/1.0.1/latest.json");
}

// A manifest and download server on 127.0.0.1, on a thread with its own main context.

}  // namespace
}  // namespace ombrix::update

/*
 * Pins down the rules a web view's front end relies on: which addresses it may navigate to, how
 * app addresses are built and taken apart, how a dropped URI list becomes local paths, and which
 * page messages are let through. The functions are called directly with literal input, with no web
 * view running. ChannelCredential is the one type with state: its key must come in front of a
 * message for open() to return that message.
 */
#include "shell/web_view_policy.h"

#include <gtest/gtest.h>

namespace ombrix::shell {
namespace {

TEST(WebViewPolicy, NavigationStaysInsideTheAppOrigin) {
  struct Case {
    const char* uri;
    bool allowed;
  };
  const Case cases[] = {
      {"ombrix://localhost/", true},
      {"ombrix://localhost/index.html", true},
      {"ombrix://localhost/assets/index-x.js?v=1#top", true},
      {"OMBRIX://LocalHost/index.html", true},
      {"about:blank", true},
      {"about:srcdoc", true},
      {"ombrix://evil.example/index.html", false},
      {"ombrix://localhost.evil.example/", false},
      {"ombrix://localhost:8080/", false},
      {"ombrix://user@localhost/", false},
      {"https://example.com/", false},
      {"http://localhost/", false},
      {"file:///etc/passwd", false},
      {"data:text/html,<script>1</script>", false},
      {"javascript:alert(1)", false},
      {"about:config", false},
      {"blob:ombrix://localhost/1234", false},
      {"", false},
      {"not an address", false},
  };
  for (const auto& c : cases) EXPECT_EQ(navigation_allowed(c.uri), c.allowed) << c.uri;
  // The explicit length keeps the text after the NUL: 19 characters of address, the NUL and
  // "@evil" make 25. Built without it, the string would end at the NUL and equal the allowed first
  // case.
  EXPECT_FALSE(navigation_allowed(std::string("ombrix://localhost/\0@evil", 25)));

  EXPECT_EQ(app_url("index.html"), "ombrix://localhost/index.html");
  // A leading slash in the argument is not doubled.
  EXPECT_EQ(app_url("/__ipc/bytes/3"), "ombrix://localhost/__ipc/bytes/3");
  EXPECT_EQ(app_uri_path("ombrix://localhost/assets/a.js?x#y"), "/assets/a.js");
  EXPECT_EQ(app_uri_path("ombrix://localhost"), "/");
  EXPECT_EQ(app_uri_path("https://localhost/assets/a.js"), std::nullopt);
}

TEST(WebViewPolicy, DroppedUriListsGiveLocalPathsInOrder) {
  // Mixes CRLF, a bare LF and a last line with no ending. The comment, the web address, the file
  // on another host and the blank line give no path.
  const std::string list =
      "# dragged from the file manager\r\n"
      "file:///home/u/a%20b.txt\r\n"
      "https://example.com/x\r\n"
      "file://localhost/tmp/c.json\r\n"
      "file://otherhost/share/d\r\n"
      "\r\n"
      "file:///home/u/%E2%82%AC.md\n"
      "file:///bad%FF.txt";
  // Percent escapes decode to bytes, so %E2%82%AC is one three-byte UTF-8 character. %FF is not
  // valid UTF-8 and turns into the replacement character, EF BF BD, while the path itself is kept.
  EXPECT_EQ(paths_from_uri_list(list), (std::vector<std::string>{"/home/u/a b.txt", "/tmp/c.json",
                                                                 "/home/u/\xE2\x82\xAC.md", "/bad\xEF\xBF\xBD.txt"}));
  EXPECT_TRUE(paths_from_uri_list("").empty());
}

TEST(WebViewPolicy, OnlyMessagesWithTheTopFrameCredentialOpen) {
  ChannelCredential a, b;
  EXPECT_EQ(a.key().size(), 64u);
  EXPECT_NE(a.key(), b.key());
  const std::string call = R"({"t":"call","id":1,"cmd":"startup_paths","args":{}})";
  // A message is the key, a newline, then the text, and open() returns only the text. Another
  // credential's key, no key, a key alone or a missing newline all give nullopt.
  EXPECT_EQ(a.open(a.key() + "\n" + call), call);
  EXPECT_EQ(a.open(b.key() + "\n" + call), std::nullopt);
  EXPECT_EQ(a.open(call), std::nullopt);
  EXPECT_EQ(a.open(a.key()), std::nullopt);
  EXPECT_EQ(a.open(a.key() + call), std::nullopt);
  EXPECT_EQ(a.open(""), std::nullopt);

  // The key here is k'\ey, so both the quote and the backslash must come out escaped inside the
  // script's single-quoted string.
  ChannelCredential quoted("k'\\ey");
  auto script = quoted.top_frame_script("ombrix");
  EXPECT_NE(script.find("'k\\'\\\\ey'"), std::string::npos) << script;
  EXPECT_NE(script.find("handlers['ombrix']"), std::string::npos);
}

}  // namespace
}  // namespace ombrix::shell

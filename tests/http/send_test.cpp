// Requests sent through the program's own commands by the real curl against loopback
// servers: methods, headers and bodies on the wire, the response file, compression,
// redirects on the same and another site, cancellation, failures and the response folder.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "http/send.h"
#include "platform/process.h"
#include "support/command_harness.h"
#include "support/failing_ops.h"
#include "support/http_server.h"
#include "support/scratch.h"

namespace ombrix::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Sends requests through http_send, and in two tests directly through http::send_http_request, to
// servers on loopback addresses. The echo handler returns what it received as a JSON body, so a
// test opens the response file named by the answer's path and parses it to learn what went over
// the wire. Other checks read the server's own list of requests. The HttpSend fixture moves the
// temporary folder into the harness's scratch folder, which lets the tests list the files that a
// send leaves behind.
ServerResponse echo(const ServerRequest& r) {
  Json headers = Json::array();
  for (const auto& [k, v] : r.headers) headers.push_back(Json::array({k, v}));
  ServerResponse res;
  res.headers = {{"Content-Type", "application/json; charset=utf-8"}};
  res.body = Json{{"method", r.method}, {"target", r.target}, {"headers", headers}, {"body", r.body}}.dump();
  return res;
}

// An empty target still produces a Location header, which the /moved route relies on.
ServerResponse redirect(int status, std::string to) {
  ServerResponse res;
  res.status = status;
  res.headers = {{"Location", std::move(to)}};
  return res;
}

Json request(std::string method, std::string url, Json headers = Json::array(), Json body = nullptr) {
  return Json{{"method", std::move(method)}, {"url", std::move(url)}, {"headers", std::move(headers)}, {"body", std::move(body)}};
}

// The secret flag decides what a redirect to another site does: a marked header stops the send
// with an error, while an unmarked one is dropped and the redirect is followed.
Json header(std::string name, std::string value, bool secret = false) {
  return Json{{"name", std::move(name)}, {"value", std::move(value)}, {"secret", secret}};
}

// Gives each test its own harness and environment. The constructor body runs before the test does,
// so the temporary folder and proxy settings are in place before the first send.
class HttpSend : public ::testing::Test {
 protected:
  HttpSend() {
    fs::create_directories(h.dir / "tmp");
    // The response folder is found through TMPDIR, so folder() must build its path from the same
    // place.
    env.set("TMPDIR", (h.dir / "tmp").string());
    // curl takes a proxy from variables like these. An inherited one would divert the requests
    // away from the loopback server.
    env.unset("http_proxy");
    env.unset("HTTP_PROXY");
    env.unset("https_proxy");
    env.unset("HTTPS_PROXY");
    env.unset("ALL_PROXY");
    env.unset("all_proxy");
  }

  // The user id is part of the path: for uid 1000 it is tmp/ombrix-1000/Ombrix/api.
  fs::path folder() const { return h.dir / "tmp" / ("ombrix-" + std::to_string(::getuid())) / "Ombrix" / "api"; }

  // Successive sends can share id 1, because call returns the reply before the next one starts. A
  // test that cancels or overlaps sends picks its own id.
  rpc::Reply send(Json req, std::uint32_t id = 1) { return h.call("http_send", Json{{"id", id}, {"request", std::move(req)}}); }

  // Everything left in the response folder.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    // With an error code the iterator does not throw, so a folder that was never made reads as an
    // empty list.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder(), ec)) out.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting makes the result stable.
    std::sort(out.begin(), out.end());
    return out;
  }

  CommandHarness h;
  ScopedEnv env;
};

TEST_F(HttpSend, MethodsHeadersAndBodiesArriveAsGiven) {
  LoopbackServer server;
  server.route("/echo", echo);
  for (const char* method : {"GET", "PUT", "POST", "PATCH", "DELETE", "OPTIONS"}) {
    SCOPED_TRACE(method);
    // The quote, backslash, tab, empty value and padded name each have to survive the way to curl:
    // the name arrives trimmed and the values arrive unchanged.
    Json headers = Json::array({header(" X-Quoted ", "a\"b\\c"), header("X-Empty", ""), header("X-Tab", "t\tu"),
                                header("X-Second", "2")});
    auto answer = json_of(send(request(method, "  " + server.url("/echo?q=[1]") + " ", headers, "line1\nline2 \"q\"")));
    // The streamed message is evaluated only when the assertion fails, so the extra send that
    // fetches the error text does not normally happen.
    ASSERT_TRUE(answer.is_object()) << error_of(send(request(method, server.url("/echo"))));
    EXPECT_EQ(answer["status"], 200);
    EXPECT_EQ(answer["contentType"], "application/json; charset=utf-8");
    // The address as given when nothing redirected.
    EXPECT_EQ(answer["finalUrl"], "  " + server.url("/echo?q=[1]") + " ");
    const fs::path path = answer["path"].get<std::string>();
    EXPECT_EQ(path.parent_path(), folder());
    // The extension follows the content type; the charset parameter does not disturb the choice.
    EXPECT_EQ(path.extension(), ".json");
    EXPECT_EQ(answer["size"], fs::file_size(path));
    std::vector<std::string> keys;
    for (auto& [k, v] : answer.items()) keys.push_back(k);
    // Comparing vectors checks the order of the fields as well as their names.
    EXPECT_EQ(keys, (std::vector<std::string>{"status", "contentType", "timeMs", "size", "path", "finalUrl"}));

    Json seen = Json::parse(read_file(path));
    EXPECT_EQ(seen["method"], method);
    EXPECT_EQ(seen["target"], "/echo?q=[1]");  // --globoff: brackets are no pattern
    EXPECT_EQ(seen["body"], "line1\nline2 \"q\"");
    // curl adds headers of its own, so only those starting with x- are compared, in the order they
    // were sent.
    std::vector<std::pair<std::string, std::string>> ours;
    for (const auto& pair : seen["headers"])
      if (pair[0].get<std::string>().starts_with("x-")) ours.emplace_back(pair[0], pair[1]);
    EXPECT_EQ(ours, (std::vector<std::pair<std::string, std::string>>{
                        {"x-quoted", "a\"b\\c"}, {"x-empty", ""}, {"x-tab", "t\tu"}, {"x-second", "2"}}));
  }
  // No request body file outlives its hop; the six responses stay for the interface.
  for (const auto& name : leftovers()) EXPECT_TRUE(name.starts_with("response-")) << name;
  // One response file for each of the six methods in the loop.
  EXPECT_EQ(leftovers().size(), 6u);

  // An empty text is an empty body; none is no body at all.
  Json empty = Json::parse(read_file(json_of(send(request("POST", server.url("/echo"), Json::array(), "")))["path"].get<std::string>()));
  EXPECT_EQ(empty["body"], "");
  auto requests = server.requests();
  // On the wire, a content-length of 0 is what sets an empty body apart from no body, where the
  // header is absent.
  EXPECT_EQ(requests.back().header("content-length"), "0");
  send(request("GET", server.url("/echo")));
  EXPECT_FALSE(server.requests().back().has_header("content-length"));
}

TEST_F(HttpSend, EmptyCompressedAndLargeResponses) {
  LoopbackServer server;
  // A 204 answer has neither a body nor a content type, which tests the fallbacks: an empty
  // contentType, the .txt extension and a file that exists with size 0.
  server.route("/none", [](const ServerRequest&) { ServerResponse r; r.status = 204; return r; });
  const std::string text(10'000, 'x');
  // With -c gzip writes to standard output, where run_process collects it; -n keeps a name and
  // time stamp out of the header.
  auto gz = platform::run_process({"gzip", {"-c", "-n"}}, text);
  ASSERT_TRUE(gz && gz->status.success());
  server.route("/gzip", [&](const ServerRequest& r) {
    ServerResponse res;
    res.headers = {{"Content-Type", "text/plain"}};
    // The body is compressed only for a request that offers gzip. Both branches stand for the same
    // 10,000 characters, so the checks on the file hold either way.
    if (r.header("accept-encoding").find("gzip") != std::string::npos) {
      res.headers.emplace_back("Content-Encoding", "gzip");
      res.body = gz->out;
    } else {
      res.body = text;
    }
    return res;
  });
  // 64 << 20 is 67,108,864 bytes. The server streams them from a pattern, so no body of that size
  // is built in the handler.
  constexpr std::uint64_t kBig = 64ull << 20;
  server.route("/big", [](const ServerRequest&) {
    ServerResponse res;
    res.headers = {{"Content-Type", "text/csv"}};
    res.stream_bytes = kBig;
    return res;
  });

  auto none = json_of(send(request("GET", server.url("/none"))));
  EXPECT_EQ(none["status"], 204);
  EXPECT_EQ(none["contentType"], "");
  EXPECT_EQ(none["size"], 0);
  EXPECT_EQ(fs::path(none["path"].get<std::string>()).extension(), ".txt");
  EXPECT_TRUE(fs::is_regular_file(none["path"].get<std::string>()));

  // The size is the body as it lies on disk, not the compressed bytes on the wire.
  auto zipped = json_of(send(request("GET", server.url("/gzip"))));
  EXPECT_EQ(read_file(zipped["path"].get<std::string>()), text);
  EXPECT_EQ(zipped["size"], text.size());
  // Shows that the two sizes really differ: the compressed form is under 200 bytes, against the
  // 10,000 that the answer must report.
  EXPECT_LT(gz->out.size(), 200u);

  auto big = json_of(send(request("GET", server.url("/big"))));
  const fs::path path = big["path"].get<std::string>();
  EXPECT_EQ(path.extension(), ".csv");
  ASSERT_EQ(fs::file_size(path), kBig);
  EXPECT_EQ(big["size"], kBig);
  std::ifstream in(path, std::ios::binary);
  // Samples the first byte, two inner offsets and the last byte. pattern_at gives the byte
  // expected at an offset, so a shifted or cut file shows up without comparing all 64 MiB.
  for (std::uint64_t at : std::vector<std::uint64_t>{0, 12'345, kBig / 2 + 7, kBig - 1}) {
    in.seekg(static_cast<std::streamoff>(at));
    EXPECT_EQ(static_cast<char>(in.get()), LoopbackServer::pattern_at(at)) << at;
  }
}

TEST_F(HttpSend, RedirectsOnTheSameSite) {
  LoopbackServer server;
  server.route("/echo", echo);
  // This Location is relative and the next one is absolute. finalUrl must be a full address in the
  // relative case too.
  server.route("/post-302", [&](const ServerRequest&) { return redirect(302, "/echo?from=302"); });
  server.route("/post-307", [&](const ServerRequest&) { return redirect(307, server.url("/echo?from=307")); });
  server.route("/moved", [&](const ServerRequest&) { return redirect(301, ""); });
  // /chain/N needs N redirects to reach /chain/0, so 10 and 11 lie on either side of the limit. i
  // is captured by value because the handler runs after the loop has ended, when a reference to it
  // would dangle.
  for (int i = 0; i <= 11; ++i)
    server.route("/chain/" + std::to_string(i), [&, i](const ServerRequest&) {
      return i == 0 ? echo(ServerRequest{"GET", "/chain/0", {}, ""}) : redirect(302, "/chain/" + std::to_string(i - 1));
    });

  Json headers = Json::array({header("Content-Type", "application/json"), header("Authorization", "Bearer same-site", true)});
  // After a 302 the POST goes on as a GET without its body, so the headers that described the body
  // must go as well.
  auto as_get = json_of(send(request("POST", server.url("/post-302"), headers, "{\"a\":1}")));
  EXPECT_EQ(as_get["finalUrl"], server.url("/echo?from=302"));
  Json seen = Json::parse(read_file(as_get["path"].get<std::string>()));
  EXPECT_EQ(seen["method"], "GET");
  EXPECT_EQ(seen["body"], "");
  auto last = server.requests().back();
  EXPECT_FALSE(last.has_header("content-type"));
  EXPECT_FALSE(last.has_header("content-length"));
  // A secret header stays with its own site.
  EXPECT_EQ(last.header("authorization"), "Bearer same-site");

  // A 307 repeats the request as it was, so method, body and Content-Type all arrive again.
  auto kept = json_of(send(request("POST", server.url("/post-307"), headers, "{\"a\":1}")));
  seen = Json::parse(read_file(kept["path"].get<std::string>()));
  EXPECT_EQ(seen["method"], "POST");
  EXPECT_EQ(seen["body"], "{\"a\":1}");
  EXPECT_EQ(server.requests().back().header("content-type"), "application/json");

  // An empty Location gives nowhere to go, so the 301 itself is the answer.
  auto moved = json_of(send(request("GET", server.url("/moved"))));
  EXPECT_EQ(moved["status"], 301);

  auto ten = json_of(send(request("GET", server.url("/chain/10"))));
  EXPECT_EQ(ten["status"], 200);
  EXPECT_EQ(ten["finalUrl"], server.url("/chain/0"));
  EXPECT_EQ(error_of(send(request("GET", server.url("/chain/11")))), "Stopped after 10 redirects.");
  // Each hop may need its own body file; none may remain, whether the chain ended in an answer or
  // in the limit's error.
  for (const auto& name : leftovers()) EXPECT_FALSE(name.starts_with("body-")) << name;
}

TEST_F(HttpSend, RedirectsToAnotherSite) {
  LoopbackServer home;
  // A second loopback address gives the redirect a different host, which makes it another site.
  LoopbackServer other("127.0.0.2");
  other.route("/echo", echo);
  home.route("/away", [&](const ServerRequest&) { return redirect(307, other.url("/echo")); });

  Json plain = Json::array({header("Authorization", "Bearer plain"), header("Cookie", "s=1"),
                            header("Proxy-Authorization", "Basic x"), header("X-Trace", "t"),
                            header("X-Api-Key", "k-plain"), header("Host", "home.example")});
  auto answer = json_of(send(request("POST", home.url("/away"), plain, "b")));
  ASSERT_EQ(answer["status"], 200);
  auto got = other.requests().at(0);
  // Not one header the user wrote for the first site reaches the other one.
  for (const char* name : {"authorization", "cookie", "proxy-authorization", "x-trace", "x-api-key"})
    EXPECT_FALSE(got.has_header(name)) << name;
  // An HTTP/1.1 request carries a Host header anyway, so the check is that the typed value is
  // gone, not that the header is absent.
  EXPECT_NE(got.header("host"), "home.example");
  EXPECT_EQ(got.body, "b");
  // The first site itself got them all.
  EXPECT_EQ(home.requests().at(0).header("x-api-key"), "k-plain");

  Json secret = Json::array({header("X-Api-Key", "k-123", true)});
  EXPECT_EQ(error_of(send(request("GET", home.url("/away"), secret))),
            "The server redirected to another site (127.0.0.2). Ombrix did not follow it, because secret headers are "
            "only sent to the site you typed.");
  // The count is still the one request from the first send, so the refusal came before the other
  // server was contacted.
  EXPECT_EQ(other.requests().size(), 1u);
  // The failed send leaves nothing behind but the earlier answer.
  EXPECT_EQ(leftovers().size(), 1u);
}

TEST_F(HttpSend, CancelEndsTheTransferAndNoSecretIsOnACommandLine) {
  LoopbackServer server;
  server.route("/slow", [](const ServerRequest&) {
    ServerResponse res;
    // A million bytes are announced, but only the seven of "partial" are sent before the server
    // holds the connection. The transfer therefore stays open while the test inspects it.
    res.headers = {{"Content-Length", "1000000"}};
    res.body = "partial";
    res.hold = true;
    return res;
  });
  // dispatch is used because call would wait for a reply that cannot come before the cancel. The
  // promise carries the reply from the callback to the test.
  std::promise<rpc::Reply> done;
  auto answered = done.get_future();
  Json headers = Json::array({header("Authorization", "Bearer s3cr3t-value", true)});
  h.dispatch("http_send", Json{{"id", 7}, {"request", request("PUT", server.url("/slow"), headers, "body-s3cr3t")}},
             [&](rpc::Reply r) { done.set_value(std::move(r)); });
  // Polls for up to about 5 seconds (500 times 10 ms) until the server holds the request, so that
  // the cancel meets a transfer already under way.
  for (int i = 0; i < 500 && server.holding() == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(server.holding(), 1);

  // Every process's command line and environment, as any user could read them.
  int curl_seen = 0;
  for (const auto& proc : fs::directory_iterator("/proc")) {
    std::string cmdline = read_file(proc.path() / "cmdline");
    // The write-out pattern %{http_code} on the command line picks out the curl processes to
    // inspect.
    if (cmdline.find("%{http_code}") == std::string::npos) continue;
    ++curl_seen;
    // The header value and the body both contain s3cr3t, so one search covers both.
    EXPECT_EQ(cmdline.find("s3cr3t"), std::string::npos);
    EXPECT_EQ(read_file(proc.path() / "environ").find("s3cr3t"), std::string::npos);
  }
  // Without this the loop would also pass if it had matched no process at all.
  EXPECT_GE(curl_seen, 1);
  // The body file is private while it exists.
  for (const auto& name : leftovers()) {
    if (!name.starts_with("body-")) continue;
    EXPECT_EQ(fs::status(folder() / name).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }

  auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(json_of(h.call("http_cancel", Json{{"id", 7}})), Json(nullptr));
  // The 5 second wait keeps a lost reply from hanging the test; the next line sets the stricter
  // limit of 2 seconds for the cancel itself.
  ASSERT_EQ(answered.wait_for(5s), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
  EXPECT_EQ(error_of(answered.get()), "cancelled");
  EXPECT_TRUE(leftovers().empty());
  // Both records must be empty after the reply. A mark left among the cancelled ids could end a
  // later send that uses the same id.
  EXPECT_TRUE(h.http->running_requests.with([](auto& m) { return m.empty(); }));
  EXPECT_TRUE(h.http->cancelled_requests.with([](auto& s) { return s.empty(); }));
  // A second cancel, and one of an id that never ran, are harmless and leave no mark that
  // would cancel a later send of that id.
  EXPECT_EQ(json_of(h.call("http_cancel", Json{{"id", 7}})), Json(nullptr));
  EXPECT_EQ(json_of(h.call("http_cancel", Json{{"id", 8}})), Json(nullptr));
  server.route("/fast", [](const ServerRequest&) { ServerResponse r; r.body = "ok"; return r; });
  // Id 8 was cancelled before it was ever used, and its first send must still complete.
  EXPECT_EQ(json_of(send(request("GET", server.url("/fast")), 8))["status"], 200);
}

TEST_F(HttpSend, FailuresAnswerTheirText) {
  // A port nobody listens on: bound, then closed.
  std::uint16_t closed_port;
  {
    LoopbackServer gone;
    closed_port = gone.port();
  }
  auto refused = error_of(send(request("GET", "http://127.0.0.1:" + std::to_string(closed_port) + "/")));
  // Only the start is compared, because the rest of curl's message can vary, for instance in the
  // elapsed time.
  EXPECT_TRUE(refused.starts_with("Failed to connect to 127.0.0.1 port " + std::to_string(closed_port))) << refused;

  // This and the next two are turned down for the request itself, so they need no server; the
  // errors name the method, the scheme and the header.
  EXPECT_EQ(error_of(send(request("HEAD", "http://127.0.0.1/"))), "Unsupported method HEAD");
  EXPECT_EQ(error_of(send(request("GET", "file:///etc/passwd"))), "The URL must start with http:// or https://");
  EXPECT_EQ(error_of(send(request("GET", "http://127.0.0.1/", Json::array({header("Bad Name", "v")})))),
            "Header name \"Bad Name\" is not valid");
  EXPECT_EQ(error_of(h.call("http_send", Json{{"id", 1}})),
            "invalid args `request` for command `http_send`: command http_send missing required key request");
  // Here the request key is present but incomplete, which gives a different message from the
  // missing key above.
  EXPECT_TRUE(error_of(h.call("http_send", Json{{"id", 1}, {"request", Json{{"method", "GET"}}}}))
                  .starts_with("invalid args `request` for command `http_send`: missing field `url`"));
  // leftovers() is also empty when the folder does not exist, so this holds whether or not a
  // failed send got as far as making it.
  EXPECT_TRUE(leftovers().empty());
}

// The answer's file is renamed into place through the file seam: a failing rename is the
// send's error, naming the file, and leaves nothing behind.
TEST_F(HttpSend, AFailedRenameOfTheAnswerIsItsError) {
  LoopbackServer server;
  server.route("/echo", echo);
  FailingOps ops;
  // EXDEV is error 18 on Linux, which is where the number and wording at the end of the expected
  // message come from.
  ops.faults = {{"rename", Role::Other, EXDEV}};
  // Calling the function directly lets the test pass its own file operations in the options, with
  // a state separate from the harness's.
  rpc::HttpState state;
  http::SendOptions options;
  options.ops = &ops;
  http::HttpRequest get{"GET", server.url("/echo"), {}, {}};
  auto r = http::send_http_request(state, 1, get, options);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.message().ends_with(".json: Invalid cross-device link (os error 18)")) << r.message();
  // The file's own name is not known in advance, so the test checks the folder within the message
  // and the .json ending.
  EXPECT_NE(r.message().find(folder().string()), std::string::npos) << r.message();
  EXPECT_TRUE(leftovers().empty());
  // The same request now succeeds without the injected operations, which shows that the fault
  // alone caused the error.
  options.ops = nullptr;
  EXPECT_TRUE(http::send_http_request(state, 2, get, options));
}

TEST_F(HttpSend, ConnectionTimeOut) {
  // A listener whose queue is full and never accepts: the handshake never completes.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is left at zero, so the system picks a free one; getsockname then reads it back for
  // the URL.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // On Linux a backlog of 0 still admits one connection, so several fillers are needed to be sure
  // the queue is full.
  ASSERT_EQ(::listen(fd, 0), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    // Non-blocking, because a connect that cannot complete would otherwise stall the test here.
    int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // The sockets stay open until the end; closing them earlier could change the state of the
    // queue.
    fillers.push_back(c);
  }
  // Gives the fillers time to occupy the queue before the real request is made.
  std::this_thread::sleep_for(100ms);
  http::SendOptions options;
  options.temp = h.dir / "tmp";
  // One second keeps the test short, and the 10 second check below fails if this limit is not
  // applied.
  options.connect_timeout = std::chrono::seconds(1);
  auto started = std::chrono::steady_clock::now();
  auto answer = http::send_http_request(*h.http, 3, http::HttpRequest{"GET", url, {}, {}}, options);
  ASSERT_FALSE(answer);
  // curl's own words: "Failed to connect to 127.0.0.1 port N after 1001 ms: Timeout was reached".
  EXPECT_TRUE(answer.message().starts_with("Failed to connect to 127.0.0.1 port")) << answer.message();
  EXPECT_NE(answer.message().find("Timeout"), std::string::npos) << answer.message();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  for (int c : fillers) ::close(c);
  ::close(fd);
}

TEST_F(HttpSend, TheResponseFolderIsPrivateAndSwept) {
  LoopbackServer server;
  server.route("/ok", [](const ServerRequest&) { ServerResponse r; r.body = "fine"; return r; });
  ASSERT_EQ(json_of(send(request("GET", server.url("/ok"))))["status"], 200);

  // Sets both time stamps to now minus the given seconds; a negative value puts them in the
  // future. AT_SYMLINK_NOFOLLOW ages a link itself instead of its target, which old-link needs.
  auto age = [](const fs::path& p, std::chrono::seconds by) {
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= by.count();
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  };
  const fs::path outside = h.dir.write("outside.txt", "keep me");
  write_file(folder() / "old.json", "x");
  // A day is 86,400 seconds: this file is one second past it, while recent.json at 86,000 is 400
  // seconds short.
  age(folder() / "old.json", 86'401s);
  write_file(folder() / "recent.json", "x");
  age(folder() / "recent.json", 86'000s);
  fs::create_symlink(outside, folder() / "old-link");
  age(folder() / "old-link", 90'000s);
  fs::create_directory(folder() / "old-folder");
  // Old enough to be swept, but a folder, and those must stay.
  age(folder() / "old-folder", 90'000s);
  write_file(folder() / "future.txt", "x");
  age(folder() / "future.txt", -3600s);

  // The sweep is part of a send, so this second request is what clears the aged entries.
  ASSERT_EQ(json_of(send(request("GET", server.url("/ok"))))["status"], 200);
  auto left = leftovers();
  // The answers of both sends: the first is too young to be swept.
  EXPECT_EQ(std::count_if(left.begin(), left.end(), [](auto& n) { return n.starts_with("response-"); }), 2);
  for (const char* name : {"recent.json", "old-folder", "future.txt"}) EXPECT_TRUE(fs::exists(folder() / name)) << name;
  // symlink_status does not follow links, so a surviving old-link would be seen as itself,
  // whatever it points to.
  for (const char* name : {"old.json", "old-link"}) EXPECT_FALSE(fs::exists(fs::symlink_status(folder() / name))) << name;
  EXPECT_EQ(read_file(outside), "keep me");

  // A folder that others may enter, or a link in its place, is refused.
  const fs::path ombrix = folder().parent_path();
  // Read and enter rights for the group alone are enough for the refusal, which names the api
  // folder.
  fs::permissions(folder(), fs::perms::group_read | fs::perms::group_exec, fs::perm_options::add);
  EXPECT_EQ(error_of(send(request("GET", server.url("/ok")))), folder().string() + ": the folder is not private to this user");
  // Removing the whole tree also clears the loosened folder, so the next refusal can only come
  // from the link.
  fs::remove_all(ombrix);
  // The second path is the folder whose attributes the new one copies.
  fs::create_directory(h.dir / "elsewhere", h.dir / "tmp");
  fs::create_directory_symlink(h.dir / "elsewhere", ombrix);
  // The link stands one level above the api folder and the error names that level, so the check
  // covers the parent as well.
  EXPECT_EQ(error_of(send(request("GET", server.url("/ok")))), ombrix.string() + ": the folder is not private to this user");
}

}  // namespace
}  // namespace ombrix::testing

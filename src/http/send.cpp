/*
 * Sends one HTTP request by running curl once per hop and leaves the answer's body in a file whose
 * path goes into the response. The request is checked first, then the response folder is prepared,
 * the hops are run, and the finished file is renamed to fit its content type. A cancel works from
 * another thread through three shared records: the ids being sent, the ids marked as cancelled,
 * and the curl process now running for an id. Small guard objects take their entries and the body
 * files away again on every return.
 */
#include "http/send.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <limits>

#include "common/trim.h"
#include "http/curl_output.h"
#include "http/redirect.h"
#include "http/response_folder.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "text/utf8.h"

namespace ombrix::http {
namespace {

using Path = std::filesystem::path;

const Error kCancelled = make_error("cancelled");

// One counter for the program: two sends in the same millisecond still get their own files.
std::atomic<std::uint64_t> request_counter{0};

bool contains(Locked<std::unordered_set<rpc::Id>>& set, rpc::Id id) {
  return set.with([&](auto& s) { return s.count(id) > 0; });
}

std::string system_error(const Path& path, int error_number) {
  return path.string() + ": " + platform::os_error_text(error_number);
}

// Removes a file and never follows a link at its place.
void remove_file(const Path& path) { ::unlink(path.c_str()); }

// A hop's request body, removed whatever way the hop ends: it may hold passwords.
class BodyFile {
 public:
  BodyFile() = default;
  BodyFile(const BodyFile&) = delete;
  BodyFile& operator=(const BodyFile&) = delete;
  ~BodyFile() {
    if (path_) remove_file(*path_);
  }

  // O_EXCL makes the call fail if anything already stands at the path. path_ is set only after the
  // open succeeded, so the destructor never removes a file that this object did not create, yet
  // does remove one that was only partly written.
  Status write(const Path& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return make_error(system_error(path, errno));
    path_ = path;
    // write may take only part of the bytes, so the rest is offered again; a call interrupted by a
    // signal is simply repeated.
    while (!bytes.empty()) {
      ssize_t n = ::write(fd, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        // close may change errno, so the reason for the failed write is kept first.
        int e = errno;
        ::close(fd);
        return make_error(system_error(path, e));
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    // Some file systems report a failed write only at close.
    if (::close(fd) != 0) return make_error(system_error(path, errno));
    return {};
  }
  const std::optional<Path>& path() const { return path_; }

 private:
  std::optional<Path> path_;
};

// The curl process of one hop in `running_requests` for as long as it runs.
class Registration {
 public:
  Registration(rpc::HttpState& state, rpc::Id id, std::shared_ptr<CurlProcess> process)
      : state_(state), id_(id), process_(std::move(process)) {
    state_.running_requests.with([&](auto& running) { running[id_] = process_; });
  }
  // The entry goes only if it still holds this process, so one that another send has since stored
  // under the same id is left alone.
  ~Registration() {
    state_.running_requests.with([&](auto& running) {
      auto it = running.find(id_);
      if (it != running.end() && it->second == process_) running.erase(it);
    });
  }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

 private:
  rpc::HttpState& state_;
  rpc::Id id_;
  std::shared_ptr<CurlProcess> process_;
};

// The id counts as sending from the first step to the answer, so that a cancel reaches only
// a send that runs.
class ActiveSend {
 public:
  ActiveSend(rpc::HttpState& state, rpc::Id id) : state_(state), id_(id) {
    state_.active_requests.with([&](auto& active) { active.insert(id_); });
  }
  // The id must leave the active set before its mark is erased. A cancel sets its mark and then
  // looks at the active set: if it still finds the id there, the erase below comes after the mark
  // and removes it. In the other order, a mark set between the two steps would stay behind.
  ~ActiveSend() {
    state_.active_requests.with([&](auto& active) { active.erase(id_); });
    state_.cancelled_requests.with([&](auto& cancelled) { cancelled.erase(id_); });
  }
  ActiveSend(const ActiveSend&) = delete;
  ActiveSend& operator=(const ActiveSend&) = delete;

 private:
  rpc::HttpState& state_;
  rpc::Id id_;
};

// `last` describes the final hop alone, while total_seconds adds up every hop: 0.2 s for a
// redirect and 0.3 s for its target give 0.5.
struct CurlRun {
  HopResult last;
  double total_seconds = 0;
  std::string url;  // the address of the last hop
  bool redirected = false;
};

// A single invalid byte drops the whole text. The parsers then see empty input, so the user gets
// "curl gave no result" or the message with the exit code.
std::string utf8_or_empty(std::string text) { return text::is_valid_utf8(text) ? text : std::string(); }

// The hops: each one curl run, followed while it answers with a redirect we may follow.
Result<CurlRun> run_curl(rpc::HttpState& state, rpc::Id id, HttpRequest current, const Path& folder,
                         const std::string& tag, const Path& response_file, const SendOptions& options) {
  double total = 0;
  bool redirected = false;
  for (int hop = 0;; ++hop) {
    if (contains(state.cancelled_requests, id)) return kCancelled;
    // Lives for one pass of the loop, so a hop's body file is gone before the next hop writes its
    // own.
    BodyFile body;
    if (current.body) {
      auto path = folder / ("body-" + tag + "-" + std::to_string(hop) + ".tmp");
      if (auto s = body.write(path, *current.body); !s) return s.error();
    }
    // Takes away the body of the redirect before it. A final answer with an empty body makes curl
    // write no file, and the old body would otherwise pass for the answer.
    remove_file(response_file);

    platform::ProcessSpec spec;
    spec.program = options.curl;
    spec.args = curl_arguments(options.connect_timeout);
    spec.stdin_stream = platform::StdStream::Pipe;
    // curl would write the TLS session keys of every request to the file this names.
    spec.env.push_back({"SSLKEYLOGFILE", std::nullopt});
    auto spawned = platform::ChildProcess::spawn(spec);
    if (!spawned) {
      std::string reason = spawned.message();
      // Drops a leading "cannot start ..." from the reason so that the message does not say the
      // same thing twice.
      const std::string prefix = "cannot start " + spec.program + ": ";
      if (reason.starts_with(prefix)) reason.erase(0, prefix.size());
      return make_error("could not run curl: " + reason);
    }
    std::shared_ptr<platform::ChildProcess> child = std::move(spawned).value();
    auto process = std::make_shared<CurlProcess>(child);
    Result<platform::ProcessOutput> output = make_error("could not run curl");
    {
      // The inner block ends the registration as soon as curl's output is collected, so a later
      // cancel finds no finished process to kill.
      Registration registered(state, id, process);
      // A cancel that came between the check above and the registration found nothing to end.
      if (contains(state.cancelled_requests, id)) process->terminate();
      output = platform::collect_output(*child, curl_config(current, body.path(), response_file));
    }
    // Checked before the output and exit status, because a curl killed by a cancel would otherwise
    // be reported as a curl failure.
    if (contains(state.cancelled_requests, id)) return kCancelled;
    if (!output) return output.error();
    const platform::ExitStatus& status = output->status;
    if (!status.success()) {
      // Follows the shell's convention for a process ended by a signal: signal 9 gives 137.
      int code = status.code ? *status.code : 128 + status.signal;
      return make_error(curl_error_text(utf8_or_empty(std::move(output->err)), code));
    }
    auto result = parse_curl_result(utf8_or_empty(std::move(output->out)));
    if (!result) return result.error();
    total += result->time_seconds;
    if (!is_redirect(result->status, result->redirect_url))
      return CurlRun{std::move(result).value(), total, current.url, redirected};
    // Hop 0 is the typed address, so its redirect counts as number 1. With a limit of 10, curl
    // runs at most 11 times before follow_redirect gives up.
    auto next = follow_redirect(current, result->status, result->redirect_url, hop + 1);
    if (!next) return next.error();
    current = std::move(next).value();
    redirected = true;
  }
}

std::uint64_t milliseconds_of(double seconds) {
  double ms = std::round(seconds * 1000.0);
  // Written as a negated comparison so that a NaN gives 0 as well. An ordinary value is rounded:
  // 0.2346 s becomes 235 ms.
  if (!(ms > 0)) return 0;
  if (ms >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(ms);
}

std::uint64_t unix_ms_now() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

}  // namespace

void CurlProcess::terminate() { child_->kill_tree(); }

Json HttpResponse::to_json() const {
  Json j = Json::object();
  j["status"] = status;
  j["contentType"] = content_type;
  j["timeMs"] = time_ms;
  j["size"] = size;
  j["path"] = path;
  j["finalUrl"] = final_url;
  return j;
}

// "-q" has to come first for curl to skip the user's .curlrc. "--globoff" keeps brackets and
// braces in an address literal, which IPv6 hosts need. "-K -" reads the rest from standard input,
// which keeps addresses and header values out of the process list. No option here makes curl
// follow redirects, since run_curl must check each target itself.
std::vector<std::string> curl_arguments(std::chrono::seconds connect_timeout) {
  return {"-q", "-sS", "--globoff", "--compressed", "--connect-timeout", std::to_string(connect_timeout.count()),
          "--proto", "=http,https", "-K", "-", "-w", kCurlResultFormat};
}

std::string curl_config(const HttpRequest& hop, const std::optional<Path>& body_file, const Path& output) {
  std::string config;
  config += "url = " + curl_config_quote(trim_blanks(hop.url)) + "\n";
  config += "request = " + curl_config_quote(hop.method) + "\n";
  for (const auto& h : hop.headers) {
    std::string name(trim_blanks(h.name));
    // For curl, "Name;" sends the header with an empty value, whereas "Name:" would remove the
    // header from the request.
    config += "header = " + curl_config_quote(h.value.empty() ? name + ";" : name + ": " + h.value) + "\n";
  }
  // The "@" makes curl read the body from the file, and data-binary sends it without touching its
  // line breaks.
  if (body_file) config += "data-binary = " + curl_config_quote("@" + body_file->string()) + "\n";
  config += "output = " + curl_config_quote(output.string()) + "\n";
  return config;
}

// stat follows links, so a link to an executable regular file is accepted as well.
std::string curl_program() {
  struct stat st {};
  if (::stat("/usr/bin/curl", &st) == 0 && S_ISREG(st.st_mode) && ::access("/usr/bin/curl", X_OK) == 0)
    return "/usr/bin/curl";
  return "curl";
}

// `id` ties the send to cancel_http_request, and the guard comes first so that a cancel is already
// noticed during the checks. On success the response file stays on disk for the caller; it goes
// when a later send's sweep finds it too old.
Result<HttpResponse> send_http_request(rpc::HttpState& state, rpc::Id id, const HttpRequest& request,
                                       const SendOptions& options) {
  ActiveSend active(state, id);
  if (auto s = validate_method(request.method); !s) return s.error();
  auto url = validate_url(request.url);
  if (!url) return url.error();
  if (auto s = validate_headers(request.headers); !s) return s.error();

  Path temp;
  if (options.temp) {
    temp = *options.temp;
  } else {
    auto own = platform::private_temp_folder();
    if (!own) return own.error();
    temp = std::move(own).value();
  }
  auto folder = response_folder(temp);
  if (!folder) return folder.error();
  sweep_response_folder(*folder, std::chrono::system_clock::now());

  const std::uint64_t n = request_counter.fetch_add(1);
  const std::string stem = std::to_string(unix_ms_now()) + "-" + std::to_string(n);
  const std::string tag = stem + "-" + std::to_string(id);
  const Path part = *folder / ("response-" + tag + ".part");

  HttpRequest first = request;
  // The hops use the trimmed address, which is also what follow_redirect expects as the current
  // one.
  first.url = *url;
  auto run = run_curl(state, id, std::move(first), *folder, tag, part, options);
  if (!run) {
    remove_file(part);
    return run.error();
  }

  Path final_path = part;
  // The tag holds only digits and dashes, so ".part" is the whole extension:
  // "response-1700000000000-0-7.part" becomes "response-1700000000000-0-7.json" for a JSON answer.
  final_path.replace_extension(extension_for(run->last.content_type));
  platform::FileOps& ops = options.ops ? *options.ops : platform::system_file_ops();
  // curl writes no file for an empty body.
  int fd = -1;
  // Creates the file if it is missing and, without O_TRUNC, leaves what curl wrote untouched. The
  // rename and lstat below can then count on a file being there.
  if (int e = ops.open(part.string(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600, fd)) {
    remove_file(part);
    return make_error(system_error(part, e));
  }
  ops.close(fd);
  if (int e = ops.rename(part.string(), final_path.string())) {
    remove_file(part);
    return make_error(system_error(final_path, e));
  }
  struct stat st {};
  if (int e = ops.lstat(final_path.string(), st)) return make_error(system_error(final_path, e));

  HttpResponse response;
  response.status = run->last.status;
  response.content_type = run->last.content_type;
  response.time_ms = milliseconds_of(run->total_seconds);
  // The size of the file after curl has decompressed the body, which can differ from the byte
  // count curl reports for the transfer.
  response.size = static_cast<std::uint64_t>(st.st_size);
  response.path = text::to_valid_utf8(final_path.string());
  // Without a redirect the address goes back just as the caller gave it, blanks around it
  // included.
  response.final_url = run->redirected ? run->url : request.url;
  return response;
}

void cancel_http_request(rpc::HttpState& state, rpc::Id id) {
  // Marked first and taken back when no send of the id runs: a send that is just ending
  // removes the mark itself, so none is left behind to cancel a later send of the id.
  state.cancelled_requests.with([&](auto& cancelled) { cancelled.insert(id); });
  bool active = state.active_requests.with([&](auto& a) { return a.count(id) > 0; });
  if (!active) {
    state.cancelled_requests.with([&](auto& cancelled) { cancelled.erase(id); });
    return;
  }
  // If no curl runs at this moment, the mark alone does the work: run_curl looks at it before each
  // hop and again right after registering a process.
  state.running_requests.with([&](auto& running) {
    auto it = running.find(id);
    if (it != running.end()) it->second->terminate();
  });
}

}  // namespace ombrix::http

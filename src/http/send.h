// One HTTP request per call, sent by the system's curl: every hop's whole configuration goes
// to curl's standard input (no header value or body ever stands on a command line), the body
// goes straight to a file, and redirects are followed here under our own rules. A send can
// be cancelled at any moment through `HttpState`; whatever happens, a hop's request-body
// file is removed before the send answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "http/request.h"
#include "platform/file_ops.h"
#include "rpc/app_state.h"

namespace ombrix::platform {
class ChildProcess;
}

namespace ombrix::http {

// The curl process a send waits for, as `http_cancel` reaches it.
class CurlProcess {
 public:
  explicit CurlProcess(std::shared_ptr<platform::ChildProcess> child) : child_(std::move(child)) {}
  // Ends curl at once; a curl that has already ended is passed over.
  void terminate();

 private:
  std::shared_ptr<platform::ChildProcess> child_;
};

struct HttpResponse {
  std::uint16_t status = 0;
  std::string content_type;
  std::uint64_t time_ms = 0;
  std::uint64_t size = 0;  // the response file's length
  std::string path;
  std::string final_url;

  Json to_json() const;
};

// The curl program: /usr/bin/curl when it is an executable file, else "curl" on PATH.
std::string curl_program();

struct SendOptions {
  // The private temporary folder that holds the response folder; none: the user's own.
  std::optional<std::filesystem::path> temp;
  std::string curl = curl_program();
  std::chrono::seconds connect_timeout{30};
  // Where the answer's file is created, renamed into place and measured; the system's when
  // not given.
  platform::FileOps* ops = nullptr;
};

// curl's arguments, in order; the configuration comes on standard input ("-K -").
std::vector<std::string> curl_arguments(std::chrono::seconds connect_timeout);

// The configuration of one hop: address, method, headers, body file and output file.
std::string curl_config(const HttpRequest& hop, const std::optional<std::filesystem::path>& body_file,
                        const std::filesystem::path& output);

// The whole send: validation, the sweep, the hops, the response file. Fails with the user's
// text, "cancelled" when `http_cancel` asked for it.
Result<HttpResponse> send_http_request(rpc::HttpState& state, rpc::Id id, const HttpRequest& request,
                                       const SendOptions& options);

// Cancels the send of `id` when one is running; anything else is passed over.
void cancel_http_request(rpc::HttpState& state, rpc::Id id);

}  // namespace ombrix::http

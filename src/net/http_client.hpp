// HTTP client on one I/O thread: a libcurl multi handle drives every request, so many
// requests can be in flight without a thread each. Each request gets a fresh connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/url.hpp"

namespace quorivo::net {

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string method;  // sent as written; "HEAD" sends no body and reads none
  // An http or https URL, sent as its serialisation (the URL that was checked is the URL that goes
  // out); its user name and password go as Basic authorization unless the headers hold one.
  Url url;
  // Sent in order, duplicates kept; an empty value is sent empty. Content-Length,
  // Transfer-Encoding and Expect are refused: the client frames the body itself.
  std::vector<HttpHeader> headers;
  std::optional<std::string> body;  // sent with its Content-Length when present (even when empty)
};

struct HttpResponse {
  long status = 0;
  std::vector<HttpHeader> headers;  // the final reply's lines: raw bytes, in order, duplicates kept
  std::string body;                 // raw bytes, no content coding undone
};

struct HttpOptions {
  // A PEM file of CA certificates trusted in addition to the system store; empty = system only.
  std::string extra_ca_file;
  // 0 = no limit; otherwise the request ends with Kind::TooLarge as soon as the reply's body
  // passes this many bytes, or at once when its Content-Length says it will.
  std::size_t max_body_bytes = 0;
  // When set, gives the limit in place of max_body_bytes (0 = none) from the reply so far: called
  // on the I/O thread once the final reply's headers are in (body empty) and before each piece of
  // its body is kept, so a limit may follow the reply's content type or first bytes.
  std::function<std::size_t(const HttpResponse& so_far)> body_limit;
};

struct HttpError {
  // Connect/Tls/Send: no reply was received. Body: the reply's status and headers arrived but
  // its body could not be read whole. Other: the request could not be set up.
  enum class Kind { Connect, Tls, Send, Body, TooLarge, Cancelled, Other } kind;
  std::string message;  // one line, for people; never holds the URL's password
  // TooLarge only: the reply's Content-Length when that is what passed the limit.
  std::optional<std::uint64_t> declared_length;
};

using HttpResult = std::expected<HttpResponse, HttpError>;

class HttpClient {
 public:
  // The process-wide client; its I/O thread starts on first use and runs until shutdown().
  static HttpClient& instance();

  // For the application's end: every request in flight or queued ends with Kind::Cancelled (its
  // on_done runs), then the I/O thread is joined. From then on a request is answered Cancelled at
  // once, on the caller's thread, and nothing here touches libcurl or OpenSSL again. Returns once
  // the thread has ended; does nothing when the client never started.
  static void shutdown();

  // Empty when the client can take requests; otherwise why it cannot (libcurl failed to start).
  std::optional<std::string> start_error() const;

  // Queues the request and returns its id at once. on_done runs exactly once, on the I/O thread,
  // so it must hand heavy work elsewhere.
  std::uint64_t send(HttpRequest request, HttpOptions options, std::function<void(HttpResult)> on_done);

  // An id for a request that is about to be sent: a caller that must be able to cancel from the
  // moment it decides to send takes the id first, publishes it, then sends under it. A cancel of
  // a reserved id ends the request as soon as it is sent, before it opens a connection.
  std::uint64_t reserve();
  void send(std::uint64_t reserved_id, HttpRequest request, HttpOptions options,
            std::function<void(HttpResult)> on_done);

  // Ends a request in flight or reserved; its on_done gets Kind::Cancelled. Unknown or finished
  // ids are ignored.
  void cancel(std::uint64_t id);

  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  struct Impl;

 private:
  HttpClient();
  ~HttpClient();
  std::unique_ptr<Impl> impl_;
};

// The URL's serialisation without its user name and password (for messages).
std::string url_without_credentials(const Url& url);

}  // namespace quorivo::net

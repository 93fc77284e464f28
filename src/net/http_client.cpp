// One I/O thread drives a libcurl multi handle; requests arrive through a locked queue and a
// wakeup, and answers leave through each request's callback on that thread.
#include "net/http_client.hpp"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <variant>

#include "net/diagnostics.hpp"
#include "text/ascii.hpp"
#include "text/percent.hpp"

namespace quorivo::net {

namespace {

bool has_header(const std::vector<HttpHeader>& headers, std::string_view name) {
  for (const auto& h : headers) {
    if (text::iequals(h.name, name)) return true;
  }
  return false;
}

bool is_blank_value(std::string_view v) {
  for (char c : v) {
    if (c != ' ' && c != '\t') return false;
  }
  return true;
}

std::string trim_ows(std::string_view v) {
  std::size_t b = 0, e = v.size();
  while (b < e && (v[b] == ' ' || v[b] == '\t')) ++b;
  while (e > b && (v[e - 1] == ' ' || v[e - 1] == '\t')) --e;
  return std::string(v.substr(b, e - b));
}

}  // namespace

std::string url_without_credentials(const Url& url) {
  Url bare = url;
  bare.username.clear();
  bare.password.clear();
  return bare.href();
}

namespace {

struct Transfer {
  std::uint64_t id = 0;
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  CURLU* target = nullptr;  // the URL as libcurl holds it, compared with the request's before sending
  HttpRequest request;
  HttpOptions options;
  std::function<void(HttpResult)> on_done;
  HttpResponse response;
  bool in_final_headers = false;  // inside the header block of a final (non-1xx) reply
  bool headers_done = false;      // the final reply's header block is complete
  long final_status = 0;
  std::optional<std::uint64_t> declared_length;  // the final reply's Content-Length, when it has a body
  bool too_large = false;
  bool too_large_declared = false;  // refused on its Content-Length, before the body passed the limit
  std::size_t limit_passed = 0;
  bool limit_failed = false;  // the caller's limit function threw
  std::string store_error;
  char errbuf[CURL_ERROR_SIZE] = {};

  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    if (header_list) curl_slist_free_all(header_list);
    if (target) curl_url_cleanup(target);
  }
};

// The body length a final reply announces: one Content-Length value (repeated lines must agree),
// and no Transfer-Encoding, which would make it meaningless.
std::optional<std::uint64_t> declared_body_length(const std::vector<HttpHeader>& headers) {
  std::optional<std::uint64_t> length;
  for (const auto& h : headers) {
    if (text::iequals(h.name, "transfer-encoding")) return std::nullopt;
    if (!text::iequals(h.name, "content-length")) continue;
    if (h.value.empty() || h.value.size() > 19 || h.value.find_first_not_of("0123456789") != std::string::npos) {
      return std::nullopt;
    }
    const std::uint64_t value = std::stoull(h.value);
    if (length && *length != value) return std::nullopt;
    length = value;
  }
  return length;
}

// The body limit for the reply so far; 0 = none.
std::size_t current_limit(Transfer* t) {
  if (!t->options.body_limit) return t->options.max_body_bytes;
  try {
    return t->options.body_limit(t->response);
  } catch (...) {
    // Nothing may unwind through libcurl: the request fails instead.
    report_error("HTTP client: a body limit callback threw", current_exception_text());
    t->limit_failed = true;
    return 1;
  }
}

// True when the body is certain to pass the limit; then the transfer is to stop.
bool past_limit(Transfer* t) {
  const std::size_t limit = current_limit(t);
  if (t->limit_failed) return true;
  if (limit == 0) return false;
  if (t->declared_length && *t->declared_length > limit) {
    t->too_large = t->too_large_declared = true;
  } else if (t->response.body.size() > limit) {
    t->too_large = true;
  }
  t->limit_passed = limit;
  return t->too_large;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  if (t->headers_done) return n;  // trailers are not part of the reply's header lines
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // A new status line: an earlier block was an interim (1xx) reply.
    t->response.headers.clear();
    auto sp = line.find(' ');
    long code = 0;
    if (sp != std::string_view::npos) {
      for (std::size_t i = sp + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        code = code * 10 + (line[i] - '0');
      }
    }
    t->in_final_headers = code >= 200 || code == 0;
    t->final_status = code;
    return n;
  }
  if (line.empty()) {
    if (t->in_final_headers) {
      t->headers_done = true;
      const bool has_body = t->request.method != "HEAD" && t->final_status != 204 && t->final_status != 304;
      if (has_body) t->declared_length = declared_body_length(t->response.headers);
      if (has_body && past_limit(t)) return 0;  // makes libcurl stop with a write error
    }
    return n;
  }
  if ((line.front() == ' ' || line.front() == '\t') && !t->response.headers.empty()) {
    // Obsolete line folding: the line continues the previous value.
    auto& prev = t->response.headers.back().value;
    std::string more = trim_ows(line);
    if (!more.empty()) prev += (prev.empty() ? "" : " ") + more;
    return n;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  t->response.headers.push_back(HttpHeader{std::string(line.substr(0, colon)), trim_ows(line.substr(colon + 1))});
  return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  // Checked with the new piece in, so a limit may look at the body's first bytes; at most one
  // piece is held past the limit.
  t->response.body.append(data, n);
  if (past_limit(t)) return 0;  // makes libcurl stop with a write error
  return n;
}

// Verification stores built once and shared by every connection (stores are reference counted):
// the system store alone, and one per extra PEM file version with the system store in it.
class ExtraStores {
 public:
  ExtraStores() {
    // The system certificates libcurl would have used on its own.
    if (CURL* probe = curl_easy_init()) {
      char* file = nullptr;
      char* dir = nullptr;
      curl_easy_getinfo(probe, CURLINFO_CAINFO, &file);
      curl_easy_getinfo(probe, CURLINFO_CAPATH, &dir);
      if (file) system_ca_file_ = file;
      if (dir) system_ca_path_ = dir;
      curl_easy_cleanup(probe);
    }
  }
  ~ExtraStores() {
    for (auto& [path, e] : stores_) X509_STORE_free(e.store);
  }

  // The store for one extra CA file, or the system store alone for an empty path.
  std::expected<X509_STORE*, std::string> get(const std::string& path) {
    struct stat st{};
    if (!path.empty() && ::stat(path.c_str(), &st) != 0) {
      return std::unexpected("cannot read CA file " + path);
    }
    auto it = stores_.find(path);
    if (it != stores_.end() && it->second.mtime == st.st_mtim.tv_sec && it->second.mtime_ns == st.st_mtim.tv_nsec &&
        it->second.size == st.st_size) {
      return it->second.store;
    }
    auto built = build(path);
    if (!built) return std::unexpected(built.error());
    if (it != stores_.end()) {
      X509_STORE_free(it->second.store);
      stores_.erase(it);
    }
    stores_.emplace(path, Entry{*built, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_size});
    return *built;
  }

 private:
  struct Entry {
    X509_STORE* store;
    time_t mtime;
    long mtime_ns;
    off_t size;
  };

  std::expected<X509_STORE*, std::string> build(const std::string& path) {
    X509_STORE* store = X509_STORE_new();
    if (!store) return std::unexpected("out of memory");
    bool system_loaded = false;
    if (!system_ca_file_.empty()) system_loaded |= X509_STORE_load_file(store, system_ca_file_.c_str()) == 1;
    if (!system_ca_path_.empty()) system_loaded |= X509_STORE_load_path(store, system_ca_path_.c_str()) == 1;
    if (!system_loaded) X509_STORE_set_default_paths(store);
    ERR_clear_error();
    // libcurl's own default for OpenSSL: a trusted intermediate may end the chain.
    X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
    if (path.empty()) return store;

    BIO* bio = BIO_new_file(path.c_str(), "r");
    if (!bio) {
      X509_STORE_free(store);
      return std::unexpected("cannot read CA file " + path);
    }
    int added = 0;
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
      if (X509_STORE_add_cert(store, cert) == 1) ++added;
      X509_free(cert);
    }
    BIO_free(bio);
    ERR_clear_error();
    if (added == 0) {
      X509_STORE_free(store);
      return std::unexpected("no certificate in CA file " + path);
    }
    return store;
  }

  std::string system_ca_file_;
  std::string system_ca_path_;
  std::map<std::string, Entry> stores_;
};

}  // namespace

struct HttpClient::Impl {
  struct Add {
    Transfer* transfer;
  };
  struct Fail {
    Transfer* transfer;
    HttpError error;
  };
  struct Cancel {
    std::uint64_t id;
  };
  using Command = std::variant<Add, Fail, Cancel>;

  CURLM* multi = nullptr;
  std::optional<std::string> start_error;
  bool closing = false;  // under mutex: shutdown has begun; nothing more is queued
  std::atomic<std::uint64_t> next_id{1};
  std::mutex mutex;
  std::deque<Command> queue;
  // Ids reserved and not sent yet; the value says whether a cancel came for it meanwhile.
  std::unordered_map<std::uint64_t, bool> reserved;     // under mutex
  std::unordered_map<std::uint64_t, Transfer*> active;  // I/O thread only
  ExtraStores stores;                                   // I/O thread only
  std::thread io;

  void post(Command c) {
    {
      std::lock_guard lock(mutex);
      if (closing) return;  // the I/O thread ends every transfer itself
      queue.push_back(std::move(c));
    }
    curl_multi_wakeup(multi);
  }

  static HttpError closing_error() { return HttpError{HttpError::Kind::Cancelled, "the application is closing"}; }

  static void deliver(Transfer* t, HttpResult result) {
    auto done = std::move(t->on_done);
    delete t;
    if (!done) return;
    try {
      done(std::move(result));
    } catch (...) {
      // A failing callback must not take the I/O thread down with it, nor go unnoticed.
      report_error("HTTP client: a completion callback threw", current_exception_text());
    }
  }

  static HttpError::Kind kind_of(CURLcode rc) {
    switch (rc) {
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_RESOLVE_PROXY:
      case CURLE_COULDNT_CONNECT:
      case CURLE_OPERATION_TIMEDOUT:
        return HttpError::Kind::Connect;
      case CURLE_SSL_CONNECT_ERROR:
      case CURLE_PEER_FAILED_VERIFICATION:
      case CURLE_SSL_CERTPROBLEM:
      case CURLE_SSL_CIPHER:
      case CURLE_SSL_CACERT_BADFILE:
      case CURLE_SSL_ENGINE_NOTFOUND:
      case CURLE_SSL_ENGINE_SETFAILED:
      case CURLE_SSL_ENGINE_INITFAILED:
      case CURLE_SSL_ISSUER_ERROR:
      case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      case CURLE_SSL_INVALIDCERTSTATUS:
      case CURLE_SSL_CRL_BADFILE:
      case CURLE_SSL_SHUTDOWN_FAILED:
      case CURLE_USE_SSL_FAILED:
        return HttpError::Kind::Tls;
      case CURLE_URL_MALFORMAT:
      case CURLE_UNSUPPORTED_PROTOCOL:
      case CURLE_BAD_FUNCTION_ARGUMENT:
      case CURLE_OUT_OF_MEMORY:
      case CURLE_FAILED_INIT:
        return HttpError::Kind::Other;
      default:
        return HttpError::Kind::Send;
    }
  }

  void finish(Transfer* t, CURLcode rc) {
    active.erase(t->id);
    curl_multi_remove_handle(multi, t->easy);
    if (rc == CURLE_OK) {
      long status = 0;
      curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
      t->response.status = status;
      HttpResponse response = std::move(t->response);
      deliver(t, std::move(response));
      return;
    }
    HttpError error{kind_of(rc), curl_easy_strerror(rc)};
    if (t->limit_failed) {
      error.kind = HttpError::Kind::Other;
      error.message = "the body limit could not be settled";
    } else if (t->too_large_declared) {
      error.kind = HttpError::Kind::TooLarge;
      error.declared_length = t->declared_length;
      error.message = "response body of " + std::to_string(*t->declared_length) +
                      " bytes announced, over the limit of " + std::to_string(t->limit_passed) + " bytes";
    } else if (t->too_large) {
      error.kind = HttpError::Kind::TooLarge;
      error.message = "response body larger than " + std::to_string(t->limit_passed) + " bytes";
    } else if (!t->store_error.empty()) {
      error.kind = HttpError::Kind::Tls;
      error.message += ": " + t->store_error;
    } else {
      if (t->headers_done) error.kind = HttpError::Kind::Body;
      if (t->errbuf[0] != '\0') error.message += std::string(": ") + t->errbuf;
    }
    deliver(t, std::unexpected(std::move(error)));
  }

  void drain() {
    std::deque<Command> batch;
    {
      std::lock_guard lock(mutex);
      batch.swap(queue);
    }
    for (auto& c : batch) {
      if (auto* add = std::get_if<Add>(&c)) {
        Transfer* t = add->transfer;
        if (curl_multi_add_handle(multi, t->easy) != CURLM_OK) {
          deliver(t, std::unexpected(HttpError{HttpError::Kind::Other, "cannot start request"}));
          continue;
        }
        active.emplace(t->id, t);
      } else if (auto* fail = std::get_if<Fail>(&c)) {
        deliver(fail->transfer, std::unexpected(std::move(fail->error)));
      } else if (auto* cancel = std::get_if<Cancel>(&c)) {
        auto it = active.find(cancel->id);
        if (it == active.end()) continue;
        Transfer* t = it->second;
        active.erase(it);
        curl_multi_remove_handle(multi, t->easy);
        deliver(t, std::unexpected(HttpError{HttpError::Kind::Cancelled, "request cancelled"}));
      }
    }
  }

  // Ends every transfer, queued or in flight, with a cancellation; on the I/O thread, as it stops.
  void cancel_all() {
    std::deque<Command> batch;
    {
      std::lock_guard lock(mutex);
      batch.swap(queue);
    }
    for (auto& c : batch) {
      if (auto* add = std::get_if<Add>(&c)) {
        deliver(add->transfer, std::unexpected(closing_error()));
      } else if (auto* fail = std::get_if<Fail>(&c)) {
        deliver(fail->transfer, std::unexpected(std::move(fail->error)));
      }
    }
    while (!active.empty()) {
      Transfer* t = active.begin()->second;
      active.erase(active.begin());
      curl_multi_remove_handle(multi, t->easy);
      deliver(t, std::unexpected(closing_error()));
    }
  }

  bool is_closing() {
    std::lock_guard lock(mutex);
    return closing;
  }

  void run() {
    for (;;) {
      if (is_closing()) {
        cancel_all();
        return;
      }
      drain();
      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
        if (t) finish(t, msg->data.result);
      }
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
  }

  static CURLcode on_ssl_ctx(CURL*, void* ssl_ctx, void* user) {
    auto* t = static_cast<Transfer*>(user);
    Impl& impl = *HttpClient::instance().impl_;
    auto store = impl.stores.get(t->options.extra_ca_file);
    if (!store) {
      t->store_error = store.error();
      return CURLE_SSL_CACERT_BADFILE;
    }
    // Only the verification store is ours: libcurl sets up (and may share through its CA cache)
    // the context's main store after this callback, and would overwrite or fill a store put there.
    if (SSL_CTX_set1_verify_cert_store(static_cast<SSL_CTX*>(ssl_ctx), *store) != 1) {
      t->store_error = "cannot set the certificate store";
      return CURLE_SSL_CERTPROBLEM;
    }
    return CURLE_OK;
  }

  // Hands libcurl the request's URL as parsed, never a text for it to read its own way: the
  // serialisation without user information or fragment, read back by libcurl's own parser and
  // compared part by part, so the host and path that were checked are the ones the request goes to.
  // User name and password go through their own options.
  static std::optional<std::string> set_target(Transfer* t) {
    const Url& url = t->request.url;
    if ((url.scheme != "http" && url.scheme != "https") || !url.host || url.host->empty()) {
      return "only http and https URLs with a host can be sent";
    }
    Url bare = url;
    bare.username.clear();
    bare.password.clear();
    bare.fragment.reset();
    const std::string text = bare.href();
    t->target = curl_url();
    if (!t->target) return "cannot set up request";
    if (curl_url_set(t->target, CURLUPART_URL, text.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) {
      return "libcurl cannot read the URL " + text;
    }
    auto part = [&](CURLUPart which) -> std::optional<std::string> {
      char* value = nullptr;
      if (curl_url_get(t->target, which, &value, 0) != CURLUE_OK || !value) return std::nullopt;
      std::string out(value);
      curl_free(value);
      return out;
    };
    const bool same = part(CURLUPART_SCHEME) == url.scheme && part(CURLUPART_HOST) == url.host &&
                      part(CURLUPART_PORT) == (url.port ? std::optional(std::to_string(*url.port)) : std::nullopt) &&
                      part(CURLUPART_PATH) == url.pathname() && part(CURLUPART_QUERY) == url.query &&
                      !part(CURLUPART_USER) && !part(CURLUPART_PASSWORD) && !part(CURLUPART_OPTIONS) &&
                      !part(CURLUPART_ZONEID);
    if (!same) return "libcurl reads the URL " + text + " differently";
    return std::nullopt;
  }

  // Builds the easy handle; an error text when libcurl refuses a setting.
  std::optional<std::string> prepare(Transfer* t) {
    t->easy = curl_easy_init();
    if (!t->easy) return "cannot create a transfer";
    CURL* e = t->easy;
    const HttpRequest& r = t->request;
    bool ok = true;
    auto set = [&](CURLoption opt, auto value) { ok = ok && curl_easy_setopt(e, opt, value) == CURLE_OK; };

    if (auto err = set_target(t)) return err;
    set(CURLOPT_CURLU, t->target);
    set(CURLOPT_PRIVATE, static_cast<void*>(t));
    set(CURLOPT_ERRORBUFFER, t->errbuf);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_PATH_AS_IS, 1L);
    set(CURLOPT_FORBID_REUSE, 1L);
    set(CURLOPT_FRESH_CONNECT, 1L);
    set(CURLOPT_SSL_SESSIONID_CACHE, 0L);
    set(CURLOPT_DNS_CACHE_TIMEOUT, 0L);
    set(CURLOPT_PROXY, "");
    set(CURLOPT_NOPROXY, "*");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(INT_MAX));  // libcurl has no "never"
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
    set(CURLOPT_HEADERFUNCTION, &on_header);
    set(CURLOPT_HEADERDATA, static_cast<void*>(t));
    set(CURLOPT_WRITEFUNCTION, &on_body);
    set(CURLOPT_WRITEDATA, static_cast<void*>(t));
    // Peers are verified against on_ssl_ctx's shared store. libcurl loads no certificates of its
    // own: it would parse the whole system bundle for every connection.
    set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    set(CURLOPT_SSL_CTX_FUNCTION, &on_ssl_ctx);
    set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(t));

    if (r.method == "HEAD") {
      set(CURLOPT_NOBODY, 1L);
    } else if (r.method == "GET" && !r.body) {
      set(CURLOPT_HTTPGET, 1L);
    } else {
      set(CURLOPT_CUSTOMREQUEST, r.method.c_str());
    }
    if (r.body && r.method != "HEAD") {
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body->size()));
      set(CURLOPT_POSTFIELDS, r.body->data());
    }

    auto append = [&](const std::string& line) {
      curl_slist* next = curl_slist_append(t->header_list, line.c_str());
      if (!next) {
        ok = false;
        return;
      }
      t->header_list = next;
    };
    for (const auto& h : r.headers) {
      // libcurl would take these as its framing instead of the body's real length.
      for (std::string_view framing : {"content-length", "transfer-encoding", "expect"}) {
        if (text::iequals(h.name, framing)) return "the header " + h.name + " is written by the client itself";
      }
      // "Name;" is libcurl's way to send a header with an empty value ("Name:" would remove it).
      append(is_blank_value(h.value) ? h.name + ";" : h.name + ": " + h.value);
    }
    if (!has_header(r.headers, "accept")) append("accept: */*");
    // Credentials of the URL as Basic authorization, unless the caller sends its own.
    const std::string user = text::percent_decode(r.url.username);
    const std::string pass = text::percent_decode(r.url.password);
    if ((!user.empty() || !pass.empty()) && !has_header(r.headers, "authorization")) {
      if (user.find('\0') != std::string::npos || pass.find('\0') != std::string::npos) {
        return "the URL's user name or password holds a NUL character";
      }
      set(CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
      set(CURLOPT_USERNAME, user.c_str());
      set(CURLOPT_PASSWORD, pass.c_str());
    }
    if (r.body && r.method != "HEAD") {
      // Keep libcurl's form content type and its 100-continue wait out of the request.
      if (!has_header(r.headers, "content-type")) append("Content-Type:");
      append("Expect:");
    }
    set(CURLOPT_HTTPHEADER, t->header_list);
    if (!ok) return "cannot set up request";
    return std::nullopt;
  }
};

namespace {

// The process-wide client's life: made on first use, ended once by shutdown().
std::mutex& lifecycle_mutex() {
  static std::mutex m;
  return m;
}
bool& shut_down() {
  static bool done = false;
  return done;
}
HttpClient*& started() {
  static HttpClient* client = nullptr;
  return client;
}

}  // namespace

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {
  std::lock_guard lock(lifecycle_mutex());
  if (shut_down()) {
    impl_->start_error = "the application is closing";
    return;
  }
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    impl_->start_error = "libcurl failed to initialise";
    return;
  }
  impl_->multi = curl_multi_init();
  if (!impl_->multi) {
    impl_->start_error = "libcurl failed to create its multi handle";
    return;
  }
  try {
    impl_->io = std::thread([impl = impl_.get()] { impl->run(); });
    started() = this;
  } catch (const std::exception& e) {
    impl_->start_error = std::string("cannot start the I/O thread: ") + e.what();
  }
}

HttpClient::~HttpClient() = default;

HttpClient& HttpClient::instance() {
  // Never destroyed: shutdown() joins the I/O thread, and the object outlives every caller.
  static HttpClient* client = new HttpClient();
  return *client;
}

void HttpClient::shutdown() {
  HttpClient* client = nullptr;
  {
    // A client made from now on never starts its thread.
    std::lock_guard lock(lifecycle_mutex());
    if (shut_down()) return;
    shut_down() = true;
    client = started();
  }
  if (!client) return;
  Impl& impl = *client->impl_;
  {
    std::lock_guard lock(impl.mutex);
    impl.closing = true;
  }
  curl_multi_wakeup(impl.multi);
  impl.io.join();
}

std::optional<std::string> HttpClient::start_error() const { return impl_->start_error; }

std::uint64_t HttpClient::send(HttpRequest request, HttpOptions options, std::function<void(HttpResult)> on_done) {
  const std::uint64_t id = reserve();
  send(id, std::move(request), std::move(options), std::move(on_done));
  return id;
}

std::uint64_t HttpClient::reserve() {
  const std::uint64_t id = impl_->next_id.fetch_add(1);
  std::lock_guard lock(impl_->mutex);
  impl_->reserved.emplace(id, false);
  return id;
}

void HttpClient::send(std::uint64_t reserved_id, HttpRequest request, HttpOptions options,
                      std::function<void(HttpResult)> on_done) {
  auto* t = new Transfer();
  t->id = reserved_id;
  t->request = std::move(request);
  t->options = std::move(options);
  t->on_done = std::move(on_done);
  if (impl_->start_error) {
    {
      std::lock_guard lock(impl_->mutex);
      impl_->reserved.erase(reserved_id);
    }
    // No I/O thread to deliver on: answer here.
    Impl::deliver(t, std::unexpected(HttpError{HttpError::Kind::Other, *impl_->start_error}));
    return;
  }
  {
    std::unique_lock lock(impl_->mutex);
    if (impl_->closing) {
      impl_->reserved.erase(reserved_id);
      lock.unlock();
      Impl::deliver(t, std::unexpected(Impl::closing_error()));
      return;
    }
  }
  std::optional<std::string> err = impl_->prepare(t);
  {
    // The id leaves the reserved ones in the same step that queues the transfer, so a cancel
    // either finds it reserved or is queued after it.
    std::unique_lock lock(impl_->mutex);
    bool cancelled = false;
    if (auto it = impl_->reserved.find(reserved_id); it != impl_->reserved.end()) {
      cancelled = it->second;
      impl_->reserved.erase(it);
    }
    if (impl_->closing) {
      // Shutdown began while this request was being set up: the I/O thread may be gone.
      lock.unlock();
      Impl::deliver(t, std::unexpected(Impl::closing_error()));
      return;
    }
    if (cancelled) {
      impl_->queue.push_back(Impl::Fail{t, HttpError{HttpError::Kind::Cancelled, "request cancelled"}});
    } else if (err) {
      impl_->queue.push_back(Impl::Fail{t, HttpError{HttpError::Kind::Other, *err}});
    } else {
      impl_->queue.push_back(Impl::Add{t});
    }
  }
  curl_multi_wakeup(impl_->multi);
}

void HttpClient::cancel(std::uint64_t id) {
  {
    std::lock_guard lock(impl_->mutex);
    if (auto it = impl_->reserved.find(id); it != impl_->reserved.end()) {
      it->second = true;  // ended as soon as it is sent
      return;
    }
  }
  if (impl_->start_error) return;
  impl_->post(Impl::Cancel{id});
}

}  // namespace quorivo::net

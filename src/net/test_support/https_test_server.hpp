// Test fixture: a certificate authority made at test time and an HTTPS/1.1 server on loopback
// that answers each connection with raw bytes chosen by the test. Header-only so that every
// module's tests (and benchmarks) can use it without a library of test code.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "text/ascii.hpp"

namespace quorivo::net::testing {

// A fresh CA and a server certificate it signed, for "localhost", 127.0.0.1 and ::1. The CA's
// PEM file lives in a private temporary folder removed with the object.
class TestCertificates {
 public:
  TestCertificates() {
    char tmpl[] = "/tmp/quorivo-test-ca-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    ca_key_ = EVP_EC_gen("P-256");
    server_key_ = EVP_EC_gen("P-256");
    if (!ca_key_ || !server_key_) throw std::runtime_error("key generation failed");
    ca_cert_ = make_cert(ca_key_, nullptr, ca_key_, "Quorivo Test CA", true);
    server_cert_ = make_cert(server_key_, ca_cert_, ca_key_, "localhost", false);
    ca_file_ = (dir_ / "ca.pem").string();
    write_pem(ca_file_, ca_cert_);
  }
  ~TestCertificates() {
    X509_free(ca_cert_);
    X509_free(server_cert_);
    EVP_PKEY_free(ca_key_);
    EVP_PKEY_free(server_key_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

  const std::string& ca_file() const { return ca_file_; }
  X509* server_cert() const { return server_cert_; }
  EVP_PKEY* server_key() const { return server_key_; }

 private:
  static void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("bad certificate extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }

  static X509* make_cert(EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key, const char* cn, bool ca) {
    static std::atomic<long> serial{1};
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial.fetch_add(1) + (long)time(nullptr));
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    if (ca) {
      add_ext(cert, issuer, NID_basic_constraints, "critical,CA:TRUE");
      add_ext(cert, issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
      add_ext(cert, issuer, NID_subject_key_identifier, "hash");
    } else {
      add_ext(cert, issuer, NID_basic_constraints, "critical,CA:FALSE");
      add_ext(cert, issuer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
      add_ext(cert, issuer, NID_ext_key_usage, "serverAuth");
      add_ext(cert, issuer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");
      add_ext(cert, issuer, NID_authority_key_identifier, "keyid:always");
    }
    if (X509_sign(cert, issuer_key, EVP_sha256()) == 0) throw std::runtime_error("signing failed");
    return cert;
  }

  static void write_pem(const std::string& path, X509* cert) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) throw std::runtime_error("cannot write " + path);
    PEM_write_X509(f, cert);
    std::fclose(f);
  }

  std::filesystem::path dir_;
  std::string ca_file_;
  EVP_PKEY* ca_key_ = nullptr;
  EVP_PKEY* server_key_ = nullptr;
  X509* ca_cert_ = nullptr;
  X509* server_cert_ = nullptr;
};

struct ReceivedRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // as received, in order
  std::string body;

  std::vector<std::string> values(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& [n, v] : headers) {
      if (text::iequals(n, name)) out.push_back(v);
    }
    return out;
  }
  std::optional<std::string> value(std::string_view name) const {
    auto all = values(name);
    if (all.empty()) return std::nullopt;
    return all.front();
  }
};

// A whole reply: status line, header lines as given (raw bytes), and the body with its
// Content-Length unless the headers already carry one or `content_length` is false.
inline std::string raw_reply(int status, const std::vector<std::pair<std::string, std::string>>& headers,
                             const std::string& body, bool content_length = true) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " Status\r\n";
  bool has_length = false;
  for (const auto& [n, v] : headers) {
    out.append(n).append(": ").append(v).append("\r\n");
    has_length = has_length || text::iequals(n, "content-length");
  }
  if (content_length && !has_length) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  return out + body;
}

// Answers every connection on its own thread: reads one request, asks the handler for the raw
// reply bytes, writes them and closes. Handlers may block (barriers) since each connection has
// its own thread.
class HttpsTestServer {
 public:
  using Handler = std::function<std::string(const ReceivedRequest&)>;
  // Writes the reply in pieces for as long as it likes; `write` says false once the client is
  // gone or the server is stopping.
  using Write = std::function<bool(std::string_view)>;
  using Streamer = std::function<void(const ReceivedRequest&, const Write& write)>;

  HttpsTestServer(const TestCertificates& certs, Handler handler, const std::string& address = "127.0.0.1")
      : handler_(std::move(handler)) {
    listen_on(certs, address);
  }
  HttpsTestServer(const TestCertificates& certs, Streamer streamer) : streamer_(std::move(streamer)) {
    listen_on(certs, "127.0.0.1");
  }

  ~HttpsTestServer() {
    stopping_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    acceptor_.join();
    ::close(listen_fd_);
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(connections_);
      // Unblocks a streamer's write to a client that stopped reading.
      for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : threads) t.join();
    SSL_CTX_free(ctx_);
  }
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  // After its reply, each connection goes on reading until the client closes it, so
  // raw_connections() holds every byte the client sent, whatever the request's own framing said.
  void read_until_client_closes() { read_until_close_ = true; }
  // The bytes each finished connection received, in the order the connections finished.
  std::vector<std::string> raw_connections() const {
    std::lock_guard lock(mutex_);
    return raw_;
  }

  std::uint16_t port() const { return port_; }
  // "https://localhost:<port>"
  std::string origin(std::string_view host = "localhost") const {
    return "https://" + std::string(host) + ":" + std::to_string(port_);
  }
  std::vector<ReceivedRequest> received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  std::size_t connection_count() const { return accepted_.load(); }

 private:
  void listen_on(const TestCertificates& certs, const std::string& address) {
    std::signal(SIGPIPE, SIG_IGN);  // a client that hangs up must not end the test process
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (!ctx_ || SSL_CTX_use_certificate(ctx_, certs.server_cert()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx_, certs.server_key()) != 1) {
      throw std::runtime_error("server TLS setup failed");
    }
    if (address.find(':') != std::string::npos) {
      listen_fd_ = ::socket(AF_INET6, SOCK_STREAM, 0);
      sockaddr_in6 addr{};
      addr.sin6_family = AF_INET6;
      inet_pton(AF_INET6, address.c_str(), &addr.sin6_addr);
      bind_and_listen(reinterpret_cast<sockaddr*>(&addr), sizeof addr);
      socklen_t len = sizeof addr;
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
      port_ = ntohs(addr.sin6_port);
    } else {
      listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
      bind_and_listen(reinterpret_cast<sockaddr*>(&addr), sizeof addr);
      socklen_t len = sizeof addr;
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
      port_ = ntohs(addr.sin_port);
    }
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  void bind_and_listen(sockaddr* addr, socklen_t len) {
    if (listen_fd_ < 0 || ::bind(listen_fd_, addr, len) != 0 || ::listen(listen_fd_, 512) != 0) {
      throw std::runtime_error("cannot listen on loopback");
    }
  }

  void accept_loop() {
    for (;;) {
      int fd = ::accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) {
        if (stopping_) return;
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      ++accepted_;
      std::lock_guard lock(mutex_);
      open_fds_.insert(fd);
      connections_.emplace_back([this, fd] { serve(fd); });
    }
  }

  static bool read_more(SSL* ssl, std::string& buf) {
    char chunk[16384];
    int n = SSL_read(ssl, chunk, sizeof chunk);
    if (n <= 0) return false;
    buf.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  void serve(int fd) {
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, fd);
    std::string raw;  // every byte read from the client
    if (SSL_accept(ssl) == 1) {
      std::size_t head_end;
      bool ok = true;
      while ((head_end = raw.find("\r\n\r\n")) == std::string::npos) {
        if (!read_more(ssl, raw)) {
          ok = false;
          break;
        }
      }
      if (ok) {
        ReceivedRequest req = parse_head(raw.substr(0, head_end));
        std::size_t length = 0;
        if (auto cl = req.value("content-length")) length = std::stoul(*cl);
        while (raw.size() - (head_end + 4) < length && read_more(ssl, raw)) {
        }
        req.body = raw.substr(head_end + 4, length);
        {
          std::lock_guard lock(mutex_);
          received_.push_back(req);
        }
        const Write write = [&](std::string_view bytes) {
          std::size_t sent = 0;
          while (sent < bytes.size()) {
            if (stopping_) return false;
            int n = SSL_write(ssl, bytes.data() + sent,
                              static_cast<int>(std::min<std::size_t>(bytes.size() - sent, 1 << 20)));
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
          }
          return true;
        };
        if (streamer_) {
          streamer_(req, write);
        } else {
          write(handler_(req));
        }
        if (read_until_close_) {
          while (read_more(ssl, raw)) {
          }
        }
        SSL_shutdown(ssl);
      }
    }
    SSL_free(ssl);
    ERR_clear_error();
    std::lock_guard lock(mutex_);
    raw_.push_back(std::move(raw));
    open_fds_.erase(fd);
    ::close(fd);
  }

  static ReceivedRequest parse_head(const std::string& head) {
    ReceivedRequest req;
    std::size_t pos = head.find("\r\n");
    std::string line = head.substr(0, pos);
    auto sp1 = line.find(' ');
    auto sp2 = line.find(' ', sp1 + 1);
    req.method = line.substr(0, sp1);
    req.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    while (pos != std::string::npos && pos < head.size()) {
      std::size_t start = pos + 2;
      pos = head.find("\r\n", start);
      std::string h = head.substr(start, pos == std::string::npos ? std::string::npos : pos - start);
      auto colon = h.find(':');
      if (colon == std::string::npos) continue;
      std::string value = h.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(0, 1);
      req.headers.emplace_back(h.substr(0, colon), value);
    }
    return req;
  }

  Handler handler_;
  Streamer streamer_;
  std::atomic<bool> read_until_close_{false};
  SSL_CTX* ctx_ = nullptr;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> accepted_{0};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::vector<ReceivedRequest> received_;
  std::set<int> open_fds_;
  std::vector<std::string> raw_;
};

// A loopback port on which nothing listens for as long as the object lives (bound, not
// listening, so a connection is refused at once).
class ClosedPort {
 public:
  ClosedPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      throw std::runtime_error("cannot bind a loopback port");
    }
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~ClosedPort() { ::close(fd_); }
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// A server on another loopback address (127.0.0.2, ::1), or null where this machine has no such
// address: the caller skips its test then.
inline std::unique_ptr<HttpsTestServer> server_on_address(const TestCertificates& certs,
                                                          HttpsTestServer::Handler handler,
                                                          const std::string& address) {
  try {
    return std::make_unique<HttpsTestServer>(certs, std::move(handler), address);
  } catch (const std::runtime_error&) {
    return nullptr;
  }
}

}  // namespace quorivo::net::testing

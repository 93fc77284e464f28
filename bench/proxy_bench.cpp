// Cost of one proxied GET (command task through the answer) against a plain libcurl GET of the
// same loopback URL, and the time for 200 proxied requests in flight at once.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <numeric>
#include <string>
#include <vector>

#include "net/test_support/https_test_server.hpp"
#include "proxy/proxy_request.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using quorivo::net::testing::HttpsTestServer;
using quorivo::net::testing::raw_reply;
using quorivo::net::testing::ReceivedRequest;
using quorivo::net::testing::TestCertificates;

// Elapsed time since `t` in milliseconds, as a double.
double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Write callback that claims every byte and discards it. If it returned less than size * n,
// libcurl would abort the transfer.
size_t sink(char*, size_t size, size_t n, void*) { return size * n; }

// The plain client: same settings as the proxy's (fresh connection, no proxy, the test CA).
bool plain_get(const std::string& url, const std::string& ca_file) {
  CURL* e = curl_easy_init();
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_CAINFO, ca_file.c_str());
  // An empty proxy string makes libcurl use no proxy, including one named in the environment.
  curl_easy_setopt(e, CURLOPT_PROXY, "");
  // Together with FRESH_CONNECT, this makes each GET open and drop its own connection, so every
  // call pays the connect and TLS handshake.
  curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
  // Keeps libcurl from using signals; the process is multithreaded.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &sink);
  CURLcode rc = curl_easy_perform(e);
  curl_easy_cleanup(e);
  // Only the transfer result is checked, so an HTTP error status still counts as success.
  return rc == CURLE_OK;
}

// The command arguments the proxy receives: a "request" object with url, method GET and an Accept
// header.
nlohmann::json args_for(const std::string& url) {
  return {{"request", {{"url", url}, {"method", "GET"}, {"headers", {{"Accept", "application/json"}}}}}};
}

// The caller blocks on a future that the completion callback fulfils. The result is true when the
// answer holds a value rather than an error.
bool proxied_get(const std::string& url, const std::string& base, const std::string& ca_file) {
  std::promise<bool> done;
  auto f = done.get_future();
  quorivo::proxy::run_proxy_request(args_for(url), base, quorivo::net::HttpOptions{ca_file, 0},
                                    [&](auto answer) { done.set_value(answer.has_value()); });
  return f.get();
}

// Takes the vector by value and sorts the copy. For an even count it picks the upper middle
// element: with 300 rounds, index 150.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int run() {
  // Global libcurl setup, done before any easy handle is created here.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  TestCertificates certs;
  const std::string body = R"([{"id":1,"title":"Welcome","body":"First post of the term","status":"Published"}])";
  // The server answers every request with the same 200 JSON body.
  HttpsTestServer server(
      certs, [&](const ReceivedRequest&) { return raw_reply(200, {{"Content-Type", "application/json"}}, body); });
  const std::string base = server.origin();
  const std::string url = base + "/api/posts";
  const std::string& ca = certs.ca_file();

  // Twenty rounds of both clients run before timing starts. Any failure here ends the run with
  // exit code 1.
  for (int i = 0; i < 20; ++i) {
    if (!plain_get(url, ca) || !proxied_get(url, base, ca)) {
      std::fprintf(stderr, "warm-up request failed\n");
      return 1;
    }
  }

  constexpr int kRounds = 300;
  std::vector<double> plain, proxied;
  // Failures inside the timed rounds are not checked; only their durations are recorded.
  for (int i = 0; i < kRounds; ++i) {
    // Interleaved, so that drift on a shared machine touches both alike.
    auto t0 = Clock::now();
    plain_get(url, ca);
    plain.push_back(ms_since(t0));
    auto t1 = Clock::now();
    proxied_get(url, base, ca);
    proxied.push_back(ms_since(t1));
  }
  const double plain_ms = median(plain);
  const double proxied_ms = median(proxied);
  std::printf("proxy_request GET, median of %d: %.3f ms\n", kRounds, proxied_ms);
  std::printf("plain libcurl GET, median of %d: %.3f ms\n", kRounds, plain_ms);
  std::printf("ratio proxied/plain: %.3f (target <= 1.2)\n", proxied_ms / plain_ms);

  constexpr int kBatch = 200;
  // Every promise exists before any request starts. Each callback captures its own index, so
  // callbacks on other threads never touch a shared slot.
  std::vector<std::promise<bool>> promises(kBatch);
  auto t0 = Clock::now();
  for (int i = 0; i < kBatch; ++i) {
    quorivo::proxy::run_proxy_request(args_for(url), base, quorivo::net::HttpOptions{ca, 0},
                                      [&promises, i](auto answer) { promises[i].set_value(answer.has_value()); });
  }
  int ok = 0;
  // Waits on the futures in order. The batch time therefore ends with the slowest answer.
  for (auto& p : promises) ok += p.get_future().get() ? 1 : 0;
  const double batch_ms = ms_since(t0);
  std::printf("%d concurrent proxy_request GETs: %.1f ms for the batch (%d answered)\n", kBatch, batch_ms, ok);
  // Succeeds only if all 200 answers held a value.
  return ok == kBatch ? 0 : 1;
}

}  // namespace

// Any exception thrown during the run is reported and turns into exit code 1.
int main() {
  try {
    return run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "proxy bench failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "proxy bench failed\n");
  }
  return 1;
}

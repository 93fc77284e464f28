// The command task: read the argument, check, exchange, answer. Nothing here is logged.
#include "proxy/proxy_request.hpp"

#include <memory>

#include "build_settings.hpp"
#include "net/diagnostics.hpp"
#include "proxy/checks.hpp"
#include "proxy/exchange.hpp"
#include "proxy/records.hpp"
#include "proxy/task_pool.hpp"

namespace quorivo::proxy {

namespace {

void answer(const ProxyDone& done, std::expected<std::string, std::string> result) {
  try {
    done(std::move(result));
  } catch (...) {
    // The caller's failure is not the proxy's to answer, but it is logged (never the request itself).
    net::report_error("proxy: the answer callback threw", net::current_exception_text());
  }
}

}  // namespace

void run_proxy_request(nlohmann::json args, std::string backend_base_url, net::HttpOptions options, ProxyDone done) {
  spawn_detached([args = std::move(args), base = std::move(backend_base_url), options = std::move(options),
                  done = std::move(done)]() mutable {
    auto request = read_proxy_args(args);
    if (!request) return answer(done, std::unexpected(std::move(request.error())));
    args = nlohmann::json();  // the body now lives in the request alone
    auto checked = check_request(*request, base);
    if (!checked) return answer(done, std::unexpected(std::move(checked.error())));
    exchange(*checked, *request, std::move(options),
             [done = std::move(done)](std::expected<ProxyResponse, std::string> reply) {
               if (!reply) return answer(done, std::unexpected(std::move(reply.error())));
               answer(done, to_json_text(*reply));
             });
  });
}

void proxy_request(nlohmann::json args, ProxyDone done) {
  net::HttpOptions options;
  if constexpr (build_settings::trust_local_ca) {
    options.extra_ca_file = std::string(build_settings::local_ca_file);
  }
  run_proxy_request(std::move(args), std::string(build_settings::backend_url), std::move(options), std::move(done));
}

}  // namespace quorivo::proxy

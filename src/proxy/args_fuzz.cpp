// Fuzzes the argument reader: any JSON must be read or refused with a text, never crash, and a
// request that was read must read back the same from its own JSON forms.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "proxy/checks.hpp"
#include "proxy/records.hpp"

namespace {

using json = nlohmann::json;
using quorivo::proxy::ProxyRequest;

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

json object_form(const ProxyRequest& r) {
  json j = {{"url", r.url}, {"method", r.method}, {"headers", r.headers}};
  j["body"] = r.body ? json(*r.body) : json(nullptr);
  return j;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const json value = json::parse(data, data + size, nullptr, false);
  if (value.is_discarded()) return 0;
  (void)quorivo::proxy::describe_json_value(value);
  auto direct = quorivo::proxy::read_proxy_args(value);
  auto wrapped = quorivo::proxy::read_proxy_args(json{{"request", value}});
  if (!wrapped) {
    require(wrapped.error().starts_with("invalid args `request` for command `proxy_request`: "), "prefix");
    return 0;
  }
  (void)direct;
  const ProxyRequest& r = *wrapped;
  auto again = quorivo::proxy::read_proxy_request(object_form(r));
  require(again.has_value(), "object form reads back");
  require(again->url == r.url && again->method == r.method && again->headers == r.headers && again->body == r.body,
          "object form round trip");
  json array = {r.url, r.method, r.headers, r.body ? json(*r.body) : json(nullptr)};
  auto from_array = quorivo::proxy::read_proxy_request(array);
  require(from_array.has_value() && from_array->headers == r.headers, "array form round trip");
  auto headers = quorivo::proxy::build_header_set(quorivo::proxy::drop_routing_headers(r.headers));
  if (headers) {
    for (const auto& h : *headers) require(!h.name.empty(), "empty header name");
  }
  return 0;
}

// Fuzzes the URL parser: arbitrary bytes must not crash it, and a parsed URL's href must reparse to itself.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto url = quorivo::net::parse_url(input);
  if (!url) return 0;
  const std::string href = url->href();
  const auto again = quorivo::net::parse_url(href);
  if (!again) {
    std::fprintf(stderr, "href does not reparse: %s (%s)\n", href.c_str(), again.error().c_str());
    std::abort();
  }
  if (again->href() != href) {
    std::fprintf(stderr, "href not stable: %s -> %s\n", href.c_str(), again->href().c_str());
    std::abort();
  }
  (void)url->origin();
  return 0;
}

// URL texts that a URL Standard parser and a looser reading (last "@" of the raw text, a backslash
// taken literally, control characters kept) resolve to different hosts. Every case names the host
// "localhost:<inside>" in one reading and "127.0.0.1:<outside>" in another; `inside` says what the
// URL Standard reads, the one reading that may be used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorivo::net::testing {

struct TwoReadings {
  std::string url;
  bool inside;  // the URL Standard's host is localhost:<inside>; otherwise it is refused or outside
};

inline std::vector<TwoReadings> two_readings_urls(std::uint16_t inside_port, std::uint16_t outside_port) {
  const std::string in = "localhost:" + std::to_string(inside_port);
  const std::string out = "127.0.0.1:" + std::to_string(outside_port);
  return {
      {"https://" + in + "\\@" + out + "/echo", true},
      {"https://" + in + "/\\@" + out + "/", true},
      {"https:" + in + "\\@" + out + "/x", true},
      {"https:\\\\" + in + "\\@" + out + "/x", true},
      {" https://" + in + "\\@" + out + "/ ", true},
      {"https://" + in + "\t\\@" + out + "/", true},
      {"https://" + in + "\\\t@" + out + "/", true},
      {"https://local\nhost:" + std::to_string(inside_port) + "\\@" + out + "/", true},
      {"https://" + out + "\n@" + in + "/", true},
      {"https://" + out + "@" + in + "/", true},
      {"https://a@" + out + "@" + in + "/", true},
      {"https://a%40" + out + "@" + in + "/", true},
      {"https://[::1]:" + std::to_string(outside_port) + "@" + in + "/", true},
      {"https://" + in + "/x?\\@" + out, true},
      {"https://" + in + "/x#\\@" + out + "/", true},
      {"https://" + in + "/..\\..\\@" + out + "/", true},
      {"https://u@" + in + "@" + out + "/", false},
      {"https://" + in + "@" + out + "/", false},
      {"https://" + in + "%40" + out + "/", false},
      {"https://" + out + "%40" + in + "/", false},
      {"https://127.0.0.1%3a" + std::to_string(outside_port) + "%40" + in + "/", false},
      {"https://" + out + "/", false},
  };
}

}  // namespace quorivo::net::testing

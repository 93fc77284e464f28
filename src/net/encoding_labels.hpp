// The label table of the WHATWG Encoding Standard.
#pragma once

#include <span>
#include <string_view>

namespace quorivo::net {

struct EncodingLabel {
  std::string_view label;     // lower case
  std::string_view encoding;  // the encoding's name as the standard writes it
};

// Every label, sorted by label.
std::span<const EncodingLabel> encoding_labels();

}  // namespace quorivo::net

// Reading ProxyRequest from the page's JSON with the exact failure texts the page expects, and
// writing ProxyResponse.
#include "proxy/records.hpp"

#include <array>
#include <charconv>
#include <cstdio>

namespace quorivo::proxy {

namespace {

using json = nlohmann::json;
using Result = std::expected<ProxyRequest, std::string>;

// Shortest round-trip digits, written without an exponent and always with a decimal point.
std::string format_float(double v) {
  // Takes the shortest digits that round-trip from to_chars in scientific form, then moves the
  // decimal point by the exponent. This gives "1000000000000000000000.0" for 1e21 and "0.0000001"
  // for 1e-7.
  std::array<char, 64> buf{};
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific);
  // On a to_chars error the text "0.0" is returned in place of the number.
  if (ec != std::errc()) return "0.0";
  std::string sci(buf.data(), end);
  std::string sign;
  // The sign is set aside so that the mantissa holds only digits and one point, and is put back in
  // front at the end.
  if (!sci.empty() && sci.front() == '-') {
    sign = "-";
    sci.erase(0, 1);
  }
  auto e = sci.find('e');
  std::string mantissa = sci.substr(0, e);
  // Scientific form always carries an exponent with its sign, such as "+21" or "-07", and stoi
  // accepts both.
  int exponent = std::stoi(sci.substr(e + 1));
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits.push_back(c);
  }
  // For -0.25, to_chars gives "2.5e-01", so digits are "25", the exponent is -1 and point is 0.
  // The point <= 0 branch then writes "0.25", and the sign makes it "-0.25".
  const int point = 1 + exponent;  // digits before the decimal point
  const int n = static_cast<int>(digits.size());
  std::string out;
  // Whole values are padded with zeros and given ".0". For 2.0, digits are "2" and point is 1, so
  // the result is "2.0".
  if (point >= n) {
    out = digits + std::string(static_cast<std::size_t>(point - n), '0') + ".0";
  } else if (point <= 0) {
    // The -point zeros go between "0." and the digits. For 1e-7, point is -6, so six zeros are
    // written before "1".
    out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else {
    // The point falls inside the digits. For 1.5, digits are "15" and point is 1, giving "1.5".
    out = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
  return sign + out;
}

std::string quote_text(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char esc[16];
          std::snprintf(esc, sizeof esc, "\\u{%x}", c);
          out += esc;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out + "\"";
}

// Produces texts such as "invalid type: integer `5`, expected a string".
std::string invalid_type(const json& found, std::string_view expected) {
  return "invalid type: " + describe_json_value(found) + ", expected " + std::string(expected);
}

// Only JSON strings are accepted. Numbers and booleans are not converted, so 5 is reported as an
// invalid type.
std::expected<std::string, std::string> read_string(const json& v) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  return v.get<std::string>();
}

// null gives an empty optional. Any other non-string is reported as "expected a string", with no
// mention of null, as in "body":false.
std::expected<std::optional<std::string>, std::string> read_optional_string(const json& v) {
  if (v.is_null()) return std::optional<std::string>();
  auto s = read_string(v);
  if (!s) return std::unexpected(s.error());
  return std::optional<std::string>(std::move(*s));
}

// Entries are visited in the object's iteration order, and the first value that is not a string
// ends the read with its error. A non-object, such as an array, is reported as "sequence, expected
// a map".
std::expected<std::map<std::string, std::string>, std::string> read_headers(const json& v) {
  if (!v.is_object()) return std::unexpected(invalid_type(v, "a map"));
  std::map<std::string, std::string> headers;
  for (const auto& [name, value] : v.items()) {
    auto s = read_string(value);
    if (!s) return std::unexpected(s.error());
    headers[name] = std::move(*s);
  }
  return headers;
}

Result read_array(const json& v) {
  ProxyRequest r;
  const std::size_t n = v.size();
  // Elements are read in order: a bad element is reported before a wrong count.
  if (n > 0) {
    auto url = read_string(v[0]);
    if (!url) return std::unexpected(url.error());
    r.url = std::move(*url);
  }
  if (n > 1) {
    auto method = read_string(v[1]);
    if (!method) return std::unexpected(method.error());
    r.method = std::move(*method);
  }
  if (n > 2) {
    auto headers = read_headers(v[2]);
    if (!headers) return std::unexpected(headers.error());
    r.headers = std::move(*headers);
  }
  if (n > 3) {
    auto body = read_optional_string(v[3]);
    if (!body) return std::unexpected(body.error());
    r.body = std::move(*body);
  }
  // Reached only after every present element, up to four, has been read. "[]" fails here with
  // length 0, and ["u","GET",{}] with length 3.
  if (n < 4) {
    return std::unexpected("invalid length " + std::to_string(n) + ", expected struct ProxyRequest with 4 elements");
  }
  // Elements past the fourth are never read, so ["u","GET",{},null,1] fails on its length alone.
  if (n > 4) {
    return std::unexpected("invalid length " + std::to_string(n) + ", expected fewer elements in array");
  }
  return r;
}

// Keys are looked up by exact, case-sensitive name and other keys are ignored, so "Url" leaves url
// missing. body is optional: when it is absent it stays an empty optional.
Result read_object(const json& v) {
  ProxyRequest r;
  // Fields present are read first (url, method, headers, body); then the first missing
  // required key is named.
  auto url = v.find("url");
  auto method = v.find("method");
  auto headers = v.find("headers");
  auto body = v.find("body");
  if (url != v.end()) {
    auto s = read_string(*url);
    if (!s) return std::unexpected(s.error());
    r.url = std::move(*s);
  }
  if (method != v.end()) {
    auto s = read_string(*method);
    if (!s) return std::unexpected(s.error());
    r.method = std::move(*s);
  }
  if (headers != v.end()) {
    auto h = read_headers(*headers);
    if (!h) return std::unexpected(h.error());
    r.headers = std::move(*h);
  }
  if (body != v.end()) {
    auto b = read_optional_string(*body);
    if (!b) return std::unexpected(b.error());
    r.body = std::move(*b);
  }
  // Missing keys are checked in the order url, method, headers, so {"headers":{}} reports url.
  if (url == v.end()) return std::unexpected("missing field `url`");
  if (method == v.end()) return std::unexpected("missing field `method`");
  if (headers == v.end()) return std::unexpected("missing field `headers`");
  return r;
}

}  // namespace

// Arrays, objects and binary values are named by kind only, without their contents. A discarded
// value falls through to "unit value".
std::string describe_json_value(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
      return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned:
      // Integers above the signed range, such as 18446744073709551615, are stored as unsigned and
      // printed exactly.
      return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case json::value_t::number_float:
      return "floating point `" + format_float(v.get<double>()) + "`";
    case json::value_t::string:
      return "string " + quote_text(v.get<std::string>());
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    case json::value_t::binary:
      return "byte array";
    case json::value_t::discarded:
      break;
  }
  return "unit value";
}

// An object is read by key names and an array by position. Anything else fails with "expected
// struct ProxyRequest".
std::expected<ProxyRequest, std::string> read_proxy_request(const json& value) {
  if (value.is_object()) return read_object(value);
  if (value.is_array()) return read_array(value);
  return std::unexpected(invalid_type(value, "struct ProxyRequest"));
}

std::expected<ProxyRequest, std::string> read_proxy_args(const json& args) {
  const std::string prefix =
      "invalid args `" + std::string(kArgumentKey) + "` for command `" + std::string(kCommandName) + "`: ";
  // A binary value gets its own text and is checked before the key lookup.
  if (args.is_binary()) {
    return std::unexpected(prefix + "command " + std::string(kCommandName) + " expected a value for key " +
                           std::string(kArgumentKey) + " but the IPC call used a bytes payload");
  }
  const json* value = nullptr;
  // Args that are not an object, such as null or an array, are reported the same way as an object
  // that lacks the key.
  if (args.is_object()) {
    auto it = args.find(kArgumentKey);
    if (it != args.end()) value = &*it;
  }
  if (!value) {
    return std::unexpected(prefix + "command " + std::string(kCommandName) + " missing required key " +
                           std::string(kArgumentKey));
  }
  auto request = read_proxy_request(*value);
  // The prefix is added to every reading error, so the page gets the whole failure text.
  if (!request) return std::unexpected(prefix + request.error());
  return request;
}

// ordered_json keeps insertion order, so the keys come out as status, headers, body, and the
// headers keep the vector's order. If a name repeats in the vector, the later value overwrites the
// earlier one in the earlier position.
std::string to_json_text(const ProxyResponse& response) {
  nlohmann::ordered_json headers = nlohmann::ordered_json::object();
  for (const auto& [name, value] : response.headers) headers[name] = value;
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["status"] = response.status;
  out["headers"] = std::move(headers);
  out["body"] = response.body;
  // Texts are UTF-8 by construction; replacing guards the answer against a stray byte.
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace quorivo::proxy

// Reading the command's argument in both JSON forms, with every failure text, and writing the
// answer.
#include "proxy/records.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quorivo::proxy {
namespace {

using json = nlohmann::json;

constexpr std::string_view kPrefix = "invalid args `request` for command `proxy_request`: ";

// Reads {"request": <text>} where the request is given as JSON text.
std::expected<ProxyRequest, std::string> read_text(const std::string& request_json) {
  // The text is spliced in unchanged, so it must be valid JSON, or json::parse throws.
  return read_proxy_args(json::parse("{\"request\": " + request_json + "}"));
}

// Every case yields the same url, method and headers, and only the body varies. An absent body and
// a null body both give nullopt, an empty string stays "", and unknown keys such as "timeout" and
// "URL" are ignored.
TEST(ReadProxyArgs, AcceptsBothForms) {
  const struct {
    const char* text;
    std::optional<std::string> body;
  } cases[] = {
      {R"({"url":"https://b.test/x","method":"get","headers":{"A":"1"},"body":"{}"})", "{}"},
      {R"({"headers":{"A":"1"},"method":"get","url":"https://b.test/x"})", std::nullopt},
      {R"({"url":"https://b.test/x","method":"get","headers":{"A":"1"},"body":null})", std::nullopt},
      {R"({"url":"https://b.test/x","method":"get","headers":{"A":"1"},"timeout":5,"URL":7})", std::nullopt},
      {R"(["https://b.test/x","get",{"A":"1"},"{}"])", "{}"},
      {R"(["https://b.test/x","get",{"A":"1"},null])", std::nullopt},
      {R"({"url":"https://b.test/x","method":"get","headers":{"A":"1"},"body":""})", ""},
  };
  for (const auto& c : cases) {
    auto r = read_text(c.text);
    ASSERT_TRUE(r) << c.text << ": " << r.error();
    EXPECT_EQ(r->url, "https://b.test/x");
    EXPECT_EQ(r->method, "get");
    EXPECT_EQ(r->headers, (std::map<std::string, std::string>{{"A", "1"}}));
    EXPECT_EQ(r->body, c.body) << c.text;
  }
}

// The JSON parser keeps the last value of a repeated key, so the first url is never read and
// "body":"a" is replaced by null.
TEST(ReadProxyArgs, DuplicateKeysCountOnceWithTheLastValue) {
  auto r = read_text(R"({"url":"https://first.test/","url":"https://b.test/","method":"GET",)"
                     R"("headers":{"X":"1","X":"2"},"body":"a","body":null})");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->url, "https://b.test/");
  EXPECT_EQ(r->headers, (std::map<std::string, std::string>{{"X", "2"}}));
  EXPECT_FALSE(r->body);
  // The argument key itself, too.
  auto twice = read_proxy_args(json::parse(R"({"request": 5, "request": ["u","GET",{},null]})"));
  ASSERT_TRUE(twice) << twice.error();
  EXPECT_EQ(twice->url, "u");
}

// Each case is compared with kPrefix in front. The float cases show "2.0" keeping its ".0" and
// 1e21 and 1e-7 written without an exponent.
TEST(ReadProxyArgs, FailureTexts) {
  const std::pair<const char*, const char*> cases[] = {
      {"null", "invalid type: null, expected struct ProxyRequest"},
      {"true", "invalid type: boolean `true`, expected struct ProxyRequest"},
      {"-12", "invalid type: integer `-12`, expected struct ProxyRequest"},
      {"18446744073709551615", "invalid type: integer `18446744073709551615`, expected struct ProxyRequest"},
      {"1.5", "invalid type: floating point `1.5`, expected struct ProxyRequest"},
      {"2.0", "invalid type: floating point `2.0`, expected struct ProxyRequest"},
      {"1e21", "invalid type: floating point `1000000000000000000000.0`, expected struct ProxyRequest"},
      {"1e-7", "invalid type: floating point `0.0000001`, expected struct ProxyRequest"},
      {"-0.25", "invalid type: floating point `-0.25`, expected struct ProxyRequest"},
      {R"("text")", R"(invalid type: string "text", expected struct ProxyRequest)"},
      {R"("a\"b\\c\nd")", R"(invalid type: string "a\"b\\c\nd", expected struct ProxyRequest)"},
      // Object form: the first missing key, in the order url, method, headers.
      {"{}", "missing field `url`"},
      {R"({"headers":{}})", "missing field `url`"},
      {R"({"url":"u","headers":{}})", "missing field `method`"},
      {R"({"url":"u","method":"GET"})", "missing field `headers`"},
      {R"({"Url":"u","method":"GET","headers":{}})", "missing field `url`"},
      // Object form: wrong types.
      {R"({"url":5,"method":"GET","headers":{}})", "invalid type: integer `5`, expected a string"},
      {R"({"url":"u","method":null,"headers":{}})", "invalid type: null, expected a string"},
      {R"({"url":"u","method":"GET","headers":[]})", "invalid type: sequence, expected a map"},
      {R"({"url":"u","method":"GET","headers":"a"})", R"(invalid type: string "a", expected a map)"},
      {R"({"url":"u","method":"GET","headers":{"a":5}})", "invalid type: integer `5`, expected a string"},
      {R"({"url":"u","method":"GET","headers":{"a":"1","b":{}}})", "invalid type: map, expected a string"},
      {R"({"url":"u","method":"GET","headers":{},"body":false})", "invalid type: boolean `false`, expected a string"},
      {R"({"url":"u","method":"GET","headers":{},"body":[1]})", "invalid type: sequence, expected a string"},
      // Array form.
      {"[]", "invalid length 0, expected struct ProxyRequest with 4 elements"},
      {R"(["u","GET",{}])", "invalid length 3, expected struct ProxyRequest with 4 elements"},
      {R"(["u","GET",{},null,1])", "invalid length 5, expected fewer elements in array"},
      {R"([1,"GET",{},null])", "invalid type: integer `1`, expected a string"},
      {R"(["u",{},{},null])", "invalid type: map, expected a string"},
      {R"(["u","GET",null,null])", "invalid type: null, expected a map"},
      {R"(["u","GET",{},2.5])", "invalid type: floating point `2.5`, expected a string"},
      {R"([1])", "invalid type: integer `1`, expected a string"},  // elements are read before the count
      {R"(["u","GET",{},7,"extra"])", "invalid type: integer `7`, expected a string"},
  };
  for (const auto& [request, error] : cases) {
    auto r = read_text(request);
    ASSERT_FALSE(r) << request;
    EXPECT_EQ(r.error(), std::string(kPrefix) + error) << request;
  }
}

TEST(ReadProxyArgs, MissingOrBytesArgument) {
  const std::string missing = std::string(kPrefix) + "command proxy_request missing required key request";
  // Null and array args count as a missing key, and the key is case-sensitive, so "Request" does
  // not match.
  for (const char* args : {"{}", R"({"Request": {}})", "null", "[]"}) {
    auto r = read_proxy_args(json::parse(args));
    ASSERT_FALSE(r) << args;
    EXPECT_EQ(r.error(), missing) << args;
  }
  // A binary value stands in for a bytes payload and is refused before any key lookup.
  auto bytes = read_proxy_args(json::binary({1, 2, 3}));
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error(), std::string(kPrefix) +
                               "command proxy_request expected a value for key request but the IPC call "
                               "used a bytes payload");
}

TEST(ToJsonText, CompactWithKeysInOrder) {
  ProxyResponse r;
  r.status = 404;
  // "etag" is written before "content-type", the reverse of sorted order, which shows the vector's
  // order is kept.
  r.headers = {{"etag", "\"x\""}, {"content-type", "application/json"}};
  r.body = "{\"detail\": \"caf\xC3\xA9\"}\n";
  const std::string text = to_json_text(r);
  EXPECT_EQ(text, R"({"status":404,"headers":{"etag":"\"x\"","content-type":"application/json"},)"
                  R"("body":"{\"detail\": \"caf)"
                  "\xC3\xA9"
                  R"(\"}\n"})");
  // Parsing the text back gives the original body bytes.
  auto back = json::parse(text);
  EXPECT_EQ(back["body"], r.body);
}

}  // namespace
}  // namespace quorivo::proxy

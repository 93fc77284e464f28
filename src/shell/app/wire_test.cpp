/*
 * Tests the bridge's wire format: the depth bound and surrogate mending of parse_message, both
 * posted forms, the answer and failure texts, and event_script run in a JavaScriptCore context
 * that stands in for the page.
 */
#include "shell/app/wire.hpp"

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <vector>

namespace quorivo::shell {
namespace {

using json = nlohmann::json;

// The text too_deep_text() builds from a bound of 512; it must follow max_message_depth.
constexpr std::string_view too_deep = "invalid invocation: nested deeper than 512 levels";

// A message whose arguments hold `levels` nested lists: the whole message is levels + 2 deep.
std::string nested_message(std::size_t levels) {
  // The outer object and args add two levels, so 510 lists reach depth 512, the most check_text
  // lets through.
  return R"({"cmd":"plugin:window|title","args":{"x":)" + std::string(levels, '[') + std::string(levels, ']') + "}}";
}

TEST(WireDepth, RefusesNestingPastTheBoundBeforeBuildingIt) {
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  };
  // One past the bound is 511 lists, depth 513, refused because check_text refuses once depth
  // exceeds 512. Brackets inside a string are not counted, and an escaped quote does not end the
  // string.
  const std::vector<Case> cases = {
      {"at the bound", nested_message(max_message_depth - 2), true},
      {"one past the bound", nested_message(max_message_depth - 1), false},
      {"200,000 levels", nested_message(200'000), false},
      {"200,000 levels of objects", std::string(200'000, '{'), false},
      {"brackets inside a string", R"({"cmd":"c","args":{"x":")" + std::string(5000, '[') + R"("}})", true},
      {"brackets after an escaped quote", R"({"cmd":"c","args":{"x":"\")" + std::string(5000, '{') + R"("}})", true},
  };
  for (const auto& c : cases) {
    auto message = parse_message(c.text);
    if (c.accepted) {
      ASSERT_TRUE(message) << c.name << ": " << message.error();
      EXPECT_TRUE((*message)["args"].contains("x")) << c.name;
    } else {
      ASSERT_FALSE(message) << c.name;
      EXPECT_EQ(message.error(), too_deep) << c.name;
    }
  }
}

// Builds the deepest accepted value and then drops it, so both building and destroying it must
// finish.
TEST(WireDepth, ADeepValueAtTheBoundIsReadWholeAndCanBeDropped) {
  auto message = parse_message(nested_message(max_message_depth - 2));
  ASSERT_TRUE(message);
  const json* at = &(*message)["args"]["x"];
  std::size_t levels = 0;
  while (at->is_array() && !at->empty()) {
    at = &(*at)[0];
    ++levels;
  }
  // The innermost list is empty and is not counted by the walk, hence levels + 1 is 510.
  EXPECT_EQ(levels + 1, max_message_depth - 2);
  *message = nullptr;
}

TEST(WireText, NotJsonIsAnInvalidInvocation) {
  for (const std::string text : {"", "{", "cmd", "{\"cmd\":\"a\",}", "\"unterminated", "{\"m\":\"\\ud80\"}"}) {
    auto message = parse_message(text);
    ASSERT_FALSE(message) << text;
    EXPECT_EQ(message.error(), invalid_invocation_text) << text;
  }
}

TEST(WireSurrogates, EachLoneSurrogateIsReadAsAReplacementCharacter) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::string grin = "\xF0\x9F\x98\x80";  // U+1F600, the pair D83D DE00
  struct Case {
    const char* name;
    std::string in;  // the string's JSON text between its quotes
    std::string out;
  };
  const std::vector<Case> cases = {
      {"escaped lone high", R"(a\ud800b)", "a" + fffd + "b"},
      {"escaped lone low", R"(a\udc00b)", "a" + fffd + "b"},
      {"escaped high at the end", R"(a\uD800)", "a" + fffd},
      {"escaped reversed pair", R"(\ude00\ud83d)", fffd + fffd},
      {"escaped pair kept", R"(\ud83d\ude00)", grin},
      {"escaped high before another escape", R"(\ud800\u0041)", fffd + "A"},
      {"escaped high before a pair", R"(\ud800\ud83d\ude00)", fffd + grin},
      {"an escaped backslash is no escape", R"(\\ud800)", R"(\ud800)"},
      {"raw lone high",
       "a\xED\xA0\x80"
       "b",
       "a" + fffd + "b"},
      {"raw lone low", "a\xED\xB0\x80", "a" + fffd},
      {"raw reversed pair", "\xED\xB8\x80\xED\xA0\xBD", fffd + fffd},
      {"raw pair written as two halves", "\xED\xA0\xBD\xED\xB8\x80", grin},
      {"raw character kept", grin, grin},
      {"escaped high before a raw low", "\\ud83d\xED\xB8\x80", fffd + fffd},
  };
  // In the raw cases raw_surrogate reads ED A0 BD as D83D and ED B8 80 as DE00, a high then a low,
  // so utf8_of_pair writes F0 9F 98 80. A high escape is paired only with a following escape,
  // never with a raw low.
  for (const auto& c : cases) {
    auto message = parse_message(R"({"cmd":"plugin:log|log","args":{"message":")" + c.in + R"("}})");
    ASSERT_TRUE(message) << c.name << ": " << message.error();
    EXPECT_EQ((*message)["args"]["message"].get<std::string>(), c.out) << c.name;
  }
}

TEST(WireSurrogates, KeysAreMendedToo) {
  // check_text does not tell keys from values: every string is mended.
  auto message = parse_message(R"({"cmd":"c","args":{"k\udfff":1}})");
  ASSERT_TRUE(message);
  EXPECT_TRUE((*message)["args"].contains("k\xEF\xBF\xBD"));
}

TEST(WireSurrogates, OtherBytesThatAreNotUtf8AreStillRefused) {
  // 0xFF is no surrogate, so check_text leaves it in place and the parser refuses it.
  auto message = parse_message("{\"cmd\":\"c\",\"args\":{\"m\":\"a\xFF\"}}");
  ASSERT_FALSE(message);
  EXPECT_EQ(message.error(), invalid_invocation_text);
}

// What the backend hands over: the JSON text of the posted value.
TEST(WirePosted, TakesTheMessageTextAndTheMessageObject) {
  const json args = {{"level", 3},
                     {"message",
                      "a\xEF\xBF\xBD"
                      "b"}};
  struct Case {
    const char* name;
    std::string posted;
  };
  // The lone surrogate is escaped twice, escaped once by the posted literal, or sits inside the
  // object; each form reads as U+FFFD.
  const std::vector<Case> cases = {
      // JSON.stringify of the message, then of that text: the page's \ud800 escape, escaped again.
      {"text holding an escaped lone surrogate",
       R"("{\"cmd\":\"plugin:log|log\",\"args\":{\"level\":3,\"message\":\"a\\ud800b\"}}")"},
      // A text that itself held a raw lone surrogate: the outer escape is the surrogate.
      {"text holding a raw lone surrogate",
       R"("{\"cmd\":\"plugin:log|log\",\"args\":{\"level\":3,\"message\":\"a\ud800b\"}}")"},
      {"the object itself", R"({"cmd":"plugin:log|log","args":{"level":3,"message":"a\ud800b"}})"},
  };
  for (const auto& c : cases) {
    auto message = read_posted_message(c.posted);
    ASSERT_TRUE(message) << c.name << ": " << message.error();
    EXPECT_EQ((*message)["cmd"], "plugin:log|log") << c.name;
    EXPECT_EQ((*message)["args"], args) << c.name;
  }
}

TEST(WirePosted, ReadsEveryEscapeOfTheText) {
  auto message = read_posted_message(R"( "{\"cmd\":\u0022plugin:app|name\",\n\t\"args\":{\"p\":\"\/\\u00e9\"}}" )");
  ASSERT_TRUE(message) << message.error();
  EXPECT_EQ(*message, json::parse(R"({"cmd":"plugin:app|name","args":{"p":"/\u00e9"}})"));
}

TEST(WirePosted, RefusesATooDeepOrBrokenMessageText) {
  for (const std::string broken :
       {R"("{\"cmd\":1}\")", R"("{"cmd":1}")", R"("{\"cmd\":1}\x")", R"("\u12")", R"(")", R"("a" "b")"}) {
    auto message = read_posted_message(broken);
    ASSERT_FALSE(message) << broken;
    EXPECT_EQ(message.error(), invalid_invocation_text) << broken;
  }

  auto deep = read_posted_message(json(nested_message(200'000)).dump());
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error(), too_deep);
  // The literal reads fine, but the text it holds is not JSON.
  auto broken = read_posted_message(json("{\"cmd\":").dump());
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), invalid_invocation_text);
  // Not a message, but no refusal here: dispatch answers what is not {cmd, args}.
  auto number = read_posted_message("5");
  ASSERT_TRUE(number);
  EXPECT_EQ(*number, 5);
}

TEST(WireAnswers, KeepKeyOrderAndEveryCharacter) {
  nlohmann::ordered_json answer;
  answer["z"] = 1;
  answer["a"] = std::string("x\0y", 3);
  answer["bad"] = "b\xFF";
  const std::string text = answer_text(answer);
  auto back = nlohmann::ordered_json::parse(text);
  std::vector<std::string> keys;
  for (const auto& [k, _] : back.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "bad"}));
  EXPECT_EQ(back["a"].get<std::string>(), std::string("x\0y", 3));
  EXPECT_EQ(back["bad"].get<std::string>(), "b\xEF\xBF\xBD");
  EXPECT_EQ(text.find('\0'), std::string::npos) << "a NUL travels as an escape";

  // Six bytes come back as eight: the one byte 0xFF becomes the three bytes of U+FFFD.
  EXPECT_EQ(json::parse(failure_text(std::string("no\0pe\xFF", 6))).get<std::string>(),
            std::string("no\0pe\xEF\xBF\xBD", 8));
}

// Runs the event script in a JavaScript context standing in for the page. The context lives as long
// as the process: JavaScriptCore is built without RTTI, and the sanitizer build's vptr check
// misreads its teardown.
class EventScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One context serves all tests; each SetUp reassigns got and the handler, so no test sees
    // another's record.
    static JSCContext* shared = jsc_context_new();
    context_ = shared;
    // The handler throws for handler 2 and marks each object payload seen, so a listener handed a
    // shared copy would not count as fresh.
    run(R"(var window = globalThis; var got = [];
           window.__quorivoEvent = (h, e) => {
             if (h === 2) throw new Error("listener 2 fails");
             const p = e.payload, isObject = p !== null && typeof p === "object";
             got.push({h, event: e.event, id: e.id, fresh: !isObject || !("seen" in p), payload: p});
             if (isObject) p.seen = true;
           };)");
  }
  std::string run(const std::string& script) {
    JSCValue* v = jsc_context_evaluate(context_, script.c_str(), static_cast<gssize>(script.size()));
    JSCException* e = jsc_context_get_exception(context_);
    EXPECT_EQ(e, nullptr) << (e ? jsc_exception_get_message(e) : "");
    char* text = jsc_value_is_undefined(v) ? nullptr : jsc_value_to_string(v);
    std::string out = text ? text : "";
    g_free(text);
    g_object_unref(v);
    return out;
  }

  JSCContext* context_ = nullptr;
};

TEST_F(EventScriptTest, WritesThePayloadOnceAndGivesEachListenerItsOwnCopy) {
  const std::string marker(100'000, 'm');
  json payload = {{"text", marker}, {"line", "\xE2\x80\xA8"}, {"quote", "\"</script>"}};
  payload["__proto__"] = {{"polluted", true}};
  std::vector<EventListenerRef> listeners;
  for (long long h = 1; h <= 200; ++h) listeners.push_back({h, 1000 + h});

  const std::string script = event_script("tick \"1\"", payload, listeners);
  // With 200 listeners and a 100,000-character payload, staying under the payload plus 10,000
  // shows the payload was written once.
  EXPECT_LT(script.size(), marker.size() + 10'000) << "the payload is written once";

  run(script);
  // Handler 2 throws inside its own try, so 199 of the 200 listeners record the event.
  EXPECT_EQ(run("String(got.length)"), "199") << "the listener that throws does not stop the others";
  EXPECT_EQ(run("String(got.every((g) => g.fresh))"), "true") << "no listener sees another's changes";
  EXPECT_EQ(run("String(got.every((g) => g.event === 'tick \"1\"' && g.id === 1000 + g.h))"), "true");
  EXPECT_EQ(run("got.map((g) => g.h).slice(0, 3).join()"), "1,3,4");
  // The handler's seen mark is removed first; the rest checks that U+2028 and </script> survive
  // the literal, and that __proto__ is an own key that polluted no prototype.
  const std::string first = run(R"((() => { const p = got[0].payload; delete p.seen;
      return JSON.stringify([p.text.length, p.line, p.quote, Object.getPrototypeOf(p) === Object.prototype,
                             Object.keys(p).includes("__proto__"), "polluted" in {}]); })())");
  EXPECT_EQ(json::parse(first), json::parse(R"([100000, "\u2028", "\"</script>", true, true, false])"));
}

TEST_F(EventScriptTest, AnAbsentPayloadArrivesAsNull) {
  const std::vector<EventListenerRef> one = {{5, 9}};
  // A default-constructed json is null, and each listener receives null.
  run(event_script("e", json(), one));
  EXPECT_EQ(run("JSON.stringify(got.map((g) => [g.h, g.id, g.payload]))"), "[[5,9,null]]");
}

}  // namespace
}  // namespace quorivo::shell

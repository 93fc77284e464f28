// Fuzzes a raw bridge message on its way to the commands: any posted text must be refused with a
// text or dispatched, and every dispatched message answered exactly once with text the page reads.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell/app/builder.hpp"
#include "shell/app/wire.hpp"
#include "shell/test_support/fake_backend.hpp"

namespace {

using json = nlohmann::json;
using namespace quorivo::shell;

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

// Answers its arguments back, as a command that reads everything it is given.
class EchoPlugin final : public Plugin {
 public:
  std::string_view id() const override { return "echo"; }
  std::expected<void, std::string> initialize(App&) override { return {}; }
  bool handle(Invocation inv, Responder respond) override {
    if (inv.command != "echo") return false;
    respond(nlohmann::ordered_json(inv.args));
    return true;
  }
};

Runtime* runtime() {
  static std::unique_ptr<Runtime> rt = [] {
    // The working folder is the fuzzing run's own scratch folder.
    const auto data = std::filesystem::absolute("fuzz-data");
    Context context;
    context.identifier = "com.quorivo.bridge-fuzz";
    for (const char* c : {"plugin:echo|echo", "plugin:window|title", "plugin:app|name", "plugin:event|listen",
                          "plugin:event|unlisten", "plugin:event|emit", "plugin:event|emit_to"}) {
      context.authority.grant(c, CommandRecord{{"main"}, {}, true, std::nullopt});
    }
    Builder b;
    b.plugin(std::make_unique<EchoPlugin>());
    b.invoke_handler([](std::string_view name, json&& args, Responder respond) {
      if (name != "take") return false;
      json taken = std::move(args);
      respond(nlohmann::ordered_json(taken.is_object() ? taken.size() : 0));
      return true;
    });
    auto built = std::move(b).build(std::move(context), std::make_unique<test::FakeBackend>(data));
    require(built.has_value(), "the runtime builds");
    return std::move(*built);
  }();
  return rt.get();
}

void post(std::string_view posted) {
  auto message = read_posted_message(posted);
  if (!message) {
    require(message.error() == invalid_invocation_text || message.error().starts_with("invalid invocation: nested"),
            "a refusal says why");
    return;
  }
  std::vector<CommandResult> answers;
  runtime()->dispatch(std::move(*message), CallerInfo{"main", runtime()->origin(), ""},
                      [&answers](CommandResult r) { answers.push_back(std::move(r)); });
  require(answers.size() == 1, "answered exactly once");
  if (answers[0]) {
    require(!nlohmann::ordered_json::parse(answer_text(*answers[0]), nullptr, false).is_discarded(), "answer text");
  } else {
    require(json::parse(failure_text(answers[0].error()), nullptr, false).is_string(), "failure text");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The posted value's JSON text (the object form), and a text the page posted as a string.
  post(text);
  post(json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace));

  // Where the plain parser reads the text, the message reader reads the same value, or refuses
  // it only for its depth: mending surrogates never touches text that was already valid.
  const json plain = json::parse(text, nullptr, false);
  if (plain.is_string()) {
    // A posted text is read as the plain parser reads a string, then as a message.
    auto posted = read_posted_message(text);
    auto direct = parse_message(plain.get_ref<const std::string&>());
    require(posted.has_value() == direct.has_value(), "a posted text reads as its string");
    require(posted ? *posted == *direct : posted.error() == direct.error(), "a posted text reads as its string");
  } else if (!plain.is_discarded()) {
    auto read = parse_message(text);
    if (read) {
      require(*read == plain, "same value as the plain parser");
    } else {
      require(read.error().starts_with("invalid invocation: nested"), "refused only for depth");
    }
  }
  return 0;
}

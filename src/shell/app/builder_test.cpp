/*
 * Tests Runtime::dispatch through a fixture with two callers: a FaultyPlugin whose commands throw,
 * answer twice, drop their reply or keep it, and an application handler that throws or takes its
 * arguments. Each test sends a message as the window "main" from the runtime's own origin, so the
 * caller counts as local and the authority grants the faulty commands. Answers are collected in
 * order, so their count checks the one-answer rule. Text messages first go through
 * read_posted_message, as the page posts them, which is where the depth bound is applied.
 */
#include "shell/app/builder.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#include "shell/app/wire.hpp"
#include "shell/test_support/fake_backend.hpp"
#include "shell/test_support/temp_folder.hpp"

namespace quorivo::shell {
namespace {

// A plugin whose commands misbehave on purpose.
class FaultyPlugin final : public Plugin {
 public:
  std::string_view id() const override { return "faulty"; }
  std::expected<void, std::string> initialize(App&) override { return {}; }
  bool handle(Invocation inv, Responder respond) override {
    if (inv.command == "throw") throw std::runtime_error("boom");
    // Asking a number for a string makes nlohmann throw a type error inside handle, which dispatch
    // turns into a "command failed" answer.
    if (inv.command == "json") return inv.args["n"].get<std::string>().empty();  // n is a number: throws
    if (inv.command == "answer_then_throw") {
      respond(nlohmann::ordered_json("first"));
      respond(nlohmann::ordered_json("second"));
      throw std::runtime_error("late");
    }
    if (inv.command == "drop") return true;  // takes the command, never answers
    if (inv.command == "echo") {
      respond(nlohmann::ordered_json(inv.args));
      return true;
    }
    if (inv.command == "keep") {
      // Moving the Responder out keeps the reply's last copy alive in the plugin, so dispatch
      // returns with nothing answered yet.
      kept = std::move(respond);  // answers later, or never
      return true;
    }
    return false;
  }
  Responder kept;
};

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Context context;
    context.identifier = "com.quorivo.dispatch-test";
    // Each command is granted to the window label "main" only, local only and with no URL scope;
    // the dispatch helpers below call as "main".
    for (const char* c : {"throw", "json", "answer_then_throw", "drop", "keep", "echo"}) {
      context.authority.grant(std::string("plugin:faulty|") + c, CommandRecord{{"main"}, {}, true, std::nullopt});
    }
    auto built = [&] {
      Builder b;
      auto plugin = std::make_unique<FaultyPlugin>();
      // Taken before the plugin moves into the builder; the runtime owns the plugin, and a test
      // only uses the pointer while the runtime lives.
      faulty_ = plugin.get();
      b.plugin(std::move(plugin));
      b.invoke_handler([this](std::string_view name, nlohmann::json&& args, const Responder& respond) -> bool {
        if (name == "app_throw") throw std::runtime_error("handler boom");
        if (name != "app_take") return false;
        taken_ = std::move(args);
        respond(nlohmann::ordered_json(nullptr));
        return true;
      });
      return std::move(b).build(std::move(context), std::make_unique<test::FakeBackend>(folder_.path()));
    }();
    ASSERT_TRUE(built) << built.error();
    runtime_ = std::move(*built);
  }

  // The runtime and its plugins are released before the fixture's members, while folder_ and the
  // taken_ that the handler writes to still exist.
  void TearDown() override { runtime_.reset(); }

  std::vector<CommandResult> dispatch(nlohmann::json message) {
    std::vector<CommandResult> answers;
    runtime_->dispatch(std::move(message), CallerInfo{"main", runtime_->origin(), ""},
                       [&answers](CommandResult r) { answers.push_back(std::move(r)); });
    return answers;
  }

  // A message as the page posts it: read from its text (a refusal answers at once), then dispatched.
  std::vector<CommandResult> dispatch_text(const std::string& text) {
    // The text is wrapped as a JSON string first, as the page posts it, so the reader reads the
    // string and then parses the message inside it.
    auto message = read_posted_message(nlohmann::json(text).dump());
    if (!message) return {std::unexpected(message.error())};
    return dispatch(std::move(*message));
  }

  nlohmann::json taken_;
  test::TempFolder folder_{"dispatch"};
  std::unique_ptr<Runtime> runtime_;
  FaultyPlugin* faulty_ = nullptr;
};

TEST_F(DispatchTest, AThrowingCommandAnswersOnceWithItsErrorInsteadOfUnwinding) {
  const std::vector<nlohmann::json> messages = {
      {{"cmd", "plugin:faulty|throw"}, {"args", nlohmann::json::object()}},
      {{"cmd", "plugin:faulty|json"}, {"args", {{"n", 1}}}},
      {{"cmd", "app_throw"}, {"args", nlohmann::json::object()}},
  };
  for (const auto& m : messages) {
    std::vector<CommandResult> answers;
    ASSERT_NO_THROW(answers = dispatch(m)) << m.dump();
    ASSERT_EQ(answers.size(), 1u) << m.dump();
    ASSERT_FALSE(answers[0]) << m.dump();
    EXPECT_TRUE(answers[0].error().starts_with("command failed")) << answers[0].error();
  }
}

TEST_F(DispatchTest, OnlyTheFirstAnswerReachesThePage) {
  std::vector<CommandResult> answers;
  // The second respond and the throw both reach the once-responder after it has already answered,
  // so neither adds an answer.
  ASSERT_NO_THROW(answers = dispatch({{"cmd", "plugin:faulty|answer_then_throw"}}));
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_TRUE(answers[0]);
  EXPECT_EQ(*answers[0], "first");
}

TEST_F(DispatchTest, AReplyDroppedUnansweredAnswersWithAFailureText) {
  auto answers = dispatch({{"cmd", "plugin:faulty|drop"}});
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_FALSE(answers[0]);
  // The text comes from dispatch's own responder, which names the command when its last copy is
  // destroyed without an answer.
  EXPECT_EQ(answers[0].error(), "Command plugin:faulty|drop ended without an answer");
}

TEST_F(DispatchTest, AKeptReplyAnswersOnceWhenItsLastCopyGoes) {
  std::vector<CommandResult> late;
  runtime_->dispatch({{"cmd", "plugin:faulty|keep"}}, CallerInfo{"main", runtime_->origin(), ""},
                     [&late](CommandResult r) { late.push_back(std::move(r)); });
  ASSERT_TRUE(late.empty()) << "still held by the plugin";
  Responder copy = faulty_->kept;
  faulty_->kept = nullptr;
  EXPECT_TRUE(late.empty()) << "a copy still holds the reply";
  copy(nlohmann::ordered_json(7));
  copy = nullptr;
  // Counted only after the last copy is gone: the answer given through the copy and the later drop
  // of that copy still make one entry.
  ASSERT_EQ(late.size(), 1u);
  ASSERT_TRUE(late[0]);
  EXPECT_EQ(*late[0], 7);
}

TEST_F(DispatchTest, MalformedMessagesAreRefused) {
  // Null, a number, an array, a non-string cmd and a missing cmd all fail route's check for an
  // object with a string cmd.
  for (const auto& m : {nlohmann::json(), nlohmann::json(1e300), nlohmann::json::array({"plugin:faulty|throw"}),
                        nlohmann::json{{"cmd", 5}}, nlohmann::json{{"args", nlohmann::json::object()}}}) {
    auto answers = dispatch(m);
    ASSERT_EQ(answers.size(), 1u) << m.dump();
    EXPECT_FALSE(answers[0]) << m.dump();
  }
}

TEST_F(DispatchTest, ADeepMessageWithinTheBoundIsAnsweredAndADeeperOneRefused) {
  const auto nested = [](std::size_t levels) {
    // The outer object and "args" add two levels to the brackets, so levels = max_message_depth -
    // 2 reaches the bound exactly and one more level goes past it.
    return R"({"cmd":"plugin:faulty|echo","args":{"x":)" + std::string(levels, '[') + std::string(levels, ']') + "}}";
  };
  auto within = dispatch_text(nested(max_message_depth - 2));
  ASSERT_EQ(within.size(), 1u);
  ASSERT_TRUE(within[0]) << within[0].error();
  EXPECT_EQ((*within[0])["x"].dump(),
            std::string(max_message_depth - 2, '[') + std::string(max_message_depth - 2, ']'));

  for (std::size_t levels : {max_message_depth - 1, std::size_t{200'000}}) {
    auto refused = dispatch_text(nested(levels));
    ASSERT_EQ(refused.size(), 1u);
    ASSERT_FALSE(refused[0]);
    EXPECT_EQ(refused[0].error(), "invalid invocation: nested deeper than 512 levels");
  }
  // A message sent after the refusals is still answered, so a refused deep message leaves the
  // runtime usable.
  auto after = dispatch_text(R"({"cmd":"plugin:faulty|echo","args":{"n":1}})");
  ASSERT_EQ(after.size(), 1u);
  ASSERT_TRUE(after[0]);
  EXPECT_EQ((*after[0])["n"], 1);
}

TEST_F(DispatchTest, AnApplicationCommandReceivesTheArgumentsAsSent) {
  const nlohmann::json args = {{"request", {{"url", "https://localhost/x"}, {"body", std::string(1000, 'b')}}}};
  auto answers = dispatch({{"cmd", "app_take"}, {"args", args}});
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(taken_, args);
  // route replaces null args before calling the handler, so the handler moves an empty object into
  // taken_.
  dispatch({{"cmd", "app_take"}, {"args", nullptr}});
  EXPECT_EQ(taken_, nlohmann::json::object()) << "absent or null arguments are an empty object";
}

}  // namespace
}  // namespace quorivo::shell

// The castle purchase through the real dispatcher: its answer and chat line
// for a purchase, and for a reply the dispatcher dropped.

#include <algorithm>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/dispatch_fixture.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/actions/kinds.hpp"
#include "rozuz_ovezoz/records/services.hpp"

namespace castle_commands_test
{

namespace
{

using dispatch_fixture::EngineFixture;
using nlohmann::json;
namespace aq = rozuz_ovezoz::action_queue;
namespace castle_kinds = rozuz_ovezoz::plugins::castle::kinds;

class CastleCommands : public EngineFixture
{
protected:
    // The tests take the queued purchase themselves, through `call_answered` or straight from
    // `actions`, so the queue has to stay with the fixture.
    bool keep_action_queue() override
    {
        return true;
    }

    // True when one captured line contains `text`. A part of the line is enough, so a prefix added
    // by the logger does not matter.
    bool logged(std::string_view text) const
    {
        const auto lines = capture.lines();
        return std::ranges::any_of(lines, [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }

    // GoogleTest builds a new fixture object for each test, so a line logged in one test cannot
    // satisfy `logged` in another.
    common::log::ScopedCapture capture;
};

TEST_F(CastleCommands, a_purchase_answers_its_outcome_and_tells_the_chat)
{
    // The lambda plays the side that carries out the purchase: it receives the queued action and
    // answers through its `reply`, and the command turns that answer into `got`.
    const std::string got =
        call_answered("buy_castle_buff", {{"effects", {3, 7}}, {"mtowerVcode", "mv"}}, [](aq::QueuedAction& action) {
            auto* buff = std::get_if<castle_kinds::CastleBuff>(&action);
            // A failed ASSERT leaves just the lambda, not the test. The reply is then never sent,
            // and the comparison of `got` below fails too.
            ASSERT_NE(buff, nullptr);
            EXPECT_EQ(buff->effects, (std::vector<std::uint32_t>{3, 7}));
            EXPECT_EQ(buff->mtower_vcode, "mv");
            buff->reply.send(
                castle_kinds::CastlePurchase{.bought = {3, 7}, .skipped = {}, .cost = 80, .message = "куплено"});
        });
    EXPECT_EQ(
        got,
        R"(ok: {"ok":true,"noOffer":false,"bought":[3,7],"skippedUnavailable":[],"cost":80,"message":"куплено"})");
    // The 2 is the number of effects in `bought` and the 80 is `cost`. The reply's own `message`
    // goes to the answer, not into this line.
    EXPECT_TRUE(logged("Башня магов: куплено эффектов — 2, потрачено 80 NV"));
}

TEST_F(CastleCommands, a_game_error_says_that_nothing_was_bought)
{
    const std::string got =
        call_answered("buy_castle_buff", {{"effects", {3}}, {"mtowerVcode", "mv"}}, [](aq::QueuedAction& action) {
            auto* buff = std::get_if<castle_kinds::CastleBuff>(&action);
            ASSERT_NE(buff, nullptr);
            // A game error is still an `ok:` answer of the command; the failure shows in its `ok`
            // field. `text` gets the ending that nothing was bought, `skipped` is passed on, and
            // the cost is 0.
            buff->reply.send(castle_kinds::CastleFailed{
                .text = "сервер вернул ошибку «мало NV»",
                .server_error = "мало NV",
                .skipped = {3}});
        });
    EXPECT_EQ(
        got,
        R"(ok: {"ok":false,"noOffer":false,"bought":[],"skippedUnavailable":[3],"cost":0,)"
        R"("message":"сервер вернул ошибку «мало NV» — покупка не выполнена"})");
    EXPECT_TRUE(logged("Башня магов: сервер вернул ошибку «мало NV» — покупка не выполнена"));
}

TEST_F(CastleCommands, a_dropped_reply_is_told_in_the_chat_and_fails_the_command)
{
    // Overwriting the action destroys the purchase together with its unsent `reply`, which the
    // waiting command sees as a dropped reply. The empty effect list is accepted as an argument.
    const std::string got = call_answered(
        "buy_castle_buff",
        {{"effects", json::array()}, {"mtowerVcode", "mv"}},
        [](aq::QueuedAction& action) { action = aq::QueuedAction{}; });
    EXPECT_EQ(got, "error: buy_castle_buff: dispatcher dropped the reply");
    EXPECT_TRUE(logged("Башня магов: buy_castle_buff: dispatcher dropped the reply"));
}

TEST_F(CastleCommands, bad_arguments_and_a_running_sequence_queue_nothing)
{
    EXPECT_TRUE(call("buy_castle_buff", {{"effects", {-1}}, {"mtowerVcode", "mv"}})
                    .starts_with("error: invalid args `effects` for command `buy_castle_buff`"));
    EXPECT_TRUE(call("buy_castle_buff", {{"effects", {1}}})
                    .starts_with("error: invalid args `mtowerVcode` for command `buy_castle_buff`"));
    context().sequences->running.store(true);
    // These arguments are well formed, so the refusal can come from the `running` flag alone.
    EXPECT_TRUE(call("buy_castle_buff", {{"effects", {1}}, {"mtowerVcode", "mv"}})
                    .starts_with("error: Выполняется последовательность команд"));
    context().sequences->running.store(false);
    // One look at the end covers all the calls above, since an action queued by one of them would
    // still be waiting here.
    EXPECT_FALSE(actions->try_recv().has_value());
}

} // namespace

} // namespace castle_commands_test

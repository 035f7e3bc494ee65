// The hand-over commands through the real dispatcher: a transfer or a gift
// of a stack, a throw-out, and a bulk post, each read, refused or sent as one
// action that the test answers.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/dispatch_fixture.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/plugins/post_office/actions/kinds.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"

namespace transfer_commands_test
{

namespace
{

using dispatch_fixture::EngineFixture;
using nlohmann::json;
namespace aq = rozuz_ovezoz::action_queue;
namespace post_office_kinds = rozuz_ovezoz::plugins::post_office::kinds;

// Each test sends a hand-over command through the dispatcher and acts as the far end of the queue.
// A command whose arguments are accepted becomes one queued action; the test checks its fields and
// replies, and the reply comes back as the command's JSON. A refused command must leave the queue
// empty.
class TransferCommands : public EngineFixture
{
protected:
    bool keep_action_queue() override
    {
        return true;
    }

    // The flag is shared with the engine, so it is written under its own lock.
    void set_live(bool live)
    {
        *rozuz_ovezoz::locks::lock_named(context().proxy_state->session_live, "test") = live;
    }
};

TEST_F(TransferCommands, a_gift_of_a_stack_goes_as_one_action_with_its_kind)
{
    // The kind is written as a map of one name to null, which reads the same as the plain string
    // "present".
    const std::string got = call_answered(
        "transfer_stack_split",
        {{"kind", {{"present", nullptr}}},
         {"uid", "7001"},
         {"count", 250},
         {"recipient", "Кузнец"},
         {"pageUrl", "main.php?sm=inv"}},
        [](aq::QueuedAction& action) {
            auto* transfer = std::get_if<post_office_kinds::TransferItems>(&action);
            ASSERT_NE(transfer, nullptr);
            EXPECT_EQ(transfer->kind, post_office_kinds::TransferKind::Present);
            EXPECT_EQ(transfer->count, 250u);
            EXPECT_EQ(transfer->uid, "7001");
            // The outcome is turned into the answer field by field; an absent error becomes null.
            transfer->reply.send(post_office_kinds::SendOutcome{.sent = 250, .skipped = 0, .error = std::nullopt});
        });
    EXPECT_EQ(got, R"(ok: {"sent":250,"skipped":0,"error":null})");
}

TEST_F(TransferCommands, a_throw_out_reads_its_stacks_as_pairs)
{
    // The stacks are parsed from text because a braced {{"7001", 3}} would be built as the object
    // {"7001":3} and not as a list of pairs.
    const std::string got = call_answered(
        "throw_out_stack",
        {{"stacks", json::parse(R"([["7001",3]])")}, {"pageUrl", "main.php?sm=inv"}},
        [](aq::QueuedAction& action) {
            auto* throw_out = std::get_if<post_office_kinds::ThrowOut>(&action);
            ASSERT_NE(throw_out, nullptr);
            ASSERT_EQ(throw_out->stacks.size(), 1u);
            EXPECT_EQ(throw_out->stacks[0].uid, "7001");
            EXPECT_EQ(throw_out->stacks[0].count, 3u);
            throw_out->reply.send(post_office_kinds::ThrowOutcome{.deleted = 3, .skipped = 0});
        });
    EXPECT_EQ(got, R"(ok: {"deleted":3,"skipped":0})");
}

TEST_F(TransferCommands, a_page_address_outside_the_game_pages_is_refused)
{
    // Refused are a full address, a double slash, a backslash, a fragment, a line break and a page
    // other than main.php. The other arguments are valid, so only the address can be the cause.
    for (const char* url :
         {"https://elsewhere.example/main.php?a",
          "main.php?a//b",
          "main.php?a\\b",
          "main.php?a#b",
          "main.php?a\r\nX: y",
          "logout.php"})
    {
        const std::string got = call(
            "transfer_stack_split",
            {{"kind", "transfer"}, {"uid", "1"}, {"count", 1}, {"recipient", "x"}, {"pageUrl", url}});
        EXPECT_TRUE(got.starts_with("error: invalid args `pageUrl` for command `transfer_stack_split`")) << url;
    }
    // The address is acceptable this time, so the refusal is for the kind alone.
    EXPECT_TRUE(call(
                    "transfer_stack_split",
                    {{"kind", "sell"}, {"uid", "1"}, {"count", 1}, {"recipient", "x"}, {"pageUrl", "main.php"}})
                    .starts_with("error: invalid args `kind`"));
    // None of the seven refused calls above has put anything on the queue.
    EXPECT_FALSE(actions->try_recv().has_value());
}

TEST_F(TransferCommands, a_bulk_post_needs_a_live_session_and_answers_the_run)
{
    const json args{{"uids", json::array()}, {"pageUrl", "main.php?post_act=2&cat=1"}};
    // The same arguments are accepted once the session is live, so this refusal is due to the
    // session only.
    EXPECT_EQ(call("post_bulk_send", args), "error: Вы не в игре.");
    EXPECT_FALSE(actions->try_recv().has_value()) << "nothing is queued without a session";
    set_live(true);
    EXPECT_EQ(
        call_answered(
            "post_bulk_send",
            args,
            [](aq::QueuedAction& action) {
                auto* post = std::get_if<post_office_kinds::PostSend>(&action);
                ASSERT_NE(post, nullptr);
                // An empty list of uids is no error: the action is still sent, and its default
                // outcome gives zeros.
                EXPECT_TRUE(post->uids.empty());
                post->reply.send(post_office_kinds::SendOutcome{});
            }),
        R"(ok: {"sent":0,"skipped":0,"error":null})");
    // Uids must be strings; a number in the list fails the whole argument, even in a live session.
    EXPECT_TRUE(call("post_bulk_send", {{"uids", {1}}, {"pageUrl", "main.php"}})
                    .starts_with("error: invalid args `uids` for command `post_bulk_send`"));
}

} // namespace

} // namespace transfer_commands_test

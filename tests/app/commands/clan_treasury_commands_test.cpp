// The clan treasury commands through the real dispatcher: the answers of an
// empty list, the refusal while a sequence runs, the equipment set of a take
// that did not reach the treasury, and the recording commands with their
// events.

#include <gtest/gtest.h>

#include "app/commands/dispatch_fixture.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/deferred.hpp"
#include "rozuz_ovezoz/action_queue/deferred_queue.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/plugins/post_office/actions/kinds.hpp"
#include "rozuz_ovezoz/proxy/service.hpp"
#include "rozuz_ovezoz/proxy/treasury_recorder.hpp"
#include "rozuz_ovezoz/records/services.hpp"

namespace clan_treasury_commands_test
{

namespace
{

using dispatch_fixture::EngineFixture;
using nlohmann::json;
namespace aq = rozuz_ovezoz::action_queue;
namespace post_office_kinds = rozuz_ovezoz::plugins::post_office::kinds;

// The whole answer for an empty list. It has no "complect" key, even when a set was named in the
// call.
constexpr std::string_view EMPTY_OUTCOME = R"(ok: {"taken":[],"skipped":[],"reached":false})";

// With the action queue kept, the tests read `actions` themselves: they either check that nothing
// arrived or play the dispatcher through `call_answered`. Recorder events are read back from
// `sink`.
class TreasuryCommands : public EngineFixture
{
protected:
    bool keep_action_queue() override
    {
        return true;
    }

    // Whether anything was enqueued.
    bool queued_anything()
    {
        // Asking takes an action out of the queue, so a true answer uses up what it found. It
        // belongs after the calls it checks.
        return actions->try_recv().has_value();
    }

    std::vector<std::string> recordings() const
    {
        return sink->payloads("treasury:recording");
    }
};

TEST_F(TreasuryCommands, an_empty_list_answers_nothing_moved_and_queues_nothing)
{
    // Nobody answers the queue in this test, so the command must make up this outcome by itself.
    EXPECT_EQ(call("donate_treasury_items", {{"items", json::array()}}), EMPTY_OUTCOME);
    EXPECT_EQ(call("apply_treasury_set", {{"items", json::array()}, {"complect", "Боевой"}}), EMPTY_OUTCOME)
        << "no equipment step for an empty list";
    EXPECT_FALSE(queued_anything());
}

TEST_F(TreasuryCommands, a_running_sequence_refuses_even_an_empty_list)
{
    // The same empty lists were answered as a success in the test above; the refusal shows that
    // the running flag is checked before the shortcut for an empty list.
    context().sequences->running.store(true);
    const std::string refusal =
        "error: Выполняется последовательность команд — ручные действия заблокированы. Нажмите «Стоп», чтобы прервать "
        "её.";
    EXPECT_EQ(call("donate_treasury_items", {{"items", json::array()}}), refusal);
    EXPECT_EQ(call("apply_treasury_set", {{"items", json::array()}}), refusal);
    EXPECT_FALSE(queued_anything());
    context().sequences->running.store(false);
}

TEST_F(TreasuryCommands, malformed_arguments_name_the_key_and_queue_nothing)
{
    // One bad call and the argument that its error must name.
    struct Case
    {
        const char* command;
        json args;
        const char* key;
    };

    // The cases cover a missing key, a negative uid in the object form, a fractional uid in the
    // pair form and values of the wrong type. In the rows for `complect` and `append` the other
    // key is valid, so the error can't come from it.
    const Case cases[] = {
        {"donate_treasury_items", json::object(), "items"},
        {"donate_treasury_items", {{"items", json::parse(R"([{"uid": -1, "name": "a"}])")}}, "items"},
        {"apply_treasury_set", {{"items", json::parse(R"([[1.5, "a"]])")}}, "items"},
        {"apply_treasury_set", {{"items", json::array()}, {"complect", 5}}, "complect"},
        {"start_treasury_recording", json::object(), "name"},
        {"start_treasury_recording", {{"name", "n"}, {"append", 5}}, "append"},
    };
    for (const Case& c : cases)
    {
        const std::string got = call(c.command, c.args);
        // Just the start of the message is compared, which leaves the reader's own wording after
        // the command name free to change.
        EXPECT_TRUE(got.starts_with(fmt::format("error: invalid args `{}` for command `{}`", c.key, c.command)))
            << c.command << " " << c.args.dump() << ": " << got;
    }
    EXPECT_FALSE(queued_anything());
    EXPECT_TRUE(recordings().empty()) << "a refused start leaves the recorder alone";
}

TEST_F(TreasuryCommands, a_take_that_did_not_reach_the_treasury_does_not_try_the_set)
{
    // Items may come as a pair or as an object, even mixed in one list. The set name is sent with
    // spaces around it and appears trimmed in the answer.
    const std::string got = call_answered(
        "apply_treasury_set",
        {{"items", json::parse(R"([[7001, "Меч"], {"uid": 7002, "name": "Щит"}])")}, {"complect", " Боевой "}},
        [](aq::QueuedAction& action) {
            // `get_if` gives null for another kind of action. The assertion then leaves this
            // lambda but not the test, so the reply stays unsent.
            auto* apply = std::get_if<post_office_kinds::TreasuryApply>(&action);
            ASSERT_NE(apply, nullptr);
            EXPECT_EQ(apply->items.size(), 2u);
            // Both items are skipped and `reached` is false, which makes the command report the
            // set as "blocked" instead of trying to put it on.
            apply->reply.send(
                post_office_kinds::TreasuryOutcome{.taken = {}, .skipped = {7001, 7002}, .reached = false});
        });
    EXPECT_EQ(
        got,
        R"(ok: {"taken":[],"skipped":[7001,7002],"reached":false,)"
        R"("complect":{"status":"blocked","reason":"Комплект «Боевой» не надет: выдача прервана."}})");
    // This looks at the deferred queue, which is separate from the `actions` queue that the lambda
    // was served from.
    EXPECT_TRUE(rozuz_ovezoz::locks::lock_named(context().deferred->queue.queue, "test")->empty())
        << "no equipment action waits";
}

TEST_F(TreasuryCommands, a_donation_answers_the_dispatchers_outcome_and_a_dropped_reply_names_the_command)
{
    EXPECT_EQ(
        call_answered(
            "donate_treasury_items",
            {{"items", json::parse(R"([[1, "a"], [2, "b"]])")}},
            [](aq::QueuedAction& action) {
                // A donation has an action kind of its own, and its outcome is answered unchanged,
                // with no "complect" part.
                auto* donate = std::get_if<post_office_kinds::TreasuryDonate>(&action);
                ASSERT_NE(donate, nullptr);
                donate->reply.send(post_office_kinds::TreasuryOutcome{.taken = {1}, .skipped = {2}, .reached = true});
            }),
        R"(ok: {"taken":[1],"skipped":[2],"reached":true})");
    // Overwriting the action destroys it together with its unsent reply. The waiting command must
    // notice that and answer with an error under its own name instead of waiting on.
    EXPECT_EQ(
        call_answered(
            "apply_treasury_set",
            {{"items", json::parse(R"([[1, "a"]])")}, {"complect", "K"}},
            [](aq::QueuedAction& action) { action = aq::QueuedAction{}; }),
        "error: apply_treasury_set: dispatcher dropped the reply");
}

TEST_F(TreasuryCommands, the_recording_commands_arm_record_finish_and_cancel)
{
    EXPECT_EQ(call("get_treasury_recording"), R"(ok: {"armed":false,"name":"","items":[]})");
    EXPECT_EQ(call("cancel_treasury_recording"), "ok: null");
    ASSERT_EQ(recordings().size(), 1u);
    // Both sides are parsed, so the order of keys doesn't count here; the wire text is compared
    // further down.
    EXPECT_EQ(json::parse(recordings()[0]), json::parse(R"({"armed":false,"name":"","items":[]})"))
        << "cancelling an idle recording still tells the front end";

    // The appended record gives its id as "target" and its items as the start of the new list. The
    // item is a pair, [3, "Кольцо"], and comes back as an object with uid and name.
    EXPECT_EQ(
        call("start_treasury_recording", {{"name", "Набор"}, {"append", {{"id", "s1"}, {"items", {{3, "Кольцо"}}}}}}),
        R"(ok: {"armed":true,"name":"Набор","items":[{"uid":3,"name":"Кольцо"}],"target":"s1"})");
    // This is the recorder that the commands themselves work on, so its `armed` flag shows their
    // effect directly.
    auto& recorder = context().proxy->treasury;
    EXPECT_TRUE(recorder.armed.load());
    // A take by hand while armed.
    rozuz_ovezoz::proxy::treasury_recorder::record_treasury_take(
        recorder,
        *sink,
        "/main.php?get_id=29&useaction=clan-action&addid=3&uid=9");
    // The take is recorded under the `uid` of the address, 9, and not under its `addid`, 3. The
    // address carries no item name, so the name is empty, and the new item follows the appended
    // one.
    EXPECT_EQ(
        call("finish_treasury_recording"),
        R"(ok: {"armed":false,"name":"Набор","items":[{"uid":3,"name":"Кольцо"},{"uid":9,"name":""}],"target":"s1"})");
    EXPECT_FALSE(recorder.armed.load());
    // Finishing clears the record: the name, the items and the target are gone from the next
    // answer.
    EXPECT_EQ(call("get_treasury_recording"), R"(ok: {"armed":false,"name":"","items":[]})");
    const auto events = recordings();
    // Reading the recording sends no event, so the two reads so far add nothing to the count.
    ASSERT_EQ(events.size(), 4u) << "cancel, start, the take, finish";
    EXPECT_EQ(json::parse(events[3]).at("items").size(), 2u);
    // The reply keeps the record's own key order; the event, like every event
    // without an order of its own, reaches the front end with its keys sorted.
    EXPECT_EQ(
        sink->wire_payloads("treasury:recording").at(3),
        R"({"armed":false,"items":[{"name":"Кольцо","uid":3},{"name":"","uid":9}],"name":"Набор","target":"s1"})");

    // A null `append` starts an empty recording without a "target", and an empty name is accepted.
    EXPECT_EQ(
        call("start_treasury_recording", {{"name", ""}, {"append", nullptr}}),
        R"(ok: {"armed":true,"name":"","items":[]})");
    EXPECT_EQ(call("cancel_treasury_recording"), "ok: null");
    EXPECT_FALSE(recorder.armed.load());
}

} // namespace

} // namespace clan_treasury_commands_test

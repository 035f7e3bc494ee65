// The bliss drink, the consumable set and the doctor's commands through the
// real dispatcher: the guard and the blocks that queue nothing, the reading
// of a set's items and of a heal's arguments, the answers built from the
// action's reply, on a queue the test answers itself and on a closed one,
// and the auto-heal status and its resume.
#include <chrono>
#include <string>
#include <thread>
#include <variant>

#include <gtest/gtest.h>

#include "app/commands/dispatch_fixture.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/notification_fixture.hpp"
#include "rozuz_ovezoz/plugins/bliss/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/doctor/status.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/kinds.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"

namespace upkeep_commands_test
{

namespace
{

using dispatch_fixture::EngineFixture;
using namespace std::chrono_literals;
namespace aq = rozuz_ovezoz::action_queue;
namespace bliss_kinds = rozuz_ovezoz::plugins::bliss::kinds;
namespace bliss_kinds = rozuz_ovezoz::plugins::bliss::kinds;
namespace player_actions_kinds = rozuz_ovezoz::plugins::player_actions::kinds;

// One text serves for all the guarded commands here: the drink, the consumable set and the heal.
constexpr std::string_view REFUSAL =
    "error: Выполняется последовательность команд — ручные действия заблокированы. Нажмите «Стоп», чтобы прервать "
    "её.";
// The answer for a set in which nothing was asked for. It is compared as text, so the six lists
// must be present, even when empty, and in this order.
constexpr std::string_view EMPTY_DONE =
    R"(ok: {"kind":"done","used":[],"outOfStock":[],"notConfirmed":[],"refused":[],"interrupted":[],"failed":[]})";

// A list of items written as [id, count] pairs (a braced pair alone would read
// as an object member).
nlohmann::json pairs(std::initializer_list<std::pair<const char*, int>> items)
{
    // Starting from an explicit array makes an empty list come out as [] and not as null.
    nlohmann::json out = nlohmann::json::array();
    for (const auto& [id, count] : items)
    {
        // Calling array() by name keeps ["rybny_sup_pyure",2] a list. Left to plain braces, a list
        // made up of such pairs would turn into an object with the ids as keys.
        out.push_back(nlohmann::json::array({id, count}));
    }
    return out;
}

// Here the action queue is closed, which the tests put to use: a command that gets as far as
// queuing answers with a closed channel, and that shows its arguments and guards were passed. The
// helpers set the engine state the guards look at, which is the sequence phase, the page last seen
// and the map cooldown. The derived fixture below keeps the queue open and answers it.
class UpkeepCommands : public EngineFixture
{
protected:
    // A paused sequence still counts as running and differs only in the pause state, so both
    // values are set together. A phase outside the three names leaves the sequence idle.
    void set_sequence_phase(const char* phase)
    {
        auto& sequences = *context().sequences;
        const std::string_view p = phase;
        sequences.running.store(p == "running" || p == "waitingManual" || p == "paused");
        *rozuz_ovezoz::locks::lock_named(sequences.pause, "test") =
            p == "paused" ? rozuz_ovezoz::sequences::PauseState::Paused
                          : rozuz_ovezoz::sequences::PauseState::NotPaused;
    }

    void set_inventory_page(bool carried)
    {
        *rozuz_ovezoz::locks::lock_named(context().proxy_state->current_page_has_inventory, "test") = carried;
    }

    // The deadline is a minute ahead in both cases, so it is the active flag alone that decides
    // whether the cooldown holds.
    void set_map_cooldown(bool active)
    {
        *rozuz_ovezoz::locks::write_named(context().movement->map_cooldown, "test") = {
            .deadline_ms = rozuz_ovezoz::proxy_state::request_window::unix_now_ms() + 60'000,
            .active = active};
    }
};

TEST_F(UpkeepCommands, the_guard_refuses_both_while_a_sequence_runs_and_lets_them_pass_when_paused)
{
    set_sequence_phase("running");
    EXPECT_EQ(call("use_bliss_now"), REFUSAL);
    // An empty set would have nothing to queue, yet the guard refuses it all the same, since it
    // comes before the items are acted on.
    EXPECT_EQ(call("use_consumable_set", {{"items", nlohmann::json::array()}}), REFUSAL) << "even an empty set";

    set_sequence_phase("paused");
    // With the guard passed, an empty set is done at once. It never touches the closed queue, or
    // the answer would be an error.
    EXPECT_EQ(call("use_consumable_set", {{"items", nlohmann::json::array()}}), EMPTY_DONE);
    // The drink gets past the guard as well and is stopped by the next check, because no page with
    // an inventory has been seen.
    EXPECT_EQ(call("use_bliss_now"), R"(ok: {"kind":"blocked","block":"unavailable"})");
}

TEST_F(UpkeepCommands, a_drink_is_blocked_before_anything_is_queued)
{
    // No page seen yet: unavailable, even while a cooldown also runs.
    set_map_cooldown(true);
    EXPECT_EQ(call("use_bliss_now"), R"(ok: {"kind":"blocked","block":"unavailable"})");

    set_inventory_page(true);
    // With the page in place the cooldown is the remaining obstacle, so the block changes from
    // unavailable to busy.
    EXPECT_EQ(call("use_bliss_now"), R"(ok: {"kind":"blocked","block":"busy"})");

    // Free to drink, but the queue is closed: a failed answer, not an error.
    set_map_cooldown(false);
    EXPECT_EQ(call("use_bliss_now"), R"(ok: {"kind":"failed"})");
}

TEST_F(UpkeepCommands, set_items_read_as_objects_or_pairs_and_anything_else_fails_the_argument)
{
    struct Case
    {
        nlohmann::json args;
        std::string answer_start;
    };

    const std::string bad = "error: invalid args `items` for command `use_consumable_set`";
    // The sign of accepted arguments in this table: the items were read, and only the closed queue
    // stopped the command.
    const std::string closed = "error: use_consumable_set: failed to enqueue action: action queue send: channel closed";
    // An item may be an object or an [id, count] pair, and an extra key in an object is ignored.
    // The counts 256, -1 and 2.5 are outside what a count can hold, and a wrong id type, a missing
    // count, a list of three, a bare string and absent items all fail the argument as a whole.
    const Case cases[] = {
        {{{"items", nlohmann::json::array()}}, std::string(EMPTY_DONE)},
        {{{"items", {{{"item", "rybny_sup_pyure"}, {"count", 2}}}}}, closed},
        {{{"items", pairs({{"rybny_sup_pyure", 2}})}}, closed},
        {{{"items", {{{"item", "rybny_sup_pyure"}, {"count", 2}, {"extra", true}}}}}, closed},
        {{{"items", {{{"item", "rybny_sup_pyure"}, {"count", 256}}}}}, bad},
        {{{"items", {{{"item", "rybny_sup_pyure"}, {"count", -1}}}}}, bad},
        {{{"items", {{{"item", "rybny_sup_pyure"}, {"count", 2.5}}}}}, bad},
        {{{"items", {{{"item", 7}, {"count", 2}}}}}, bad},
        {{{"items", {{{"item", "rybny_sup_pyure"}}}}}, bad},
        {{{"items", {{"rybny_sup_pyure", 2, 3}}}}, bad},
        {{{"items", "rybny_sup_pyure"}}, bad},
        {nlohmann::json::object(), bad},
    };
    for (const auto& c : cases)
    {
        const std::string got = call("use_consumable_set", c.args);
        // Only the start is compared, because after the common part a refused argument goes on
        // with its own details.
        EXPECT_TRUE(got.starts_with(c.answer_start)) << c.args.dump() << " -> " << got;
    }
}

// The test plays the action queue's dispatcher.
class UpkeepQueueCommands : public UpkeepCommands
{
protected:
    // With the queue kept open a command really waits for a reply, so each test must answer
    // through call_answered.
    bool keep_action_queue() override
    {
        return true;
    }
};

TEST_F(UpkeepQueueCommands, a_drink_answers_by_the_actions_outcome)
{
    // Without this the drink would be blocked as unavailable and no action would reach the queue.
    set_inventory_page(true);

    struct Case
    {
        bliss_kinds::BlissOutcome outcome;
        const char* answer;
    };

    // A drink is answered with the item's display name. The reason for a refusal is passed on with
    // its markup untouched, while the cause of a failure, here "network", is not shown.
    const Case cases[] = {
        {bliss_kinds::BlissDrank{bliss_kinds::BlissItem::Zelye}, R"(ok: {"kind":"drank","name":"Зелье Блаженства"})"},
        {bliss_kinds::BlissDrank{bliss_kinds::BlissItem::Pohlebka}, R"(ok: {"kind":"drank","name":"Рыбная похлёбка"})"},
        {bliss_kinds::BlissMissing{}, R"(ok: {"kind":"missing","note":""})"},
        {bliss_kinds::BlissRefused{"Нельзя <b>сейчас</b>"},
         R"(ok: {"kind":"refused","reason":"Нельзя <b>сейчас</b>"})"},
        {bliss_kinds::BlissFailed{"network"}, R"(ok: {"kind":"failed"})"},
    };
    for (const auto& c : cases)
    {
        // The callback may hold the case by reference, since the command has been answered before
        // the loop moves on.
        const std::string got = call_answered("use_bliss_now", {}, [&](aq::QueuedAction& action) {
            auto* asked = std::get_if<bliss_kinds::UseBliss>(&action);
            ASSERT_NE(asked, nullptr);
            (void)asked->reply.send(c.outcome);
        });
        EXPECT_EQ(got, c.answer);
    }
    // A reply slot dropped unanswered.
    EXPECT_EQ(call_answered("use_bliss_now", {}, [](aq::QueuedAction&) {}), R"(ok: {"kind":"failed"})");
}

TEST_F(UpkeepQueueCommands, the_drink_follows_the_order_and_the_kept_last_charge_whatever_the_switch_says)
{
    set_inventory_page(true);

    struct Case
    {
        nlohmann::json bliss;
        nlohmann::json keep_last;
        ruzad_ived::plugins::bliss::items::BlissOrder order;
        const char* missing;
    };

    using Order = ruzad_ived::plugins::bliss::items::BlissOrder;
    // The switch is off in both rows and the drink is still queued, as it was asked for by hand.
    // An unknown order such as "abc" falls back to ZelyeFirst. Keeping the last charge of an item
    // adds a note to a missing answer. The second text needs the x delimiter because the note ends
    // in a bracket followed by a quote, which would close a plain raw string.
    const Case cases[] = {
        {{{"enabled", false}, {"order", "eliksir_first"}},
         nlohmann::json::array(),
         Order::EliksirFirst,
         R"(ok: {"kind":"missing","note":""})"},
        {{{"enabled", false}, {"order", "abc"}},
         nlohmann::json::array({"zelye_blazhenstva"}),
         Order::ZelyeFirst,
         R"x(ok: {"kind":"missing","note":" (последний заряд «Зелья Блаженства» не тратится)"})x"},
    };
    for (const auto& c : cases)
    {
        // The character is activated again for each case, so that its bliss and inventory settings
        // are in force before the command reads them.
        test_support::activate_character(
            context(),
            "Ab12",
            {{"bliss", c.bliss}, {"inventory", {{"keepLastCharge", c.keep_last}}}});
        const std::string got = call_answered("use_bliss_now", {}, [&](aq::QueuedAction& action) {
            auto* asked = std::get_if<bliss_kinds::UseBliss>(&action);
            ASSERT_NE(asked, nullptr);
            // The command asks for this kind in both cases; only the order comes from the
            // settings.
            EXPECT_EQ(asked->choice.kind, bliss_kinds::BlissChoice::Kind::Blazh);
            EXPECT_EQ(asked->choice.order, c.order) << c.bliss.dump();
            (void)asked->reply.send(bliss_kinds::BlissMissing{});
        });
        EXPECT_EQ(got, c.missing);
    }
}

TEST_F(UpkeepQueueCommands, a_set_is_sent_in_order_and_its_outcome_passed_through)
{
    // Objects and pairs may be mixed in one list. The leading object also keeps the braces from
    // being read as one big object. The unknown id with a count of zero shows that the command
    // does not filter the items itself.
    const nlohmann::json items = {{{"item", "rybny_sup_pyure"}, {"count", 3}}, {"zelye_blazhenstva", 1}, {"nope", 0}};
    const std::string done = call_answered("use_consumable_set", {{"items", items}}, [](aq::QueuedAction& action) {
        auto* asked = std::get_if<player_actions_kinds::UseConsumableSet>(&action);
        ASSERT_NE(asked, nullptr);
        const std::vector<player_actions_kinds::ConsumableSetItem> want = {
            {"rybny_sup_pyure", 3},
            {"zelye_blazhenstva", 1},
            {"nope", 0}};
        EXPECT_EQ(asked->items, want);
        // The command asks for a page reload after the set; nothing in the arguments says so.
        EXPECT_TRUE(asked->reload_after);
        // Three were asked for and two used, one item was out of stock and one failed. A set that
        // went only partly through is still answered as done, with each item in its own list.
        player_actions_kinds::SetDone outcome;
        outcome.used = {{"rybny_sup_pyure", 2}};
        outcome.out_of_stock = {"zelye_blazhenstva"};
        outcome.failed = {"nope"};
        (void)asked->reply.send(outcome);
    });
    EXPECT_EQ(
        done,
        R"(ok: {"kind":"done","used":[{"item":"rybny_sup_pyure","count":2}],"outOfStock":["zelye_blazhenstva"],)"
        R"("notConfirmed":[],"refused":[],"interrupted":[],"failed":["nope"]})");

    // A set stopped as a whole is also an "ok" answer, with the reason in it; errors are kept for
    // commands that got no outcome.
    const std::string blocked =
        call_answered("use_consumable_set", {{"items", pairs({{"rybny_sup_pyure", 1}})}}, [](aq::QueuedAction& action) {
            (void)std::get<player_actions_kinds::UseConsumableSet>(action).reply.send(
                player_actions_kinds::SetBlocked{"сейчас нельзя — идёт бой или блокировка"});
        });
    EXPECT_EQ(blocked, R"(ok: {"kind":"blocked","reason":"сейчас нельзя — идёт бой или блокировка"})");

    // A dropped reply is an error for a set, whereas the drink answers the same event with its own
    // failed kind.
    EXPECT_EQ(
        call_answered("use_consumable_set", {{"items", pairs({{"rybny_sup_pyure", 1}})}}, [](aq::QueuedAction&) {}),
        "error: use_consumable_set: dispatcher dropped the reply");
}

TEST_F(UpkeepCommands, the_auto_heal_status_is_read_and_resume_reaches_the_driver)
{
    // Before anything is stored the status is empty, with no fuse tripped.
    EXPECT_EQ(call("get_doctor_auto_status"), R"(ok: {"paused":[],"fuseTripped":false})");
    {
        namespace ah = ruzad_ived::plugins::doctor::auto_heal;
        // The status is put in directly, in the driver's place, so the command can be checked
        // without a heal taking place.
        rozuz_ovezoz::plugins::doctor::store_auto_heal_status(
            *context().doctor,
            ah::AutoHealStatus{
                .paused = {{.trauma = ah::TraumaKind::Hard, .reason = "нет аптечки для этой травмы"}},
                .fuse_tripped = true});
    }
    EXPECT_EQ(
        call("get_doctor_auto_status"),
        R"(ok: {"paused":[{"trauma":"hard","reason":"нет аптечки для этой травмы"}],"fuseTripped":true})");

    // The test takes the receiving end of the doctor's channel, so it sees what the command sends
    // and decides when the channel closes.
    auto receiver = rozuz_ovezoz::tasks::channels::try_take_receiver(context().doctor->events);
    ASSERT_TRUE(receiver);
    // The queue is emptied first, so the next event read can only be the one sent by the resume
    // command.
    while (receiver->try_recv())
    {
        // What the engine's start pushed.
    }
    EXPECT_EQ(call("resume_doctor_auto"), "ok: null");
    // No wait is needed: the event is already in the channel by the time the command has answered.
    const auto sent = receiver->try_recv();
    ASSERT_TRUE(sent);
    EXPECT_EQ(*sent, nlohmann::json("Resume"));

    // Dropping the receiver closes the channel, and the command then reports that instead of
    // claiming success.
    receiver.reset();
    EXPECT_EQ(call("resume_doctor_auto"), "error: doctor event send: channel closed");
}

TEST_F(UpkeepCommands, a_heal_reads_its_arguments_before_anything_else)
{
    struct Case
    {
        nlohmann::json args;
        std::string answer_start;
    };

    const std::string closed = "error: heal_player: failed to enqueue action: action queue send: channel closed";
    // Builds valid arguments except for what a case changes; the price is 0 unless given.
    const auto heal = [](nlohmann::json trauma, nlohmann::json price = 0) {
        return nlohmann::json{{"targetNick", "Пациент"}, {"trauma", std::move(trauma)}, {"price", std::move(price)}};
    };
    // The trauma may be a name or a map of that name to null, in lower case only. The price must
    // fit in 32 unsigned bits: 4294967295 is taken, while 4294967296, -1 and null are refused. The
    // nick of three spaces is readable as an argument and is refused later, as no player given.
    const Case cases[] = {
        {heal("hard"), closed},
        {heal({{"hard", nullptr}}), closed},
        {heal("battle", 4294967295u), closed},
        {heal({{"hard", 1}}), "error: invalid args `trauma` for command `heal_player`: invalid type"},
        {heal("Hard"),
         "error: invalid args `trauma` for command `heal_player`: unknown variant `Hard`, expected one of `light`, "
         "`medium`, `hard`, `battle`"},
        {heal(3), "error: invalid args `trauma` for command `heal_player`: invalid type"},
        {heal("light", -1), "error: invalid args `price` for command `heal_player`"},
        {heal("light", 4294967296u), "error: invalid args `price` for command `heal_player`"},
        {{{"trauma", "light"}, {"price", 0}}, "error: invalid args `targetNick` for command `heal_player`"},
        {heal("light", nullptr), "error: invalid args `price` for command `heal_player`"},
        {{{"targetNick", "   "}, {"trauma", "light"}, {"price", 0}}, "error: не указан игрок"},
    };
    for (const auto& c : cases)
    {
        const std::string got = call("heal_player", c.args);
        EXPECT_TRUE(got.starts_with(c.answer_start)) << c.args.dump() << " -> " << got;
    }

    // A running sequence refuses before the nick is looked at; a paused one lets it through.
    set_sequence_phase("running");
    // The nick is blank here too, so the refusal shows that the guard comes before the check of
    // the nick.
    EXPECT_EQ(call("heal_player", {{"targetNick", " "}, {"trauma", "light"}, {"price", 0}}), REFUSAL);
    set_sequence_phase("paused");
    EXPECT_EQ(call("heal_player", {{"targetNick", " "}, {"trauma", "light"}, {"price", 0}}), "error: не указан игрок");
}

TEST_F(UpkeepQueueCommands, a_heal_queues_the_trimmed_nick_and_answers_the_outcome)
{
    struct Case
    {
        // What the test replies with; the string beside it is the whole answer expected from the
        // command.
        player_actions_kinds::HealOutcome outcome;
        const char* answer;
    };

    // Each outcome has its own kind, and all of them are "ok" answers, a failed heal included.
    // Reasons given as text keep their markup, and the out-of-stock reason is turned into a fixed
    // word.
    const Case cases[] = {
        {player_actions_kinds::HealRequestSent{}, R"(ok: {"kind":"requestSent"})"},
        {player_actions_kinds::Healed{}, R"(ok: {"kind":"healed"})"},
        {player_actions_kinds::HealNoTrauma{}, R"(ok: {"kind":"noTrauma"})"},
        {player_actions_kinds::HealInBattle{}, R"(ok: {"kind":"inBattle"})"},
        {player_actions_kinds::HealOutOfStock{player_actions_kinds::OutOfStockReason::OnlyCrafted},
         R"(ok: {"kind":"outOfStock","reason":"onlyCrafted"})"},
        {player_actions_kinds::HealBlocked{"идёт бой"}, R"(ok: {"kind":"blocked","reason":"идёт бой"})"},
        {player_actions_kinds::HealFailed{"Ошибка: <b>нет лицензии</b>"},
         R"(ok: {"kind":"failed","reason":"Ошибка: <b>нет лицензии</b>"})"},
        {player_actions_kinds::HealUnknown{}, R"(ok: {"kind":"unknown"})"},
    };
    // The nick has blanks on both sides and a tab at the end, while the action below must carry it
    // without them.
    const nlohmann::json args{{"targetNick", "  Пациент \t"}, {"trauma", "medium"}, {"price", 15}};
    for (const auto& c : cases)
    {
        const std::string got = call_answered("heal_player", args, [&](aq::QueuedAction& action) {
            auto* asked = std::get_if<player_actions_kinds::DoctorHeal>(&action);
            ASSERT_NE(asked, nullptr);
            EXPECT_EQ(asked->target_nick, "Пациент");
            // The word "medium" arrives in the action as a typed grade, and the price unchanged.
            EXPECT_EQ(asked->trauma, ruzad_ived::plugins::doctor::settings::doctor_auto_heal::TraumaGrade::Medium);
            EXPECT_EQ(asked->price, 15u);
            (void)asked->reply.send(c.outcome);
        });
        EXPECT_EQ(got, c.answer);
    }
    // No outcome means nothing is known about the heal, so this is an error and not the "unknown"
    // kind, which is an outcome in its own right.
    EXPECT_EQ(
        call_answered("heal_player", args, [](aq::QueuedAction&) {}),
        "error: heal_player: dispatcher dropped the reply");
}

} // namespace

} // namespace upkeep_commands_test

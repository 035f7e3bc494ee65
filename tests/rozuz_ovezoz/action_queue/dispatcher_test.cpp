/*
 * Tests the table of action kinds, the dispatcher and the box that carries an action without
 * naming its kind. The dispatcher tests prepare the engine's shared context, queue their actions,
 * close the channel and run the dispatcher on the test's own thread, so everything has finished
 * when they check the log and the replies. One test uses a second thread instead, to show that the
 * dispatcher lives as long as its last sender. The box tests need no engine and follow single
 * actions in and out by move.
 */
#include <algorithm>
#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_box.hpp"
#include "rozuz_ovezoz/action_queue/action_fixture.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/action_queue/kinds.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/engine/ports_dispatch.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/loadout/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/mines/actions/kinds.hpp"

namespace action_queue_dispatcher_test
{

namespace
{

namespace aq = rozuz_ovezoz::action_queue;
namespace inventory_kinds = rozuz_ovezoz::plugins::inventory::kinds;
namespace items_kinds = rozuz_ovezoz::action_queue::executors::items_kinds;
namespace excursion = rozuz_ovezoz::action_queue::excursion;
namespace kinds = rozuz_ovezoz::action_queue::kinds;
using ruzad_ived::page::PageKind;

// Every kind of the variant, as it says what it is.
template <std::size_t... I>
std::vector<kinds::ActionKind> kinds_of_variant(std::index_sequence<I...>)
{
    // Expands to one KIND for each alternative, in the variant's order. An alternative without a
    // static KIND does not compile, so a new action cannot be left out of the table tests by
    // accident.
    return {std::variant_alternative_t<I, aq::QueuedActionVariant>::KIND...};
}

std::vector<kinds::ActionKind> every_kind()
{
    return kinds_of_variant(std::make_index_sequence<std::variant_size_v<aq::QueuedActionVariant>>{});
}

// Pins the whole table, so adding a kind means changing the count here, and also the lists if the
// kind is an excursion or shows a progress text.
TEST(KindTable, holds_86_kinds_with_27_excursions_and_the_progress_texts)
{
    std::vector<std::string_view> excursions;
    std::vector<std::string_view> with_text;
    const std::vector<kinds::ActionKind> all = every_kind();
    ASSERT_EQ(all.size(), 86u);
    for (const kinds::ActionKind& kind : all)
    {
        if (kind.excursion)
        {
            excursions.push_back(kind.label);
        }
        if (!kind.progress.empty())
        {
            with_text.push_back(kind.label);
            // The ending is the single ellipsis character, so three separate dots would fail.
            EXPECT_TRUE(kind.progress.ends_with("…")) << kind.label;
        }
    }
    // Sorting makes the comparison independent of the variant's order. It goes by character code,
    // which puts "AutoDigRedress" before "AutoDigg", since capital letters come before small ones;
    // new names must be placed the same way.
    std::ranges::sort(excursions);
    std::ranges::sort(with_text);
    // The two properties are independent. Of the 27 excursions 21 have a progress text, and six do
    // not: DigProbe, FairQuestItems, InspectItem, PlayerAction, UseConsumable and
    // UseConsumableSet.
    EXPECT_EQ(
        excursions,
        (std::vector<std::string_view>{
            "AutoDigRedress",
            "AutoDigg",
            "BlissDrink",
            "DigProbe",
            "DiscardTrash",
            "DoctorHeal",
            "Equip",
            "EquipComplect",
            "EquipPickaxe",
            "EquipTool",
            "EquipTorch",
            "FairQuestItems",
            "FishEnsureGear",
            "HealElixirCheck",
            "InspectItem",
            "LoadoutEnsure",
            "PlayerAction",
            "RefreshWeight",
            "RestoreElixirCheck",
            "ScanResources",
            "UseBait",
            "UseBliss",
            "UseConsumable",
            "UseConsumableSet",
            "UseIslandScroll",
            "UseRevealScroll",
            "UseTeleportScroll"}));
    // The 23 texts are those 21 and two for kinds that are no excursions, ThrowOut and UseAbility.
    EXPECT_EQ(with_text, (std::vector<std::string_view>{"AutoDigRedress",  "AutoDigg",         "BlissDrink",
                                                        "DiscardTrash",    "DoctorHeal",       "Equip",
                                                        "EquipComplect",   "EquipPickaxe",     "EquipTool",
                                                        "EquipTorch",      "FishEnsureGear",   "HealElixirCheck",
                                                        "LoadoutEnsure",   "RefreshWeight",    "RestoreElixirCheck",
                                                        "ScanResources",   "ThrowOut",         "UseAbility",
                                                        "UseBait",         "UseBliss",         "UseIslandScroll",
                                                        "UseRevealScroll", "UseTeleportScroll"}));
    EXPECT_EQ(rozuz_ovezoz::plugins::mines::kinds::EquipPickaxe::KIND.progress, "Берём кирку…");
    EXPECT_FALSE(items_kinds::UseAbility::KIND.excursion) << "a progress text without an excursion";
}

// Here the kind is read from a live action, not from its type. Nothing is dispatched, so the
// replies can be senders that no one listens to.
TEST(KindTable, each_action_reports_its_own_kind)
{
    EXPECT_EQ(aq::kind_of(aq::Noop{}).label, "Noop");
    EXPECT_EQ(
        aq::kind_of(inventory_kinds::FetchSelfInfo{.reply = test_support::unanswered<inventory_kinds::SelfInfoReply>()})
            .label,
        "FetchSelfInfo");
    EXPECT_EQ(
        aq::kind_of(items_kinds::FetchFloor{
                        .path = "x",
                        .floor = {},
                        .reply = test_support::unanswered<items_kinds::FetchReply>(),
                        .direct = false,
                        .want_text = false})
            .label,
        "FetchFloor");
    EXPECT_EQ(
        aq::kind_of(items_kinds::ModuleFetch{
                        .path = "x",
                        .body = {},
                        .reply = test_support::unanswered<items_kinds::FetchReply>()})
            .label,
        "ModuleFetch");
}

// Takes the engine from the fixture but gives each run a channel of its own, so a test decides
// exactly what the dispatcher sees and when its queue ends.
class Dispatcher : public test_support::ActionFixture
{
protected:
    // Runs the dispatcher inline over what was queued, then ends it by
    // closing the queue.
    template <class... A>
    void run_each(A... actions)
    {
        // Filled by a fold and not by an initializer list, which would have to copy the actions.
        // The fold moves them in from left to right, so the arguments run in the order they are
        // written.
        std::vector<aq::QueuedAction> list;
        (list.emplace_back(std::move(actions)), ...);
        run(std::move(list));
    }

    // Everything is queued before the dispatcher starts, and the sender is gone by then, so the
    // call works through the list and returns. A failed assertion in here ends only this helper,
    // not the test that called it.
    void run(std::vector<aq::QueuedAction> actions)
    {
        auto [tx, rx] = rt::unbounded_channel<aq::QueuedAction>();
        for (auto& action : actions)
        {
            ASSERT_TRUE(aq::enqueue_action(tx, std::move(action)));
        }
        {
            auto closing = std::move(tx);
        }
        rozuz_ovezoz::engine::run_action_dispatcher(ctx(), std::move(rx));
    }

    // Sets the page that the game session is taken to be on when a settle is discharged; no value
    // means that the page is not known.
    void set_session_page(std::optional<PageKind> page)
    {
        *rozuz_ovezoz::locks::lock_named(ctx().proxy_state->session_page, "test") = page;
    }

    // Keeps the captured lines that mention action_queue, in order, so that other log lines of the
    // engine cannot upset an exact comparison. The dispatcher's start line is kept too: it is
    // entry 0, and what follows it begins at entry 1.
    std::vector<std::string> lines_after_start(const common::log::ScopedCapture& capture)
    {
        std::vector<std::string> out;
        for (const std::string& line : capture.lines())
        {
            if (line.find("action_queue") != std::string::npos)
            {
                out.push_back(line);
            }
        }
        return out;
    }
};

// A settle left by an earlier action is stored in the context before the run. The exact list of
// lines shows that it is discharged before the action is dispatched, and the last check that the
// slot is empty afterwards. The session is already on the map, so there is no page to restore.
TEST_F(Dispatcher, a_noop_discharges_a_pending_settle_first_and_a_map_session_needs_no_restore)
{
    common::log::ScopedCapture capture;
    set_session_page(PageKind::Variant::Map);
    excursion::store_pending_settle(
        *ctx().excursion,
        excursion::DeferredSettle{
            .return_page = "page",
            .label = "loadout",
            .mode = excursion::SettleMode::RestoreOnly});
    run_each(aq::Noop{});
    EXPECT_EQ(
        lines_after_start(capture),
        (std::vector<std::string>{
            "INFO rozuz_ovezoz::action_queue: action queue dispatcher started",
            "DEBUG rozuz_ovezoz::action_queue::executors::session: loadout: discharging deferred settle (RestoreOnly), "
            "session on map — no restore",
            "DEBUG rozuz_ovezoz::action_queue: action queue: dispatched Noop",
            "INFO rozuz_ovezoz::action_queue: action queue dispatcher: sender closed, exiting",
        }));
    EXPECT_FALSE(excursion::take_pending_settle(*ctx().excursion).has_value());
}

// There is room for one pending settle, so the second store replaces the first. Two actions are
// run to show that the first one uses the settle up and the second finds none.
TEST_F(Dispatcher, the_newest_settle_wins_and_an_unknown_session_page_is_written_as_a_question_mark)
{
    common::log::ScopedCapture capture;
    set_session_page(std::nullopt);
    excursion::store_pending_settle(
        *ctx().excursion,
        excursion::DeferredSettle{.return_page = {}, .label = "first", .mode = excursion::SettleMode::ReloadOnly});
    excursion::store_pending_settle(
        *ctx().excursion,
        excursion::DeferredSettle{
            .return_page = {},
            .label = "second",
            .mode = excursion::SettleMode::HoldIfInventory});
    run_each(aq::Noop{}, aq::Noop{});
    const auto lines = lines_after_start(capture);
    // Guards the index below; without it a missing line would mean reading past the end of the
    // vector.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(
        lines[1],
        "DEBUG rozuz_ovezoz::action_queue::executors::session: second: discharging deferred settle (HoldIfInventory), "
        "session on ?");
    EXPECT_EQ(
        std::count_if(
            lines.begin(),
            lines.end(),
            [](const std::string& l) { return l.find("discharging deferred settle") != std::string::npos; }),
        1)
        << "discharged once, before the first action";
}

// The counterpart of the map session: from an inventory page the settle still has work to do, so
// its line does not end with "no restore".
TEST_F(Dispatcher, a_settle_discharged_on_an_inventory_page_keeps_its_restore)
{
    common::log::ScopedCapture capture;
    set_session_page(PageKind::inventory({}));
    excursion::store_pending_settle(
        *ctx().excursion,
        excursion::DeferredSettle{
            .return_page = "x",
            .label = "equip",
            .mode = excursion::SettleMode::RestoreAndReload});
    run_each(aq::Noop{});
    EXPECT_TRUE(test_support::has_line(
        capture,
        "DEBUG rozuz_ovezoz::action_queue::executors::session: equip: discharging deferred settle (RestoreAndReload), "
        "session on inventory"));
}

// The middle waiter is dropped before the run, so the reply to "b" has no receiver. The dispatcher
// must carry on to "c" all the same.
TEST_F(Dispatcher, actions_run_in_arrival_order_and_a_gone_waiter_is_no_fault)
{
    std::vector<rt::OneshotReceiver<aq::ActionResult>> answers;
    std::vector<aq::QueuedAction> actions;
    for (const char* label : {"a", "b", "c"})
    {
        auto [reply, answer] = rt::oneshot<aq::ActionResult>();
        actions.emplace_back(aq::Barrier{.label = label, .reply = std::move(reply)});
        answers.push_back(std::move(answer));
    }
    {
        // Only the element is moved out; the vector keeps its three places, so indices 0 and 2
        // below still mean "a" and "c".
        auto gone = std::move(answers[1]);
    }
    run(std::move(actions));
    EXPECT_TRUE(answers[0].try_recv());
    EXPECT_TRUE(answers[2].try_recv());
}

// Runs the dispatcher on its own thread because the senders have to be dropped while it is
// running. The answered barrier proves that it had started before the first of them goes.
TEST_F(Dispatcher, dropping_the_last_sender_ends_it_and_a_later_send_is_refused)
{
    common::log::ScopedCapture capture;
    auto [tx, rx] = rt::unbounded_channel<aq::QueuedAction>();
    std::thread dispatcher(
        [this, rx = std::move(rx)]() mutable { rozuz_ovezoz::engine::run_action_dispatcher(ctx(), std::move(rx)); });
    auto [reply, answer] = rt::oneshot<aq::ActionResult>();
    ASSERT_TRUE(aq::enqueue_action(tx, aq::Barrier{.label = "x", .reply = std::move(reply)}));
    EXPECT_TRUE(answer.recv_until(rt::Clock::now() + std::chrono::seconds(5)));
    // A copy is a second sender on the same channel. Dropping the first leaves the channel open,
    // and only the end of this one lets the dispatcher return.
    auto kept = tx;
    {
        auto closing = std::move(tx);
    }
    {
        auto last = std::move(kept);
    }
    // Returns only once the dispatcher has ended, so a sender left alive above would hang the test
    // here. After it, the exit line is certain to be in the capture if it was written.
    dispatcher.join();
    EXPECT_TRUE(test_support::has_line(
        capture,
        "INFO rozuz_ovezoz::action_queue: action queue dispatcher: sender closed, exiting"));
    // The senders of the first channel are gone, so the refused send needs a new pair whose
    // receiver is dropped straight away.
    auto [later_tx, later_rx] = rt::unbounded_channel<aq::QueuedAction>();
    {
        auto gone = std::move(later_rx);
    }
    auto sent = aq::enqueue_action(later_tx, aq::Noop{});
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), "action queue send: channel closed");
}

// A boxed kind comes out whole, with its reply still connected.
TEST(ActionBox, a_boxed_kind_comes_out_as_that_kind_with_its_fields_and_reply)
{
    auto [reply, answer] = rt::oneshot<aq::ActionResult>();
    aq::ActionBox box{aq::Barrier{.label = "boxed", .reply = std::move(reply)}};
    // Opening a box is a conversion from an rvalue: the action is moved out along with its reply
    // sender, which is why the answer below still arrives.
    aq::QueuedAction action = std::move(box);
    ASSERT_TRUE(std::holds_alternative<aq::Barrier>(action));
    EXPECT_EQ(aq::kind_of(action).label, "Barrier");
    auto& barrier = std::get<aq::Barrier>(action);
    EXPECT_EQ(barrier.label, "boxed");
    ASSERT_TRUE(barrier.reply.send(aq::ActionResult{}));
    EXPECT_TRUE(answer.try_recv());

    // A box can also be made from a whole action. It takes over the kind inside, so what comes out
    // is the barrier itself and not one wrapper within another.
    aq::ActionBox whole{
        aq::QueuedAction{aq::Barrier{.label = "whole", .reply = test_support::unanswered<aq::ActionResult>()}}};
    aq::QueuedAction back = std::move(whole);
    ASSERT_TRUE(std::holds_alternative<aq::Barrier>(back));
    EXPECT_EQ(std::get<aq::Barrier>(back).label, "whole");
}

// Taken once, a box is empty: a second take, or a take from a box moved
// from, is a `Noop` rather than the action again.
TEST(ActionBox, an_emptied_box_gives_a_noop)
{
    // Both conversions compile, so a mistaken second take shows only at run time. It then gives an
    // action that does nothing, and the first action cannot run twice.
    aq::ActionBox box{aq::Barrier{.label = "once", .reply = test_support::unanswered<aq::ActionResult>()}};
    aq::QueuedAction first = std::move(box);
    aq::QueuedAction second = std::move(box); // NOLINT(bugprone-use-after-move): the emptied box is the case
    EXPECT_TRUE(std::holds_alternative<aq::Barrier>(first));
    EXPECT_TRUE(std::holds_alternative<aq::Noop>(second));

    // Moving a box into another box empties the source just as opening it does; the action is
    // found in the new box alone.
    aq::ActionBox from{aq::Barrier{.label = "moved", .reply = test_support::unanswered<aq::ActionResult>()}};
    aq::ActionBox to = std::move(from);
    aq::QueuedAction left = std::move(from); // NOLINT(bugprone-use-after-move): the emptied box is the case
    aq::QueuedAction taken = std::move(to);
    EXPECT_TRUE(std::holds_alternative<aq::Noop>(left));
    ASSERT_TRUE(std::holds_alternative<aq::Barrier>(taken));
    EXPECT_EQ(std::get<aq::Barrier>(taken).label, "moved");
}

// A port over boxes takes any kind, and a fake that takes whole actions
// stands behind it unchanged.
TEST(ActionBox, a_port_of_boxes_hands_each_kind_to_a_fake_of_whole_actions_in_order)
{
    // The function type promises a box while the lambda asks for a whole action. Each call
    // therefore converts twice: the kind into a box at the call, then the box into an action as
    // the lambda is entered.
    std::vector<aq::QueuedAction> seen;
    std::function<std::expected<void, std::string>(aq::ActionBox)> port =
        [&seen](aq::QueuedAction action) -> std::expected<void, std::string> {
        seen.push_back(std::move(action));
        return {};
    };
    ASSERT_TRUE(port(aq::Noop{}));
    ASSERT_TRUE(port(aq::Barrier{.label = "second", .reply = test_support::unanswered<aq::ActionResult>()}));
    // This kind is boxed by hand, while the two before it were boxed by the call itself; the fake
    // cannot tell them apart.
    ASSERT_TRUE(port(aq::ActionBox{
        inventory_kinds::FetchSelfInfo{.reply = test_support::unanswered<inventory_kinds::SelfInfoReply>()}}));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(aq::kind_of(seen[0]).label, "Noop");
    EXPECT_EQ(std::get<aq::Barrier>(seen[1]).label, "second");
    EXPECT_EQ(aq::kind_of(seen[2]).label, "FetchSelfInfo");
}

// The queue holds whole actions, so the box is opened on sending and the receiver finds a plain
// barrier.
TEST(ActionBox, a_boxed_send_reaches_the_queue_and_a_gone_dispatcher_refuses_it_with_the_channel_error)
{
    auto [tx, rx] = rt::unbounded_channel<aq::QueuedAction>();
    ASSERT_TRUE(aq::enqueue_action(
        tx,
        aq::ActionBox{aq::Barrier{.label = "sent", .reply = test_support::unanswered<aq::ActionResult>()}}));
    // No waiting is needed, because the send has already finished on this same thread.
    auto got = rx.try_recv();
    ASSERT_TRUE(got);
    ASSERT_TRUE(std::holds_alternative<aq::Barrier>(*got));
    EXPECT_EQ(std::get<aq::Barrier>(*got).label, "sent");

    {
        // Ends the receiver at the brace while the sender lives on, so the next send meets a
        // closed channel.
        auto gone = std::move(rx);
    }
    auto [reply, answer] = rt::oneshot<aq::ActionResult>();
    auto sent = aq::enqueue_action(tx, aq::ActionBox{aq::Barrier{.label = "late", .reply = std::move(reply)}});
    ASSERT_FALSE(sent);
    // The same text as for an action sent without a box, so callers need not know which form was
    // used.
    EXPECT_EQ(sent.error(), "action queue send: channel closed");
    EXPECT_FALSE(answer.try_recv()) << "the refused action's reply is dropped with it";
}

} // namespace

} // namespace action_queue_dispatcher_test

/*
 * Checks how actions wait in the deferred queue until the character is free, and how they then
 * pass through the drainer to the dispatcher. The first fixture uses a whole engine: a test
 * changes the shared state that the drain checks read, wakes the drainer, and watches the queue,
 * the replies and the log. The second fixture runs the drainer alone over fake ports, with the
 * test playing the dispatcher. A reply that ends without a value means its action was dropped.
 */
#include "rozuz_ovezoz/action_queue/deferred.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_box.hpp"
#include "rozuz_ovezoz/action_queue/deferred_queue.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/engine/ports_dispatch.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds_complects.hpp"
#include "rozuz_ovezoz/plugins/inventory/equip_when_idle.hpp"
#include "runtime/task.hpp"
#include "support/test_server.hpp"

namespace deferred_test
{

namespace
{

namespace engine = rozuz_ovezoz::engine;
namespace deferred = rozuz_ovezoz::action_queue::deferred;
namespace aq = rozuz_ovezoz::action_queue;
namespace complects_kinds = rozuz_ovezoz::plugins::inventory::kinds_complects;
namespace ds = rozuz_ovezoz::stores::driver_states;
namespace ps = rozuz_ovezoz::proxy_state;
using rozuz_ovezoz::locks::lock_named;
using rozuz_ovezoz::locks::write_named;
using namespace std::chrono_literals;

constexpr std::string_view COMPLETED_3 = "DEBUG rozuz_ovezoz::deferred: deferred drain: 3 action(s) completed";

// One waiting action as its sender sees it: the id that cancels it and the reply it will get. The
// reply can be taken once, so a test asks either for the value or for its absence.
struct Queued
{
    std::uint64_t id;
    rt::OneshotReceiver<aq::ActionResult> answer;
};

// Member order matters here. The log capture comes first, so it already listens when the engine
// starts its drainer, and it outlives the engine. The sandbox and the tiles also come before the
// engine that is built on them, so they are destroyed after it.
class DeferredTest : public ::testing::Test
{
protected:
    DeferredTest()
    {
        // Until a test shows the inventory, wake-ups drain nothing.
        set_inventory(false);
    }

    // Moves the receiving end of the action queue into a runtime task. Call it at most once and
    // not after the queue was reset, because it dereferences the optional that it then empties.
    // Tests that skip it have no one reading the queue.
    void start_dispatcher()
    {
        built.context.runtime->spawn(
            "test-dispatch",
            [ctx = built.context, rx = std::move(*built.action_queue)]() mutable {
                rozuz_ovezoz::engine::run_action_dispatcher(std::move(ctx), std::move(rx));
            });
        built.action_queue.reset();
    }

    void set_inventory(bool shown)
    {
        *lock_named(built.context.proxy_state->current_page_has_inventory, ps::slot::CURRENT_PAGE_HAS_INVENTORY) =
            shown;
    }

    // Adds the captcha modifier to the active ones; nothing in the fixture takes it out again, so
    // it holds for the rest of the test.
    void set_captcha()
    {
        lock_named(built.context.modifiers->state, rozuz_ovezoz::records::services::ACTIVE_MODIFIERS_SLOT)
            ->insert(ruzad_ived::page::Modifier::Captcha);
    }

    // A barrier does no game work and only answers, so its reply shows exactly when the dispatcher
    // reached it. Queueing returns the id at once, whether or not a drain is possible.
    Queued queue_barrier(const std::string& label)
    {
        auto [reply, answer] = rt::oneshot<aq::ActionResult>();
        const auto id = deferred::enqueue_deferred(queue(), aq::Barrier{.label = label, .reply = std::move(reply)});
        return {id, std::move(answer)};
    }

    std::size_t queued()
    {
        return lock_named(queue().queue, deferred::QUEUE_SLOT)->size();
    }

    rozuz_ovezoz::action_queue::DeferredQueue& queue()
    {
        return built.context.deferred->queue;
    }

    // Shows the inventory and wakes the drainer.
    void free_the_character()
    {
        set_inventory(true);
        queue().wake.notify_one();
    }

    // Asks the drain rule directly over the engine's real checks, without waking the drainer. A
    // false result can thus be tested without waiting for something not to happen.
    bool may_drain()
    {
        return deferred::may_drain(engine::drain_checks(built.context), queue());
    }

    // False covers both a dropped reply and five seconds of silence. A true result has consumed
    // the answer, so ask only once for each action.
    static bool answered(Queued& q)
    {
        auto got = q.answer.recv_until(rt::Clock::now() + std::chrono::seconds(5));
        return got && got->has_value();
    }

    common::log::ScopedCapture capture;
    test_support::Sandbox box;
    std::vector<std::byte> tiles = test_support::walkable_tiles();
    engine::Engine built = test_support::build_test_engine(box, tiles);
};

// The inventory flag is the one thing that holds these actions back, so showing it and waking the
// drainer once must empty the whole queue, not just its front entry.
TEST_F(DeferredTest, three_queued_actions_drain_in_one_pass_once_the_character_is_free)
{
    start_dispatcher();
    std::vector<Queued> actions;
    for (const char* label : {"a", "b", "c"})
    {
        actions.push_back(queue_barrier(label));
    }
    // Ids go up by one in queueing order: if "a" got 7, then "b" has 8 and "c" has 9.
    EXPECT_EQ(actions[0].id + 1, actions[1].id);
    EXPECT_EQ(actions[1].id + 1, actions[2].id);
    EXPECT_EQ(queued(), 3u) << "no inventory page: the actions wait";

    free_the_character();
    for (auto& action : actions)
    {
        EXPECT_TRUE(answered(action));
    }
    // The last barrier is answered before the drainer gets to write its closing line, so the line
    // has to be waited for. The two checks after it do not wait and rely on the queue and the flag
    // being settled by then.
    EXPECT_TRUE(test_support::wait_for([&] { return test_support::has_line(capture, std::string(COMPLETED_3)); }));
    EXPECT_EQ(queued(), 0u);
    EXPECT_FALSE(queue().draining.load());
}

// Cancelling works only while the entry is still in the queue. The action is destroyed together
// with its reply sender, which ends the receiver's wait early instead of after the full five
// seconds.
TEST_F(DeferredTest, cancelling_a_queued_id_drops_its_action_and_a_drained_one_cannot_be_cancelled)
{
    start_dispatcher();
    Queued first = queue_barrier("first");
    EXPECT_TRUE(deferred::cancel_deferred_action(queue(), first.id));
    EXPECT_FALSE(first.answer.recv_until(rt::Clock::now() + std::chrono::seconds(5)))
        << "the sender sees its reply dropped";
    EXPECT_FALSE(deferred::cancel_deferred_action(queue(), first.id));
    // The queue is empty at this point, so an id that was cancelled before and an arbitrary one
    // are refused alike.
    EXPECT_FALSE(deferred::cancel_deferred_action(queue(), 999));

    Queued second = queue_barrier("second");
    free_the_character();
    EXPECT_TRUE(answered(second));
    // The answer proves that the action has left the queue, so there is nothing left for the id to
    // match.
    EXPECT_FALSE(deferred::cancel_deferred_action(queue(), second.id));
}

// request_when_idle around a barrier, with a short deadline.
deferred::IdleAnswer<aq::ActionResult> barrier_when_idle(
    rozuz_ovezoz::action_queue::DeferredQueue& queue,
    std::chrono::milliseconds wait)
{
    // The caller hands over a factory, not a finished action: the request makes the reply pair
    // itself, keeps the receiver and passes the sender in. The label is used in the message for a
    // dropped action.
    return deferred::request_when_idle<aq::ActionResult>(
        queue,
        "e2e_label",
        [](aq::ActionReply reply) { return aq::Barrier{.label = "idle", .reply = std::move(reply)}; },
        rt::Clock::now() + wait);
}

// Walks through the three ways such a wait can end. No dispatcher is started and the inventory
// stays hidden, so only the test's own threads touch the queue.
TEST_F(DeferredTest, a_request_when_idle_is_taken_back_at_its_deadline_unless_the_dispatcher_has_it)
{
    // Nobody drains: at the deadline the action leaves the queue unrun.
    EXPECT_EQ(barrier_when_idle(queue(), 50ms), (deferred::IdleAnswer<aq::ActionResult>(deferred::IdleTimedOut{})));
    EXPECT_EQ(queued(), 0u);

    // Taken out before the deadline and answered after it: the answer still counts.
    std::thread dispatcher([&] {
        // The wait is needed because the request is made on the main thread after this one starts.
        // A failed assertion here leaves only the lambda, not the test.
        ASSERT_TRUE(test_support::wait_for([&] { return queued() == 1; }));
        auto entry = std::move(lock_named(queue().queue, deferred::QUEUE_SLOT)->front());
        lock_named(queue().queue, deferred::QUEUE_SLOT)->pop_front();
        // The request gives up after 50 ms, but the entry is held for 150 ms. At the deadline it
        // is no longer in the queue and cannot be taken back, so the request must go on waiting
        // for the reply.
        std::this_thread::sleep_for(150ms);
        aq::QueuedAction action{std::move(entry.action)};
        (void)std::get<aq::Barrier>(action).reply.send(aq::ActionResult{});
    });
    const auto late = barrier_when_idle(queue(), 50ms);
    dispatcher.join();
    ASSERT_EQ(late.index(), 0u);
    EXPECT_TRUE(std::get<0>(late).has_value());

    // Taken out and dropped unanswered: the label says what was dropped.
    std::thread dropper([&] {
        ASSERT_TRUE(test_support::wait_for([&] { return queued() == 1; }));
        // Popping destroys the entry and its reply sender. The request should notice that at once;
        // its 5000 ms deadline is far off, so a timeout cannot be mistaken for the drop.
        lock_named(queue().queue, deferred::QUEUE_SLOT)->pop_front();
    });
    const auto dropped = barrier_when_idle(queue(), 5000ms);
    dropper.join();
    EXPECT_EQ(
        dropped,
        (deferred::IdleAnswer<aq::ActionResult>(deferred::IdleDropped{"e2e_label: staged action dropped un-run"})));
}

// The timeout reaches the user as a sentence that names the complect and the wait, here "K" and
// one second. The equip must also have left the queue, or it would still run later, after the user
// was told it had not.
TEST_F(DeferredTest, an_equip_that_does_not_start_within_its_wait_says_so_in_a_sentence)
{
    // No inventory page: the drainer holds the equip back.
    const auto outcome = rozuz_ovezoz::plugins::inventory::equip_complect_when_idle(queue(), "K", 1s);
    EXPECT_EQ(
        outcome,
        (complects_kinds::ComplectOutcome(
            complects_kinds::ComplectUnavailable{"Комплект «K» не надет: инвентарь не открылся за 1 с."})));
    EXPECT_EQ(queued(), 0u);
}

// The last argument asks for a refresh of the main page. With nothing queued there is no drain to
// wait for, so the caller gets no receiver and must check for that before waiting.
TEST_F(DeferredTest, a_drain_request_with_an_empty_queue_gives_no_receiver)
{
    EXPECT_FALSE(deferred::request_deferred_drain(queue(), built.context.deferred->drain_requests, false));
}

// The fixture leaves the inventory hidden, so a plain wake-up would drain nothing here. An
// explicit request passes that check, and its receiver completes once the drain is over.
TEST_F(DeferredTest, a_drain_request_drains_without_waiting_for_an_inventory_page)
{
    start_dispatcher();
    Queued action = queue_barrier("set");
    auto done = deferred::request_deferred_drain(queue(), built.context.deferred->drain_requests, true);
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->recv_until(rt::Clock::now() + std::chrono::seconds(5)));
    EXPECT_TRUE(answered(action));
    EXPECT_EQ(queued(), 0u);
}

// Completion of a request means that the drainer has dealt with it, not that the queue is empty. A
// captcha stops even an explicit request, and the action stays queued with its reply still open.
TEST_F(DeferredTest, a_drain_request_during_a_captcha_completes_at_once_and_leaves_the_queue)
{
    start_dispatcher();
    set_captcha();
    Queued action = queue_barrier("set");
    auto done = deferred::request_deferred_drain(queue(), built.context.deferred->drain_requests, false);
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->recv_until(rt::Clock::now() + std::chrono::seconds(5)));
    EXPECT_EQ(queued(), 1u);
    EXPECT_FALSE(action.answer.try_recv());
}

// In the first half the character is walking, so the wake-up sent with the inventory flag finds
// the checks closed and the action stays. In the second half no one notifies the drainer by hand:
// setting the parked flag has to wake it.
TEST_F(DeferredTest, parked_movement_lets_the_drain_run_although_it_counts_as_busy)
{
    start_dispatcher();
    *write_named(built.context.movement->state, rozuz_ovezoz::plugins::movement::MOVEMENT_STATE_SLOT) =
        ruzad_ived::plugins::movement::driver::state::phase::Stepping{};
    Queued walking = queue_barrier("while walking");
    free_the_character();
    EXPECT_FALSE(may_drain());

    *write_named(built.context.movement->state, rozuz_ovezoz::plugins::movement::MOVEMENT_STATE_SLOT) =
        ruzad_ived::plugins::movement::driver::state::phase::TooTired{};
    deferred::set_movement_parked(*built.context.deferred, true);
    EXPECT_TRUE(answered(walking));
}

// Needs no engine, only a record. Taking the wake-up also clears it, so each check sees just what
// the call before it caused: the change from false to true wakes, while true to true and true to
// false do not.
TEST(DeferredParked, the_movement_drivers_word_wakes_the_drainer_only_as_the_wait_begins)
{
    auto [requests, unused] = rt::unbounded_channel<deferred::DrainRequest>();
    rozuz_ovezoz::action_queue::DeferredRecord record(requests);
    deferred::set_movement_parked(record, true);
    EXPECT_TRUE(record.queue.movement_parked.load());
    EXPECT_TRUE(record.queue.wake.try_take()) << "parking wakes the drainer";
    deferred::set_movement_parked(record, true);
    EXPECT_FALSE(record.queue.wake.try_take()) << "staying parked wakes nobody";
    deferred::set_movement_parked(record, false);
    EXPECT_FALSE(record.queue.movement_parked.load());
    EXPECT_FALSE(record.queue.wake.try_take());
}

// Starts from a state that may drain and then changes one thing at a time, so each refusal has a
// single cause. The craft state is cleared before the cooldown is set for that reason.
TEST_F(DeferredTest, busy_automation_or_a_map_cooldown_holds_the_drain_back)
{
    auto& ctx = built.context;
    set_inventory(true);
    EXPECT_TRUE(may_drain());

    *write_named(ctx.craft->state, rozuz_ovezoz::plugins::craft::CRAFT_STATE_SLOT) =
        ds::CraftStatePayload{.phase = ruzad_ived::plugins::craft::state::Applying{}};
    EXPECT_FALSE(may_drain());
    *write_named(ctx.craft->state, rozuz_ovezoz::plugins::craft::CRAFT_STATE_SLOT) = std::nullopt;

    *write_named(ctx.movement->map_cooldown, rozuz_ovezoz::plugins::movement::MAP_COOLDOWN_SLOT) = {
        .deadline_ms = ps::request_window::unix_now_ms() + 60000,
        .active = true};
    EXPECT_FALSE(may_drain());
}

// Destroying the receiver makes the first send of the drain fail. Both actions are then dropped,
// not put back, so their senders see closed replies instead of waiting for a dispatcher that will
// not return.
TEST_F(DeferredTest, a_gone_dispatcher_drops_the_rest_of_the_batch)
{
    built.action_queue.reset();
    Queued first = queue_barrier("first");
    Queued second = queue_barrier("second");
    free_the_character();
    EXPECT_TRUE(test_support::wait_for([&] {
        return test_support::has_line(
            capture,
            "WARN rozuz_ovezoz::deferred: deferred drain: dispatcher gone — dropped remaining batch");
    }));
    EXPECT_FALSE(first.answer.recv_until(rt::Clock::now() + std::chrono::seconds(5)));
    EXPECT_FALSE(second.answer.recv_until(rt::Clock::now() + std::chrono::seconds(5)));
    EXPECT_EQ(queued(), 0u) << "nothing is queued again";
    EXPECT_FALSE(queue().draining.load());
}

// The line is written while the engine is being built, so this passes only because the capture is
// constructed before the engine.
TEST_F(DeferredTest, the_drainer_announces_its_start)
{
    EXPECT_TRUE(test_support::wait_for([&] {
        return test_support::has_line(capture, "INFO rozuz_ovezoz::deferred: deferred-action drainer started");
    }));
}

} // namespace

namespace
{

// The drainer over fake ports: a fake dispatcher reads the action channel,
// and the checks are switches. No engine, no folder.
class DrainerPortsTest : public ::testing::Test
{
protected:
    // Only the inventory check and the refresh counter can vary; the other checks always answer
    // false. The callbacks hold a pointer to the fixture, which must therefore outlive the task.
    DrainerPortsTest()
    {
        auto [drain_tx, drain_rx] = rt::unbounded_channel<deferred::DrainRequest>();
        auto [actions_tx, actions_rx] = rt::unbounded_channel<aq::QueuedAction>();
        record = std::make_shared<rozuz_ovezoz::action_queue::DeferredRecord>(drain_tx);
        actions = std::move(actions_rx);
        deferred::DrainerPorts ports{
            .deferred = record,
            .actions = std::make_shared<const aq::ActionSender>(std::move(actions_tx)),
            .checks =
                {
                    .inventory_ready = [this] { return free.load(); },
                    .map_cooldown_running = [] { return false; },
                    .automation_busy = [] { return false; },
                    .movement_busy = [] { return false; },
                },
            .captcha_active = [] { return false; },
            .refresh_main_page = [this] { ++refreshes; },
            .stop = stop.get_token(),
        };
        // Started last, when the ports and channels are complete, because the drainer may read
        // them from its own thread at once.
        task = rt::spawn("drainer-test", [ports = std::move(ports), rx = std::move(drain_rx)]() mutable {
            deferred::run_deferred_drainer(std::move(ports), std::move(rx));
        });
    }

    // The stop request must come before the join. The drainer's own ports hold the record, and
    // with it a sender for drain requests, so that channel cannot close while the drainer runs.
    ~DrainerPortsTest() override
    {
        stop.request_stop();
        task.join();
    }

    rt::OneshotReceiver<aq::ActionResult> queue_barrier(std::string label)
    {
        auto [reply, answer] = rt::oneshot<aq::ActionResult>();
        (void)deferred::enqueue_deferred(
            record->queue,
            aq::Barrier{.label = std::move(label), .reply = std::move(reply)});
        return std::move(answer);
    }

    // What the fake dispatcher receives next; it answers each barrier.
    std::string dispatch_next()
    {
        // The wait has a limit, so a drainer that sends nothing shows up as a failed comparison
        // with "<nothing>" and not as a hanging test.
        auto got = actions->recv_until(rt::Clock::now() + std::chrono::seconds(5));
        if (!got)
        {
            return "<nothing>";
        }
        // Every action queued by these tests is a barrier, and so is the one the drainer adds at
        // the end of a batch. Any other kind would make this throw.
        auto& barrier = std::get<aq::Barrier>(*got);
        (void)barrier.reply.send(aq::ActionResult{});
        return barrier.label;
    }

    // Written by the test thread and read by the drainer's thread, hence atomic, like the refresh
    // counter that goes the other way.
    std::atomic<bool> free{false};
    std::atomic<int> refreshes{0};
    rt::StopSource stop;
    std::shared_ptr<rozuz_ovezoz::action_queue::DeferredRecord> record;
    std::optional<rt::Receiver<aq::QueuedAction>> actions;
    rt::Task task;
};

// The 20 ms wait shows that queueing alone sends nothing while the check is closed. After the
// wake-up the two actions come first and the drainer's own barrier last, which is how it learns
// that the batch has been run.
TEST_F(DrainerPortsTest, a_wake_up_hands_the_queue_over_in_order_once_the_checks_allow_it)
{
    auto first = queue_barrier("first");
    auto second = queue_barrier("second");
    EXPECT_FALSE(actions->recv_until(rt::Clock::now() + std::chrono::milliseconds(20))) << "the inventory is not shown";

    free = true;
    record->queue.wake.notify_one();
    EXPECT_EQ(dispatch_next(), "first");
    EXPECT_EQ(dispatch_next(), "second");
    EXPECT_EQ(dispatch_next(), deferred::BARRIER_LABEL);
    EXPECT_TRUE(first.recv_until(rt::Clock::now() + std::chrono::seconds(5)));
    EXPECT_TRUE(second.recv_until(rt::Clock::now() + std::chrono::seconds(5)));
    EXPECT_EQ(refreshes.load(), 0);
}

// The inventory check stays false throughout, so it is the request that opens the way. The refresh
// is counted once for the request, however many actions wait; a plain wake-up counts none.
TEST_F(DrainerPortsTest, a_refreshing_request_fetches_the_main_page_once_then_drains_and_completes)
{
    auto action = queue_barrier("requested");
    auto done = deferred::request_deferred_drain(record->queue, record->drain_requests, true);
    ASSERT_TRUE(done);
    EXPECT_EQ(dispatch_next(), "requested");
    EXPECT_EQ(dispatch_next(), deferred::BARRIER_LABEL);
    EXPECT_TRUE(done->recv_until(rt::Clock::now() + std::chrono::seconds(5)));
    EXPECT_EQ(refreshes.load(), 1);
}

// A boxed action waits and drains like a kind, and the record alone is
// enough to ask for a drain, its refresh flag kept.
TEST_F(DrainerPortsTest, a_boxed_action_drains_like_a_kind_and_a_drain_asked_of_the_record_keeps_its_refresh)
{
    // Uses the functions that take the record or its queue, so the test does not reach into the
    // record's members.
    rozuz_ovezoz::action_queue::DeferredQueue& waiting = deferred::queue_of(*record);
    EXPECT_FALSE(deferred::request_deferred_drain(*record, true)) << "nothing waits";
    auto [reply, answer] = rt::oneshot<aq::ActionResult>();
    (void)deferred::enqueue_deferred(waiting, aq::ActionBox{aq::Barrier{.label = "boxed", .reply = std::move(reply)}});
    EXPECT_EQ(deferred::queue_length(waiting), 1u);

    auto done = deferred::request_deferred_drain(*record, true);
    ASSERT_TRUE(done);
    EXPECT_EQ(dispatch_next(), "boxed");
    EXPECT_EQ(dispatch_next(), deferred::BARRIER_LABEL);
    EXPECT_TRUE(done->recv_until(rt::Clock::now() + std::chrono::seconds(5)));
    EXPECT_TRUE(answer.recv_until(rt::Clock::now() + std::chrono::seconds(5)));
    EXPECT_EQ(deferred::queue_length(waiting), 0u);
    EXPECT_EQ(refreshes.load(), 1);
}

} // namespace

} // namespace deferred_test

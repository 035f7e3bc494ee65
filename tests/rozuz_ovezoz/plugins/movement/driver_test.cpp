/*
 * Drives the movement driver's core by hand through recording ports and checks what it queues,
 * publishes and tells the player. A test steers the core by changing fixture fields such as the
 * inputs, the page label or the clock, and reads the results from the fixture's vectors. A step is
 * an event in, a queued action out, a reply sent on that action and a call to on_reply, then
 * on_cooldown_elapsed; the test makes these calls itself, in that order. Four tests run the
 * driver's whole loop over real channels instead, two of them on a thread of its own.
 */
#include "rozuz_ovezoz/plugins/movement/driver.hpp"

#include <algorithm>
#include <atomic>
#include <expected>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/plugins/bliss/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/gathering/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/movement/records/route_watch.hpp"
#include "rozuz_ovezoz/plugins/movement/reveal.hpp"
#include "ruzad_ived/plugins/movement/driver/fixture.hpp"
#include "ruzad_ived/plugins/notifications/notifications.hpp"

namespace movement_driver_test
{

namespace
{

namespace driver = rozuz_ovezoz::plugins::movement::driver;
namespace aq = rozuz_ovezoz::action_queue;
namespace bliss_kinds = rozuz_ovezoz::plugins::bliss::kinds;
namespace gathering_kinds = rozuz_ovezoz::plugins::gathering::kinds;
namespace items_kinds = rozuz_ovezoz::action_queue::executors::items_kinds;
namespace movement_kinds = rozuz_ovezoz::plugins::movement::kinds;
namespace ms = ruzad_ived::plugins::movement::driver::state;
namespace ph = ms::phase;
namespace ev = ms::event;
namespace fx = ms::effect;
using test_movement::code;

// Compares whole lines, level and target included, so the expected text has to be spelled out in
// full; a captured line that merely contains it does not count.
bool has_line(const common::log::ScopedCapture& capture, const std::string& line)
{
    const auto lines = capture.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Every port of the driver as a recorder; the world is the test block with
// the character on the map at (0, 0).
class Driver : public ::testing::Test
{
protected:
    Driver()
        : core(ports())
    {}

    // Builds a new set of ports over this fixture's fields. The lambdas that touch a field capture
    // this, so two sets made from one fixture record into the same vectors, and neither may be
    // used after the fixture is gone. A test can replace single ports on its own copy, as the
    // channel tests do with enqueue, publish and modifier_changes.
    driver::DriverPorts ports()
    {
        driver::DriverPorts out;
        // The state passed in is ignored: the driver gets whatever inputs holds at the moment it
        // asks. A test therefore changes inputs before the call that is meant to notice the
        // change, for example before on_reply when a step has moved the character.
        out.snapshot = [this](const ms::MovementState&) {
            return driver::Snapshot{inputs, nullptr};
        };
        out.publish = [this](const ms::MovementState& state) {
            published.push_back(state);
        };
        // The flag is checked before the action is stored, so a refused action leaves queued at
        // its old size and is destroyed together with its reply sender. The error text matters,
        // because the driver puts it into the log line that the closed queue test compares.
        out.enqueue = [this](aq::QueuedAction action) -> std::expected<void, std::string> {
            if (queue_closed)
            {
                return std::unexpected(std::string("action queue send: channel closed"));
            }
            queued.push_back(std::move(action));
            return {};
        };
        // The two dig requests are built by the gathering plugin's own functions and not by
        // recorders. The tests on AutoDigg and BareDig thus also cover how the fields of an effect
        // reach the action, such as sm going in as true and coming out as 1.
        out.auto_dig_request = gathering_kinds::auto_dig_request;
        out.bare_dig_request = gathering_kinds::bare_dig_request;
        // Keeps the event and does not loop it back. A completion the driver sends to itself, such
        // as a failed enqueue, changes nothing in the core until the test passes the stored event
        // to on_channel_event.
        out.send_event = [this](ms::MovementEvent event) -> std::expected<void, std::string> {
            if (events_closed)
            {
                return std::unexpected(std::string("movement event send: channel closed"));
            }
            sent.push_back(std::move(event));
            return {};
        };
        out.dep_url = [this] {
            return dep;
        };
        out.emit_timeout = [this](std::optional<std::uint8_t> kind, std::uint64_t secs) {
            timeouts.emplace_back(kind, secs);
        };
        out.post_chat_line = [this](std::string_view line) {
            chat.emplace_back(line);
        };
        out.post_alert_line = [this](std::string_view line) {
            alerts.emplace_back(line);
            chat.emplace_back(line);
        };
        out.post_dig_line = [this](std::string_view line) {
            dig_lines.emplace_back(line);
            chat.emplace_back(line);
        };
        // Stores the title and body made by the notifications plugin's own text function, so the
        // tests compare the words of a notice and would fail when its wording changes.
        out.notify = [this](const ruzad_ived::plugins::notifications::UserNotice& notice) {
            auto text = ruzad_ived::plugins::notifications::notice_title_body(notice);
            notices.emplace_back(std::move(text.title), std::move(text.body));
        };
        out.return_to_map = [](bool) {
        };
        out.refresh_frame = [] {
        };
        out.frame_reload = [this](std::string_view source) {
            reloads.emplace_back(source);
        };
        out.island_claimed = [](std::uint8_t) {
            return false;
        };
        // Runs the plugin's own latch function on the fixture's flag and passes its answer back to
        // the driver. A test can therefore read reveal_absent after an outcome, and the chat lines
        // follow from the same decision. The dig port below works alike on shovel_absent.
        out.note_reveal = [this](const ms::RevealOutcome& outcome) {
            return rozuz_ovezoz::plugins::movement::reveal::note_reveal_outcome(reveal_absent, outcome);
        };
        out.auto_reveal = [this] {
            return auto_reveal;
        };
        out.note_dig = [this](const ms::DigOutcome& outcome) {
            return rozuz_ovezoz::plugins::movement::reveal::note_dig_outcome(shovel_absent, outcome);
        };
        out.auto_dig = [this] {
            return auto_dig;
        };
        out.bliss_none_carried = [this] {
            ++bliss_none_carried;
        };
        out.bliss_keeps_last = [] {
            return true;
        };
        out.reveal_absent = [this] {
            return reveal_absent.load();
        };
        out.map_position = [this] {
            return tile;
        };
        out.current_page_label = [this] {
            return page_label;
        };
        out.publish_arrival_bliss = [this](std::optional<bool> value) {
            bliss_published.push_back(value);
        };
        // Counts the request even when game_tiredness is empty. With a value it updates both
        // places the driver is given: reading, now marked as not counted, and inputs for the next
        // snapshot. Updating just one of them would let the two disagree, and a walk could still
        // see the old value in its snapshot after the game had answered.
        out.refresh_tiredness = [this] {
            ++tiredness_reads;
            if (game_tiredness)
            {
                reading = {.known = true, .value = *game_tiredness, .counted = false};
                inputs.tiredness_known = true;
                inputs.tiredness = *game_tiredness;
            }
        };
        out.tiredness = [this] {
            return reading;
        };
        out.escape_is_up = [this] {
            return escape_up;
        };
        out.now = [this] {
            return clock;
        };
        out.route_watch = &watch_slot;
        // The exchange hands out the prepared receiver once and leaves none behind, so a second
        // request finds nothing deferred unless the test fills drain again.
        out.request_drain = [this] {
            ++drain_requests;
            return std::exchange(drain, std::nullopt);
        };
        out.answer_state = [this](std::uint64_t ticket, const ms::MovementState& state) {
            answered.emplace_back(ticket, state);
        };
        // The coalesce flag is recorded before the closed check, so a refused refresh still
        // appears in refreshes. A test that counts refreshes has to take this into account once it
        // has set chat_closed.
        out.refresh_roster = [this](bool coalesce) -> std::expected<void, std::string> {
            refreshes.push_back(coalesce);
            if (chat_closed)
            {
                return std::unexpected(std::string("chat refresh command: channel closed"));
            }
            return {};
        };
        return out;
    }

    // Throws if there is no action at that index or if it is not a walk step, which fails the
    // test. It returns a reference so that the caller can send on the reply stored inside the
    // queued action. The reference must not be kept across a clear of queued or the arrival of
    // another action.
    movement_kinds::WalkStep& step(std::size_t i)
    {
        return std::get<movement_kinds::WalkStep>(queued.at(i));
    }

    // Two events are needed: WalkTo alone plans the route and leaves the state at Planned with
    // nothing queued, and StartWalk sets it going. With the character at (0, 0) and a target of
    // (3, 0), the first step queued goes to (1, 0).
    void walk_to_and_start(int x, int y)
    {
        core.on_channel_event(ev::WalkTo{.tile = code(x, y), .origin = ms::WalkOrigin::Player});
        core.on_channel_event(ev::StartWalk{});
    }

    ms::MovementInputs inputs = test_movement::on_map_at(0, 0);
    bool queue_closed = false;
    bool events_closed = false;
    std::optional<std::string> dep;
    std::vector<aq::QueuedAction> queued;
    std::vector<ms::MovementEvent> sent;
    std::vector<ms::MovementState> published;
    std::vector<std::pair<std::uint64_t, ms::MovementState>> answered;
    std::vector<std::optional<bool>> bliss_published;
    std::vector<std::pair<std::optional<std::uint8_t>, std::uint64_t>> timeouts;
    std::vector<std::string> chat;
    // The alert lines and those of the dig line kind (also in `chat`, in
    // their place).
    std::vector<std::string> alerts;
    std::vector<std::string> dig_lines;
    std::vector<std::pair<std::string, std::string>> notices;
    std::vector<std::string> reloads;
    std::atomic<bool> reveal_absent{false};
    bool auto_reveal = true;
    std::atomic<bool> shovel_absent{false};
    bool auto_dig = true;
    int bliss_none_carried = 0;
    // Separate from the position in inputs: this is the answer of the map_position port. The
    // reveal tests change it to put the character on another tile without walking there.
    std::optional<std::pair<std::uint16_t, std::uint16_t>> tile{std::pair<std::uint16_t, std::uint16_t>{4, 5}};
    std::string page_label = "map";
    std::vector<bool> refreshes;
    bool chat_closed = false;
    rozuz_ovezoz::plugins::movement::route_watch::RouteWatchSlot watch_slot;
    // The tiredness the player state holds, and what the game answers when
    // asked again (none: the read changes nothing).
    driver::TirednessReading reading;
    std::optional<std::uint8_t> game_tiredness;
    int tiredness_reads = 0;
    bool escape_up = false;
    // Stands still unless a test adds to it, so a deadline computed from it can be compared for
    // equality, as the test of the bliss retry does.
    rt::Instant clock = rt::Clock::now();
    // The drain the next request gets; none stands for an empty deferred queue.
    std::optional<rt::OneshotReceiver<std::monostate>> drain;
    int drain_requests = 0;
    // Declared last, so that the fields the ports refer to, among them watch_slot whose address
    // they hold, are built before the core and destroyed after it. A field added below it would
    // not exist yet while ports() runs in the constructor.
    driver::DriverCore core;
};

TEST_F(Driver, a_started_walk_queues_the_step_with_the_pages_codes_and_a_moved_step_counts_down)
{
    walk_to_and_start(3, 0);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(step(0).vcode, test_movement::vcode(1, 0));
    EXPECT_EQ(step(0).gti, "7");
    EXPECT_EQ(step(0).x, 1);
    EXPECT_EQ(step(0).y, 0);
    ASSERT_TRUE(core.in_flight());
    EXPECT_EQ(core.in_flight()->kind, driver::KIND_WALK_STEP);
    EXPECT_TRUE(std::holds_alternative<ph::Stepping>(core.state()));

    // The character is put on the new tile before the reply is sent, so that the snapshot taken
    // while the reply is handled already shows the step as made.
    inputs = test_movement::on_map_at(1, 0);
    ASSERT_TRUE(step(0).reply.send(ms::WalkStepOutcome{.kind = ms::WalkStepOutcome::Kind::Ok}));
    core.on_reply();
    ASSERT_TRUE(std::holds_alternative<ph::Cooldown>(core.state())) << ms::value(core.state());
    EXPECT_FALSE(core.in_flight());
    ASSERT_FALSE(timeouts.empty());
    const auto secs = std::get<ph::Cooldown>(core.state()).cooldown_secs;
    // The emitted seconds are compared with those held in the Cooldown state and not with a fixed
    // number, so the check is that the two agree, whatever length the cooldown has.
    EXPECT_EQ(timeouts.back(), (std::pair<std::optional<std::uint8_t>, std::uint64_t>{std::uint8_t{0}, secs}));
    EXPECT_TRUE(core.cooldown_deadline());
    EXPECT_EQ(published.back(), core.state()) << "every cycle publishes its state";
}

TEST_F(Driver, a_steps_cooldown_lets_the_deferred_actions_run_before_the_next_step)
{
    walk_to_and_start(3, 0);
    inputs = test_movement::on_map_at(1, 0);
    ASSERT_TRUE(step(0).reply.send(ms::WalkStepOutcome{.kind = ms::WalkStepOutcome::Kind::Ok}));
    core.on_reply();
    ASSERT_TRUE(std::holds_alternative<ph::Cooldown>(core.state())) << ms::value(core.state());
    // The test keeps the sending half, so it decides when the deferred actions count as finished.
    // Until it sends, the driver holds an open receiver and the next step has to wait.
    auto [done, drained] = rt::oneshot<std::monostate>();
    drain = std::move(drained);
    // Taken just before the call to show that asking for the drain is no cycle: the last published
    // state is still Cooldown, although its deadline has been cleared.
    const auto cycles = published.size();
    core.on_cooldown_elapsed();
    EXPECT_EQ(drain_requests, 1);
    EXPECT_EQ(queued.size(), 1u) << "no step while the deferred actions run";
    EXPECT_EQ(published.size(), cycles) << "the cooldown has not elapsed yet";
    ASSERT_TRUE(core.deferred_drain());
    EXPECT_FALSE(core.cooldown_deadline());

    // The value is sent before on_drain_done is called, since that call collects what the receiver
    // holds. The held cycle then runs and queues the step from (1, 0) to (2, 0).
    ASSERT_TRUE(done.send(std::monostate{}));
    core.on_drain_done();
    EXPECT_FALSE(core.deferred_drain());
    ASSERT_EQ(queued.size(), 2u) << "the next step goes once they have run";
    EXPECT_EQ(step(1).x, 2);

    // With nothing deferred the next cooldown elapses at once.
    inputs = test_movement::on_map_at(2, 0);
    ASSERT_TRUE(step(1).reply.send(ms::WalkStepOutcome{.kind = ms::WalkStepOutcome::Kind::Ok}));
    core.on_reply();
    core.on_cooldown_elapsed();
    // The second request is made like the first, but drain is empty by now, so the third step is
    // queued within the same call and on_drain_done is not needed.
    EXPECT_EQ(drain_requests, 2);
    EXPECT_EQ(queued.size(), 3u);
}

TEST_F(Driver, a_stopped_walks_cooldown_asks_no_drain)
{
    walk_to_and_start(3, 0);
    inputs = test_movement::on_map_at(1, 0);
    ASSERT_TRUE(step(0).reply.send(ms::WalkStepOutcome{.kind = ms::WalkStepOutcome::Kind::Ok}));
    core.on_reply();
    core.on_channel_event(ev::Cancel{});
    ASSERT_TRUE(std::get<ph::Cooldown>(core.state()).stop_requested);
    // A drain is offered although none should be requested. If the driver asked for it, the
    // counter would read 1 and deferred_drain would be set. A walk that is stopping has no next
    // step for the deferred actions to go ahead of, so its cooldown ends in this one call.
    auto [done, drained] = rt::oneshot<std::monostate>();
    drain = std::move(drained);
    core.on_cooldown_elapsed();
    EXPECT_EQ(drain_requests, 0);
    EXPECT_FALSE(core.deferred_drain());
    EXPECT_FALSE(std::holds_alternative<ph::Cooldown>(core.state())) << ms::value(core.state());
}

TEST_F(Driver, a_step_the_server_did_not_answer_waits_with_its_countdown)
{
    walk_to_and_start(3, 0);
    // inputs stays at (0, 0), as the character has not moved. An Unavailable outcome keeps the
    // walk in WaitingServer with a countdown of 30 seconds, whereas a Failed outcome ends it in
    // Error, as the closed queue test shows.
    ASSERT_TRUE(step(0).reply.send(ms::WalkStepOutcome{.kind = ms::WalkStepOutcome::Kind::Unavailable}));
    core.on_reply();
    ASSERT_TRUE(std::holds_alternative<ph::WaitingServer>(core.state())) << ms::value(core.state());
    ASSERT_FALSE(timeouts.empty());
    EXPECT_EQ(timeouts.back(), (std::pair<std::optional<std::uint8_t>, std::uint64_t>{std::uint8_t{0}, 30}));
}

TEST_F(Driver, a_countdown_is_not_sent_while_the_map_cooldown_runs_nor_repeated)
{
    inputs.cooldown_active = true;
    walk_to_and_start(3, 0);
    inputs = test_movement::on_map_at(1, 0);
    // on_map_at replaces the whole struct, so the flag has to be set a second time. Without it the
    // snapshot taken for the reply would show no running map cooldown, and the step's countdown
    // would go out as it does in the first test.
    inputs.cooldown_active = true;
    ASSERT_TRUE(step(0).reply.send(ms::WalkStepOutcome{.kind = ms::WalkStepOutcome::Kind::Ok}));
    core.on_reply();
    ASSERT_TRUE(std::holds_alternative<ph::Cooldown>(core.state())) << ms::value(core.state());
    EXPECT_TRUE(timeouts.empty());
}

TEST_F(Driver, a_closed_queue_fails_the_step_and_the_walk_stops_with_the_movement_error_notice)
{
    // The failure makes a round trip. The enqueue fails while StartWalk is handled, the slot is
    // emptied, and a StepCompleted goes to the driver's own channel. The walk reaches Error, and
    // the notice is shown, once the test feeds that event back.
    queue_closed = true;
    common::log::ScopedCapture capture;
    walk_to_and_start(3, 0);
    EXPECT_FALSE(core.in_flight());
    ASSERT_EQ(sent.size(), 1u);
    const auto* failed = std::get_if<ev::StepCompleted>(&sent[0]);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->outcome.kind, ms::WalkStepOutcome::Kind::Failed);
    EXPECT_EQ(failed->outcome.reason, "enqueue walk step failed");
    EXPECT_TRUE(has_line(
        capture,
        "ERROR rozuz_ovezoz::action_queue: movement driver: WalkStep: enqueue failed: action queue send: channel "
        "closed"));

    core.on_channel_event(std::move(sent[0]));
    ASSERT_TRUE(std::holds_alternative<ph::Error>(core.state())) << ms::value(core.state());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], (std::pair<std::string, std::string>{"Ошибка движения", "Шаг отклонён сервером."}));
}

TEST_F(Driver, a_teleport_without_a_dep_link_completes_failed_and_queues_nothing)
{
    // The effect is executed directly, so no walk is needed to get here. Without a link the jump
    // is answered with a Failed completion before anything is queued, and the in-flight slot stays
    // empty, so no reply is awaited.
    core.execute(fx::TeleportJump{.dest_image_x = 1000, .dest_image_y = 1000}, false);
    EXPECT_TRUE(queued.empty());
    EXPECT_FALSE(core.in_flight());
    ASSERT_EQ(sent.size(), 1u);
    const auto* done = std::get_if<ev::TeleportCompleted>(&sent[0]);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->outcome.kind, ms::TeleportTransitOutcome::Kind::Failed);
    EXPECT_EQ(done->outcome.text, "no `dep` URL for teleport on the current map page");

    dep = "main.php?get_id=56&act=10&go=tp";
    // The two coordinates differ by one, so a swap of image_x and image_y on the way into the
    // action would show.
    core.execute(fx::TeleportJump{.dest_image_x = 1000, .dest_image_y = 1001}, false);
    ASSERT_EQ(queued.size(), 1u);
    const auto& jump = std::get<movement_kinds::TeleportTransit>(queued[0]);
    EXPECT_EQ(jump.path, *dep);
    EXPECT_EQ(jump.image_x, 1000);
    EXPECT_EQ(jump.image_y, 1001);
    ASSERT_TRUE(core.in_flight());
    EXPECT_EQ(core.in_flight()->kind, driver::KIND_TELEPORT);
}

TEST_F(Driver, a_reply_dropped_unanswered_becomes_a_failed_completion)
{
    walk_to_and_start(3, 0);
    ASSERT_EQ(queued.size(), 1u);
    // Clearing the vector destroys the reply sender inside the action, which closes the receiver
    // the driver holds without a value. on_reply has to turn that into a failure, or the walk
    // would stay in Stepping for an answer that can no longer come.
    queued.clear(); // the dispatcher dropped the action with its reply
    core.on_reply();
    EXPECT_FALSE(core.in_flight());
    EXPECT_FALSE(std::holds_alternative<ph::Stepping>(core.state()))
        << "the failure reached the evaluator: " << ms::value(core.state());
}

TEST_F(Driver, a_target_arriving_during_a_step_waits_for_the_reply_and_the_later_one_wins)
{
    // Events that arrive during a step are parked, and the second WalkTo replaces the first, so
    // what remains is the target (0, 5) followed by its start. replay_parked returns false while
    // the step is in flight and keeps them. After the reply, the first call runs the target, the
    // second runs the start, and the third returns false because nothing is left.
    walk_to_and_start(3, 0);
    core.on_channel_event(ev::WalkTo{.tile = code(5, 5), .origin = ms::WalkOrigin::Player});
    core.on_channel_event(ev::WalkTo{.tile = code(0, 5), .origin = ms::WalkOrigin::Player});
    core.on_channel_event(ev::StartWalk{});
    EXPECT_FALSE(core.replay_parked()) << "held while the step is in flight";

    inputs = test_movement::on_map_at(1, 0);
    ASSERT_TRUE(step(0).reply.send(ms::WalkStepOutcome{.kind = ms::WalkStepOutcome::Kind::Ok}));
    core.on_reply();
    EXPECT_TRUE(core.replay_parked());
    // The new route waits behind the running cooldown.
    const auto* cursor = ms::cursor_of(core.state());
    ASSERT_NE(cursor, nullptr) << ms::value(core.state());
    // Looking for both tile codes in the route's text shows which target won without tying the
    // test to the exact path that was planned.
    const std::string route = ms::route_debug_text(cursor->route);
    EXPECT_NE(route.find(code(0, 5)), std::string::npos) << route;
    EXPECT_EQ(route.find(code(5, 5)), std::string::npos) << "the older target was dropped: " << route;
    EXPECT_TRUE(core.replay_parked()) << "the start after the parked target";
    EXPECT_FALSE(core.replay_parked());
}

TEST_F(Driver, an_ask_is_answered_with_the_state_its_request_left_and_touches_nothing)
{
    core.on_channel_event(ev::WalkTo{.tile = code(3, 0), .origin = ms::WalkOrigin::Player});
    const auto published_before = published.size();
    // With no step in flight the ask is answered within the call, under the ticket it came with.
    // The counts taken around it show that it neither publishes a state nor queues an action, so
    // asking does not move the walk on.
    core.on_channel_event(ev::StateAsked{.ticket = 7});
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_EQ(answered[0].first, 7u);
    EXPECT_TRUE(std::holds_alternative<ph::Planned>(answered[0].second)) << ms::value(answered[0].second);
    EXPECT_EQ(answered[0].second, core.state());
    EXPECT_EQ(published.size(), published_before) << "an ask is no cycle";
    EXPECT_TRUE(queued.empty());
}

TEST_F(Driver, an_ask_behind_a_target_parked_for_a_steps_reply_is_answered_once_the_target_ran)
{
    walk_to_and_start(3, 0);
    core.on_channel_event(ev::WalkTo{.tile = code(0, 5), .origin = ms::WalkOrigin::Player});
    core.on_channel_event(ev::StateAsked{.ticket = 1});
    core.on_channel_event(ev::StartWalk{});
    core.on_channel_event(ev::StateAsked{.ticket = 2});
    EXPECT_TRUE(answered.empty()) << "held with the parked target";

    inputs = test_movement::on_map_at(1, 0);
    ASSERT_TRUE(step(0).reply.send(ms::WalkStepOutcome{.kind = ms::WalkStepOutcome::Kind::Ok}));
    core.on_reply();
    // The first replay runs the parked target, yet ticket 1, which was asked right behind it,
    // still waits because the start is parked as well. Both tickets are answered when the second
    // replay empties the line, in the order asked and with the same final state.
    ASSERT_TRUE(core.replay_parked());
    EXPECT_TRUE(answered.empty()) << "the start is still parked";
    ASSERT_TRUE(core.replay_parked());
    ASSERT_EQ(answered.size(), 2u);
    EXPECT_EQ(answered[0].first, 1u);
    EXPECT_EQ(answered[1].first, 2u);
    for (const auto& [ticket, state] : answered)
    {
        EXPECT_EQ(state, core.state()) << ticket;
        const auto* cursor = ms::cursor_of(state);
        ASSERT_NE(cursor, nullptr) << ms::value(state);
        EXPECT_NE(ms::route_debug_text(cursor->route).find(code(0, 5)), std::string::npos);
    }
}

TEST_F(Driver, an_ask_behind_a_parked_target_that_a_cancel_dropped_is_answered_with_the_cancel)
{
    walk_to_and_start(3, 0);
    core.on_channel_event(ev::WalkTo{.tile = code(0, 5), .origin = ms::WalkOrigin::Player});
    core.on_channel_event(ev::StateAsked{.ticket = 4});
    // Cancel drops the parked target at once, but the step has already been sent, so the state
    // stays Stepping with stop_requested until its reply comes. The ask behind the dropped target
    // has to be answered here, as the target it was waiting for will not run.
    core.on_channel_event(ev::Cancel{});
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_EQ(answered[0].second, core.state());
    const auto* stepping = std::get_if<ph::Stepping>(&core.state());
    ASSERT_NE(stepping, nullptr) << ms::value(core.state());
    EXPECT_TRUE(stepping->stop_requested);
}

TEST_F(Driver, a_step_abandoned_by_the_state_takes_the_target_parked_behind_it_along)
{
    walk_to_and_start(3, 0);
    core.on_channel_event(ev::WalkTo{.tile = code(0, 5), .origin = ms::WalkOrigin::Player});
    core.on_channel_event(ev::StartWalk{});
    ASSERT_TRUE(core.in_flight());

    // The snapshot and the event both say that the map is gone. The state leaves Stepping without
    // a reply, so the in-flight slot is emptied. The parked target was held for that reply and has
    // to go as well: if it were kept, replay_parked would return true and run it while the
    // character is off the map.
    inputs.on_map = false;
    core.on_channel_event(ev::PageChanged{.on_map = false});
    ASSERT_FALSE(std::holds_alternative<ph::Stepping>(core.state())) << ms::value(core.state());
    EXPECT_FALSE(core.in_flight()) << "the step's reply is no longer awaited";
    EXPECT_FALSE(core.replay_parked()) << "neither the parked target nor its start runs";
}

TEST_F(Driver, arriving_notices_the_route_done_and_reloads_the_frame)
{
    walk_to_and_start(1, 0);
    inputs = test_movement::on_map_at(1, 0);
    ASSERT_TRUE(step(0).reply.send(ms::WalkStepOutcome{.kind = ms::WalkStepOutcome::Kind::Ok}));
    core.on_reply();
    // The walk arrives when the cooldown after its last step has passed, so the test lets
    // cooldowns elapse until Arrived is reached. The bound of three keeps a walk that does not
    // arrive from looping forever, and the assertion after the loop then prints the state it
    // stopped in.
    for (int i = 0; i < 3 && !std::holds_alternative<ph::Arrived>(core.state()); ++i)
    {
        core.on_cooldown_elapsed();
    }
    ASSERT_TRUE(std::holds_alternative<ph::Arrived>(core.state())) << ms::value(core.state());
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(
        notices.back(),
        (std::pair<std::string, std::string>{"Маршрут пройден", "Вы прибыли в точку назначения."}));
    EXPECT_EQ(reloads, std::vector<std::string>{"movement-arrived"});
}

TEST_F(Driver, the_bliss_on_arrival_option_holds_for_the_players_walk_and_drinks_at_its_end)
{
    // The option belongs to a walk under way and is not remembered for the next one: sent while
    // idle it changes nothing and publishes nothing. This is why it is sent again after the walk
    // has been started.
    core.on_channel_event(ev::SetArrivalBliss{.enabled = true});
    EXPECT_FALSE(core.arrival_bliss()) << "no walk to take it";
    EXPECT_TRUE(bliss_published.empty());

    walk_to_and_start(1, 0);
    core.on_channel_event(ev::SetArrivalBliss{.enabled = true});
    EXPECT_TRUE(core.arrival_bliss());
    // The two entries show an option that is off for the new walk and then switched on by the
    // event. The first, ignored event left no entry.
    EXPECT_EQ(bliss_published, (std::vector<std::optional<bool>>{false, true}));

    inputs = test_movement::on_map_at(1, 0);
    ASSERT_TRUE(step(0).reply.send(ms::WalkStepOutcome{.kind = ms::WalkStepOutcome::Kind::Ok}));
    core.on_reply();
    // Waits for the second queued action, the first being the walk's single step. The drink comes
    // from the arrival and not from the step's reply, so up to three cooldowns may have to pass
    // before it.
    for (int i = 0; i < 3 && queued.size() < 2; ++i)
    {
        core.on_cooldown_elapsed();
    }
    ASSERT_EQ(queued.size(), 2u) << ms::value(core.state());
    EXPECT_TRUE(std::holds_alternative<bliss_kinds::UseBliss>(queued[1])) << "the option reached the arrival";
    EXPECT_FALSE(core.arrival_bliss()) << "drunk once, then off";

    // A walk someone else asked for does not take it.
    core.on_channel_event(ev::Cancel{});
    queued.clear();
    bliss_published.clear();
    core.on_channel_event(ev::WalkTo{.tile = code(3, 0), .origin = ms::WalkOrigin::Automation});
    core.on_channel_event(ev::SetArrivalBliss{.enabled = true});
    EXPECT_FALSE(core.arrival_bliss());
    // What an Automation walk publishes is nullopt, meaning that there is no option to offer. That
    // differs from false, which stands for an option that exists and is switched off.
    for (const auto& value : bliss_published)
    {
        EXPECT_EQ(value, std::nullopt);
    }
}

TEST_F(Driver, notices_without_an_action_use_their_fixed_texts)
{
    // Four effects give three chat lines and two notices. The skipped schedule goes out as a
    // notice alone, the closed passage and the abandoned schedule as chat lines alone, and the
    // held exit as both.
    core.execute(fx::NotifyScheduleSkipped{}, false);
    core.execute(fx::NotifyPlanarClosed{.island_id = 9}, false);
    core.execute(fx::NotifyExitHeld{}, false);
    core.execute(fx::AbandonSchedule{.label = "Рынок"}, false);
    EXPECT_EQ(
        chat,
        (std::vector<std::string>{
            "Проход на «остров» закрыт — используйте свиток «Телепорт».",
            "Игра не выпускает из здания. Пробую каждые 10 с; не выйдет за 2 мин — маршрут прервётся.",
            "Запланированный переход к «Рынок» отменён — путь был заблокирован 5 мин.",
        }));
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].first, "Поход по таймеру пропущен");
    EXPECT_EQ(notices[1].first, "Не выйти из здания");
}

TEST_F(Driver, the_server_failure_line_goes_out_on_the_first_of_the_frame_refreshes)
{
    common::log::ScopedCapture capture;
    // Each pass raises the counter and logs its own attempt, from 1/4 to 3/4, while the chat gets
    // its line on the first pass alone. A failure that repeats is thus fully visible in the log
    // without filling the chat.
    for (int i = 0; i < 3; ++i)
    {
        core.execute(fx::RefreshFrame{.reason = ms::RefreshReason::Rejected}, false);
    }
    EXPECT_EQ(chat, std::vector<std::string>{"Сбой сервера — обновляю страницу и продолжаю путь…"});
    EXPECT_EQ(alerts, chat) << "the line is an alert";
    EXPECT_EQ(core.frame_refreshes(), 3);
    for (const auto* attempt : {"1/4", "2/4", "3/4"})
    {
        EXPECT_TRUE(has_line(
            capture,
            std::string("WARN rozuz_ovezoz::plugins::movement: movement: step stuck on a bare ERR — refreshing the "
                        "frame (attempt ") +
                attempt + ")"));
    }
}

TEST_F(Driver, the_task_ends_when_its_channel_closes)
{
    auto [sender, receiver] = rt::unbounded_channel<ms::MovementEvent>();
    ASSERT_TRUE(sender.send(ev::WalkTo{.tile = code(3, 0), .origin = ms::WalkOrigin::Player}));
    {
        // Moving the sender into a local of this block destroys it at the closing brace, which
        // closes the channel. The WalkTo sent before is still waiting inside, and the driver has
        // to handle it before it ends, hence the Planned state published last.
        auto drop = std::move(sender);
    }
    common::log::ScopedCapture capture;
    std::stop_source stop;
    // Runs on the test's own thread. The stop token is not triggered, so the call returns because
    // the channel has closed and nothing is in flight.
    driver::run_movement_driver(ports(), std::move(receiver), stop.get_token());
    EXPECT_TRUE(has_line(capture, "INFO rozuz_ovezoz::plugins::movement: movement driver: channels closed, exiting"));
    ASSERT_FALSE(published.empty());
    EXPECT_TRUE(std::holds_alternative<ph::Planned>(published.back()));
}

TEST_F(Driver, a_captcha_coming_or_going_is_a_cycle_of_its_own)
{
    auto [sender, receiver] = rt::unbounded_channel<ms::MovementEvent>();
    auto [told, changes] = rt::unbounded_channel<rozuz_ovezoz::records::modifiers::ModifierChange>();
    driver::DriverPorts with_changes = ports();
    with_changes.modifier_changes = std::move(changes);
    std::stop_source stop;
    std::thread task([&, events = std::move(receiver)]() mutable {
        driver::run_movement_driver(std::move(with_changes), std::move(events), stop.get_token());
    });
    ASSERT_TRUE(told.send({.edge = rozuz_ovezoz::records::modifiers::ModifierChange::Edge::On}));
    ASSERT_TRUE(told.send({.edge = rozuz_ovezoz::records::modifiers::ModifierChange::Edge::Off}));
    // Gives the task time to take both changes before the two channels are closed. The published
    // states are counted after the join, so the two threads do not use the vector at the same
    // time.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    {
        auto drop = std::move(sender);
        auto feed_gone = std::move(told);
    }
    task.join();
    // No movement event is sent in this test, so the two cycles can come from nothing but the two
    // changes, one for On and one for Off.
    EXPECT_EQ(published.size(), 2u) << "each change is evaluated and published";
}

TEST_F(Driver, a_closed_channel_still_lets_the_step_in_flight_come_back_before_the_task_ends)
{
    auto [sender, receiver] = rt::unbounded_channel<ms::MovementEvent>();
    auto [to_queue, queue] = rt::unbounded_channel<aq::QueuedAction>();
    driver::DriverPorts with_queue = ports();
    // Replaces the recorder with a real channel, because the driver runs on another thread here
    // and the test has to wait for the step. Reading the queued vector while the task appends to
    // it would be a data race.
    with_queue.enqueue = [to_queue](aq::QueuedAction action) -> std::expected<void, std::string> {
        if (!to_queue.send(std::move(action)))
        {
            return std::unexpected(std::string("action queue send: channel closed"));
        }
        return {};
    };
    ASSERT_TRUE(sender.send(ev::WalkTo{.tile = code(3, 0), .origin = ms::WalkOrigin::Player}));
    ASSERT_TRUE(sender.send(ev::StartWalk{}));
    {
        auto drop = std::move(sender);
    }
    common::log::ScopedCapture capture;
    std::stop_source stop;
    std::thread task([&, events = std::move(receiver)]() mutable {
        driver::run_movement_driver(std::move(with_queue), std::move(events), stop.get_token());
    });
    auto action = queue.recv_until(rt::Clock::now() + std::chrono::seconds(10));
    ASSERT_TRUE(action) << "the step was queued";
    auto& walk = std::get<movement_kinds::WalkStep>(*action);
    // The event channel is already closed when this reply is sent. The Error state at the end
    // therefore shows that the driver went on waiting for its step and evaluated the answer before
    // it left the loop.
    ASSERT_TRUE(walk.reply.send(ms::WalkStepOutcome{.kind = ms::WalkStepOutcome::Kind::Failed, .reason = "gone"}));
    task.join();
    EXPECT_TRUE(has_line(capture, "INFO rozuz_ovezoz::plugins::movement: movement driver: channels closed, exiting"));
    ASSERT_FALSE(published.empty());
    EXPECT_TRUE(std::holds_alternative<ph::Error>(published.back()))
        << "the step's reply was evaluated: " << ms::value(published.back());
}

} // namespace

namespace
{

TEST_F(Driver, a_full_channel_does_not_hold_back_a_steps_reply_that_is_ready)
{
    constexpr int ROSTERS = 300;
    auto [sender, receiver] = rt::unbounded_channel<ms::MovementEvent>();
    driver::DriverPorts answering = ports();
    // The step is answered as it is queued, so its reply is ready beside
    // the whole queue of user lists.
    answering.enqueue = [](aq::QueuedAction action) -> std::expected<void, std::string> {
        // The get throws for an action that is not a walk step, so this port fits a walk whose
        // first reply ends it. The Failed outcome does that, and no second step is requested.
        auto& walk = std::get<movement_kinds::WalkStep>(action);
        (void)walk.reply.send(ms::WalkStepOutcome{.kind = ms::WalkStepOutcome::Kind::Failed, .reason = "gone"});
        return {};
    };
    int rosters_seen = 0;
    std::optional<int> seen_at_reply;
    // Serves as a counter of the user lists handled so far. The last check of the test confirms
    // that the driver asks this port once per Roster event, 300 times for 300 events.
    answering.reveal_absent = [&rosters_seen] {
        ++rosters_seen;
        return true;
    };
    // Notes how many lists had been handled when Error was first published. A number below 300
    // means that the reply was taken in between, while 300 would mean that it waited behind the
    // whole queue. The loop runs on this same thread, so the counters need no lock.
    answering.publish = [&](const ms::MovementState& state) {
        if (std::holds_alternative<ph::Error>(state) && !seen_at_reply)
        {
            seen_at_reply = rosters_seen;
        }
    };
    ASSERT_TRUE(sender.send(ev::WalkTo{.tile = code(3, 0), .origin = ms::WalkOrigin::Player}));
    ASSERT_TRUE(sender.send(ev::StartWalk{}));
    for (int i = 0; i < ROSTERS; ++i)
    {
        ASSERT_TRUE(sender.send(ev::Roster{}));
    }
    {
        auto drop = std::move(sender);
    }
    std::stop_source stop;
    driver::run_movement_driver(std::move(answering), std::move(receiver), stop.get_token());
    ASSERT_TRUE(seen_at_reply) << "the step's reply was evaluated";
    EXPECT_LT(*seen_at_reply, ROSTERS) << "the reply waited for every queued user list";
    EXPECT_EQ(rosters_seen, ROSTERS);
}

TEST_F(Driver, leaving_a_building_queues_the_exit_and_its_reply_becomes_the_exit_completion)
{
    core.execute(fx::LeaveBuilding{}, false);
    ASSERT_EQ(queued.size(), 1u);
    ASSERT_TRUE(core.in_flight());
    EXPECT_EQ(core.in_flight()->kind, driver::KIND_LEAVE_BUILDING);
    // The second exit is tried while the first still occupies the slot. The check that follows
    // thus shows that a failed send clears an occupied slot, and that it does not merely leave an
    // empty one empty.
    queue_closed = true;
    core.execute(fx::LeaveBuilding{}, false);
    EXPECT_FALSE(core.in_flight()) << "a failed send empties the slot";
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(
        sent[0],
        ms::MovementEvent(ev::BuildingExitCompleted{
            {.kind = ms::BuildingExitOutcome::Kind::Failed, .text = "enqueue building exit failed"}}));
}

TEST_F(Driver, each_transit_and_the_drink_queue_their_action_and_their_reply_comes_back_as_the_completion)
{
    ms::BuildingEnter enter;

    struct Case
    {
        std::string name;
        ms::MovementEffect effect;
        std::uint8_t kind;
        bool needs_dep;
    };

    // Several effects share a kind: the three town interior effects use KIND_TOWN_INTERIOR, and
    // both digs use KIND_DIG. The kind says which sort of completion is awaited, not which action
    // was queued, so the action types are checked separately below for the digs and the drink.
    const std::vector<Case> cases = {
        {"city", fx::CityTransit{.links = {"a", "b"}}, driver::KIND_CITY, true},
        {"town", fx::TownInteriorTransit{.quarter_gos = {"q1"}, .enter = enter}, driver::KIND_TOWN_INTERIOR, true},
        {"move", fx::TownInteriorMove{.quarter_gos = {"q2"}, .enter = enter}, driver::KIND_TOWN_INTERIOR, false},
        {"exit", fx::TownExit{.quarter_gos = {"q3"}, .up_go = "up"}, driver::KIND_TOWN_INTERIOR, false},
        {"planar", fx::PlanarJump{.island_id = 6}, driver::KIND_PLANAR, true},
        {"reveal", fx::UseRevealScroll{}, driver::KIND_REVEAL, false},
        {"bliss", fx::UseBliss{.choice = {.kind = ms::BlissChoice::Kind::Pohlebka}}, driver::KIND_BLISS, false},
        {"drink", fx::Drink{.vcode = "d1", .sm = true}, driver::KIND_DRINK, false},
        {"auto dig", fx::AutoDigg{.shovels = {"Лопата"}, .complect_after = "Шахтер"}, driver::KIND_DIG, false},
        {"bare dig", fx::BareDig{.vcode = "g1", .sm = true}, driver::KIND_DIG, false},
    };
    // Set for the whole table, so that the transits which need a link get as far as the queue. The
    // case without a link comes at the end of the test.
    dep = "main.php?get_id=56&act=10&go=dep";
    for (const auto& c : cases)
    {
        queued.clear();
        // Without the reset, a kind left by the previous row could pass for one set by this row.
        // Two rows in succession do share a kind, so the check would then prove nothing.
        core.in_flight().reset();
        core.execute(c.effect, false);
        ASSERT_EQ(queued.size(), 1u) << c.name;
        ASSERT_TRUE(core.in_flight()) << c.name;
        EXPECT_EQ(core.in_flight()->kind, c.kind) << c.name;
    }
    queued.clear();
    core.in_flight().reset();
    core.execute(fx::AutoDigg{.shovels = {"Лопата"}, .complect_after = "Шахтер"}, false);
    ASSERT_TRUE(std::holds_alternative<gathering_kinds::AutoDigg>(queued.at(0)));
    const auto& dig = std::get<gathering_kinds::AutoDigg>(queued[0]);
    EXPECT_EQ(dig.shovels, std::vector<std::string>{"Лопата"});
    EXPECT_EQ(dig.complect_after, "Шахтер");
    queued.clear();
    core.in_flight().reset();
    core.execute(fx::BareDig{.vcode = "g1", .sm = true}, false);
    ASSERT_TRUE(std::holds_alternative<gathering_kinds::BareDig>(queued.at(0)));
    auto& bare = std::get<gathering_kinds::BareDig>(queued[0]);
    EXPECT_EQ(bare.vcode, "g1");
    // The flag is the number 1 in the bare dig's action, while the drink's action further down
    // keeps it as a bool.
    EXPECT_EQ(bare.sm, 1);
    ASSERT_TRUE(bare.reply.send(ms::DigOutcome{.kind = ms::DigOutcome::Kind::Ok, .secs = 5, .message = "клад"}));
    core.on_reply();
    EXPECT_FALSE(core.in_flight()) << "the dig's reply was taken";

    queued.clear();
    core.in_flight().reset();
    core.execute(fx::Drink{.vcode = "d1", .sm = true}, false);
    ASSERT_TRUE(std::holds_alternative<movement_kinds::Drink>(queued[0]));
    auto& drink = std::get<movement_kinds::Drink>(queued[0]);
    EXPECT_EQ(drink.vcode, "d1");
    EXPECT_TRUE(drink.sm);
    ASSERT_TRUE(drink.reply.send(ms::DrinkOutcome{.kind = ms::DrinkOutcome::Kind::Ok, .cooldown_secs = 40}));
    core.on_reply();
    EXPECT_FALSE(core.in_flight()) << "the reply was taken";

    // A queue that is gone answers each with its own failed completion;
    // a transit without a dep link never reaches the queue.
    queue_closed = true;
    // Emptied so that the failures can be addressed by position. They arrive in the order of the
    // calls: drink, town exit, planar, city, reveal, bliss, auto dig and bare dig, as sent[0] to
    // sent[7]. An effect added in the middle shifts the indexes used below.
    sent.clear();
    core.execute(fx::Drink{.vcode = "d1", .sm = false}, false);
    core.execute(fx::TownExit{.quarter_gos = {}, .up_go = "up"}, false);
    // Removed after the drink and the town exit have run. The planar jump and the city transit now
    // lack a link as well as a queue, and their texts name the link, which shows that the link is
    // checked before the send.
    dep.reset();
    core.execute(fx::PlanarJump{.island_id = 7}, false);
    core.execute(fx::CityTransit{.links = {}}, false);
    core.execute(fx::UseRevealScroll{}, false);
    core.execute(fx::UseBliss{}, false);
    core.execute(fx::AutoDigg{}, false);
    core.execute(fx::BareDig{}, false);
    ASSERT_EQ(sent.size(), 8u);
    EXPECT_EQ(
        sent[6],
        ms::MovementEvent(
            ev::DiggCompleted{{.kind = ms::DigOutcome::Kind::Failed, .reason = "enqueue auto-dig failed"}}));
    EXPECT_EQ(
        sent[7],
        ms::MovementEvent(
            ev::DiggCompleted{{.kind = ms::DigOutcome::Kind::Failed, .reason = "enqueue bare dig failed"}}));
    EXPECT_EQ(
        sent[4],
        ms::MovementEvent(
            ev::RevealCompleted{{.kind = ms::RevealOutcome::Kind::Failed, .reason = "enqueue reveal failed"}}));
    EXPECT_EQ(
        sent[5],
        ms::MovementEvent(ev::BlissUsed{{.kind = ms::BlissOutcome::Kind::Failed, .reason = "enqueue bliss failed"}}));
    EXPECT_EQ(
        sent[0],
        ms::MovementEvent(
            ev::DrinkCompleted{{.kind = ms::DrinkOutcome::Kind::Failed, .reason = "enqueue drink failed"}}));
    EXPECT_EQ(
        sent[1],
        ms::MovementEvent(ev::TownInteriorCompleted{
            {.kind = ms::TownInteriorOutcome::Kind::Failed, .text = "enqueue town exit failed"}}));
    EXPECT_EQ(
        sent[2],
        ms::MovementEvent(ev::PlanarCompleted{
            {.kind = ms::PlanarTransitOutcome::Kind::Failed,
             .text = "no `dep` URL for planar jump on the current map page"}}));
    EXPECT_EQ(
        sent[3],
        ms::MovementEvent(ev::CityCompleted{
            {.kind = ms::CityTransitOutcome::Kind::Failed,
             .text = "no `dep` URL for city transit on the current map page"}}));
}

TEST_F(Driver, a_dropped_drink_reply_is_a_failed_drink)
{
    core.execute(fx::Drink{.vcode = "d1", .sm = false}, false);
    ASSERT_EQ(queued.size(), 1u);
    // The same loss of the reply as for a walk step, but with no walk behind it. The slot has to
    // be emptied in this case too, or the driver would go on waiting for a drink that is gone.
    queued.clear();
    core.on_reply();
    EXPECT_FALSE(core.in_flight());
}

TEST_F(Driver, the_bliss_drink_and_the_reveal_scroll_go_to_their_executors_with_the_choice)
{
    const ms::BlissChoice choice{
        .kind = ms::BlissChoice::Kind::Blazh,
        .order = ruzad_ived::plugins::bliss::items::BlissOrder::EliksirFirst};
    core.execute(fx::UseBliss{.choice = choice}, false);
    ASSERT_EQ(queued.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<bliss_kinds::UseBliss>(queued[0]));
    auto& bliss = std::get<bliss_kinds::UseBliss>(queued[0]);
    EXPECT_EQ(bliss.choice, choice);
    // The executor answers in the bliss plugin's own outcome type, and the driver translates it
    // into a movement event. A BlissRefused, for instance, shows up as BlissUsed with Ineffective
    // in the log line that another test compares.
    ASSERT_TRUE(bliss.reply.send(bliss_kinds::BlissOutcome(
        bliss_kinds::BlissDrank{.item = ruzad_ived::plugins::bliss::items::BlissItem::Eliksir})));
    core.on_reply();
    EXPECT_FALSE(core.in_flight()) << "the reply was taken";

    queued.clear();
    core.execute(fx::UseRevealScroll{}, false);
    ASSERT_EQ(queued.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<items_kinds::UseRevealScroll>(queued[0]));
    queued.clear(); // dropped unanswered
    core.on_reply();
    EXPECT_FALSE(core.in_flight());
}

TEST_F(Driver, a_reveal_outcome_moves_the_latch_and_posts_its_line_once)
{
    const std::string long_line =
        "Авто-обнаружение: нет Свитка Обнаружения в инвентаре — приостановлено. Снова заработает, когда вы откроете "
        "инвентарь или заново включите «Авто-обнаружение».";
    // One complete use of a scroll: run the effect, answer it, let the driver take the answer. An
    // ASSERT in a lambda returns from the lambda alone, so a round that fails is reported while
    // the rest of the test still runs.
    const auto answer = [&](items_kinds::ScrollOutcome outcome) {
        queued.clear();
        core.execute(fx::UseRevealScroll{}, false);
        ASSERT_EQ(queued.size(), 1u);
        ASSERT_TRUE(std::get<items_kinds::UseRevealScroll>(queued[0]).reply.send(std::move(outcome)));
        core.on_reply();
    };
    common::log::ScopedCapture capture;
    answer(items_kinds::ScrollNotCarried{});
    EXPECT_TRUE(reveal_absent.load());
    // The latch is already set, so this miss gets the short line. The long one, which explains the
    // pause and how it ends, goes out when the latch is first set with the auto-reveal on.
    answer(items_kinds::ScrollNotCarried{});
    answer(items_kinds::ScrollFailed{"сбой"});
    EXPECT_TRUE(reveal_absent.load()) << "a failure leaves the latch";
    EXPECT_TRUE(refreshes.empty()) << "no scroll used, no user list to reload";
    answer(items_kinds::ScrollApplied{});
    EXPECT_FALSE(reveal_absent.load());
    EXPECT_EQ(refreshes, std::vector<bool>{false}) << "a used scroll reloads the user list at once, uncoalesced";
    // Makes the refresh after a used scroll fail. The line about the applied scroll is posted all
    // the same, and the refresh error goes to the log at debug level without reaching the chat.
    chat_closed = true;
    answer(items_kinds::ScrollApplied{});
    chat_closed = false;
    // The applied scroll just before has lifted the latch, so the short line that follows is due
    // to the switch being off and not to a latch that was already set.
    auto_reveal = false;
    answer(items_kinds::ScrollNotCarried{});
    EXPECT_EQ(
        chat,
        (std::vector<std::string>{
            long_line,
            "Нет Свитка Обнаружения в инвентаре.",
            "Авто-обнаружение: применён Свиток Обнаружения.",
            "Авто-обнаружение: применён Свиток Обнаружения.",
            "Нет Свитка Обнаружения в инвентаре."}));
    EXPECT_TRUE(has_line(capture, "WARN rozuz_ovezoz::plugins::movement: auto-reveal: scroll use failed: сбой"));
    EXPECT_TRUE(has_line(
        capture,
        "DEBUG rozuz_ovezoz::plugins::movement: auto-reveal: post-use roster refresh failed: chat refresh command: "
        "channel closed"));
}

TEST_F(Driver, a_dig_outcome_moves_the_shovel_latch_and_posts_its_line)
{
    const std::string long_line =
        "Авто-поиск клада: нет выбранной лопаты в инвентаре — приостановлен, этот клад раскопайте вручную. Снова "
        "заработает, когда вы откроете инвентарь или измените настройки «Клада».";
    const std::string short_line = "Поиск клада: нет выбранной лопаты в инвентаре — раскопайте вручную.";
    const auto answer = [&](ms::DigOutcome outcome) {
        queued.clear();
        core.execute(fx::AutoDigg{}, false);
        ASSERT_EQ(queued.size(), 1u);
        ASSERT_TRUE(std::get<gathering_kinds::AutoDigg>(queued[0]).reply.send(std::move(outcome)));
        core.on_reply();
    };
    common::log::ScopedCapture capture;
    answer({.kind = ms::DigOutcome::Kind::NoShovel});
    EXPECT_TRUE(shovel_absent.load());
    answer({.kind = ms::DigOutcome::Kind::NoShovel});
    // An Ok with 0 seconds counts as nothing dug: the latch stays and no line is posted. The next
    // answer, an Ok with 30 seconds and a message, lifts the latch and posts the find.
    answer({.kind = ms::DigOutcome::Kind::Ok, .secs = 0});
    EXPECT_TRUE(shovel_absent.load()) << "nothing was dug";
    answer({.kind = ms::DigOutcome::Kind::Ok, .secs = 30, .message = "Найден клад"});
    EXPECT_FALSE(shovel_absent.load());
    answer({.kind = ms::DigOutcome::Kind::Failed, .reason = "timeout"});
    // The dig that went through has cleared the latch, so the short line for this last miss comes
    // from the switch being off. With the switch on, a first miss gets the long line, as at the
    // start of the test.
    auto_dig = false;
    answer({.kind = ms::DigOutcome::Kind::NoShovel});
    EXPECT_EQ(
        chat,
        (std::vector<std::string>{
            long_line,
            short_line,
            "Клад: Найден клад",
            "Поиск клада не удался — раскопайте вручную.",
            short_line}));
    EXPECT_EQ(dig_lines, std::vector<std::string>{"Клад: Найден клад"}) << "the find carries the dig line kind";
    EXPECT_TRUE(has_line(
        capture,
        "INFO rozuz_ovezoz::plugins::movement: movement: Shovel absence latch lifted (a dig went through)"));
    EXPECT_TRUE(has_line(capture, "WARN rozuz_ovezoz::plugins::movement: auto-dig: procedure failed: timeout"));
}

TEST_F(Driver, a_failed_or_empty_bliss_use_posts_its_line_once_per_walk)
{
    const auto answer = [&](ms::BlissChoice choice, bliss_kinds::BlissOutcome outcome) {
        // The first call also destroys the walk step that is still queued. The drink executed next
        // takes over the in-flight slot, so on_reply reads the drink's answer and not the step's
        // closed reply, and the walk is not failed by it.
        queued.clear();
        core.execute(fx::UseBliss{.choice = choice}, false);
        ASSERT_EQ(queued.size(), 1u);
        ASSERT_TRUE(std::get<bliss_kinds::UseBliss>(queued[0]).reply.send(std::move(outcome)));
        core.on_reply();
    };
    const ms::BlissChoice blazh{.kind = ms::BlissChoice::Kind::Blazh};
    const ms::BlissChoice stew{.kind = ms::BlissChoice::Kind::Pohlebka};
    walk_to_and_start(3, 0);
    ASSERT_TRUE(std::holds_alternative<ph::Stepping>(core.state())) << "the line is once per walk";
    common::log::ScopedCapture capture;
    answer(blazh, bliss_kinds::BlissFailed{"нет ответа"});
    answer(blazh, bliss_kinds::BlissFailed{"нет ответа"});
    EXPECT_EQ(
        chat,
        std::vector<std::string>{"Усталость: не удалось выпить (нет ответа). Повторю не позже чем через 60 с."})
        << "a second failure in the same walk posts nothing";
    EXPECT_TRUE(has_line(
        capture,
        "WARN rozuz_ovezoz::plugins::movement: bliss (mid-route): use failed: нет ответа — retrying within 60s"));

    answer(blazh, bliss_kinds::BlissDrank{.item = ruzad_ived::plugins::bliss::items::BlissItem::Zelye});
    // Emptied so that the comparison below covers just the two misses. They share one walk with
    // the failures above, so the line can go out again thanks to the drink in between.
    chat.clear();
    answer(stew, bliss_kinds::BlissMissing{});
    EXPECT_EQ(bliss_none_carried, 0) << "the stew is not the bliss driver's";
    answer(blazh, bliss_kinds::BlissMissing{});
    EXPECT_EQ(bliss_none_carried, 1);
    EXPECT_EQ(
        chat,
        std::vector<std::string>{
            "Усталость: нет «Зелья» и «Эликсира Блаженства» в инвентаре (последний заряд «Зелья Блаженства» не "
            "тратится)."})
        << "a drink started the line over, and it goes out once";

    // A refusal carries the game's message into the event the driver logs.
    answer(blazh, bliss_kinds::BlissRefused{"Вы недавно пили зелье"});
    EXPECT_TRUE(has_line(
        capture,
        "DEBUG rozuz_ovezoz::plugins::movement: movement driver: event BlissUsed(Ineffective { reason: \"Вы недавно "
        "пили зелье\" }) (on_map=true, captcha=false)"));
}

// «Снять невидимость» pressed by hand is not the auto-reveal's doing, and
// its line does not say it was; the auto-reveal's own use still does.
TEST_F(Driver, a_scroll_used_by_hand_posts_no_auto_reveal_line)
{
    // The press goes in as an event and not as a direct effect, because by_hand is a field of
    // RevealNow. The driver has to carry it from the event across the scroll's reply to the line
    // it posts. Left at its default, it gives the auto-reveal wording.
    const auto used = [&](ev::RevealNow reveal) {
        queued.clear();
        core.on_channel_event(reveal);
        ASSERT_EQ(queued.size(), 1u) << "the press did not reach the scroll's executor";
        ASSERT_TRUE(std::get<items_kinds::UseRevealScroll>(queued[0]).reply.send(items_kinds::ScrollApplied{}));
        core.on_reply();
    };
    used(ev::RevealNow{.by_hand = true});
    used(ev::RevealNow{});
    EXPECT_EQ(
        chat,
        (std::vector<std::string>{"Применён Свиток Обнаружения.", "Авто-обнаружение: применён Свиток Обнаружения."}));
}

TEST_F(Driver, more_invisible_players_on_the_tile_ask_one_reveal_and_off_the_map_none)
{
    // The driver does not use the scroll straight from a user list but sends itself a RevealNow,
    // so the requests are counted in sent. That vector is not cleared during the test, so the
    // expected numbers are running totals.
    const auto reveals = [&] {
        return std::ranges::count_if(sent, [](const ms::MovementEvent& event) {
            return std::holds_alternative<ev::RevealNow>(event);
        });
    };
    common::log::ScopedCapture capture;
    core.on_channel_event(ev::Roster{.users = {.invisible = 0}});
    EXPECT_EQ(reveals(), 0);
    core.on_channel_event(ev::Roster{.users = {.invisible = 2}});
    EXPECT_EQ(reveals(), 1) << "an idle driver reveals at once";
    core.on_channel_event(ev::Roster{.users = {.invisible = 1}});
    EXPECT_EQ(reveals(), 1) << "fewer than before asks none";
    // The last list had 1 invisible player and the next has 1 again, which on the same tile is no
    // increase. After the move the comparison starts from 0, so the same 1 is an increase and asks
    // the second reveal.
    tile = std::pair<std::uint16_t, std::uint16_t>{4, 6};
    core.on_channel_event(ev::Roster{.users = {.invisible = 1}});
    EXPECT_EQ(reveals(), 2) << "a new tile starts from none";

    // Going from 1 to 2 would be an increase, so it is the page alone that holds the reveal back
    // here. The 9 sent further down, back on the map, is held back by the switch in the same way.
    page_label = "inventory";
    core.on_channel_event(ev::Roster{.users = {.invisible = 2}});
    EXPECT_EQ(reveals(), 2);
    EXPECT_TRUE(has_line(
        capture,
        "DEBUG rozuz_ovezoz::plugins::movement: auto-reveal: roster (invisible=2) ignored — page=inventory"));

    page_label = "map";
    auto_reveal = false;
    core.on_channel_event(ev::Roster{.users = {.invisible = 9}});
    EXPECT_EQ(reveals(), 2) << "the switch is off";
}

TEST_F(Driver, a_reveal_that_cannot_be_put_on_the_channel_is_logged)
{
    common::log::ScopedCapture capture;
    // Set before the first list, which has no invisible players and therefore sends nothing. It
    // gives the driver the count of 0 for this tile, and the 2 that follows is the increase whose
    // request fails.
    events_closed = true;
    core.on_channel_event(ev::Roster{.users = {.invisible = 0}});
    core.on_channel_event(ev::Roster{.users = {.invisible = 2}});
    EXPECT_TRUE(has_line(
        capture,
        "DEBUG rozuz_ovezoz::plugins::movement: auto-reveal: inject RevealNow failed: movement event send: channel "
        "closed"));

    events_closed = false;
    // Going from 2 to 3 is a new increase and asks one reveal. Had the failed request been kept
    // for later, there would be two in sent.
    core.on_channel_event(ev::Roster{.users = {.invisible = 3}});
    EXPECT_EQ(
        std::ranges::count_if(
            sent,
            [](const ms::MovementEvent& event) { return std::holds_alternative<ev::RevealNow>(event); }),
        1)
        << "the failed reveal was dropped, not kept for later";
}

TEST_F(Driver, a_reveal_asked_during_a_walk_waits_for_the_walk_and_its_tile)
{
    walk_to_and_start(3, 0);
    ASSERT_TRUE(std::holds_alternative<ph::Stepping>(core.state()));
    core.on_channel_event(ev::RevealNow{});
    EXPECT_TRUE(std::holds_alternative<ph::Stepping>(core.state())) << "deferred, not evaluated";
    EXPECT_TRUE(std::ranges::none_of(sent, [](const ms::MovementEvent& event) {
        return std::holds_alternative<ev::RevealNow>(event);
    }));
    tile = std::pair<std::uint16_t, std::uint16_t>{9, 9};
    // A list with no invisible players asks no reveal of its own, so a RevealNow found in sent
    // after this could come from nothing but the deferred one.
    core.on_channel_event(ev::Roster{.users = {.invisible = 0}});
    core.on_channel_event(ev::Cancel{});
    EXPECT_TRUE(std::ranges::none_of(sent, [](const ms::MovementEvent& event) {
        return std::holds_alternative<ev::RevealNow>(event);
    })) << "the character left the tile the reveal was for";
}

TEST_F(Driver, a_map_page_reloads_the_user_list_coalesced_and_other_pages_do_not)
{
    common::log::ScopedCapture capture;
    core.on_channel_event(ev::PageChanged{.on_map = false});
    EXPECT_TRUE(refreshes.empty());
    core.on_channel_event(ev::PageChanged{.on_map = true});
    // The flag is true here, so this refresh may be merged with others. The refresh after a used
    // scroll passes false instead, as the list has to show the scroll's effect at once.
    EXPECT_EQ(refreshes, std::vector<bool>{true});
    chat_closed = true;
    core.on_channel_event(ev::PageChanged{.on_map = true});
    EXPECT_TRUE(has_line(
        capture,
        "DEBUG rozuz_ovezoz::plugins::movement: movement: map-load roster refresh failed: chat refresh command: "
        "channel closed"));
}

// A walk one step in, waiting for its next step with a tiredness the bliss
// settings drink at.
class TiredWalk : public Driver
{
protected:
    void SetUp() override
    {
        start();
    }

    // Also called between the cases of one test, so it clears what a case leaves behind: the core
    // with its pending reply, the queue and both tiredness fields. The first step is taken at a
    // tiredness of 10, below the threshold of 84, so the walk gets under way without a drink. The
    // 90 comes in just before the step's reply, and the drink falls due when the cooldown elapses.
    void start()
    {
        core = driver::DriverCore(ports());
        queued.clear();
        reading = {};
        game_tiredness.reset();
        inputs = test_movement::on_map_at(0, 0);
        inputs.bliss.enabled = true;
        inputs.bliss.threshold = 84;
        inputs.tiredness_known = true;
        inputs.tiredness = 10;
        walk_to_and_start(3, 0);
        inputs = with_bliss(test_movement::on_map_at(1, 0));
        ASSERT_TRUE(step(0).reply.send(ms::WalkStepOutcome{.kind = ms::WalkStepOutcome::Kind::Ok}));
        core.on_reply();
        ASSERT_TRUE(std::holds_alternative<ph::Cooldown>(core.state())) << ms::value(core.state());
        // Emptied together with the read counter, so that whatever a test finds afterwards was
        // caused by its own calls and not by the setup.
        queued.clear();
        tiredness_reads = 0;
    }

    // Takes a copy and returns it changed, so it can wrap a fresh on_map_at. The tiredness of 90
    // lies above the threshold of 84, so a drink is due on a snapshot made with it.
    static ms::MovementInputs with_bliss(ms::MovementInputs in)
    {
        in.bliss.enabled = true;
        in.bliss.threshold = 84;
        in.tiredness_known = true;
        in.tiredness = 90;
        return in;
    }

    [[nodiscard]] bool bliss_queued() const
    {
        return std::ranges::any_of(queued, [](const aq::QueuedAction& action) {
            return std::holds_alternative<bliss_kinds::UseBliss>(action);
        });
    }
};

TEST_F(TiredWalk, a_counted_tiredness_is_read_again_before_the_bliss_and_the_walk_decides_on_the_read_value)
{
    // The 90 is above the threshold, but it is marked as counted, so the driver asks the game
    // before it spends a drink. The answer of 40 replaces the value in inputs, which is below 84,
    // and the same on_cooldown_elapsed goes on to queue the next step.
    reading = {.known = true, .value = 90, .counted = true};
    game_tiredness = 40;
    common::log::ScopedCapture capture;
    core.on_cooldown_elapsed();
    EXPECT_EQ(tiredness_reads, 1);
    EXPECT_FALSE(bliss_queued()) << "the game says 40: no drink";
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<movement_kinds::WalkStep>(queued[0]));
    EXPECT_TRUE(std::holds_alternative<ph::Stepping>(core.state())) << ms::value(core.state());
    EXPECT_TRUE(has_line(
        capture,
        "INFO rozuz_ovezoz::plugins::movement: movement driver: bliss due on a counted tiredness 90 — confirming"));
}

TEST_F(TiredWalk, the_bliss_goes_out_when_the_read_value_confirms_it_or_the_value_was_read_already)
{
    struct Case
    {
        const char* name;
        bool counted;
        std::optional<std::uint8_t> game;
        int reads;
    };

    // An answer of 92 confirms the drink. A read that brings nothing leaves the 90 in place, and
    // the drink goes out as well, so a silent game does not block it. A value already read from
    // the game is used as it is, with 0 further reads.
    for (const Case& c : {
             Case{"counted, and the game agrees", true, std::uint8_t{92}, 1},
             Case{"counted, and the read times out", true, std::nullopt, 1},
             Case{"read from the game", false, std::nullopt, 0},
         })
    {
        SCOPED_TRACE(c.name);
        start();
        reading = {.known = true, .value = 90, .counted = c.counted};
        game_tiredness = c.game;
        core.on_cooldown_elapsed();
        EXPECT_EQ(tiredness_reads, c.reads);
        EXPECT_TRUE(bliss_queued());
        EXPECT_TRUE(std::holds_alternative<ph::UsingBliss>(core.state())) << ms::value(core.state());
    }
}

TEST_F(TiredWalk, a_failed_bliss_brings_the_too_tired_recheck_forward_to_its_retry)
{
    core.on_cooldown_elapsed();
    ASSERT_TRUE(bliss_queued());
    ASSERT_TRUE(std::get<bliss_kinds::UseBliss>(queued.back())
                    .reply.send(bliss_kinds::BlissOutcome(bliss_kinds::BlissFailed{"нет ответа"})));
    core.on_reply();
    // Worked out from the clock before it is moved on, so it marks the moment of the failure plus
    // the retry window and can be compared exactly with the deadline.
    const rt::Instant retry = clock + driver::BLISS_RETRY_WINDOW;
    common::log::ScopedCapture capture;
    // The walk rests, and each recheck waits longer (5, 20, 60 s); ten
    // seconds pass between them, and the retry is due at 60 s: the third
    // would end at 90 s.
    for (int n = 0; n < 5 && core.cooldown_deadline() != retry; ++n)
    {
        clock += std::chrono::seconds(10);
        // Emptied on each pass so that bliss_queued speaks for this recheck alone. Otherwise the
        // drink that failed earlier would still be found in the vector.
        queued.clear();
        core.on_cooldown_elapsed();
        EXPECT_FALSE(bliss_queued()) << "the failed kind is in effect until its retry";
        EXPECT_TRUE(std::holds_alternative<ph::TooTired>(core.state())) << ms::value(core.state());
    }
    ASSERT_TRUE(std::holds_alternative<ph::TooTired>(core.state())) << ms::value(core.state());
    // The third recheck falls at 30 s, and a wait of 60 s would end at 90. The retry is due at 60,
    // so the deadline is brought forward by 30 s, the figure in the log line below. The count of
    // one shows that the two shorter waits were left alone.
    EXPECT_EQ(core.cooldown_deadline(), retry);
    const auto lines = capture.lines();
    EXPECT_EQ(
        std::ranges::count_if(
            lines,
            [](const std::string& line) {
                return line == "DEBUG rozuz_ovezoz::plugins::movement: movement driver: too-tired recheck brought "
                               "forward 30s, to the bliss retry";
            }),
        1)
        << ::testing::PrintToString(lines);
    EXPECT_GE(tiredness_reads, 1) << "every too-tired recheck reads the tiredness first";
}

TEST(DropParkedPlayerWalk, the_walk_goes_when_the_character_entered_a_building_or_another_town)
{
    namespace leg = ruzad_ived::plugins::movement::route::leg;
    const ms::Route walk{leg::Walk{code(1, 0)}};
    const ms::Route leave{leg::LeaveBuilding{}};
    const ms::Route in_town{leg::TownInteriorMove{.town = "Торнхейм", .quarter_gos = {}, .enter = {}}};
    const ms::Route out_of_town{leg::ExitTown{.town = "Торнхейм", .quarter_gos = {}, .up_go = {}, .then = {}}};
    // The quarter given here is in neither leg, whose quarter lists are empty, and the table still
    // treats this as the leg's town. The match is made on the name of the town.
    const ms::CityLocation home{.town = "Торнхейм", .quarter = "Рыночный"};
    const ms::CityLocation elsewhere{.town = "Вельград", .quarter = "Порт"};

    struct Case
    {
        const char* name;
        ms::MovementState next;
        std::string page;
        bool escape_up;
        std::optional<ms::CityLocation> city;
        bool dropped;
    };

    // A walk is dropped when the character stands somewhere the current leg does not belong to. On
    // a town page it is kept if the leg names the resolved town; another town, an unresolved one
    // or a map leg drops it. In the row with idx 1 the route has a single leg, so no leg is left
    // to match. A way out that is up drops the walk even on an unknown page.
    const std::vector<Case> cases{
        {"a shop", ph::PausedOffMap{.route = walk}, "shop", false, std::nullopt, true},
        {"a shop, leaving it is the leg", ph::PausedOffMap{.route = leave}, "shop", false, std::nullopt, false},
        {"a page whose way out is up", ph::PausedEvent{.route = walk}, "unknown", true, std::nullopt, true},
        {"the inventory", ph::PausedOffMap{.route = walk}, "inventory", false, std::nullopt, false},
        {"a battle", ph::PausedEvent{.route = walk}, "battle", false, std::nullopt, false},
        {"the leg's town", ph::PausedOffMap{.route = in_town}, "city", false, home, false},
        {"leaving the leg's town", ph::RefreshingMap{.cursor = {.route = out_of_town}}, "city", false, home, false},
        {"another town", ph::PausedOffMap{.route = in_town}, "city", false, elsewhere, true},
        {"a town, none resolved", ph::PausedOffMap{.route = in_town}, "city", false, std::nullopt, true},
        {"a town on a map leg", ph::PausedOffMap{.route = walk}, "city", false, home, true},
        {"a town past the route's end", ph::PausedOffMap{.route = in_town, .idx = 1}, "city", false, home, true},
        {"waiting for an origin in a castle", ph::WaitingOrigin{}, "castle", false, std::nullopt, true},
        {"waiting for an origin on the map", ph::WaitingOrigin{}, "map", false, std::nullopt, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(driver::drop_parked_player_walk(c.next, c.page, c.escape_up, c.city), c.dropped) << c.name;
    }
}

TEST_F(Driver, a_players_walk_parked_in_a_shop_it_entered_on_its_own_is_dropped)
{
    walk_to_and_start(3, 0);
    inputs = test_movement::on_map_at(1, 0);
    ASSERT_TRUE(step(0).reply.send(ms::WalkStepOutcome{.kind = ms::WalkStepOutcome::Kind::Ok}));
    core.on_reply();
    ASSERT_TRUE(std::holds_alternative<ph::Cooldown>(core.state())) << ms::value(core.state());
    // The page changes during the cooldown of a plain map leg, so the shop cannot be part of the
    // route. The walk is dropped as in the first row of the table above, and its deadline has to
    // go too, or the driver would wake for a walk it no longer has.
    inputs.on_map = false;
    page_label = "shop";
    common::log::ScopedCapture capture;
    core.on_channel_event(ev::PageChanged{.on_map = false});
    EXPECT_TRUE(std::holds_alternative<ph::Idle>(core.state())) << ms::value(core.state());
    EXPECT_FALSE(core.cooldown_deadline()) << "no 60 s wake-up for a walk that is gone";
    EXPECT_TRUE(has_line(
        capture,
        "INFO rozuz_ovezoz::plugins::movement: movement: parked player route dropped — the character is in shop now"));
}

TEST_F(Driver, a_players_walk_parked_on_the_inventory_stays_and_waits)
{
    walk_to_and_start(3, 0);
    inputs = test_movement::on_map_at(1, 0);
    ASSERT_TRUE(step(0).reply.send(ms::WalkStepOutcome{.kind = ms::WalkStepOutcome::Kind::Ok}));
    core.on_reply();
    inputs.on_map = false;
    // The same walk as in the shop test with just the page label changed. The inventory is a page
    // the player returns from, so the route is kept in PausedOffMap and a deadline stays set to
    // look at it again.
    page_label = "inventory";
    core.on_channel_event(ev::PageChanged{.on_map = false});
    EXPECT_TRUE(std::holds_alternative<ph::PausedOffMap>(core.state())) << ms::value(core.state());
    EXPECT_TRUE(core.cooldown_deadline());
}

namespace rw = rozuz_ovezoz::plugins::movement::route_watch;

// A sequence waiting on its walk through the route watch.
class SequenceWalk : public Driver
{
protected:
    // Puts the sending half into the slot that the driver reaches through its route_watch port and
    // gives the receiving half to the test. It has to be called before sequence_walk, since the
    // driver deals with the watch it finds in the slot when the request comes in.
    rt::OneshotReceiver<rw::TrackedRouteOutcome> watch()
    {
        auto [waiter, answer] = rt::oneshot<rw::TrackedRouteOutcome>();
        rw::install_route_watch(watch_slot, std::move(waiter), false);
        return std::move(answer);
    }

    // A single ScheduledStart both sets the target and starts the walk, where walk_to_and_start
    // needs two events. Its first step is not queued yet afterwards: the test has to let the
    // cooldown elapse first.
    void sequence_walk(int x, int y)
    {
        core.on_channel_event(ev::ScheduledStart{
            .dest = ms::TravelTarget{.value = ms::TravelTarget::Tile{.id = code(x, y)}},
            .label = "шаг",
            .origin = ms::WalkOrigin::Sequence});
    }

    // Answers one step and lets up to three cooldowns pass while the state still counts as moving.
    // The caller sets inputs beforehand if the step is meant to have moved the character; the stop
    // test leaves them as they are.
    void answer_step_and_wait(std::size_t i)
    {
        ASSERT_TRUE(step(i).reply.send(ms::WalkStepOutcome{.kind = ms::WalkStepOutcome::Kind::Ok}));
        core.on_reply();
        for (int n = 0; n < 3 && moving(); ++n)
        {
            core.on_cooldown_elapsed();
        }
    }

    // Uses the route watch's own test for a moving state, so the helper above stops on the same
    // condition that the watch code works with.
    [[nodiscard]] bool moving() const
    {
        return rw::moving(core.state());
    }
};

TEST_F(SequenceWalk, a_request_while_another_walk_runs_is_refused_at_once)
{
    common::log::ScopedCapture capture;
    walk_to_and_start(3, 0);
    auto refused = watch();
    sequence_walk(2, 0);
    // Looked at right after the request, with the player's step still unanswered, so the refusal
    // does not wait for the other walk to end. The slot is empty afterwards, so the same watch
    // cannot be resolved a second time.
    const auto got = refused.try_recv();
    ASSERT_TRUE(got);
    EXPECT_EQ(
        *got,
        (rw::TrackedRouteOutcome{
            .kind = rw::TrackedRouteOutcome::Kind::Failed,
            .text = "маршрут уже активен — шаг отклонён"}));
    EXPECT_FALSE(rw::view_route_watch(watch_slot).present);
    EXPECT_TRUE(has_line(
        capture,
        "INFO rozuz_ovezoz::plugins::movement: movement driver: tracked route resolved: Failed(\"маршрут уже активен — "
        "шаг отклонён\")"));
}

TEST_F(SequenceWalk, its_own_walk_starts_the_watch_and_resolves_it_on_arrival)
{
    auto arrived = watch();
    sequence_walk(1, 0);
    EXPECT_TRUE(rw::view_route_watch(watch_slot).started);
    // A scheduled walk steps once its (empty) cooldown is over.
    core.on_cooldown_elapsed();
    // The watch is marked as started but has no answer yet: a queued step is no arrival, and the
    // sequence has to go on waiting.
    EXPECT_FALSE(arrived.try_recv());
    ASSERT_EQ(queued.size(), 1u) << ms::value(core.state());
    inputs = test_movement::on_map_at(1, 0);
    answer_step_and_wait(0);
    const auto got = arrived.try_recv();
    ASSERT_TRUE(got) << ms::value(core.state());
    // One step was made, so walked is true. The outcome of the stopped walk in the next test
    // leaves that field at its default.
    EXPECT_EQ(*got, (rw::TrackedRouteOutcome{.kind = rw::TrackedRouteOutcome::Kind::Arrived, .walked = true}));
    EXPECT_TRUE(reloads.empty()) << "the sequence's own walk leaves the frame to the sequence";
}

TEST_F(SequenceWalk, a_stop_half_way_resolves_it_stopped_and_without_a_watch_nothing_is_kept)
{
    auto stopped = watch();
    sequence_walk(4, 0);
    core.on_cooldown_elapsed();
    ASSERT_EQ(queued.size(), 1u) << ms::value(core.state());
    core.on_channel_event(ev::Cancel{});
    EXPECT_FALSE(stopped.try_recv()) << "the stop waits for the step under way";
    // The step's reply lets the stop take effect. The state then no longer counts as moving, and
    // the watch resolves as Stopped, although the target at (4, 0) was not reached.
    answer_step_and_wait(0);
    const auto got = stopped.try_recv();
    ASSERT_TRUE(got) << ms::value(core.state());
    EXPECT_EQ(*got, (rw::TrackedRouteOutcome{.kind = rw::TrackedRouteOutcome::Kind::Stopped}));

    // The first watch left the slot when it was resolved, and no new one is installed. A sequence
    // walk without a waiter must not create an entry, which a later request could mistake for its
    // own.
    sequence_walk(2, 0);
    EXPECT_FALSE(rw::view_route_watch(watch_slot).present);
}

} // namespace

} // namespace movement_driver_test

#pragma once

// The movement driver: the one task that owns the character's movement
// state. Each input (a channel event, the reply of its one game action in
// flight, its cooldown timer) runs one cycle: gather the inputs, evaluate,
// publish, and carry out the effects. It reaches the world only through its
// ports, which the plugin's init builds from the engine context.
//
// Thread: the driver task; `DriverCore` is not shared.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "rozuz_ovezoz/action_queue/action_box.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/plugins/bliss/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/movement/records/route_watch.hpp"
#include "rozuz_ovezoz/records/modifiers.hpp"
#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/plugins/movement/driver/state.hpp"
#include "ruzad_ived/plugins/notifications/notifications.hpp"

namespace rozuz_ovezoz::plugins::movement::driver
{

namespace ms = ruzad_ived::plugins::movement::driver::state;

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::movement";
inline constexpr std::string_view STATE_EVENT = "movement:state";
inline constexpr std::string_view ARRIVAL_BLISS_EVENT = "movement:arrival-bliss";
inline constexpr std::string_view DROPPED_REPLY_TEXT = "action dropped: dispatcher dropped the reply";

// Pending-action kinds.
inline constexpr std::uint8_t KIND_WALK_STEP = 0;
inline constexpr std::uint8_t KIND_TELEPORT = 1;
inline constexpr std::uint8_t KIND_CITY = 2;
inline constexpr std::uint8_t KIND_TOWN_INTERIOR = 3;
inline constexpr std::uint8_t KIND_LEAVE_BUILDING = 4;
inline constexpr std::uint8_t KIND_PLANAR = 5;
inline constexpr std::uint8_t KIND_DRINK = 6;
inline constexpr std::uint8_t KIND_DIG = 7;
inline constexpr std::uint8_t KIND_REVEAL = 8;
inline constexpr std::uint8_t KIND_BLISS = 9;
// How long after a failed bliss use the driver tries again at the latest.
inline constexpr std::chrono::seconds BLISS_RETRY_WINDOW{60};

// The one game action whose reply the driver awaits.
struct PendingAction
{
    std::uint8_t kind = KIND_WALK_STEP;
    std::variant<
        rt::OneshotReceiver<ms::WalkStepOutcome>,
        rt::OneshotReceiver<ms::TeleportTransitOutcome>,
        rt::OneshotReceiver<ms::BuildingExitOutcome>,
        rt::OneshotReceiver<ms::CityTransitOutcome>,
        rt::OneshotReceiver<ms::TownInteriorOutcome>,
        rt::OneshotReceiver<ms::PlanarTransitOutcome>,
        rt::OneshotReceiver<ms::DrinkOutcome>,
        rt::OneshotReceiver<action_queue::executors::items_kinds::ScrollOutcome>,
        rt::OneshotReceiver<plugins::bliss::kinds::BlissOutcome>,
        rt::OneshotReceiver<ms::DigOutcome>>
        reply;
};

// The character's tiredness as the player state holds it: known, its per
// cent, and whether the client counted it up itself rather than read it.
struct TirednessReading
{
    bool known = false;
    std::uint8_t value = 0;
    bool counted = false;
};

// The inputs of one cycle and what keeps the map they point at alive.
struct Snapshot
{
    ms::MovementInputs inputs;
    std::shared_ptr<const void> keep;
};

struct DriverPorts
{
    std::function<Snapshot(const ms::MovementState& state)> snapshot;
    // Writes the state slot and emits "movement:state".
    std::function<void(const ms::MovementState& state)> publish;
    std::function<std::expected<void, std::string>(action_queue::ActionBox action)> enqueue;
    // The treasure digs a walk asks for, built by the feature that digs.
    std::function<action_queue::ActionBox(ms::effect::AutoDigg dig, rt::OneshotSender<ms::DigOutcome> reply)>
        auto_dig_request;
    std::function<action_queue::ActionBox(ms::effect::BareDig dig, rt::OneshotSender<ms::DigOutcome> reply)>
        bare_dig_request;
    // Puts an event on the driver's own channel; the failure text when it is
    // closed.
    std::function<std::expected<void, std::string>(ms::MovementEvent event)> send_event;
    // Answers a command's ask with the state; none where no command asks.
    std::function<void(std::uint64_t ticket, const ms::MovementState& state)> answer_state;
    // The link of the first `dep` object of the last map page.
    std::function<std::optional<std::string>()> dep_url;
    // "movement:timeout": kind 0 step, 1 drink, 2 work, 3 transport; none is null.
    std::function<void(std::optional<std::uint8_t> kind, std::uint64_t secs)> emit_timeout;
    std::function<void(std::string_view line)> post_chat_line;
    // A client line flagged as an alert (red in the dock).
    std::function<void(std::string_view line)> post_alert_line;
    // A client line of the dig line kind (the kind the dig button's lines carry).
    std::function<void(std::string_view line)> post_dig_line;
    // A user notice, which the engine's notice road lets through its switch,
    // cue and Telegram.
    std::function<void(ruzad_ived::plugins::notifications::UserNotice notice)> notify;
    // Background returns to the map: the page's own «Вернуться» (true) or the
    // engine's own way back (false).
    std::function<void(bool press_page_return)> return_to_map;
    // Reloads "main.php" through the local proxy in the background.
    std::function<void()> refresh_frame;
    // Asks the front end to reload its game frame, with the source named.
    std::function<void(std::string_view source)> frame_reload;
    // Whether island mode holds the island with this id.
    std::function<bool(std::uint8_t island)> island_claimed;
    // The lower-case label of the current page kind ("unknown" without one).
    std::function<std::string()> current_page_label;
    // Keeps the reveal absence latch in step with a reveal outcome; true only
    // when this call newly set it (`note_reveal_outcome`).
    std::function<bool(const ms::RevealOutcome& outcome)> note_reveal;
    // Keeps the shovel absence latch in step with a dig outcome; true only
    // when this call newly set it (`note_dig_outcome`).
    std::function<bool(const ms::DigOutcome& outcome)> note_dig;
    // The "autoDig" switch of the digging settings.
    std::function<bool()> auto_dig;
    // Tells the bliss driver that no bliss potion or elixir is carried (its
    // out-of-stock notice).
    std::function<void()> bliss_none_carried;
    // The bliss settings keep the bliss potion's last charge.
    std::function<bool()> bliss_keeps_last;
    // The reveal scroll's absence latch is set.
    std::function<bool()> reveal_absent;
    // The character's tile on the last map page; none without one.
    std::function<std::optional<std::pair<std::uint16_t, std::uint16_t>>()> map_position;
    // The "autoReveal" switch of the movement settings.
    std::function<bool()> auto_reveal;
    // Asks the chat driver to reload the location's user list (coalesced with
    // a reload already pending when set); the failure text otherwise.
    std::function<std::expected<void, std::string>(bool coalesce)> refresh_roster;
    // Stores the walk's bliss-on-arrival option in its slot and emits
    // "movement:arrival-bliss"; none means no walk the option applies to.
    std::function<void(std::optional<bool> value)> publish_arrival_bliss;
    // Reads the tiredness from the game again (waiting at most 5 s), and the
    // value the player state then holds.
    std::function<void()> refresh_tiredness;
    std::function<TirednessReading()> tiredness;
    // The current page's recorded way out is an "up" button: the character
    // stands in a building.
    std::function<bool()> escape_is_up;
    // Asks the deferred-action drainer to run what waits now; none when
    // nothing waits (or no drainer runs), else completed once it has.
    std::function<std::optional<rt::OneshotReceiver<std::monostate>>()> request_drain;
    // The sequence's route watch; none where no sequence can wait.
    route_watch::RouteWatchSlot* route_watch = nullptr;
    // The captcha's comings and goings; the task takes it over.
    std::optional<rt::Receiver<rozuz_ovezoz::records::modifiers::ModifierChange>> modifier_changes;
    std::function<rt::Instant()> now = [] {
        return rt::Clock::now();
    };
};

// The driver's own record and one cycle per input; the task loop around it
// is `run_movement_driver`.
class DriverCore
{
public:
    explicit DriverCore(DriverPorts ports);

    // One input from the channel (steps 3 onwards of a cycle).
    void on_channel_event(ms::MovementEvent event);
    // The reply of the action in flight, or its loss.
    void on_reply();
    // The cooldown timer fired: a step's cooldown first lets the deferred
    // actions run, and elapses once they have.
    void on_cooldown_elapsed();
    // The drain awaited before a cooldown elapses has ended.
    void on_drain_done();
    // A parked target or start replays when nothing is in flight; true when one did.
    bool replay_parked();

    [[nodiscard]] const ms::MovementState& state() const
    {
        return state_;
    }

    [[nodiscard]] std::optional<PendingAction>& in_flight()
    {
        return in_flight_;
    }

    [[nodiscard]] std::optional<rt::Instant> cooldown_deadline() const
    {
        return cooldown_deadline_;
    }

    [[nodiscard]] std::optional<rt::OneshotReceiver<std::monostate>>& deferred_drain()
    {
        return deferred_drain_;
    }

    [[nodiscard]] std::uint8_t frame_refreshes() const
    {
        return frame_refreshes_;
    }

    [[nodiscard]] bool arrival_bliss() const
    {
        return arrival_bliss_;
    }

    // Runs one effect with the driver's slots (the effect block).
    void execute(ms::MovementEffect effect, bool parked);

private:
    void cycle(ms::MovementEvent event, std::optional<ms::WalkOrigin> origin);
    void dispatch(action_queue::ActionBox action, PendingAction pending, std::string_view label);
    // Sends the action with a fresh reply; a failed send posts `failure` as its completion.
    template <class Outcome, class Make>
    void send_action(std::uint8_t kind, std::string_view label, Outcome failure, Make make);
    void notify_walk_change(const ms::MovementState& before, const ms::MovementState& next, bool sequence_quiet);
    // The latch and the chat line of a reveal outcome.
    void reveal_follow_up(const ms::RevealOutcome& outcome);
    void dig_follow_up(const ms::DigOutcome& outcome);
    // The retry window, the once-per-walk line and the out-of-stock hand-off
    // of a mid-route bliss use made with `choice`.
    void bliss_follow_up(const ms::BlissOutcome& outcome, const ms::BlissChoice& choice);
    // Auto-reveal: a user list with more invisible players on this tile asks
    // for a reveal; a pending one is sent once the walk allows it.
    void note_roster(const ms::UserList& users);
    void check_arrival_reveal();
    // Reads the tiredness before a walk (re)starts; the step count starts over.
    void read_tiredness();
    // Empties the walk's bliss record (retry window, line, last choice).
    void reset_bliss_record();
    // Publishes the option when it differs from the last one published.
    void publish_arrival_bliss();
    // Answers the asks held behind a parked request once none is parked.
    void answer_held_asks();

    DriverPorts ports_;
    ms::MovementState state_{};
    std::optional<PendingAction> in_flight_;
    std::optional<ms::MovementEvent> parked_target_;
    bool start_after_parked_ = false;
    // The tickets of asks that came behind a parked request.
    std::vector<std::uint64_t> held_asks_;
    std::optional<rt::Instant> cooldown_deadline_;
    std::optional<rt::OneshotReceiver<std::monostate>> deferred_drain_;
    std::optional<rt::Instant> origin_wait_since_;
    std::optional<ms::WalkOrigin> walk_origin_;
    std::uint8_t frame_refreshes_ = 0;
    // Map steps since the tiredness was last read from the game (saturating).
    std::uint8_t steps_since_tiredness_read_ = 10;
    bool server_notice_posted_ = false;
    bool tired_notice_posted_ = false;

    // After a failed bliss use: the deadline of its retry, the choice, and
    // whether the frame left the map page since.
    struct BlissRetry
    {
        std::optional<rt::Instant> deadline;
        ms::BlissChoice choice{};
        bool left_map = false;
    };

    BlissRetry bliss_retry_{};

    // The tile and invisible count of the last user list seen there, and
    // the tile of a reveal waiting for its moment.
    struct RevealWatch
    {
        std::pair<std::uint16_t, std::uint16_t> tile{};
        std::uint32_t invisible = 0;
    };

    std::optional<RevealWatch> reveal_watch_;
    std::optional<std::pair<std::uint16_t, std::uint16_t>> pending_reveal_;
    // Whether the waiting reveal, and the one last asked for, were the
    // player's own press.
    bool pending_reveal_by_hand_ = false;
    bool reveal_by_hand_ = false;
    bool bliss_notice_posted_ = false;
    std::optional<ms::BlissChoice> bliss_last_choice_;
    // The choice of the bliss use in flight.
    ms::BlissChoice bliss_in_flight_{};
    // The current walk drinks bliss on arrival; the last value published.
    bool arrival_bliss_ = false;
    std::optional<bool> arrival_bliss_option_;
    std::optional<std::pair<std::uint16_t, std::uint8_t>> last_timeout_;
};

// A player's walk parked off the map is dropped when the character went
// elsewhere on its own: into a building (the current leg is not the way out
// of one), or into a town other than the one the leg walks. `page` is the
// current page kind's label, `escape_up` whether its way out is an "up"
// button; `city` the city location on a city page.
[[nodiscard]] bool drop_parked_player_walk(
    const ms::MovementState& next,
    std::string_view page,
    bool escape_up,
    const std::optional<ms::CityLocation>& city);

// The task body: loops until the channel closes or `stop` is requested.
void run_movement_driver(DriverPorts ports, rt::Receiver<ms::MovementEvent> events, rt::StopToken stop);

} // namespace rozuz_ovezoz::plugins::movement::driver

#pragma once

// The hunt driver: keeps a butchering knife in hand while auto-hunt is on.
// It reads the worn items through the action queue, puts a knife on from
// the settings' list when none is worn (a temporary failure is tried again
// a minute later, at most three attempts in a row), checks the bag's weight
// after carves when asked to and switches hunting off when it is full. Its
// status goes to `HuntState.state` and "hunt:state" after every input.
//
// The decisions are one pure function, `hunt_transition`; the task around it
// waits on the channel and its own pending replies, picking at random among
// the ready ones.
//
// Thread: one task; the ports are called from it.

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/action_queue/action_box.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/plugins/hunt/journal.hpp"
#include "rozuz_ovezoz/plugins/hunt/state.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds_complects.hpp"
#include "rozuz_ovezoz/plugins/inventory/inventory.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/wait.hpp"

namespace rozuz_ovezoz::plugins::hunt
{

inline constexpr std::string_view QUEUE_TARGET = "rozuz_ovezoz::action_queue";
inline constexpr std::string_view SLOTS_LABEL = "hunt driver: FetchSelfSlots";
inline constexpr std::string_view EQUIP_LABEL = "hunt driver: Equip";
inline constexpr std::string_view WEIGHT_LABEL = "hunt driver: FetchInventoryWeight";
inline constexpr std::uint64_t RETRY_DELAY_MS = 60000;
inline constexpr std::uint8_t MAX_EQUIP_RETRIES = 2;
// A weight reading younger than this is used as it is; a request younger
// than this is not repeated.
inline constexpr std::uint64_t WEIGHT_FRESH_MS = 45000;
inline constexpr std::string_view EQUIPPED_LINE = "Надет разделочный нож";
inline constexpr std::string_view OVERWEIGHT_LINE = "Охота остановлена: инвентарь переполнен.";

namespace reply
{
// The worn item names, or an error text.
struct Slots
{
    std::expected<std::vector<std::string>, std::string> names;
};

struct Equip
{
    plugins::inventory::kinds_complects::EquipReply outcome;
};

struct Weight
{
    std::expected<std::pair<double, double>, std::string> mass; // current, max
};
} // namespace reply

// Everything the driver reacts to: the channel's events and its replies.
using HuntInput = std::variant<
    event::Config,
    event::WornObserved,
    event::Recheck,
    event::Carved,
    reply::Slots,
    reply::Equip,
    reply::Weight>;

namespace act
{
struct Journal
{
    journal::HuntJournalEvent event;
    bool operator==(const Journal&) const = default;
};

struct FetchSelfSlots
{
    bool operator==(const FetchSelfSlots&) const = default;
};

struct Equip
{
    std::vector<std::string> candidates;
    bool operator==(const Equip&) const = default;
};

struct ChatLine
{
    std::string text;
    bool urgent = false;
    bool operator==(const ChatLine&) const = default;
};

struct NoKnifeNotice
{
    bool operator==(const NoKnifeNotice&) const = default;
};

struct OverweightStop
{
    bool operator==(const OverweightStop&) const = default;
};
} // namespace act

using HuntAction =
    std::variant<act::Journal, act::FetchSelfSlots, act::Equip, act::ChatLine, act::NoKnifeNotice, act::OverweightStop>;

// What a transition looks at besides the status and the settings.
struct HuntFacts
{
    // On a battle page, or the movement driver not resting.
    bool blocked = false;
    std::uint32_t margin_kg = 50;
    std::uint64_t now_ms = 0;
};

struct HuntTransition
{
    HuntStatus status;
    std::vector<HuntAction> actions;
};

// The new status and the actions of one input; `settings` are those after
// the input (a Config's own).
[[nodiscard]] HuntTransition hunt_transition(
    const HuntStatus& before,
    const ruzad_ived::plugins::hunt::HuntSettings& settings,
    const HuntInput& input,
    const HuntFacts& facts);

// What the driver needs of the engine; built by the plugin's init.
struct HuntPorts
{
    std::shared_ptr<HuntState> state;
    // Puts the action on the action queue; the queue's error when refused.
    std::function<std::expected<void, std::string>(action_queue::ActionBox)> enqueue;
    std::function<bool()> movement_not_resting;
    std::function<std::uint32_t()> overweight_margin_kg;
    std::function<std::uint64_t()> now_ms;
    std::function<std::optional<inventory::WeightReading>()> weight_reading;
    std::function<void(const journal::HuntJournalEntry&)> journal;
    std::function<void(std::string text, bool urgent)> post_line;
    std::function<void()> notify_no_knife;
    // Saves "autoHunt" false into the character's "hunt" section.
    std::function<void()> save_auto_hunt_off;
    std::function<void()> notify_overweight;
    // An event; "hunt:state" keeps its members in the order they were built.
    std::function<void(std::string_view, nlohmann::ordered_json)> emit;
    // Publishes the status where the battle automation and the commands read it.
    std::function<void(const HuntStatus&)> mirror;
};

// The throttled weight check after carves.
struct WeightCheck
{
    std::optional<rt::OneshotReceiver<plugins::inventory::kinds::WeightReply>> pending;
    std::optional<std::pair<double, double>> known;
    std::optional<rt::Instant> last_request;
};

struct WeightCheckPorts
{
    std::function<std::optional<inventory::WeightReading>()> weight_reading;
    std::function<std::expected<void, std::string>(action_queue::ActionBox)> enqueue;
    std::uint64_t now_ms = 0;
};

// A fresh exact reading becomes the known result; else a request, unless one
// went out less than 45 s ago. An enqueue failure is logged; nothing is
// stored, so this carve goes unchecked.
void request_weight_check(WeightCheck& check, const WeightCheckPorts& ports, std::string_view label);

// The mass of a weight reply; its error text otherwise.
[[nodiscard]] std::expected<std::pair<double, double>, std::string> weight_of(
    const plugins::inventory::kinds::WeightReply& reply);

class HuntDriver
{
public:
    explicit HuntDriver(HuntPorts ports);

    // One input, start to finish: the transition, its actions, the weight
    // request after a carve, then the published status.
    void handle(const HuntInput& input);
    // A message of the channel; a carve answer's hash becomes the last
    // battle body before its worn items are handled.
    void on_event(const HuntEvent& event);

    [[nodiscard]] const HuntStatus& status() const
    {
        return status_;
    }

    // The replies awaited; none when nothing is pending.
    [[nodiscard]] rt::OneshotReceiver<action_queue::executors::items_kinds::WornSlotsReply>* slots_pending()
    {
        return slots_ ? &*slots_ : nullptr;
    }

    [[nodiscard]] rt::OneshotReceiver<plugins::inventory::kinds_complects::EquipReply>* equip_pending()
    {
        return equip_ ? &*equip_ : nullptr;
    }

    [[nodiscard]] rt::OneshotReceiver<plugins::inventory::kinds::WeightReply>* weight_pending()
    {
        return weight_.pending ? &*weight_.pending : nullptr;
    }

    // Inputs the driver fed itself (a known weight): the loop takes them
    // before it waits again.
    [[nodiscard]] std::optional<HuntInput> take_fed();

    // Empties the slot whose reply arrived.
    void clear_slots()
    {
        slots_.reset();
    }

    void clear_equip()
    {
        equip_.reset();
    }

    void clear_weight()
    {
        weight_.pending.reset();
    }

private:
    void perform(const HuntAction& action);
    void publish();

    HuntPorts ports_;
    HuntStatus status_ = status::Off{};
    ruzad_ived::plugins::hunt::HuntSettings settings_{
        .knives = {},
        .auto_hunt = false,
        .auto_equip_knife = false,
        .show_results_in_chat = false,
        .stop_on_overweight = false};
    std::optional<rt::OneshotReceiver<action_queue::executors::items_kinds::WornSlotsReply>> slots_;
    std::optional<rt::OneshotReceiver<plugins::inventory::kinds_complects::EquipReply>> equip_;
    WeightCheck weight_;
    std::deque<HuntInput> fed_;
};

// Maps a slots reply (none: its sender was dropped) to the driver's input.
[[nodiscard]] reply::Slots slots_input(std::optional<action_queue::executors::items_kinds::WornSlotsReply> got);
[[nodiscard]] reply::Equip equip_input(std::optional<plugins::inventory::kinds_complects::EquipReply> got);
[[nodiscard]] reply::Weight weight_input(std::optional<plugins::inventory::kinds::WeightReply> got);

// Runs until the channel closes with nothing pending, or `stop` is requested.
void run_hunt_driver(HuntPorts ports, rt::Receiver<nlohmann::json> events, rt::StopToken stop);

} // namespace rozuz_ovezoz::plugins::hunt

#pragma once

// Taking a saved set out of the clan treasury, with its equipment set put on
// afterwards; one procedure for the front end's command and for the timers.
// The treasury work is the dispatcher's (one TreasuryApply); the equipment
// set waits on the deferred queue until the character is free, at most a
// minute before it is withdrawn.
//
// Thread: any task; `take_treasury_set` blocks.

#include <chrono>
#include <cstdint>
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

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/deferred.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds_complects.hpp"
#include "rozuz_ovezoz/plugins/post_office/actions/kinds.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/plugins/clan_treasury/clan_treasury.hpp"
#include "ruzad_ived/plugins/timers/timers.hpp"

namespace rozuz_ovezoz::plugins::clan_treasury
{

using ruzad_ived::plugins::clan_treasury::RecordedItem;

inline constexpr std::string_view APPLY_LABEL = "apply_treasury_set";
inline constexpr std::string_view DONATE_LABEL = "donate_treasury_items";
inline constexpr std::chrono::seconds EQUIP_WAIT{60};

struct TreasuryTakeReport
{
    // Absent when no equipment step ran.
    std::optional<plugins::inventory::kinds_complects::ComplectOutcome> complect{};
    plugins::post_office::kinds::TreasuryOutcome outcome{};
};

// A saved set of the "clan_treasury" section.
struct TreasurySet
{
    std::string id{};
    std::string name{};
    std::vector<RecordedItem> items{};
    std::optional<std::string> complect{};
};

namespace lookup
{
struct NotFound
{};

struct NoCharacter
{};

struct Unreadable
{
    std::string name{};
    std::string error{};
};

struct Found
{
    TreasurySet set{};
};
} // namespace lookup

using TreasurySetLookup = std::variant<lookup::NotFound, lookup::NoCharacter, lookup::Unreadable, lookup::Found>;

// What a take uses: the character's settings (the saved sets), the deferred
// queue (the equipment set), the action queue, the runtime's tasks and its
// stop.
struct TreasuryPorts
{
    std::shared_ptr<settings::PlayerSettings> player;
    std::shared_ptr<action_queue::DeferredRecord> deferred;
    std::shared_ptr<action_queue::ActionSender> queue;
    std::function<void(std::string, std::move_only_function<void()>)> spawn;
    rt::StopToken stop;
};

// The set with this id in "sets" (a JSON value, as the settings hold it);
// none held at all is `NoCharacter`.
[[nodiscard]] TreasurySetLookup find_treasury_set_in(const std::optional<nlohmann::json>& sets, std::string_view id);
[[nodiscard]] TreasurySetLookup find_treasury_set(const TreasuryPorts& ports, std::string_view id);

// The timers' label of a set: "Казна: <name>", "Казна: (набор удалён)" or
// "Казна: (нет персонажа)".
[[nodiscard]] std::string treasury_set_label(const TreasurySetLookup& lookup);

// Why a run by hand of a timer taking this set is refused before anything
// else is checked: "набор удалён", "персонаж не загружен", the unreadable
// set's text or "набор «<name>» пуст"; none for a set with items.
[[nodiscard]] std::optional<std::string> treasury_set_run_refusal(const TreasurySetLookup& lookup);

// The complect name: blanks trimmed; empty is none.
[[nodiscard]] std::optional<std::string> normalised_complect(const std::optional<std::string>& name);

// The take: nothing is sent for an empty list; a set the treasury did not
// reach is not tried.
[[nodiscard]] std::expected<TreasuryTakeReport, std::string> take_treasury_set(
    const TreasuryPorts& ports,
    const std::vector<RecordedItem>& items,
    const std::optional<std::string>& complect);

// The timers' line for a finished take, or `UnavailableNow` when nothing
// got going.
[[nodiscard]] ruzad_ived::plugins::timers::TimerRunResult treasury_set_run_result(
    const TreasurySet& set,
    const TreasuryTakeReport& report);

// One timer firing: the take on its own task, then its report.
void run_treasury_set_timer(
    const TreasuryPorts& ports,
    TreasurySet set,
    ruzad_ived::plugins::timers::TimerRunRequest request,
    rt::Sender<ruzad_ived::plugins::timers::TimerRunReport> reports);

// The timers' firing of a "takeTreasurySet" action.
void fire_treasury_set_timer(
    const TreasuryPorts& ports,
    std::string_view set_id,
    ruzad_ived::plugins::timers::TimerRunRequest request,
    const rt::Sender<ruzad_ived::plugins::timers::TimerRunReport>& reports);

} // namespace rozuz_ovezoz::plugins::clan_treasury

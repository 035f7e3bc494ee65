#pragma once

// Using items from the inventory: the use request of each row shape and the
// reading of the game's answer, the elixir drink with its one recheck, the
// consumable executor, the out-of-stock latches a use lifts, and charging a
// consumable just used to the activity the character is busy with (the mine,
// fishing, the hunt, or a gathering cut within the last ten minutes).
//
// Thread: the caller's (the dispatcher's task); the pure helpers any.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor_item_use.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/settings/push_state.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "ruzad_ived/page/vitals.hpp"
#include "ruzad_ived/plugins/inventory/page/consumables.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory_use.hpp"
#include "ruzad_ived/plugins/inventory/page/item_link.hpp"

namespace rozuz_ovezoz::plugins::inventory::executor_items
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::items";
// The busy state of a consumable's or a set's run.
inline constexpr std::string_view CONSUMABLE_BUSY_EVENT = "consumable:busy";

using ruzad_ived::plugins::inventory::page::consumables::ConsumableDef;
using ruzad_ived::plugins::inventory::page::consumables::ItemUseReply;
using ruzad_ived::plugins::inventory::page::inventory_use::ItemUseWire;
using ruzad_ived::plugins::inventory::page::inventory_use::ResolvedItemUse;

// ---- Spent statistics: what decides where a counted spend goes ----

inline constexpr std::uint64_t CUT_FRESH_MS = 600'000;

enum class Profession
{
    Lumberjack,
    Herbalist,
};

enum class SpendActivity
{
    Mine,
    Fishing,
    Hunt,
    Lumberjack,
    Herbalist,
};

struct SpendInputs
{
    bool underground = false;
    bool fishing_enabled = false;
    bool hunt_running = false;
    std::optional<Profession> last_cut{};
    std::uint64_t last_cut_ms = 0;
    std::uint64_t now_ms = 0;
};

// What the item executors touch beyond an inventory excursion: the use
// request, the settings they read, and the calls into the watches whose
// out-of-stock latches a use lifts, the restore-elixir watch a use's vitals
// go to, and the activity a counted spend is charged to. Every member is a
// shared handle or a function over them; the root builds one for each action.
struct ConsumablePorts
{
    // The excursion's session, the self-info refresh and the chat's client lines.
    plugins::inventory::executor::InventoryPorts inventory;
    executor_item_use::ItemUsePorts use;
    // The bliss section of the effective settings.
    std::shared_ptr<settings::GlobalSettings> settings;
    // The character's "inventory"/"keepLastCharge" list and bliss section.
    std::shared_ptr<settings::PlayerSettings> player;
    // The out-of-stock latches and the last restore configuration.
    std::shared_ptr<settings::push_state::PushState> push;
    // A counted use of a latched item lifts its watch's out-of-stock latch.
    std::function<void(const ConsumableDef& entry)> lift_latches;
    // The restore-elixir watch looks at the vitals a use ended on (none: the
    // check reads them itself); `reason` is a static text.
    std::function<void(
        const settings::push_state::RestoreElixirConfig& config,
        const std::optional<ruzad_ived::page::vitals::PageVitals>& vitals,
        std::string_view reason)>
        elixir_observe;
    // What the character is busy with beyond the mine: fishing, a hunt and
    // the last cut, each read under its own lock; none counts as idle.
    std::function<SpendInputs()> activity;
    // Counts one spend in the activity's store, which publishes its own event.
    std::function<void(SpendActivity activity, std::string_view item_name, std::uint64_t now_ms)> charge_spend;
};

// ---- The use request ----

// "magicreform", "abil_svitok", "w28_form"; empty for the GET.
[[nodiscard]] std::string_view wire_name(const ItemUseWire& wire);

// The form body of a form shape with the own nick already encoded; none for
// the GET. Every page value is encoded like the nick, so none can add a field.
[[nodiscard]] std::optional<std::string> item_use_form(const ItemUseWire& wire, std::string_view encoded_nick);

// "post_id=25&vcode=…&wuid=…&wsubid=…&wsolid=…[&key=value…]&agree=Применить",
// each page value encoded; the extra values must be encoded already.
[[nodiscard]] std::string w28_use_body(
    const ItemUseWire::W28Form& form,
    std::span<const std::pair<std::string, std::string>> extra);

// A row of the page (decoded) is titled with the name.
[[nodiscard]] bool find_nickname_entry(std::string_view page, std::string_view name);

// The item is on the character's "inventory"/"keepLastCharge" list: its
// last charge is never spent.
[[nodiscard]] bool keeps_last_charge(settings::PlayerSettings& player, std::string_view id);

// "?im=6", "?wca=27".
[[nodiscard]] std::string category_text(const ruzad_ived::page::InventoryCategory& category);

// ---- Pure helpers ----

// From 160 bytes before the needle to 240 after its end, on character boundaries.
[[nodiscard]] std::optional<std::string> excerpt_around(std::string_view text, std::string_view needle);

// From 700 bytes before `position` to 160 after, white space runs as one
// blank, every "vcode=" value as "<redacted>". Safe to log.
[[nodiscard]] std::string redacted_excerpt(std::string_view text, std::size_t position);

// Why the game turned a use down, for a log line.
[[nodiscard]] std::string explain_stale_vcode(std::uint64_t landed, std::uint64_t in_flight, std::string_view label);

// "confirm=N magicreform=N abil_svitok=N".
[[nodiscard]] std::string count_use_buttons(std::string_view text);

// The stack of `uid` after one piece of `previous` was thrown out; none
// when it is gone or ambiguous.
[[nodiscard]] std::optional<ruzad_ived::plugins::inventory::page::item_link::ItemLinkRow> refind_thrown_stack(
    const std::optional<ruzad_ived::plugins::inventory::page::item_link::ItemLinkRow>& previous,
    std::string_view uid,
    std::string_view page);

// " [n]", or empty for none.
[[nodiscard]] std::string count_suffix(std::optional<std::uint32_t> count);

// The render epoch: the pages the web view loaded so far.
[[nodiscard]] std::uint64_t render_epoch(const proxy_state::ProxyState& state);

struct FrameActivity
{
    std::uint64_t renders = 0;   // since the mark, never below 0
    std::uint64_t in_flight = 0; // page loads of the web view running now
};

[[nodiscard]] FrameActivity frame_activity_since(proxy_state::ProxyState& state, std::uint64_t mark);

// `explain_stale_vcode` of the frame activity since the read at `mark`.
[[nodiscard]] std::string frame_render_diagnosis(
    proxy_state::ProxyState& state,
    std::uint64_t mark,
    std::string_view label);

// ---- The elixir drink ----

struct ItemUseCheck
{
    ItemUseReply reply;
    std::string answer_page; // raw bytes
    bool inventory_before = false;
    // The item's charges on the page read before; 0 when absent.
    std::uint32_t durability_before = 0;
    // The answer shows exactly one charge less.
    bool consumed_one = false;
};

// Uses `use` found on `before` (raw bytes); a use that changed nothing while
// frame pages landed is made once more off a fresh «Эликсиры» read. A failed
// request settles the excursion and answers its text.
[[nodiscard]] std::expected<ItemUseCheck, std::string> use_item_with_recheck(
    const ConsumablePorts& ports,
    std::string_view label,
    const ConsumableDef& item,
    ResolvedItemUse use,
    std::string before);

// The running excursion shows "Эликсир Восстановления" / "Пьём…".
void show_restore_elixir_stage(const ConsumablePorts& ports);

// ---- Consumables ----

struct ConsumableRunInput
{
    action_queue::executors::session::GuardLevel guard = action_queue::executors::session::GuardLevel::Light;
    std::string_view label; // "timers", "consumable-set"
    const ConsumableDef& entry;
    action_queue::util::BusyGuard& busy;
    std::uint8_t count = 1; // 0 once, above 99 as 99
};

// A run that stopped on a failure, with the uses made before it.
struct ConsumableRunFailure
{
    std::string text;
    std::uint8_t uses = 0;
};

struct ConsumableRun
{
    std::expected<action_queue::executors::items_kinds::ConsumableUseOutcome, ConsumableRunFailure> result;
    std::optional<std::string> last_page; // raw bytes
};

[[nodiscard]] std::uint8_t clamp_use_count(std::uint8_t count);

[[nodiscard]] ConsumableRun use_consumable(const ConsumablePorts& ports, const ConsumableRunInput& input);

// Hands the vitals of the page a use ended on to the restore-elixir watch.
void observe_vitals_after_use(const ConsumablePorts& ports, const std::optional<std::string>& page);

// The queue's single use: catalog lookup, busy period, run, settle, answer.
[[nodiscard]] action_queue::executors::items_kinds::ConsumableUseOutcome run_use_consumable(
    const ConsumablePorts& ports,
    std::string_view item_id,
    std::uint8_t count);

// ---- Spent statistics ----

// First match: underground, fishing, a hunt, a fresh cut; none otherwise.
[[nodiscard]] std::optional<SpendActivity> choose_spend_activity(const SpendInputs& inputs);

// The bliss items count everywhere; the two named elixirs everywhere but in
// gathering; names are compared byte for byte.
[[nodiscard]] bool spend_counts(SpendActivity activity, std::string_view item_name);

// Reads the state each under its own lock, then hands a counted spend to
// the activity's store. Never fails.
void record_consumable_spent(const ConsumablePorts& ports, std::string_view item_name);

} // namespace rozuz_ovezoz::plugins::inventory::executor_items

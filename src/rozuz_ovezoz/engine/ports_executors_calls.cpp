/*
 * Lets code that holds an engine context call executors that are written against narrower ports.
 * Each function builds the ports, or picks the handles, that its namesake needs, passes the other
 * arguments on and returns the result unchanged. Overload resolution chooses the namesake by the
 * type of the ports argument, and a temporary set of ports cannot bind to a mutable EngineContext
 * reference, so a missing ports overload fails to compile instead of calling itself. Ports built
 * here last until the call returns, so nothing an executor leaves behind may refer to them.
 */
#include "rozuz_ovezoz/engine/ports_executors_calls.hpp"

#include <utility>

#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/engine/ports_watches.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/executor_sets.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"

namespace rozuz_ovezoz::action_queue::executors
{

using engine::context::EngineContext;

// Uses the caller's now_ms as the current moment. The seconds are 16 bits wide, so the longest
// extension is 65535 s, a little over 18 hours; a larger value narrows on the way in, and 70000
// would arrive as 4464.
void extend_map_cooldown(EngineContext& context, std::uint16_t seconds, std::uint64_t now_ms)
{
    plugins::movement::executor::extend_map_cooldown(*context.movement, *context.sink, seconds, now_ms);
}

// Passes no moment on, so the movement plugin has to settle the time itself; use the form above
// when several steps must agree on one now_ms.
void extend_map_cooldown(EngineContext& context, std::uint16_t seconds)
{
    plugins::movement::executor::extend_map_cooldown(*context.movement, *context.sink, seconds);
}

void refresh_frame_for_kind(EngineContext& context, std::string_view source, ruzad_ived::page::PageKind::Variant kind)
{
    // The frame refresh ports are enough here, which spares building the full session ports for a
    // refresh.
    refresh_frame_for_kind(engine::frame_refresh_ports(context), source, kind);
}

} // namespace rozuz_ovezoz::action_queue::executors

namespace rozuz_ovezoz::plugins::inventory::executor_complects
{

using engine::context::EngineContext;

// Equipping a complect works through the session ports although the function belongs to the
// inventory plugin. reload_after true asks for the reload, the opposite sense to skip_frame_reload
// in run_treasury_transfer.
kinds_complects::ComplectOutcome equip_complect_executor(
    EngineContext& context,
    std::string_view name,
    bool reload_after)
{
    return equip_complect_executor(engine::session_ports(context), name, reload_after);
}

} // namespace rozuz_ovezoz::plugins::inventory::executor_complects

namespace rozuz_ovezoz::plugins::inventory::executor
{

using engine::context::EngineContext;

// Takes the game ports, not the inventory ports that the fetch below uses. An empty optional means
// there is no URL, so test the result before using it.
std::optional<std::string> self_info_url(EngineContext& context, std::string_view extra)
{
    return self_info_url(action_queue::util::game_ports(context), extra);
}

kinds::SelfInfoReply fetch_self_info(EngineContext& context)
{
    return fetch_self_info(engine::inventory_ports(context));
}

kinds::WeightReply fetch_inventory_weight(EngineContext& context)
{
    return fetch_inventory_weight(engine::inventory_ports(context));
}

kinds::WeightReply refresh_weight(EngineContext& context)
{
    return refresh_weight(engine::inventory_ports(context));
}

// scan_mode goes through unchecked, so a caller can hand over any value from 0 to 255 and its
// meaning is settled by the ports overload.
kinds::ScanReply scan_resources(EngineContext& context, std::uint8_t scan_mode)
{
    return scan_resources(engine::inventory_ports(context), scan_mode);
}

action_queue::executors::items_kinds::WornSlotsReply fetch_self_slots(EngineContext& context)
{
    return fetch_self_slots(engine::inventory_ports(context));
}

// Needs only the stop token, which ties the pause to the engine's stop; check the returned bool
// before sending the next request.
bool pause_between_requests(EngineContext& context)
{
    return pause_between_requests(engine::context::stop_token_of(context));
}

// The item is taken by value and moved on, while title is only borrowed for the call. used and
// count are neighbours of the same type, so swapping them still compiles.
void show_progress(
    EngineContext& context,
    std::string_view event,
    const std::string& title,
    std::string item,
    std::uint64_t used,
    std::uint64_t count)
{
    show_progress(*context.sink, event, title, std::move(item), used, count);
}

std::expected<std::string, std::string> get_link(EngineContext& context, std::string_view link, std::string_view label)
{
    return get_link(action_queue::util::game_ports(context), link, label);
}

// The game ports vanish at the end of this statement, so the returned LinkGet must hold its own
// copies of what it uses from them.
LinkGet link_get(EngineContext& context)
{
    return link_get(action_queue::util::game_ports(context));
}

} // namespace rozuz_ovezoz::plugins::inventory::executor

namespace rozuz_ovezoz::plugins::post_office::executor_transfers
{

using engine::context::EngineContext;
using ruzad_ived::plugins::clan_treasury::RecordedItem;

// The stacks and page_url are borrowed, not copied, so both must stay unchanged until the call
// returns.
kinds::ThrowOutcome throw_out(
    EngineContext& context,
    const std::vector<kinds::ThrowTarget>& stacks,
    std::string_view page_url)
{
    return throw_out(engine::inventory_ports(context), stacks, page_url);
}

kinds::SendOutcome transfer_items(EngineContext& context, const kinds::TransferItems& action)
{
    return transfer_items(engine::inventory_ports(context), action);
}

kinds::TrashOutcome discard_trash(EngineContext& context)
{
    return discard_trash(engine::inventory_ports(context));
}

// skip_frame_reload true leaves the reload out. Callers that also use reload_after elsewhere must
// invert the flag, not copy it across.
kinds::TreasuryOutcome run_treasury_transfer(
    EngineContext& context,
    const std::vector<RecordedItem>& items,
    TreasuryMode mode,
    bool skip_frame_reload)
{
    return run_treasury_transfer(engine::inventory_ports(context), items, mode, skip_frame_reload);
}

} // namespace rozuz_ovezoz::plugins::post_office::executor_transfers

namespace rozuz_ovezoz::action_queue::executors::session
{

using engine::context::EngineContext;
using excursion::SettleMode;
using ruzad_ived::plugins::inventory::page::inventory_page::InventoryPage;

// Requires a non-null context.excursion, which the dispatcher checks first. The dispatcher calls
// this only ahead of kinds that are not excursions: after an excursion action, a second one leaves
// a waiting settle alone, and the next plain action discharges it before its own work.
void discharge_deferred_settle(EngineContext& context)
{
    // The ports are built only for a settle that waits: most actions find none.
    if (auto settle = excursion::take_pending_settle(*context.excursion))
    {
        // The settle has already been taken out of the excursion here, so this call is the one
        // that must carry it through.
        discharge_settle(*settle, engine::session_ports(context));
    }
}

std::expected<std::string, std::string> open_inventory_view(
    EngineContext& context,
    std::string_view tag,
    const std::optional<InventoryCategory>& category)
{
    return open_inventory_view(engine::session_ports(context), tag, category);
}

// The route must already be known, for instance from derive_inventory_route. The result has two
// layers: an error, or a success that may still hold no string, so testing the expected alone does
// not prove there is a page.
std::expected<std::optional<std::string>, std::string> enter_inventory_view(
    EngineContext& context,
    std::string_view route,
    std::string_view tag,
    const std::optional<InventoryCategory>& category)
{
    return enter_inventory_view(engine::session_ports(context), route, tag, category);
}

// Makes the same call as the function that link_url_port returns, but on the context's hosts
// directly and without a stored handle.
std::expected<std::string, std::string> page_link_url(EngineContext& context, std::string_view link)
{
    return page_link_url(*context.upstream_hosts, link);
}

std::optional<std::string> check_action_guard(EngineContext& context, GuardLevel level, std::string_view label)
{
    return check_action_guard(engine::session_ports(context), level, label);
}

// Success with an empty optional is a separate outcome from an error; unwrap both layers before
// passing a route to enter_inventory_view.
std::expected<std::optional<std::string>, std::string> derive_inventory_route(
    EngineContext& context,
    std::string_view tag)
{
    return derive_inventory_route(engine::session_ports(context), tag);
}

// Fails with an InventoryOpenError, where open_inventory_view fails with text, so the error of one
// cannot simply be returned as the other's.
std::expected<std::string, InventoryOpenError> open_inventory_page(
    EngineContext& context,
    GuardLevel level,
    std::string_view label,
    const std::optional<InventoryCategory>& category)
{
    return open_inventory_page(engine::session_ports(context), level, label, category);
}

// Coarser durations convert to nanoseconds implicitly and without loss: a caller's 5000 ms arrives
// as 5,000,000,000 ns.
void wait_frame_loads(EngineContext& context, std::string_view label, std::chrono::nanoseconds timeout)
{
    wait_frame_loads(engine::session_ports(context), label, timeout);
}

// An absent page is passed on as absent, which is not the same as an empty page text.
void settle_excursion(
    EngineContext& context,
    const std::optional<std::string>& page,
    std::string_view label,
    SettleMode mode)
{
    settle_excursion(engine::session_ports(context), page, label, mode);
}

void reload_frame(EngineContext& context, std::string_view source, events::frame_reload::FrameReloadKind kind)
{
    reload_frame(engine::session_ports(context), source, kind);
}

// Takes the same four inputs as settle_excursion in another order: the context stands where the
// ports overload has its ports, and that argument selects the overload.
void run_settle(const std::optional<std::string>& page, std::string_view label, EngineContext& context, SettleMode mode)
{
    run_settle(page, label, engine::session_ports(context), mode);
}

void leave_page(EngineContext& context, std::string_view label, std::string_view body)
{
    leave_page(engine::session_ports(context), label, body);
}

void return_to_location(EngineContext& context, std::string_view tag, std::string_view path)
{
    return_to_location(engine::session_ports(context), tag, path);
}

void note_map_page(EngineContext& context, const ruzad_ived::page::MapPage& map)
{
    note_map_page(engine::session_ports(context), map);
}

void record_landing(EngineContext& context, std::string_view label, std::string_view body)
{
    record_landing(engine::session_ports(context), label, body);
}

// On failure the caller gets an EquipOutcome instead of the text that open_inventory_view gives.
std::expected<InventoryPage, EquipOutcome> open_parsed_inventory_view(
    std::string_view label,
    EngineContext& context,
    const std::optional<InventoryCategory>& category)
{
    return open_parsed_inventory_view(label, engine::session_ports(context), category);
}

// The spans own nothing, so the strings behind names and excluded must outlive the call. Both have
// the same type, and swapping them would compile without complaint.
EquipResult equip_first_of(
    std::span<const std::string> names,
    std::span<const std::string> excluded,
    const InventoryPage& page,
    EngineContext& context)
{
    return equip_first_of(names, excluded, page, engine::session_ports(context));
}

EquipResult equip_by_names(EngineContext& context, const EquipRequest& request)
{
    return equip_by_names(engine::session_ports(context), request);
}

void show_excursion_item(EngineContext& context, std::string_view item, std::string_view stage)
{
    show_excursion_item(engine::session_ports(context), item, stage);
}

void show_equip_progress(EngineContext& context, std::string_view name)
{
    show_equip_progress(engine::session_ports(context), name);
}

// items is a view over the caller's strings, which must stay in place for the whole excursion, not
// just its start.
EquipResult run_equip_excursion(
    std::string_view tag,
    std::span<const std::string> items,
    const std::optional<InventoryCategory>& category,
    EngineContext& context)
{
    return run_equip_excursion(tag, items, category, engine::session_ports(context));
}

std::expected<std::string, std::string> check_shovel_removed(EngineContext& context, std::string_view step)
{
    return check_shovel_removed(engine::session_ports(context), step);
}

} // namespace rozuz_ovezoz::action_queue::executors::session

namespace rozuz_ovezoz::plugins::inventory::executor_item_use
{

// The wire is borrowed for the call, and the item use ports are built for this one use.
std::expected<std::string, std::string> use_item_wire(
    engine::context::EngineContext& context,
    std::string_view tag,
    const ruzad_ived::plugins::inventory::page::inventory_use::ItemUseWire& wire)
{
    return use_item_wire(engine::item_use_ports(context), tag, wire);
}

} // namespace rozuz_ovezoz::plugins::inventory::executor_item_use

namespace rozuz_ovezoz::plugins::player_actions::executor_sets
{

kinds::SetUseOutcome use_consumable_set(
    engine::context::EngineContext& context,
    const std::vector<kinds::ConsumableSetItem>& items,
    bool reload_after)
{
    return use_consumable_set(engine::consumable_ports(context), items, reload_after);
}

} // namespace rozuz_ovezoz::plugins::player_actions::executor_sets

namespace rozuz_ovezoz::plugins::upkeep::executor
{

using engine::context::EngineContext;

// Works from the outcome of a restore that has already run, so call it afterwards and with the
// same config.
void after_restore_check(
    EngineContext& context,
    const RestoreElixirConfig& config,
    const action_queue::executors::items_kinds::RestoreElixirOutcome& outcome)
{
    after_restore_check(engine::elixir_ports(context), config, outcome);
}

void stage_restore_elixir_check(EngineContext& context, const RestoreElixirConfig& config, std::string_view reason)
{
    stage_restore_elixir_check(engine::elixir_ports(context), config, reason);
}

void restage_refused_restore(const EngineContext& context, RestageInputs inputs)
{
    // elixir_ports would need a mutable context, so only the two parts required are put together
    // here. The player settings are passed as a shared handle, and inputs is moved because this
    // function owns it.
    restage_refused_restore(
        RestagePorts{.watch = engine::elixir_watch_ports(context), .player = context.player_settings},
        std::move(inputs));
}

} // namespace rozuz_ovezoz::plugins::upkeep::executor

namespace rozuz_ovezoz::plugins::player_actions::executor
{

using engine::context::EngineContext;

void keep_main_for_replay(std::string_view body, const ruzad_ived::page::PageKind& kind, EngineContext& context)
{
    // The body is copied because it arrives as a view. prepare_main_page finishes before the store
    // begins, so what is kept for replay is the prepared page, not the raw body.
    proxy_state::store_replay_main(
        *context.proxy_state,
        proxy::pipeline::prepare_main_page(context, std::string(body), kind));
}

proxy::readiness::FreeToAct classify_free_to_act(bool skip_movement, std::string_view label, EngineContext& context)
{
    return classify_free_to_act(skip_movement, label, engine::player_ports(context));
}

// Writes to the station inside the shared doctor record, so other holders of that record work with
// the same station; context.doctor must not be null. epoch and stamp share a type, so their order
// has to be watched by hand.
void remember_doctor_station(EngineContext& context, std::string page, std::uint64_t epoch, std::uint64_t stamp)
{
    remember_doctor_station(context.doctor->station, std::move(page), epoch, stamp);
}

kinds::PlayerActionOutcome run_player_action(EngineContext& context, const kinds::PlayerAction& action)
{
    return run_player_action(engine::player_ports(context), action);
}

// Answers for the moment of the call; the ports are built anew each time, so a gate obtained
// earlier does not follow later changes.
MapAttackGate check_map_attack_available(EngineContext& context)
{
    return check_map_attack_available(engine::player_ports(context));
}

// Runs on the same player ports as run_player_action, not on a set of the doctor's own.
kinds::HealOutcome run_doctor_heal(EngineContext& context, const kinds::DoctorHeal& action)
{
    return run_doctor_heal(engine::player_ports(context), action);
}

} // namespace rozuz_ovezoz::plugins::player_actions::executor

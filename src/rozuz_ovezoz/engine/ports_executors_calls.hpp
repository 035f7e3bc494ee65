/*
 * Declares overloads that let code holding an EngineContext call the executors directly, each
 * placed in the namespace of its executor so that overload resolution chooses between the context
 * form and the ports form by argument type. Results travel as return values: plain outcome types,
 * std::optional, or std::expected with an error beside the value. The context is taken by mutable
 * reference everywhere except in restage_refused_restore, so a caller with a const context can use
 * only that one. The context is usually the first parameter but not always, so check the order at
 * each declaration.
 */
#pragma once

// The executors' context forms, for the callers that still hold the engine
// context: each builds the executor's ports over the context for the one call.
// Part of the composition root.
//
// Thread: the dispatcher's task.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rozuz_ovezoz/action_queue/executors/executors.hpp"
#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/engine/ports_requests.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor_complects.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor_items.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/post_office/actions/executor_transfers.hpp"
#include "rozuz_ovezoz/plugins/upkeep/actions/executor.hpp"

namespace rozuz_ovezoz::action_queue::executors
{

// The units differ: the length is in seconds and the clock in milliseconds, so 30 seconds is a
// distance of 30000 on the now_ms scale. The 16-bit length tops out at 65535 seconds, a little
// over 18 hours, and a larger integer is narrowed silently on the way in.
void extend_map_cooldown(engine::context::EngineContext& context, std::uint16_t seconds, std::uint64_t now_ms);
// For callers with no clock reading of their own. One that has already read the time should use
// the form above, so that its other decisions and the cooldown rest on the same instant.
void extend_map_cooldown(engine::context::EngineContext& context, std::uint16_t seconds);

// The kind is passed in, so the caller must have classified the page before it asks for the
// refresh.
void refresh_frame_for_kind(
    engine::context::EngineContext& context,
    std::string_view source,
    ruzad_ived::page::PageKind::Variant kind);

} // namespace rozuz_ovezoz::action_queue::executors

namespace rozuz_ovezoz::plugins::inventory::executor_complects
{

// Here reload_after set to true asks for the reload. The treasury transfer below has a flag of the
// opposite sense.
[[nodiscard]] kinds_complects::ComplectOutcome equip_complect_executor(
    engine::context::EngineContext& context,
    std::string_view name,
    bool reload_after);

} // namespace rozuz_ovezoz::plugins::inventory::executor_complects

namespace rozuz_ovezoz::plugins::inventory::executor
{

// An empty result means there is no URL to use, so test it before dereferencing.
[[nodiscard]] std::optional<std::string> self_info_url(engine::context::EngineContext& context, std::string_view extra);

[[nodiscard]] kinds::SelfInfoReply fetch_self_info(engine::context::EngineContext& context);

[[nodiscard]] kinds::WeightReply fetch_inventory_weight(engine::context::EngineContext& context);

[[nodiscard]] kinds::WeightReply refresh_weight(engine::context::EngineContext& context);

[[nodiscard]] kinds::ScanReply scan_resources(engine::context::EngineContext& context, std::uint8_t scan_mode);

[[nodiscard]] action_queue::executors::items_kinds::WornSlotsReply fetch_self_slots(
    engine::context::EngineContext& context);

// The bool must be looked at, since the declaration is [[nodiscard]]; a loop that sends several
// requests cannot treat this as a plain sleep.
[[nodiscard]] bool pause_between_requests(engine::context::EngineContext& context);

// The last two arguments share a type, so swapping them compiles without a word: 3 used out of 10
// is passed as 3, 10. The item is taken by value, so a caller that is done with its string can
// move it in.
void show_progress(
    engine::context::EngineContext& context,
    std::string_view event,
    const std::string& title,
    std::string item,
    std::uint64_t used,
    std::uint64_t count);

// Both the value and the error are strings, so the type does not tell a reply from a failure;
// check has_value() before reading either. The link comes before the label, and the compiler will
// not catch the two being swapped.
[[nodiscard]] std::expected<std::string, std::string> get_link(
    engine::context::EngineContext& context,
    std::string_view link,
    std::string_view label);

// Hands back a getter to call later instead of performing a request now. item_use_ports fills its
// get_link port from the overload of this function that takes the game ports.
[[nodiscard]] LinkGet link_get(engine::context::EngineContext& context);

} // namespace rozuz_ovezoz::plugins::inventory::executor

namespace rozuz_ovezoz::plugins::post_office::executor_transfers
{

[[nodiscard]] kinds::ThrowOutcome throw_out(
    engine::context::EngineContext& context,
    const std::vector<kinds::ThrowTarget>& stacks,
    std::string_view page_url);

[[nodiscard]] kinds::SendOutcome transfer_items(
    engine::context::EngineContext& context,
    const kinds::TransferItems& action);

[[nodiscard]] kinds::TrashOutcome discard_trash(engine::context::EngineContext& context);

// The flag works by negation: true leaves the frame reload out, while true for reload_after in
// equip_complect_executor or use_consumable_set asks for one. Take care when copying a call from
// one to the other.
[[nodiscard]] kinds::TreasuryOutcome run_treasury_transfer(
    engine::context::EngineContext& context,
    const std::vector<ruzad_ived::plugins::clan_treasury::RecordedItem>& items,
    TreasuryMode mode,
    bool skip_frame_reload);

} // namespace rozuz_ovezoz::plugins::post_office::executor_transfers

namespace rozuz_ovezoz::action_queue::executors::session
{

void discharge_deferred_settle(engine::context::EngineContext& context);

// The category is optional, and std::nullopt has to be written out when there is none, because the
// parameter has no default.
[[nodiscard]] std::expected<std::string, std::string> open_inventory_view(
    engine::context::EngineContext& context,
    std::string_view tag,
    const std::optional<InventoryCategory>& category);

// There are three results to tell apart: an error, a success holding a string and a success
// holding nothing. Test the expected first and the optional inside it second; a plain if on the
// result is true for the empty success as well.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> enter_inventory_view(
    engine::context::EngineContext& context,
    std::string_view route,
    std::string_view tag,
    const std::optional<InventoryCategory>& category);

[[nodiscard]] std::expected<std::string, std::string> page_link_url(
    engine::context::EngineContext& context,
    std::string_view link);

// Not a yes-or-no answer: used in an if, the result says whether a string came back, not whether
// the guard passed.
[[nodiscard]] std::optional<std::string> check_action_guard(
    engine::context::EngineContext& context,
    GuardLevel level,
    std::string_view label);

// Nested like enter_inventory_view, so an empty route is a success and not an error, and needs its
// own branch in the caller.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> derive_inventory_route(
    engine::context::EngineContext& context,
    std::string_view tag);

// Fails with a typed InventoryOpenError where open_inventory_view fails with text, so a caller can
// branch on the cause. It also takes a guard level, which the view form does not.
[[nodiscard]] std::expected<std::string, InventoryOpenError> open_inventory_page(
    engine::context::EngineContext& context,
    GuardLevel level,
    std::string_view label,
    const std::optional<InventoryCategory>& category);

// Any coarser chrono duration converts by itself, so 2 seconds arrives as 2000000000 nanoseconds.
// A bare integer does not compile, which keeps the unit explicit.
void wait_frame_loads(
    engine::context::EngineContext& context,
    std::string_view label,
    std::chrono::nanoseconds timeout);

// The page is optional, so a caller without a body can still settle by passing std::nullopt.
void settle_excursion(
    engine::context::EngineContext& context,
    const std::optional<std::string>& page,
    std::string_view label,
    excursion::SettleMode mode);

void reload_frame(
    engine::context::EngineContext& context,
    std::string_view source,
    events::frame_reload::FrameReloadKind kind);

// Takes the same four things as settle_excursion in another order, with the page first and the
// context third.
void run_settle(
    const std::optional<std::string>& page,
    std::string_view label,
    engine::context::EngineContext& context,
    excursion::SettleMode mode);

void leave_page(engine::context::EngineContext& context, std::string_view label, std::string_view body);

void return_to_location(engine::context::EngineContext& context, std::string_view tag, std::string_view path);

// Needs a map page that is already parsed, unlike record_landing and leave_page, which take the
// raw body.
void note_map_page(engine::context::EngineContext& context, const ruzad_ived::page::MapPage& map);

void record_landing(engine::context::EngineContext& context, std::string_view label, std::string_view body);

// The failure is an EquipOutcome and not text, so an equip caller gets it in its own terms without
// translating a message.
[[nodiscard]] std::expected<ruzad_ived::plugins::inventory::page::inventory_page::InventoryPage, EquipOutcome>
open_parsed_inventory_view(
    std::string_view label,
    engine::context::EngineContext& context,
    const std::optional<InventoryCategory>& category);

// Both lists are spans of the same type: swapped arguments compile, and the strings behind them
// must stay alive for the whole call.
[[nodiscard]] EquipResult equip_first_of(
    std::span<const std::string> names,
    std::span<const std::string> excluded,
    const ruzad_ived::plugins::inventory::page::inventory_page::InventoryPage& page,
    engine::context::EngineContext& context);

[[nodiscard]] EquipResult equip_by_names(engine::context::EngineContext& context, const EquipRequest& request);

void show_excursion_item(engine::context::EngineContext& context, std::string_view item, std::string_view stage);

void show_equip_progress(engine::context::EngineContext& context, std::string_view name);

[[nodiscard]] EquipResult run_equip_excursion(
    std::string_view tag,
    std::span<const std::string> items,
    const std::optional<InventoryCategory>& category,
    engine::context::EngineContext& context);

// Value and error are both strings here too, so decide by has_value() and never by the text.
[[nodiscard]] std::expected<std::string, std::string> check_shovel_removed(
    engine::context::EngineContext& context,
    std::string_view step);

} // namespace rozuz_ovezoz::action_queue::executors::session

namespace rozuz_ovezoz::plugins::inventory::executor_item_use
{

// The wire is only read through a const reference. As with get_link, a returned string may be
// either the reply or the error until has_value() has been checked.
[[nodiscard]] std::expected<std::string, std::string> use_item_wire(
    engine::context::EngineContext& context,
    std::string_view tag,
    const ruzad_ived::plugins::inventory::page::inventory_use::ItemUseWire& wire);

} // namespace rozuz_ovezoz::plugins::inventory::executor_item_use

namespace rozuz_ovezoz::plugins::player_actions::executor_sets
{

[[nodiscard]] kinds::SetUseOutcome use_consumable_set(
    engine::context::EngineContext& context,
    const std::vector<kinds::ConsumableSetItem>& items,
    bool reload_after);

} // namespace rozuz_ovezoz::plugins::player_actions::executor_sets

namespace rozuz_ovezoz::plugins::upkeep::executor
{

// The outcome is an input, so this belongs after the restore attempt that produced it.
void after_restore_check(
    engine::context::EngineContext& context,
    const RestoreElixirConfig& config,
    const action_queue::executors::items_kinds::RestoreElixirOutcome& outcome);

void stage_restore_elixir_check(
    engine::context::EngineContext& context,
    const RestoreElixirConfig& config,
    std::string_view reason);

// The re-stage over copies of the context's handles.
void restage_refused_restore(const engine::context::EngineContext& context, RestageInputs inputs);

} // namespace rozuz_ovezoz::plugins::upkeep::executor

namespace rozuz_ovezoz::plugins::player_actions::executor
{

// An engine-fetched main page prepared the way the local proxy prepares
// pages for the frame, kept for the frame's next "/__replay/main" load.
void keep_main_for_replay(
    std::string_view body,
    const ruzad_ived::page::PageKind& kind,
    engine::context::EngineContext& context);

// Returns the classified FreeToAct value, so the caller chooses how to react to each case.
[[nodiscard]] proxy::readiness::FreeToAct classify_free_to_act(
    bool skip_movement,
    std::string_view label,
    engine::context::EngineContext& context);

// Epoch comes before stamp; both are 64-bit integers, so swapping them compiles silently. The page
// is taken by value and can be moved in.
void remember_doctor_station(
    engine::context::EngineContext& context,
    std::string page,
    std::uint64_t epoch,
    std::uint64_t stamp);

[[nodiscard]] kinds::PlayerActionOutcome run_player_action(
    engine::context::EngineContext& context,
    const kinds::PlayerAction& action);

[[nodiscard]] MapAttackGate check_map_attack_available(engine::context::EngineContext& context);

[[nodiscard]] kinds::HealOutcome run_doctor_heal(
    engine::context::EngineContext& context,
    const kinds::DoctorHeal& action);

} // namespace rozuz_ovezoz::plugins::player_actions::executor

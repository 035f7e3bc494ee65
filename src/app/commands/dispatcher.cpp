#include "app/commands/dispatcher.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "app/commands/absent_features.hpp"
#include "app/commands/activation.hpp"
#include "app/commands/basic.hpp"
#include "app/commands/battle.hpp"
#include "app/commands/cache.hpp"
#include "app/commands/castle/castle.hpp"
#include "app/commands/castle/trip.hpp"
#include "app/commands/chat.hpp"
#include "app/commands/city_hall.hpp"
#include "app/commands/clan_treasury.hpp"
#include "app/commands/config_bundles.hpp"
#include "app/commands/craft.hpp"
#include "app/commands/declared.hpp"
#include "app/commands/fishing.hpp"
#include "app/commands/gathering.hpp"
#include "app/commands/global_chat.hpp"
#include "app/commands/hotkeys.hpp"
#include "app/commands/hunt.hpp"
#include "app/commands/inventory.hpp"
#include "app/commands/launch.hpp"
#include "app/commands/loot.hpp"
#include "app/commands/mines/mines.hpp"
#include "app/commands/mines/sync.hpp"
#include "app/commands/movement.hpp"
#include "app/commands/notifications.hpp"
#include "app/commands/opener.hpp"
#include "app/commands/palette.hpp"
#include "app/commands/picked_files.hpp"
#include "app/commands/player_actions.hpp"
#include "app/commands/post_office.hpp"
#include "app/commands/proxy.hpp"
#include "app/commands/ratings.hpp"
#include "app/commands/recurring.hpp"
#include "app/commands/roster.hpp"
#include "app/commands/sequences.hpp"
#include "app/commands/session.hpp"
#include "app/commands/settings.hpp"
#include "app/commands/slot_machine.hpp"
#include "app/commands/status.hpp"
#include "app/commands/telegram.hpp"
#include "app/commands/timers.hpp"
#include "app/commands/trade.hpp"
#include "app/commands/updater.hpp"
#include "app/commands/upkeep.hpp"
#include "app/commands/vault.hpp"
#include "common/log.hpp"
#include "common/ordered_read.hpp"
#include "common/secret_wipe.hpp"
#include "common/utf8.hpp"
#include "runtime/task.hpp"

namespace keldmark_lib::commands::dispatcher
{

namespace
{

using command::Answer;
using managed::ManagedState;

// The engine's stop deadline, for the dispatcher's own command tasks.
constexpr std::chrono::seconds COMMAND_STOP_DEADLINE{5};

constexpr CommandSpec TABLE[] = {
    {"activate_player_settings", Kind::MainThread},
    {"clear_mine_tile_marks", Kind::MainThread},
    {"deactivate_player_settings", Kind::MainThread},
    {"exit_town", Kind::MainThread},
    {"forget_mine_tile_source", Kind::MainThread},
    {"get_consumables", Kind::MainThread},
    {"set_arrival_bliss", Kind::MainThread},
    {"start_walk", Kind::MainThread},
    {"stop_sounds", Kind::MainThread},
    {"walk_to", Kind::MainThread},

    {"get_settings", Kind::MainThread},
    {"list_endpoints", Kind::MainThread},
    {"replace_settings_slice", Kind::MainThread},
    {"set_endpoint", Kind::MainThread},
    {"set_settings_slice", Kind::MainThread},

    {"set_game_palette", Kind::MainThread},

    {"parse_proxy_line", Kind::MainThread},
    {"set_proxy_config", Kind::MainThread},
    {"set_session_proxy", Kind::MainThread},

    {"focus_running_character", Kind::Task},
    {"launch_target", Kind::Task},
    {"open_logs_dir", Kind::Task},
    {"open_new_instance", Kind::Task},

    {"detect_proxy", Kind::Task},

    {"apply_character_config", Kind::MainThread},
    {"apply_character_config_to", Kind::MainThread},
    {"convert_profile", Kind::MainThread},
    {"read_character_config", Kind::MainThread},

    {"export_battle_group", Kind::MainThread},
    {"export_character_config", Kind::MainThread},
    {"export_mine_tiles", Kind::MainThread},
    {"export_notebook", Kind::MainThread},
    {"export_shared_config", Kind::MainThread},
    {"export_theme", Kind::MainThread},
    {"read_picked_file", Kind::MainThread},
    {"take_saved_file", Kind::MainThread},

    {"update_check", Kind::Task},

    // Development-build commands: named so the game proxy refuses them, never
    // handled in this build.
    {"enqueue_noop", Kind::Task},
    {"enqueue_walk_step", Kind::Task},
    {"debug_teleport_to", Kind::Task},
    {"debug_self_info", Kind::Task},
    {"debug_island_allowance", Kind::Task},
    {"debug_find_timer_item", Kind::Task},
    {"debug_dig_probe", Kind::Task},
    {"debug_battle_start_time", Kind::Task},
    {"debug_list_bosses", Kind::Task},
    {"debug_run_sequence", Kind::Task},

    // Answered by the host, which knows the origin it serves game pages on.
    {"get_game_origin", Kind::MainThread},

    {"import_custom_cue", Kind::Task},

    {"clear_asset_cache", Kind::Task},
    {"get_cache_stats", Kind::Task},

    {"get_game_events", Kind::Task},

    {"get_login_throttle", Kind::Task},
    {"list_inhibited_characters", Kind::Task},
    {"list_live_characters", Kind::Task},
    {"login_with_credentials", Kind::Task},
    {"logout", Kind::Task},
    {"probe_endpoints", Kind::Task},
    {"probe_session", Kind::Task},
    {"relogin_now", Kind::Task},

    {"get_effect_catalog", Kind::Task},

    {"get_town_buildings", Kind::MainThread},

    {"get_mine_catalog", Kind::MainThread},

    {"battle_set_fight_pause", Kind::MainThread},
    {"battle_single_turn", Kind::MainThread},
    {"battle_skip_pause", Kind::MainThread},
    {"build_mine_tiles_bundle", Kind::MainThread},
    {"cancel_walk", Kind::MainThread},
    {"chat_history_around", Kind::MainThread},
    {"chat_history_newer", Kind::MainThread},
    {"clear_chat_history", Kind::MainThread},
    {"clear_global_chat_history", Kind::MainThread},
    {"clear_mine_journal", Kind::MainThread},
    {"dig_now", Kind::MainThread},
    {"drink_now", Kind::MainThread},
    {"get_arrival_bliss", Kind::MainThread},
    {"get_battle_page", Kind::MainThread},
    {"get_battle_state", Kind::MainThread},
    {"get_chat_game_actions", Kind::MainThread},
    {"get_chat_history", Kind::MainThread},
    {"get_city_location", Kind::MainThread},
    {"get_island_status", Kind::MainThread},
    {"get_map_page", Kind::MainThread},
    {"get_mine_level", Kind::MainThread},
    {"get_mine_page", Kind::MainThread},
    {"get_mine_state", Kind::MainThread},
    {"get_movement_state", Kind::MainThread},
    {"get_nav_model", Kind::MainThread},
    {"get_player_tile", Kind::MainThread},
    {"get_session_xp", Kind::MainThread},
    {"get_tile_index", Kind::MainThread},
    {"get_world_tile", Kind::MainThread},
    {"import_mine_tiles", Kind::MainThread},
    {"list_battle_log_ids", Kind::MainThread},
    {"mine_cancel_walk", Kind::MainThread},
    {"mine_digg", Kind::MainThread},
    {"mine_elevator", Kind::MainThread},
    {"mine_resume_walk", Kind::MainThread},
    {"mine_start_walk", Kind::MainThread},
    {"mine_walk_to", Kind::MainThread},
    {"pinfo_query", Kind::MainThread},
    {"read_battle_journal", Kind::MainThread},
    {"read_battle_journal_stats", Kind::MainThread},
    {"read_battle_log", Kind::MainThread},
    {"read_mine_journal", Kind::MainThread},
    {"read_mine_spent", Kind::MainThread},
    {"read_mine_stats", Kind::MainThread},
    {"read_mine_tiles", Kind::MainThread},
    {"refresh_chat", Kind::MainThread},
    {"refresh_chat_userlist", Kind::MainThread},
    {"reload_map_xml", Kind::MainThread},
    {"reset_mine_stats", Kind::MainThread},
    {"reset_mine_tiles", Kind::MainThread},
    {"reset_session_xp", Kind::MainThread},
    {"resume_walk", Kind::MainThread},
    {"reveal_now", Kind::MainThread},
    {"search_chat_history", Kind::MainThread},
    {"set_mine_tile_kind", Kind::MainThread},
    {"set_mine_tile_note", Kind::MainThread},
    {"walk_to_building", Kind::MainThread},
    {"clear_battle_journal", Kind::Task},
    {"get_island_allowance", Kind::Task},
    {"locate_player", Kind::Task},
    {"preview_battle_turn", Kind::Task},
    {"send_chat_message", Kind::Task},
    {"teleport_scroll", Kind::Task},

    {"get_gathering_catalog", Kind::MainThread},
    {"cut_resource", Kind::Task},
    {"get_gathering_overlay", Kind::Task},
    {"look_around", Kind::Task},

    {"apply_treasury_set", Kind::Task},
    {"buy_castle_buff", Kind::Task},
    {"city_buildings_fetch", Kind::Task},
    {"city_hall_fetch", Kind::Task},
    {"clan_wars_fetch", Kind::Task},
    {"clans_fetch", Kind::Task},
    {"donate_treasury_items", Kind::Task},
    {"equip_complect", Kind::Task},
    {"go_to_castle", Kind::Task},
    {"post_bulk_send", Kind::Task},
    {"ratings_fetch", Kind::Task},
    {"refresh_inventory_weight", Kind::Task},
    {"scan_inventory_resources", Kind::Task},
    {"throw_out_stack", Kind::Task},
    {"transfer_stack_split", Kind::Task},

    {"cancel_craft", Kind::MainThread},
    {"cancel_slot_spins", Kind::MainThread},
    {"cancel_treasury_recording", Kind::MainThread},
    {"clear_craft_history", Kind::MainThread},
    {"clear_gathering_state", Kind::MainThread},
    {"clear_hunt_journal", Kind::MainThread},
    {"clear_loot_findings", Kind::MainThread},
    {"clear_trade_source", Kind::MainThread},
    {"delete_craft_recording", Kind::MainThread},
    {"delete_craft_sequence", Kind::MainThread},
    {"finish_treasury_recording", Kind::MainThread},
    {"fish_close_picker", Kind::MainThread},
    {"fish_open_picker", Kind::MainThread},
    {"fish_pick_bait", Kind::MainThread},
    {"get_craft_state", Kind::MainThread},
    {"get_current_page", Kind::MainThread},
    {"get_doctor_auto_status", Kind::MainThread},
    {"get_fishing_state", Kind::MainThread},
    {"get_gathering_data", Kind::MainThread},
    {"get_gathering_tool", Kind::MainThread},
    {"get_global_chat_state", Kind::MainThread},
    {"get_hunt_state", Kind::MainThread},
    {"get_inventory_resources", Kind::MainThread},
    {"get_inventory_weight", Kind::MainThread},
    {"get_sequences_state", Kind::MainThread},
    {"get_storage_failure", Kind::MainThread},
    {"get_treasury_recording", Kind::MainThread},
    {"pause_craft_sequence", Kind::MainThread},
    {"pause_sequence", Kind::MainThread},
    {"read_fishing_stats", Kind::MainThread},
    {"read_gathering_spent", Kind::MainThread},
    {"read_hunt_journal", Kind::MainThread},
    {"read_hunt_spent", Kind::MainThread},
    {"read_hunt_totals", Kind::MainThread},
    {"read_loot_totals", Kind::MainThread},
    {"read_trade_totals", Kind::MainThread},
    {"remove_gathering_timer", Kind::MainThread},
    {"repeat_saved_craft", Kind::MainThread},
    {"reset_fishing_stats", Kind::MainThread},
    {"reset_gathering_spent", Kind::MainThread},
    {"resume_craft_sequence", Kind::MainThread},
    {"resume_doctor_auto", Kind::MainThread},
    {"resume_sequence", Kind::MainThread},
    {"run_craft_sequence", Kind::MainThread},
    {"run_hotkey", Kind::MainThread},
    {"save_craft_recording", Kind::MainThread},
    {"save_craft_sequence", Kind::MainThread},
    {"send_notification", Kind::MainThread},
    {"spin_slot_machine", Kind::MainThread},
    {"start_treasury_recording", Kind::MainThread},
    {"stop_sequence", Kind::MainThread},
    {"test_notification", Kind::MainThread},
    {"test_sound", Kind::MainThread},
    {"update_saved_craft", Kind::MainThread},
    {"telegram_detect_chat_id", Kind::Task},
    {"telegram_send_test", Kind::Task},
    {"use_bliss_now", Kind::Task},

    {"list_player_actions", Kind::MainThread},
    {"auto_lab_pause", Kind::Task},
    {"auto_lab_start", Kind::Task},
    {"auto_lab_stop", Kind::Task},
    {"auto_lab_target", Kind::Task},
    {"auto_pier_buy_start", Kind::Task},
    {"auto_pier_start", Kind::Task},
    {"auto_sell_confirm", Kind::Task},
    {"auto_sell_start", Kind::Task},
    {"auto_sell_stop", Kind::Task},
    {"auto_tournament_start", Kind::Task},
    {"fetch_player_info", Kind::Task},
    {"fort_buffs_start", Kind::Task},
    {"get_auto_fort_state", Kind::Task},
    {"get_auto_gathering_state", Kind::Task},
    {"get_auto_gladiator_state", Kind::Task},
    {"get_market_snipe_state", Kind::Task},
    {"get_module_state", Kind::Task},
    {"go_to_siege", Kind::Task},
    {"heal_player", Kind::Task},
    {"map_attack", Kind::Task},
    {"market_snipe_sweep_now", Kind::Task},
    {"module_refresh", Kind::Task},
    {"read_loot_days", Kind::Task},
    {"read_trade_days", Kind::Task},
    {"refresh_self_info", Kind::Task},
    {"resume_recurring", Kind::Task},
    {"run_fair_quests", Kind::Task},
    {"run_timer_now", Kind::Task},
    {"start_recurring", Kind::Task},
    {"use_consumable_set", Kind::Task},
    {"use_item_on_player", Kind::Task},

    {"get_global_chat_mod_log", Kind::Task},
    {"get_global_chat_mod_state", Kind::Task},
    {"get_server_time", Kind::Task},
    {"global_chat_grant", Kind::Task},
    {"global_chat_moderate", Kind::Task},
    {"global_chat_send", Kind::Task},

    {"create_mine_map", Kind::Task},
    {"delete_mine_map", Kind::Task},
    {"link_mine_map", Kind::Task},
    {"publish_mine_map", Kind::Task},
    {"set_mine_map_meta", Kind::Task},
    {"sync_mine_map", Kind::Task},

    {"reset_login_vaults", Kind::Task},
    {"roster_add", Kind::Task},
    {"roster_list", Kind::Task},
    {"roster_remove", Kind::Task},
    {"roster_update", Kind::Task},
    {"vault_change_password", Kind::Task},
    {"vault_drop_password", Kind::Task},
    {"vault_lock", Kind::Task},
    {"vault_read", Kind::Task},
    {"vault_remove", Kind::Task},
    {"vault_setup", Kind::Task},
    {"vault_status", Kind::Task},
    {"vault_unlock", Kind::Task},
    {"vault_write", Kind::Task},
};

// Calls whose arguments are secrets, whatever else they carry.
constexpr std::string_view SENSITIVE[] = {
    "login_with_credentials",
    // Its errors quote the address part, which a misplaced "@" takes from the password.
    "parse_proxy_line",
    "set_proxy_config",
    "set_session_proxy",
    "detect_proxy",
    "export_character_config",
    "read_character_config",
    "apply_character_config",
    "apply_character_config_to",
    "export_shared_config",
    // Its answer carries the imported passwords.
    "convert_profile",
};

void add_all(HandlerTable& out, std::span<const declared::Command> entries)
{
    for (const auto& entry : entries)
    {
        out.emplace(entry.name, [&entry](ManagedState& state, nlohmann::json args) {
            return declared::run(entry, state, std::move(args));
        });
    }
}

template <class Entries>
void add_all(HandlerTable& out, Entries entries)
{
    for (const auto& entry : entries)
    {
        out.emplace(entry.name, [handler = entry.handler](ManagedState& state, nlohmann::json args) {
            return handler(state, std::move(args));
        });
    }
}

HandlerTable build_handlers()
{
    HandlerTable out;
    add_all(out, basic::basic_commands());
    add_all(out, settings::settings_commands());
    add_all(out, palette::palette_commands());
    add_all(out, notifications::notification_commands());
    add_all(out, telegram::telegram_commands());
    add_all(out, global_chat::global_chat_commands());
    add_all(out, proxy::proxy_commands());
    add_all(out, session::session_commands());
    add_all(out, activation::activation_commands());
    add_all(out, inventory::inventory_commands());
    add_all(out, clan_treasury::clan_treasury_commands());
    add_all(out, slot_machine::slot_machine_commands());
    add_all(out, castle::castle_commands());
    add_all(out, post_office::post_office_commands());
    add_all(out, picked_files::picked_file_commands());
    add_all(out, config_bundles::config_bundle_commands());
    add_all(out, fishing::fishing_commands());
    add_all(out, gathering::gathering_commands());
    add_all(out, hunt::hunt_commands());
    add_all(out, movement::movement_commands());
    add_all(out, mines::mine_commands());
    add_all(out, mine_sync::mine_sync_commands());
    add_all(out, battle::battle_commands());
    add_all(out, chat::chat_commands());
    add_all(out, upkeep::upkeep_commands());
    add_all(out, city_hall::city_hall_commands());
    add_all(out, ratings::ratings_commands());
    add_all(out, cache::cache_commands());
    add_all(out, launch::launch_commands());
    add_all(out, updater::updater_commands());
    add_all(out, updater::facility_commands());
    add_all(out, opener::facility_commands());
    add_all(out, sequences::sequence_commands());
    add_all(out, craft::craft_commands());
    add_all(out, recurring::recurring_commands());
    add_all(out, castle_trip::castle_trip_commands());
    add_all(out, timers::timers_commands());
    add_all(out, loot::loot_commands());
    add_all(out, trade::trade_commands());
    add_all(out, trade::declared_trade_commands());
    add_all(out, player_actions::player_actions_commands());
    add_all(out, hotkeys::hotkey_commands());
    add_all(out, status::status_commands());
    add_all(out, absent_features::absent_feature_commands());
    for (const auto& entry : roster::roster_commands())
    {
        out.emplace(entry.name, [handler = entry.handler](ManagedState& state, nlohmann::json args) {
            return handler(state.app.data_folder, std::move(args));
        });
    }
    for (const auto& entry : vault::vault_commands())
    {
        out.emplace(
            entry.name,
            [handler = entry.handler, name = entry.name](ManagedState& state, nlohmann::json args) -> Answer {
                auto held = managed::vault(state, name);
                if (!held)
                {
                    return std::unexpected(std::move(held.error()));
                }
                return handler(**held, std::move(args));
            });
    }
    return out;
}

const CommandSpec* find_spec(std::string_view name)
{
    const auto* found =
        std::find_if(std::begin(TABLE), std::end(TABLE), [name](const CommandSpec& spec) { return spec.name == name; });
    return found == std::end(TABLE) ? nullptr : found;
}

// The framework facilities this build answers itself, each on a task.
const CommandSpec* find_facility(std::string_view name)
{
    static const std::vector<CommandSpec> specs = [] {
        std::vector<CommandSpec> out;
        for (const auto& entry : updater::facility_commands())
        {
            out.push_back(CommandSpec{entry.name, Kind::Task});
        }
        for (const auto& entry : opener::facility_commands())
        {
            out.push_back(CommandSpec{entry.name, Kind::Task});
        }
        return out;
    }();
    const auto found = std::ranges::find(specs, name, &CommandSpec::name);
    return found == specs.end() ? nullptr : &*found;
}

Answer run_handler(const Handler& handler, std::string_view name, ManagedState& state, nlohmann::json args)
{
    if (!handler)
    {
        return std::unexpected(not_available(name));
    }
    try
    {
        return handler(state, std::move(args));
    }
    catch (const std::exception& e)
    {
        return std::unexpected(fmt::format("command {} failed: {}", name, e.what()));
    }
    catch (...)
    {
        return std::unexpected(fmt::format("command {} failed", name));
    }
}

// Makes the texts of `value` well formed in place, as the text round trip
// below would; false when an object's key is not, which only that trip mends.
bool mend_texts_in_place(nlohmann::ordered_json& value)
{
    if (value.is_string())
    {
        auto& text = value.get_ref<std::string&>();
        if (!common::utf8::is_valid(text))
        {
            std::string mended = common::utf8::sanitize(text);
            common::secret_wipe::wipe_string(text);
            text = std::move(mended);
        }
        return true;
    }
    if (value.is_object())
    {
        for (auto& [key, item] : value.items())
        {
            if (!common::utf8::is_valid(key) || !mend_texts_in_place(item))
            {
                return false;
            }
        }
    }
    else if (value.is_array())
    {
        for (auto& item : value)
        {
            if (!mend_texts_in_place(item))
            {
                return false;
            }
        }
    }
    return true;
}

void answer(std::string_view name, bool sensitive, Answer result, platform::webview::CommandReply& reply)
{
    // A secret's answer (a vault record) goes on as it is: the text round trip
    // would leave copies of it in freed memory.
    if (result && sensitive && mend_texts_in_place(*result))
    {
        common::log::debug(LOG_TARGET, "command {}: ok", name);
        reply.resolve(std::move(*result));
        return;
    }
    if (result)
    {
        common::log::debug(LOG_TARGET, "command {}: ok", name);
        // The bridge speaks plain JSON; the order of an answer's members stays.
        reply.resolve(
            common::ordered_read::parse(result->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
                .value_or(nullptr));
        return;
    }
    if (sensitive)
    {
        common::log::debug(LOG_TARGET, "command {}: failed", name);
    }
    else
    {
        common::log::debug(LOG_TARGET, "command {}: failed: {}", name, result.error());
    }
    reply.reject(std::move(result.error()));
}

} // namespace

std::span<const CommandSpec> command_table()
{
    return TABLE;
}

std::optional<Kind> command_kind(std::string_view name)
{
    const auto* spec = find_spec(name);
    return spec == nullptr ? std::nullopt : std::optional<Kind>(spec->kind);
}

bool is_facility(std::string_view name)
{
    return find_facility(name) != nullptr;
}

std::string not_available(std::string_view /*name*/)
{
    // The player sees this in a toast; the log line names the command.
    return std::string(NOT_AVAILABLE);
}

HandlerTable default_handlers()
{
    return build_handlers();
}

std::vector<std::string_view> unavailable_commands()
{
    const auto handlers = default_handlers();
    std::vector<std::string_view> out;
    for (const auto& spec : TABLE)
    {
        if (!handlers.contains(spec.name))
        {
            out.push_back(spec.name);
        }
    }
    return out;
}

bool is_sensitive(std::string_view name, const nlohmann::json& args)
{
    if (name.starts_with("vault_") || std::ranges::find(SENSITIVE, name) != std::end(SENSITIVE))
    {
        return true;
    }
    // The telegram section holds the bot's token.
    if (name == "set_settings_slice" || name == "replace_settings_slice")
    {
        const auto* section = command::optional_arg(args, "name");
        return section == nullptr || !section->is_string() || *section == "telegram";
    }
    return false;
}

bool ends_secret_use(std::string_view name)
{
    return name == "vault_lock" || name == "logout";
}

Dispatcher::Dispatcher(managed::ManagedState state, HandlerTable handlers)
    : state_(std::move(state))
    , handlers_(std::move(handlers))
{
    if (state_.engine)
    {
        tasks_ = managed::task_runtime(*state_.engine);
    }
    if (!tasks_)
    {
        tasks_ = std::make_shared<rozuz_ovezoz::engine::task_runtime::TaskRuntime>();
        own_tasks_ = true;
    }
}

Dispatcher::~Dispatcher()
{
    if (!own_tasks_)
    {
        return;
    }
    for (const auto& name : tasks_->stop_and_join(rt::Clock::now() + COMMAND_STOP_DEADLINE))
    {
        common::log::warn(LOG_TARGET, "command task {} did not end in time; left running", name);
    }
}

bool Dispatcher::invoke_handler(const std::string& name, nlohmann::json args, platform::webview::CommandReply& reply)
{
    if (picked_files::invoke_dialog(state_.app, name, args, reply))
    {
        return true;
    }
    const auto* spec = find_spec(name);
    if (spec == nullptr)
    {
        spec = find_facility(name);
    }
    if (spec == nullptr)
    {
        return false;
    }
    const auto found = handlers_.find(spec->name);
    Handler handler = found == handlers_.end() ? Handler{} : found->second;
    const bool sensitive = is_sensitive(spec->name, args);
    if (spec->kind == Kind::MainThread)
    {
        answer(spec->name, sensitive, run_handler(handler, spec->name, state_, std::move(args)), reply);
        return true;
    }
    // The task owns copies of what it uses; the runtime's stop joins it.
    auto task = [handler = std::move(handler),
                 name = spec->name,
                 sensitive,
                 state = state_,
                 args = std::move(args),
                 reply = std::move(reply)]() mutable {
        answer(name, sensitive, run_handler(handler, name, state, std::move(args)), reply);
    };
    tasks_->spawn(fmt::format("cmd {}", name), std::move(task));
    return true;
}

} // namespace keldmark_lib::commands::dispatcher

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
#include "app/commands/page_log.hpp"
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

// The names of src/app/commands/names.json, each with where it runs. Among
// them the development-build commands, named so that the game proxy refuses
// them and never handled in this build, and "get_game_origin", which the host
// answers: it knows the origin it serves game pages on.
constexpr CommandSpec TABLE[] = {
#include "app/commands/command_table.inc"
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
    add_all(out, mines::sync::mine_sync_commands());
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
    add_all(out, page_log::facility_commands());
    add_all(out, sequences::sequence_commands());
    add_all(out, craft::craft_commands());
    add_all(out, recurring::recurring_commands());
    add_all(out, castle::trip::castle_trip_commands());
    add_all(out, timers::timers_commands());
    add_all(out, loot::loot_commands());
    add_all(out, trade::trade_commands());
    add_all(out, player_actions::player_actions_commands());
    add_all(out, hotkeys::hotkey_commands());
    add_all(out, status::status_commands());
    add_all(out, absent_features::absent_feature_commands());
    add_all(out, roster::roster_commands());
    add_all(out, vault::vault_commands());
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
        for (const auto& entry : page_log::facility_commands())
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
        tasks_ = std::make_shared<rozuz_ovezoz::tasks::runtime::TaskRuntime>();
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

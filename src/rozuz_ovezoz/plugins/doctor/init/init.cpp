// The doctor plugin's set-up: the auto-heal driver with its ports, the
// chat's roster fed to it, and the two inventory page hooks that end the
// pauses of kinds whose kits ran out.

#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_box.hpp"
#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/plugins/chat/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/chat/roster_mode.hpp"
#include "rozuz_ovezoz/plugins/doctor/driver.hpp"
#include "rozuz_ovezoz/plugins/doctor/hooks.hpp"
#include "rozuz_ovezoz/plugins/doctor/status.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/plugins/registry.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"

namespace rozuz_ovezoz::plugins
{

namespace
{

using engine::context::EngineContext;
namespace ah = ruzad_ived::plugins::doctor::auto_heal;
using ruzad_ived::plugins::doctor::settings::doctor_auto_heal::AutoHealScope;

// The strings of a "player_info" list of the character, at most
// `SCOPE_LIST_LIMIT` of them.
std::vector<std::string> player_info_list(settings::PlayerSettings& player, std::string_view key)
{
    std::vector<std::string> names;
    const auto value = settings::read_player_setting(player, "player_info", key);
    // A missing value and one that is not an array both give an empty list, so callers cannot tell
    // "unset" from "empty".
    if (!value || !value->is_array())
    {
        return names;
    }
    for (const auto& name : *value)
    {
        // Tested before each entry against the names kept so far: an array of 1200 strings gives
        // the first 1000, and entries that are not strings use up none of the limit.
        if (names.size() == doctor::SCOPE_LIST_LIMIT)
        {
            break;
        }
        if (name.is_string())
        {
            names.push_back(name.get<std::string>());
        }
    }
    return names;
}

// Builds the functions through which the driver reaches the chat, the action queue, the settings
// and the shared record. Each one captures what it needs by value, because the ports move into the
// driver's task and are called after init_doctor has returned; a captured reference to `context`
// would tie them to the caller's object.
doctor::DoctorPorts doctor_ports(EngineContext& context)
{
    doctor::DoctorPorts ports;
    ports.now_ms = proxy_state::request_window::unix_now_ms;
    ports.post_line = [context](std::string text, bool alert) {
        // The last two flags are opposites: an alert line passes true and false, an ordinary line
        // false and true.
        plugins::chat::init_ports::post_flagged_client_line(context, text, alert, !alert);
    };
    ports.refresh_roster = [chat = context.chat]() {
        return chat::roster_mode::send_refresh(chat->commands.sender, false);
    };
    ports.push_cadence = [chat = context.chat](std::uint8_t mode, std::uint64_t interval_ms) {
        return chat::roster_mode::push_userlist_interval(chat->commands.sender, mode, interval_ms);
    };
    ports.apply_roster_mode = [chat = context.chat](std::uint8_t mode, bool was_on, bool now_on) {
        chat::roster_mode::apply_chat_roster_mode(chat->commands.sender, mode, was_on, now_on);
    };
    ports.enqueue = [queue = context.action_queue](action_queue::ActionBox action) {
        return action_queue::enqueue_action(*queue, std::move(action));
    };
    ports.scope_lists = [context](const ah::DoctorAutoHeal& config) mutable {
        doctor::ScopeLists lists;
        // Both lists stay empty when no grade is healed automatically or the scope is All, which
        // needs no names. The null test on player_settings also guards the dereferences below.
        if (config.auto_grades.empty() || config.scope == AutoHealScope::All || !context.player_settings)
        {
            return lists;
        }
        if (config.scope == AutoHealScope::Favorites)
        {
            lists.allowed = player_info_list(*context.player_settings, "favorites");
            lists.blocked = player_info_list(*context.player_settings, "blocked");
            return lists;
        }
        // Every scope other than All and Favorites ends here and allows just the character's own
        // nick. While no nick is known, both lists stay empty.
        if (auto own = rozuz_ovezoz::notices::notifications::current_character_nick(context))
        {
            lists.allowed.push_back(std::move(*own));
        }
        return lists;
    };
    ports.fixed_pace_ms = [shared = context.doctor]() {
        // The lock guard is a temporary that lives until the return value is built, so the value
        // is copied while the lock is still held.
        return *locks::lock_named(shared->fixed_pace_ms, "doctor.fixed_pace_ms");
    };
    ports.clear_station = [shared = context.doctor]() {
        *locks::lock_named(shared->station, plugins::player_actions::doctor_station::DOCTOR_STATION_SLOT) =
            std::nullopt;
    };
    ports.publish = [shared = context.doctor, sink = context.sink](const ah::AutoHealStatus& status) {
        // Stored before the event goes out, so a listener that reads the status slot on receiving
        // the event finds this status or a newer one. Without a sink the status is still stored.
        doctor::store_auto_heal_status(*shared, status);
        if (sink)
        {
            sink->emit(doctor::STATUS_EVENT, ah::auto_heal_status_json(status));
        }
    };
    return ports;
}

} // namespace

// Call once per context: the channel's receiver is taken out of the record here and handed to the
// single driver task. The page and roster callbacks share the record and reach the driver through
// the sender that stays in it.
void init_doctor(EngineContext& context)
{
    auto events = tasks::channels::take_receiver(context.doctor->events, "doctor init runs once");
    auto& parsers = *context.parser_registry;
    registry::register_left_callback(
        parsers,
        ruzad_ived::page::PageKind::Variant::Inventory,
        [shared = context.doctor](const ruzad_ived::page::PageKind& next) {
            // `next` is the page that follows the inventory; the hook needs it to tell a fight
            // from any other way of leaving.
            doctor::doctor_on_inventory_left(next, shared->events.sender);
        });
    registry::register_inventory_page_callback(
        parsers,
        [shared = context.doctor, player = context.player_settings](std::string_view body) {
            // The callback keeps the settings handle the context holds at this moment, so putting
            // another one into the context later does not reach it.
            doctor::observe_medkits_page(body, *shared, player);
        });
    locks::lock_named(context.chat->roster_consumers, "chat.roster_consumers")
        ->push_back(
            [shared = context.doctor](const ruzad_ived::plugins::chat::userlist::UserList& list, std::uint64_t at_ms) {
                doctor::doctor_on_roster(list, at_ms, shared->events.sender);
            });
    // The captures are evaluated here, so doctor_ports(context) runs during init and the task
    // never touches `context` itself. The lambda is mutable because it moves the ports and the
    // receiver on to the driver, which also means its body can run only once.
    context.runtime->spawn(
        "doctor-driver",
        [ports = doctor_ports(context),
         events = std::move(events),
         stop = engine::context::stop_token_of(context)]() mutable {
            doctor::run_doctor_driver(std::move(ports), std::move(events), stop);
        });
}

} // namespace rozuz_ovezoz::plugins

/*
 * Connects the reminders driver to the engine and starts it as a task. The ports are closures over
 * copies of the context or its handles, since they are called after the init has returned. The
 * driver gets its clocks, two ways to tell the player, and a prune step that saves the shortened
 * list before it publishes the settings.
 */
#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/engine/ports_settings.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/plugins/chat/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/chat/pipeline.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/plugins/reminders/driver.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/session/server_clock.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/save.hpp"
#include "ruzad_ived/plugins/reminders/reminders.hpp"

namespace rozuz_ovezoz::plugins
{

void reminders_init(engine::context::EngineContext& context)
{
    namespace nt = ruzad_ived::plugins::notifications;
    // The receiver is moved to one driver, so this init must not run twice on the same context.
    auto events = tasks::channels::take_receiver(*context.reminders, "reminders init runs once");
    reminders::RemindersPorts ports;
    ports.local_now_ms = [] {
        return proxy_state::request_window::unix_now_ms();
    };
    ports.server_ms_of_day = [clock = context.server_clock] {
        return rozuz_ovezoz::session::server_clock::server_clock_ms_of_day(*clock);
    };
    // The text is logged before it is moved into the line; after the move it would no longer hold
    // the message.
    ports.chat_line = [context](std::string text) {
        common::log::info(chat::pipeline::LOG_TARGET, "chat: client line: {}", text);
        chat::pipeline::ClientLine line;
        line.text = std::move(text);
        line.alert = true;
        line.sys = ruzad_ived::plugins::chat::message::SystemKind::Reminder;
        chat::pipeline::post_client_chat_line(plugins::chat::init_ports::chat_pipeline_ports(context), std::move(line));
    };
    ports.notify = [context](std::string text) mutable {
        rozuz_ovezoz::notices::notifications::dispatch_notification(
            context,
            nt::UserNotice{nt::notice::Reminder{std::move(text)}});
    };
    ports.prune = [context](const std::unordered_set<std::string>& fired) mutable -> std::expected<void, std::string> {
        auto saved = settings::save::mutate_slice(
            *context.settings_data,
            *context.player_settings,
            "reminders",
            [&fired](settings::SectionMap& plugins, std::string_view section) {
                // A missing section is first created as an empty object, and an existing one keeps
                // its content, so the pruning has an entry to work on either way.
                auto& entry = plugins.try_emplace(std::string(section), nlohmann::json::object()).first->second;
                ruzad_ived::plugins::reminders::prune_fired_reminders(entry, fired);
            });
        // A failed save goes back to the driver before anything is pushed, so the publish step
        // runs only after a successful save.
        if (!saved)
        {
            return saved;
        }
        settings::activation::push_and_publish(engine::publish_ports(context));
        return {};
    };
    ports.stop = engine::context::stop_token_of(context);
    // The lambda is mutable so that the ports and the receiver can be moved on into the driver;
    // its body can therefore run only once.
    context.runtime->spawn("reminders", [ports = std::move(ports), events = std::move(events)]() mutable {
        reminders::run_reminders_driver(std::move(ports), std::move(events));
    });
}

} // namespace rozuz_ovezoz::plugins

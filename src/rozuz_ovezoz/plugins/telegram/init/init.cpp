// The Telegram plugin's wiring: the driver's ports over the engine context.

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/plugins/telegram/telegram.hpp"
#include "rozuz_ovezoz/settings/readers.hpp"

namespace rozuz_ovezoz::plugins
{

namespace
{

// The ports move into the driver's task and outlive this call, so the closures capture copies of
// the context or of its pointers and not the reference parameter.
telegram::TelegramPorts telegram_ports(engine::context::EngineContext& context)
{
    return telegram::TelegramPorts{
        .settings =
            [player = context.player_settings] {
                return player ? settings::readers::read_telegram_settings(*player) : telegram::TelegramSettings{};
            },
        .nick = [context]() mutable { return rozuz_ovezoz::notices::notifications::current_character_nick(context); },
        .client = context.telegram->client,
        .api_base = context.telegram->api_base,
        .report =
            [sink = context.sink](const std::string& error) {
                // With no sink the report is a no-op; the driver has already logged the failure
                // before it calls this.
                if (sink)
                {
                    events::event_sink::emit_event(*sink, telegram::STATUS_EVENT, nlohmann::json{{"error", error}});
                }
            },
        .stop = engine::context::stop_token_of(context),
        .pause = {},
    };
}

} // namespace

void telegram_init(engine::context::EngineContext& context)
{
    // The receiver has a single owner: it leaves the channel here and moves into the driver's
    // task, so this function is meant to run once per context.
    auto receiver =
        tasks::channels::take_receiver(context.telegram->channel, "telegram receiver taken exactly once at init");
    // The lambda is mutable because it moves both captures on into the driver, which makes it good
    // for a single call.
    context.runtime->spawn("telegram", [ports = telegram_ports(context), receiver = std::move(receiver)]() mutable {
        telegram::run_telegram_driver(std::move(ports), std::move(receiver));
    });
}

} // namespace rozuz_ovezoz::plugins

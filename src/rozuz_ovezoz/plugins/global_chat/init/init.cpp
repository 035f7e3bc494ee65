// The global chat plugin's wiring: the chat driver's ports over the engine
// context, the chat credentials read from the session's cookie jar, and the
// driver's task.

#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/plugins/chat/global_record.hpp"
#include "rozuz_ovezoz/plugins/chat/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/chat/notices.hpp"
#include "rozuz_ovezoz/plugins/chat/pipeline.hpp"
#include "rozuz_ovezoz/plugins/global_chat/driver.hpp"
#include "rozuz_ovezoz/plugins/global_chat/handle.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/session/post_login.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"

namespace rozuz_ovezoz::plugins
{

namespace
{

using engine::context::EngineContext;
namespace gc = global_chat;
namespace record = chat::global_record;

// Every cookie of the jar for the main game address, with the nick and the
// character of the session; none unless the session cookie is there too.
std::optional<gc::requests::ChatCredentials> read_chat_credentials(EngineContext& context)
{
    if (!context.proxy_state || !context.upstream_hosts)
    {
        return std::nullopt;
    }
    auto& state = *context.proxy_state;
    if (!session::post_login::jar_cookie(state, session::post_login::SESSION_COOKIE))
    {
        return std::nullopt;
    }
    auto nick = rozuz_ovezoz::notices::notifications::current_character_nick(context);
    auto puid = session::post_login::character_cookie(state);
    if (!nick || nick->empty() || !puid || puid->empty() || !state.cookie_jar)
    {
        return std::nullopt;
    }
    const auto address = http::parse_url(upstream::hosts::upstream_main_base(*context.upstream_hosts));
    if (!address)
    {
        return std::nullopt;
    }
    auto cookie = state.cookie_jar->header_for(*address);
    if (!cookie || cookie->empty())
    {
        return std::nullopt;
    }
    return gc::requests::ChatCredentials{
        .nick = std::move(*nick),
        .cookie = std::move(*cookie),
        .puid = std::move(*puid)};
}

record::GlobalLinePorts line_ports(const EngineContext& context)
{
    record::GlobalLinePorts ports;
    ports.records = engine::record_ports(context);
    ports.blocked = [pipeline = plugins::chat::init_ports::chat_pipeline_ports(context)] {
        return chat::pipeline::blocked_senders(pipeline);
    };
    ports.session_character = [state = context.proxy_state]() -> std::optional<std::string> {
        return state ? session::post_login::character_cookie(*state) : std::nullopt;
    };
    ports.trade_notices = [handle = context.global_chat] {
        return handle->settings.subscribe().borrow().trade;
    };
    ports.notices = [notices = plugins::chat::init_ports::chat_notice_ports(context)](
                        const ruzad_ived::plugins::chat::message::ChatMessage& line) {
        chat::notices::chat_notices(notices, {line}, false);
    };
    return ports;
}

gc::driver::DriverPorts driver_ports(EngineContext& context, rt::Receiver<gc::requests::GlobalChatRequest> requests)
{
    auto handle = context.global_chat;
    return gc::driver::DriverPorts{
        .state = gc::state::StatePorts{.slot = &handle->state, .sink = context.sink.get()},
        .settings = handle->settings.subscribe(),
        .requests = std::move(requests),
        .read_credentials = [copy = context](bool enabled) mutable -> std::optional<gc::requests::ChatCredentials> {
            return enabled ? read_chat_credentials(copy) : std::nullopt;
        },
        .base = [handle] { return *locks::lock_named(handle->base, gc::requests::BASE_SLOT); },
        .client = handle->client,
        .own_card = [handle] { return handle->own_card.subscribe(); },
        .record_line =
            [lines = line_ports(
                 context)](const std::string& character, ruzad_ived::plugins::chat::message::ChatMessage line) {
                record::record_global_line(lines, character, std::move(line));
            },
        .emit_error =
            [sink = context.sink](const std::string& text) {
                if (sink)
                {
                    sink->emit("global_chat:error", nlohmann::json{{"message", text}});
                }
            },
        .wall_ms = {},
        .stop = engine::context::stop_token_of(context),
    };
}

} // namespace

void init_global_chat(EngineContext& context)
{
    auto receiver = tasks::channels::take_receiver(context.global_chat->requests, gc::RECEIVER_TAKEN);
    context.runtime->spawn("global-chat", [ports = driver_ports(context, std::move(receiver))]() mutable {
        gc::driver::run_chat_driver(std::move(ports));
    });
}

} // namespace rozuz_ovezoz::plugins

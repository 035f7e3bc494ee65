// The chat plugin's wiring: the chat driver's ports over the engine context
// and its task.

#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/plugins/chat/driver.hpp"
#include "rozuz_ovezoz/plugins/chat/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/chat/location_monitor.hpp"
#include "rozuz_ovezoz/plugins/chat/notices.hpp"
#include "rozuz_ovezoz/plugins/chat/pipeline.hpp"
#include "rozuz_ovezoz/plugins/chat/roster_mode.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/records/modifiers.hpp"
#include "rozuz_ovezoz/session/guards.hpp"
#include "rozuz_ovezoz/session/post_login.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "ruzad_ived/plugins/movement/driver/state.hpp"

namespace rozuz_ovezoz::plugins
{

namespace
{

using engine::context::EngineContext;
namespace cd = chat::driver;
namespace uf = chat::userlist_fetch;
namespace ul = ruzad_ived::plugins::chat::userlist;
namespace mv = ruzad_ived::plugins::movement::driver::state;

// The callbacks hold copies of the context's handles, not the `context` reference, because they
// run later on the chat driver's task, after `chat_init` has returned.
uf::RosterPorts roster_ports(EngineContext& context)
{
    uf::RosterPorts ports;
    ports.emit = [sink = context.sink](std::string_view name, nlohmann::json payload) {
        // Without a sink the event is dropped silently; the roster itself still goes out through
        // the other ports.
        if (sink)
        {
            sink->emit(name, std::move(payload));
        }
    };
    ports.to_movement = [movement = context.movement](const ul::UserList& list) -> std::expected<void, std::string> {
        // Movement gets just the invisible names from the list. A failed send goes back to the
        // caller as the error string instead of being swallowed here.
        return rozuz_ovezoz::events::event_sender::try_send_event(
            movement->events.sender,
            mv::MovementEvent{mv::event::Roster{.users = mv::UserList{.invisible = list.invisible}}});
    };
    ports.to_location_monitor =
        [monitor = context.location_monitor](const ul::UserList& list) -> std::expected<void, std::string> {
        // Unlike movement, the location monitor gets the whole list, as JSON under the key
        // "Roster".
        return rozuz_ovezoz::events::event_sender::try_send_event(
            monitor->sender,
            nlohmann::json{{"Roster", ul::userlist_json(list)}});
    };
    // The optional folds into three states: true gives 1, false gives 0, and no answer gives 2.
    // The outer test asks whether a value is present, the inner one reads it, so an own status of
    // false must not be mistaken for an unknown one. The time sent is that of the roster request,
    // not of this call, so a slow answer still carries the moment it was asked for.
    ports.to_auto_invis = [invis = context.auto_invis](std::optional<bool> own, std::uint64_t requested_at) {
        rozuz_ovezoz::events::event_sender::send_event(
            invis->sender,
            "chat roster",
            nlohmann::json{{"RosterStatus", {{"observed_at_ms", requested_at}, {"state", own ? (*own ? 1 : 0) : 2}}}});
    };
    // The lambda is mutable because its captured context copy would otherwise be const inside the
    // body.
    ports.own_nick = [copy = context]() mutable {
        return rozuz_ovezoz::notices::notifications::current_character_nick(copy);
    };
    ports.consumers = [chat = context.chat] {
        // The lock lasts to the end of the return statement, so the caller gets a copy taken under
        // it and may use that copy without holding anything.
        return *locks::lock_named(chat->roster_consumers, "chat.roster_consumers");
    };
    return ports;
}

// The ports read shared state at the moment they are called, not when they are built here, so a
// new cookie, page or client is seen without wiring the driver again.
cd::ChatDriverPorts chat_driver_ports(EngineContext& context)
{
    cd::ChatDriverPorts ports;
    ports.session_cookie = [state = context.proxy_state] {
        return session::post_login::jar_cookie(*state, session::post_login::SESSION_COOKIE);
    };
    ports.session_live = [state = context.proxy_state] {
        return *locks::lock_named(state->session_live, proxy_state::slot::SESSION_LIVE);
    };
    ports.captcha_active = [modifiers = context.modifiers] {
        return records::modifiers::is_captcha_active(modifiers);
    };
    ports.on_battle_page = [state = context.proxy_state] {
        // The page is copied under the lock and compared after its release. With no current page
        // the answer is false.
        const auto page = *locks::lock_named(state->current_page, proxy_state::slot::CURRENT_PAGE);
        return page && page->variant == ruzad_ived::page::PageKind::Variant::Battle;
    };
    ports.now_ms = proxy_state::request_window::unix_now_ms;
    ports.monotonic = [] {
        return rt::Clock::now();
    };
    ports.subsecond_ns = [] {
        const auto since = std::chrono::system_clock::now().time_since_epoch();
        // Keeps just the part within the current second, 0 to 999999999: a clock at 12.25 s after
        // the epoch gives 250000000. A clock set before the epoch gives 0, since a negative
        // remainder would wrap to a huge number in the unsigned cast.
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
        return ns < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(ns % 1'000'000'000);
    };
    ports.client = [state = context.proxy_state] {
        return proxy_state::upstream_client(*state);
    };
    ports.main_base = [hosts = context.upstream_hosts] {
        return upstream::hosts::upstream_main_base(*hosts);
    };
    ports.begin_request = [state = context.proxy_state](std::string_view label) -> std::shared_ptr<void> {
        // The request is noted first, then marked as in flight. The mark lives as long as the
        // caller keeps the returned pointer, so dropping the result at once ends it before the
        // request has run. The type is erased to void, yet the shared pointer still runs the
        // mark's own destructor.
        proxy_state::request_window::note_upstream_request(state->request_storm, label);
        return std::make_shared<session::guards::InFlightMark>(state->requests_in_flight);
    };
    // This replaces the whole reader, pipeline included, so it must come before the `chat_notices`
    // assignment below; in the other order the hook would fall back to the empty one from
    // `chat_pipeline_ports`.
    ports.reader = plugins::chat::init_ports::chat_reader_ports(context);
    // The game's own lines raise the Telegram forwarding and personal notices.
    ports.reader.pipeline.chat_notices = [notices = plugins::chat::init_ports::chat_notice_ports(
                                              context)](const chat::pipeline::ChatBatch& batch, bool backlog) {
        chat::notices::chat_notices(notices, batch, backlog);
    };
    ports.roster = roster_ports(context);
    ports.stop = engine::context::stop_token_of(context);
    return ports;
}

} // namespace

void chat_init(EngineContext& context)
{
    // The receiver is taken out of the channel here and moved into the task, so this function may
    // run just once per context.
    auto receiver = tasks::channels::take_receiver(context.chat->commands, "chat init runs once");
    // The ports are built on the calling thread while the lambda is created, so the task never
    // touches the `context` reference. The body moves both captures away and can therefore run one
    // time only.
    context.runtime->spawn(
        "chat-driver",
        [ports = chat_driver_ports(context), receiver = std::move(receiver)]() mutable {
            cd::chat_driver(std::move(ports), std::move(receiver));
        });
}

void location_monitor_init(EngineContext& context)
{
    namespace lm = chat::location_monitor;
    auto receiver = tasks::channels::take_receiver(*context.location_monitor, "location monitor init runs once");
    lm::MonitorPorts ports;
    // The request travels over the same command channel whose receiver `chat_init` gives to the
    // chat driver. The requester constant tells the driver who asks, and both the old and the new
    // state are passed on.
    ports.roster_mode = [chat = context.chat](bool was_on, bool now_on) {
        chat::roster_mode::apply_chat_roster_mode(
            chat->commands.sender,
            chat::REQUESTER_LOCATION_MONITOR,
            was_on,
            now_on);
    };
    // The pipeline ports are built once and reused for every finding. The line is posted as the
    // client's own, with the notice flag set.
    ports.post_line = [pipeline = plugins::chat::init_ports::chat_pipeline_ports(context)](lm::Finding finding) {
        chat::pipeline::ClientLine line;
        line.text = std::move(finding.text);
        line.parts = std::move(finding.parts);
        line.notice = true;
        chat::pipeline::post_client_chat_line(pipeline, std::move(line));
    };
    // The stop token goes in as its own argument here, while the chat driver receives it inside
    // its ports.
    context.runtime->spawn(
        "location-monitor",
        [ports = std::move(ports),
         receiver = std::move(receiver),
         stop = engine::context::stop_token_of(context)]() mutable {
            lm::location_monitor_driver(std::move(ports), std::move(receiver), stop);
        });
}

} // namespace rozuz_ovezoz::plugins

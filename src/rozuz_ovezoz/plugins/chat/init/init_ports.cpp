/*
 * Builds the sets of callbacks through which the chat code reaches the engine: settings, records,
 * clocks, notices and other plugins' channels. The pipeline ports are the common base: the hooks,
 * the reader and the flagged client line all post or read through a set of them. Their notice hook
 * is empty, and the notice ports are built separately, so that the chat driver's wiring can join
 * the two for the game's lines alone. The callbacks own copies of the context or of its handles
 * and so may outlive the reference passed in. Several handles may be null, and their callbacks
 * then answer with a default or do nothing.
 */
#include "rozuz_ovezoz/plugins/chat/init/init_ports.hpp"

#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/engine/ports_stores.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/records/heard.hpp"
#include "rozuz_ovezoz/plugins/chat/records/lines_record.hpp"
#include "rozuz_ovezoz/plugins/clan_wars/init/init_ports.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/session/server_clock.hpp"
#include "rozuz_ovezoz/settings/readers.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"

namespace rozuz_ovezoz::plugins::chat::init_ports
{
// Settings and nick are looked up on each call, so a change of either applies to the next notice
// without building the ports again.
plugins::chat::notices::NoticePorts chat_notice_ports(const engine::context::EngineContext& context)
{
    plugins::chat::notices::NoticePorts notices;
    notices.telegram_settings = [player = context.player_settings] {
        // Without player settings the default-constructed Telegram settings are returned, so
        // callers need no separate case for a missing store.
        return player ? settings::readers::read_telegram_settings(*player)
                      : ruzad_ived::plugins::notifications::settings::notifications::TelegramSettings{};
    };
    notices.forward_to_telegram = [copy = context](std::string title, std::string body) mutable {
        rozuz_ovezoz::notices::notifications::forward_to_telegram(copy, std::move(title), std::move(body));
    };
    notices.own_nick = [copy = context]() mutable {
        return rozuz_ovezoz::notices::notifications::current_character_nick(copy);
    };
    notices.notify = [copy = context](ruzad_ived::plugins::notifications::UserNotice notice) mutable {
        rozuz_ovezoz::notices::notifications::dispatch_notification(copy, std::move(notice));
    };
    return notices;
}

// Each call builds a new, independent set over the same shared handles. A caller that posts often
// should keep one set, as `chat_hooks` does.
plugins::chat::pipeline::PipelinePorts chat_pipeline_ports(const engine::context::EngineContext& context)
{
    namespace pipeline = plugins::chat::pipeline;
    return pipeline::PipelinePorts{
        .records = engine::record_ports(context),
        .lines = context.chat_lines,
        .battle_journal = context.battle_journal,
        .player_setting =
            [player = context.player_settings](std::string_view section, std::string_view key) {
                // A missing settings store and a key without a value look the same to the
                // pipeline: both give an empty optional. The global reader below follows the same
                // rule.
                return player ? settings::read_player_setting(*player, section, key) : std::nullopt;
            },
        .global_setting =
            [global = context.settings_data](std::string_view section, std::string_view key) {
                return global ? settings::read_global_setting(*global, section, key) : std::nullopt;
            },
        .server_ms_of_day = [clock = context.server_clock]() -> std::optional<std::uint32_t> {
            // Empty when there is no server clock; the local time is not put in its place, so the
            // caller has to handle the gap.
            return clock ? rozuz_ovezoz::session::server_clock::server_clock_ms_of_day(*clock) : std::nullopt;
        },
        .now_ms = [] { return proxy_state::request_window::unix_now_ms(); },
        .send_fight_exp =
            [battle_log = context.battle_log](plugins::battle_log::FightExp message) {
                // Without a battle log the message is dropped; nothing is kept for later.
                if (battle_log)
                {
                    rozuz_ovezoz::events::event_sender::send_event(
                        battle_log->events.sender,
                        "battle log",
                        plugins::battle_log::BattleLogMsg(std::move(message)));
                }
            },
        // The chat driver's reader puts in the Telegram forwarding and the
        // personal notices of the game's lines; the client's own raise none.
        .chat_notices = [](const pipeline::ChatBatch&, bool) {},
        .siege_heard =
            [slot = context.siege_heard](std::uint8_t target) {
                // The target is stamped with the local Unix time of this call, not with the server
                // clock read above.
                rozuz_ovezoz::plugins::auto_siege::note_siege_heard(
                    *slot,
                    target,
                    proxy_state::request_window::unix_now_ms());
            },
        .clan_wars = plugins::clan_wars::clan_war_status(plugins::clan_wars::init_ports::clan_wars_ports(context)),
    };
}

// Builds its own pipeline ports for a single line, which suits occasional callers; `chat_hooks`
// offers the same posting over a shared set.
void post_flagged_client_line(
    const engine::context::EngineContext& context,
    std::string_view text,
    bool alert,
    bool notice)
{
    // Logged before posting, so the text is in the log even if the pipeline fails on the line.
    common::log::info("rozuz_ovezoz::plugins::chat", "chat: client line: {}", text);
    plugins::chat::pipeline::ClientLine line;
    // The view is copied into an owned string because the line is moved into the pipeline and must
    // not depend on the caller's buffer.
    line.text = std::string(text);
    line.alert = alert;
    line.notice = notice;
    plugins::chat::pipeline::post_client_chat_line(chat_pipeline_ports(context), std::move(line));
}

plugins::chat::ChatHooks chat_hooks(const engine::context::EngineContext& context)
{
    namespace pipeline = plugins::chat::pipeline;
    // All the hooks share this one const set. Copying a hook raises a reference count instead of
    // copying every port, and the set lives until the last hook is gone.
    auto ports = std::make_shared<const pipeline::PipelinePorts>(chat_pipeline_ports(context));
    return plugins::chat::ChatHooks{
        .client_line =
            [ports](std::string text) {
                // Just the text is set; the flags keep their defaults. The hooks below differ from
                // this one in the single field or two they add.
                pipeline::ClientLine line;
                line.text = std::move(text);
                pipeline::post_client_chat_line(*ports, std::move(line));
            },
        .alert_line =
            [ports](std::string text) {
                pipeline::ClientLine line;
                line.text = std::move(text);
                line.alert = true;
                pipeline::post_client_chat_line(*ports, std::move(line));
            },
        .notice_line =
            [ports](std::string text) {
                pipeline::ClientLine line;
                line.text = std::move(text);
                line.notice = true;
                pipeline::post_client_chat_line(*ports, std::move(line));
            },
        .run_line =
            [ports](std::string text, std::uint8_t kind, bool alert) {
                pipeline::ClientLine line;
                line.text = std::move(text);
                line.alert = alert;
                // Only zero against non-zero survives: 0 gives false, while 1 and 5 both give
                // true.
                line.m = kind != 0;
                pipeline::post_client_chat_line(*ports, std::move(line));
            },
        .kind_line =
            [ports](std::string text, pipeline::SystemKind kind) {
                pipeline::ClientLine line;
                line.text = std::move(text);
                // The kind is passed through unchanged, with the alert and notice flags left at
                // their defaults.
                line.sys = kind;
                pipeline::post_client_chat_line(*ports, std::move(line));
            },
        .finish_pending_fights = [ports] { pipeline::finish_pending_fights(*ports); },
        .session_began = [ports] { pipeline::begin_session(*ports); },
    };
}

// The pipeline inside still has the empty notice hook; the chat driver's wiring replaces it after
// this call returns.
plugins::chat::reader::ReaderPorts chat_reader_ports(const engine::context::EngineContext& context)
{
    return plugins::chat::reader::ReaderPorts{
        .pipeline = chat_pipeline_ports(context),
        .own_nick = [copy = context]() mutable -> std::optional<std::string> {
            return rozuz_ovezoz::notices::notifications::current_character_nick(copy);
        },
        .wake_bliss =
            [bliss = context.bliss] {
                // Without this handle the wake-up is skipped and the reader carries on.
                if (bliss)
                {
                    rozuz_ovezoz::events::event_sender::send_event(
                        bliss->sender,
                        "chat-too-tired",
                        rozuz_ovezoz::records::services::BlissMessage{2});
                }
            },
        .reload_main_page =
            [context] {
                try
                {
                    // The fetch runs as its own task, so the reader does not wait for the page.
                    // The init capture drops the const of the outer copy, which gives the task a
                    // writable context of its own.
                    context.runtime->spawn("chat-f5", [copy = context]() mutable {
                        proxy::self_fetch::fetch_main_page(engine::self_fetch_ports(copy), "chat-f5");
                    });
                }
                catch (const std::system_error& error)
                {
                    // Reached when the task cannot be started: the reload is lost with a warning,
                    // and the reader goes on. An exception thrown later inside the task does not
                    // come through here.
                    common::log::warn(
                        "rozuz_ovezoz::plugins::chat",
                        "chat: main page fetch not started: {}",
                        error.what());
                }
            },
        .game_domain = {},
    };
}

} // namespace rozuz_ovezoz::plugins::chat::init_ports

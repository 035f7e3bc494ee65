#pragma once

// The ports of the services that take only what they use, built from the
// engine context. Part of the composition root with `engine/engine` and
// `plugins/`: only these see the whole context and hand each service its own
// narrow part of it.
//
// Thread: any; a port's functions read the records they were built over, one
// slot at a time, and hold copies of the handles they need.

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "rozuz_ovezoz/action_queue/deferred.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/engine/ports_stores.hpp"
#include "rozuz_ovezoz/plugins/battle/actions.hpp"
#include "rozuz_ovezoz/plugins/chat/notices.hpp"
#include "rozuz_ovezoz/plugins/chat/pipeline.hpp"
#include "rozuz_ovezoz/plugins/chat/reader.hpp"
#include "rozuz_ovezoz/plugins/clan_wars/status.hpp"
#include "rozuz_ovezoz/plugins/player_info/card.hpp"
#include "rozuz_ovezoz/plugins/recurring/recurring.hpp"
#include "rozuz_ovezoz/records/journal.hpp"
#include "rozuz_ovezoz/upstream/service.hpp"
#include "rozuz_ovezoz/watches/server_clock.hpp"

namespace rozuz_ovezoz::engine::ports
{

// The drain checks over the context's session record, modifiers, movement,
// craft, fishing and mine records.
[[nodiscard]] deferred::DrainChecks drain_checks(const context::EngineContext& context);

[[nodiscard]] deferred::DrainerPorts drainer_ports(const context::EngineContext& context);

[[nodiscard]] server_clock::ReanchorPorts reanchor_ports(const context::EngineContext& context);

// The chat pipeline's entry points for engine code outside the chat
// feature: client lines and the deactivation's finish of pending fights.
[[nodiscard]] plugins::chat::ChatHooks chat_hooks(const context::EngineContext& context);

// The chat line pipeline's view: the records, the chat lines record, the
// battle journal, the settings, the server clock and the battle log
// channel. The chat notices are a no-op and the clan-war status resolves
// nothing until their features land.
[[nodiscard]] plugins::chat::pipeline::PipelinePorts chat_pipeline_ports(const context::EngineContext& context);

// What the chat notices reach: the Telegram settings and sender, the
// session's nick and the notification road.
[[nodiscard]] plugins::chat::notices::NoticePorts chat_notice_ports(const context::EngineContext& context);

// Logs "chat: client line: {text}" and passes the line through the chat
// pipeline with the message's flags: `alert` for a warning, `notice` for a
// plain notice.
void post_flagged_client_line(const context::EngineContext& context, std::string_view text, bool alert, bool notice);

// The chat frame script reader's: the pipeline's, the session's nick, the
// bliss channel and the engine-side main page fetch ("chat-f5").
[[nodiscard]] plugins::chat::reader::ReaderPorts chat_reader_ports(const context::EngineContext& context);

// One GET of a game path with the session's client, straight to the game
// (outside the action queue and the local proxy): the status, the Date
// header and the body, or the client's error text when nothing came back.
struct SessionReply
{
    int status = 0;
    std::optional<std::string> date;
    std::expected<std::string, std::string> body;
};

using SessionGet = std::function<std::expected<SessionReply, std::string>(const std::string&)>;
[[nodiscard]] SessionGet session_get(const context::EngineContext& context);

// The battle driver's action builder and timed tasks: the battle record, the
// action queue, the runtime's tasks, the session's client for the fight log
// and the server clock.
[[nodiscard]] plugins::battle::actions::BattlePorts battle_ports(const context::EngineContext& context);

// The game text fetches' and lazy probes' view: the hosts, the session's
// current client, its in-flight count and request window.
[[nodiscard]] upstream::service::ServicePorts service_ports(const context::EngineContext& context);

// The player card lookup's view: the main host's URLs, the session's
// current client (one for the whole lookup), the id cache and the request
// bookkeeping.
[[nodiscard]] plugins::player_info::card::CardPorts player_card_ports(const context::EngineContext& context);

// The clan wars cache's view: wars.cgi on the main host, the player card,
// "boss:clan-status", the wall clock and the runtime's tasks.
[[nodiscard]] plugins::clan_wars::ClanWarsPorts clan_wars_ports(const context::EngineContext& context);

// The warm-up after a login: with the session cookie in the jar, the feature
// not switched off and the war set not fresh, one refresh on a task of its own.
[[nodiscard]] std::function<void()> clan_wars_warm_up(const context::EngineContext& context);

// A recurring series' view: the character's settings and their push, the
// sequence runner, the player card lookup and the own nick, over copies of
// the context's handles.
[[nodiscard]] plugins::recurring::RecurringPorts recurring_ports(const context::EngineContext& context);

// The application's ports (`ports_app.hpp`), which its sources include to use them.
struct AppPorts;
[[nodiscard]] AppPorts app_ports(const context::EngineContext& context);

} // namespace rozuz_ovezoz::engine::ports

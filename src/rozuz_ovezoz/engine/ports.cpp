#include "rozuz_ovezoz/engine/ports.hpp"

#include <system_error>
#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/engine/ports_session.hpp"
#include "rozuz_ovezoz/engine/ports_settings.hpp"
#include "rozuz_ovezoz/events/notifications.hpp"
#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/plugins/chat/lines_record.hpp"
#include "rozuz_ovezoz/plugins/loot/totals_events.hpp"
#include "rozuz_ovezoz/plugins/movement/record.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/sequences/control.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/heard.hpp"
#include "rozuz_ovezoz/session/post_login.hpp"
#include "rozuz_ovezoz/session/server_time.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/readers.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "rozuz_ovezoz/watches/idle.hpp"

namespace rozuz_ovezoz::engine::ports
{

deferred::DrainChecks drain_checks(const context::EngineContext& context)
{
    return deferred::DrainChecks{
        .inventory_ready = [state = context.proxy_state,
                            modifiers = context.modifiers] { return idle::inventory_ready(*state, *modifiers); },
        .map_cooldown_running =
            [movement = context.movement] {
                return records::map_cooldown_active(*movement, proxy_state::request_window::unix_now_ms()).has_value();
            },
        .automation_busy = [craft = context.craft,
                            fishing = context.fishing,
                            mine = context.mine] { return idle::automation_is_busy(*craft, *fishing, *mine); },
        .movement_busy = [movement = context.movement] { return idle::movement_is_busy(*movement); },
    };
}

deferred::DrainerPorts drainer_ports(const context::EngineContext& context)
{
    return deferred::DrainerPorts{
        .deferred = context.deferred,
        .actions = context.action_queue,
        .checks = drain_checks(context),
        .captcha_active = [modifiers = context.modifiers] { return records::is_captcha_active(*modifiers); },
        // The fetch takes the whole context: the proxy's pipeline is not a port yet.
        .refresh_main_page =
            [context] { (void)proxy::self_fetch::request_main_page_via_proxy(self_fetch_ports(context)); },
        .stop = context::stop_token_of(context),
    };
}

server_clock::ReanchorPorts reanchor_ports(const context::EngineContext& context)
{
    return server_clock::ReanchorPorts{
        .game_active =
            [state = context.proxy_state] {
                return util::lock_named(state->last_activity, proxy_state::slot::LAST_ACTIVITY)->has_value();
            },
        .resync =
            [context] {
                auto copy = context;
                return session::server_time::resync_server_clock(clock_ports(copy));
            },
        .stop = context::stop_token_of(context),
    };
}

plugins::chat::notices::NoticePorts chat_notice_ports(const context::EngineContext& context)
{
    plugins::chat::notices::NoticePorts notices;
    notices.telegram_settings = [player = context.player_settings] {
        return player ? settings::readers::read_telegram_settings(*player)
                      : ruzad_ived::settings::notifications::TelegramSettings{};
    };
    notices.forward_to_telegram = [copy = context](std::string title, std::string body) mutable {
        notifications::forward_to_telegram(copy, std::move(title), std::move(body));
    };
    notices.own_nick = [copy = context]() mutable {
        return notifications::current_character_nick(copy);
    };
    notices.notify = [copy = context](ruzad_ived::plugins::notifications::UserNotice notice) mutable {
        notifications::dispatch_notification(copy, std::move(notice));
    };
    return notices;
}

plugins::chat::pipeline::PipelinePorts chat_pipeline_ports(const context::EngineContext& context)
{
    namespace pipeline = plugins::chat::pipeline;
    return pipeline::PipelinePorts{
        .records = record_ports(context),
        .lines = context.chat_lines,
        .battle_journal = context.battle_journal,
        .player_setting =
            [player = context.player_settings](std::string_view section, std::string_view key) {
                return player ? settings::read_player_setting(*player, section, key) : std::nullopt;
            },
        .global_setting =
            [global = context.settings_data](std::string_view section, std::string_view key) {
                return global ? settings::read_global_setting(*global, section, key) : std::nullopt;
            },
        .server_ms_of_day = [clock = context.server_clock]() -> std::optional<std::uint32_t> {
            return clock ? server_clock::server_clock_ms_of_day(*clock) : std::nullopt;
        },
        .now_ms = [] { return proxy_state::request_window::unix_now_ms(); },
        .send_fight_exp =
            [battle_log = context.battle_log](plugins::battle_log::FightExp message) {
                if (battle_log)
                {
                    event_sender::send_event(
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
                sequences::siege::note_siege_heard(*slot, target, proxy_state::request_window::unix_now_ms());
            },
        .clan_wars = plugins::clan_wars::clan_war_status(clan_wars_ports(context)),
    };
}

void post_flagged_client_line(const context::EngineContext& context, std::string_view text, bool alert, bool notice)
{
    common::log::info("rozuz_ovezoz::plugins::chat", "chat: client line: {}", text);
    plugins::chat::pipeline::ClientLine line;
    line.text = std::string(text);
    line.alert = alert;
    line.notice = notice;
    plugins::chat::pipeline::post_client_chat_line(chat_pipeline_ports(context), std::move(line));
}

plugins::chat::ChatHooks chat_hooks(const context::EngineContext& context)
{
    namespace pipeline = plugins::chat::pipeline;
    namespace em = ruzad_ived::plugins::battle::exp_match;
    auto ports = std::make_shared<const pipeline::PipelinePorts>(chat_pipeline_ports(context));
    return plugins::chat::ChatHooks{
        .client_line =
            [ports](std::string text) {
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
        .kind_line =
            [ports](std::string text, pipeline::SystemKind kind) {
                pipeline::ClientLine line;
                line.text = std::move(text);
                line.sys = kind;
                pipeline::post_client_chat_line(*ports, std::move(line));
            },
        .finish_pending_fights =
            [ports] {
                if (!ports->lines)
                {
                    return;
                }
                std::vector<em::ExpOutcome> outcomes;
                {
                    auto state = util::lock_named(ports->lines->exp_match, plugins::chat::EXP_MATCH_LOCK);
                    outcomes = em::finish_all(*state);
                }
                pipeline::record_exp_outcomes(*ports, std::move(outcomes));
            },
    };
}

plugins::chat::reader::ReaderPorts chat_reader_ports(const context::EngineContext& context)
{
    return plugins::chat::reader::ReaderPorts{
        .pipeline = chat_pipeline_ports(context),
        .own_nick = [copy = context]() mutable -> std::optional<std::string> {
            return notifications::current_character_nick(copy);
        },
        .wake_bliss =
            [bliss = context.bliss] {
                if (bliss)
                {
                    event_sender::send_event(bliss->sender, "chat-too-tired", records::BlissMessage{2});
                }
            },
        .reload_main_page =
            [context] {
                try
                {
                    context.runtime->spawn("chat-f5", [copy = context]() mutable {
                        proxy::self_fetch::fetch_main_page(self_fetch_ports(copy), "chat-f5");
                    });
                }
                catch (const std::system_error& error)
                {
                    common::log::warn(
                        "rozuz_ovezoz::plugins::chat",
                        "chat: main page fetch not started: {}",
                        error.what());
                }
            },
        .game_domain = {},
    };
}

SessionGet session_get(const context::EngineContext& context)
{
    return [state = context.proxy_state, hosts = context.upstream_hosts, stop = context::stop_token_of(context)](
               const std::string& path) -> std::expected<SessionReply, std::string> {
        http::Request request;
        request.url = upstream::hosts::upstream_url(*hosts, path);
        request.stop = stop;
        auto sent = proxy_state::upstream_client(*state)->send(std::move(request));
        if (!sent)
        {
            return std::unexpected(sent.error().text);
        }
        SessionReply reply{.status = sent->status(), .date = sent->head().header("Date"), .body = {}};
        auto body = sent->read_body_limited(http::GAME_REPLY_BODY_LIMIT);
        if (body)
        {
            reply.body = std::move(*body);
        }
        else
        {
            reply.body = std::unexpected(http::describe_http_error(body.error()));
        }
        return reply;
    };
}

plugins::battle::actions::BattlePorts battle_ports(const context::EngineContext& context)
{
    namespace actions = plugins::battle::actions;
    return actions::BattlePorts{
        .battle = context.battle,
        .queue = context.action_queue,
        .spawn =
            [runtime = context.runtime](std::string name, std::move_only_function<void()> body) {
                runtime->spawn(std::move(name), std::move(body));
            },
        .stop = context::stop_token_of(context),
        .get = [get = session_get(context)](const std::string& path) -> std::expected<actions::LogReply, std::string> {
            auto got = get(path);
            if (!got)
            {
                return std::unexpected(std::move(got.error()));
            }
            return actions::LogReply{.status = got->status, .date = std::move(got->date), .body = std::move(got->body)};
        },
        .anchor_clock = [clock =
                             context.server_clock](std::uint32_t ms) { server_clock::anchor_server_clock(*clock, ms); },
        .clock_now =
            [context] {
                auto copy = context;
                return session::server_time::server_clock_now(clock_ports(copy));
            },
        .resync_clock =
            [context] {
                auto copy = context;
                return session::server_time::resync_server_clock(clock_ports(copy));
            },
    };
}

upstream::service::ServicePorts service_ports(const context::EngineContext& context)
{
    return upstream::service::session_service_ports(context.upstream_hosts, context.proxy_state);
}

plugins::player_info::card::CardPorts player_card_ports(const context::EngineContext& context)
{
    namespace card = plugins::player_info::card;
    return card::CardPorts{
        .url = [hosts = context.upstream_hosts](
                   std::string_view path) { return upstream::hosts::upstream_url(*hosts, path); },
        .get = [client = proxy_state::upstream_client(*context.proxy_state), stop = context::stop_token_of(context)](
                   const std::string& url,
                   std::string_view label) { return card::player_info_get(*client, url, label, stop); },
        .ids = context.player_ids.get(),
        .in_flight = &context.proxy_state->requests_in_flight,
        .request_storm = &context.proxy_state->request_storm,
    };
}

namespace
{

// The members the clan wars ports use, and no others: the cache's own hook
// holds these ports, so the view must not hold the cache.
context::EngineContext clan_wars_view(const context::EngineContext& context)
{
    context::EngineContext view;
    view.runtime = context.runtime;
    view.sink = context.sink;
    view.upstream_hosts = context.upstream_hosts;
    view.proxy_state = context.proxy_state;
    view.player_ids = context.player_ids;
    view.settings_data = context.settings_data;
    view.clan_wars = nullptr;
    return view;
}

plugins::clan_wars::ClanWarsPorts clan_wars_ports_of(
    const context::EngineContext& view,
    std::shared_ptr<plugins::clan_wars::ClanWarsCache> cache)
{
    namespace clan_wars = plugins::clan_wars;
    return clan_wars::ClanWarsPorts{
        .cache = std::move(cache),
        .fetch_wars =
            [view] {
                return clan_wars::fetch_wars(
                    service_ports(view),
                    upstream::hosts::upstream_url(*view.upstream_hosts, clan_wars::WARS_PATH));
            },
        .fetch_card =
            [view](std::string_view nick) {
                return plugins::player_info::card::fetch_player_card(player_card_ports(view), nick, std::nullopt);
            },
        .emit =
            [sink = view.sink](std::string_view nick, const clan_wars::ClanVerdict& verdict) {
                if (sink)
                {
                    events::totals::emit_boss_clan_status(
                        *sink,
                        nick,
                        events::totals::ClanStatus{
                            .clan = verdict.clan,
                            .fight_id = verdict.fight_id,
                            .at_war = verdict.at_war,
                        });
                }
            },
        .now_ms = [] { return proxy_state::request_window::unix_now_ms(); },
        .spawn =
            [runtime = view.runtime](std::string name, std::function<void()> body) {
                runtime->spawn(std::move(name), std::move(body));
            },
    };
}

} // namespace

plugins::clan_wars::ClanWarsPorts clan_wars_ports(const context::EngineContext& context)
{
    return clan_wars_ports_of(clan_wars_view(context), context.clan_wars);
}

std::function<void()> clan_wars_warm_up(const context::EngineContext& context)
{
    return [view = clan_wars_view(context), weak = std::weak_ptr(context.clan_wars)] {
        auto cache = weak.lock();
        if (!cache)
        {
            return;
        }
        auto ports = clan_wars_ports_of(view, std::move(cache));
        const bool cookie =
            view.proxy_state &&
            session::post_login::jar_cookie(*view.proxy_state, session::post_login::SESSION_COOKIE).has_value();
        const bool enabled = plugins::chat::pipeline::switch_on(
            view.settings_data ? settings::read_global_setting(*view.settings_data, "clan_wars", "enabled")
                               : std::nullopt);
        if (!plugins::clan_wars::should_prefetch(ports, cookie, enabled))
        {
            return;
        }
        ports.cache->warming = true;
        ports.spawn("clan-wars prefetch", [ports] {
            plugins::clan_wars::prefetch_war_set(ports);
            ports.cache->warming = false;
        });
    };
}

plugins::recurring::RecurringPorts recurring_ports(const context::EngineContext& context)
{
    return plugins::recurring::RecurringPorts{
        .player = context.player_settings.get(),
        .settings_changed = [copy = context] { settings::activation::push_and_publish(publish_ports(copy)); },
        .start =
            [runner = context.sequences](ruzad_ived::sequence::ActionSequence sequence) {
                return sequences::control::start_sequence(*runner, std::move(sequence), std::nullopt);
            },
        .fetch_card =
            [card_ports = player_card_ports(context)](std::string_view nick) {
                return plugins::player_info::card::fetch_player_card(card_ports, nick, std::nullopt);
            },
        .own_nick = [copy = context] { return notifications::current_character_nick(copy); },
    };
}

} // namespace rozuz_ovezoz::engine::ports

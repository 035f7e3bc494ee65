// The battle plugin's wiring: the page callbacks that feed the intake and
// the driver, the driver's ports over the engine context, and its task.

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/engine/ports_session.hpp"
#include "rozuz_ovezoz/engine/ports_watches.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/plugins/battle/attack/attack.hpp"
#include "rozuz_ovezoz/plugins/battle/driver.hpp"
#include "rozuz_ovezoz/plugins/battle/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/battle/records/page_slot.hpp"
#include "rozuz_ovezoz/plugins/battle_log/journal.hpp"
#include "rozuz_ovezoz/plugins/boss_sightings/report.hpp"
#include "rozuz_ovezoz/plugins/chat/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/chat/pipeline.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/plugins/registry.hpp"
#include "rozuz_ovezoz/plugins/telegram/telegram.hpp"
#include "rozuz_ovezoz/plugins/upkeep/elixir_watch.hpp"
#include "rozuz_ovezoz/plugins/upkeep/heal_watch.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/records/modifiers.hpp"
#include "rozuz_ovezoz/session/auto_logout.hpp"
#include "rozuz_ovezoz/session/server_clock.hpp"
#include "rozuz_ovezoz/settings/readers.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "rozuz_ovezoz/upstream/upstream.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/doctor/settings/doctor_auto_heal.hpp"

namespace rozuz_ovezoz::plugins
{

namespace
{

using engine::context::EngineContext;
namespace pb = battle;
namespace dr = battle::driver;
namespace vocab = ruzad_ived::plugins::battle;
namespace parser = ruzad_ived::plugins::battle::page::parser;
using registry::Slot;

// Connects battle handling to the engine. It builds the callbacks through which the driver reaches
// settings, chat, notices and the session, and starts the driver as a task. A battle page is
// decoded, parsed and ingested in a registry callback, which then sends a Page event; pages of
// several other kinds send LeftBattlePage instead. The driver reads both from a channel whose
// receiver is taken at the start, so the wiring can be done only once per context. Slow work such
// as fetches, alerts and the logout runs in tasks of its own, so the driver does not wait for it.
constexpr std::string_view HUNT_STATE_SLOT = "HuntState.state";

// A failed send is logged and the event is dropped, so the page callbacks carry on. The name
// serves only the log text.
void feed(const std::shared_ptr<pb::BattleRecord>& battle, vocab::BattleEvent event, std::string_view name)
{
    if (auto sent = pb::send_battle_event(*battle, std::move(event)); !sent)
    {
        common::log::error(pb::LOG_TARGET, "battle: feeding the driver a {} event failed: {}", name, sent.error());
    }
}

// The line goes to the chat driver, which answers on the one-shot once it
// was sent or refused.
std::expected<battle::driver_pieces::ChatSendReply, std::string> send_chat_line(
    plugins::chat::ChatRecord& chat,
    std::string line)
{
    // The receiving half is returned at once and the line's fate arrives on it later. An error
    // from this function therefore means only that the command never reached the chat driver.
    auto [reply, answer] = rt::oneshot<battle::driver_pieces::ChatSendResult>();
    // The alert names the failed send itself; the channel's own name stays out.
    if (!chat.commands.sender.sender.send(
            plugins::chat::ChatCommand{plugins::chat::command::Send{std::move(line), std::move(reply)}}))
    {
        return std::unexpected(std::string(rt::SendError::text()));
    }
    return std::move(answer);
}

// Whether anything asks for the character's own info after a fight, in the
// order the cheapest readers come first.
bool self_check_wanted(EngineContext& context)
{
    // The readers below dereference both settings objects, so a context without either of them
    // answers no.
    if (!context.player_settings || !context.settings_data)
    {
        return false;
    }
    if (settings::readers::read_heal_elixir_settings(*context.settings_data, *context.player_settings))
    {
        return true;
    }
    // A sample notice, built only to ask how the settings would treat a trauma.
    const dr::UserNotice trauma = ruzad_ived::plugins::notifications::notice::Trauma{};
    const auto notices = settings::readers::read_notifications_settings(*context.player_settings);
    if (ruzad_ived::plugins::notifications::notice_cue(notices, trauma))
    {
        return true;
    }
    const auto kind = ruzad_ived::plugins::notifications::notice_kind(trauma);
    // Popups must be on in general, and a notice that has a kind also needs the switch of that
    // kind. Without a kind the general switch decides alone.
    if (notices.popups &&
        (!kind || ruzad_ived::plugins::notifications::settings::notifications::kind_switch(notices, *kind)))
    {
        return true;
    }
    if (rozuz_ovezoz::notices::notifications::forward_notice_to_telegram(context, trauma) ||
        upkeep::heal_watch::notify_in_chat(context))
    {
        return true;
    }
    // The last reader answers yes when at least one grade is chosen for automatic healing. A
    // missing doctor section is handed to the parser as a null pointer and is not an error here.
    const auto effective = settings::effective_plugin_settings(*context.settings_data, *context.player_settings);
    const auto doctor = effective.plugins.find("doctor");
    return !ruzad_ived::plugins::doctor::settings::doctor_auto_heal::parse_doctor_auto_heal(
                doctor != effective.plugins.end() ? &doctor->second : nullptr)
                .auto_grades.empty();
}

// Queues the fetch and leaves the waiting to a spawned task, so the caller is not held up until
// the answer comes.
void post_battle_self_check(EngineContext& context)
{
    auto [reply, answer] = rt::oneshot<plugins::inventory::kinds::SelfInfoReply>();
    if (auto sent = action_queue::enqueue_action(
            *context.action_queue,
            plugins::inventory::kinds::FetchSelfInfo{std::move(reply)});
        !sent)
    {
        // No waiting task is started after a failed enqueue, because no answer is to be expected
        // on the one-shot.
        common::log::warn(
            battle::driver_pieces::HEAL_TARGET,
            "heal-elixir: {} self-info enqueue failed: {}",
            dr::SELF_INFO_LABEL,
            sent.error());
        return;
    }
    // The answer is moved in, since this task is its only reader, and the stop token is handed
    // along so that the wait can end with the engine.
    context.runtime->spawn(
        "battle-self-info",
        [answer = std::move(answer), stop = engine::context::stop_token_of(context)]() mutable {
            battle::driver_pieces::await_post_battle_self_info(dr::SELF_INFO_LABEL, std::move(answer), stop);
        });
}

// The lambdas capture copies and not the reference parameter, so the finished set can be moved
// into the driver's task and used after this call has returned. Ports that read settings do so on
// each call, which lets a change take effect without a restart.
dr::DriverPorts driver_ports(EngineContext& context)
{
    dr::DriverPorts ports;
    ports.actions = plugins::battle::init_ports::battle_ports(context);
    ports.on_battle_page = [state = context.proxy_state] {
        // The lock is held until the answer is formed, so the page cannot be swapped between the
        // two tests. An empty slot answers no.
        const auto page = locks::lock_named(state->current_page, proxy_state::slot::CURRENT_PAGE);
        return page->has_value() && (*page)->variant == ruzad_ived::page::PageKind::Variant::Battle;
    };
    ports.captcha_active = [modifiers = context.modifiers] {
        return records::modifiers::is_captcha_active(modifiers);
    };
    ports.player_state = [state = context.proxy_state] {
        return proxy_state::snapshot_player_state(*state);
    };
    ports.publish =
        [battle = context.battle, state = context.proxy_state, sink = context.sink](pb::BattleStatePayload payload) {
            pb::publish_battle_state(*battle, *state, *sink, std::move(payload), rt::Clock::now());
        };
    ports.frame_reload = [state = context.proxy_state](rozuz_ovezoz::events::frame_reload::FrameReloadKind kind) {
        rozuz_ovezoz::events::frame_reload::note_frame_reload(state->frame_link, kind, rt::Clock::now());
    };
    ports.notice = [sink = context.sink](std::string text) {
        pb::emit_battle_notice(*sink, std::move(text));
    };
    ports.notify = [context](dr::UserNotice notice) mutable {
        rozuz_ovezoz::notices::notifications::dispatch_notification(context, std::move(notice));
    };
    // Returns before the fetch is done. The caller gets a flag that the task sets at its end and a
    // handle whose token can call the fetch off.
    ports.refetch = [context](std::string_view reason) {
        dr::Refetch refetch;
        // The reason is copied into a string because the view may no longer be valid when the task
        // runs.
        context.runtime->spawn(
            "battle-refetch",
            [context, reason = std::string(reason), done = refetch.done, token = refetch.handle.token()]() mutable {
                // The token is looked at once, before the fetch. A stop requested after that does
                // not reach the fetch through this token.
                if (!token.stop_requested())
                {
                    (void)proxy::self_fetch::fetch_via_proxy(
                        engine::self_fetch_ports(context),
                        "main.php",
                        std::nullopt,
                        reason,
                        proxy::self_fetch::FetchMode::Lenient);
                }
                // Set after a skipped fetch as well, so a caller waiting for the flag is not left
                // hanging by a cancelled task.
                done->store(true);
            });
        return refetch;
    };
    // Built once: the chat's ports gather a view of the whole context, too
    // much to rebuild for every fight and line.
    const auto pipeline =
        std::make_shared<const chat::pipeline::PipelinePorts>(plugins::chat::init_ports::chat_pipeline_ports(context));
    ports.chat_line = [pipeline](std::string text) {
        chat::pipeline::ClientLine line;
        line.text = std::move(text);
        chat::pipeline::post_client_chat_line(*pipeline, std::move(line));
    };
    ports.offer_fight = [pipeline](dr::FinishedFight fight) {
        std::vector<dr::ExpOutcome> outcomes;
        {
            // The lock covers only the matching. It is released before the outcomes are recorded,
            // so the chat work that follows does not run under it.
            auto state = locks::lock_named(pipeline->lines->exp_match, chat::EXP_MATCH_LOCK);
            outcomes = ruzad_ived::plugins::battle::exp_match::offer_finished_fight(*state, std::move(fight));
        }
        chat::pipeline::record_exp_outcomes(*pipeline, std::move(outcomes));
    };
    ports.telegram_battle = [context](std::string title, std::string text) mutable {
        const auto telegram = settings::readers::read_telegram_settings(*context.player_settings);
        // Needs both a usable Telegram setup and the switch for lost fights; the driver calls this
        // port only for defeats.
        if (telegram::sending_configured(telegram) && telegram.battle.lost)
        {
            rozuz_ovezoz::notices::notifications::forward_to_telegram(context, std::move(title), std::move(text));
        }
    };
    ports.journal = [journal = context.battle_journal,
                     records = engine::record_ports(context)](std::vector<dr::BattleJournalEntry> entries) {
        battle_log::journal::record_battle_entries(*journal, records, entries);
    };
    ports.logout_muted = [state = context.proxy_state] {
        // The flag is copied out under a lock that lasts for this one expression.
        return *locks::lock_named(state->auto_logout_mute, proxy_state::slot::AUTO_LOGOUT_MUTE);
    };
    ports.start_auto_logout = [context](const vocab::StopReason& reason) {
        // Both forms of the reason are made before the task starts, because the reference is only
        // good for the duration of the call.
        nlohmann::json json(vocab::stop_reason_json(reason));
        std::string debug = vocab::stop_reason_log_form(reason);
        context.runtime->spawn(
            "battle-auto-logout",
            [context, json = std::move(json), debug = std::move(debug)]() mutable {
                session::auto_logout::AutoLogoutOptions options;
                // Without Telegram the flush hook stays empty and there is nothing to wait for.
                if (context.telegram)
                {
                    // The hook is given a point in time while the flush takes a duration, so the
                    // remainder is worked out at the moment of the call: a deadline 3 seconds
                    // ahead becomes a wait of 3 seconds.
                    options.flush_telegram = [telegram = context.telegram,
                                              stop = engine::context::stop_token_of(context)](
                                                 std::chrono::steady_clock::time_point deadline) {
                        // The auto-logout logs the time-out itself.
                        return telegram::await_telegram_flush(
                            telegram->channel.sender,
                            deadline - std::chrono::steady_clock::now(),
                            stop);
                    };
                }
                session::auto_logout::run_auto_logout(engine::auto_logout_ports(context), json, debug, options);
            });
    };
    ports.player_battle_setting = [player = context.player_settings](std::string_view key) {
        return settings::read_player_setting(*player, "battle", key);
    };
    ports.global_battle_setting = [global = context.settings_data](std::string_view key) {
        return settings::read_global_setting(*global, "battle", key);
    };
    ports.clan_alert = [context](std::string text) {
        // Runs as a task because the chat driver reports on a line only later. The sender is
        // passed in as a callback that yields a one-shot for each line it is given.
        context.runtime->spawn("battle-clan-alert", [context, text = std::move(text)]() mutable {
            battle::driver_pieces::send_clan_boss_alert(
                [chat = context.chat](std::string line) { return send_chat_line(*chat, std::move(line)); },
                std::move(text),
                engine::context::stop_token_of(context));
        });
    };
    ports.server_ms_of_day = [clock = context.server_clock]() -> std::optional<std::uint32_t> {
        return rozuz_ovezoz::session::server_clock::server_clock_ms_of_day(*clock);
    };
    // Wall-clock milliseconds, used for the journal's time stamps and as the local time of a
    // finished fight. Published states and frame reloads are stamped with rt::Clock instead, and
    // the two must not be mixed.
    ports.now_ms = [] {
        return proxy_state::request_window::unix_now_ms();
    };
    ports.refresh_reason = [battle = context.battle,
                            state = context.proxy_state](const vocab::BattlePhase& phase, bool active) {
        return pb::battle_refresh_reason(*battle, *state, phase, active);
    };
    // A copy of the last known switches. While none are stored it is empty, and end_screen_work
    // then leaves the fight open for a later step.
    ports.restore_switches = [push = context.push_state]() -> std::optional<dr::RestoreElixirConfig> {
        return *locks::lock_named(push->elixir_last_config, settings::push_state::ELIXIR_LAST_CONFIG_SLOT);
    };
    ports.restore_watch = [context](
                              dr::RestoreElixirConfig switches,
                              std::optional<ruzad_ived::page::vitals::PageVitals> vitals) mutable {
        upkeep::elixir_watch::elixir_watch_observe(context, switches, vitals, "post-battle");
    };
    ports.self_check_wanted = [context]() mutable {
        return self_check_wanted(context);
    };
    ports.self_check = [context]() mutable {
        post_battle_self_check(context);
    };
    ports.hunting = [hunt = context.hunt] {
        // The hunt automation's state is present exactly while a hunt runs.
        return hunt && locks::lock_named(hunt->state, HUNT_STATE_SLOT)->has_value();
    };
    return ports;
}

} // namespace

// Starts a report task per batch while the service is configured; the
// settings are read afresh for each batch. What the port holds must not hold
// the context back: the runtime is held weakly.
std::function<void(std::vector<boss_sightings::BossSighting>)> sightings_report_port(const EngineContext& context)
{
    namespace bs = boss_sightings;
    return [global = context.settings_data,
            state = context.proxy_state,
            runtime = std::weak_ptr(context.runtime),
            stop = engine::context::stop_token_of(context)](std::vector<bs::BossSighting> sightings) {
        const auto service = bs::sightings_service(
            settings::read_global_setting(*global, bs::SERVICE_SECTION, bs::SERVICE_BASE_KEY),
            settings::read_global_setting(*global, bs::SERVICE_SECTION, bs::SERVICE_TOKEN_KEY));
        // There are two levels to the result: an error means the settings could not be turned into
        // a service and is worth a warning, while an empty value inside a good result means none
        // is configured.
        if (!service)
        {
            common::log::warn(bs::LOG_TARGET, "boss sightings: {}", service.error());
            return;
        }
        // The runtime is held from here to the end of the call, so it cannot go away between the
        // test and the spawn. If it is already gone, the batch is dropped as quietly as when no
        // service is set.
        const auto tasks = runtime.lock();
        if (!*service || !tasks)
        {
            common::log::trace(bs::LOG_TARGET, "boss sightings: no service configured — not sent");
            return;
        }
        // Built for each batch, so a proxy saved in the meantime is used. If it cannot be built
        // the batch is dropped with a warning.
        auto client = upstream::build_proxied_client(
            proxy_state::saved_proxy_config(*state),
            bs::REPORT_TIMEOUT,
            state->client_environment);
        if (!client)
        {
            common::log::warn(bs::LOG_TARGET, "boss sightings: {}", client.error());
            return;
        }
        // The first star opens the result and the second the optional inside it; both were tested
        // above. Everything the report needs is moved into the task, which therefore outlives this
        // call without borrowing from it.
        tasks->spawn(
            "boss-sightings",
            [service = std::move(**service),
             sightings = std::move(sightings),
             options = bs::ReportOptions{.client = std::move(*client), .pause = {}, .stop = stop}] {
                bs::report_boss_sightings(service.endpoint, service.token, sightings, options);
            });
    };
}

// The order matters: the receivers are taken first, the intake's callbacks are put in place, then
// the parsers are registered, and the driver starts last. Events fed before it runs go into the
// channel whose receiver it is given.
void battle_init(EngineContext& context)
{
    constexpr std::string_view taken = "battle init runs once";
    auto events = tasks::channels::take_receiver(context.battle->events, taken);
    auto previews = tasks::channels::take_receiver(context.battle->preview, taken);
    // Filled here piece by piece and stored in the battle record before the parser is registered,
    // so the first page already finds it complete. The pointer is moved away at that point and
    // must not be used below it.
    auto sides = std::make_shared<battle::attack::IntakeSides>();
    auto& attack = sides->attack;
    // The page callback lives in the registry, inside the context: what it
    // holds must not hold the context back.
    attack.chat_line = [pipeline = plugins::chat::init_ports::chat_pipeline_ports(context)](std::string text) {
        chat::pipeline::ClientLine line;
        line.text = std::move(text);
        // Marks the line as an attack message, which the driver's own chat_line port does not do.
        line.sys = ruzad_ived::plugins::chat::message::SystemKind::Attack;
        chat::pipeline::post_client_chat_line(pipeline, std::move(line));
    };
    // The title given by the caller is ignored; the callback below receives the one that is sent.
    attack.telegram = [player = context.player_settings, sender = context.telegram](std::string, std::string body) {
        const auto telegram = settings::readers::read_telegram_settings(*player);
        if (!telegram::sending_configured(telegram))
        {
            return;
        }
        boss_sightings::notify_attack_telegram(
            telegram,
            [&sender](std::string title, std::string text) {
                // An otherwise empty context that carries only the sender, which spares the
                // callback from keeping the real one. Anything else that forward_to_telegram were
                // to read would have its default value here.
                EngineContext to;
                to.telegram = sender;
                rozuz_ovezoz::notices::notifications::forward_to_telegram(to, std::move(title), std::move(text));
            },
            std::move(body));
    };
    sides->sightings.ports.player_report_bosses = [player = context.player_settings]() -> std::optional<bool> {
        const auto value = settings::read_player_setting(*player, "battle", "reportBosses");
        // A value that is not a boolean counts as not set and not as false. A stored text such as
        // "true" therefore gives an empty answer, the same as a missing key, and the global port
        // below follows the same rule.
        return value && value->is_boolean() ? std::optional(value->get<bool>()) : std::nullopt;
    };
    sides->sightings.ports.global_report_bosses = [global = context.settings_data]() -> std::optional<bool> {
        const auto value = settings::read_global_setting(*global, "battle", "reportBosses");
        return value && value->is_boolean() ? std::optional(value->get<bool>()) : std::nullopt;
    };
    sides->sightings.ports.player_state = [state = context.proxy_state] {
        return proxy_state::snapshot_player_state(*state);
    };
    sides->log.enabled = [log = context.battle_log] {
        // Read anew at each call, so switching the log on or off takes effect without registering
        // anything again.
        return log->battle_log_enabled.load();
    };
    sides->log.send = [sender = context.battle_log->events.sender](battle_log::BattleLogPage page) {
        rozuz_ovezoz::events::event_sender::send_event(
            sender,
            battle_log::SEND_LABEL,
            battle_log::BattleLogMsg(battle_log::PageSnapshot{.page = std::move(page)}));
    };
    sides->sightings.ports.report = sightings_report_port(context);
    *locks::lock_named(context.battle->intake_sides, pb::INTAKE_SIDES_SLOT) = std::move(sides);
    registry::register_battle_parser(
        *context.parser_registry,
        [battle = context.battle, sink = context.sink](std::string_view body) {
            // Taken before the decoding and the parse, so that the number handed to the intake
            // belongs to the moment the page came in and not to the moment its parse was done.
            const std::uint64_t read_in = pb::page_slot::battle_page_epoch(battle->page);
            // Decoded once: the parse, the page log and the battle log all read it.
            const std::string text = ruzad_ived::page::text::decode_cp1251(body);
            auto page = parser::parse_battle_page_text(text);
            // A page that cannot be parsed ends here, before the intake and the event, so the
            // driver is not woken for it.
            if (!page)
            {
                common::log::warn(pb::LOG_TARGET, "battle: page parse failed: {}", page.error().text());
                return;
            }
            // Must come before the event. The Page event carries no data, so the page has to be in
            // place by the time the driver is told to look.
            battle::attack::ingest_battle_page(*battle, *sink, std::move(*page), text, read_in);
            feed(battle, vocab::event::Page{}, "Page");
        });
    // The body of these pages is ignored, since their arrival alone shows that the battle page was
    // left. In idle_reset this event counts as no fight even when an earlier page is still at
    // hand.
    for (const Slot slot : {Slot::map, Slot::inventory, Slot::info, Slot::login, Slot::mine, Slot::labyrinth})
    {
        registry::register_page_callback(*context.parser_registry, slot, [battle = context.battle](std::string_view) {
            feed(battle, vocab::event::LeftBattlePage{}, "LeftBattlePage");
        });
    }
    // Subscribed before the task is spawned, so the subscription exists by the driver's first
    // step.
    auto changes = records::modifiers::subscribe_active_modifiers(context.modifiers);
    // The ports are built here, while the captures are evaluated, and not inside the task. The
    // lambda is mutable because it moves the ports and the receivers on into the driver, which
    // makes it good for a single run.
    context.runtime->spawn(
        "battle-driver",
        [ports = driver_ports(context),
         events = std::move(events),
         previews = std::move(previews),
         changes = std::move(changes)]() mutable {
            dr::run_battle_driver(std::move(ports), std::move(events), std::move(previews), std::move(changes));
        });
}

} // namespace rozuz_ovezoz::plugins

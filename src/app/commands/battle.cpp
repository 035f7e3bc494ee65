/*
 * Connects the front end's battle commands to the engine's ports: some read a snapshot, some post
 * an event to the battle driver, some wait for a driver's reply, and some work on stored records.
 * Events go through send_event, which returns once the event is handed over, while ask_driver
 * blocks on a one-use reply channel. The handlers turn results into JSON with the small builders
 * at the end. Argument checks declared in the table run before a handler, and read_battle_journal
 * depends on that.
 */
#include "app/commands/battle.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/commands/declared.hpp"
#include "app/commands/engine_state.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/plugins/battle/records/battle.hpp"
#include "rozuz_ovezoz/plugins/battle_log/journal.hpp"
#include "rozuz_ovezoz/plugins/battle_log/records/battle_log.hpp"
#include "rozuz_ovezoz/plugins/battle_log/records/store.hpp"
#include "rozuz_ovezoz/plugins/chat/pipeline.hpp"
#include "rozuz_ovezoz/plugins/chat/records/lines_record.hpp"
#include "rozuz_ovezoz/records/journal.hpp"
#include "runtime/oneshot.hpp"

namespace keldmark_lib::commands::battle
{

namespace
{

using command::Answer;
using nlohmann::json;
using nlohmann::ordered_json;
namespace eb = rozuz_ovezoz::plugins::battle;
namespace vocab = ruzad_ived::plugins::battle;
namespace journal = rozuz_ovezoz::plugins::battle_log::journal;
namespace archive = rozuz_ovezoz::plugins::battle_log::store;
using rozuz_ovezoz::engine::AppPorts;

// ask_driver returns one of these two texts when the reply channel yields no answer, which tells
// apart the driver that was asked.
constexpr std::string_view PREVIEW_DROPPED = "battle driver dropped the preview reply";
constexpr std::string_view LOG_DRIVER_GONE = "battle log driver unavailable";

// Sends one event to the battle driver without waiting for it. A driver that
// is gone is logged under the battle target and answered as the send error.
Answer send_event(const declared::Call& call, std::string_view variant, vocab::BattleEvent event)
{
    AppPorts& ports = call.engine->ports;
    // Success means only that the event was handed over; the null answer says nothing about
    // whether the driver has acted on it. The variant name serves the log line alone.
    auto sent = eb::send_battle_event(*ports.battle, std::move(event));
    if (!sent)
    {
        common::log::error(eb::LOG_TARGET, "battle: feeding the driver a {} event failed: {}", variant, sent.error());
        return std::unexpected(std::move(sent.error()));
    }
    return ordered_json(nullptr);
}

Answer get_battle_page(const declared::Call& call)
{
    AppPorts& ports = call.engine->ports;
    const auto page = eb::page_slot::battle_page_snapshot(ports.battle->page);
    // Having no stored page is a normal state, answered as null and not as an error.
    if (!page)
    {
        return ordered_json(nullptr);
    }
    return ruzad_ived::plugins::battle::page::parser::battle_page_json(*page);
}

Answer get_battle_state(const declared::Call& call)
{
    AppPorts& ports = call.engine->ports;
    // The current time is passed in, so the state is worked out for the moment of this call.
    return eb::battle_state_json(eb::battle_state_now(*ports.battle, *ports.proxy_state, rt::Clock::now()));
}

Answer get_session_xp(const declared::Call& call)
{
    AppPorts& ports = call.engine->ports;
    // Both counters are copied in one statement, and the temporary that lock_named returns ends
    // with it. The JSON below is then built from the copy, with total and earned taken together.
    const rozuz_ovezoz::plugins::chat::SessionXp xp =
        *rozuz_ovezoz::locks::lock_named(ports.chat_lines->session_xp, rozuz_ovezoz::plugins::chat::SESSION_XP_LOCK);
    return session_xp_json(xp.total, xp.earned);
}

Answer reset_session_xp(const declared::Call& call)
{
    AppPorts& ports = call.engine->ports;
    // The reset goes through the chat pipeline; this handler does not write the counters that
    // get_session_xp reads.
    rozuz_ovezoz::plugins::chat::pipeline::reset_session_xp(ports.chat_pipeline);
    return ordered_json(nullptr);
}

Answer battle_single_turn(const declared::Call& call)
{
    return send_event(call, "SingleTurn", vocab::event::SingleTurn{});
}

Answer battle_skip_pause(const declared::Call& call)
{
    return send_event(call, "SkipPause", vocab::event::SkipPause{});
}

Answer battle_set_fight_pause(const declared::Call& call)
{
    return send_event(call, "SetFightPause", vocab::event::SetFightPause{.on = call.flag("on")});
}

// Hands a driver the reply end that `send` puts in its message and waits
// for the driver's answer; `gone` when the driver dropped the reply.
template <class Outcome, class Send>
std::expected<Outcome, std::string> ask_driver(AppPorts& ports, std::string_view gone, Send send)
{
    // Each call makes its own channel, so a reply cannot reach another caller. The reply end is
    // moved into the message and the answer end stays here.
    auto [reply, answer] = rt::oneshot<std::expected<Outcome, std::string>>();
    // A failed send returns at once, because waiting for a message that was never delivered would
    // be pointless.
    auto sent = send(std::move(reply));
    if (!sent)
    {
        return std::unexpected(std::move(sent.error()));
    }
    // This blocks the calling task, and the engine's stop handle is passed so that the wait is
    // tied to it.
    auto got = answer.recv(ports.stop);
    if (!got)
    {
        return std::unexpected(std::string(gone));
    }
    // The value received is itself an expected, so an error reported by the driver reaches the
    // caller unchanged, apart from the send error and the gone text.
    return std::move(*got);
}

Answer preview_battle_turn(const declared::Call& call)
{
    AppPorts& ports = call.engine->ports;
    auto got = ask_driver<vocab::scenario::TurnPlan>(ports, PREVIEW_DROPPED, [&](auto reply) {
        // For a preview the reply end is the whole message; clear_battle_journal has to wrap its
        // own in a ClearArchive.
        return rozuz_ovezoz::events::event_sender::try_send_event(ports.battle->preview.sender, std::move(reply));
    });
    if (!got)
    {
        return std::unexpected(std::move(got.error()));
    }
    return turn_preview_json(turn_preview(*got));
}

Answer read_battle_journal(const declared::Call& call)
{
    AppPorts& ports = call.engine->ports;
    // limit_arg is dereferenced without a test. That holds because limit_refusal has already run
    // the same parser on this value as the argument's check.
    return journal::read_battle_journal(
        *ports.battle_journal,
        ports.records,
        *command::limit_arg(call.args, call.name));
}

Answer read_battle_journal_stats(const declared::Call& call)
{
    AppPorts& ports = call.engine->ports;
    return battle_stats_json(journal::read_battle_stats(*ports.battle_journal, ports.records));
}

Answer clear_battle_journal(const declared::Call& call)
{
    AppPorts& ports = call.engine->ports;
    namespace bl = rozuz_ovezoz::plugins::battle_log;
    // The driver is asked first and the journal records are cleared only after it reports success,
    // so a failure here leaves those records untouched.
    auto got = ask_driver<void>(ports, LOG_DRIVER_GONE, [&](auto reply) {
        bl::ClearArchive clear{.reply = std::make_shared<bl::ClearReply>(std::move(reply))};
        return rozuz_ovezoz::events::event_sender::try_send_event(
            ports.battle_log->events.sender,
            bl::BattleLogMsg{std::move(clear)});
    });
    if (!got)
    {
        return std::unexpected(std::move(got.error()));
    }
    auto cleared = journal::clear_battle_records(*ports.battle_journal, ports.records);
    // An error at this point comes after the driver has finished its part, which is not undone.
    if (!cleared)
    {
        return std::unexpected(std::move(cleared.error()));
    }
    return ordered_json(nullptr);
}

Answer list_battle_log_ids(const declared::Call& call)
{
    AppPorts& ports = call.engine->ports;
    auto listed = archive::list_fight_logs(ports.records);
    if (!listed)
    {
        return std::unexpected(std::move(listed.error()));
    }
    ordered_json ids = ordered_json::array();
    for (const auto& path : *listed)
    {
        std::string stem = archive::file_stem(path);
        // Files whose stem is not a valid fight id are left out silently, so the answer can be
        // shorter than the folder listing, or [] when nothing qualifies.
        if (archive::valid_fight_id(stem))
        {
            ids.push_back(std::move(stem));
        }
    }
    return ids;
}

Answer read_battle_log(const declared::Call& call)
{
    auto view = archive::read_fight_log(call.engine->ports.records, call.text("fid"));
    if (!view)
    {
        return std::unexpected(std::move(view.error()));
    }
    return archive::view_json(*view);
}

std::string limit_refusal(const json& value)
{
    // The bare value is wrapped as {"limit": value} so that limit_arg, which expects a whole
    // argument object, can judge it. The command name is left empty because its error text is
    // discarded for the fixed one.
    const json args{{"limit", value}};
    return command::limit_arg(args, "").has_value() ? "" : "expected a whole number of zero or more";
}

using declared::Arg;
using declared::Needs;
using declared::Type;

constexpr Arg PAUSE_ARGS[] = {{.key = "on", .type = Type::Bool}};
// The missing text equals the one limit_refusal gives, so leaving out limit and sending a bad one
// read the same to the caller.
constexpr Arg JOURNAL_ARGS[] = {
    {.key = "limit", .type = Type::Any, .check = limit_refusal, .missing = "expected a whole number of zero or more"}};
constexpr Arg LOG_ARGS[] = {{.key = "fid", .type = Type::Text}};

// Commands that take arguments use EngineAfterArgs, so a bad argument is reported ahead of a
// missing engine; those without arguments use Engine.
constexpr declared::Command COMMANDS[] = {
    {"get_battle_page", Needs::Engine, {}, get_battle_page},
    {"get_battle_state", Needs::Engine, {}, get_battle_state},
    {"get_session_xp", Needs::Engine, {}, get_session_xp},
    {"reset_session_xp", Needs::Engine, {}, reset_session_xp},
    {"battle_single_turn", Needs::Engine, {}, battle_single_turn},
    {"battle_skip_pause", Needs::Engine, {}, battle_skip_pause},
    {"battle_set_fight_pause", Needs::EngineAfterArgs, PAUSE_ARGS, battle_set_fight_pause},
    {"preview_battle_turn", Needs::Engine, {}, preview_battle_turn},
    {"read_battle_journal", Needs::EngineAfterArgs, JOURNAL_ARGS, read_battle_journal},
    {"read_battle_journal_stats", Needs::Engine, {}, read_battle_journal_stats},
    {"clear_battle_journal", Needs::Engine, {}, clear_battle_journal},
    {"list_battle_log_ids", Needs::Engine, {}, list_battle_log_ids},
    {"read_battle_log", Needs::EngineAfterArgs, LOG_ARGS, read_battle_log},
};

} // namespace

TurnPreview turn_preview(const ruzad_ived::plugins::battle::scenario::TurnPlan& plan)
{
    // The three form fields come from the plan's strikes, block and magic in that order. A plan
    // gives no reason, so previews made here carry null for it.
    return TurnPreview{
        .inu = plan.strikes_field,
        .inb = plan.block_field,
        .ina = plan.magic_field,
        .plan = plan.summary,
        .reason = std::nullopt,
    };
}

ordered_json turn_preview_json(const TurnPreview& preview)
{
    ordered_json out = ordered_json::object();
    out["inu"] = preview.inu;
    out["inb"] = preview.inb;
    out["ina"] = preview.ina;
    out["plan"] = preview.plan;
    // Both branches are built as ordered_json because the conditional operator needs a common type
    // for text and null.
    out["reason"] = preview.reason ? ordered_json(*preview.reason) : ordered_json(nullptr);
    return out;
}

ordered_json session_xp_json(std::uint64_t total, std::uint64_t earned)
{
    ordered_json out = ordered_json::object();
    out["total"] = total;
    out["earned"] = earned;
    return out;
}

ordered_json battle_stats_json(const rozuz_ovezoz::plugins::battle_log::journal_events::BattleStats& stats)
{
    // ordered_json keeps insertion order, so the order of these assignments is the order of the
    // output. A plain nlohmann::json would sort the keys and put draws first.
    ordered_json out = ordered_json::object();
    out["wins"] = stats.wins;
    out["losses"] = stats.losses;
    out["draws"] = stats.draws;
    out["enemies"] = stats.enemies;
    return out;
}

std::span<const declared::Command> battle_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::battle

#include "app/commands/battle.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/commands/engine_state.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/plugins/battle/battle.hpp"
#include "rozuz_ovezoz/plugins/battle/journal.hpp"
#include "rozuz_ovezoz/plugins/battle_log/battle_log.hpp"
#include "rozuz_ovezoz/plugins/battle_log/store.hpp"
#include "rozuz_ovezoz/plugins/chat/lines_record.hpp"
#include "rozuz_ovezoz/plugins/chat/pipeline.hpp"
#include "rozuz_ovezoz/records/journal.hpp"
#include "runtime/oneshot.hpp"

namespace keldmark_lib::commands::battle
{

namespace
{

using command::Answer;
using managed::ManagedState;
using nlohmann::json;
using nlohmann::ordered_json;
namespace eb = rozuz_ovezoz::plugins::battle;
namespace vocab = ruzad_ived::plugins::battle;
namespace journal = rozuz_ovezoz::battle_journal;
namespace archive = rozuz_ovezoz::battle_log_store;
using rozuz_ovezoz::engine::ports::AppPorts;

constexpr std::string_view PREVIEW_DROPPED = "battle driver dropped the preview reply";
constexpr std::string_view LOG_DRIVER_GONE = "battle log driver unavailable";

// Sends one event to the battle driver without waiting for it. A driver that
// is gone is logged under the battle target and answered as the send error.
Answer send_event(ManagedState& state, std::string_view name, std::string_view variant, vocab::BattleEvent event)
{
    return managed::with_ports(state, name, [&](AppPorts& ports) -> Answer {
        auto sent = eb::send_battle_event(*ports.battle, std::move(event));
        if (!sent)
        {
            common::log::error(
                eb::LOG_TARGET,
                "battle: feeding the driver a {} event failed: {}",
                variant,
                sent.error());
            return std::unexpected(std::move(sent.error()));
        }
        return ordered_json(nullptr);
    });
}

Answer get_battle_page(ManagedState& state, json)
{
    return managed::with_ports(state, "get_battle_page", [](AppPorts& ports) -> Answer {
        const auto page = eb::page_slot::battle_page_snapshot(ports.battle->page);
        if (!page)
        {
            return ordered_json(nullptr);
        }
        return ruzad_ived::page::battle::parser::battle_page_json(*page);
    });
}

Answer get_battle_state(ManagedState& state, json)
{
    return managed::with_ports(state, "get_battle_state", [](AppPorts& ports) -> Answer {
        return eb::battle_state_json(eb::battle_state_now(*ports.battle, *ports.proxy_state, rt::Clock::now()));
    });
}

Answer get_session_xp(ManagedState& state, json)
{
    return managed::with_ports(state, "get_session_xp", [](AppPorts& ports) -> Answer {
        const rozuz_ovezoz::plugins::chat::SessionXp xp =
            *rozuz_ovezoz::util::lock_named(ports.chat_lines->session_xp, rozuz_ovezoz::plugins::chat::SESSION_XP_LOCK);
        return session_xp_json(xp.total, xp.earned);
    });
}

Answer reset_session_xp(ManagedState& state, json)
{
    return managed::with_ports(state, "reset_session_xp", [](AppPorts& ports) -> Answer {
        rozuz_ovezoz::plugins::chat::pipeline::reset_session_xp(ports.chat_pipeline);
        return ordered_json(nullptr);
    });
}

Answer battle_single_turn(ManagedState& state, json)
{
    return send_event(state, "battle_single_turn", "SingleTurn", vocab::event::SingleTurn{});
}

Answer battle_skip_pause(ManagedState& state, json)
{
    return send_event(state, "battle_skip_pause", "SkipPause", vocab::event::SkipPause{});
}

Answer battle_set_fight_pause(ManagedState& state, json args)
{
    constexpr std::string_view NAME = "battle_set_fight_pause";
    auto on = command::bool_arg(args, NAME, "on");
    if (!on)
    {
        return std::unexpected(std::move(on.error()));
    }
    return send_event(state, NAME, "SetFightPause", vocab::event::SetFightPause{.on = *on});
}

Answer preview_battle_turn(ManagedState& state, json)
{
    return managed::with_ports(state, "preview_battle_turn", [](AppPorts& ports) -> Answer {
        auto [reply, answer] = rt::oneshot<eb::PreviewAnswer>();
        auto sent = rozuz_ovezoz::event_sender::try_send_event(ports.battle->preview.sender, std::move(reply));
        if (!sent)
        {
            return std::unexpected(std::move(sent.error()));
        }
        auto got = answer.recv(ports.stop);
        if (!got)
        {
            return std::unexpected(std::string(PREVIEW_DROPPED));
        }
        if (!*got)
        {
            return std::unexpected(std::move(got->error()));
        }
        return turn_preview_json(turn_preview(**got));
    });
}

Answer read_battle_journal(ManagedState& state, json args)
{
    constexpr std::string_view NAME = "read_battle_journal";
    auto limit = command::limit_arg(args, NAME);
    if (!limit)
    {
        return std::unexpected(std::move(limit.error()));
    }
    return managed::with_ports(state, NAME, [&](AppPorts& ports) -> Answer {
        return journal::read_battle_journal(*ports.battle_journal, ports.records, *limit);
    });
}

Answer read_battle_journal_stats(ManagedState& state, json)
{
    return managed::with_ports(state, "read_battle_journal_stats", [](AppPorts& ports) -> Answer {
        return battle_stats_json(journal::read_battle_stats(*ports.battle_journal, ports.records));
    });
}

Answer clear_battle_journal(ManagedState& state, json)
{
    return managed::with_ports(state, "clear_battle_journal", [](AppPorts& ports) -> Answer {
        namespace bl = rozuz_ovezoz::plugins::battle_log;
        auto [reply, answer] = rt::oneshot<std::expected<void, std::string>>();
        bl::ClearArchive clear{.reply = std::make_shared<bl::ClearReply>(std::move(reply))};
        auto sent = rozuz_ovezoz::event_sender::try_send_event(
            ports.battle_log->events.sender,
            bl::BattleLogMsg{std::move(clear)});
        if (!sent)
        {
            return std::unexpected(std::move(sent.error()));
        }
        auto got = answer.recv(ports.stop);
        if (!got)
        {
            return std::unexpected(std::string(LOG_DRIVER_GONE));
        }
        if (!*got)
        {
            return std::unexpected(std::move(got->error()));
        }
        auto cleared = journal::clear_battle_records(*ports.battle_journal, ports.records);
        if (!cleared)
        {
            return std::unexpected(std::move(cleared.error()));
        }
        return ordered_json(nullptr);
    });
}

Answer list_battle_log_ids(ManagedState& state, json)
{
    return managed::with_ports(state, "list_battle_log_ids", [](AppPorts& ports) -> Answer {
        auto listed = archive::list_fight_logs(ports.records);
        if (!listed)
        {
            return std::unexpected(std::move(listed.error()));
        }
        ordered_json ids = ordered_json::array();
        for (const auto& path : *listed)
        {
            std::string stem = archive::file_stem(path);
            if (archive::valid_fight_id(stem))
            {
                ids.push_back(std::move(stem));
            }
        }
        return ids;
    });
}

Answer read_battle_log(ManagedState& state, json args)
{
    constexpr std::string_view NAME = "read_battle_log";
    auto fid = command::text_arg(args, NAME, "fid");
    if (!fid)
    {
        return std::unexpected(std::move(fid.error()));
    }
    return managed::with_ports(state, NAME, [&](AppPorts& ports) -> Answer {
        auto view = archive::read_fight_log(ports.records, **fid);
        if (!view)
        {
            return std::unexpected(std::move(view.error()));
        }
        return archive::view_json(*view);
    });
}

const BattleCommand COMMANDS[] = {
    {"get_battle_page", get_battle_page},
    {"get_battle_state", get_battle_state},
    {"get_session_xp", get_session_xp},
    {"reset_session_xp", reset_session_xp},
    {"battle_single_turn", battle_single_turn},
    {"battle_skip_pause", battle_skip_pause},
    {"battle_set_fight_pause", battle_set_fight_pause},
    {"preview_battle_turn", preview_battle_turn},
    {"read_battle_journal", read_battle_journal},
    {"read_battle_journal_stats", read_battle_journal_stats},
    {"clear_battle_journal", clear_battle_journal},
    {"list_battle_log_ids", list_battle_log_ids},
    {"read_battle_log", read_battle_log},
};

} // namespace

TurnPreview turn_preview(const ruzad_ived::plugins::battle::scenario::TurnPlan& plan)
{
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

ordered_json battle_stats_json(const rozuz_ovezoz::events::battle_journal::BattleStats& stats)
{
    ordered_json out = ordered_json::object();
    out["wins"] = stats.wins;
    out["losses"] = stats.losses;
    out["draws"] = stats.draws;
    out["enemies"] = stats.enemies;
    return out;
}

std::span<const BattleCommand> battle_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::battle

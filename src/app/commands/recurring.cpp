#include "app/commands/recurring.hpp"

#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "app/commands/declared.hpp"
#include "app/commands/engine_state.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/recurring/records/recurring.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "ruzad_ived/plugins/sequences/series.hpp"

namespace keldmark_lib::commands::recurring
{

namespace
{

using command::Answer;
namespace plugin = rozuz_ovezoz::plugins::recurring;
namespace rs = ruzad_ived::plugins::recurring::settings::recurring;
namespace series = ruzad_ived::plugins::sequences::series;
using rozuz_ovezoz::engine::AppPorts;

std::optional<std::string> active_puid(AppPorts& ports)
{
    auto inner = rozuz_ovezoz::settings::lock_player_settings(*ports.player_settings);
    if (!inner->has_value())
    {
        return std::nullopt;
    }
    return (*inner)->puid.text();
}

std::optional<nlohmann::json> recurring_section(AppPorts& ports)
{
    return rozuz_ovezoz::settings::read_player_section(*ports.player_settings, plugin::SECTION);
}

const nlohmann::json* pointer(const std::optional<nlohmann::json>& section)
{
    return section ? &*section : nullptr;
}

std::string pacing_form(const rs::SeriesPacing& pacing)
{
    return fmt::format(
        "RecurringSettings {{ count: SeriesCount({}), delay: SeriesDelay({}) }}",
        pacing.count,
        pacing.delay_ms);
}

Answer started(std::expected<std::string, std::string> label)
{
    if (!label)
    {
        return std::unexpected(std::move(label.error()));
    }
    return nlohmann::ordered_json(std::move(*label));
}

std::string action_refusal(const nlohmann::json& value)
{
    auto action = ruzad_ived::plugins::recurring::settings::recurring_action::read_recurring_action(value);
    return action ? std::string() : std::move(action.error().message);
}

Answer start_recurring(const declared::Call& call)
{
    auto& engine_ports = call.engine->ports;
    const auto ports = engine_ports.recurring();
    // Read again once the declaration took it, so it holds.
    auto action =
        *ruzad_ived::plugins::recurring::settings::recurring_action::read_recurring_action(*call.value("action"));
    auto checked = plugin::check_series_action(ports, std::move(action));
    if (!checked)
    {
        return std::unexpected(std::move(checked.error()));
    }
    const auto section = recurring_section(engine_ports);
    const auto pacing = rs::parse_recurring_series(pointer(section));
    common::log::debug(plugin::LOG_TARGET, "recurring: {} {}", plugin::debug_form(*checked), pacing_form(pacing));
    return started(plugin::start_labelled_sequence(
        ports,
        series::build_series_sequence(std::move(*checked), pacing.count, 1, pacing.delay_ms)));
}

Answer resume_recurring(const declared::Call& call)
{
    auto& engine_ports = call.engine->ports;
    const auto ports = engine_ports.recurring();
    const auto puid = active_puid(engine_ports);
    const auto section = recurring_section(engine_ports);
    auto record = rs::read_series_resume(pointer(section));
    if (!record)
    {
        plugin::save_series_resume(ports, puid ? std::optional<std::string_view>(*puid) : std::nullopt, std::nullopt);
        return std::unexpected(std::string(NO_UNFINISHED_SERIES));
    }
    auto checked = plugin::check_series_action(ports, record->action);
    if (!checked)
    {
        return std::unexpected(std::move(checked.error()));
    }
    // The lookup may have taken a while: the same character and record, or nothing.
    const auto puid_now = active_puid(engine_ports);
    const auto section_now = recurring_section(engine_ports);
    const auto record_now = rs::read_series_resume(pointer(section_now));
    if (puid_now != puid || !record_now || *record_now != *record)
    {
        return std::unexpected(std::string(NO_UNFINISHED_SERIES));
    }
    const auto pacing = rs::parse_recurring_series(pointer(section_now));
    common::log::debug(
        plugin::LOG_TARGET,
        "recurring: resume {} at {}/{}",
        plugin::debug_form(*checked),
        record->done,
        record->total);
    record->action = std::move(*checked);
    return started(plugin::start_labelled_sequence(ports, series::build_resume_sequence(*record, pacing.delay_ms)));
}

constexpr declared::Arg START_ARGS[] = {{.key = "action", .type = declared::Type::Value, .check = action_refusal}};

constexpr declared::Command COMMANDS[] = {
    {"resume_recurring", declared::Needs::ManualAction, {}, resume_recurring},
    {"start_recurring", declared::Needs::ManualAction, START_ARGS, start_recurring},
};

} // namespace

std::span<const declared::Command> recurring_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::recurring

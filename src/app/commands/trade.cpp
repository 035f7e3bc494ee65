/*
 * Connects the trade journal with the front end. Both reading commands leave the work to the
 * shared journal_days helpers and render through the same trade_totals_to_json, while clearing
 * calls the journal directly. The source argument is parsed twice: in the declaration's check for
 * its refusal text, and in the handler for its value.
 */
#include "app/commands/trade.hpp"

#include <optional>
#include <string>
#include <utility>

#include "app/commands/engine_state.hpp"
#include "app/commands/journal_days.hpp"
#include "rozuz_ovezoz/plugins/loot/day_totals.hpp"
#include "rozuz_ovezoz/plugins/trade/records/journal.hpp"
#include "rozuz_ovezoz/records/journal.hpp"
#include "ruzad_ived/plugins/trade/totals.hpp"

namespace keldmark_lib::commands::trade
{

namespace
{

using command::Answer;
namespace tjr = rozuz_ovezoz::plugins::trade::journal;
namespace tt = ruzad_ived::plugins::trade::totals;

Answer read_trade_totals(const declared::Call& call)
{
    // The template argument tells the shared helper which member of the chat lines record to
    // total.
    return journal_days::totals<&rozuz_ovezoz::plugins::chat::ChatLinesRecord::trades>(call, tt::trade_totals_to_json);
}

// Missing and null both mean every source.
std::string source_refusal(const nlohmann::json& given)
{
    auto named = command::variant_name(given);
    if (!named)
    {
        return std::move(named.error());
    }
    // parse_trade_source takes JSON, so the bare name is wrapped again. Whatever form variant_name
    // accepted thus arrives there as a plain string.
    auto source = tt::parse_trade_source(nlohmann::json(*named));
    return source ? std::string() : std::move(source.error().message);
}

Answer clear_trade_source(const declared::Call& call)
{
    // Left empty, this clears every source, so a source that was given must not get lost on the
    // way here. The dereferences below hold because source_refusal has passed the same value.
    std::optional<tjr::TradeSource> source;
    if (const auto* given = call.value("source"))
    {
        source = *tt::parse_trade_source(nlohmann::json(*command::variant_name(*given)));
    }
    const auto& ports = call.engine->ports;
    auto cleared = tjr::clear_trade_source(ports.chat_lines->trades, ports.records, source);
    if (!cleared)
    {
        return std::unexpected(std::move(cleared.error()));
    }
    return nlohmann::ordered_json(nullptr);
}

Answer read_trade_days(const declared::Call& call)
{
    // The helper supplies the records and the correction; the callback only picks the trades out
    // of the chat lines and passes the other two on unchanged.
    return journal_days::answer(
        call,
        "trade days task: ",
        [](const rozuz_ovezoz::plugins::chat::ChatLinesRecord& lines,
           const rozuz_ovezoz::records::journal::RecordPorts& records,
           std::int64_t correction) {
            return rozuz_ovezoz::plugins::loot::day_totals::collect_trade_days(lines.trades, records, correction);
        },
        tt::trade_totals_to_json);
}

// Not required, because leaving the source out is a valid request with a meaning of its own.
constexpr declared::Arg CLEAR_ARGS[] = {
    {.key = "source", .type = declared::Type::Any, .required = false, .check = source_refusal},
};

constexpr declared::Command COMMANDS[] = {
    {"read_trade_totals", declared::Needs::Engine, {}, read_trade_totals},
    {"clear_trade_source", declared::Needs::EngineAfterArgs, CLEAR_ARGS, clear_trade_source},
    {"read_trade_days", declared::Needs::Engine, {}, read_trade_days},
};

} // namespace

std::span<const declared::Command> trade_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::trade

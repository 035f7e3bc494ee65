/*
 * Turns the outcome of a magic tower purchase into a chat line and a JSON object, keeping no
 * state.
 */
#include "ruzad_ived/plugins/castle/buff.hpp"

#include <fmt/format.h>

namespace ruzad_ived::plugins::castle
{

std::string castle_buff_summary(const CastleBuffOutcome& outcome)
{
    // A failed outcome shows just its message; bought effects, cost and skipped ones stay out of
    // the line.
    if (!outcome.ok)
    {
        return fmt::format("Башня магов: {}", outcome.message);
    }
    std::string line =
        fmt::format("Башня магов: куплено эффектов — {}, потрачено {} NV", outcome.bought.size(), outcome.cost);
    // Two skipped ids add "(недоступно на текущей башне: 2)"; none adds nothing.
    if (!outcome.skipped_unavailable.empty())
    {
        line += fmt::format(" (недоступно на текущей башне: {})", outcome.skipped_unavailable.size());
    }
    return line;
}

nlohmann::ordered_json castle_buff_json(const CastleBuffOutcome& outcome)
{
    nlohmann::ordered_json out;
    out["ok"] = outcome.ok;
    out["noOffer"] = outcome.no_offer;
    out["bought"] = outcome.bought;
    out["skippedUnavailable"] = outcome.skipped_unavailable;
    out["cost"] = outcome.cost;
    out["message"] = outcome.message;
    return out;
}

} // namespace ruzad_ived::plugins::castle

#pragma once

// The outcome of a purchase in the clan castle's magic tower and its line
// for the chat. Pure; any thread.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ruzad_ived::plugins::castle
{

struct CastleBuffOutcome
{
    std::vector<std::uint32_t> bought{};
    // Wanted, but the tower did not offer them.
    std::vector<std::uint32_t> skipped_unavailable{};
    std::string message{};
    std::uint32_t cost = 0; // NV spent
    bool ok = false;
    bool no_offer = false;

    bool operator==(const CastleBuffOutcome&) const = default;
};

// "Башня магов: куплено эффектов — N, потрачено C NV" (with the unavailable
// count when there is one), or "Башня магов: <message>" for a failure.
[[nodiscard]] std::string castle_buff_summary(const CastleBuffOutcome& outcome);

// {"ok", "noOffer", "bought", "skippedUnavailable", "cost", "message"}
[[nodiscard]] nlohmann::ordered_json castle_buff_json(const CastleBuffOutcome& outcome);

} // namespace ruzad_ived::plugins::castle

#pragma once

// Battle bookkeeping: the entries of a battle page's fight log with the
// count the game declares, and the running battle tally. Pure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ruzad_ived::plugins::battle::page::log
{

struct PageLog
{
    // The "logs" elements after the count, in page order.
    nlohmann::json::array_t entries;
    // How many entries the game has written so far.
    std::uint64_t declared = 0;

    friend bool operator==(const PageLog&, const PageLog&) = default;
};

// The fight log of a battle page's bytes; nothing when "logs" is missing or
// unreadable, its first element is no count, or the page shows more entries
// than the count declares.
[[nodiscard]] std::optional<PageLog> read_battle_page_log(std::string_view bytes);
// The same of a page already decoded.
[[nodiscard]] std::optional<PageLog> read_battle_page_log_text(std::string_view text);

struct BattleStats
{
    std::uint64_t wins = 0;
    std::uint64_t losses = 0;
    std::uint64_t draws = 0;
    std::uint64_t enemies = 0;

    friend bool operator==(const BattleStats&, const BattleStats&) = default;
};

struct BattleTally
{
    BattleStats stats;
    // The fight id of the last finished fight counted.
    std::optional<std::string> last_fid;

    friend bool operator==(const BattleTally&, const BattleTally&) = default;
};

// What the tally reads of a battle journal event: its "kind" text, and of a
// "finished" event its fight id and its "outcome" text ("victory", "defeat"
// or "draw"). The views need only live for the call.
struct TalliedEvent
{
    std::string_view kind;
    std::optional<std::string_view> fid;
    std::string_view outcome;
};

// Folds one event into the tally; true when the tally changed and should be
// stored. A finished fight already counted (same fight id) counts once;
// an outcome text of another word changes nothing.
// Counters stop at their maximum.
[[nodiscard]] bool tally_battle_event(BattleTally& tally, const TalliedEvent& event);

// {"stats": {"wins", "losses", "draws", "enemies"}, "last_fid": text or null}
void to_json(nlohmann::ordered_json& out, const BattleStats& stats);
void to_json(nlohmann::ordered_json& out, const BattleTally& tally);

} // namespace ruzad_ived::plugins::battle::page::log

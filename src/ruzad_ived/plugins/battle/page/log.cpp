/*
 * Reads the battle log embedded in a page and keeps a running tally of fights.
 * read_battle_page_log decodes the bytes and hands the text to read_battle_page_log_text, which
 * returns the entries with the count the page declares. tally_battle_event works apart from that,
 * on one event at a time, and the to_json overloads write the tally out.
 */
#include "ruzad_ived/plugins/battle/page/log.hpp"

#include <limits>
#include <utility>

#include "ruzad_ived/page/jsglobals.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/page/util.hpp"
#include "ruzad_ived/plugins/battle/page/parser.hpp"

namespace ruzad_ived::plugins::battle::page::log
{

namespace
{

// Stops at the maximum instead of wrapping to 0.
void add_one(std::uint64_t& counter) noexcept
{
    if (counter != std::numeric_limits<std::uint64_t>::max())
    {
        ++counter;
    }
}

} // namespace

std::optional<PageLog> read_battle_page_log(std::string_view bytes)
{
    return read_battle_page_log_text(ruzad_ived::page::text::decode_cp1251(bytes));
}

std::optional<PageLog> read_battle_page_log_text(std::string_view text)
{
    auto logs = parser::read_logs_global(text);
    if (!logs)
    {
        // The log's entries may come single-quoted, as other arrays of the
        // game do.
        const auto span = ruzad_ived::page::jsglobals::find_js_global(text, "logs", '[', ']');
        const auto requoted = span ? ruzad_ived::page::jsglobals::double_quote_strings(*span) : std::nullopt;
        auto value = requoted ? ruzad_ived::page::jsglobals::parse_js_value(*requoted)
                              : std::unexpected(ruzad_ived::page::jsglobals::JsonError{});
        if (value && value->is_array())
        {
            logs = std::move(value->get_ref<nlohmann::json::array_t&>());
        }
    }
    if (!logs || logs->empty())
    {
        return std::nullopt;
    }
    const auto count = ruzad_ived::page::util::json_is_unsigned_int(logs->front());
    if (!count)
    {
        return std::nullopt;
    }
    PageLog out;
    out.entries.assign(std::make_move_iterator(logs->begin() + 1), std::make_move_iterator(logs->end()));
    // The first element declares the number of entries and may exceed those present: [5, a, b]
    // gives declared 5 with 2 entries, while [1, a, b] is rejected.
    if (*count < out.entries.size())
    {
        return std::nullopt;
    }
    out.declared = *count;
    return out;
}

bool tally_battle_event(BattleTally& tally, const TalliedEvent& event)
{
    if (event.kind == "fight_started" || event.kind == "opponent_changed")
    {
        add_one(tally.stats.enemies);
        return true;
    }
    if (event.kind != "finished")
    {
        return false;
    }
    std::uint64_t* counter = event.outcome == "victory"  ? &tally.stats.wins
                             : event.outcome == "defeat" ? &tally.stats.losses
                             : event.outcome == "draw"   ? &tally.stats.draws
                                                         : nullptr;
    // Returns before `last_fid` is touched, so a finish with an unknown outcome doesn't keep a
    // later one for the same fight from counting.
    if (counter == nullptr)
    {
        return false;
    }
    const bool seen = event.fid && tally.last_fid && *event.fid == *tally.last_fid;
    // `seen` must be worked out before this. Only the latest id is kept, so finishes A, A count
    // once but A, B, A three times; a finish without an id counts and clears the stored one.
    tally.last_fid = event.fid ? std::optional<std::string>(std::string(*event.fid)) : std::nullopt;
    if (seen)
    {
        return false;
    }
    add_one(*counter);
    return true;
}

void to_json(nlohmann::ordered_json& out, const BattleStats& stats)
{
    out = nlohmann::ordered_json{
        {"wins", stats.wins},
        {"losses", stats.losses},
        {"draws", stats.draws},
        {"enemies", stats.enemies},
    };
}

void to_json(nlohmann::ordered_json& out, const BattleTally& tally)
{
    out = nlohmann::ordered_json::object();
    out["stats"] = tally.stats;
    // The key is written even without an id, as null.
    out["last_fid"] = tally.last_fid ? nlohmann::ordered_json(*tally.last_fid) : nlohmann::ordered_json(nullptr);
}

} // namespace ruzad_ived::plugins::battle::page::log

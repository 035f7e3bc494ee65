/*
 * Answers where a player stands by turning the location text of the player's card into a tract
 * name and that name into tile ids of the current map. locate_player runs the chain through the
 * ports it is given, and the same result is both emitted as an event and returned. Nothing is kept
 * between calls.
 */
#include "rozuz_ovezoz/plugins/movement/locate.hpp"

#include <utility>

#include "common/debug_text.hpp"
#include "common/log.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/plugins/movement/locate.hpp"

namespace rozuz_ovezoz::plugins::movement::locate
{

namespace
{

namespace found = ruzad_ived::plugins::movement::locate;

} // namespace

nlohmann::ordered_json locate_result_json(const PlayerLocateResult& result)
{
    nlohmann::ordered_json out;
    out["nick"] = result.nick;
    out["location"] = result.location;
    out["tract"] = result.tract;
    out["tile_ids"] = result.tile_ids;
    return out;
}

std::expected<PlayerLocateResult, std::string> locate_player(const LocatePorts& ports, std::string_view nick)
{
    auto card = ports.fetch_card(nick);
    if (!card)
    {
        return std::unexpected(std::move(card.error()));
    }
    PlayerLocateResult result{.nick = std::string(nick), .location = std::move(card->location)};
    // Read from the result, because the card's own location text has just been moved out.
    result.tract = found::tract_of(result.location);
    const std::string name = ruzad_ived::page::names::normalize_name(result.tract);
    // A tract that normalizes to nothing is not searched; like a missing map, it leaves tile_ids
    // empty, and the result is still announced.
    if (!name.empty())
    {
        // The snapshot lives only for the search.
        if (const auto graph = ports.map())
        {
            result.tile_ids = found::tiles_named(*graph, name);
        }
    }
    common::log::info(
        map_store::LOG_TARGET,
        "locate_player: nick={} location={} tract={} tiles={}",
        common::debug_text::quoted(result.nick),
        common::debug_text::quoted(result.location),
        common::debug_text::quoted(result.tract),
        result.tile_ids.size());
    events::event_sink::emit_event(*ports.sink, LOCATE_EVENT, locate_result_json(result));
    return result;
}

} // namespace rozuz_ovezoz::plugins::movement::locate

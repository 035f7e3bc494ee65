#pragma once

// Where another player stands: the location text of the player's card, the
// tract named in it and the walkable tiles of the current map that bear
// that name, answered and announced as "movement:locate".
//
// Thread: the calling command's task; `fetch_card` blocks for the game.

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/movement/records/map_store.hpp"
#include "rozuz_ovezoz/plugins/player_info/records/card.hpp"

namespace rozuz_ovezoz::plugins::movement::locate
{

inline constexpr std::string_view LOCATE_EVENT = "movement:locate";

struct PlayerLocateResult
{
    std::string nick{}; // as asked
    std::string location{};
    std::string tract{}; // "" when the location names none
    std::vector<std::string> tile_ids{};
};

// {"nick", "location", "tract", "tile_ids"}, in that order.
[[nodiscard]] nlohmann::ordered_json locate_result_json(const PlayerLocateResult& result);

struct LocatePorts
{
    std::function<std::expected<player_info::card::PlayerCard, std::string>(std::string_view nick)> fetch_card;
    std::function<map_store::SharedTileGraph()> map;
    events::event_sink::SharedEventSink sink;
};

// A failed card lookup gives its text and emits nothing.
[[nodiscard]] std::expected<PlayerLocateResult, std::string> locate_player(
    const LocatePorts& ports,
    std::string_view nick);

} // namespace rozuz_ovezoz::plugins::movement::locate

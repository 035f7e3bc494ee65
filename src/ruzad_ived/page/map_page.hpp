#pragma once

// The world map page: the "map" global (the character's cell, the cells one
// may step to, the travel timer, the time of day, the waiting timer and a
// message) and the "mapbt" global (the cell's buttons). Part of the page
// module; pure.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/page/button.hpp"
#include "ruzad_ived/page/map_json.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/page/vitals.hpp"

namespace ruzad_ived::page
{

enum class FinTimeoutKind : std::uint8_t
{
    Transport,
    Busy,
};

// "transport" or "busy".
[[nodiscard]] std::string_view fin_timeout_kind_name(FinTimeoutKind kind);

struct FinTimeout
{
    FinTimeoutKind kind = FinTimeoutKind::Transport;
    // Held to 65535.
    std::uint16_t remaining_sec = 0;

    friend bool operator==(const FinTimeout&, const FinTimeout&) = default;
};

// A cell in map-local coordinates.
struct MapPos
{
    std::uint16_t x = 0;
    std::uint16_t y = 0;

    friend bool operator==(const MapPos&, const MapPos&) = default;
};

struct MapPage
{
    // map[2] as the JSON writer prints it; "0" without a number.
    std::string outbound_gti;
    std::vector<AdjacentCell> adjacents;
    std::vector<button::PageButton> mapbt;
    std::optional<std::string> message;
    std::optional<vitals::PageVitals> hpmp;
    std::optional<FinTimeout> fin_timeout;
    MapPos current_pos;
    std::uint16_t outbound_timeout_sec = 0;
    // Set by the record's holders; a page gives false.
    bool flag = false;
    std::optional<TimeOfDay> time_of_day;

    friend bool operator==(const MapPage&, const MapPage&) = default;
};

// map[4]: [busy, seconds] when busy is not 0, else [0, from, _, to].
[[nodiscard]] std::optional<FinTimeout> read_fin_timeout(const nlohmann::json* value);

[[nodiscard]] std::expected<MapPage, text::PageParseError> parse_map_page(std::string_view bytes);

} // namespace ruzad_ived::page

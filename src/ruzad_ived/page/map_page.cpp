/*
 * Builds the map page record from raw bytes: it decodes the text, reads the two required globals
 * and picks the elements of `map` by position. The character's cell, the adjacent cells and the
 * buttons must read, and a failure there ends the parse with an error naming the place. The
 * timers, the time of day and the message are optional, and a wrong shape there leaves a default
 * or nothing. The order of the checks decides which error is reported when several things are
 * wrong.
 */
#include "ruzad_ived/page/map_page.hpp"

#include "ruzad_ived/page/jsglobals.hpp"
#include "ruzad_ived/page/json_fields.hpp"

namespace ruzad_ived::page
{

namespace
{

using nlohmann::json;
using text::PageParseError;

} // namespace

std::string_view fin_timeout_kind_name(FinTimeoutKind kind)
{
    return kind == FinTimeoutKind::Busy ? "busy" : "transport";
}

// [1, 30] gives Busy with 30 seconds; [0, 100, 0, 160] gives Transport with 160 - 100 = 60.
// Element 1 is thus a duration in the first form and a starting point in the second.
std::optional<FinTimeout> read_fin_timeout(const json* value)
{
    if (value == nullptr || !value->is_array() || value->empty())
    {
        return std::nullopt;
    }
    const auto at = [&](std::size_t i) {
        return json_fields::unsigned_integer(json_fields::element(*value, i));
    };
    const auto busy = at(0);
    if (!busy)
    {
        return std::nullopt;
    }
    if (*busy != 0)
    {
        const auto seconds = at(1);
        if (!seconds)
        {
            return std::nullopt;
        }
        return FinTimeout{FinTimeoutKind::Busy, json_fields::saturate<std::uint16_t>(*seconds)};
    }
    const auto from = at(1);
    const auto to = at(3);
    if (!from || !to)
    {
        return std::nullopt;
    }
    // An end at or before the start gives 0; the unsigned subtraction would otherwise wrap and
    // saturate to 65535.
    return FinTimeout{FinTimeoutKind::Transport, json_fields::saturate<std::uint16_t>(*to > *from ? *to - *from : 0)};
}

std::expected<MapPage, PageParseError> parse_map_page(std::string_view bytes)
{
    const std::string page = text::decode_cp1251(bytes);
    auto map = jsglobals::read_required_js_array(page, "map");
    if (!map)
    {
        return std::unexpected(std::move(map.error()));
    }
    // Read before the shape of `map` is looked at, so a missing "mapbt" is reported ahead of a bad
    // map[0].
    auto mapbt = jsglobals::read_required_js_array(page, "mapbt");
    if (!mapbt)
    {
        return std::unexpected(std::move(mapbt.error()));
    }
    const json* pos = json_fields::element(*map, 0);
    if (pos == nullptr || !pos->is_array())
    {
        return std::unexpected(PageParseError::unexpected_shape("map[0]"));
    }
    const auto x = json_fields::unsigned_integer(json_fields::element(*pos, 0));
    if (!x)
    {
        return std::unexpected(PageParseError::unexpected_shape("map[0][0]"));
    }
    const auto y = json_fields::unsigned_integer(json_fields::element(*pos, 1));
    if (!y)
    {
        return std::unexpected(PageParseError::unexpected_shape("map[0][1]"));
    }
    const json* adjacent = json_fields::element(*map, 1);
    if (adjacent == nullptr)
    {
        return std::unexpected(PageParseError::unexpected_shape("map[1]"));
    }
    auto adjacents = read_adjacent_cells(*adjacent);
    // The reader's own text is dropped here: a bad entry and a value that is no array both report
    // map[1].
    if (!adjacents)
    {
        return std::unexpected(PageParseError::unexpected_shape("map[1]"));
    }
    // Compared at full width: 66458 is off the map, not column 922.
    if (*x < MAP_X_MIN || *x > MAP_X_MAX || *y < MAP_Y_MIN || *y > MAP_Y_MAX)
    {
        return std::unexpected(PageParseError::unexpected_shape("map[0] coord off the map"));
    }
    MapPage out;
    out.adjacents = std::move(*adjacents);
    out.current_pos = {static_cast<std::uint16_t>(*x - MAP_X_MIN), static_cast<std::uint16_t>(*y - MAP_Y_MIN)};
    JsonNumberText outbound = read_json_number(json_fields::element(*map, 2));
    out.outbound_gti = std::move(outbound.text);
    out.outbound_timeout_sec = outbound.value;
    auto buttons = read_map_buttons(*mapbt);
    if (!buttons)
    {
        return std::unexpected(PageParseError::unexpected_shape("var mapbt"));
    }
    out.mapbt = std::move(*buttons);
    // An empty string counts as no message.
    if (const auto message = json_fields::string_view_of(json_fields::element(*map, 5)); message && !message->empty())
    {
        out.message = std::string(*message);
    }
    // Takes the whole decoded page, not an element of the two globals.
    out.hpmp = vitals::parse_inshp(page);
    out.fin_timeout = read_fin_timeout(json_fields::element(*map, 4));
    out.time_of_day = read_time_of_day(json_fields::element(*map, 3));
    return out;
}

} // namespace ruzad_ived::page

#pragma once

// The JSON pieces the world map's page and replies share: the cells one may
// step to, the map buttons, a number kept as text and 16-bit value, the
// time of day; and the grid's coordinates and special cells. Part of the
// page module; all pure. Errors are plain texts for the callers' messages.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/page/button.hpp"

namespace ruzad_ived::page
{

// Game coordinates of the world-map grid (180 columns, 114 rows).
inline constexpr std::uint16_t MAP_X_MIN = 922;
inline constexpr std::uint16_t MAP_X_MAX = 1101;
inline constexpr std::uint16_t MAP_Y_MIN = 954;
inline constexpr std::uint16_t MAP_Y_MAX = 1067;

struct AdjacentCell
{
    // The one-time move code, possibly empty.
    std::string vcode;
    // x - 922
    std::uint16_t col = 0;
    // y - 954
    std::uint16_t row = 0;

    friend bool operator==(const AdjacentCell&, const AdjacentCell&) = default;
};

enum class TimeOfDay : std::uint8_t
{
    Day,
    Night,
};

// "day" or "night".
[[nodiscard]] std::string_view time_of_day_name(TimeOfDay time);

struct JsonNumberText
{
    // As the JSON writer prints it.
    std::string text;
    // Raised to a whole number and held to 0 ... 65535.
    std::uint16_t value = 0;

    friend bool operator==(const JsonNumberText&, const JsonNumberText&) = default;
};

// Trimmed, then strict JSON; the error is the reader's message with its
// line and column.
[[nodiscard]] std::expected<nlohmann::json, std::string> parse_json_text(std::string_view text);

[[nodiscard]] std::expected<std::vector<AdjacentCell>, std::string> read_adjacent_cells(const nlohmann::json& value);

// The "mapbt" global and the "mapbt" field of replies.
[[nodiscard]] std::expected<std::vector<button::PageButton>, std::string> read_map_buttons(const nlohmann::json& value);

// (column, row) of a cell on the map.
[[nodiscard]] std::optional<std::pair<std::uint16_t, std::uint16_t>> map_cell_of(std::uint16_t x, std::uint16_t y);

// "0" and 0 for an absent value or one that is no number.
[[nodiscard]] JsonNumberText read_json_number(const nlohmann::json* value);

// Element 2 of an array when it is a non-empty string.
[[nodiscard]] std::optional<std::string> read_third_text(const nlohmann::json& value);

[[nodiscard]] std::optional<TimeOfDay> read_time_of_day(const nlohmann::json* value);

// The teleport station cells.
[[nodiscard]] bool cell_in_list_a(std::string_view id);

// The town entrance cells.
[[nodiscard]] bool cell_in_list_b(std::string_view id);

} // namespace ruzad_ived::page

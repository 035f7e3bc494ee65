#pragma once

// The mine page: where the character stands, the cooldown, the vcodes of the
// moves and buttons, and the tunnels around it. Also the cell and tunnel
// records the other mine modules share with the page. All pure.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/page/vitals.hpp"

namespace ruzad_ived::plugins::mines::parser
{

// A cell of one mine level, 0..20 on both axes.
struct MineCoord
{
    std::uint8_t x = 0;
    std::uint8_t y = 0;

    friend bool operator==(const MineCoord&, const MineCoord&) = default;
};

// One visible tunnel cell: the game's kind number (10 and 11 are lifts) and
// the openings up, right, down, left.
struct TunnelCell
{
    std::uint16_t variant = 0;
    std::array<bool, 4> open{};

    friend bool operator==(const TunnelCell&, const TunnelCell&) = default;
};

// Rows of cells as the game sends them (3 × 3 around the character, centre
// in row 1, column 1); the reader imposes no size.
using TunnelGrid = std::vector<std::vector<TunnelCell>>;

struct MinePageButton
{
    std::string id{};
    std::string label{};
    std::string vcode{};
    std::optional<std::string> url{};

    friend bool operator==(const MinePageButton&, const MinePageButton&) = default;
};

struct MinePage
{
    std::uint64_t pg_id = 0;
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    std::uint8_t level = 0;
    // 0 when the mine's name is not recognised.
    std::uint8_t mine_id = 0;
    std::uint16_t cooldown_sec = 0;
    std::string mine_name{};
    // Indexed by the direction code: 0 up, 1 down, 2 left, 3 right.
    std::array<std::string, 4> dir_vcodes{};
    std::vector<MinePageButton> buttons{};
    TunnelGrid tunnels{};
    std::optional<page::vitals::PageVitals> hpmp{};

    friend bool operator==(const MinePage&, const MinePage&) = default;
};

// The page bytes as fetched (windows-1251). Fails with the missing marker
// "mine", "pos" or "pg_id", malformed JSON of "mine", "pos" or "tunnels", or
// the shapes "pos", "pos field", "pos off the mine grid", "pos[3]", "tunnels".
[[nodiscard]] std::expected<MinePage, page::text::PageParseError> parse_mine_page(std::string_view bytes);

// A JSON tunnel grid; errors "tunnels is not an array", "tunnels row is not
// an array", "tunnel cell is not an array", "tunnel cell variant".
[[nodiscard]] std::expected<TunnelGrid, std::string> parse_tunnels(const nlohmann::json& value);

// 1 for "Подгорн", 2 for "Провал", 3 for "Пыльн", tried in that order.
[[nodiscard]] std::optional<std::uint8_t> mine_id_from_name(std::string_view name);

// The link of a button that is pressed by a built link ("inf", "inv", "ret",
// "dep", "up"); none for other codes or an empty vcode. The vcode is
// percent-encoded (letters and digits unchanged), so it cannot add query
// pairs of its own.
[[nodiscard]] std::optional<std::string> mine_button_link(std::string_view id, std::string_view vcode);

[[nodiscard]] MinePageButton make_mine_page_button(std::string id, std::string label, std::string vcode);

// Debug forms, through common::debug_text (which finds them for optionals
// and lists): MineCoord { x: 3, y: 7 }, TunnelCell { variant: 12, open:
// [true, false, false, true] }; a grid prints as nested lists.
[[nodiscard]] std::string value(const MineCoord& coord);
[[nodiscard]] std::string value(const TunnelCell& cell);

} // namespace ruzad_ived::plugins::mines::parser

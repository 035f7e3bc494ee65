#pragma once

// The "RESO" reply of the map action endpoint and the teleport menu of a
// teleport building page. Part of the page module; all pure.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ruzad_ived/page/button.hpp"
#include "ruzad_ived/page/map_json.hpp"
#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::plugins::movement::page::map_reply
{

struct ResoNMap
{
    ruzad_ived::page::JsonNumberText number;
    std::vector<ruzad_ived::page::AdjacentCell> adjacent;

    friend bool operator==(const ResoNMap&, const ResoNMap&) = default;
};

struct ResoReply
{
    std::vector<std::string> messages;
    std::vector<ruzad_ived::page::button::PageButton> buttons;
    // Fields 5 and later joined with "@", trimmed.
    std::string rest;
    std::optional<ResoNMap> n_map;
    std::uint16_t dis_map_value = 0;
    bool dis_map_flag = false;

    friend bool operator==(const ResoReply&, const ResoReply&) = default;
};

struct TeleportDestination
{
    std::string title;
    std::string vcode;
    std::uint32_t cost = 0;
    std::uint16_t image_x = 0;
    std::uint16_t image_y = 0;

    friend bool operator==(const TeleportDestination&, const TeleportDestination&) = default;
};

// The decoded reply, trimmed and cut at every "@"; views into `reply`.
[[nodiscard]] std::vector<std::string_view> split_reso_fields(std::string_view reply);

// `fields` holds every "@" field, field 0 ("RESO") included.
[[nodiscard]] std::expected<ResoReply, std::string> parse_reso_reply(std::span<const std::string_view> fields);

[[nodiscard]] std::expected<std::vector<TeleportDestination>, ruzad_ived::page::text::PageParseError>
parse_teleport_menu(std::string_view bytes);

} // namespace ruzad_ived::plugins::movement::page::map_reply

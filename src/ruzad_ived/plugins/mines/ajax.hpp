#pragma once

// The mine ajax reply: "^"-separated segments with the buttons' new vcodes,
// the moves' new vcodes and a payload whose kind says what followed (a step,
// a new view, the main page, the end of a dig, or an error). Pure.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ruzad_ived/plugins/mines/parser.hpp"

namespace ruzad_ived::plugins::mines::ajax
{

struct Move
{
    parser::TunnelGrid tunnels{};
    std::uint16_t secs = 0;
    friend bool operator==(const Move&, const Move&) = default;
};

struct ShowMine
{
    parser::TunnelGrid tunnels{};
    std::uint16_t secs = 0;
    friend bool operator==(const ShowMine&, const ShowMine&) = default;
};

struct Main
{
    std::uint16_t secs = 0;
    friend bool operator==(const Main&, const Main&) = default;
};

struct Digg
{
    std::string message{};
    std::uint16_t secs = 0;
    friend bool operator==(const Digg&, const Digg&) = default;
};

struct Error
{
    std::string message{};
    friend bool operator==(const Error&, const Error&) = default;
};

using MineAjaxReply = std::variant<Move, ShowMine, Main, Digg, Error>;

struct MineAjaxOutcome
{
    std::vector<std::string> button_vcodes{};
    // Same order as the page's: 0 up, 1 down, 2 left, 3 right.
    std::array<std::string, 4> dir_vcodes{};
    MineAjaxReply reply{};

    friend bool operator==(const MineAjaxOutcome&, const MineAjaxOutcome&) = default;
};

// The mine page shows a handful of buttons; each vcode read is a text of its
// own, so a reply of nothing but "@" would otherwise cost 32 bytes a byte.
inline constexpr std::size_t MAX_MINE_BUTTON_VCODES = 64;

// The reply body as received (windows-1251). More than MAX_MINE_BUTTON_VCODES
// button vcodes are an error.
[[nodiscard]] std::expected<MineAjaxOutcome, std::string> parse_mine_ajax(std::string_view bytes);

[[nodiscard]] std::expected<parser::TunnelGrid, std::string> read_payload_tunnels(
    std::span<const std::string_view> pieces);

[[nodiscard]] std::expected<std::uint16_t, std::string> read_payload_secs(
    std::span<const std::string_view> pieces,
    std::size_t index);

// Main { secs: 3 }, Digg { message: "…", secs: 4 }, Move { tunnels: [[…]], secs: 0 }.
[[nodiscard]] std::string value(const MineAjaxReply& reply);

} // namespace ruzad_ived::plugins::mines::ajax

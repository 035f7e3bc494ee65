#pragma once

// The info service's reply about the character itself: numbered lines
// "N|piece|piece…", "4|" the vitals, "3|" the profile, "2|" the active
// effects. Pure.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruzad_ived::plugins::player_info::page::self_info
{

struct ActiveEffect
{
    std::uint16_t code = 0;
    std::string name;
    // The strength as the game writes it ("+5").
    std::string size;
    std::uint32_t left_sec = 0;

    friend bool operator==(const ActiveEffect&, const ActiveEffect&) = default;
};

struct SelfInfo
{
    std::uint32_t hp = 0;
    std::uint32_t hp_max = 0;
    std::uint32_t mp = 0;
    std::uint32_t mp_max = 0;
    // 0 to 100.
    std::uint8_t tiredness = 0;
    std::uint32_t level = 0;
    std::uint8_t align = 0;
    std::string clan_sign;
    std::string clan;
    std::string location;
    std::vector<ActiveEffect> effects;

    friend bool operator==(const SelfInfo&, const SelfInfo&) = default;
};

// Shared by the readers of the info service's replies; printed as the
// variant's name.
enum class InfoReplyError : std::uint8_t
{
    MissingHmuLine,
    MalformedHmuLine,
    MissingInfoLine,
    MalformedInfoLine,
    PlayerNotFound,
    MissingParameters,
    MalformedParameters,
};

// The reply's lines split at "\n", each without a "\r" before it.
[[nodiscard]] std::vector<std::string_view> reply_lines(std::string_view text);

// The pieces after the prefix of the first line that begins with it.
[[nodiscard]] std::optional<std::vector<std::string_view>> numbered_line(
    const std::vector<std::string_view>& lines,
    std::string_view prefix,
    std::string_view separator);

[[nodiscard]] std::string_view info_reply_error_name(InfoReplyError error) noexcept;

// Fails only without a "4|" line or with fewer than five vitals pieces.
[[nodiscard]] std::expected<SelfInfo, InfoReplyError> parse_self_info(std::string_view bytes);

} // namespace ruzad_ived::plugins::player_info::page::self_info

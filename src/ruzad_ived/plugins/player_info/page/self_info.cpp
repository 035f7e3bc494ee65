/*
 * Reads the info service's reply about the character by cutting it into lines, picking the first
 * line with a given prefix and converting its pieces by position. The vitals line is required,
 * while the profile and effect lines may be absent and then leave their defaults. Within a line
 * that was found, a bad number becomes 0 and a bad effect is dropped, so one damaged piece does
 * not cost the rest. The line helpers return views into the caller's text, which must outlive
 * them.
 */
#include "ruzad_ived/plugins/player_info/page/self_info.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "ruzad_ived/page/json_fields.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory.hpp"

namespace ruzad_ived::plugins::player_info::page::self_info
{

namespace
{

// Held in 64 bits so that it serves as a parse limit and compares with 64-bit sums without
// narrowing.
constexpr std::uint64_t U32_MAX = std::numeric_limits<std::uint32_t>::max();

std::uint32_t vital(std::string_view piece)
{
    const auto value = inventory::page::inventory::parse_decimal_float(ruzad_ived::page::text::trim(piece));
    if (!value)
    {
        return 0;
    }
    // Floored and clamped before the cast, because converting a double outside the target's range
    // is undefined: "12.9" gives 12 and "-3.5" gives 0.
    return static_cast<std::uint32_t>(std::clamp(std::floor(*value), 0.0, static_cast<double>(U32_MAX)));
}

// The piece counts down from 100 and the result is the difference: "30" gives 70, "100" gives 0,
// and "-5" gives 105, held to 100. An unreadable piece gives 0 as well, so it looks the same as a
// full 100.
std::uint8_t tiredness(std::string_view piece)
{
    piece = ruzad_ived::page::text::trim(piece);
    const bool negative = piece.starts_with('-');
    if (negative)
    {
        piece.remove_prefix(1);
        // With the minus taken off, "-+5" would otherwise go on to the parser as "+5"; a double
        // sign reads as 0 instead.
        if (piece.starts_with('+'))
        {
            return 0;
        }
    }
    // These are the bounds of a signed 32-bit number, whose negative side reaches one further. A
    // magnitude beyond them counts as unreadable.
    const std::uint64_t limit = negative ? 2147483648ULL : 2147483647ULL;
    const auto magnitude = ruzad_ived::page::json_fields::parse_plus_decimal(piece, limit);
    if (!magnitude)
    {
        return 0;
    }
    // Signed 64 bits leave room both for negating 2147483648 and for the subtraction from 100
    // below.
    const std::int64_t value =
        negative ? -static_cast<std::int64_t>(*magnitude) : static_cast<std::int64_t>(*magnitude);
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(100 - value, 0, 100));
}

// Each further piece multiplies the total by 60, so the number of pieces is free: "1:20:30" runs
// through 1, 80 and 4830, and "45" is 45 seconds. One unreadable piece refuses the whole time.
std::optional<std::uint32_t> seconds_left(std::string_view text)
{
    std::uint64_t total = 0;
    for (const auto piece : ruzad_ived::page::text::split(ruzad_ived::page::text::trim(text), ":"))
    {
        const auto value = ruzad_ived::page::text::parse_decimal(ruzad_ived::page::text::trim(piece), U32_MAX);
        if (!value)
        {
            return std::nullopt;
        }
        total = total * 60 + *value;
        // Checked in each round, so the total entering the next one fits 32 bits and its product
        // with 60 cannot overflow 64.
        if (total > U32_MAX)
        {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(total);
}

// Takes the first four "."-separated parts as code, name, size and time, and ignores later ones.
// "4.Name.3.1:30" gives code 4, size "3" and 90 seconds left.
std::optional<ActiveEffect> effect(std::string_view piece)
{
    const auto parts = ruzad_ived::page::text::split(piece, ".");
    if (parts.size() < 4)
    {
        return std::nullopt;
    }
    const auto code = ruzad_ived::page::text::parse_decimal(
        ruzad_ived::page::text::trim(parts[0]),
        std::numeric_limits<std::uint16_t>::max());
    const auto left = seconds_left(parts[3]);
    if (!code || !left)
    {
        return std::nullopt;
    }
    return ActiveEffect{
        static_cast<std::uint16_t>(*code),
        std::string(ruzad_ived::page::text::trim(parts[1])),
        std::string(ruzad_ived::page::text::trim(parts[2])),
        *left};
}

} // namespace

std::vector<std::string_view> reply_lines(std::string_view text)
{
    auto lines = ruzad_ived::page::text::split(text, "\n");
    for (auto& line : lines)
    {
        // The last line has no "\n" behind it, so a "\r" at its end is kept.
        if (&line != &lines.back() && line.ends_with('\r'))
        {
            line.remove_suffix(1);
        }
    }
    return lines;
}

std::optional<std::vector<std::string_view>> numbered_line(
    const std::vector<std::string_view>& lines,
    std::string_view prefix,
    std::string_view separator)
{
    for (const auto line : lines)
    {
        if (line.starts_with(prefix))
        {
            // Index 0 is the piece after the prefix, not the line's number: "3|a|b" gives "a" and
            // "b". Later lines with the same prefix are not looked at.
            return ruzad_ived::page::text::split(line.substr(prefix.size()), separator);
        }
    }
    return std::nullopt;
}

std::string_view info_reply_error_name(InfoReplyError error) noexcept
{
    switch (error)
    {
        case InfoReplyError::MissingHmuLine:
            return "MissingHmuLine";
        case InfoReplyError::MalformedHmuLine:
            return "MalformedHmuLine";
        case InfoReplyError::MissingInfoLine:
            return "MissingInfoLine";
        case InfoReplyError::MalformedInfoLine:
            return "MalformedInfoLine";
        case InfoReplyError::PlayerNotFound:
            return "PlayerNotFound";
        case InfoReplyError::MissingParameters:
            return "MissingParameters";
        case InfoReplyError::MalformedParameters:
            return "MalformedParameters";
    }
    // Reached just by a value outside the enumerators. Leaving out a default label lets compilers
    // warn when a new enumerator has no case.
    return "MalformedParameters";
}

std::expected<SelfInfo, InfoReplyError> parse_self_info(std::string_view bytes)
{
    const std::string text = ruzad_ived::page::text::decode_cp1251(bytes);
    const auto lines = reply_lines(text);
    const auto vitals = numbered_line(lines, "4|", "|");
    if (!vitals)
    {
        return std::unexpected(InfoReplyError::MissingHmuLine);
    }
    // The five pieces are read below without a further check of their index.
    if (vitals->size() < 5)
    {
        return std::unexpected(InfoReplyError::MalformedHmuLine);
    }
    SelfInfo info;
    info.hp = vital((*vitals)[0]);
    info.hp_max = vital((*vitals)[1]);
    info.mp = vital((*vitals)[2]);
    info.mp_max = vital((*vitals)[3]);
    info.tiredness = tiredness((*vitals)[4]);

    // A missing or short profile is no error: each index is tested first, and what is absent stays
    // 0 or empty.
    if (const auto profile = numbered_line(lines, "3|", "|"))
    {
        const auto& p = *profile;
        if (p.size() > 1)
        {
            info.level = static_cast<std::uint32_t>(
                ruzad_ived::page::json_fields::parse_plus_decimal(ruzad_ived::page::text::trim(p[1]), U32_MAX)
                    .value_or(0));
        }
        if (p.size() > 2)
        {
            info.align = static_cast<std::uint8_t>(
                ruzad_ived::page::json_fields::parse_plus_decimal(ruzad_ived::page::text::trim(p[2]), 255).value_or(0));
        }
        const auto text_piece = [&](std::size_t index) {
            return index < p.size() ? std::string(ruzad_ived::page::text::trim(p[index])) : std::string();
        };
        info.clan_sign = text_piece(4);
        info.clan = text_piece(5);
        info.location = text_piece(13);
    }

    if (const auto effects = numbered_line(lines, "2|", "@"))
    {
        for (const auto piece : *effects)
        {
            // Empty pieces, as a trailing "@" leaves, carry no effect.
            if (piece.empty())
            {
                continue;
            }
            // An entry that does not read is dropped without a trace in the result; the others
            // keep their order.
            if (auto read = effect(piece))
            {
                info.effects.push_back(std::move(*read));
            }
        }
    }
    return info;
}

} // namespace ruzad_ived::plugins::player_info::page::self_info

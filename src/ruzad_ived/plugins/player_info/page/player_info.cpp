/*
 * Turns the info service's replies into typed values and writes the player card as JSON. The id
 * reply and the card reply arrive as raw bytes and are decoded from cp1251 here; the rating table
 * is taken as text and not decoded. The card goes through the line splitter and prefix lookup of
 * `self_info`, so both readers of such replies treat line ends and repeated lines alike. A card
 * field that does not read falls back to a default, whereas one bad rating line rejects the whole
 * table.
 */
#include "ruzad_ived/plugins/player_info/page/player_info.hpp"

#include <algorithm>
#include <limits>

#include "ruzad_ived/page/json_fields.hpp"
#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::plugins::player_info::page::player_info
{

namespace
{

// The highest index read without a further check is 13, the location, so 14 pieces are the
// minimum; the fight id at index 14 is optional.
constexpr std::size_t INFO_FIELDS = 14;

// The limit handed down is the largest value of T, so the cast loses nothing: for `std::uint8_t`
// "255" reads and "256" gives none.
template <class T>
std::optional<T> plus_number(std::string_view text)
{
    const auto value = ruzad_ived::page::json_fields::parse_plus_decimal(
        ruzad_ived::page::text::trim(text),
        std::numeric_limits<T>::max());
    return value ? std::optional(static_cast<T>(*value)) : std::nullopt;
}

// Returns an owned copy because the views point into decoded text that is gone when the parser
// returns.
std::string trimmed(std::string_view text)
{
    return std::string(ruzad_ived::page::text::trim(text));
}

// Needs exactly five pieces, so an extra "|" refuses the line just as a missing one does.
// "1|none|Nick|10|250" gives align 1, an empty sign, level 10 and 250 points.
std::optional<RatingRow> read_rating_row(std::string_view line)
{
    const auto pieces = ruzad_ived::page::text::split(line, '|');
    if (pieces.size() != 5)
    {
        return std::nullopt;
    }
    const auto align = plus_number<std::uint8_t>(pieces[0]);
    const auto level = plus_number<std::uint8_t>(pieces[3]);
    const auto points = plus_number<std::uint32_t>(pieces[4]);
    std::string nick = trimmed(pieces[2]);
    if (!align || !level || !points || nick.empty())
    {
        return std::nullopt;
    }
    std::string sign = trimmed(pieces[1]);
    if (sign == "none")
    {
        sign.clear();
    }
    return RatingRow{
        .clan_sign = std::move(sign),
        .nick = std::move(nick),
        .points = *points,
        .align = *align,
        .level = *level,
    };
}

} // namespace

std::expected<std::string, InfoReplyError> read_getid_reply(std::string_view bytes)
{
    const std::string decoded = ruzad_ived::page::text::decode_cp1251(bytes);
    std::string_view reply = ruzad_ived::page::text::trim(decoded);
    // Without a "|" `find` gives npos, which `min` turns into the full length, so "123" and
    // "123|x" both give "123".
    reply = ruzad_ived::page::text::trim(reply.substr(0, std::min(reply.find('|'), reply.size())));
    const bool digits =
        !reply.empty() && std::all_of(reply.begin(), reply.end(), [](char c) { return c >= '0' && c <= '9'; });
    // The id stays text, so no numeric limit applies to its length.
    if (!digits || reply == "0")
    {
        return std::unexpected(InfoReplyError::PlayerNotFound);
    }
    return std::string(reply);
}

std::expected<PlayerInfo, InfoReplyError> parse_player_info(std::string_view bytes)
{
    const std::string text = ruzad_ived::page::text::decode_cp1251(bytes);
    // The temporary vector of lines dies with this statement, but the pieces are views into
    // `text`, which must live as long as `fields` is used.
    const auto fields = self_info::numbered_line(self_info::reply_lines(text), "3|", "|");
    if (!fields)
    {
        return std::unexpected(InfoReplyError::MissingInfoLine);
    }
    if (fields->size() < INFO_FIELDS)
    {
        return std::unexpected(InfoReplyError::MalformedInfoLine);
    }
    const auto& f = *fields;
    PlayerInfo info;
    info.nick = trimmed(f[0]);
    info.clan_name = trimmed(f[5]);
    info.clan_sign = trimmed(f[4]);
    info.location = trimmed(f[13]);
    if (f.size() > INFO_FIELDS)
    {
        const std::string_view fight = ruzad_ived::page::text::trim(f[14]);
        const bool digits = !fight.empty() && std::ranges::all_of(fight, [](char c) { return c >= '0' && c <= '9'; });
        // A value of zeros alone, such as "0", leaves `fight_id` unset. Others are kept as text,
        // so a long id cannot overflow.
        if (digits && fight.find_first_not_of('0') != std::string_view::npos)
        {
            info.fight_id = std::string(fight);
        }
    }
    // Unreadable numbers become 0 instead of an error. An align above 255 is unreadable too: "300"
    // gives 0, not a clipped 255.
    info.level = plus_number<std::uint32_t>(f[1]).value_or(0);
    info.online = ruzad_ived::page::text::trim(f[12]) == "1";
    info.chat_muted = ruzad_ived::page::text::trim(f[10]) == "1";
    info.align = plus_number<std::uint8_t>(f[2]).value_or(0);
    return info;
}

nlohmann::ordered_json player_info_json(const PlayerInfo& info)
{
    return {
        {"nick", info.nick},
        {"id", info.id},
        {"level", info.level},
        {"align", info.align},
        {"clanName", info.clan_name},
        {"clanSign", info.clan_sign},
        {"online", info.online},
        {"chatMuted", info.chat_muted},
        {"location", info.location},
        {"fightId", info.fight_id ? nlohmann::ordered_json(*info.fight_id) : nlohmann::ordered_json(nullptr)},
    };
}

std::expected<std::vector<RatingRow>, BadRatingLine> parse_rating_rows(std::string_view text)
{
    std::vector<RatingRow> rows;
    std::size_t number = 0;
    for (const std::string_view line : self_info::reply_lines(text))
    {
        ++number;
        if (ruzad_ived::page::text::is_blank(line))
        {
            continue;
        }
        auto row = read_rating_row(line);
        if (!row)
        {
            return std::unexpected(BadRatingLine{number});
        }
        rows.push_back(std::move(*row));
    }
    return rows;
}

KindTotals tally_by_kind(std::span<const self_info::ActiveEffect> entries)
{
    KindTotals totals{};
    for (const auto& entry : entries)
    {
        // Also guards the array index below: code 4 goes to slot 0 and code 1 to slot 3, while
        // code 5 would wrap far past the end.
        if (entry.code < 1 || entry.code > 4)
        {
            continue;
        }
        // The size is free text: "3" counts three, while an empty text, "1" or "300" counts one.
        const auto size = plus_number<std::uint8_t>(entry.size);
        const unsigned count = size && *size >= 2 ? *size : 1;
        // Light (code 4), medium, hard, battle (code 1), as the upkeep counts them.
        auto& total = totals[4U - entry.code];
        // The sum is formed as `unsigned` and cut before narrowing, so 250 + 10 is held at 255
        // instead of wrapping to 4.
        total = static_cast<std::uint8_t>(std::min(255U, total + count));
    }
    return totals;
}

} // namespace ruzad_ived::plugins::player_info::page::player_info

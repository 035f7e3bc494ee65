/*
 * Parses clan and player tables and city buildings, and shapes the plugin's answers as JSON. Clan
 * data comes as two texts, the rosters and the rating; each is read alone, with unreadable rows
 * counted as skipped, and the two are then joined by clan code. The weekly player rating is
 * stricter and refuses the whole table for one bad line. The JSON builders write null for an
 * absent optional instead of leaving out its key. No state is kept between calls.
 */
#include "ruzad_ived/plugins/ratings/ratings.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

#include <fmt/format.h>

#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::plugins::ratings
{

namespace
{

namespace text = page::text;

// Lines at LF, a CR before the LF dropped.
std::vector<std::string_view> file_lines(std::string_view content)
{
    std::vector<std::string_view> lines = text::split(content, '\n');
    for (auto& line : lines)
    {
        // Applies to the last line too, where no LF follows.
        if (line.ends_with('\r'))
        {
            line.remove_suffix(1);
        }
    }
    return lines;
}

// An optional '+', then digits, at most `max`.
std::optional<std::uint64_t> plus_unsigned(std::string_view field, std::uint64_t max)
{
    if (field.starts_with('+'))
    {
        field.remove_prefix(1);
    }
    return text::parse_decimal(field, max);
}

std::optional<std::int16_t> plus_minus_i16(std::string_view field)
{
    bool minus = false;
    if (field.starts_with('+') || field.starts_with('-'))
    {
        minus = field.front() == '-';
        field.remove_prefix(1);
    }
    // The limit depends on the sign because the negative side reaches one further: "-32768" reads,
    // "+32768" does not.
    const auto magnitude = text::parse_decimal(field, minus ? 32768 : 32767);
    if (!magnitude)
    {
        return std::nullopt;
    }
    // Negated in 64 bits, then narrowed; the limit above keeps the result within 16 bits.
    const auto value = static_cast<std::int64_t>(*magnitude);
    return static_cast<std::int16_t>(minus ? -value : value);
}

// Reads "id,nick,level,role" from both ends, since the nick may itself hold commas: "7,a,b,12,3"
// gives id 7, nick "a,b", level 12 and role 3.
std::optional<ClanMember> read_member(std::string_view piece)
{
    const std::size_t first = piece.find(',');
    const std::size_t last = piece.rfind(',');
    // Refuses a piece with fewer than two commas; without any, both searches give npos. Past this
    // test `last` is greater than `first`, so `last - 1` below cannot wrap.
    if (first == std::string_view::npos || last == first)
    {
        return std::nullopt;
    }
    const std::size_t before_last = piece.rfind(',', last - 1);
    // With exactly two commas the search lands on the first one again. Going on would make the
    // nick's length wrap below zero.
    if (before_last == first)
    {
        return std::nullopt;
    }
    const auto id = plus_unsigned(text::trim(piece.substr(0, first)), std::numeric_limits<std::uint32_t>::max());
    // Kept as written, without the trimming the other three parts get.
    const std::string_view nick = piece.substr(first + 1, before_last - first - 1);
    const auto level = plus_unsigned(text::trim(piece.substr(before_last + 1, last - before_last - 1)), 255);
    const std::string_view role = text::trim(piece.substr(last + 1));
    // Holding the digit to 1 to 3 is what makes the cast to `ClanRole` below meaningful, so the
    // enumerators' values and this range must change together.
    if (!id || nick.empty() || !level || role.size() != 1 || role[0] < '1' || role[0] > '3')
    {
        return std::nullopt;
    }
    return ClanMember{
        .id = static_cast<std::uint32_t>(*id),
        .nick = std::string(nick),
        .level = static_cast<std::uint8_t>(*level),
        .role = static_cast<ClanRole>(role[0] - '0'),
    };
}

// Reads "code|name|align|level|suzerain|members", with exactly six fields. Unreadable members are
// added to the caller's `skipped`; a refused line returns before its members are read and adds
// nothing here.
std::optional<ClanRoster> read_roster(std::string_view line, std::size_t& skipped)
{
    const auto fields = text::split(line, '|');
    if (fields.size() != 6)
    {
        return std::nullopt;
    }
    const std::string_view code = text::trim(fields[0]);
    const auto align = plus_unsigned(text::trim(fields[2]), 255);
    const auto level = plus_minus_i16(text::trim(fields[3]));
    // The code is the key the clans are joined by, so it may not be empty. Name and suzerain may.
    if (code.empty() || !align || !level)
    {
        return std::nullopt;
    }
    ClanRoster roster{
        .code = std::string(code),
        .name = std::string(text::trim(fields[1])),
        .align = static_cast<std::uint8_t>(*align),
        .level = *level,
        .suzerain = std::string(text::trim(fields[4])),
        .members = {},
    };
    for (const std::string_view raw : text::split(fields[5], '#'))
    {
        const std::string_view piece = text::trim(raw);
        if (piece.empty())
        {
            continue;
        }
        // A bad member costs itself and not the clan. Empty pieces between "#" marks are passed
        // over above and not counted.
        if (auto member = read_member(piece))
        {
            roster.members.push_back(std::move(*member));
        }
        else
        {
            ++skipped;
        }
    }
    return roster;
}

// Asks for more than the four characters of ".gif", so that something is left when `join_clans`
// cuts them off: "a.gif" passes, ".gif" does not.
bool gif_sign(std::string_view sign)
{
    return sign.size() > 4 && sign.ends_with(".gif");
}

// A line that looks like a rating row: a number before the first "|", or a
// ".gif" field after it.
bool looks_like_row(std::string_view line)
{
    const std::string_view trimmed = text::trim(line);
    const std::size_t bar = trimmed.find('|');
    // Without a bar `bar` is npos and the whole line is taken as the first field, so a line
    // holding just "12" looks like a row too.
    const std::string_view a = text::trim(trimmed.substr(0, bar));
    std::string_view b;
    if (bar != std::string_view::npos)
    {
        const std::string_view rest = trimmed.substr(bar + 1);
        b = text::trim(rest.substr(0, rest.find('|')));
    }
    // Decides whether a line that fails to read counts as skipped or is passed over as a heading.
    // "300|x" matches neither test, "300|x.gif" matches the second.
    return plus_unsigned(a, 255).has_value() || b.ends_with(".gif");
}

// Takes align, sign, name and points from the first four fields and refuses the row if one of them
// does not read.
std::optional<ClanRating> read_rating(std::string_view line)
{
    const auto fields = text::split(text::trim(line), '|');
    if (fields.size() < 4)
    {
        return std::nullopt;
    }
    const auto align = plus_unsigned(text::trim(fields[0]), 255);
    const std::string_view sign = text::trim(fields[1]);
    const std::string_view name = text::trim(fields[2]);
    const auto points = plus_unsigned(text::trim(fields[3]), std::numeric_limits<std::uint64_t>::max());
    if (!align || !gif_sign(sign) || name.empty() || !points)
    {
        return std::nullopt;
    }
    // The level is the sixth field and optional: a shorter row or an unreadable level leaves it
    // empty and keeps the row. The fifth field is not used.
    return ClanRating{
        .align = static_cast<std::uint8_t>(*align),
        .sign = std::string(sign),
        .name = std::string(name),
        .points = *points,
        .level = fields.size() >= 6 ? plus_minus_i16(text::trim(fields[5])) : std::nullopt,
    };
}

// Writes an explicit null for an empty optional, so the key it is stored under stays in the
// answer.
template <class T>
nlohmann::ordered_json optional_json(const std::optional<T>& value)
{
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json member_json(const ClanMember& member)
{
    // The library turns a brace list into an object when each element is a pair that starts with a
    // string, and `ordered_json` keeps the keys in the order written here.
    return nlohmann::ordered_json{
        {"id", member.id},
        {"nick", member.nick},
        {"level", member.level},
        {"role", std::string(role_text(member.role))},
    };
}

nlohmann::ordered_json party_json(const clan_wars::WarParty& party)
{
    return nlohmann::ordered_json{
        {"sign", party.sign},
        {"name", party.name},
        {"align", party.align},
        {"level", party.level},
        {"score", party.score},
    };
}

} // namespace

std::string_view role_text(ClanRole role) noexcept
{
    switch (role)
    {
        case ClanRole::Head:
            return "head";
        case ClanRole::Deputy:
            return "deputy";
        case ClanRole::Member:
            return "member";
    }
    // Reached just by a value outside the enumerators, which then reads as an ordinary member.
    return "member";
}

std::expected<ReadRows<ClanRoster>, std::string> parse_clan_rosters(std::string_view content)
{
    ReadRows<ClanRoster> out;
    for (const std::string_view line : file_lines(content))
    {
        if (text::is_blank(line))
        {
            continue;
        }
        // The shared counter mixes two kinds: a line refused as a whole adds one below, and each
        // bad member of an accepted clan adds one inside the call.
        if (auto roster = read_roster(line, out.skipped))
        {
            out.rows.push_back(std::move(*roster));
        }
        else
        {
            ++out.skipped;
        }
    }
    // Success therefore means at least one clan. On failure the skipped count is lost with `out`.
    if (out.rows.empty())
    {
        return std::unexpected(std::string("no clan in the rosters"));
    }
    return out;
}

std::expected<ReadRows<ClanRating>, std::string> parse_clan_rating(std::string_view content)
{
    ReadRows<ClanRating> out;
    for (const std::string_view line : file_lines(content))
    {
        // Headings, blank lines and other text are passed over without counting; what looks like a
        // row but does not read is counted below.
        if (!looks_like_row(line))
        {
            continue;
        }
        if (auto row = read_rating(line))
        {
            out.rows.push_back(std::move(*row));
        }
        else
        {
            ++out.skipped;
        }
    }
    if (out.rows.empty())
    {
        return std::unexpected(std::string("no clan in the rating"));
    }
    return out;
}

// Lists the rated clans first, in rating order, then the clans known from the rosters alone. With
// rating signs "b.gif" and "x.gif" and rosters "a" and "b", the result is "b" at place 1 with
// members, "x" at place 2 without, then "a" with neither place nor points.
std::vector<ClanEntry> join_clans(std::span<const ClanRating> rating, std::span<const ClanRoster> rosters)
{
    std::map<std::string, const ClanRoster*> index;
    for (const auto& roster : rosters)
    {
        // Points into the caller's span, so nothing is copied here. When a code occurs twice, the
        // later roster replaces the earlier one.
        index[roster.code] = &roster;
    }
    std::vector<ClanEntry> out;
    // Enough for the worst case, in which no rating row finds its roster.
    out.reserve(rating.size() + index.size());
    std::uint64_t place = 0;
    for (const auto& row : rating)
    {
        // Places are positions among the rows that were read, starting at 1; lines skipped during
        // parsing do not take a place.
        ++place;
        // Cuts ".gif" from the sign to get the roster's code. The sign must have at least four
        // characters or the length wraps; `read_rating` accepts none that short.
        std::string key = row.sign.substr(0, row.sign.size() - 4);
        const auto found = index.find(key);
        if (found != index.end())
        {
            const ClanRoster& roster = *found->second;
            // Where both sources know the clan, the roster's name, align and level win and the
            // rating gives just place and points.
            out.push_back(ClanEntry{
                .code = roster.code,
                .name = roster.name,
                .align = roster.align,
                .level = roster.level,
                .place = place,
                .points = row.points,
                .suzerain = roster.suzerain,
                .members = roster.members,
            });
            // Keeps the clan from being added again below. A second rating row with the same sign
            // then finds no roster and becomes an entry without members.
            index.erase(found);
            continue;
        }
        // No roster is known, so the members are none, which differs from a roster with an empty
        // list.
        out.push_back(ClanEntry{
            .code = std::move(key),
            .name = row.name,
            .align = row.align,
            .level = row.level,
            .place = place,
            .points = row.points,
            .suzerain = {},
            .members = std::nullopt,
        });
    }
    std::vector<const ClanRoster*> left;
    left.reserve(index.size());
    // Walks the rosters instead of the map so that the input order is there for the stable sort to
    // keep. The pointer test drops an earlier roster whose code a later one took over, as well as
    // the clans already placed.
    for (const auto& roster : rosters)
    {
        const auto found = index.find(roster.code);
        if (found != index.end() && found->second == &roster)
        {
            left.push_back(&roster);
        }
    }
    // Higher levels first, then names in byte order; full ties stay in roster order.
    std::ranges::stable_sort(left, [](const ClanRoster* a, const ClanRoster* b) {
        if (a->level != b->level)
        {
            return a->level > b->level;
        }
        return a->name < b->name;
    });
    for (const ClanRoster* roster : left)
    {
        out.push_back(ClanEntry{
            .code = roster->code,
            .name = roster->name,
            .align = roster->align,
            .level = roster->level,
            .place = std::nullopt,
            .points = std::nullopt,
            .suzerain = roster->suzerain,
            .members = roster->members,
        });
    }
    return out;
}

nlohmann::ordered_json clans_answer_json(
    std::span<const ClanEntry> clans,
    std::optional<std::int64_t> roster_updated_ms,
    std::optional<std::int64_t> rating_updated_ms,
    std::size_t skipped)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& clan : clans)
    {
        // Stays null when the clan has no roster and becomes an array, possibly empty, when it has
        // one, so a reader can tell the two apart.
        nlohmann::ordered_json members = nullptr;
        if (clan.members)
        {
            members = nlohmann::ordered_json::array();
            for (const auto& member : *clan.members)
            {
                members.push_back(member_json(member));
            }
        }
        list.push_back(nlohmann::ordered_json{
            {"code", clan.code},
            {"name", clan.name},
            {"align", clan.align},
            {"level", optional_json(clan.level)},
            {"place", optional_json(clan.place)},
            {"points", optional_json(clan.points)},
            {"suzerain", clan.suzerain},
            {"members", std::move(members)},
        });
    }
    return nlohmann::ordered_json{
        {"clans", std::move(list)},
        {"roster_updated_ms", optional_json(roster_updated_ms)},
        {"rating_updated_ms", optional_json(rating_updated_ms)},
        {"skipped", skipped},
    };
}

nlohmann::ordered_json wars_answer_json(const clan_wars::WarList& list)
{
    nlohmann::ordered_json wars = nlohmann::ordered_json::array();
    for (const auto& war : list.wars)
    {
        // Any status other than `Running` is written as "declared", so a further enumerator would
        // need its own case here.
        wars.push_back(nlohmann::ordered_json{
            {"attacker", party_json(war.attacker)},
            {"victim", party_json(war.victim)},
            {"status", war.status == clan_wars::WarStatus::Running ? "running" : "declared"},
            {"start_ms", war.start_ms},
            {"end_ms", war.end_ms},
        });
    }
    return nlohmann::ordered_json{{"wars", std::move(wars)}, {"skipped", list.skipped}};
}

std::expected<std::vector<player_info::page::player_info::RatingRow>, std::string> read_weekly_rating(
    std::string_view content)
{
    auto rows = player_info::page::player_info::parse_rating_rows(content);
    if (!rows)
    {
        // The number counts from 1 and includes blank lines, so it matches the line in the text
        // itself.
        return std::unexpected(fmt::format("malformed rating line {}", rows.error().line));
    }
    // `*rows` names an object inside the `expected`, so without the move the vector would be
    // copied.
    return std::move(*rows);
}

nlohmann::ordered_json ratings_answer_json(
    std::span<const player_info::page::player_info::RatingRow> rows,
    std::optional<std::int64_t> updated_ms)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& row : rows)
    {
        list.push_back(nlohmann::ordered_json{
            {"align", row.align},
            {"clan_sign", row.clan_sign},
            {"nick", row.nick},
            {"level", row.level},
            {"points", row.points},
        });
    }
    return nlohmann::ordered_json{{"rows", std::move(list)}, {"updated_ms", optional_json(updated_ms)}};
}

std::expected<std::vector<page::city::CityBuilding>, std::string> read_city_buildings(std::string_view content)
{
    std::vector<page::city::CityBuilding> out;
    page::city::CityLines lines(content);
    // Each call goes on with the same `lines` object, and the first empty result ends the loop.
    while (auto building = page::city::next_city_building(lines))
    {
        out.push_back(std::move(*building));
    }
    // A text without a building is an error, so success means at least one.
    if (out.empty())
    {
        return std::unexpected(std::string("no building line"));
    }
    return out;
}

nlohmann::ordered_json buildings_json(std::span<const page::city::CityBuilding> buildings)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& building : buildings)
    {
        // Stays an empty array, not null, when the building lists no repair needs.
        nlohmann::ordered_json repair = nlohmann::ordered_json::array();
        for (const auto& need : building.repair)
        {
            repair.push_back(
                nlohmann::ordered_json{{"id", need.id}, {"required", need.required}, {"delivered", need.delivered}});
        }
        out.push_back(
            nlohmann::ordered_json{{"code", building.code}, {"name", building.name}, {"repair", std::move(repair)}});
    }
    return out;
}

// The feed's `orders` go out under the singular key "order" and its `store` under the same name.
// Both are arrays in feed order, empty when the feed has none.
nlohmann::ordered_json city_hall_json(const city_hall::page::city_hall::CityHallFeed& feed)
{
    nlohmann::ordered_json orders = nlohmann::ordered_json::array();
    for (const auto& order : feed.orders)
    {
        orders.push_back(nlohmann::ordered_json{
            {"kind", std::string(order.kind.text())},
            {"id", order.id},
            {"name", order.name},
            {"img", order.img},
            {"delivered", order.delivered},
            {"required", order.required},
        });
    }
    nlohmann::ordered_json store = nlohmann::ordered_json::array();
    for (const auto& item : feed.store)
    {
        store.push_back(nlohmann::ordered_json{
            {"kind", std::string(item.kind.text())},
            {"name", item.name},
            {"img", item.img},
            {"qty", item.qty},
        });
    }
    return nlohmann::ordered_json{
        {"city", feed.city},
        {"start_ms", feed.start_ms},
        {"end_ms", feed.end_ms},
        {"order", std::move(orders)},
        {"store", std::move(store)},
    };
}

} // namespace ruzad_ived::plugins::ratings

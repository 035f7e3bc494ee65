#pragma once

// The service host's clan files, the clan rosters ("info/clans.txt": one
// clan a line, "|" fields, members "id,nick,level,role" joined by "#") and
// the clan rating ("rate/clans.txt": "align|sign.gif|name|points|…|level"),
// joined into one clan list by clan code; and the JSON answers of the clan,
// war, rating, buildings and city hall commands. Pure.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/page/city.hpp"
#include "ruzad_ived/plugins/city_hall/page/city_hall.hpp"
#include "ruzad_ived/plugins/clan_wars/clan_wars.hpp"
#include "ruzad_ived/plugins/player_info/page/player_info.hpp"

namespace ruzad_ived::plugins::ratings
{

enum class ClanRole : std::uint8_t
{
    Head = 1,
    Deputy = 2,
    Member = 3,
};

// "head", "deputy", "member".
[[nodiscard]] std::string_view role_text(ClanRole role) noexcept;

struct ClanMember
{
    std::uint32_t id = 0;
    std::string nick; // as written, never empty
    std::uint8_t level = 0;
    ClanRole role = ClanRole::Member;

    friend bool operator==(const ClanMember&, const ClanMember&) = default;
};

struct ClanRoster
{
    std::string code; // never empty
    std::string name;
    std::uint8_t align = 0;
    std::int16_t level = 0;
    std::string suzerain;
    std::vector<ClanMember> members;

    friend bool operator==(const ClanRoster&, const ClanRoster&) = default;
};

struct ClanRating
{
    std::uint8_t align = 0;
    std::string sign; // "<code>.gif"
    std::string name; // never empty
    std::uint64_t points = 0;
    std::optional<std::int16_t> level;

    friend bool operator==(const ClanRating&, const ClanRating&) = default;
};

struct ClanEntry
{
    std::string code;
    std::string name;
    std::uint8_t align = 0;
    std::optional<std::int16_t> level;
    std::optional<std::uint64_t> place;
    std::optional<std::uint64_t> points;
    std::string suzerain;
    std::optional<std::vector<ClanMember>> members;

    friend bool operator==(const ClanEntry&, const ClanEntry&) = default;
};

template <class Row>
struct ReadRows
{
    std::vector<Row> rows;
    // Rejected lines (and, for the rosters, member entries).
    std::size_t skipped = 0;
};

// Fails with "no clan in the rosters" when no line reads.
[[nodiscard]] std::expected<ReadRows<ClanRoster>, std::string> parse_clan_rosters(std::string_view text);
// Fails with "no clan in the rating" when no row reads.
[[nodiscard]] std::expected<ReadRows<ClanRating>, std::string> parse_clan_rating(std::string_view text);

// Rated clans in rating order (places from 1), then the unrated rosters by
// level, highest first, then name.
[[nodiscard]] std::vector<ClanEntry> join_clans(
    std::span<const ClanRating> rating,
    std::span<const ClanRoster> rosters);

// {"clans", "roster_updated_ms", "rating_updated_ms", "skipped"}.
[[nodiscard]] nlohmann::ordered_json clans_answer_json(
    std::span<const ClanEntry> clans,
    std::optional<std::int64_t> roster_updated_ms,
    std::optional<std::int64_t> rating_updated_ms,
    std::size_t skipped);

// {"wars": [{"attacker", "victim", "status", "start_ms", "end_ms"}], "skipped"}.
[[nodiscard]] nlohmann::ordered_json wars_answer_json(const clan_wars::WarList& list);

// A weekly rating file: all rows, or the reason "malformed rating line <n>".
[[nodiscard]] std::expected<std::vector<player_info::page::player_info::RatingRow>, std::string> read_weekly_rating(
    std::string_view text);

// {"rows": [{"align", "clan_sign", "nick", "level", "points"}], "updated_ms"}.
[[nodiscard]] nlohmann::ordered_json ratings_answer_json(
    std::span<const player_info::page::player_info::RatingRow> rows,
    std::optional<std::int64_t> updated_ms);

// Every building line of a getcity.cgi reply; "no building line" when none reads.
[[nodiscard]] std::expected<std::vector<page::city::CityBuilding>, std::string> read_city_buildings(
    std::string_view text);

// [{"code", "name", "repair": [{"id", "required", "delivered"}]}].
[[nodiscard]] nlohmann::ordered_json buildings_json(std::span<const page::city::CityBuilding> buildings);

// {"city", "start_ms", "end_ms", "order", "store"}.
[[nodiscard]] nlohmann::ordered_json city_hall_json(const city_hall::page::city_hall::CityHallFeed& feed);

} // namespace ruzad_ived::plugins::ratings

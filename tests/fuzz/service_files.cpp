// The service host's text files as they arrive (windows-1251, decoded first):
// the clan rosters and the clan rating, joined; a weekly rating; a
// getcity.cgi reply; and the answers each of them writes, which must always
// serialize.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/ratings/ratings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace ratings = ruzad_ived::plugins::ratings;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = ruzad_ived::page::text::decode_cp1251(bytes);

    const auto rosters = ratings::parse_clan_rosters(text);
    const auto rating = ratings::parse_clan_rating(text);
    if (rosters || rating)
    {
        const auto joined = ratings::join_clans(
            rating ? std::span<const ratings::ClanRating>(rating->rows) : std::span<const ratings::ClanRating>{},
            rosters ? std::span<const ratings::ClanRoster>(rosters->rows) : std::span<const ratings::ClanRoster>{});
        (void)ratings::clans_answer_json(joined, 0, {}, 0).dump();
    }
    if (const auto weekly = ratings::read_weekly_rating(text))
    {
        (void)ratings::ratings_answer_json(*weekly, {}).dump();
    }
    if (const auto buildings = ratings::read_city_buildings(text))
    {
        (void)ratings::buildings_json(*buildings).dump();
    }
    return 0;
}

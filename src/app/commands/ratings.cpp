#include "app/commands/ratings.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/commands/declared.hpp"
#include "app/commands/engine_state.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/clan_wars/status.hpp"
#include "rozuz_ovezoz/plugins/player_info/records/card.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "rozuz_ovezoz/upstream/service.hpp"
#include "runtime/task.hpp"
#include "ruzad_ived/plugins/player_info/page/player_info.hpp"
#include "ruzad_ived/plugins/ratings/ratings.hpp"

namespace keldmark_lib::commands::ratings
{

namespace
{

using command::Answer;
namespace service = rozuz_ovezoz::upstream::service;
namespace rules = ruzad_ived::plugins::ratings;

constexpr std::chrono::seconds FILE_TIMEOUT{10};

Answer clan_wars_fetch(const declared::Call& call)
{
    auto& ports = call.engine->ports;
    namespace clan_wars = rozuz_ovezoz::plugins::clan_wars;
    auto got = clan_wars::fetch_wars(
        ports.service,
        rozuz_ovezoz::upstream::hosts::upstream_url(*ports.upstream_hosts, clan_wars::WARS_PATH));
    if (!got)
    {
        return std::unexpected("Не удалось загрузить войны: " + got.error());
    }
    return rules::wars_answer_json(*got);
}

// The verdicts the clan wars cache holds on the players bosses attacked, each
// as "boss:clan-status" carries it, the oldest first.
Answer get_boss_clan_statuses(const declared::Call& call)
{
    namespace clan_wars = rozuz_ovezoz::plugins::clan_wars;
    nlohmann::ordered_json statuses = nlohmann::ordered_json::array();
    const auto& cache = call.engine->ports.clan_wars;
    const auto held =
        cache ? clan_wars::held_verdicts(*cache) : std::vector<std::pair<std::string, clan_wars::ClanVerdict>>{};
    for (const auto& [nick, verdict] : held)
    {
        nlohmann::ordered_json status;
        status["nick"] = nick;
        status["atWar"] = verdict.at_war;
        status["clan"] = verdict.clan;
        status["fightId"] =
            verdict.fight_id ? nlohmann::ordered_json(*verdict.fight_id) : nlohmann::ordered_json(nullptr);
        statuses.push_back(std::move(status));
    }
    nlohmann::ordered_json out;
    out["statuses"] = std::move(statuses);
    return out;
}

Answer ratings_fetch(const declared::Call& call)
{
    const auto ports = call.engine->ports.service;
    const std::string url = fmt::format("{}/rate/weekly_{}.txt", service::service_base(ports), call.integer("prof"));
    const service::ServiceReader<std::vector<ruzad_ived::plugins::player_info::page::player_info::RatingRow>> reader =
        rules::read_weekly_rating;
    auto got = service::fetch_service_text(ports, url, "ratings", FILE_TIMEOUT, reader);
    if (!got)
    {
        return std::unexpected("Не удалось загрузить рейтинг: " + got.error());
    }
    return rules::ratings_answer_json(got->value, service::last_modified_ms(got->headers));
}

Answer clans_fetch(const declared::Call& call)
{
    const auto ports = call.engine->ports.service;
    const std::string base = service::service_base(ports);
    using Rosters = rules::ReadRows<rules::ClanRoster>;
    using Rating = rules::ReadRows<rules::ClanRating>;
    const service::ServiceReader<Rosters> read_rosters = rules::parse_clan_rosters;
    const service::ServiceReader<Rating> read_rating = rules::parse_clan_rating;
    // Both files at once; the answer waits for both.
    std::optional<std::expected<service::ServiceText<Rating>, std::string>> rating;
    auto rating_task = rt::spawn("clans-rating", [&] {
        rating = service::fetch_service_text(
            ports,
            service::join_base(base, "rate/clans.txt"),
            "ratings clan rating",
            FILE_TIMEOUT,
            read_rating);
    });
    auto rosters = service::fetch_service_text(
        ports,
        service::join_base(base, "info/clans.txt"),
        "ratings clans",
        FILE_TIMEOUT,
        read_rosters);
    rating_task.join();
    if (!rosters)
    {
        return std::unexpected("Не удалось загрузить кланы: " + rosters.error());
    }
    if (!rating || !*rating)
    {
        return std::unexpected(
            "Не удалось загрузить кланы: " + (rating ? rating->error() : std::string(service::NO_CONNECTION)));
    }
    const auto& rated = (*rating)->value;
    const auto clans = rules::join_clans(rated.rows, rosters->value.rows);
    return rules::clans_answer_json(
        clans,
        service::last_modified_ms(rosters->headers),
        service::last_modified_ms((*rating)->headers),
        rosters->value.skipped + rated.skipped);
}

Answer fetch_player_info(const declared::Call& call)
{
    namespace card = rozuz_ovezoz::plugins::player_info::card;
    const auto ports = call.engine->ports.player_card();
    const auto id = call.optional_text("id");
    auto found =
        card::fetch_player_card(ports, call.text("nick"), id ? std::optional<std::string_view>(*id) : std::nullopt);
    if (!found)
    {
        return std::unexpected(std::move(found.error()));
    }
    return ruzad_ived::plugins::player_info::page::player_info::player_info_json(*found);
}

using declared::Arg;
using declared::Needs;
using declared::Type;

constexpr Arg PLAYER_ARGS[] = {
    {.key = "nick", .type = Type::Text},
    {.key = "id", .type = Type::Text, .required = false},
};
constexpr Arg RATING_ARGS[] = {{.key = "prof", .type = Type::Integer, .min = 0, .max = 255}};

constexpr declared::Command COMMANDS[] = {
    {"clan_wars_fetch", Needs::Engine, {}, clan_wars_fetch},
    {"clans_fetch", Needs::Engine, {}, clans_fetch},
    {"fetch_player_info", Needs::EngineAfterArgs, PLAYER_ARGS, fetch_player_info},
    {"get_boss_clan_statuses", Needs::Engine, {}, get_boss_clan_statuses},
    {"ratings_fetch", Needs::EngineAfterArgs, RATING_ARGS, ratings_fetch},
};

} // namespace

std::span<const declared::Command> ratings_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::ratings

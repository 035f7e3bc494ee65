/*
 * Fetches city data from the game over the upstream service and answers it as JSON. The list of
 * buildings is requested here by URL and parsed by a reader handed to the fetch, while a city
 * hall's feed is left to the plugin's own fetch. Nothing is kept between calls in this code, and a
 * failed request becomes the command's error.
 */
#include "app/commands/city_hall.hpp"

#include <string>
#include <utility>

#include "app/commands/engine_state.hpp"
#include "rozuz_ovezoz/plugins/city_hall/watch.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "rozuz_ovezoz/upstream/service.hpp"
#include "ruzad_ived/plugins/ratings/ratings.hpp"

namespace keldmark_lib::commands::city_hall
{

namespace
{

using command::Answer;
namespace service = rozuz_ovezoz::upstream::service;
namespace rules = ruzad_ived::plugins::ratings;

constexpr std::chrono::seconds BUILDINGS_TIMEOUT{10};

Answer city_buildings_fetch(const declared::Call& call)
{
    auto& ports = call.engine->ports;
    const std::string url =
        rozuz_ovezoz::upstream::hosts::upstream_url(*ports.upstream_hosts, "modules/api/getcity.cgi?city1");
    // The declared type fixes what the reader yields, so got->value is a list of buildings,
    // already parsed when the fetch returns.
    const service::ServiceReader<std::vector<ruzad_ived::page::city::CityBuilding>> reader = rules::read_city_buildings;
    auto got = service::fetch_service_text(ports.service, url, "city buildings", BUILDINGS_TIMEOUT, reader);
    if (!got)
    {
        // The prefix says what failed to load; the service's own text follows it.
        return std::unexpected("Не удалось загрузить здания: " + got.error());
    }
    return rules::buildings_json(got->value);
}

Answer city_hall_fetch(const declared::Call& call)
{
    auto feed = rozuz_ovezoz::plugins::city_hall::fetch_known_city_hall(
        call.engine->ports.service,
        static_cast<std::uint8_t>(call.integer("city")));
    // This error is passed on as it is, without a prefix.
    if (!feed)
    {
        return std::unexpected(std::move(feed.error()));
    }
    return rules::city_hall_json(*feed);
}

// The range makes the handler's cast to a byte lossless; without it, 256 would wrap to city 0.
constexpr declared::Arg FETCH_ARGS[] = {{.key = "city", .type = declared::Type::Integer, .min = 0, .max = 255}};

constexpr declared::Command COMMANDS[] = {
    {"city_buildings_fetch", declared::Needs::Engine, {}, city_buildings_fetch},
    {"city_hall_fetch", declared::Needs::EngineAfterArgs, FETCH_ARGS, city_hall_fetch},
};

} // namespace

std::span<const declared::Command> city_hall_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::city_hall

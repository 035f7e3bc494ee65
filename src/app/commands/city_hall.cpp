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
using managed::ManagedState;
namespace service = rozuz_ovezoz::upstream::service;
namespace rules = ruzad_ived::plugins::ratings;

constexpr std::chrono::seconds BUILDINGS_TIMEOUT{10};

Answer city_buildings_fetch(ManagedState& state, nlohmann::json)
{
    auto engine = managed::engine(state, "city_buildings_fetch");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto& ports = (*engine)->ports;
    const std::string url =
        rozuz_ovezoz::upstream::hosts::upstream_url(*ports.upstream_hosts, "modules/api/getcity.cgi?city1");
    const service::ServiceReader<std::vector<ruzad_ived::page::city::CityBuilding>> reader = rules::read_city_buildings;
    auto got = service::fetch_service_text(ports.service, url, "city buildings", BUILDINGS_TIMEOUT, reader);
    if (!got)
    {
        return std::unexpected("Не удалось загрузить здания: " + got.error());
    }
    return rules::buildings_json(got->value);
}

Answer city_hall_fetch(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view NAME = "city_hall_fetch";
    auto city = command::byte_arg(args, NAME, "city");
    if (!city)
    {
        return std::unexpected(std::move(city.error()));
    }
    auto engine = managed::engine(state, NAME);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto feed = rozuz_ovezoz::plugins::city_hall::fetch_known_city_hall((*engine)->ports.service, *city);
    if (!feed)
    {
        return std::unexpected(std::move(feed.error()));
    }
    return rules::city_hall_json(*feed);
}

constexpr CityHallCommand COMMANDS[] = {
    {"city_buildings_fetch", city_buildings_fetch},
    {"city_hall_fetch", city_hall_fetch},
};

} // namespace

std::span<const CityHallCommand> city_hall_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::city_hall

#include "rozuz_ovezoz/plugins/movement/city_location.hpp"

#include <utility>

#include "ruzad_ived/page/city.hpp"
#include "ruzad_ived/page/city_location.hpp"

namespace rozuz_ovezoz::plugins::movement::map_store
{

std::optional<CityLocation> read_city_location(locks::RwLock<CityLocationState>& state, std::string_view body)
{
    std::optional<CityLocation> found;
    if (auto place = ruzad_ived::page::city_location::find_city_location(body))
    {
        found = CityLocation{.town = std::move(place->first), .quarter = std::move(place->second)};
    }
    CityLocationState read{
        .kind = found ? CityLocationState::Kind::Inside : CityLocationState::Kind::OutsideCity,
        .location = found.value_or(CityLocation{}),
        .room = ruzad_ived::page::city::parse_city_links(body)};
    *locks::write_named(state, CITY_LOCATION_SLOT) = std::move(read);
    return found;
}

void reseed_city_room(locks::RwLock<CityLocationState>& state, std::string_view body)
{
    auto room = ruzad_ived::page::city::parse_city_links(body);
    auto held = locks::write_named(state, CITY_LOCATION_SLOT);
    held->room = std::move(room);
    if (held->kind == CityLocationState::Kind::Unknown)
    {
        held->kind = CityLocationState::Kind::OutsideCity;
    }
}

void forget_city_location(locks::RwLock<CityLocationState>& state)
{
    *locks::write_named(state, CITY_LOCATION_SLOT) = CityLocationState{};
}

} // namespace rozuz_ovezoz::plugins::movement::map_store

/*
 * Keeps one shared slot in step with the last page seen: a city page overwrites it whole, a return
 * page replaces the room and keeps the place, a map page empties it. Pages are parsed before the
 * write lock is taken.
 */
#include "rozuz_ovezoz/plugins/movement/city_location.hpp"

#include <utility>

#include "ruzad_ived/page/city.hpp"
#include "ruzad_ived/page/city_location.hpp"

namespace rozuz_ovezoz::plugins::movement::city_location
{

std::optional<map_store::CityLocation> read_city_location(
    locks::RwLock<map_store::CityLocationState>& state,
    std::string_view body)
{
    std::optional<map_store::CityLocation> found;
    if (auto place = ruzad_ived::page::city_location::find_city_location(body))
    {
        found = map_store::CityLocation{.town = std::move(place->first), .quarter = std::move(place->second)};
    }
    map_store::CityLocationState read{
        .kind = found ? map_store::CityLocationState::Kind::Inside : map_store::CityLocationState::Kind::OutsideCity,
        .location = found.value_or(map_store::CityLocation{}),
        .room = ruzad_ived::page::city::parse_city_links(body)};
    *locks::write_named(state, map_store::CITY_LOCATION_SLOT) = std::move(read);
    // `value_or` copied `found` into the slot instead of moving it, so the caller still gets a
    // whole location.
    return found;
}

void reseed_city_room(locks::RwLock<map_store::CityLocationState>& state, std::string_view body)
{
    auto room = ruzad_ived::page::city::parse_city_links(body);
    auto held = locks::write_named(state, map_store::CITY_LOCATION_SLOT);
    held->room = std::move(room);
    // The slot holds links now, so it must not stay `Unknown`; the other two kinds pass unchanged.
    if (held->kind == map_store::CityLocationState::Kind::Unknown)
    {
        held->kind = map_store::CityLocationState::Kind::OutsideCity;
    }
}

void forget_city_location(locks::RwLock<map_store::CityLocationState>& state)
{
    *locks::write_named(state, map_store::CITY_LOCATION_SLOT) = map_store::CityLocationState{};
}

} // namespace rozuz_ovezoz::plugins::movement::city_location

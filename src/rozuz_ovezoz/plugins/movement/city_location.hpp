#pragma once

// The city page callback's store: where in its town the last city page
// stood and the links it offered, for the driver's town legs and the town
// executors.
//
// Thread: any; the state is written under its named write lock.

#include <optional>
#include <string_view>

#include "rozuz_ovezoz/plugins/movement/records/map_store.hpp"

namespace rozuz_ovezoz::plugins::movement::city_location
{

// Reads where a city page stands (`find_city_location`: the town and the
// quarter) and stores it, or that the page shows none, with the page's links
// and buildings (`parse_city_links`); gives the location it stored.
std::optional<map_store::CityLocation> read_city_location(
    locks::RwLock<map_store::CityLocationState>& state,
    std::string_view body);

// A return landed on a quarter page: its links and buildings become the
// room, the stored town and quarter stay; a state that held no city page yet
// holds this one as a page outside any named place.
void reseed_city_room(locks::RwLock<map_store::CityLocationState>& state, std::string_view body);

// A map page shows the character out of town: the stored room and location
// are dropped, so no town move starts from codes of a page left behind.
void forget_city_location(locks::RwLock<map_store::CityLocationState>& state);

} // namespace rozuz_ovezoz::plugins::movement::city_location

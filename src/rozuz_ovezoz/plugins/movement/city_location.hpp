#pragma once

// The city page callback's store: where in its town the last city page
// stood, for the driver's town legs.
//
// Thread: any; the state is written under its named write lock.

#include <optional>
#include <string_view>

#include "rozuz_ovezoz/plugins/movement/map_store.hpp"

namespace rozuz_ovezoz::plugins::movement::map_store
{

// Reads where a city page stands (`find_city_location`: the town and the
// quarter) and stores it, or that the page shows none; gives what it stored.
std::optional<CityLocation> read_city_location(util::RwLock<CityLocationState>& state, std::string_view body);

} // namespace rozuz_ovezoz::plugins::movement::map_store

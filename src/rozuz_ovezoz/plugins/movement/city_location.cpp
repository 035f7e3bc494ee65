#include "rozuz_ovezoz/plugins/movement/city_location.hpp"

#include <utility>

#include "ruzad_ived/page/city_location.hpp"

namespace rozuz_ovezoz::plugins::movement::map_store
{

std::optional<CityLocation> read_city_location(util::RwLock<CityLocationState>& state, std::string_view body)
{
    std::optional<CityLocation> found;
    if (auto place = ruzad_ived::page::city::find_city_location(body))
    {
        found = CityLocation{.town = std::move(place->first), .quarter = std::move(place->second)};
    }
    *util::write_named(state, CITY_LOCATION_SLOT) =
        found ? CityLocationState{.kind = CityLocationState::Kind::Inside, .location = *found}
              : CityLocationState{.kind = CityLocationState::Kind::OutsideCity};
    return found;
}

} // namespace rozuz_ovezoz::plugins::movement::map_store

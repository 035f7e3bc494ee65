/*
 * Decides which city halls to poll and when a watched scroll is worth announcing.
 * apply_store_watch_config puts new switches into the WatchState and clears marks that no longer
 * hold; evaluate_feed then checks a store against those switches and moves the city's mark, so
 * that one offer is announced once. Both change the state without a lock, so calls on the same
 * state must not overlap. Cities are numbered 1 and 2, and their marks lie at city - 1.
 */
#include "ruzad_ived/plugins/city_hall/city_hall.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "ruzad_ived/page/names.hpp"

namespace ruzad_ived::plugins::city_hall
{

namespace
{

// Only a real JSON boolean counts: 1 or "true" gives the fallback, as does a missing key.
bool flag(const nlohmann::json& message, const char* key, bool fallback)
{
    if (!message.is_object())
    {
        return fallback;
    }
    const auto found = message.find(key);
    return found != message.end() && found->is_boolean() ? found->get<bool>() : fallback;
}

bool city_flag(const StoreWatchConfig& config, std::uint8_t city)
{
    return city == 1 ? config.forpost : city == 2 && config.oktal;
}

// The cases follow the order of WATCHED_ITEMS. Reordering that array alone would tie the switches
// to the wrong scrolls, and an added item stays unwatched until it has a case here.
bool item_flag(const StoreWatchConfig& config, std::size_t item)
{
    switch (item)
    {
        case 0:
            return config.turotor;
        case 1:
            return config.swamp;
        case 2:
            return config.fort;
        default:
            return false;
    }
}

// Whether `config` watches scroll `item` in `city`.
bool watches(const StoreWatchConfig& config, std::uint8_t city, std::size_t item)
{
    return config.enabled && city_flag(config, city) && item_flag(config, item);
}

} // namespace

StoreWatchConfig store_watch_from_json(const nlohmann::json& message)
{
    StoreWatchConfig config;
    if (message.is_object())
    {
        const auto character = message.find("character");
        if (character != message.end() && character->is_string())
        {
            config.puid = character->get<std::string>();
        }
    }
    // Only the master switch defaults to off, so {"enabled": true} alone watches all three scrolls
    // in both cities.
    config.enabled = flag(message, "enabled", false);
    config.forpost = flag(message, "forpost", true);
    config.oktal = flag(message, "oktal", true);
    config.turotor = flag(message, "turotor", true);
    config.swamp = flag(message, "swamp", true);
    config.fort = flag(message, "fort", true);
    return config;
}

std::vector<std::uint8_t> city_hall_watch_codes(
    bool master,
    bool first,
    bool second,
    bool feature_a,
    bool feature_b,
    bool feature_c)
{
    std::vector<std::uint8_t> out;
    // A city without any scroll to look for is not worth a poll, so the city switches alone give
    // an empty list.
    if (!master || !(feature_a || feature_b || feature_c))
    {
        return out;
    }
    if (first)
    {
        out.push_back(1);
    }
    if (second)
    {
        out.push_back(2);
    }
    return out;
}

std::vector<std::uint8_t> store_watch_cities(const StoreWatchConfig& config)
{
    // Six arguments of the same type: the compiler would not notice two of them swapped.
    return city_hall_watch_codes(
        config.enabled,
        config.forpost,
        config.oktal,
        config.turotor,
        config.swamp,
        config.fort);
}

std::vector<std::uint8_t> newly_watched_cities(const StoreWatchConfig& before, const StoreWatchConfig& now)
{
    std::vector<std::uint8_t> out;
    for (const std::uint8_t city : {std::uint8_t{1}, std::uint8_t{2}})
    {
        for (std::size_t item = 0; item < WATCHED_ITEMS.size(); ++item)
        {
            if (watches(now, city, item) && !watches(before, city, item))
            {
                out.push_back(city);
                // One new scroll is enough; going on could list the city twice.
                break;
            }
        }
    }
    return out;
}

std::string_view city_hall_name(std::uint8_t city)
{
    switch (city)
    {
        case 1:
            return "Ратуша Форпоста";
        case 2:
            return "Ратуша Октала";
        default:
            return "Ратуша";
    }
}

// Has to hold before a city is used as an index into WatchState::announced, where 0 or 3 would
// miss the two marks.
bool known_city(std::uint8_t city)
{
    return city == 1 || city == 2;
}

Applied apply_store_watch_config(WatchState& state, const StoreWatchConfig& next)
{
    Applied applied;
    StoreWatchConfig before = state.config;
    if (next.puid != state.config.puid)
    {
        applied.character_changed = true;
        state.announced = {};
        // The former character's switches must not make a city count as already watched for the
        // new one.
        before = StoreWatchConfig{};
    }
    else
    {
        for (const std::uint8_t city : {std::uint8_t{1}, std::uint8_t{2}})
        {
            auto& announced = state.announced[city - 1];
            // A mark that is still watched stays, so saving the same settings again does not
            // repeat an announcement.
            if (announced && !watches(next, city, *announced))
            {
                announced.reset();
            }
        }
    }
    applied.poll_now = newly_watched_cities(before, next);
    state.config = next;
    applied.active = !store_watch_cities(next).empty();
    return applied;
}

std::optional<std::string> evaluate_feed(
    WatchState& state,
    std::uint8_t city,
    std::span<const page::city_hall::CityHallStoreItem> store)
{
    if (!known_city(city))
    {
        return std::nullopt;
    }
    auto& announced = state.announced[city - 1];
    // The first entry in store order that is both known and watched decides; later ones are not
    // looked at.
    for (const auto& entry : store)
    {
        const auto matched = std::ranges::find_if(WATCHED_ITEMS, [&](std::string_view item) {
            return ruzad_ived::page::names::names_match(entry.name, item);
        });
        if (matched == WATCHED_ITEMS.end())
        {
            continue;
        }
        const auto item = static_cast<std::uint8_t>(matched - WATCHED_ITEMS.begin());
        if (!watches(state.config, city, item))
        {
            continue;
        }
        // An empty mark equals no item, so the first sighting passes. Scroll 0 seen in two feeds
        // running is announced once.
        if (announced == item)
        {
            return std::nullopt;
        }
        announced = item;
        return entry.name;
    }
    // Nothing watched is on sale any more, so the same scroll is announced again when it returns.
    announced.reset();
    return std::nullopt;
}

} // namespace ruzad_ived::plugins::city_hall

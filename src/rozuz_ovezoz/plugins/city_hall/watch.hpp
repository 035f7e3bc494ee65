#pragma once

// The city hall watch: polls the city halls of Форпост and Октал for the
// watched teleport scrolls, at once when a configuration starts watching one
// and then every half hour, and raises one notice per scroll put on sale.
// And the fetch of one city hall's feed, which the city hall command uses too.
//
// Thread: the watch is one task of its own and owns all its state.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/upstream/service.hpp"
#include "runtime/channel.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/plugins/city_hall/city_hall.hpp"
#include "ruzad_ived/plugins/city_hall/page/city_hall.hpp"

namespace rozuz_ovezoz::plugins::city_hall
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::city_hall";
inline constexpr std::chrono::seconds WATCH_PERIOD{1800};
inline constexpr std::chrono::seconds FEED_TIMEOUT{10};

using ruzad_ived::plugins::city_hall::StoreWatchConfig;
using ruzad_ived::plugins::city_hall::page::city_hall::CityHallFeed;

// "<base>/info/cityhall_<city>.txt", checked to be that city's feed. Errors
// read "Не удалось загрузить ратушу: " and the fetch's reason.
[[nodiscard]] std::expected<CityHallFeed, std::string> fetch_city_hall(
    const upstream::service::ServicePorts& ports,
    std::string_view base,
    std::uint8_t city);

// "Неизвестная ратуша: <city>" for a city the watch does not know, before any
// request; otherwise the service base (probed when needed) and the feed.
[[nodiscard]] std::expected<CityHallFeed, std::string> fetch_known_city_hall(
    const upstream::service::ServicePorts& ports,
    std::uint8_t city);

struct WatchPorts
{
    std::function<std::expected<CityHallFeed, std::string>(std::uint8_t city)> fetch;
    // The store entry's name and the city.
    std::function<void(std::string item, std::uint8_t city)> announce;
    std::chrono::milliseconds period = WATCH_PERIOD;
};

// The configuration of a settings push message ({"Config": {...}}).
[[nodiscard]] StoreWatchConfig watch_config_of(const nlohmann::json& message);

// Runs until the channel closes or `stop` fires.
void city_hall_watch(const WatchPorts& ports, rt::Receiver<nlohmann::json> events, const rt::StopToken& stop);

} // namespace rozuz_ovezoz::plugins::city_hall

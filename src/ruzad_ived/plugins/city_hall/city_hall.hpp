#pragma once

// The city hall store watch's rules: which city halls it polls, which
// teleport scrolls it looks for, and when a scroll on sale is announced. The
// watch's task keeps a `WatchState` and feeds it configurations and feeds.
// Pure.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ruzad_ived/plugins/city_hall/page/city_hall.hpp"

namespace ruzad_ived::plugins::city_hall
{

// The scrolls, in match order; a hit yields the index.
inline constexpr std::array<std::string_view, 3> WATCHED_ITEMS = {
    "Телепорт (Остров Туротор)",
    "Телепорт (Гиблая Топь)",
    "Телепорт (Форт Звенящей Листвы)",
};

struct StoreWatchConfig
{
    // The active character's key; none without one.
    std::optional<std::string> puid;
    bool enabled = false;
    bool forpost = true; // city 1
    bool oktal = true;   // city 2
    bool turotor = true;
    bool swamp = true;
    bool fort = true;

    friend bool operator==(const StoreWatchConfig&, const StoreWatchConfig&) = default;
};

// The settings push's message {"character", "enabled", "forpost", "oktal",
// "turotor", "swamp", "fort"}; a missing or non-boolean flag takes its default.
[[nodiscard]] StoreWatchConfig store_watch_from_json(const nlohmann::json& message);

// Flags: master, target one, target two, three feature flags. Empty when the
// master is off or no feature flag is set; else 1 for target one, then 2.
[[nodiscard]] std::vector<std::uint8_t> city_hall_watch_codes(
    bool master,
    bool first,
    bool second,
    bool feature_a,
    bool feature_b,
    bool feature_c);

// The city halls a configuration polls.
[[nodiscard]] std::vector<std::uint8_t> store_watch_cities(const StoreWatchConfig& config);

// Cities 1 then 2 where `now` watches a scroll that `before` did not.
[[nodiscard]] std::vector<std::uint8_t> newly_watched_cities(
    const StoreWatchConfig& before,
    const StoreWatchConfig& now);

// "Ратуша Форпоста", "Ратуша Октала", else "Ратуша".
[[nodiscard]] std::string_view city_hall_name(std::uint8_t city);

// A city the watch knows (1 or 2).
[[nodiscard]] bool known_city(std::uint8_t city);

struct WatchState
{
    StoreWatchConfig config;
    // Per city 1 and 2: the index of the scroll last announced there.
    std::array<std::optional<std::uint8_t>, 2> announced;
};

struct Applied
{
    // To fetch at once, in order.
    std::vector<std::uint8_t> poll_now;
    // The character changed: the running deadline is dropped first.
    bool character_changed = false;
    // Enabled with a city and a scroll: the periodic pass runs.
    bool active = false;
};

[[nodiscard]] Applied apply_store_watch_config(WatchState& state, const StoreWatchConfig& next);

// The store entry to announce for `city`'s feed, when a watched scroll is on
// sale that was not announced last; updates the announcement.
[[nodiscard]] std::optional<std::string> evaluate_feed(
    WatchState& state,
    std::uint8_t city,
    std::span<const page::city_hall::CityHallStoreItem> store);

} // namespace ruzad_ived::plugins::city_hall

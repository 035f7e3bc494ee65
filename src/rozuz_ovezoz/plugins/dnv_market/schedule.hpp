#pragma once

// The timing of the DNV market scheduler as plain data: when the next sweep
// of the exchange is due, from the settings and the answers of the sweeps.
//
// Thread: any; pure.

#include <chrono>
#include <optional>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/plugins/dnv_market/actions/kinds.hpp"
#include "runtime/channel.hpp"

namespace rozuz_ovezoz::plugins::dnv_market
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::dnv_market";
inline constexpr std::chrono::seconds FIRST_SWEEP{3};
inline constexpr std::chrono::seconds RETRY_SWEEP{60};

using kinds::DnvMarketSettings;

// A sweep may run: enabled with a spend cap above 0.
[[nodiscard]] bool is_active(const DnvMarketSettings& settings);

// The settings push's message, {"Config": {"max_spend", "interval_minutes",
// "enabled"}}; anything else is none.
[[nodiscard]] std::optional<DnvMarketSettings> read_settings_message(const nlohmann::json& message);

// `now` plus `delay`, held at the clock's end instead of wrapping.
[[nodiscard]] rt::Instant saturating_add(rt::Instant now, std::chrono::seconds delay);

// The timing of the sweeps.
struct DnvSchedule
{
    DnvMarketSettings settings{.max_spend = 0, .interval_minutes = 12, .enabled = false};
    // Meaningful only while active.
    rt::Instant deadline{};

    // A settings message: becoming active arms the first sweep 3 s on;
    // otherwise the deadline stands.
    void on_settings(rt::Instant now, const DnvMarketSettings& next);
    // A sweep ended: soon again when it asked, else after the interval.
    void on_sweep_done(rt::Instant now, bool retry_soon);
    // When the next sweep is due; never while inactive.
    [[nodiscard]] rt::Instant due() const;
};

} // namespace rozuz_ovezoz::plugins::dnv_market

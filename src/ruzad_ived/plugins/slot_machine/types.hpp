#pragma once

// The slot machine's page and series records, shared by its driver, the spin
// command and the page overlay that the proxy injects.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace ruzad_ived::plugins::slot_machine::types
{

// The lock name of the series state slot.
inline constexpr std::string_view SERIES_STATE_SLOT = "ruzad_ived::plugins::slot_machine::types::SlotSeriesState";

// What a slot machine page offers, read from its "new Roulette(" call and its
// "actions" array.
struct SlotMachinePage
{
    std::string jackpot;    // as the page shows it, quotes removed
    std::string free_vcode; // sent with a free spin
    std::string paid_vcode; // sent with a paid spin
    bool free_available = false;
    bool enabled = false;

    bool operator==(const SlotMachinePage&) const = default;
};

enum class SlotPrize : std::uint8_t
{
    Nothing,
    Nv,
    Gold,
    Item,
};

// One answered spin.
struct SlotSpinOutcome
{
    std::string message{};
    std::array<std::uint8_t, 3> reels{};
    std::uint64_t dnv_milli = 0;
    SlotPrize prize = SlotPrize::Nothing;
    std::string jackpot{};
    bool enabled = false;

    bool operator==(const SlotSpinOutcome&) const = default;
};

// Why a series ended.
struct SlotStop
{
    enum class Reason : std::uint8_t
    {
        Done,
        Cancelled,
        NoFreeSpin,
        Disabled,
        SpinFailed,
        PageStale,
    };

    Reason reason = Reason::Done;
    std::string message; // SpinFailed only

    bool operator==(const SlotStop&) const = default;
};

// The progress of the running or the last series. A state with no stop and a
// total above 0 describes a running series.
struct SlotSeriesState
{
    std::uint32_t done = 0;
    std::uint32_t total = 0;
    std::uint32_t wins = 0;
    std::optional<SlotSpinOutcome> last{};
    std::optional<SlotStop> stop;

    [[nodiscard]] bool running() const
    {
        return total > 0 && !stop;
    }

    bool operator==(const SlotSeriesState&) const = default;
};

// "done", "reason" and the like: the texts of the event's JSON.
[[nodiscard]] std::string_view prize_text(SlotPrize prize);
[[nodiscard]] std::string_view stop_reason_text(SlotStop::Reason reason);
// The debug form of a stop in log lines: `Done`, `SpinFailed { message: "…" }`.
[[nodiscard]] std::string stop_debug_text(const SlotStop& stop);

// The payload of "slot_machine:state": {"done", "total", "wins", "last", "stop"}.
[[nodiscard]] nlohmann::ordered_json slot_series_state_json(const SlotSeriesState& state);

} // namespace ruzad_ived::plugins::slot_machine::types

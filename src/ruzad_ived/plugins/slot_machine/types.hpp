#pragma once

// The slot machine's page and series records, shared by its driver, the spin
// command and the page overlay that the proxy injects.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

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
    std::optional<SlotStop> stop;

    [[nodiscard]] bool running() const
    {
        return total > 0 && !stop;
    }

    bool operator==(const SlotSeriesState&) const = default;
};

} // namespace ruzad_ived::plugins::slot_machine::types

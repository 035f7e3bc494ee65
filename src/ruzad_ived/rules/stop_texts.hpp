#pragma once

// How the drivers word their stops for the player: why battle automation
// stopped, why island mode needs help, and why fishing cannot go on.
//
// Thread: any; pure.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "ruzad_ived/plugins/battle/battle.hpp"

namespace ruzad_ived::rules::stop_texts
{

namespace battle_stop = plugins::battle::stop;
using plugins::battle::StopReason;

[[nodiscard]] std::string battle_stop_text(const StopReason& reason);

struct IslandStopReason
{
    enum class Kind : std::uint8_t
    {
        NoScroll,
        ScrollUsedStillClosed,
        ScrollUseFailed,
        CannotReachPoint,
        RenewalNotApplied,
    };
    Kind kind = Kind::NoScroll;
    // The island scroll's display name; unused by CannotReachPoint.
    std::string scroll{};
};

[[nodiscard]] std::string island_stop_text(const IslandStopReason& reason);

struct FishingStopReason
{
    enum class Kind : std::uint8_t
    {
        NoBait,
        NoRod,
        RodRefused,
        NoNet,
        NotAtWater,
        PageUnreadable,
        Overweight,
        Captcha,
        Other,
    };
    Kind kind = Kind::NoBait;
    // Only for Other.
    std::string text{};

    friend bool operator==(const FishingStopReason&, const FishingStopReason&) = default;
};

// The reason's text; empty for Overweight and Captcha, which become stops of their own.
[[nodiscard]] std::string fishing_stop_text(const FishingStopReason& reason);

} // namespace ruzad_ived::rules::stop_texts

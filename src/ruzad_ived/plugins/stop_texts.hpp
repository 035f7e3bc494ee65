#pragma once

// How the drivers word their stops for the player: why battle automation
// stopped, why island mode needs help, and why fishing cannot go on.
//
// Thread: any; pure.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace ruzad_ived::plugins::stop_texts
{

namespace battle_stop
{

struct Instant
{};

struct AfterFirstStep
{};

struct AfterDamage
{};

struct HpBelow
{
    std::uint8_t threshold = 0; // percent; not part of the text
    std::uint32_t current = 0;
    std::uint32_t max = 0;
};

struct MpBelow
{
    std::uint8_t threshold = 0;
    std::uint32_t current = 0;
    std::uint32_t max = 0;
};

struct BloodyAttack
{
    std::uint8_t trauma = 0;
};

struct PvpAttack
{};

struct GaveUp
{};

struct GiveUpUnavailable
{};

} // namespace battle_stop

// In this order.
using StopReason = std::variant<
    battle_stop::Instant,
    battle_stop::AfterFirstStep,
    battle_stop::AfterDamage,
    battle_stop::HpBelow,
    battle_stop::MpBelow,
    battle_stop::BloodyAttack,
    battle_stop::PvpAttack,
    battle_stop::GaveUp,
    battle_stop::GiveUpUnavailable>;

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

} // namespace ruzad_ived::plugins::stop_texts

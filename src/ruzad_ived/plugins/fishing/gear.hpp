#pragma once

// One pass of the fishing gear excursion with a landing net: what the two
// weapon slots hold, and the one inventory action the pass takes. The
// executor opens the view, finds the rod and the net in the listing, asks
// here, sends the action and comes back for the next pass.
//
// Pure; any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace ruzad_ived::plugins::fishing::gear
{

inline constexpr std::string_view NET_NAME = "Сачок";
// Passes before the gear counts as unstable.
inline constexpr std::uint8_t MAX_GEAR_PASSES = 6;

struct WornItem
{
    std::string name{};
    std::string uid{};
};

enum class SlotHolds : std::uint8_t
{
    empty,
    rod,
    net,
    other,
};

struct GearView
{
    // Weapon slots 1 and 2.
    std::array<std::optional<WornItem>, 2> slots{};
    // A rod of the wanted list found in the listing outside the skipped copies.
    bool rod_in_listing = false;
    bool net_in_listing = false;
};

struct GearPassOptions
{
    bool with_net = true;
    // The worn rod was refused: only the copy this excursion put on counts as a rod.
    bool replace_worn = false;
    // The rod copy this excursion remembers (found worn or put on).
    std::optional<std::string> remembered_uid{};
};

// A worn item's kind under the options.
[[nodiscard]] SlotHolds classify_slot(const std::optional<WornItem>& item, const GearPassOptions& options);

struct GearStable
{
    friend bool operator==(const GearStable&, const GearStable&) = default;
};

struct GearNoRod
{
    friend bool operator==(const GearNoRod&, const GearNoRod&) = default;
};

struct PutOnRod
{
    friend bool operator==(const PutOnRod&, const PutOnRod&) = default;
};

struct PutOnNet
{
    friend bool operator==(const PutOnNet&, const PutOnNet&) = default;
};

// Take off the item of weapon slot 1 or 2.
struct TakeOff
{
    std::uint8_t slot = 1;
    friend bool operator==(const TakeOff&, const TakeOff&) = default;
};

using GearAction = std::variant<GearStable, GearNoRod, PutOnRod, PutOnNet, TakeOff>;

struct GearPass
{
    GearAction action;
    // The first rod seen worn, when none was remembered yet.
    std::optional<std::string> remember_uid{};
};

[[nodiscard]] GearPass decide_gear_pass(const GearView& view, const GearPassOptions& options);

} // namespace ruzad_ived::plugins::fishing::gear

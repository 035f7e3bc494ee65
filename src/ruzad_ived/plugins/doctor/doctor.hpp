#pragma once

// The doctor's kits page: one kit per "doctorform('…')" heal button, with
// what its item block tells about the kit. Pure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruzad_ived::plugins::doctor
{

struct KitDurability
{
    // -1 without a durability reading.
    std::int64_t current = -1;
    // 0 below the maximum, 1 at or above it, 2 without a reading.
    std::uint8_t state = 2;

    friend bool operator==(const KitDurability&, const KitDurability&) = default;
};

struct MedkitEntry
{
    // The block's title, stack count dropped; empty when it has none.
    std::string name;
    // The call's arguments, trimmed; `duid` and `vcode` are never empty.
    std::string duid;
    std::string vcode;
    std::string dprice;
    std::string dcurs;
    // YYYYMMDDhhmmss.
    std::optional<std::uint64_t> expiry;
    KitDurability durability;
    bool not_gift = true;
    // The block shows "Срок годности".
    bool has_expiry_label = false;
    // The injury kind code the kit heals.
    std::uint8_t dtype = 0;

    friend bool operator==(const MedkitEntry&, const MedkitEntry&) = default;
};

// In page order; calls with another number of arguments, an empty first or
// second one or a fourth that is no byte are no kits. Never fails.
[[nodiscard]] std::vector<MedkitEntry> parse_doctor_page(std::string_view page);

// The game's answer to a treatment request; values as the heal outcome's.
enum class HealReplyKind : std::uint8_t
{
    RequestSent = 0,
    Healed = 1,
    NoTrauma = 2,
    InBattle = 3,
    Failed = 6,
    Unknown = 7,
};

struct HealReply
{
    HealReplyKind kind = HealReplyKind::Unknown;
    // `Failed`: the game's whole message.
    std::string text;

    friend bool operator==(const HealReply&, const HealReply&) = default;
};

// The message block of a decoded reply page, read by its first match.
[[nodiscard]] HealReply parse_heal_reply(std::string_view page);

// A trimmed "+"-optional decimal from 1 to 4294967295; none otherwise.
[[nodiscard]] std::optional<std::uint32_t> parse_positive_number(std::string_view text);

} // namespace ruzad_ived::plugins::doctor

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

} // namespace ruzad_ived::plugins::doctor

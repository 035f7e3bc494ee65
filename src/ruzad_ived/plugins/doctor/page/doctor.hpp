#pragma once

// Choosing the doctor's kit for a patient's injury and the heal request
// built from it. All pure.

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "ruzad_ived/plugins/doctor/doctor.hpp"

namespace ruzad_ived::plugins::doctor::page::doctor
{

using DoctorKit = plugins::doctor::MedkitEntry;

struct KitChoice
{
    struct Kit
    {
        DoctorKit kit;
        friend bool operator==(const Kit&, const Kit&) = default;
    };

    // Crafted bags were to be skipped, and only they heal this kind.
    struct OnlyCraftedBags
    {
        friend bool operator==(const OnlyCraftedBags&, const OnlyCraftedBags&) = default;
    };

    // No kit heals this kind, and the page lists more titled items than
    // there are distinct kits.
    struct OtherItemsLeft
    {
        friend bool operator==(const OtherItemsLeft&, const OtherItemsLeft&) = default;
    };

    std::variant<Kit, OnlyCraftedBags, OtherItemsLeft> choice;

    friend bool operator==(const KitChoice&, const KitChoice&) = default;
};

// The sort key of a kit, smallest first.
struct KitRank
{
    // 0 perishable or "чемоданчик иоганна", 2 "полевая аптечка", 1 the rest.
    std::uint8_t rank = 1;
    std::uint64_t expiry = UINT64_MAX;
    std::uint8_t wear = 2;
    std::uint8_t not_gift = 1;
    std::uint64_t charges = UINT64_MAX;

    friend auto operator<=>(const KitRank&, const KitRank&) = default;
};

[[nodiscard]] KitRank kit_rank(const DoctorKit& kit);

// The first of the best kits that heal `code`; crafted bags left out when
// `skip_crafted` is set.
[[nodiscard]] const DoctorKit* choose_doctor_kit(std::span<const DoctorKit> kits, std::uint8_t code, bool skip_crafted);

[[nodiscard]] std::optional<KitChoice> read_doctor_page(std::string_view page, std::uint8_t code, bool skip_crafted);

// The name (stack count dropped) ends in the word I, II, III, IV or V.
[[nodiscard]] bool is_roman_numeral(std::string_view name);

// `nick` goes in as given: the caller percent-encodes it.
[[nodiscard]] std::string build_heal_body(const DoctorKit& kit, std::string_view nick, std::uint32_t price);

} // namespace ruzad_ived::plugins::doctor::page::doctor

#pragma once

// The character's extra abilities page ("Дополнительные возможности
// персонажа"): what it offers and the request that uses one ability. Pure.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ruzad_ived::plugins::abilities
{

inline constexpr std::string_view PAGE_MARKER = "Дополнительные возможности персонажа";

enum class AbilityKind
{
    Veteran,
    AngelBlessing,
    DarkCurse,
    Berserker,
    DistortingFog,
};

// The name as the page prints it ("БЕРСЕРКЕР").
[[nodiscard]] std::string_view page_name(AbilityKind kind);

struct AbilitiesPage
{
    // The table's names found in the page, in table order.
    std::vector<std::string> present;
    std::optional<std::string> veteran_link;
    std::optional<std::string> abil_1;
    std::optional<std::string> abil_2;
    bool is_abilities_page = false;
};

struct UseLink
{
    std::string link;
    bool operator==(const UseLink&) const = default;
};

struct UsePost
{
    std::string body;
    bool operator==(const UsePost&) const = default;
};

struct UseUnavailable
{
    bool operator==(const UseUnavailable&) const = default;
};

using AbilityUse = std::variant<UseLink, UsePost, UseUnavailable>;

// The first "location='" link that opens the veteran bonus (get_id=56&act=301).
[[nodiscard]] std::optional<std::string> find_veteran_link(std::string_view page);

// The first quoted argument of the first call with that prefix ("abil_1(").
[[nodiscard]] std::optional<std::string> read_ability_slots(std::string_view page, std::string_view prefix);

[[nodiscard]] AbilitiesPage read_abilities_page(std::string_view page);

// `nick` is the player the ability is cast on; it is encoded for the form.
[[nodiscard]] AbilityUse parse_abilities_page(AbilityKind kind, const AbilitiesPage& page, std::string_view nick);

} // namespace ruzad_ived::plugins::abilities

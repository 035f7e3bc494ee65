#pragma once
// The second form's battle groups: its ability tables (names by game id, the
// recovery potions, the catalogue a game id belongs to), the group reader,
// and the small readers of its top-level elements.
//
// Pure. Thread: any.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ruzad_ived/plugins/battle/scenario/config.hpp"
#include "ruzad_ived/profile_import/profile_import.hpp"

namespace ruzad_ived::profile_import::brannik::battle
{

using plugins::battle::scenario::config::BattleGroup;

// The other client's name in the warning texts.
inline constexpr std::string_view CLIENT_NAME = "Brannik";

enum class PotionClass : std::uint8_t
{
    Hp,
    Mp,
    Both,
};

enum class AbilityClass : std::uint8_t
{
    None,
    BlockMagic,
    Magic,
    Technique,
};

struct RecoveryPotion
{
    std::string_view key;
    PotionClass kind = PotionClass::Hp;
};

// Empty for an id without a name.
[[nodiscard]] std::string_view ability_name(std::uint32_t id);
[[nodiscard]] std::optional<RecoveryPotion> recovery_potion(std::uint32_t id, std::string_view name);
[[nodiscard]] AbilityClass ability_class(std::uint32_t id);

// Carries a group element's fight settings into `group`.
void read_user_battle_group(
    const XmlElement& element,
    BattleGroup& group,
    bool players_group,
    std::vector<std::string>& warnings);

// "Все", "Люди", …; "№" and the code for one without a name.
[[nodiscard]] std::string enemy_class_name(std::uint64_t code);

struct Contacts
{
    const XmlElement* own = nullptr;
    std::vector<const XmlElement*> others;
};

// The user's own entry (name trimmed and lower-cased) and the others.
[[nodiscard]] Contacts split_contacts(Elements root);
// The first element's text as a signed whole number.
[[nodiscard]] std::optional<std::int64_t> child_int(Elements root, std::string_view name);

} // namespace ruzad_ived::profile_import::brannik::battle

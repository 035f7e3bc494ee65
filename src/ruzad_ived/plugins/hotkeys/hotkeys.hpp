#pragma once

// Keyboard shortcuts bound to game actions: the key chord rules and the reader
// of the "hotkeys" settings section. The action shapes that timers share
// (use an item, a set, an ability, put on a complect) are defined here once.
//
// Thread: any; pure.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/record_reader.hpp"

namespace ruzad_ived::plugins::hotkeys
{

// ---- Key chords ------------------------------------------------------------

enum class KeyChordError : std::uint8_t
{
    Order,
    Key,
    Types,
    Reserved,
};

// "order", "key", "types", "reserved".
[[nodiscard]] std::string_view key_chord_error_text(KeyChordError error);

// A chord such as "Ctrl+Shift+F5": modifiers in the order Ctrl, Alt, Shift,
// Meta, then one key (F1 to F12, KeyA to KeyZ, Digit0 to Digit9; letters and
// digits need Ctrl, Alt or Meta). Each chord has one written form, so an
// accepted text comes back unchanged and equal chords have equal texts.
[[nodiscard]] std::expected<std::string, KeyChordError> parse_key_chord(std::string_view text);

// ---- Actions ---------------------------------------------------------------

enum class AutoTarget : std::uint8_t
{
    Battle,
    Island,
    Hunt,
    Fishing,
    Mining,
    DoctorTurbo,
};

enum class AbilityKind : std::uint8_t
{
    Veteran,
    AngelBlessing,
    DarkCurse,
    Berserker,
    DistortingFog,
};

// Exact texts: "battle", "island", "hunt", "fishing", "mining", "doctorTurbo".
[[nodiscard]] common::record_reader::Result<AutoTarget> read_auto_target(const nlohmann::json& value);
// Exact texts: "veteran", "angelBlessing", "darkCurse", "berserker", "distortingFog".
[[nodiscard]] common::record_reader::Result<AbilityKind> read_ability_kind(const nlohmann::json& value);

// Use an inventory item `count` times; the item is a name or a consumables
// catalog id.
struct UseItem
{
    std::string item;
    std::uint8_t count = 0;

    bool operator==(const UseItem&) const = default;
};

struct UseSet
{
    std::string set_id;

    bool operator==(const UseSet&) const = default;
};

struct UseAbility
{
    AbilityKind ability = AbilityKind::Veteran;

    bool operator==(const UseAbility&) const = default;
};

struct EquipComplect
{
    std::string name;

    bool operator==(const EquipComplect&) const = default;
};

struct ToggleAuto
{
    AutoTarget target = AutoTarget::Battle;

    bool operator==(const ToggleAuto&) const = default;
};

struct ReloadGame
{
    bool operator==(const ReloadGame&) const = default;
};

using HotkeyAction = std::variant<UseItem, UseSet, UseAbility, EquipComplect, ToggleAuto, ReloadGame>;

struct HotkeyBinding
{
    std::string key;
    HotkeyAction action;

    bool operator==(const HotkeyBinding&) const = default;
};

// The bindings of the "hotkeys" section in stored order: unreadable or refused
// entries are left out, counts brought into 1 to 99, and of several bindings
// of one chord only the first is kept. Never fails.
[[nodiscard]] std::vector<HotkeyBinding> parse_hotkey_bindings(const nlohmann::json* section);

// ---- Shapes shared with timer actions ---------------------------------------

// Field lists of the shared variants, in declared order.
inline constexpr std::string_view USE_ITEM_FIELDS[] = {"item", "count"};
inline constexpr std::string_view USE_SET_FIELDS[] = {"setId"};
inline constexpr std::string_view USE_ABILITY_FIELDS[] = {"ability"};
inline constexpr std::string_view EQUIP_COMPLECT_FIELDS[] = {"name"};

// Reads a shared variant from its opened record; a failure stays in `record`.
[[nodiscard]] UseItem read_use_item(common::record_reader::Record& record);
[[nodiscard]] UseSet read_use_set(common::record_reader::Record& record);
[[nodiscard]] UseAbility read_use_ability(common::record_reader::Record& record);
[[nodiscard]] EquipComplect read_equip_complect(common::record_reader::Record& record);

// A stored use count brought into 1 to 99.
[[nodiscard]] std::uint8_t bounded_use_count(std::uint8_t count);

} // namespace ruzad_ived::plugins::hotkeys

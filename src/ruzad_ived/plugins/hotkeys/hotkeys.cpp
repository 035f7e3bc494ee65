/*
 * Turns the stored "hotkeys" section into bindings, and checks the texts of key chords.
 * parse_hotkey_bindings walks the list and hands each element to read_binding, which reads the key
 * and the tagged action and runs the key through parse_key_chord. The action then passes
 * bring_into_bounds, which adjusts it or has the entry dropped, and last comes the test for a
 * chord already taken. A bad entry costs only itself, as its error is discarded and the walk goes
 * on. The four shared action readers leave a failure in the record they are given, so their caller
 * must ask the record before using the value.
 */
#include "ruzad_ived/plugins/hotkeys/hotkeys.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::plugins::hotkeys
{

namespace
{

namespace rr = common::record_reader;
using nlohmann::json;

// The position is the rank: parse_key_chord looks for each modifier only behind the one found
// before, so reordering this list changes which chords are accepted.
constexpr std::array<std::string_view, 4> MODIFIERS = {"Ctrl", "Alt", "Shift", "Meta"};

// Compared with the whole chord text, so an entry must be spelled in the modifier order above.
// "Meta+Alt+KeyH" would match nothing, since such a text is already refused for its order.
constexpr std::array<std::string_view, 23> RESERVED_CHORDS = {
    "Alt+F4",    "Ctrl+KeyC",     "Ctrl+KeyV",      "Ctrl+KeyX",       "Ctrl+KeyA",       "Ctrl+KeyZ",
    "Ctrl+KeyY", "Ctrl+KeyN",     "Meta+KeyC",      "Meta+KeyV",       "Meta+KeyX",       "Meta+KeyA",
    "Meta+KeyZ", "Meta+KeyY",     "Meta+KeyN",      "Meta+KeyQ",       "Meta+KeyW",       "Meta+KeyH",
    "Meta+KeyM", "Alt+Meta+KeyH", "Ctrl+Meta+KeyF", "Ctrl+Shift+KeyZ", "Shift+Meta+KeyZ",
};

bool is_letter_key(std::string_view key)
{
    // The size test comes first, so that key[3] exists and longer texts such as "KeyAB" fail.
    return key.size() == 4 && key.starts_with("Key") && key[3] >= 'A' && key[3] <= 'Z';
}

bool is_digit_key(std::string_view key)
{
    return key.size() == 6 && key.starts_with("Digit") && key[5] >= '0' && key[5] <= '9';
}

bool is_function_key(std::string_view key)
{
    if (key.size() == 2)
    {
        // "F0" is refused here; the two-digit keys are compared as whole texts below.
        return key[0] == 'F' && key[1] >= '1' && key[1] <= '9';
    }
    return key == "F10" || key == "F11" || key == "F12";
}

constexpr rr::EnumName<AutoTarget> AUTO_TARGET_NAMES[] = {
    {"battle", AutoTarget::Battle},
    {"island", AutoTarget::Island},
    {"hunt", AutoTarget::Hunt},
    {"fishing", AutoTarget::Fishing},
    {"mining", AutoTarget::Mining},
    {"doctorTurbo", AutoTarget::DoctorTurbo},
};

constexpr rr::EnumName<AbilityKind> ABILITY_NAMES[] = {
    {"veteran", AbilityKind::Veteran},
    {"angelBlessing", AbilityKind::AngelBlessing},
    {"darkCurse", AbilityKind::DarkCurse},
    {"berserker", AbilityKind::Berserker},
    {"distortingFog", AbilityKind::DistortingFog},
};

constexpr std::string_view TOGGLE_AUTO_FIELDS[] = {"target"};

// In the order of HotkeyAction's alternatives.
constexpr rr::Variant ACTION_VARIANTS[] = {
    {"useItem", USE_ITEM_FIELDS},
    {"useSet", USE_SET_FIELDS},
    {"useAbility", USE_ABILITY_FIELDS},
    {"equipComplect", EQUIP_COMPLECT_FIELDS},
    {"toggleAuto", TOGGLE_AUTO_FIELDS},
    {"reloadGame", {}},
};

rr::Result<HotkeyAction> read_hotkey_action(const json& value)
{
    auto tagged = rr::open_tagged(value, ACTION_VARIANTS);
    if (!tagged)
    {
        return std::unexpected(tagged.error());
    }
    auto& record = tagged->record;
    HotkeyAction action;
    // The case numbers are positions in ACTION_VARIANTS, so a variant moved or inserted there
    // needs the same change here. The default branch takes the last one, "reloadGame", which has
    // no fields.
    switch (tagged->variant)
    {
        case 0:
            action = read_use_item(record);
            break;
        case 1:
            action = read_use_set(record);
            break;
        case 2:
            action = read_use_ability(record);
            break;
        case 3:
            action = read_equip_complect(record);
            break;
        case 4:
            action = ToggleAuto{.target = record.required("target", read_auto_target)};
            break;
        default:
            action = ReloadGame{};
            break;
    }
    // The readers above hand back an action even when a field failed, so the result has to go
    // through the record, which holds that failure.
    return record.finish(std::move(action));
}

constexpr std::string_view BINDING_FIELDS[] = {"key", "action"};

std::optional<HotkeyBinding> read_binding(const json& value)
{
    auto record = rr::Record::open(value, BINDING_FIELDS);
    if (!record)
    {
        return std::nullopt;
    }
    HotkeyBinding binding{
        .key = record->required("key", rr::read_text),
        .action = record->required("action", read_hotkey_action),
    };
    // The record is asked first, because after a failed read the key is no text worth parsing.
    if (record->failed() || !parse_key_chord(binding.key))
    {
        return std::nullopt;
    }
    return binding;
}

// The binding's action within its bounds, or false when it must be dropped.
bool bring_into_bounds(HotkeyAction& action)
{
    if (auto* use = std::get_if<UseItem>(&action))
    {
        // An odd count is corrected and the binding stays: 0 becomes 1 and 200 becomes 99.
        use->count = bounded_use_count(use->count);
    }
    else if (const auto* set = std::get_if<UseSet>(&action))
    {
        // The id is only tested for being blank and is kept as written, unlike the complect name
        // below, which is stored trimmed.
        return !page::text::is_blank(set->set_id);
    }
    else if (auto* complect = std::get_if<EquipComplect>(&action))
    {
        complect->name = std::string(page::text::trim(complect->name));
        return !complect->name.empty();
    }
    else if (const auto* toggle = std::get_if<ToggleAuto>(&action))
    {
        // Island mode is switched from its own panel only.
        return toggle->target != AutoTarget::Island;
    }
    return true;
}

} // namespace

std::string_view key_chord_error_text(KeyChordError error)
{
    switch (error)
    {
        case KeyChordError::Order:
            return "order";
        case KeyChordError::Key:
            return "key";
        case KeyChordError::Types:
            return "types";
        case KeyChordError::Reserved:
            return "reserved";
    }
    return "";
}

std::expected<std::string, KeyChordError> parse_key_chord(std::string_view text)
{
    // In "Ctrl+Shift+F5" the last plus is at index 10, so the key is "F5" and the modifiers are
    // "Ctrl+Shift+". A text without a plus is all key, and "Ctrl+" leaves an empty key, which is
    // refused as Key.
    auto last_plus = text.rfind('+');
    std::string_view key = last_plus == std::string_view::npos ? text : text.substr(last_plus + 1);
    std::size_t next_modifier = 0;
    bool command_modifier = false;
    if (last_plus != std::string_view::npos)
    {
        // The closing plus stays in, so each round of the loop finds one. Without it the last find
        // would give npos, npos + 1 wraps to 0, and the loop would never shorten the text.
        std::string_view rest = text.substr(0, last_plus + 1);
        while (!rest.empty())
        {
            auto plus = rest.find('+');
            auto part = rest.substr(0, plus);
            rest.remove_prefix(plus + 1);
            // Starting behind the last match refuses wrong order and repeats alike. For
            // "Shift+Ctrl+F5", Shift is found at 2, the next search covers only Meta, and Ctrl
            // gives Order. Unknown and empty parts end the same way.
            auto found =
                std::find(MODIFIERS.begin() + static_cast<std::ptrdiff_t>(next_modifier), MODIFIERS.end(), part);
            if (found == MODIFIERS.end())
            {
                return std::unexpected(KeyChordError::Order);
            }
            next_modifier = static_cast<std::size_t>(found - MODIFIERS.begin()) + 1;
            // Shift does not count, so "Shift+KeyA" is refused as Types while "Shift+F5" passes.
            command_modifier = command_modifier || part != "Shift";
        }
    }
    if (is_letter_key(key) || is_digit_key(key))
    {
        if (!command_modifier)
        {
            return std::unexpected(KeyChordError::Types);
        }
    }
    else if (!is_function_key(key))
    {
        return std::unexpected(KeyChordError::Key);
    }
    // Comparing the plain text is enough, because a text that got this far has the only accepted
    // spelling of its chord.
    if (std::ranges::find(RESERVED_CHORDS, text) != RESERVED_CHORDS.end())
    {
        return std::unexpected(KeyChordError::Reserved);
    }
    return std::string(text);
}

rr::Result<AutoTarget> read_auto_target(const json& value)
{
    return rr::read_enum<AutoTarget>(value, AUTO_TARGET_NAMES);
}

rr::Result<AbilityKind> read_ability_kind(const json& value)
{
    return rr::read_enum<AbilityKind>(value, ABILITY_NAMES);
}

std::vector<HotkeyBinding> parse_hotkey_bindings(const json* section)
{
    std::vector<HotkeyBinding> bindings;
    if (section == nullptr || !section->is_object())
    {
        return bindings;
    }
    auto list = section->find("bindings");
    if (list == section->end() || !list->is_array())
    {
        return bindings;
    }
    std::unordered_set<std::string> seen;
    for (const auto& element : *list)
    {
        auto binding = read_binding(element);
        // The chord is marked as seen only after the other tests, so a dropped entry does not
        // claim it. If the first "F5" toggles the island target and a second one reloads the game,
        // the second is kept.
        if (!binding || !bring_into_bounds(binding->action) || seen.contains(binding->key))
        {
            continue;
        }
        // The key is copied into the set before the binding is moved from; the other way round an
        // empty or unspecified key would be remembered.
        seen.insert(binding->key);
        bindings.push_back(std::move(*binding));
    }
    return bindings;
}

UseItem read_use_item(rr::Record& record)
{
    // The count is passed on as read; hotkeys bound it later, in bring_into_bounds.
    return UseItem{
        .item = record.required("item", rr::read_text),
        .count = record.required("count", rr::read_integer<std::uint8_t>),
    };
}

UseSet read_use_set(rr::Record& record)
{
    return UseSet{.set_id = record.required("setId", rr::read_text)};
}

UseAbility read_use_ability(rr::Record& record)
{
    return UseAbility{.ability = record.required("ability", read_ability_kind)};
}

EquipComplect read_equip_complect(rr::Record& record)
{
    return EquipComplect{.name = record.required("name", rr::read_text)};
}

std::uint8_t bounded_use_count(std::uint8_t count)
{
    return std::clamp<std::uint8_t>(count, 1, 99);
}

} // namespace ruzad_ived::plugins::hotkeys

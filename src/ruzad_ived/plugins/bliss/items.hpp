#pragma once

// The bliss upkeep's items and settings: which bliss item to drink against
// tiredness, in which order, and when.
//
// Thread: any; pure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ruzad_ived/settings/defaults.hpp"
#include "ruzad_ived/settings/settings.hpp"

namespace ruzad_ived::plugins::bliss::items
{

// The catalog ids "zelye_blazhenstva", "eliksir_blazhenstva", "rybnaya_pohlebka".
enum class BlissItem : std::uint8_t
{
    Zelye,
    Eliksir,
    Pohlebka,
};

enum class BlissOrder : std::uint8_t
{
    ZelyeFirst,
    EliksirFirst,
};

// What a bliss request drinks: a bliss potion or elixir in an order, or the
// fish stew. Numbered like BlissItem: Blazh(ZelyeFirst) 0, Blazh(EliksirFirst) 1,
// Pohlebka 2.
struct BlissDrink
{
    enum class Kind : std::uint8_t
    {
        Blazh,
        Pohlebka,
    };

    Kind kind = Kind::Blazh;
    BlissOrder order = BlissOrder::ZelyeFirst; // Blazh only

    [[nodiscard]] std::uint8_t number() const;
    // "Blazh(ZelyeFirst)", "Blazh(EliksirFirst)", "Pohlebka".
    [[nodiscard]] std::string debug_text() const;

    friend bool operator==(const BlissDrink&, const BlissDrink&) = default;
};

struct BlissSettings
{
    bool enabled = ruzad_ived::settings::defaults::BLISS_ENABLED;
    BlissOrder order = BlissOrder::ZelyeFirst;
    bool pohlebka_enabled = ruzad_ived::settings::defaults::BLISS_POHLEBKA_ENABLED;
    bool skip_during_hunt = ruzad_ived::settings::defaults::BLISS_SKIP_DURING_HUNT;
    // From the hunt section, read only when skip_during_hunt.
    bool auto_hunt = ruzad_ived::settings::defaults::HUNT_AUTO_HUNT;
    // The bliss potion's id is in inventory "keepLastCharge".
    bool keep_last_bliss_potion = false;
    // Per cent, 1..99.
    std::uint8_t threshold = ruzad_ived::settings::defaults::BLISS_THRESHOLD;
    std::uint8_t pohlebka_threshold = ruzad_ived::settings::defaults::BLISS_POHLEBKA_THRESHOLD;

    bool operator==(const BlissSettings&) const = default;
};

// The catalog id of the item.
[[nodiscard]] std::string_view bliss_item_id(BlissItem item);

// The display name of the item's catalog row ("Зелье Блаженства", ...).
[[nodiscard]] std::string_view bliss_item_display_name(BlissItem item);

// True when the name is, byte for byte, the display name of one of the three.
[[nodiscard]] bool is_bliss_item_name(std::string_view name);

// From the character's effective sections (none when there are none); every
// value of a wrong type falls back to its own default.
[[nodiscard]] BlissSettings read_bliss_settings(const settings::SectionMap* plugins);

struct BlissDueInputs
{
    BlissSettings settings;
    bool fatigue_known = false;
    std::uint8_t fatigue = 0;
};

// The first rule that fits: the hunt block and an unknown tiredness give
// none, then the bliss threshold, then the stew's.
[[nodiscard]] std::optional<BlissDrink> bliss_drink_due(const BlissDueInputs& inputs);

} // namespace ruzad_ived::plugins::bliss::items

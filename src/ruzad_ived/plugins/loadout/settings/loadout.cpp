/*
 * Converts the "loadout" section between JSON and its settings structure. Reading starts from
 * defaults and overwrites just the parts whose JSON type fits, so a bad value in one part leaves
 * the others readable. Potions pass through a shared budget of belt charges, in list order, and
 * stored names that have a replacement are swapped on the way. Writing produces the same keys that
 * reading looks for.
 */
#include "ruzad_ived/plugins/loadout/settings/loadout.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::plugins::loadout::settings::loadout
{

namespace
{

struct Rename
{
    std::string_view stored;
    std::string_view used;
};

// A stored name matching the left side is read as the right side, so the settings in memory, and
// whatever is written from them, carry the right-hand name.
constexpr std::array<Rename, 2> RENAMES = {{
    {"Зелье Мифриловый Стержень", "Зелье Элементалиста"},
    {"Тыквенное зелье", "Малое тыквенное зелье"},
}};

// The charges one entry asks for: none drops the entry.
std::optional<std::uint8_t> entry_count(const nlohmann::json& entry)
{
    // A missing, non-numeric, NaN or negative count falls back to one charge, but 0 up to just
    // below 1 drops the entry. So -2 gives 1, 0.5 gives none, 2.9 gives 2 and 7 gives 3.
    auto count = entry.find("count");
    if (count == entry.end() || !count->is_number())
    {
        return 1;
    }
    const double value = count->get<double>();
    // NaN has to be caught here, as it would fail both comparisons below and reach the integer
    // cast.
    if (std::isnan(value))
    {
        return 1;
    }
    if (value < 0)
    {
        return 1;
    }
    const double whole = std::trunc(value);
    if (whole < 1)
    {
        return std::nullopt;
    }
    // The clamp comes before the cast because converting a double outside the range of the target
    // integer is undefined.
    return static_cast<std::uint8_t>(std::min<double>(whole, MAX_BELT_CHARGES));
}

std::vector<LoadoutPotion> read_potions(const nlohmann::json& section)
{
    std::vector<LoadoutPotion> potions;
    auto list = section.find("potions");
    if (list == section.end() || !list->is_array())
    {
        return potions;
    }
    // Charges granted so far. It stays at or below MAX_BELT_CHARGES, so the subtraction below
    // cannot wrap, and the stop at the limit means an accepted potion gets at least one charge.
    unsigned total = 0;
    for (const nlohmann::json& entry : *list)
    {
        if (total >= MAX_BELT_CHARGES)
        {
            break;
        }
        if (!entry.is_object())
        {
            continue;
        }
        auto name_value = entry.find("name");
        std::string name = name_value != entry.end() && name_value->is_string()
                               ? std::string(page::text::trim(name_value->get_ref<const std::string&>()))
                               : std::string();
        if (name.empty())
        {
            continue;
        }
        auto count = entry_count(entry);
        if (!count)
        {
            continue;
        }
        // The entry that crosses the limit is cut down: counts of 2 and 2 become 2 and 1, and
        // later entries are not looked at.
        const auto charges = static_cast<std::uint8_t>(std::min<unsigned>(*count, MAX_BELT_CHARGES - total));
        for (const Rename& rename : RENAMES)
        {
            if (page::names::names_match(name, rename.stored))
            {
                name = std::string(rename.used);
                // Stopping at the first match keeps a replaced name from being replaced again.
                break;
            }
        }
        potions.push_back(LoadoutPotion{.name = std::move(name), .count = charges});
        total += charges;
    }
    return potions;
}

} // namespace

const std::vector<std::string>& builtin_scroll_names()
{
    // Built once on the first call, so the returned reference stays valid between calls; C++ makes
    // this initialization thread-safe.
    static const std::vector<std::string> names = {
        "Свиток Женской Злости",
        "Снежок",
        "Свиток Удар Ярости",
        "Свиток Изгнания из боя",
        "Свиток Воскрешения",
        "Свиток Выжигания Маны",
        "Свиток Тёмного Удара",
        "Свиток Светлого Удара",
        "Свиток Завершения Боя",
        "Свиток Излечения Союзника",
        "Фраза в бой",
    };
    return names;
}

LoadoutSettings read_loadout_settings(const ruzad_ived::settings::SectionMap& plugins)
{
    LoadoutSettings out;
    // Set before any early return, so a missing section or an unusable "scroll" part still yields
    // the built-in names.
    out.scroll.names = builtin_scroll_names();
    auto section = plugins.find("loadout");
    if (section == plugins.end() || !section->second.is_object())
    {
        return out;
    }
    const nlohmann::json& loadout = section->second;
    if (auto enabled = loadout.find("enabled"); enabled != loadout.end() && enabled->is_boolean())
    {
        out.enabled = enabled->get<bool>();
    }
    out.potions = read_potions(loadout);
    auto scroll = loadout.find("scroll");
    if (scroll != loadout.end() && scroll->is_object())
    {
        if (auto enabled = scroll->find("enabled"); enabled != scroll->end() && enabled->is_boolean())
        {
            out.scroll.enabled = enabled->get<bool>();
        }
        // The built-in list is replaced as a whole when the lookup gives a list, not merged with
        // it.
        if (auto names = page::names::lookup_by_name(&*scroll, "names"))
        {
            out.scroll.names = std::move(*names);
        }
    }
    return out;
}

void to_json(nlohmann::json& out, const LoadoutSettings& settings)
{
    // An explicit array makes an empty potion list come out as [] and not null.
    nlohmann::json potions = nlohmann::json::array();
    for (const LoadoutPotion& potion : settings.potions)
    {
        potions.push_back({{"name", potion.name}, {"count", potion.count}});
    }
    out = nlohmann::json{
        {"enabled", settings.enabled},
        {"potions", std::move(potions)},
        {"scroll", {{"enabled", settings.scroll.enabled}, {"names", settings.scroll.names}}},
    };
}

} // namespace ruzad_ived::plugins::loadout::settings::loadout

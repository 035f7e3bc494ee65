/*
 * Compares texts from the game with known names. The fatigue message has to match exactly once
 * trimmed, while boss and item names are brought to one normal form on both sides before they are
 * compared. The only thing kept between calls is the table of normalized built-in boss names.
 */
#include "ruzad_ived/rules/replies.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::rules::replies
{

bool is_fatigue_message(const std::optional<std::string>& message)
{
    return message && page::text::trim(*message) == FATIGUE_MESSAGE;
}

bool is_boss_name(std::string_view name, const BossesSettings& bosses)
{
    // The built-in names never change: their normal forms are made once.
    static const auto BUILTIN_FORMS = [] {
        std::array<std::string, BUILTIN_BOSSES.size()> forms;
        std::ranges::transform(BUILTIN_BOSSES, forms.begin(), page::names::normalize_name);
        return forms;
    }();
    const std::string wanted = page::names::normalize_name(name);
    // Without this exit, a custom entry that also normalizes to nothing would count as a match.
    if (wanted.empty())
    {
        return false;
    }
    // The settings lists may differ from call to call, so their names are normalized on each
    // comparison.
    auto same = [&](std::string_view other) {
        return page::names::normalize_name(other) == wanted;
    };
    const bool candidate = std::ranges::find(BUILTIN_FORMS, wanted) != BUILTIN_FORMS.end() ||
                           std::any_of(bosses.custom.begin(), bosses.custom.end(), same);
    // The disabled list wins over both sources: a name in `custom` and in `disabled` is no boss.
    return candidate && std::none_of(bosses.disabled.begin(), bosses.disabled.end(), same);
}

std::uint8_t item_name_matches(const SlotOccupancy& slots, std::string_view name)
{
    const std::string wanted = page::names::normalize_name(name);
    std::uint8_t count = 0;
    // The pocket is not searched: a belt of A, nothing, A gives 2 for A, whatever the pocket
    // holds.
    for (const auto& item : slots.belt)
    {
        if (item && page::names::normalize_name(*item) == wanted)
        {
            ++count;
        }
    }
    return count;
}

} // namespace ruzad_ived::rules::replies

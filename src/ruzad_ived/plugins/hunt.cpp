/*
 * Reads the "hunt" settings over their defaults and picks the worn item names out of a slot text.
 * The two functions share no state, and odd input leads to defaults or skipped records.
 */
#include "ruzad_ived/plugins/hunt.hpp"

#include "ruzad_ived/names.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/settings/settings.hpp"

namespace ruzad_ived::plugins::hunt
{

HuntSettings read_hunt_settings(const nlohmann::json* section)
{
    HuntSettings out;
    if (section == nullptr || !section->is_object())
    {
        return out;
    }
    if (auto knives = names::lookup_by_name(section, "knives"))
    {
        out.knives = std::move(*knives);
    }
    using ruzad_ived::settings::switch_value;
    // The current value is passed as the fallback, so the defaults are written only in the struct.
    out.auto_hunt = switch_value(*section, "autoHunt", out.auto_hunt);
    out.auto_equip_knife = switch_value(*section, "autoEquipKnife", out.auto_equip_knife);
    out.show_results_in_chat = switch_value(*section, "showResultsInChat", out.show_results_in_chat);
    out.stop_on_overweight = switch_value(*section, "stopOnOverweight", out.stop_on_overweight);
    return out;
}

std::vector<std::string> parse_worn_items(std::string_view slots)
{
    std::vector<std::string> names;
    for (std::string_view record : page::text::split(slots, '@'))
    {
        const auto first = record.find(':');
        if (first == std::string_view::npos)
        {
            continue;
        }
        const auto second = record.find(':', first + 1);
        if (second == std::string_view::npos)
        {
            continue;
        }
        const std::string_view rest = record.substr(second + 1);
        // Without a further ':' the find gives npos and the field is all of the rest. "a:Knife:5"
        // gives "Knife", while "a:Knife:" and "a:Knife::x" are skipped.
        if (rest.substr(0, rest.find(':')).empty())
        {
            continue;
        }
        names.emplace_back(page::text::trim(record.substr(first + 1, second - first - 1)));
    }
    return names;
}

} // namespace ruzad_ived::plugins::hunt

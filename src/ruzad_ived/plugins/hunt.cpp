#include "ruzad_ived/plugins/hunt.hpp"

#include "ruzad_ived/names.hpp"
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
    out.auto_hunt = switch_value(*section, "autoHunt", out.auto_hunt);
    out.auto_equip_knife = switch_value(*section, "autoEquipKnife", out.auto_equip_knife);
    out.show_results_in_chat = switch_value(*section, "showResultsInChat", out.show_results_in_chat);
    out.stop_on_overweight = switch_value(*section, "stopOnOverweight", out.stop_on_overweight);
    return out;
}

} // namespace ruzad_ived::plugins::hunt

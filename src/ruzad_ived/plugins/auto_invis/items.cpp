#include "ruzad_ived/plugins/auto_invis/items.hpp"

#include <algorithm>

#include "ruzad_ived/plugins/inventory/page/consumables.hpp"

namespace ruzad_ived::plugins::auto_invis::items
{

const InvisCatalogRow* find_invis_item(std::string_view id)
{
    const auto* row = std::find_if(INVIS_ITEMS.begin(), INVIS_ITEMS.end(), [&](const InvisCatalogRow& item) {
        return item.id == id;
    });
    return row == INVIS_ITEMS.end() ? nullptr : row;
}

std::expected<std::string_view, std::string> invis_item_name(std::string_view id)
{
    const auto* def = find_invis_item(id) != nullptr ? inventory::page::consumables::find_consumable(id) : nullptr;
    if (def == nullptr)
    {
        return std::unexpected(std::string(UNRESOLVED_INVIS_ITEM));
    }
    return def->name;
}

} // namespace ruzad_ived::plugins::auto_invis::items

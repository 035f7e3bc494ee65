/*
 * Maps the summoning item kinds to fixed names and back, the way back by trying each kind's name
 * in turn.
 */
#include "ruzad_ived/page/inventory.hpp"

#include "ruzad_ived/names.hpp"

namespace ruzad_ived::page::inventory
{

std::string_view bait_item_name(BaitKind kind)
{
    // Any kind but Planar gets the bait name.
    return kind == BaitKind::Planar ? "Планарный Призыв" : "Приманка Для Ботов";
}

std::optional<BaitKind> bait_item_kind(std::string_view name)
{
    auto wanted = names::normalize_name(name);
    for (auto kind : {BaitKind::Bait, BaitKind::Planar})
    {
        if (wanted == names::normalize_name(bait_item_name(kind)))
        {
            return kind;
        }
    }
    return std::nullopt;
}

} // namespace ruzad_ived::page::inventory

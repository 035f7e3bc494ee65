/*
 * Collects a label per uid from a parsed page's links and writes those labels over stored items,
 * held either as loose JSON sets or as typed recorded items. Both rewriting passes edit in place
 * and leave an item alone when its uid has no label or the label's name is empty. They report
 * whether anything really differed, so a second pass with the same map returns false. No state is
 * kept between calls.
 */
#include "ruzad_ived/plugins/clan_treasury/sets.hpp"

namespace ruzad_ived::plugins::clan_treasury::sets
{

namespace
{

// The item's label, when it has a usable uid with a named label.
const ItemLabel* label_of(const nlohmann::json& item, const LabelMap& labels)
{
    if (!item.is_object())
    {
        return nullptr;
    }
    const auto uid = item.find("uid");
    // A uid held as text, a negative number or a fraction is passed over, not converted.
    if (uid == item.end() || !uid->is_number_unsigned())
    {
        return nullptr;
    }
    const auto found = labels.find(uid->get<std::uint64_t>());
    if (found == labels.end() || found->second.name.empty())
    {
        return nullptr;
    }
    return &found->second;
}

// A missing or non-string name counts as empty, and so gets rewritten. A non-string suffix counts
// as absent, so it stays as it is when the name matches and the label has no suffix.
bool relabel_item(nlohmann::json& item, const ItemLabel& label)
{
    const auto name = item.find("name");
    const std::string current = name != item.end() && name->is_string() ? name->get<std::string>() : std::string();
    const auto suffix = item.find("suffix");
    const std::optional<std::string> current_suffix =
        suffix != item.end() && suffix->is_string() ? std::optional(suffix->get<std::string>()) : std::nullopt;
    if (current == label.name && current_suffix == label.suffix)
    {
        return false;
    }
    item["name"] = label.name;
    if (label.suffix)
    {
        item["suffix"] = *label.suffix;
    }
    else
    {
        item.erase("suffix");
    }
    return true;
}

} // namespace

bool relabel_treasury_sets(nlohmann::json& sets, const LabelMap& labels)
{
    if (labels.empty() || !sets.is_array())
    {
        return false;
    }
    bool changed = false;
    for (nlohmann::json& set : sets)
    {
        if (!set.is_object())
        {
            continue;
        }
        const auto items = set.find("items");
        if (items == set.end() || !items->is_array())
        {
            continue;
        }
        for (nlohmann::json& item : *items)
        {
            if (const ItemLabel* label = label_of(item, labels))
            {
                // The call stands left of `||` so that it still runs once `changed` is true;
                // swapped, only the first differing item would be rewritten.
                changed = relabel_item(item, *label) || changed;
            }
        }
    }
    return changed;
}

LabelMap page_labels(const page::treasury::TreasuryPage& page)
{
    LabelMap labels;
    for (const auto* links : {&page.take_links, &page.other_links})
    {
        for (const page::treasury::TreasuryLink& link : *links)
        {
            // Links with an empty name are stored too; the relabelling passes ignore them.
            labels.insert_or_assign(link.uid, ItemLabel{.name = link.name, .suffix = link.suffix});
        }
    }
    return labels;
}

bool relabel_recorded_items(std::vector<clan_treasury::RecordedItem>& items, const LabelMap& labels)
{
    bool changed = false;
    for (clan_treasury::RecordedItem& item : items)
    {
        const auto found = labels.find(item.uid);
        if (found == labels.end() || found->second.name.empty())
        {
            continue;
        }
        if (item.name != found->second.name || item.suffix != found->second.suffix)
        {
            item.name = found->second.name;
            item.suffix = found->second.suffix;
            changed = true;
        }
    }
    return changed;
}

} // namespace ruzad_ived::plugins::clan_treasury::sets

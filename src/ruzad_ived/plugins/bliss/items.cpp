/*
 * Decides whether a fatigue-lowering drink is due and supplies the ids, names and settings behind
 * that choice. read_bliss_settings gathers the plugin's own section plus what it needs from the
 * hunt and inventory sections; bliss_drink_due then works purely on those settings and the known
 * fatigue. Item names come from the consumables catalog, looked up by id, so ids here and in the
 * catalog must agree.
 */
#include "ruzad_ived/plugins/bliss/items.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/plugins/hunt/hunt.hpp"
#include "ruzad_ived/plugins/inventory/page/consumables.hpp"

namespace ruzad_ived::plugins::bliss::items
{

namespace
{

using nlohmann::json;

// Every id returned by bliss_item_id must exist in the catalog, or the process aborts on first
// use. That lets callers take a reference without a null check.
const inventory::page::consumables::ConsumableDef& catalog_row(BlissItem item)
{
    const auto* row = inventory::page::consumables::find_consumable(bliss_item_id(item));
    if (row == nullptr)
    {
        // A broken build, not a runtime condition: the catalog is compiled in.
        std::fputs("bliss item id must resolve in the consumables catalog\n", stderr);
        std::abort();
    }
    return *row;
}

// Null both for absent plugins and for an absent section; the pointer refers into the map and
// lives no longer than it.
const json* member_of(const settings::SectionMap* plugins, const char* name)
{
    if (plugins == nullptr)
    {
        return nullptr;
    }
    auto section = plugins->find(name);
    return section == plugins->end() ? nullptr : &section->second;
}

// A JSON number taken whole toward zero into 1..99; negative, non-finite and
// non-number values keep the default.
std::uint8_t per_cent(const json& section, const char* key, std::uint8_t fallback)
{
    auto member = section.find(key);
    if (member == section.end() || !member->is_number())
    {
        return fallback;
    }
    double value = member->get<double>();
    if (!std::isfinite(value) || value < 0.0)
    {
        return fallback;
    }
    // Truncation comes before the clamp: 45.9 gives 45, 0.4 gives 1 and 150 gives 99. The finite
    // check above is needed because clamping would not remove a NaN, and converting one to an
    // integer is undefined.
    double whole = std::trunc(value);
    return static_cast<std::uint8_t>(std::clamp(whole, 1.0, 99.0));
}

} // namespace

// Order matters only for Blazh, giving 0 or 1; Pohlebka is 2 whatever its order field holds.
std::uint8_t BlissDrink::number() const
{
    if (kind == Kind::Pohlebka)
    {
        return 2;
    }
    return order == BlissOrder::ZelyeFirst ? 0 : 1;
}

std::string BlissDrink::debug_text() const
{
    if (kind == Kind::Pohlebka)
    {
        return "Pohlebka";
    }
    return order == BlissOrder::ZelyeFirst ? "Blazh(ZelyeFirst)" : "Blazh(EliksirFirst)";
}

std::string_view bliss_item_id(BlissItem item)
{
    switch (item)
    {
        case BlissItem::Zelye:
            return "zelye_blazhenstva";
        case BlissItem::Eliksir:
            return "eliksir_blazhenstva";
        case BlissItem::Pohlebka:
            return "rybnaya_pohlebka";
    }
    // Reached only by a value outside the enumeration; it still yields an id the catalog lookup
    // can use.
    return "zelye_blazhenstva";
}

std::string_view bliss_item_display_name(BlissItem item)
{
    return catalog_row(item).name;
}

bool is_bliss_item_name(std::string_view name)
{
    for (auto item : {BlissItem::Zelye, BlissItem::Eliksir, BlissItem::Pohlebka})
    {
        if (catalog_row(item).name == name)
        {
            return true;
        }
    }
    return false;
}

// Starts from the defaults and overrides what is present, so null plugins or a section that is not
// an object still give usable settings. An unknown order string keeps the default order.
BlissSettings read_bliss_settings(const settings::SectionMap* plugins)
{
    BlissSettings out;
    const json* bliss = member_of(plugins, "bliss");
    if (bliss != nullptr && bliss->is_object())
    {
        out.enabled = settings::switch_value(*bliss, "enabled", false);
        out.pohlebka_enabled = settings::switch_value(*bliss, "pohlebkaEnabled", false);
        out.skip_during_hunt = settings::switch_value(*bliss, "skipDuringHunt", true);
        auto order = bliss->find("order");
        if (order != bliss->end() && order->is_string() && order->get_ref<const std::string&>() == "eliksir_first")
        {
            out.order = BlissOrder::EliksirFirst;
        }
        out.threshold = per_cent(*bliss, "threshold", out.threshold);
        out.pohlebka_threshold = per_cent(*bliss, "pohlebkaThreshold", out.pohlebka_threshold);
    }
    // The hunt section is read only when it matters; otherwise auto_hunt keeps its default, which
    // bliss_drink_due ignores with the skip off.
    if (out.skip_during_hunt)
    {
        out.auto_hunt = hunt::read_hunt_settings(member_of(plugins, "hunt")).auto_hunt;
    }
    if (auto keep = page::names::lookup_by_name(member_of(plugins, "inventory"), "keepLastCharge"))
    {
        const auto id = catalog_row(BlissItem::Zelye).id;
        out.keep_last_bliss_potion = std::find(keep->begin(), keep->end(), id) != keep->end();
    }
    return out;
}

// Blazh is tested first and wins when both drinks are due. At fatigue 60 with thresholds 50 and 30
// the result is Blazh; with enabled off it is Pohlebka. Reaching the threshold exactly is enough.
std::optional<BlissDrink> bliss_drink_due(const BlissDueInputs& inputs)
{
    const auto& bliss = inputs.settings;
    // Unknown fatigue means no drink, so a placeholder value is never compared with a threshold.
    if ((bliss.skip_during_hunt && bliss.auto_hunt) || !inputs.fatigue_known)
    {
        return std::nullopt;
    }
    if (bliss.enabled && inputs.fatigue >= bliss.threshold)
    {
        return BlissDrink{.kind = BlissDrink::Kind::Blazh, .order = bliss.order};
    }
    if (bliss.pohlebka_enabled && inputs.fatigue >= bliss.pohlebka_threshold)
    {
        return BlissDrink{.kind = BlissDrink::Kind::Pohlebka};
    }
    return std::nullopt;
}

} // namespace ruzad_ived::plugins::bliss::items

// Which activity a consumable just used is charged to: the mine, fishing,
// the hunt, or a gathering cut within the last ten minutes.

#include <array>

#include "rozuz_ovezoz/plugins/inventory/actions/executor_items.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "ruzad_ived/plugins/inventory/page/consumables.hpp"

namespace rozuz_ovezoz::plugins::inventory::executor_items
{

namespace
{

namespace consumables = ruzad_ived::plugins::inventory::page::consumables;

// Catalog ids, not shown names; `is_bliss_item` maps each to its row's name, because its callers
// have only the name. An id without a row is skipped.
constexpr std::array<std::string_view, 3> BLISS_IDS = {"zelye_blazhenstva", "eliksir_blazhenstva", "rybnaya_pohlebka"};

bool is_bliss_item(std::string_view name)
{
    for (std::string_view id : BLISS_IDS)
    {
        const auto* row = consumables::find_consumable(id);
        if (row != nullptr && row->name == name)
        {
            return true;
        }
    }
    return false;
}

} // namespace

// The order is the priority: underground with fishing enabled gives the mine. A past cut matters
// only when none of the three running activities applies.
std::optional<SpendActivity> choose_spend_activity(const SpendInputs& inputs)
{
    if (inputs.underground)
    {
        return SpendActivity::Mine;
    }
    if (inputs.fishing_enabled)
    {
        return SpendActivity::Fishing;
    }
    if (inputs.hunt_running)
    {
        return SpendActivity::Hunt;
    }
    if (inputs.last_cut)
    {
        // A clock behind the cut keeps it fresh.
        const std::uint64_t age = inputs.now_ms > inputs.last_cut_ms ? inputs.now_ms - inputs.last_cut_ms : 0;
        // The limit itself still counts as fresh.
        if (age <= CUT_FRESH_MS)
        {
            // Any profession other than the lumberjack is charged as herbalist.
            return *inputs.last_cut == Profession::Lumberjack ? SpendActivity::Lumberjack : SpendActivity::Herbalist;
        }
    }
    return std::nullopt;
}

// Bliss items count for every activity. The restore and heal elixirs count for the mine, fishing
// and the hunt, but not for gathering.
bool spend_counts(SpendActivity activity, std::string_view item_name)
{
    if (is_bliss_item(item_name))
    {
        return true;
    }
    if (activity == SpendActivity::Lumberjack || activity == SpendActivity::Herbalist)
    {
        return false;
    }
    return item_name == consumables::RESTORE_ELIXIR || item_name == consumables::HEAL_ELIXIR;
}

void record_consumable_spent(const ConsumablePorts& ports, std::string_view item_name)
{
    const bool underground = *rozuz_ovezoz::locks::lock_named(
        ports.inventory.session.game.state->underground,
        proxy_state::slot::UNDERGROUND);
    SpendInputs inputs = ports.activity ? ports.activity() : SpendInputs{};
    // Set after the callback has filled the inputs, so its own values for these two fields are
    // overwritten; without a callback only the mine can be chosen.
    inputs.underground = underground;
    inputs.now_ms = proxy_state::request_window::unix_now_ms();
    const auto activity = choose_spend_activity(inputs);
    // The activity is tested first because the next test dereferences it. An item that fits no
    // activity is left uncharged.
    if (!activity || !spend_counts(*activity, item_name) || !ports.charge_spend)
    {
        return;
    }
    ports.charge_spend(*activity, item_name, inputs.now_ms);
}

} // namespace rozuz_ovezoz::plugins::inventory::executor_items

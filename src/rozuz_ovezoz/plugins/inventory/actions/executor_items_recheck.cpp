// The elixir drink: one use, and one more off a fresh read when the first
// changed nothing because a page load made its code stale.

#include <chrono>
#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor_items.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/inventory/page/consumables.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory.hpp"

namespace rozuz_ovezoz::plugins::inventory::executor_items
{

namespace session = action_queue::executors::session;

namespace
{

namespace consumables = ruzad_ived::plugins::inventory::page::consumables;
namespace inv_page = ruzad_ived::plugins::inventory::page::inventory;
namespace use_page = ruzad_ived::plugins::inventory::page::inventory_use;
namespace text = ruzad_ived::page::text;
using ruzad_ived::page::InventoryCategory;

constexpr std::string_view ELIXIRS_LABEL = "«Эликсиры»";
constexpr std::chrono::seconds RECHECK_FRAME_WAIT{5};

// Reads the answer against the page the use was found on (both raw).
ItemUseCheck check_item_use(
    const ResolvedItemUse& use,
    std::string_view name,
    std::string_view before,
    std::string answer)
{
    const std::string before_text = text::decode_cp1251(before);
    const std::string after_text = text::decode_cp1251(answer);
    ItemUseCheck check;
    check.reply = consumables::parse_item_use_reply(use, before_text, after_text);
    // The charges reported as "before" are looked up by the catalog name, while the comparison
    // below uses the name carried by the resolved use.
    const auto charges_before = inv_page::find_inventory_item(before_text, name);
    check.inventory_before = charges_before.has_value();
    check.durability_before = charges_before.value_or(0);
    const auto after = inv_page::find_inventory_item(after_text, use.name);
    // A reading of zero is ignored when a nickname entry of the same name is in the answer. An
    // item missing from the answer is not compared either, so `consumed_one` then keeps its
    // default.
    if (after && !(*after == 0 && find_nickname_entry(after_text, use.name)))
    {
        const auto page_before = inv_page::find_inventory_item(before_text, use.name);
        // Only a drop of exactly one counts: 5 to 4 does, 5 to 5 and 5 to 3 do not. A page that
        // showed 0 before cannot count.
        check.consumed_one = page_before && *page_before >= 1 && *after == *page_before - 1;
    }
    check.answer_page = std::move(answer);
    return check;
}

} // namespace

// Sends at most twice. `use` and `before` belong together: `before` must be the page `use` was
// read from, since the answer is judged against it.
std::expected<ItemUseCheck, std::string> use_item_with_recheck(
    const ConsumablePorts& ports,
    std::string_view label,
    const ConsumableDef& item,
    ResolvedItemUse use,
    std::string before)
{
    bool retried = false;
    for (;;)
    {
        // Taken before the send so that the frame activity asked for below covers the whole
        // request.
        const std::uint64_t mark = render_epoch(*ports.inventory.session.game.state);
        auto answer = executor_item_use::use_item_wire(ports.use, label, use.wire);
        if (!answer)
        {
            return std::unexpected(executor_item_use::finish_failed_use(
                ports.inventory.session,
                label,
                before,
                std::move(answer.error())));
        }
        ItemUseCheck check = check_item_use(use, item.name, before, std::move(*answer));
        // Every reply other than a refusal goes back to the caller as it is, a reached limit and
        // an unverified use included.
        const auto* refused = std::get_if<consumables::ReplyRefused>(&check.reply);
        if (refused == nullptr)
        {
            return check;
        }
        const FrameActivity activity = frame_activity_since(*ports.inventory.session.game.state, mark);
        const std::string why = explain_stale_vcode(activity.renders, activity.in_flight, ELIXIRS_LABEL);
        // Loads still in flight count as a cause as well as finished renders. Without either, a
        // second drink would meet the same refusal, so the check is returned at once.
        if (retried || (activity.renders == 0 && activity.in_flight == 0))
        {
            common::log::debug(LOG_TARGET, "{}: «{}» — {}", label, item.name, why);
            return check;
        }
        common::log::warn(
            LOG_TARGET,
            "{}: «{}» changed nothing ({}) — {}; drinking once more off a fresh read",
            label,
            item.name,
            refused->text,
            why);
        retried = true;
        // Waits before reading the new page, because a frame load landing after that read could
        // make its code stale again.
        session::wait_frame_loads(ports.inventory.session, label, RECHECK_FRAME_WAIT);
        auto fresh = session::open_inventory_page(
            ports.inventory.session,
            session::GuardLevel::Light,
            label,
            InventoryCategory::im(6));
        if (!fresh)
        {
            // The first refusal is returned, not the opening error; the caller still gets a full
            // check with its answer page. The same holds below when the fresh page offers no use.
            return check;
        }
        // The last argument switches the keep-last-charge rule off, so this second drink may take
        // the final charge.
        auto again = use_page::resolve_item_use(item, text::decode_cp1251(*fresh), false);
        if (!again)
        {
            return check;
        }
        // Both are replaced together, so the second answer is compared with the fresh page and not
        // with the old one.
        use = std::move(*again);
        before = std::move(*fresh);
    }
}

void show_restore_elixir_stage(const ConsumablePorts& ports)
{
    session::show_excursion_item(ports.inventory.session, consumables::RESTORE_ELIXIR, "Пьём…");
}

} // namespace rozuz_ovezoz::plugins::inventory::executor_items

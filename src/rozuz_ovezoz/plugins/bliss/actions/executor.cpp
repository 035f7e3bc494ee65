/*
 * Tries the items of a choice one after another: it opens the inventory page, resolves the use
 * from that page, sends it and sorts the answer. An unusable or refused item passes the turn to
 * the next, while a drink or a failure ends the loop. Each page is held raw for settling the
 * session and decoded for parsing. The automatic drink puts a due check in front of this and turns
 * the outcome into one byte for the driver.
 */
#include "rozuz_ovezoz/plugins/bliss/actions/executor.hpp"

#include <utility>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/events/client_notices.hpp"
#include "rozuz_ovezoz/plugins/bliss/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor_item_use.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor_items.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/chat/message.hpp"
#include "ruzad_ived/plugins/inventory/page/consumables.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory.hpp"

namespace rozuz_ovezoz::plugins::bliss::executor
{

namespace
{

namespace aq = rozuz_ovezoz::action_queue;
namespace inventory_kinds = rozuz_ovezoz::plugins::inventory::kinds;
namespace items = plugins::inventory::executor_items;
namespace item_use = plugins::inventory::executor_item_use;
namespace consumables = ruzad_ived::plugins::inventory::page::consumables;
namespace inv_page = ruzad_ived::plugins::inventory::page::inventory;
namespace use_page = ruzad_ived::plugins::inventory::page::inventory_use;
namespace text = ruzad_ived::page::text;
using aq::excursion::SettleMode;

constexpr std::string_view BLISS_LABEL = "bliss";

using ruzad_ived::plugins::bliss::items::bliss_item_id;

// The order matters, because drink_bliss stops at the first item that works. The stew stands alone
// with no fallback; the other two back each other up, and any order but EliksirFirst puts Zelye in
// front.
std::vector<kinds::BlissItem> bliss_candidates(const kinds::BlissChoice& choice)
{
    using ruzad_ived::plugins::bliss::items::BlissOrder;
    if (choice.kind == kinds::BlissChoice::Kind::Pohlebka)
    {
        return {kinds::BlissItem::Pohlebka};
    }
    if (choice.order == BlissOrder::EliksirFirst)
    {
        return {kinds::BlissItem::Eliksir, kinds::BlissItem::Zelye};
    }
    return {kinds::BlissItem::Zelye, kinds::BlissItem::Eliksir};
}

// Callers get a reference and need no null check, since a missing row ends the process.
const items::ConsumableDef& bliss_row(kinds::BlissItem item)
{
    const items::ConsumableDef* row = consumables::find_consumable(bliss_item_id(item));
    if (row == nullptr)
    {
        // The built-in catalog holds all three; no input reaches this.
        common::log::error(items::LOG_TARGET, "bliss item id must resolve in the consumables catalog");
        std::terminate();
    }
    return *row;
}

// " [n]" when the answer confirms exactly one charge less than the page before.
std::string bliss_charge_suffix(std::string_view page_text, std::string_view answer_text, std::string_view name)
{
    const auto after = inv_page::find_inventory_item(answer_text, name);
    const auto before = inv_page::find_inventory_item(page_text, name);
    // With 5 before, only 4 after gives a suffix; 5 or 3 after gives none, as does an item missing
    // from either page. Zero is ruled out before the subtraction.
    if (!after || !before || *before == 0 || *before - 1 != *after)
    {
        return {};
    }
    // A count of 0 is not shown while the answer still has a nickname entry for this name.
    if (*after == 0 && items::find_nickname_entry(answer_text, name))
    {
        return {};
    }
    return items::count_suffix(*after);
}

// Reads settings and player state afresh on each call, so a second call sees what a refresh has
// changed in between.
BlissDueInputs bliss_due_inputs(const items::ConsumablePorts& ports)
{
    const auto effective = settings::effective_plugin_settings(*ports.settings, *ports.player);
    const auto state = proxy_state::snapshot_player_state(*ports.inventory.session.game.state);
    return {
        .settings = ruzad_ived::plugins::bliss::items::read_bliss_settings(&effective.plugins),
        .fatigue_known = state.fatigue_known,
        .fatigue = state.fatigue,
    };
}

} // namespace

kinds::BlissOutcome drink_bliss(const items::ConsumablePorts& ports, kinds::BlissChoice choice)
{
    // Taken before anything is sent; the closing notice compares the new tiredness with it.
    const auto start = proxy_state::snapshot_player_state(*ports.inventory.session.game.state);
    // These two outlive the loop: the raw page is what the session is settled with, and a stored
    // refusal turns the result from BlissMissing into BlissRefused.
    std::optional<std::string> last_page;
    std::optional<std::string> last_refusal;
    for (const kinds::BlissItem item : bliss_candidates(choice))
    {
        const items::ConsumableDef& row = bliss_row(item);
        const bool keep = items::keeps_last_charge(*ports.player, row.id);
        auto page = aq::executors::session::open_inventory_page(
            ports.inventory.session,
            aq::executors::session::GuardLevel::Light,
            BLISS_LABEL,
            row.view);
        if (!page)
        {
            // A page that will not open ends the whole drink; the next candidate is not tried.
            return kinds::BlissFailed{aq::executors::session::inventory_open_message(page.error())};
        }
        const std::string page_text = text::decode_cp1251(*page);
        auto use = use_page::resolve_item_use(row, page_text, keep);
        if (!use)
        {
            // Not counted as a refusal: if no candidate is refused, the result is BlissMissing.
            // The raw page can be moved away here because this round is over.
            last_page = std::move(*page);
            continue;
        }
        // Read just before the use goes out and again after the answer. If it went from 41 to 43,
        // two renders landed in between, and a refusal is then judged differently.
        const std::uint64_t epoch = items::render_epoch(*ports.inventory.session.game.state);
        auto answer = item_use::use_item_wire(ports.use, BLISS_LABEL, use->wire);
        if (!answer)
        {
            return kinds::BlissFailed{
                item_use::finish_failed_use(ports.inventory.session, BLISS_LABEL, *page, std::move(answer.error()))};
        }
        const std::uint64_t epoch_after = items::render_epoch(*ports.inventory.session.game.state);
        // Only a warning: a use that was accepted all the same goes on to the normal success path.
        if (epoch_after > epoch)
        {
            common::log::warn(
                items::LOG_TARGET,
                "bliss: «{}» — {} iframe render(s) landed between lifting the vcode and spending it (epoch {} -> {}); "
                "the credential was rotated out, so a refusal below is ours, not the game's",
                row.name,
                epoch_after - epoch,
                epoch,
                epoch_after);
        }
        const std::string answer_text = text::decode_cp1251(*answer);
        const items::ItemUseReply reply = consumables::parse_item_use_reply(*use, page_text, answer_text);
        // With a moved epoch the refusal is reported as BlissFailed, not BlissRefused, and no
        // other item is tried. It must settle here, as the return skips the settling after the
        // loop.
        if (const auto* refused = std::get_if<consumables::ReplyRefused>(&reply); refused && epoch_after > epoch)
        {
            aq::executors::session::settle_excursion(
                ports.inventory.session,
                *answer,
                BLISS_LABEL,
                SettleMode::RestoreReloadIfInventoryOrWorkshop);
            return kinds::BlissFailed{fmt::format("«{}»: код подтверждения устарел ({})", row.name, refused->text)};
        }
        const auto* refused = std::get_if<consumables::ReplyRefused>(&reply);
        const auto* limit = std::get_if<consumables::ReplyLimitReached>(&reply);
        // A reached limit is handled like a refusal, whether or not the epoch moved.
        if (refused != nullptr || limit != nullptr)
        {
            std::string message = refused != nullptr ? refused->text : limit->message;
            common::log::warn(items::LOG_TARGET, "bliss: «{}» refused — {}", row.name, message);
            // A later refusal replaces an earlier one, but a later unusable item does not clear
            // it: if the first is refused and the second cannot be used, the result is still the
            // first one's message.
            last_refusal = std::move(message);
            last_page = std::move(*answer);
            continue;
        }
        // An unverified use falls through and is treated as a drink: notice, spent record and
        // BlissDrank.
        if (std::holds_alternative<consumables::ReplyUnverified>(reply))
        {
            common::log::debug(
                items::LOG_TARGET,
                "bliss: «{}» use unverified (no message + durability unreadable) — counting optimistically",
                row.name);
        }
        aq::executors::session::settle_excursion(
            ports.inventory.session,
            *answer,
            BLISS_LABEL,
            SettleMode::RestoreReloadIfInventoryOrWorkshop);
        // Asked after the use, so the notice can show the effect: 80 before and 55 now gives "80%
        // → 55%". An unknown start, another kind of reply or no drop leaves that part out.
        const inventory_kinds::SelfInfoReply refreshed = plugins::inventory::executor::fetch_self_info(ports.inventory);
        std::string tiredness;
        if (const auto* now = std::get_if<inventory_kinds::SelfTiredness>(&refreshed);
            now && start.fatigue_known && now->percent < start.fatigue)
        {
            tiredness = fmt::format(" — {}% → {}%", start.fatigue, now->percent);
        }
        events::client_notices::post_client_kind_line(
            ports.inventory.chat_hooks,
            fmt::format(
                "Усталость: использовано «{}»{}{}.",
                row.name,
                bliss_charge_suffix(page_text, answer_text, use->name),
                tiredness),
            ruzad_ived::plugins::chat::message::SystemKind::Bliss);
        // Reached only by accepted or unverified uses, so refused and unusable items are not
        // recorded as spent.
        items::record_consumable_spent(ports, row.name);
        if (ports.lift_latches)
        {
            ports.lift_latches(row);
        }
        common::log::info(items::LOG_TARGET, "bliss: used «{}»", row.name);
        return kinds::BlissDrank{item};
    }
    // Comes here when no candidate worked. The candidate list is never empty and each way through
    // the loop to this point stores a page, so last_page is set.
    aq::executors::session::settle_excursion(
        ports.inventory.session,
        last_page,
        BLISS_LABEL,
        SettleMode::RestoreReloadIfInventoryOrWorkshop);
    if (last_refusal)
    {
        events::client_notices::post_client_alert_line(ports.inventory.chat_hooks, "Усталость: " + *last_refusal);
        return kinds::BlissRefused{std::move(*last_refusal)};
    }
    common::log::info(
        items::LOG_TARGET,
        "bliss: none of the {} item(s) carried — nothing to drink",
        choice.debug_text());
    return kinds::BlissMissing{};
}

kinds::BlissDrinkReply run_bliss_drink(const items::ConsumablePorts& ports)
{
    constexpr kinds::BlissDrinkReply NOT_DUE = 6;
    // When nothing is due the function returns before any page is opened.
    auto choice = bliss_drink_due(bliss_due_inputs(ports));
    if (!choice)
    {
        return NOT_DUE;
    }
    // The fetch's own reply is dropped because the second check reads the player state again. The
    // choice is replaced as well, since a new figure may call for another item or for none.
    if (proxy_state::snapshot_player_state(*ports.inventory.session.game.state).fatigue_estimated)
    {
        (void)plugins::inventory::executor::fetch_self_info(ports.inventory);
        choice = bliss_drink_due(bliss_due_inputs(ports));
        if (!choice)
        {
            return NOT_DUE;
        }
    }
    const kinds::BlissOutcome outcome = drink_bliss(ports, *choice);
    if (const auto* drank = std::get_if<kinds::BlissDrank>(&outcome))
    {
        // The enumerator's number is the byte itself, so the items must keep to 0-2, clear of the
        // other answers; the driver casts the byte back to an item.
        return static_cast<kinds::BlissDrinkReply>(drank->item);
    }
    if (std::holds_alternative<kinds::BlissMissing>(outcome))
    {
        return 3;
    }
    if (std::holds_alternative<kinds::BlissRefused>(outcome))
    {
        return 4;
    }
    // The three other outcomes have returned by now, so the variant holds BlissFailed and std::get
    // cannot throw.
    common::log::warn(items::LOG_TARGET, "bliss (auto): use failed: {}", std::get<kinds::BlissFailed>(outcome).text);
    return 5;
}

} // namespace rozuz_ovezoz::plugins::bliss::executor

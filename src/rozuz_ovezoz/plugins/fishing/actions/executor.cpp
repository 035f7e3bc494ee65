/*
 * Spends one bait in a single inventory trip and sorts the server's answer into a `BaitOutcome`.
 * The order is fixed: open the tab, find the bait on that page, request its use link, classify the
 * reply. A fight, met on opening or called by the use, is settled with `ReloadOnly` and no page;
 * the other ends after a successful opening hand a page back with `RestoreOnly`.
 */
#include "rozuz_ovezoz/plugins/fishing/actions/executor.hpp"

#include <optional>
#include <string>
#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/fishing/actions/kinds.hpp"
#include "ruzad_ived/page/page.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory_use.hpp"

namespace rozuz_ovezoz::plugins::fishing::executor
{

namespace
{

using action_queue::excursion::SettleMode;
namespace inventory = ruzad_ived::plugins::inventory::page::inventory;

} // namespace

kinds::BaitOutcome use_bait(const BaitPorts& ports, inventory::BaitKind kind)
{
    auto opened = action_queue::executors::session::open_inventory_page(
        ports.session,
        action_queue::executors::session::GuardLevel::Light,
        BAIT_TAG,
        ruzad_ived::page::InventoryCategory::im(6));
    if (!opened)
    {
        std::string text = action_queue::executors::session::inventory_open_message(opened.error());
        if (std::holds_alternative<action_queue::executors::session::OpenBattleInterrupted>(opened.error()))
        {
            action_queue::executors::session::settle_excursion(
                ports.session,
                std::nullopt,
                BAIT_TAG,
                SettleMode::ReloadOnly);
            common::log::info(LOG_TARGET, "bait: a fight landed on the inventory open — nothing used");
            return kinds::BaitNotReached{std::move(text)};
        }
        common::log::info(LOG_TARGET, "bait: inventory not reached ({}) — nothing used", text);
        return kinds::BaitNotReached{std::move(text)};
    }
    std::optional<std::string> page = std::move(*opened);
    // The page's names are windows-1251; the bait's name is not.
    const auto found = ruzad_ived::plugins::inventory::page::inventory_use::find_bait_use(
        ruzad_ived::page::text::decode_cp1251(*page),
        kind);
    // Points into `found`, and is null both for a bait that was not found and for one found in
    // another state.
    const auto* ready =
        found ? std::get_if<ruzad_ived::plugins::inventory::page::inventory_use::BaitUse::Ready>(&found->state)
              : nullptr;
    // Tested before the null check below, which would report a bait that is listed without a use
    // link as not carried.
    if (found &&
        std::holds_alternative<ruzad_ived::plugins::inventory::page::inventory_use::BaitUse::NoUseLink>(found->state))
    {
        action_queue::executors::session::settle_excursion(ports.session, page, BAIT_TAG, SettleMode::RestoreOnly);
        return kinds::BaitNotUsable{};
    }
    if (ready == nullptr || ready->charges == 0)
    {
        action_queue::executors::session::settle_excursion(ports.session, page, BAIT_TAG, SettleMode::RestoreOnly);
        return kinds::BaitNotCarried{};
    }
    // Taken before the request, as the figure to compare the reply with.
    const std::uint32_t before = ready->charges;
    auto url = action_queue::executors::session::page_link_url(*ports.session.game.hosts, ready->link);
    // A link that gives no URL and a request that fails both end as the error in `reply`, so one
    // branch serves both; without a URL nothing is sent.
    auto reply = url ? action_queue::util::get_body(ports.session.game, *url, BAIT_USE_TAG)
                     : std::unexpected(std::move(url.error()));
    if (!reply)
    {
        action_queue::executors::session::settle_excursion(ports.session, page, BAIT_TAG, SettleMode::RestoreOnly);
        common::log::warn(LOG_TARGET, "bait: use failed: {}", reply.error());
        return kinds::BaitFailed{std::move(reply.error())};
    }
    const auto shown = ruzad_ived::page::classify_page("main.php", *reply).variant;
    if (shown == ruzad_ived::page::PageKind::Variant::Battle)
    {
        action_queue::executors::session::settle_excursion(
            ports.session,
            std::nullopt,
            BAIT_TAG,
            SettleMode::ReloadOnly);
        common::log::info(LOG_TARGET, "bait: «{}» engaged a fight", inventory::bait_item_name(kind));
        return kinds::BaitEngaged{};
    }
    // Must be worked out before the settle call moves the reply away. With 5 charges before and 5
    // still shown, the outcome is `BaitNotConsumed`; a differing count without a fight gives
    // `BaitNotBattle`.
    const bool unchanged = inventory::bait_charges_equal(kind, before, ruzad_ived::page::text::decode_cp1251(*reply));
    action_queue::executors::session::settle_excursion(
        ports.session,
        std::move(*reply),
        BAIT_TAG,
        SettleMode::RestoreOnly);
    if (unchanged)
    {
        return kinds::BaitNotConsumed{};
    }
    return kinds::BaitNotBattle{
        "ответ сервера — не страница боя (" + std::string(ruzad_ived::page::variant_name(shown)) + ")"};
}

} // namespace rozuz_ovezoz::plugins::fishing::executor

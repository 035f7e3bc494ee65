/*
 * Fills the belt with potions and the pocket with a scroll by opening an inventory tab, picking
 * one listed item, following its equip link and judging the result from the page that comes back.
 * The belt stage runs first and the scroll stage follows unless the belt stage set a failure or
 * found no belt. Both stages share one body slot holding the latest page received, which the
 * closing settle step needs. Occupancy can also be read alone from the character's info card,
 * without touching the inventory.
 */
#include "rozuz_ovezoz/plugins/loadout/actions/executor.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor_items.hpp"
#include "rozuz_ovezoz/plugins/loadout/actions/kinds.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/loadout/loadout.hpp"

namespace rozuz_ovezoz::plugins::loadout::executor
{

namespace
{

namespace text = ruzad_ived::page::text;
namespace inv = ruzad_ived::plugins::inventory::page::inventory_page;
namespace pick = ruzad_ived::plugins::loadout;
using action_queue::excursion::SettleMode;
using ruzad_ived::page::InventoryCategory;

constexpr std::uint32_t SLOTS_ATTEMPTS = 2;
constexpr std::chrono::seconds FRAME_LOAD_WAIT{5};
constexpr std::chrono::seconds LAST_ATTEMPT_PAUSE{1};
constexpr int SCROLL_ATTEMPTS = 3;

// An item without a uid gives an empty string, which compare_listing treats as unknown rather than
// as a uid to match.
std::string trimmed_uid(const InventoryItem& item)
{
    return inv::item_uid(item).value_or("");
}

std::uint64_t render_count(const action_queue::executors::session::SessionPorts& ports)
{
    return plugins::inventory::executor_items::render_epoch(*ports.game.state);
}

} // namespace

std::optional<kinds::SlotOccupancy> read_occupancy_reply(std::string_view body)
{
    const auto line = plugins::inventory::executor::self_slots_line(body);
    return line ? ruzad_ived::plugins::inventory::page::inventory::parse_slot_occupancy(*line) : std::nullopt;
}

// No own-card URL, a failed request and a reply without a readable slots line all give the same
// empty result, so a caller cannot tell them apart.
std::optional<kinds::SlotOccupancy> fetch_slot_occupancy(const action_queue::executors::session::SessionPorts& ports)
{
    const auto url = plugins::inventory::executor::self_info_url(ports.game, "&slots=1");
    if (!url)
    {
        return std::nullopt;
    }
    auto body = action_queue::util::get_body_retrying(ports.game, *url, SLOTS_LABEL, SLOTS_ATTEMPTS);
    if (!body)
    {
        return std::nullopt;
    }
    return read_occupancy_reply(*body);
}

std::expected<InventoryPage, std::string> read_loadout_tab(
    const action_queue::executors::session::SessionPorts& ports,
    std::uint8_t wca,
    std::optional<std::string>& body_slot)
{
    const InventoryCategory category{.kind = InventoryCategory::Kind::Wca, .number = wca};
    auto body = action_queue::executors::session::open_inventory_page(
        ports,
        action_queue::executors::session::GuardLevel::Light,
        LOADOUT_LABEL,
        category);
    if (!body)
    {
        return std::unexpected(action_queue::executors::session::inventory_open_message(body.error()));
    }
    // The body is stored before it is parsed, so an unreadable page still reaches the settle step.
    // When the tab fails to open, the slot keeps the earlier body.
    body_slot = std::move(*body);
    auto page = inv::parse_inventory_page(*body_slot);
    if (!page)
    {
        return std::unexpected(std::string(UNREADABLE_TEXT));
    }
    return std::move(*page);
}

std::vector<std::string> listed_item_names(const std::vector<InventoryItem>& items)
{
    std::vector<std::string> names;
    names.reserve(items.size());
    for (const InventoryItem& item : items)
    {
        names.push_back(item.name);
    }
    return names;
}

// Sends one equip request and does not judge whether the game obeyed; the caller reads that from
// the new body. An error means the link gave no URL or the request failed, and the body slot then
// keeps the tab page.
std::expected<std::optional<InventoryItem>, std::string> put_on_listed_item(
    const action_queue::executors::session::SessionPorts& ports,
    const InventoryPage& page,
    std::string_view name,
    std::optional<std::string>& body_slot)
{
    const InventoryItem* item = inv::find_item_uid(page, name, {});
    if (item == nullptr)
    {
        return std::optional<InventoryItem>();
    }
    action_queue::executors::session::show_equip_progress(ports, item->name);
    auto url = action_queue::executors::session::page_link_url(*ports.game.hosts, item->equip_link);
    if (!url)
    {
        return std::unexpected(std::move(url.error()));
    }
    auto reply = action_queue::util::get_body(ports.game, *url, LOADOUT_LABEL);
    if (!reply)
    {
        return std::unexpected(std::move(reply.error()));
    }
    body_slot = std::move(*reply);
    // A copy is returned because the pointer leads into the caller's page. It shows the item as
    // listed before the equip.
    return std::optional<InventoryItem>(*item);
}

// Counts copies by exact name but follows the equipped copy by uid. With uids 7 and 8 under one
// name, a tab that then lists just 8 gives before 2, after 1, left_listing true; an ignored equip
// gives 2, 2 and false.
ListingCheck compare_listing(
    const InventoryItem& item,
    const std::vector<InventoryItem>& before,
    const std::vector<InventoryItem>& after)
{
    const std::string uid = trimmed_uid(item);
    auto named = [&](const std::vector<InventoryItem>& list) {
        return static_cast<std::size_t>(
            std::ranges::count_if(list, [&](const InventoryItem& other) { return other.name == item.name; }));
    };
    const bool still =
        std::ranges::any_of(after, [&](const InventoryItem& other) { return trimmed_uid(other) == uid; });
    return ListingCheck{
        .item = item,
        .before = named(before),
        .after = named(after),
        .left_listing = !uid.empty() && !still,
    };
}

void log_ignored_scroll_equip(
    const action_queue::executors::session::SessionPorts& ports,
    int attempt,
    int limit,
    std::uint64_t renders_at_read,
    const ListingCheck& check,
    std::string_view reply_body)
{
    // Checked first because decoding and splitting the whole reply below is work done for the log
    // line alone.
    if (!common::log::enabled(common::log::Level::Debug, LOG_TARGET))
    {
        return;
    }
    const std::string verdict =
        plugins::inventory::executor_items::frame_render_diagnosis(*ports.game.state, renders_at_read, "«Свитки»");
    const std::string page = text::squash_html_spaces(text::decode_cp1251(reply_body));
    std::vector<std::string_view> cells;
    if (const auto args = inv::find_slots_inv_args(page))
    {
        if (const auto names = inv::nth_quoted(*args, 2))
        {
            cells = text::split(*names, '@');
        }
    }
    // An index past the end gives an empty text, so a reply with few cells or no readable
    // arguments can still be logged.
    auto cell = [&](std::size_t i) {
        return i < cells.size() ? std::string(cells[i]) : std::string();
    };
    const std::string uid = trimmed_uid(check.item);
    common::log::debug(
        LOG_TARGET,
        "{}: scroll equip «{}» ignored (attempt {}/{}) — {}; copy {} {}, {}→{} of its name listed; doll [8] «{}» [9] "
        "«{}» of {} cells",
        LOADOUT_LABEL,
        check.item.name,
        attempt,
        limit,
        verdict,
        uid.empty() ? "?" : uid,
        check.left_listing ? "left the listing" : "still listed",
        check.before,
        check.after,
        cell(8),
        cell(9),
        cells.empty() ? 1 : cells.size());
}

// Stages end by break, not return, so that every path reaches the settle call at the bottom.
// `outcome` is set for a failure or a missing belt, and once set it skips whatever stage is left.
// Otherwise the answer is `filled`, which gathers results from both stages.
kinds::LoadoutReply run_loadout_ensure(
    const action_queue::executors::session::SessionPorts& ports,
    const kinds::LoadoutEnsure& action)
{
    const auto& settings = action.settings;
    std::optional<std::string> body;
    std::optional<kinds::LoadoutReply> outcome;
    kinds::LoadoutFilled filled;

    if (!settings.potions.empty())
    {
        bool ended = false;
        // The tab is read again on each pass, so each pick rests on the belt as the game now shows
        // it. A normal end needs a pass that puts nothing on: three potions put on take a fourth
        // pass to confirm. Running out of passes is reported as an unstable belt.
        for (int pass = 0; pass < BELT_PASSES && !ended && !outcome; ++pass)
        {
            auto page = read_loadout_tab(ports, POTIONS_TAB, body);
            if (!page)
            {
                outcome = kinds::LoadoutFailed{std::move(page.error())};
                break;
            }
            // A tab without an occupancy ends the belt stage quietly, and the scroll stage still
            // gets its turn.
            if (!page->occupancy)
            {
                ended = true;
                break;
            }
            if (!page->occupancy->belt_worn)
            {
                outcome = kinds::LoadoutNoDoll{};
                break;
            }
            filled.occupancy = page->occupancy;
            const auto carried = listed_item_names(page->items);
            // The scroll list is passed empty here, and anything but a belt pick means that the
            // belt stage is finished.
            const auto next = pick::pick_loadout_item(settings, page->occupancy, carried, {});
            const auto* belt = std::get_if<pick::BeltPick>(&next);
            if (belt == nullptr)
            {
                ended = true;
                break;
            }
            auto put = put_on_listed_item(ports, *page, belt->name, body);
            if (!put)
            {
                outcome = kinds::LoadoutFailed{std::move(put.error())};
                break;
            }
            if (!*put)
            {
                // Listed by name but not usable: another pass would pick it again.
                ended = true;
                break;
            }
            filled.put_on.push_back(belt->name);
        }
        if (!ended && !outcome)
        {
            outcome = kinds::LoadoutFailed{std::string(BELT_UNSTABLE_TEXT)};
        }
    }

    if (!outcome && settings.scroll.enabled && !settings.scroll.names.empty())
    {
        // The potions are cleared in a copy, leaving the picker just the scroll to decide on; the
        // action's own settings stay as sent.
        ruzad_ived::plugins::loadout::settings::loadout::LoadoutSettings scroll_only = settings;
        scroll_only.potions.clear();
        const int limit = SCROLL_ATTEMPTS;
        const rt::StopToken stop = ports.game.stop;
        for (int attempt = 1; attempt <= limit; ++attempt)
        {
            // The first attempt goes at once, the second waits for frame loads, and the third also
            // pauses for a second. A stop during that pause leaves the loop with what was gathered
            // so far.
            if (attempt >= 2)
            {
                action_queue::executors::session::wait_frame_loads(ports, LOADOUT_LABEL, FRAME_LOAD_WAIT);
            }
            if (attempt == 3 && !rt::sleep_for(LAST_ATTEMPT_PAUSE, stop))
            {
                break;
            }
            auto page = read_loadout_tab(ports, SCROLLS_TAB, body);
            if (!page)
            {
                outcome = kinds::LoadoutFailed{std::move(page.error())};
                break;
            }
            // Taken after the tab read and before the equip, so that the diagnosis of an ignored
            // scroll can compare it with the render count at that later time.
            const std::uint64_t renders = render_count(ports);
            if (page->occupancy)
            {
                filled.occupancy = page->occupancy;
            }
            const auto next = pick::pick_loadout_item(scroll_only, page->occupancy, {}, listed_item_names(page->items));
            const auto* pocket = std::get_if<pick::PocketPick>(&next);
            // A scroll already in the pocket is no want of one.
            const bool pocket_empty = !page->occupancy || !page->occupancy->pocket;
            if (pocket == nullptr)
            {
                // An occupancy that could not be read counts as an empty pocket. Once a scroll was
                // tried, the lack of a pick no longer means that none was suitable.
                filled.no_suitable_scroll = pocket_empty && !filled.scroll_tried;
                break;
            }
            auto put = put_on_listed_item(ports, *page, pocket->name, body);
            if (!put)
            {
                outcome = kinds::LoadoutFailed{std::move(put.error())};
                break;
            }
            if (!*put)
            {
                filled.no_suitable_scroll = !filled.scroll_tried;
                break;
            }
            // Set as soon as a reply came, whatever it shows. The driver uses it to tell a fill
            // with nothing to equip from one whose scroll was sent.
            filled.scroll_tried = true;
            auto reply = inv::parse_inventory_page(*body);
            const bool pocketed = reply && reply->occupancy && reply->occupancy->pocket;
            if (pocketed || !reply)
            {
                // An unreadable reply is no proof either way; the driver's
                // next read of the occupancy tells.
                if (pocketed)
                {
                    // The reading taken before the equip still shows an empty pocket, so it is
                    // replaced by the one from the reply.
                    filled.occupancy = reply->occupancy;
                    filled.put_on.push_back(pocket->name);
                }
                filled.scroll_unconfirmed = !pocketed;
                break;
            }
            // The reply was readable but shows no scroll in the pocket. The flag stands for now,
            // and a later attempt that pockets one clears it.
            filled.scroll_unconfirmed = true;
            const ListingCheck check = compare_listing(**put, page->items, reply->items);
            log_ignored_scroll_equip(ports, attempt, limit, renders, check, *body);
        }
    }

    // Runs after failures as well as successes. The body is still empty if no page was received,
    // for example when neither stage had anything to do.
    action_queue::executors::session::settle_excursion(
        ports,
        body,
        LOADOUT_LABEL,
        action.settle_flag == 0 ? SettleMode::RestoreReloadIfInventoryOrWorkshop : SettleMode::RestoreAndReload);
    // A failure in the scroll stage replaces the whole filled record, including the names of
    // potions put on before it.
    if (outcome)
    {
        return std::move(*outcome);
    }
    return filled;
}

} // namespace rozuz_ovezoz::plugins::loadout::executor

/*
 * Moves the game session into the inventory for an action, checks what page came back, and
 * afterwards returns the session and refreshes the visible frame. Two positions are tracked apart:
 * the session page, which these requests move, and the page shown in the frame. Opening goes
 * through open_inventory_page, which tries the known entry route before deriving a new one from
 * main.php. Leaving goes through settle_excursion and run_settle to leave_page, and record_landing
 * then stores what the landing page reveals, including the entry route for the next opening. The
 * equip functions build on the same opening path and report how the item change ended.
 */
#include "rozuz_ovezoz/action_queue/executors/session.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "common/debug_text.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/deferred.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/events/frame_reload.hpp"
#include "rozuz_ovezoz/proxy/page_flags.hpp"
#include "rozuz_ovezoz/proxy/readiness.hpp"
#include "rozuz_ovezoz/proxy/service.hpp"
#include "rozuz_ovezoz/session/binding.hpp"
#include "rozuz_ovezoz/stores/player_state.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "ruzad_ived/page/button.hpp"
#include "ruzad_ived/page/map_page.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/loadout/loadout.hpp"
#include "ruzad_ived/plugins/mines/parser.hpp"

namespace rozuz_ovezoz::action_queue::executors::session
{

namespace
{

using ruzad_ived::page::InventoryKind;
using ruzad_ived::page::PageKind;
using ruzad_ived::plugins::inventory::page::inventory_page::InventoryPage;
namespace button = ruzad_ived::page::button;
namespace text = ruzad_ived::page::text;
using excursion::SettleMode;

constexpr std::string_view PROXY_STATE_TARGET = "rozuz_ovezoz::proxy_state";
constexpr std::string_view ENGINE_TARGET = "rozuz_ovezoz::engine";
constexpr std::chrono::milliseconds FRAME_LOAD_POLL{50};
constexpr std::string_view EQUIP_LABEL = "inventory";

// expected_view treats im number 0 as the wearables view, so fetching this path puts the session
// where the non-im views can be opened.
constexpr std::string_view WARM_UP_PATH = "main.php?im=0";
constexpr std::size_t INVENTORY_MIN_BYTES = 16;

bool contains(std::string_view body, std::string_view needle)
{
    return body.find(needle) != std::string_view::npos;
}

// The view is judged by one link: a body containing "?wfo=1" is taken as wearables, and any other
// body as special. It means something only for a body already known to be an inventory page.
InventoryKind shown_view(std::string_view body)
{
    return contains(body, "?wfo=1") ? InventoryKind::Wearables : InventoryKind::Special;
}

std::expected<std::string, std::string> get_page(const SessionPorts& ports, std::string_view path, std::string_view tag)
{
    return util::get_body_retrying(
        ports.game,
        upstream::hosts::upstream_url(*ports.game.hosts, path),
        tag,
        PAGE_ATTEMPTS);
}

// An unknown page kind matches no variant, so callers need no separate test for it.
bool is_variant(const std::optional<PageKind>& kind, PageKind::Variant variant)
{
    return kind && kind->variant == variant;
}

// Returns a copy, so the lock is not held while the route is being fetched.
std::optional<std::string> read_inv_entry_url(const SessionPorts& ports)
{
    return *rozuz_ovezoz::locks::read_named(ports.proxy->inv_entry_url, proxy::page_flags::INV_ENTRY_URL_SLOT);
}

// Written by derive_inventory_route and record_landing, read by open_inventory_page; the newest
// route replaces the former one.
void store_inv_entry_url(const SessionPorts& ports, std::string link)
{
    *rozuz_ovezoz::locks::write_named(ports.proxy->inv_entry_url, proxy::page_flags::INV_ENTRY_URL_SLOT) =
        std::move(link);
}

// For links taken from a page: page_link_url checks them first, and a refused link returns its
// error without any request.
std::expected<std::string, std::string> get_link(const SessionPorts& ports, std::string_view link, std::string_view tag)
{
    auto url = page_link_url(*ports.game.hosts, link);
    if (!url)
    {
        return std::unexpected(std::move(url.error()));
    }
    return util::get_body_retrying(ports.game, *url, tag, PAGE_ATTEMPTS);
}

// The reply as the wanted view, or what else it is.
std::expected<std::string, InventoryOpenError> judge_reply(
    const std::optional<InventoryCategory>& category,
    std::string body)
{
    // Turns the landing into the error type of open_inventory_page. The alternative left after the
    // three tests is the battle landing, hence the last return.
    auto landing = check_inventory_landing(category, std::move(body));
    if (auto* match = std::get_if<LandingMatch>(&landing))
    {
        return std::move(match->body);
    }
    if (auto* off = std::get_if<LandingOffScope>(&landing))
    {
        return std::unexpected(InventoryOpenError{OpenWrongCategory{std::move(off->body)}});
    }
    if (auto* other = std::get_if<LandingNotInventory>(&landing))
    {
        return std::unexpected(InventoryOpenError{OpenNotInventory{std::move(other->body)}});
    }
    return std::unexpected(InventoryOpenError{OpenBattleInterrupted{}});
}

void note_inventory_page(const SessionPorts& ports, const InventoryPage& page)
{
    if (ports.inventory_page_seen)
    {
        ports.inventory_page_seen(page);
        if (page.vitals && ports.vitals_seen)
        {
            ports.vitals_seen(*page.vitals);
        }
    }
}

} // namespace

// Works on a parsed page and gives the first Ret button that has a link. find_return_link does the
// same for a raw body.
std::optional<std::string> return_link_of(const InventoryPage& page)
{
    for (const button::PageButton& b : page.buttons)
    {
        if (b.kind == button::PageButtonKind::Variant::Ret && b.link)
        {
            return b.link;
        }
    }
    return std::nullopt;
}

// Shares what a map page shows: the tile goes to the player state, and vitals are recorded
// whenever the page has them, with or without the vitals_seen hook.
void note_map_page(const SessionPorts& ports, const ruzad_ived::page::MapPage& map)
{
    stores::player_state::emit_player_tile_xy(
        ports.game.state->player_state,
        *ports.busy.sink,
        map.current_pos.x,
        map.current_pos.y);
    if (map.hpmp)
    {
        rozuz_ovezoz::session::binding::record_vitals(*ports.game.state, *map.hpmp);
        if (ports.vitals_seen)
        {
            ports.vitals_seen(*map.hpmp);
        }
    }
    // The map always offers the inventory.
    *rozuz_ovezoz::locks::lock_named(
        ports.game.state->current_page_has_inventory,
        proxy_state::slot::CURRENT_PAGE_HAS_INVENTORY) = true;
}

// Accepts only links that stay on the game host, because they come from page content and would
// otherwise decide where the request goes.
std::expected<std::string, std::string> page_link_url(
    const upstream::hosts::UpstreamHosts& hosts,
    std::string_view link)
{
    // The cast matters: where char is signed, bytes from 0x80 up would be negative and count as
    // below 0x20, so CP1251 letters would be refused.
    const bool control = std::ranges::any_of(link, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
    const auto colon = link.find(':');
    const auto slash = link.find_first_of("/?#");
    const bool scheme = colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash);
    // A leading "//" names another host without any scheme, and a backslash is read as a slash by
    // some URL parsers, so both are refused along with the empty link.
    if (link.empty() || control || scheme || link.starts_with("//") || contains(link, "\\"))
    {
        return std::unexpected(std::string("refused a page link that is not a game path"));
    }
    return upstream::hosts::upstream_url(hosts, link);
}

// Takes raw CP1251 bytes and decodes them itself, so it must not be given text that is already
// decoded.
std::optional<std::string> find_return_link(std::string_view body)
{
    const std::string page = text::decode_cp1251(body);
    for (button::PageButton& b : button::read_page_buttons(page))
    {
        if (b.kind == button::PageButtonKind::Variant::Ret && b.link)
        {
            return std::move(b.link);
        }
    }
    return std::nullopt;
}

// Only 0 means Full; any other number, 2 for instance, gives the weaker Light check.
GuardLevel guard_level_from(std::uint8_t value)
{
    return value == 0 ? GuardLevel::Full : GuardLevel::Light;
}

// Full asks the free_to_act hook, while Light only tests whether the current page blocks actions.
// An empty result means the action may go on; text is the refusal to show.
std::optional<std::string> check_action_guard(const SessionPorts& ports, GuardLevel level, std::string_view label)
{
    if (level == GuardLevel::Full)
    {
        return ports.free_to_act(label);
    }
    if (proxy::readiness::page_blocks_action(*ports.game.state, *ports.modifiers))
    {
        return ports.battle_text(label);
    }
    return std::nullopt;
}

// The page errors carry the whole body, but only its size goes into the text.
std::string inventory_open_message(const InventoryOpenError& error)
{
    return std::visit(
        [](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, OpenUnavailable> || std::is_same_v<E, OpenFailed>)
            {
                return e.text;
            }
            else if constexpr (std::is_same_v<E, OpenNotInventory>)
            {
                return fmt::format("ответ не является страницей инвентаря ({} байт)", e.body.size());
            }
            else if constexpr (std::is_same_v<E, OpenWrongCategory>)
            {
                return fmt::format("инвентарь открылся на другой категории ({} байт)", e.body.size());
            }
            else
            {
                return "бой прервал обращение к инвентарю";
            }
        },
        error);
}

// Has three results: an error when main.php could not be fetched, an empty optional when the page
// offers no way in, and the route when one was found. A found route is also stored, so later
// openings can use it without a probe.
std::expected<std::optional<std::string>, std::string> derive_inventory_route(
    const SessionPorts& ports,
    std::string_view tag)
{
    auto body = get_page(ports, "main.php", tag);
    if (!body)
    {
        return std::unexpected(std::move(body.error()));
    }
    // The button search needs decoded text, while the mine parser below gets the raw body.
    auto route = button::find_button(text::decode_cp1251(*body), button::PageButtonKind::Variant::Inv);
    if (!route)
    {
        // In a mine the way in is the mine's own "inv" button.
        if (auto mine = ruzad_ived::plugins::mines::parser::parse_mine_page(*body))
        {
            for (const auto& entry : mine->buttons)
            {
                // An "inv" entry without a vcode is skipped, since the link is built from both.
                if (entry.id == "inv" && !entry.vcode.empty())
                {
                    route = ruzad_ived::plugins::mines::parser::mine_button_link(entry.id, entry.vcode);
                    break;
                }
            }
        }
    }
    if (!route)
    {
        return std::optional<std::string>();
    }
    common::log::debug(LOG_TARGET, "{}: re-derived go=inv route from main.php", tag);
    store_inv_entry_url(ports, *route);
    return route;
}

// Checks the guard, makes sure a way in exists, opens the view and judges the reply. When the
// reply is no inventory page, it re-enters by the stored route where that was not tried yet, then
// by a newly derived one.
std::expected<std::string, InventoryOpenError> open_inventory_page(
    const SessionPorts& ports,
    GuardLevel level,
    std::string_view label,
    const std::optional<InventoryCategory>& category)
{
    if (auto refusal = check_action_guard(ports, level, label))
    {
        return std::unexpected(InventoryOpenError{OpenUnavailable{std::move(*refusal)}});
    }
    proxy_state::ProxyState& state = *ports.game.state;
    // The session's page and the frame's page can differ, so both are read. The first decides
    // whether the entry route has to be followed, the second whether there is a way in at all.
    const bool session_on_inventory = is_variant(proxy_state::session_page_kind(state), PageKind::Variant::Inventory);
    const auto frame_page = proxy_state::current_page_kind(state);
    const bool frame_on_inventory = is_variant(frame_page, PageKind::Variant::Inventory);
    util::set_excursion_stage(ports.busy, OPENING_STAGE);

    const bool frame_has_inventory = *rozuz_ovezoz::locks::lock_named(
        state.current_page_has_inventory,
        proxy_state::slot::CURRENT_PAGE_HAS_INVENTORY);
    // With neither the session in the inventory nor the frame offering it, the stored route may
    // belong to another place, so a new one is derived from main.php first.
    if (!session_on_inventory && !frame_has_inventory)
    {
        auto probed = derive_inventory_route(ports, label);
        if (!probed)
        {
            return std::unexpected(InventoryOpenError{OpenFailed{std::move(probed.error())}});
        }
        if (!*probed)
        {
            common::log::warn(
                ENGINE_TARGET,
                "{}: blocked — probe found no go=inv route (page={})",
                label,
                util::page_kind_label(frame_page, "none"));
            return std::unexpected(InventoryOpenError{OpenUnavailable{std::string(NO_ROUTE_HERE_TEXT)}});
        }
    }
    // Has to be read after the probe, which stores the route it found.
    const std::optional<std::string> route = read_inv_entry_url(ports);

    // Cleared in one case: the session is elsewhere and no route is stored, but the frame shows
    // the inventory. The view is then opened directly and its reply judged without any re-entry.
    bool fallback = true;
    if (!session_on_inventory)
    {
        if (!route)
        {
            if (!frame_on_inventory)
            {
                return std::unexpected(InventoryOpenError{OpenFailed{std::string(NO_ROUTE_TEXT)}});
            }
            fallback = false;
        }
        else
        {
            auto entered = get_link(ports, *route, label);
            if (!entered)
            {
                return std::unexpected(InventoryOpenError{OpenFailed{std::move(entered.error())}});
            }
        }
    }

    auto first = open_inventory_view(ports, label, category);
    if (!first)
    {
        return std::unexpected(InventoryOpenError{OpenFailed{std::move(first.error())}});
    }
    // Either no re-entry is allowed or the page already looks like the inventory. Both go to
    // judge_reply, which can still report a wrong category.
    if (!fallback || contains(*first, "gameplay/invent/"))
    {
        return judge_reply(category, std::move(*first));
    }
    // Limited to a session that began in the inventory. Otherwise the stored route was followed
    // above, and trying it again would repeat the same step.
    if (session_on_inventory && route)
    {
        auto again = enter_inventory_view(ports, *route, label, category);
        if (!again)
        {
            return std::unexpected(InventoryOpenError{OpenFailed{std::move(again.error())}});
        }
        if (*again)
        {
            return judge_reply(category, std::move(**again));
        }
    }
    // The last resort. A failed probe or a missing route is not returned as an error here; control
    // falls through to the judgement of the first reply.
    auto probed = derive_inventory_route(ports, label);
    if (probed && *probed)
    {
        auto again = enter_inventory_view(ports, **probed, label, category);
        if (!again)
        {
            return std::unexpected(InventoryOpenError{OpenFailed{std::move(again.error())}});
        }
        if (*again)
        {
            return judge_reply(category, std::move(**again));
        }
    }
    // Judging the first reply lets the caller learn what the session landed on, such as a battle,
    // instead of a plain failure to open.
    return judge_reply(category, std::move(*first));
}

// Waits until the counter of frame page loads reaches 0, polling every 50 ms. It returns nothing:
// on a timeout or a stop it logs a warning and the caller goes on, so it gives no promise that the
// frame is quiet.
void wait_frame_loads(const util::FrameQuietPorts& ports, std::string_view label, std::chrono::nanoseconds timeout)
{
    auto in_flight = [&] {
        return *rozuz_ovezoz::locks::lock_named(ports.state.page_fetches, proxy_state::slot::PAGE_FETCHES);
    };
    if (in_flight() == 0)
    {
        return;
    }
    const rt::Instant start = ports.now();
    while (true)
    {
        const auto elapsed = ports.now() - start;
        // Tested before the timeout, so a load that lands during the last pause still counts as
        // landed.
        if (in_flight() == 0)
        {
            common::log::debug(
                PROXY_STATE_TARGET,
                "{}: waited {} for a frame page load to land",
                label,
                common::debug_text::value(elapsed));
            return;
        }
        if (elapsed >= timeout || !ports.sleep(FRAME_LOAD_POLL))
        {
            common::log::warn(
                PROXY_STATE_TARGET,
                "{}: a frame page load is still in flight after {}; proceeding",
                label,
                common::debug_text::value(elapsed));
            return;
        }
    }
}

// Binds the polling version to the real clock and to a sleep that the session's stop token can cut
// short. The token is captured by value, so the closure holds its own copy.
void wait_frame_loads(const SessionPorts& ports, std::string_view label, std::chrono::nanoseconds timeout)
{
    const rt::StopToken stop = ports.game.stop;
    wait_frame_loads(
        util::FrameQuietPorts{
            .state = *ports.game.state,
            .now = [] { return rt::Clock::now(); },
            .sleep = [stop](std::chrono::milliseconds pause) { return rt::sleep_for(pause, stop); },
        },
        label,
        timeout);
}

void reload_frame(const SessionPorts& ports, std::string_view source, events::frame_reload::FrameReloadKind kind)
{
    proxy_state::ProxyState& state = *ports.game.state;
    events::frame_reload::request_frame_reload(
        events::frame_reload::FrameReloadPorts{*ports.busy.sink, state.frame_link, state.page_load_epoch},
        source,
        kind);
}

// While deferred work is being drained, the settle is stored for discharge_deferred_settle instead
// of being run, so the session is not taken back between queued steps. Without busy slots there is
// nowhere to store it and it runs at once.
void settle_excursion(
    const SessionPorts& ports,
    const std::optional<std::string>& page,
    std::string_view label,
    SettleMode mode)
{
    if (ports.deferred && deferred::draining(*ports.deferred) && ports.busy.slots)
    {
        excursion::store_pending_settle(
            *ports.busy.slots,
            excursion::DeferredSettle{.return_page = page, .label = std::string(label), .mode = mode});
        return;
    }
    run_settle(page, label, ports, mode);
}

void run_settle(
    const std::optional<std::string>& page,
    std::string_view label,
    const SessionPorts& ports,
    SettleMode mode)
{
    using events::frame_reload::FrameReloadKind;
    // Comes before the page test because this mode needs no page; it leaves the session where it
    // is.
    if (mode == SettleMode::ReloadOnly)
    {
        reload_frame(ports, label, FrameReloadKind::Fresh);
        return;
    }
    // Without a page the other modes do nothing at all, not even a frame reload. discharge_settle
    // relies on this when the session is already back.
    if (!page)
    {
        return;
    }
    if (mode == SettleMode::HoldIfInventory)
    {
        const auto shown = proxy_state::current_page_kind(*ports.game.state);
        // Holding applies when the frame itself shows an inventory category. The session then
        // stays there, the page is kept for replay if the session's page kind is known, and the
        // frame reloads in place. Otherwise the mode becomes RestoreAndReload and the code goes on
        // below.
        if (is_variant(shown, PageKind::Variant::Inventory) && shown->view.category)
        {
            if (const auto session = proxy_state::session_page_kind(*ports.game.state))
            {
                ports.keep_main_for_replay(*page, *session);
            }
            reload_frame(ports, label, FrameReloadKind::InPlace);
            return;
        }
        mode = SettleMode::RestoreAndReload;
    }
    util::set_excursion_stage(ports.busy, RETURNING_STAGE);
    leave_page(ports, label, *page);
    // Read only after the session has left. This is the frame's page, not the session's, because
    // the question is whether what the player sees needs a reload.
    const auto shown = proxy_state::current_page_kind(*ports.game.state);
    bool reload = false;
    switch (mode)
    {
        case SettleMode::RestoreAndReload:
            reload = true;
            break;
        case SettleMode::RestoreReloadIfInventoryOrWorkshop:
            reload = is_variant(shown, PageKind::Variant::Inventory) || is_variant(shown, PageKind::Variant::Craft);
            break;
        // A frame showing login, battle, map or mine is left alone. Any other page, and also an
        // unknown one, is reloaded.
        case SettleMode::RestoreReloadUnlessNative:
            reload =
                !(is_variant(shown, PageKind::Variant::Login) || is_variant(shown, PageKind::Variant::Battle) ||
                  is_variant(shown, PageKind::Variant::Map) || is_variant(shown, PageKind::Variant::Mine));
            break;
        // Modes not listed here bring the session back without reloading the frame.
        default:
            break;
    }
    if (reload)
    {
        reload_frame(ports, label, FrameReloadKind::Fresh);
    }
}

// Prefers the page's return link. A building page without one is left through its up link, and
// with neither the session stays where it is and a warning is logged.
void leave_page(const SessionPorts& ports, std::string_view label, std::string_view body)
{
    if (const auto link = find_return_link(body))
    {
        return_to_location(ports, label, *link);
        return;
    }
    const auto building = button::read_building_page(body);
    if (!building)
    {
        common::log::warn(LOG_TARGET, "{}: response had no «Вернуться» link — session may rest off the map", label);
        return;
    }
    common::log::info(LOG_TARGET, "{}: no «Вернуться» in «{}» — leaving via «Подняться»", label, building->name);
    auto reply = get_link(ports, building->up_link, label);
    if (!reply)
    {
        common::log::warn(LOG_TARGET, "{}: building exit fetch failed: {}", label, reply.error());
        return;
    }
    const auto after = button::read_building_page(*reply);
    // The same building name with a different up link is taken as a refusal that supplied a new
    // link, and that one is tried once. With the same link again a retry would send an identical
    // request, so the reply is recorded as the landing instead.
    if (after && after->name == building->name && after->up_link != building->up_link)
    {
        common::log::info(
            LOG_TARGET,
            "{}: «Подняться» was refused — still in «{}»; retrying with the credential the refusal minted",
            label,
            building->name);
        auto retry = get_link(ports, after->up_link, label);
        if (!retry)
        {
            common::log::warn(LOG_TARGET, "{}: building exit retry failed: {}", label, retry.error());
            return;
        }
        const auto still = button::read_building_page(*retry);
        // A second refusal only logs a warning; the page is still recorded below, since the
        // session does rest there.
        if (still && still->name == building->name)
        {
            common::log::warn(
                LOG_TARGET,
                "{}: «Подняться» was refused again — the session is still in «{}»",
                label,
                building->name);
        }
        record_landing(ports, label, *retry);
        return;
    }
    record_landing(ports, label, *reply);
}

// Follows a return link and records the landing. If the session is still on an inventory or info
// page afterwards, the link was refused, and a different return link on that reply gets one
// further try.
void return_to_location(const SessionPorts& ports, std::string_view tag, std::string_view path)
{
    auto body = get_link(ports, path, tag);
    if (!body)
    {
        common::log::warn(LOG_TARGET, "{}: return-to-location fetch failed: {}", tag, body.error());
        return;
    }
    // Has to be read after the fetch, since it is the position after the request that shows
    // whether the return worked.
    const auto session = proxy_state::session_page_kind(*ports.game.state);
    const bool refused =
        is_variant(session, PageKind::Variant::Inventory) || is_variant(session, PageKind::Variant::Info);
    if (!refused)
    {
        record_landing(ports, tag, *body);
        return;
    }
    const auto fresher = find_return_link(*body);
    const std::string_view where = util::page_kind_label(session, "?");
    // A link equal to the one just refused would repeat the same request, so only a changed one is
    // followed. The second reply is recorded without another refusal test.
    if (fresher && *fresher != path)
    {
        common::log::info(
            LOG_TARGET,
            "{}: «Вернуться» was refused — the session is still on {}; retrying with the credential the refusal "
            "minted",
            tag,
            where);
        auto retry = get_link(ports, *fresher, tag);
        if (!retry)
        {
            common::log::warn(LOG_TARGET, "{}: return-to-location retry failed: {}", tag, retry.error());
            return;
        }
        record_landing(ports, tag, *retry);
        return;
    }
    common::log::warn(
        LOG_TARGET,
        "{}: «Вернуться» was refused — the session is still on {}, and the refusal offered no fresher one",
        tag,
        where);
    record_landing(ports, tag, *body);
}

// Sorts the landing page by what it proves to be and updates the matching state. Map and mine
// pages end the search at once, while city and workshop handling continues to the route refresh at
// the end.
void record_landing(const SessionPorts& ports, std::string_view label, std::string_view body)
{
    if (auto map = ruzad_ived::page::parse_map_page(body))
    {
        note_map_page(ports, *map);
        ports.map_landing(*map);
        return;
    }
    if (auto mine = ruzad_ived::plugins::mines::parser::parse_mine_page(body))
    {
        ports.mine_page(std::move(*mine));
        return;
    }
    const auto session = proxy_state::session_page_kind(*ports.game.state);
    if (is_variant(session, PageKind::Variant::City))
    {
        if (ports.city_landing)
        {
            ports.city_landing(body);
        }
        common::log::debug(LOG_TARGET, "{}: quarter landing — re-seeded the city room", label);
    }
    if (ports.workshop_page_seen)
    {
        // The hook has three answers: stocked, empty rack, or nothing, which logs no line. None of
        // them stops the search for an entry route.
        if (const auto stocked = ports.workshop_page_seen(body))
        {
            if (*stocked)
            {
                common::log::debug(LOG_TARGET, "{}: workshop landing — re-seeded craft resource page", label);
            }
            else
            {
                common::log::debug(LOG_TARGET, "{}: workshop landing — the rack is empty, nothing to re-seed", label);
            }
        }
    }
    // Keeps the stored route current, so the next open_inventory_page can enter from this building
    // without a probe.
    if (auto route = button::find_button(text::decode_cp1251(body), button::PageButtonKind::Variant::Inv))
    {
        common::log::debug(LOG_TARGET, "{}: building landing — refreshed go=inv entry route", label);
        store_inv_entry_url(ports, std::move(*route));
        return;
    }
    common::log::warn(
        LOG_TARGET,
        "{}: return landing was neither map nor mine, no go=inv route — session rests on {}",
        label,
        util::page_kind_label(session, "?"));
}

// Text for the debug log. The doubled braces are fmt escapes, so a success prints as "Ok {
// equipped: …, uid: … }".
std::string equip_outcome_debug(const EquipOutcome& outcome)
{
    namespace dt = common::debug_text;
    return std::visit(
        [](const auto& o) -> std::string {
            using O = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<O, EquipOk>)
            {
                return fmt::format("Ok {{ equipped: {}, uid: {} }}", dt::value(o.equipped), dt::value(o.uid));
            }
            else if constexpr (std::is_same_v<O, EquipNotFound>)
            {
                return "NotFound";
            }
            else if constexpr (std::is_same_v<O, EquipServerReject>)
            {
                return fmt::format("ServerReject {{ message: {} }}", dt::value(o.message));
            }
            else if constexpr (std::is_same_v<O, EquipInterrupted>)
            {
                return "Interrupted";
            }
            else
            {
                return fmt::format("Failed {{ reason: {} }}", dt::value(o.reason));
            }
        },
        outcome);
}

// Opens with the Light guard and turns every failure into an EquipOutcome. A battle gives
// EquipInterrupted both when the open reports it and when the body only shows it after parsing has
// failed.
std::expected<InventoryPage, EquipOutcome> open_parsed_inventory_view(
    std::string_view label,
    const SessionPorts& ports,
    const std::optional<InventoryCategory>& category)
{
    auto body = open_inventory_page(ports, GuardLevel::Light, label, category);
    if (!body)
    {
        if (std::holds_alternative<OpenBattleInterrupted>(body.error()))
        {
            common::log::debug(LOG_TARGET, "inventory({}): fight page — battle interrupted the inventory open", label);
            return std::unexpected(EquipOutcome{EquipInterrupted{}});
        }
        return std::unexpected(EquipOutcome{EquipFailed{inventory_open_message(body.error())}});
    }
    auto page = ruzad_ived::plugins::inventory::page::inventory_page::parse_inventory_page(*body);
    if (!page)
    {
        if (ruzad_ived::page::classify_page("", *body).variant == PageKind::Variant::Battle)
        {
            common::log::debug(LOG_TARGET, "inventory({}): fight page — battle interrupted the equip", label);
            return std::unexpected(EquipOutcome{EquipInterrupted{}});
        }
        // A body that is neither a readable inventory nor a fight counts as a rejection by the
        // server, with a preview of it as the message.
        std::string preview = util::body_preview(*body);
        common::log::warn(LOG_TARGET, "inventory(open_inventory_view): parse failed; body preview: {}", preview);
        return std::unexpected(EquipOutcome{EquipServerReject{std::move(preview)}});
    }
    note_inventory_page(ports, *page);
    return std::move(*page);
}

// Tries the names in the given order and equips the first one found on the page, so the order is
// the caller's preference. With names A and B and only B present, B is put on.
EquipResult equip_first_of(
    std::span<const std::string> names,
    std::span<const std::string> excluded,
    const InventoryPage& page,
    const SessionPorts& ports)
{
    namespace inv = ruzad_ived::plugins::inventory::page::inventory_page;
    // Taken from the page before the change, and copied into the result only on success. On any
    // failure held_before stays empty, so it must not be read as "nothing was held".
    const std::optional<std::string> held_before = page.primary ? std::optional(page.primary->name) : std::nullopt;
    EquipResult result{.held_before = std::nullopt, .return_link = return_link_of(page)};
    const inv::InventoryItem* item = nullptr;
    for (const std::string& name : names)
    {
        item = inv::find_item_uid(page, name, excluded);
        if (item != nullptr)
        {
            break;
        }
    }
    if (item == nullptr)
    {
        result.outcome = EquipNotFound{};
        return result;
    }
    const std::string equipped = item->name;
    std::optional<std::string> uid = inv::item_uid(*item);
    show_equip_progress(ports, equipped);
    // Set before the link is checked, so it tells that an equip was attempted, not that a request
    // reached the server.
    result.requested = true;
    auto url = page_link_url(*ports.game.hosts, item->equip_link);
    // Uses get_body and not the retrying form that get_page and get_link use, since this request
    // changes what is worn.
    auto reply = url ? util::get_body(ports.game, *url, EQUIP_LABEL) : std::unexpected(std::move(url.error()));
    if (!reply)
    {
        result.outcome = EquipFailed{std::move(reply.error())};
        return result;
    }
    auto after = inv::parse_inventory_page(*reply);
    if (!after)
    {
        if (ruzad_ived::page::classify_page("", *reply).variant == PageKind::Variant::Battle)
        {
            common::log::debug(LOG_TARGET, "inventory(equip_first_of): fight page — battle interrupted the equip");
            result.outcome = EquipInterrupted{};
            return result;
        }
        std::string preview = util::body_preview(*reply);
        common::log::warn(
            LOG_TARGET,
            "inventory(equip_first_of): equip response parse failed; body preview: {}",
            preview);
        result.outcome = EquipServerReject{std::move(preview)};
        return result;
    }
    // The link from the newer page takes over; if the reply has none, the one from the page before
    // the equip stays.
    if (auto link = return_link_of(*after))
    {
        result.return_link = std::move(link);
    }
    // The worn check is possible only when the reply lists the slots. Without that list the equip
    // is reported as done with no confirmation.
    if (after->has_slot_list)
    {
        const bool worn = (after->primary && ruzad_ived::page::names::names_match(after->primary->name, equipped)) ||
                          (after->second && ruzad_ived::page::names::names_match(after->second->name, equipped));
        // The outcome below is still EquipOk, but with unconfirmed set and no uid. Callers that
        // need the item to be really worn have to look at unconfirmed as well as the outcome.
        if (!worn)
        {
            common::log::warn(
                LOG_TARGET,
                "equip: «{}» (uid {}) was not on the paper doll after the equip GET — the server refused it",
                equipped,
                uid.value_or("?"));
            result.unconfirmed = true;
            uid.reset();
        }
    }
    note_inventory_page(ports, *after);
    result.held_before = held_before;
    result.outcome = EquipOk{equipped, std::move(uid)};
    return result;
}

// Opens the wanted view, optionally stops when one of the names is already worn, and otherwise
// leaves the choice to equip_first_of. An open failure is returned as the outcome, with no return
// link.
EquipResult equip_by_names(const SessionPorts& ports, const EquipRequest& request)
{
    const rt::Instant start = rt::Clock::now();
    EquipResult result;
    auto page = open_parsed_inventory_view(request.label, ports, request.category);
    if (!page)
    {
        result.outcome = std::move(page.error());
    }
    else
    {
        std::optional<std::string> worn;
        if (request.check_worn)
        {
            // The primary slot is checked before the second one, and the first match ends the
            // search; empty slots are skipped.
            for (const auto* entry : {&page->primary, &page->second})
            {
                if (worn || !*entry)
                {
                    continue;
                }
                for (const std::string& name : request.names)
                {
                    if (ruzad_ived::page::names::names_match((*entry)->name, name))
                    {
                        worn = (*entry)->name;
                        break;
                    }
                }
            }
        }
        if (worn)
        {
            common::log::debug(LOG_TARGET, "{}: «{}» already worn — skipping the equip", request.label, *worn);
            result.return_link = return_link_of(*page);
            // No request is sent for an item already worn, so requested keeps its default and no
            // uid is given.
            result.outcome = EquipOk{*worn, std::nullopt};
        }
        else
        {
            result = equip_first_of(request.names, request.excluded, *page, ports);
        }
    }
    // Tested first so that the outcome text is not built when debug logging is off.
    if (common::log::enabled(common::log::Level::Debug, LOG_TARGET))
    {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(rt::Clock::now() - start).count();
        common::log::debug(
            LOG_TARGET,
            "equip({}): {} in {} ms",
            request.label,
            equip_outcome_debug(result.outcome),
            ms);
    }
    return result;
}

// Changes the text of a running busy display. Without slots, or when no excursion is marked busy,
// it does nothing, so it cannot start a display by itself.
void show_excursion_item(const SessionPorts& ports, std::string_view item, std::string_view stage)
{
    if (!ports.busy.slots)
    {
        return;
    }
    std::optional<util::BusyState> state;
    {
        // The block limits the lock: the fields are changed and copied while it is held, and the
        // event is sent after it is released.
        auto busy = excursion::lock_excursion_busy(*ports.busy.slots);
        if (!*busy)
        {
            return;
        }
        (*busy)->item = std::string(item);
        (*busy)->stage = std::string(stage);
        state =
            util::BusyState{.active = true, .title = (*busy)->title, .item = (*busy)->item, .stage = (*busy)->stage};
    }
    util::emit_busy_state(*ports.busy.sink, util::EXCURSION_BUSY_EVENT, *state);
}

void show_equip_progress(const SessionPorts& ports, std::string_view name)
{
    show_excursion_item(ports, name, "Надеваем…");
}

// Counterpart of the storing branch in settle_excursion. It dereferences the busy slots without a
// test, so call it only with ports that have them. With nothing pending it does nothing.
void discharge_deferred_settle(const SessionPorts& ports)
{
    if (auto settle = excursion::take_pending_settle(*ports.busy.slots))
    {
        discharge_settle(*settle, ports);
    }
}

void discharge_settle(const excursion::DeferredSettle& settle, const SessionPorts& ports)
{
    const auto page = proxy_state::session_page_kind(*ports.game.state);
    // A session already on the map, in a mine or in the city needs no way back, so the return page
    // is dropped. run_settle then does nothing, except in ReloadOnly mode, which still reloads the
    // frame.
    const bool no_restore =
        page && (page->variant == PageKind::Variant::Map || page->variant == PageKind::Variant::Mine ||
                 page->variant == PageKind::Variant::City);
    common::log::debug(
        LOG_TARGET,
        "{}: discharging deferred settle ({}), session on {}{}",
        settle.label,
        excursion::settle_mode_name(settle.mode),
        util::page_kind_label(page, "?"),
        no_restore ? " — no restore" : "");
    run_settle(no_restore ? std::nullopt : settle.return_page, settle.label, ports, settle.mode);
}

// No category gives "main.php?wfo=1", an Im category with number 3 gives "main.php?im=3", and Wca
// 85 gives "main.php?wca=85".
std::string inventory_view_path(const std::optional<InventoryCategory>& category)
{
    if (!category)
    {
        return "main.php?wfo=1";
    }
    const char* key = category->kind == InventoryCategory::Kind::Im ? "im" : "wca";
    return std::string("main.php?") + key + "=" + std::to_string(category->number);
}

// Only an Im category with a number other than 0 expects the special view: Im 3 is special, while
// Im 0, Wca 28 and no category at all are wearables.
InventoryKind expected_view(const std::optional<InventoryCategory>& category)
{
    if (category && category->kind == InventoryCategory::Kind::Im && category->number != 0)
    {
        return InventoryKind::Special;
    }
    return InventoryKind::Wearables;
}

// Inventory pages are recognised by their "gameplay/invent/" path, and the battle test runs only
// on bodies without it. The body is moved into the result, so it is consumed here.
InventoryLanding check_inventory_landing(const std::optional<InventoryCategory>& category, std::string body)
{
    if (body.size() >= INVENTORY_MIN_BYTES && contains(body, "gameplay/invent/"))
    {
        // The view can be compared only when the page has the "?im=0" link; an inventory page
        // without it is accepted as a match.
        if (contains(body, "?im=0") && shown_view(body) != expected_view(category))
        {
            return LandingOffScope{std::move(body)};
        }
        return LandingMatch{std::move(body)};
    }
    if (ruzad_ived::page::classify_page("", body).variant == PageKind::Variant::Battle)
    {
        return LandingInBattle{};
    }
    return LandingNotInventory{std::move(body)};
}

// Returns whatever body came back; success means that a fetch worked, not that the right page
// arrived. Callers have to check the body themselves.
std::expected<std::string, std::string> open_inventory_view(
    const SessionPorts& ports,
    std::string_view tag,
    const std::optional<InventoryCategory>& category)
{
    const auto page = proxy_state::session_page_kind(*ports.game.state);
    const bool on_wearables =
        page && page->variant == PageKind::Variant::Inventory && page->view.kind == InventoryKind::Wearables;
    // An "?im=" view opens from anywhere in the inventory; the others only off the wearables view.
    const bool im_view = category && category->kind == InventoryCategory::Kind::Im;
    // For Wca 28 with the session on the map, the warm-up path is fetched first and then
    // "main.php?wca=28". Im 3 goes straight to its own path.
    if (!im_view && !on_wearables)
    {
        auto warmed = get_page(ports, WARM_UP_PATH, tag);
        if (!warmed)
        {
            return std::unexpected(std::move(warmed.error()));
        }
    }
    const std::string path = inventory_view_path(category);
    auto body = get_page(ports, path, tag);
    if (!body)
    {
        return body;
    }
    // Bodies that are very short, lack the "?im=0" link or show the expected view go back as they
    // are. Only an inventory page showing the other view goes on to the repeat.
    if (body->size() < 5 || !contains(*body, "?im=0") || shown_view(*body) == expected_view(category))
    {
        return body;
    }
    common::log::debug(
        LOG_TARGET,
        "{}: landed off-scope ({} bytes) — warming up ?im=0 and retrying {}",
        tag,
        body->size(),
        path);
    auto warmed = get_page(ports, WARM_UP_PATH, tag);
    if (!warmed)
    {
        return std::unexpected(std::move(warmed.error()));
    }
    // The repeat happens once, and its reply is returned without another look, so it may still
    // show the wrong view.
    return get_page(ports, path, tag);
}

// Follows an entry route and then opens the view. An empty optional means the requests worked but
// no inventory came back, which lets open_inventory_page try its next way in; an error stops it.
std::expected<std::optional<std::string>, std::string> enter_inventory_view(
    const SessionPorts& ports,
    std::string_view route,
    std::string_view tag,
    const std::optional<InventoryCategory>& category)
{
    auto entered = get_page(ports, route, tag);
    if (!entered)
    {
        return std::unexpected(std::move(entered.error()));
    }
    auto body = open_inventory_view(ports, tag, category);
    if (!body)
    {
        return std::unexpected(std::move(body.error()));
    }
    if (body->size() >= INVENTORY_MIN_BYTES && contains(*body, "gameplay/invent/"))
    {
        return std::optional<std::string>(std::move(*body));
    }
    return std::optional<std::string>();
}

// Equips without the test for an item already worn and without exclusions, so a request goes out
// whenever one of the items is found.
EquipResult run_equip_excursion(
    std::string_view tag,
    std::span<const std::string> items,
    const std::optional<InventoryCategory>& category,
    const SessionPorts& ports)
{
    return equip_by_names(
        ports,
        {.label = tag, .names = items, .excluded = {}, .category = category, .check_worn = false});
}

// Confirms that a step really took the shovel off. Success returns the step's own text, and the
// first shovel still in a slot gives an error naming it.
std::expected<std::string, std::string> check_shovel_removed(const SessionPorts& ports, std::string_view step)
{
    // Without the weapon_slots hook there is nothing to check, and the step is accepted as done.
    if (!ports.weapon_slots)
    {
        return std::string(step);
    }
    for (const auto& entry : ports.weapon_slots())
    {
        if (ruzad_ived::plugins::loadout::is_shovel(entry.name))
        {
            return std::unexpected(fmt::format("после «{}» лопата «{}» всё ещё надета", step, entry.name));
        }
    }
    return std::string(step);
}

} // namespace rozuz_ovezoz::action_queue::executors::session

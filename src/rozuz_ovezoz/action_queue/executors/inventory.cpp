/*
 * Reads the character's own data from the game and spreads it through the engine: the info
 * service's card and worn slots, and the inventory page's weight and resource stock. The card and
 * slot reads build a URL from the character cookie and fetch it with retries, while the inventory
 * reads go through an excursion that is opened and later settled, so the game frame is put back. A
 * reader first checks that a character is known and returns a distinct "no id" or "no session"
 * reply without sending a request. Shared state is touched after a reply has parsed, so a failed
 * read leaves the older values standing.
 */
#include "rozuz_ovezoz/action_queue/executors/inventory.hpp"

#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/character_key.hpp"
#include "rozuz_ovezoz/elixir_watch.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/heal_watch.hpp"
#include "rozuz_ovezoz/player_state.hpp"
#include "rozuz_ovezoz/plugins/inventory/inventory.hpp"
#include "rozuz_ovezoz/plugins/player_info/player_info.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/session/post_login.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/page/craft.hpp"
#include "ruzad_ived/page/inventory_page.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/hunt.hpp"

namespace rozuz_ovezoz::action_queue::executors::inventory
{

namespace self_info = ruzad_ived::page::self_info;

// The id goes in as given, without encoding. The path ends in a complete parameter because
// self_info_url appends further ones straight after it.
std::string self_info_path(std::string_view player_id)
{
    std::string path = "modules/api/info.cgi?playerid=";
    path += player_id;
    path += "&info=1&hmu=1&effects=1";
    return path;
}

// Scalars are laid out by hand under the keys the front end receives; the effects list is then
// added to the same object by the player_info helper, so both must keep using distinct keys.
nlohmann::json vitals_payload(std::string_view nick, const self_info::SelfInfo& info)
{
    nlohmann::json payload{
        {"nick", nick},
        {"hp", info.hp},
        {"hp_max", info.hp_max},
        {"mp", info.mp},
        {"mp_max", info.mp_max},
        {"tiredness", info.tiredness},
        {"level", info.level},
        {"location", info.location},
        {"clan", info.clan},
        {"align", info.align},
        {"clan_sign", info.clan_sign},
    };
    plugins::player_info::json_insert_effects_list(payload, info.effects);
    return payload;
}

// Returns nullopt both when there is no character cookie and when no key can be made from it;
// callers treat the two alike. A non-empty `extra` must begin with "&", as in "&slots=1", since it
// is glued to an existing query.
std::optional<std::string> self_info_url(engine::context::EngineContext& context, std::string_view extra)
{
    const auto cookie = rozuz_ovezoz::session::post_login::character_cookie(*context.proxy_state);
    const auto key = cookie ? character_key::character_key(*cookie) : std::nullopt;
    if (!key)
    {
        return std::nullopt;
    }
    return upstream::hosts::upstream_url(*context.upstream_hosts, self_info_path(key->text()) + std::string(extra));
}

// Fetches, parses, then publishes. Each failure returns before the first state change, so
// tiredness, vitals and effects are updated from one card or not at all.
SelfInfoReply fetch_self_info(engine::context::EngineContext& context)
{
    proxy_state::ProxyState& state = *context.proxy_state;
    const auto url = self_info_url(context, "");
    if (!url)
    {
        return NoPlayerId{};
    }
    auto body = util::get_body_retrying(context, *url, SELF_INFO_LABEL, 3);
    if (!body)
    {
        return SelfInfoFailed{std::move(body.error())};
    }
    auto info = self_info::parse_self_info(*body);
    if (!info)
    {
        const std::string_view error = self_info::info_reply_error_name(info.error());
        common::log::warn(
            LOG_TARGET,
            "player_info: info.cgi parse failed: {} ({} bytes): {}",
            error,
            body->size(),
            util::body_preview(*body));
        return SelfInfoFailed{"info.cgi parse failed: " + std::string(error)};
    }
    player_state::set_fatigue(state.player_state, *context.sink, info->tiredness);
    // The card's hp and mp go in with int_hp and int_mp set to 0; refresh_weight instead hands
    // over whatever vitals the inventory page carried.
    elixir_watch::note_vitals_max(
        context,
        {.hp = info->hp, .hp_max = info->hp_max, .mp = info->mp, .mp_max = info->mp_max, .int_hp = 0, .int_mp = 0});
    heal_watch::heal_watch_observe(context, info->effects, "self-info");
    // The nick comes from a cookie, not from the card, and is stored percent-encoded. Without the
    // cookie the event is still sent, with an empty nick.
    const auto nick_cookie = rozuz_ovezoz::session::post_login::jar_cookie(state, NICK_COOKIE);
    const std::string nick = nick_cookie ? ruzad_ived::page::text::percent_decode_text(*nick_cookie) : std::string();
    event_sink::emit_event(*context.sink, VITALS_EVENT, vitals_payload(nick, *info));
    common::log::debug(LOG_TARGET, "player_info: self tiredness = {}", info->tiredness);
    return SelfTiredness{info->tiredness};
}

namespace
{

namespace inv_page = ruzad_ived::page::inventory_page;
using excursion::SettleMode;
using ruzad_ived::page::InventoryCategory;

constexpr std::string_view WEIGHT_TAG = "inv_weight";
constexpr std::string_view REFRESH_TAG = "weight-refresh";
constexpr std::string_view SCAN_TAG = "kb-scan";

// Presence of the character cookie is the whole test; it does not ask the game whether the login
// still holds.
bool has_session(engine::context::EngineContext& context)
{
    return rozuz_ovezoz::session::post_login::character_cookie(*context.proxy_state).has_value();
}

// Releases the scan permit when a mode-2 scan ends, whatever its outcome.
struct ScanPermitRelease
{
    // Null means this scan took no permit, so the destructor leaves the record alone. It must be
    // set only after a successful try_take, or the end of one scan would free a permit held by
    // another.
    plugins::inventory::Permit* permit = nullptr;
    ScanPermitRelease() = default;
    // Copying is barred because two copies would release the same permit twice.
    ScanPermitRelease(const ScanPermitRelease&) = delete;
    ScanPermitRelease& operator=(const ScanPermitRelease&) = delete;

    ~ScanPermitRelease()
    {
        if (permit != nullptr)
        {
            permit->release();
        }
    }
};

} // namespace

// The light variant: it reads just the mass line and stores the two numbers. refresh_weight parses
// the whole page and updates the full inventory record.
WeightReply fetch_inventory_weight(engine::context::EngineContext& context)
{
    if (!has_session(context))
    {
        return NoSession{};
    }
    auto body = session::open_inventory_page(context, session::GuardLevel::Light, WEIGHT_TAG, std::nullopt);
    if (!body)
    {
        return InventoryFailed{session::inventory_open_message(body.error())};
    }
    // Settled before the mass line is looked for, so the excursion is closed on the failure path
    // below as well.
    session::settle_excursion(context, *body, WEIGHT_TAG, SettleMode::RestoreOnly);
    const auto mass = ruzad_ived::page::inventory::read_inventory_weight(*body);
    if (!mass)
    {
        common::log::warn(
            LOG_TARGET,
            "overweight: inventory mass line absent ({} bytes): {}",
            body->size(),
            util::body_preview(*body));
        return InventoryFailed{std::string(NO_MASS_LINE_TEXT)};
    }
    common::log::debug(LOG_TARGET, "overweight: inventory weight {}/{}", mass->current, mass->max);
    plugins::inventory::update_inventory_weight(*context.inventory, *context.sink, mass->current, mass->max);
    return InventoryMass{mass->current, mass->max};
}

// Opens the page under the Full guard and reloads the frame on settling, where
// fetch_inventory_weight uses Light and only restores.
WeightReply refresh_weight(engine::context::EngineContext& context)
{
    if (!has_session(context))
    {
        return NoSession{};
    }
    auto body = session::open_inventory_page(context, session::GuardLevel::Full, REFRESH_TAG, std::nullopt);
    if (!body)
    {
        return InventoryFailed{session::inventory_open_message(body.error())};
    }
    session::settle_excursion(context, *body, REFRESH_TAG, SettleMode::RestoreAndReload);
    auto page = inv_page::parse_inventory_page(*body);
    if (!page)
    {
        common::log::warn(
            LOG_TARGET,
            "{}: response was not an inventory page ({} bytes): {}",
            REFRESH_TAG,
            body->size(),
            util::body_preview(*body));
        return InventoryFailed{"инвентарь не открылся"};
    }
    // Applied before the mass is checked: a page that parses but shows no weight still refreshes
    // the inventory record and the vitals, and only the reply reports failure.
    plugins::inventory::on_inventory_page(*context.inventory, *context.sink, *page);
    if (page->vitals)
    {
        elixir_watch::note_vitals_max(context, *page->vitals);
    }
    if (!page->weight)
    {
        return InventoryFailed{"страница инвентаря не показала массу"};
    }
    return InventoryMass{page->weight->current, page->weight->max};
}

// Walks the resource tabs in order, collects their rows and replaces the stored stock once at the
// end. If the third tab fails, the rows of the first two are dropped and the previous stock stays.
// Mode 2 also needs the scan permit, and modes 1 and 2 refuse when a stock is already recorded;
// other modes always scan.
ScanReply scan_resources(engine::context::EngineContext& context, std::uint8_t scan_mode)
{
    namespace craft = ruzad_ived::page::craft;
    if (!has_session(context))
    {
        return NoSession{};
    }
    plugins::inventory::InventoryRecord& record = *context.inventory;
    // Declared outside the mode check so that it lives to the end of the function and frees the
    // permit on each of the returns below.
    ScanPermitRelease release;
    if (scan_mode == 2)
    {
        // On refusal `release` is still empty, so leaving here does not free the permit of the
        // scan that is running.
        if (!record.scan_permit.try_take())
        {
            return InventoryFailed{std::string(SCAN_RUNNING_TEXT)};
        }
        release.permit = &record.scan_permit;
    }
    if (scan_mode == 1 || scan_mode == 2)
    {
        // A stock scanned once needs no recount until the next switch.
        if (plugins::inventory::read_resource_stock_slot(record).scanned_at)
        {
            return InventoryFailed{std::string(SCAN_NOT_NEEDED_TEXT)};
        }
    }
    std::vector<plugins::inventory::ResourceRow> rows;
    // The newest raw page that opened. Settling needs it to see where the game stands; it is empty
    // when the very first tab fails to open.
    std::optional<std::string> last;
    for (const ResourceTab& tab : RESOURCE_TABS)
    {
        const std::string_view name = tab.name.empty() ? std::string_view("ресурсы") : tab.name;
        auto body = session::open_inventory_page(
            context,
            session::GuardLevel::Light,
            SCAN_TAG,
            InventoryCategory{.kind = InventoryCategory::Kind::Im, .number = tab.im});
        if (!body)
        {
            // The body of this tab never arrived, so the excursion is settled from the previous
            // tab's page.
            session::settle_excursion(context, last, SCAN_TAG, SettleMode::HoldIfInventory);
            return InventoryFailed{session::inventory_open_message(body.error())};
        }
        // Copied before parsing, so the failures below settle from the page that has just been
        // shown rather than the one before.
        last = *body;
        auto rack = craft::parse_craft_page(*body);
        const std::string failed = "вкладка «" + std::string(name) + "» не открылась";
        if (!rack)
        {
            common::log::warn(
                LOG_TARGET,
                "{}: {} did not parse as a resource page ({} bytes): {} — {}",
                SCAN_TAG,
                name,
                body->size(),
                util::body_preview(*body),
                rack.error().text());
            session::settle_excursion(context, last, SCAN_TAG, SettleMode::HoldIfInventory);
            return InventoryFailed{failed};
        }
        // A parsed page can still be the wrong kind. A craft outcome says nothing about this tab's
        // stock, so it ends the scan instead of counting as empty.
        if (std::holds_alternative<craft::Recipes>(*rack))
        {
            common::log::warn(LOG_TARGET, "{}: {} answered with a craft outcome page, not a rack", SCAN_TAG, name);
            session::settle_excursion(context, last, SCAN_TAG, SettleMode::HoldIfInventory);
            return InventoryFailed{failed};
        }
        const auto* form = std::get_if<craft::FresForm>(&*rack);
        // A page of another kind without a resource form, or a form with no rows, counts as an
        // empty tab: the scan goes on and the tab adds nothing.
        if (form == nullptr || form->resources.empty())
        {
            common::log::debug(LOG_TARGET, "{}: {} — empty", SCAN_TAG, name);
            continue;
        }
        common::log::debug(LOG_TARGET, "{}: {} — {} row(s)", SCAN_TAG, name, form->resources.size());
        for (const craft::FresResource& resource : form->resources)
        {
            rows.push_back({.id = resource.id, .name = resource.name, .qty = resource.amount});
        }
    }
    session::settle_excursion(context, last, SCAN_TAG, SettleMode::HoldIfInventory);
    common::log::info(LOG_TARGET, "{}: {} resource row(s) across five tabs", SCAN_TAG, rows.size());
    // Stamped with the current time even when no rows were found, so an empty stock is a recorded
    // result and not the same as "never scanned".
    plugins::inventory::write_resource_stock_slot(
        record,
        *context.sink,
        rows,
        proxy_state::request_window::unix_now_ms());
    return ScanDone{};
}

// Takes the first line that starts with "1|" and strips those two bytes: "0|x" then "1|abc" gives
// "abc". A bare "1|" gives an empty string, which is a found line, unlike the nullopt for no such
// line.
std::optional<std::string> self_slots_line(std::string_view body)
{
    const std::string decoded = ruzad_ived::page::text::decode_cp1251(body);
    for (std::string_view line : ruzad_ived::page::text::split(decoded, '\n'))
    {
        if (line.size() >= 2 && line.starts_with("1|"))
        {
            return std::string(line.substr(2));
        }
    }
    return std::nullopt;
}

// Nullopt means the reply had no slots line; an empty list means the line was there and named no
// items. The split lets the caller report the first as an error.
std::optional<std::vector<std::string>> read_worn_slots_reply(std::string_view body)
{
    const auto line = self_slots_line(body);
    if (!line)
    {
        return std::nullopt;
    }
    return ruzad_ived::plugins::hunt::parse_worn_items(*line);
}

// Three results: an empty optional when no player id is known, an error text when the wait,
// request or reading failed, and otherwise the worn items.
WornSlotsReply fetch_self_slots(engine::context::EngineContext& context)
{
    proxy_state::ProxyState& state = *context.proxy_state;
    const auto url = self_info_url(context, "&slots=1");
    if (!url)
    {
        return std::nullopt;
    }
    // Copies the value out in one statement, so the lock is gone before the wait below and others
    // can go on recording activity meanwhile.
    const auto last = *rozuz_ovezoz::util::lock_named(state.last_activity, proxy_state::slot::LAST_ACTIVITY);
    if (last)
    {
        const rt::Instant due = *last + SLOTS_GAP;
        const rt::Instant now = rt::Clock::now();
        // Waits only for what is left of SLOTS_GAP: with activity 300 ms ago, that is the gap less
        // 300 ms, and nothing once the gap has passed. A false return means the engine's stop
        // token ended the sleep, so no request is sent.
        if (due > now && !rt::sleep_for(due - now, engine::context::stop_token_of(context)))
        {
            return std::unexpected(std::string("stopped"));
        }
    }
    auto body = util::get_body_retrying(context, *url, SLOTS_TAG, 3);
    if (!body)
    {
        return std::unexpected(std::move(body.error()));
    }
    auto names = read_worn_slots_reply(*body);
    if (!names)
    {
        common::log::warn(
            LOG_TARGET,
            "hunt: info.cgi slots line absent ({} bytes): {}",
            body->size(),
            util::body_preview(*body));
        return std::unexpected(std::string(NO_SLOTS_LINE_TEXT));
    }
    common::log::debug(LOG_TARGET, "hunt: self slots = {} worn item(s)", names->size());
    return std::move(*names);
}

} // namespace rozuz_ovezoz::action_queue::executors::inventory

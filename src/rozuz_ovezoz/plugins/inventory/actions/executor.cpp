/*
 * Reads the character's own info card and inventory pages, turns them into typed replies and
 * passes the readings on to the shared records, the event sink and the port callbacks. Inventory
 * reads check for the character cookie first, then open pages as an excursion that has to be
 * settled: the weight reads settle before parsing, the resource scan once at whichever exit it
 * takes after its first request. Card reads build their URL from the same cookie and send no
 * request without a usable one. The helpers at the end serve link requests, pacing, progress and
 * form values.
 */
#include "rozuz_ovezoz/plugins/inventory/actions/executor.hpp"

#include <algorithm>
#include <random>
#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/inventory/inventory.hpp"
#include "rozuz_ovezoz/plugins/player_info/player_info.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/records/character_key.hpp"
#include "rozuz_ovezoz/session/post_login.hpp"
#include "rozuz_ovezoz/stores/player_state.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/craft/page/craft.hpp"
#include "ruzad_ived/plugins/hunt/hunt.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory_page.hpp"

namespace rozuz_ovezoz::plugins::inventory::executor
{

namespace self_info = ruzad_ived::plugins::player_info::page::self_info;

// The id goes in unescaped, so the caller must pass one that is fit for a query; self_info_url
// passes the text of a key that character_key accepted. The path already has its query, so more
// parameters can be appended as "&name=value".
std::string self_info_path(std::string_view player_id)
{
    std::string path = "modules/api/info.cgi?playerid=";
    path += player_id;
    path += "&info=1&hmu=1&effects=1";
    return path;
}

// An ordered_json keeps insertion order, so the order of these assignments is the order of the
// members in the event.
nlohmann::ordered_json vitals_payload(std::string_view nick, const self_info::SelfInfo& info)
{
    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
    payload["nick"] = nick;
    payload["hp"] = info.hp;
    payload["hp_max"] = info.hp_max;
    payload["mp"] = info.mp;
    payload["mp_max"] = info.mp_max;
    payload["tiredness"] = info.tiredness;
    payload["level"] = info.level;
    payload["location"] = info.location;
    payload["clan"] = info.clan;
    payload["align"] = info.align;
    payload["clan_sign"] = info.clan_sign;
    // The helper fills a plain json object under the key "effects", so a scratch object takes its
    // output and just that value is copied over. Plain json sorts its keys: objects inside the
    // list come out in alphabetical order, unlike the payload around them.
    nlohmann::json effects = nlohmann::json::object();
    plugins::player_info::json_insert_effects_list(effects, info.effects);
    payload["effects"] = nlohmann::ordered_json(effects["effects"]);
    return payload;
}

std::optional<std::string> self_info_url(const action_queue::util::GamePorts& game, std::string_view extra)
{
    const auto cookie = rozuz_ovezoz::session::post_login::character_cookie(*game.state);
    // A missing cookie and one that fails the key check both end as no key, and the caller cannot
    // tell them apart.
    const auto key = cookie ? rozuz_ovezoz::records::character_key::character_key(*cookie) : std::nullopt;
    if (!key)
    {
        return std::nullopt;
    }
    return upstream::hosts::upstream_url(*game.hosts, self_info_path(key->text()) + std::string(extra));
}

// No reading is published until the card has parsed: a failed request or parse returns early, and
// the earlier tiredness, vitals and effects stay as they were.
kinds::SelfInfoReply fetch_self_info(const InventoryPorts& ports)
{
    proxy_state::ProxyState& state = *ports.session.game.state;
    const auto url = self_info_url(ports.session.game, "");
    if (!url)
    {
        return kinds::NoPlayerId{};
    }
    auto body = action_queue::util::get_body_retrying(ports.session.game, *url, SELF_INFO_LABEL, 3);
    if (!body)
    {
        return kinds::SelfInfoFailed{std::move(body.error())};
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
            action_queue::util::body_preview(*body));
        return kinds::SelfInfoFailed{"info.cgi parse failed: " + std::string(error)};
    }
    stores::player_state::set_fatigue(state.player_state, *ports.session.busy.sink, info->tiredness);
    // The zeros for `int_hp` and `int_mp` are fillers, not values read from the card.
    ports.session.vitals_seen(
        {.hp = info->hp, .hp_max = info->hp_max, .mp = info->mp, .mp_max = info->mp_max, .int_hp = 0, .int_mp = 0});
    ports.effects_seen(info->effects, "self-info");
    // The cookie holds the nick percent-encoded. Without the cookie the nick is an empty string
    // and the vitals event still goes out.
    const auto nick_cookie = rozuz_ovezoz::session::post_login::jar_cookie(state, NICK_COOKIE);
    const std::string nick = nick_cookie ? ruzad_ived::page::text::percent_decode_text(*nick_cookie) : std::string();
    ports.session.busy.sink->emit(VITALS_EVENT, vitals_payload(nick, *info));
    common::log::debug(LOG_TARGET, "player_info: self tiredness = {}", info->tiredness);
    return kinds::SelfTiredness{info->tiredness};
}

// Tests that the cookie is there, not that it yields a valid key, so self_info_url can still
// return none after this said true.
bool has_session(const InventoryPorts& ports)
{
    return rozuz_ovezoz::session::post_login::character_cookie(*ports.session.game.state).has_value();
}

namespace
{

namespace inv_page = ruzad_ived::plugins::inventory::page::inventory_page;
using action_queue::excursion::SettleMode;
using ruzad_ived::page::InventoryCategory;

// One excursion uses the same tag for its open and its settle call, and the scan and refresh tags
// also prefix log lines.
constexpr std::string_view WEIGHT_TAG = "inv_weight";
constexpr std::string_view REFRESH_TAG = "weight-refresh";
constexpr std::string_view SCAN_TAG = "kb-scan";

// Releases the scan permit when a mode-2 scan ends, whatever its outcome.
struct ScanPermitRelease
{
    // Null means no permit is held, so a scan in another mode, or one whose try_take failed,
    // releases nothing.
    plugins::inventory::Permit* permit = nullptr;
    ScanPermitRelease() = default;
    // A copy would release the same permit a second time. Declaring this constructor also
    // suppresses the implicit default one, hence the explicit default above.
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

// Passes just the mass on to the inventory record, whereas refresh_weight hands over the whole
// parsed page.
kinds::WeightReply fetch_inventory_weight(const InventoryPorts& ports)
{
    if (!has_session(ports))
    {
        return kinds::NoSession{};
    }
    auto body = action_queue::executors::session::open_inventory_page(
        ports.session,
        action_queue::executors::session::GuardLevel::Light,
        WEIGHT_TAG,
        std::nullopt);
    if (!body)
    {
        return kinds::InventoryFailed{action_queue::executors::session::inventory_open_message(body.error())};
    }
    // Settled before the mass is looked for, so that a page without a mass line does not leave the
    // excursion open.
    action_queue::executors::session::settle_excursion(ports.session, *body, WEIGHT_TAG, SettleMode::RestoreOnly);
    const auto mass = ruzad_ived::plugins::inventory::page::inventory::read_inventory_weight(*body);
    if (!mass)
    {
        common::log::warn(
            LOG_TARGET,
            "overweight: inventory mass line absent ({} bytes): {}",
            body->size(),
            action_queue::util::body_preview(*body));
        return kinds::InventoryFailed{std::string(NO_MASS_LINE_TEXT)};
    }
    common::log::debug(LOG_TARGET, "overweight: inventory weight {}/{}", mass->current, mass->max);
    plugins::inventory::update_inventory_weight(
        *ports.session.inventory,
        *ports.session.busy.sink,
        mass->current,
        mass->max);
    return kinds::InventoryMass{mass->current, mass->max};
}

kinds::WeightReply refresh_weight(const InventoryPorts& ports)
{
    if (!has_session(ports))
    {
        return kinds::NoSession{};
    }
    auto body = action_queue::executors::session::open_inventory_page(
        ports.session,
        action_queue::executors::session::GuardLevel::Full,
        REFRESH_TAG,
        std::nullopt);
    if (!body)
    {
        return kinds::InventoryFailed{action_queue::executors::session::inventory_open_message(body.error())};
    }
    action_queue::executors::session::settle_excursion(ports.session, *body, REFRESH_TAG, SettleMode::RestoreAndReload);
    auto page = inv_page::parse_inventory_page(*body);
    if (!page)
    {
        common::log::warn(
            LOG_TARGET,
            "{}: response was not an inventory page ({} bytes): {}",
            REFRESH_TAG,
            body->size(),
            action_queue::util::body_preview(*body));
        return kinds::InventoryFailed{"инвентарь не открылся"};
    }
    // The record, and below it the vitals, take what the page did show before the mass is checked.
    // A page without a mass therefore updates both and still answers InventoryFailed.
    plugins::inventory::on_inventory_page(*ports.session.inventory, *ports.session.busy.sink, *page);
    if (page->vitals)
    {
        ports.session.vitals_seen(*page->vitals);
    }
    if (!page->weight)
    {
        return kinds::InventoryFailed{"страница инвентаря не показала массу"};
    }
    return kinds::InventoryMass{page->weight->current, page->weight->max};
}

// Mode 1 refuses when the stock has already been scanned; mode 2 does the same and also holds the
// scan permit; any other value scans regardless and takes no permit.
kinds::ScanReply scan_resources(const InventoryPorts& ports, std::uint8_t scan_mode)
{
    namespace craft = ruzad_ived::plugins::craft::page::craft;
    if (!has_session(ports))
    {
        return kinds::NoSession{};
    }
    plugins::inventory::InventoryRecord& record = *ports.session.inventory;
    ScanPermitRelease release;
    if (scan_mode == 2)
    {
        // A second mode-2 scan is turned away at once instead of waiting. The guard is armed only
        // after the permit was obtained; armed earlier, a refused request would release the permit
        // of the scan still running.
        if (!record.scan_permit.try_take())
        {
            return kinds::InventoryFailed{std::string(SCAN_RUNNING_TEXT)};
        }
        release.permit = &record.scan_permit;
    }
    // Checked with the permit already held: a mode-2 request that gets the permit just after
    // another such scan ended sees what that scan wrote, since the stock is written before the
    // permit is released.
    if (scan_mode == 1 || scan_mode == 2)
    {
        // A stock scanned once needs no recount until the next switch.
        if (plugins::inventory::read_resource_stock_slot(record).scanned_at)
        {
            return kinds::InventoryFailed{std::string(SCAN_NOT_NEEDED_TEXT)};
        }
    }
    // Rows gather here and reach the record after the last tab. If the third tab fails, the rows
    // of the first two are dropped, so the stock never mixes new tabs with old ones.
    std::vector<plugins::inventory::ResourceRow> rows;
    // The latest page body opened, which settling needs; still absent when the very first tab
    // fails to open.
    std::optional<std::string> last;
    for (const ResourceTab& tab : RESOURCE_TABS)
    {
        const std::string_view name = tab.name.empty() ? std::string_view("ресурсы") : tab.name;
        auto body = action_queue::executors::session::open_inventory_page(
            ports.session,
            action_queue::executors::session::GuardLevel::Light,
            SCAN_TAG,
            InventoryCategory{.kind = InventoryCategory::Kind::Im, .number = tab.im});
        if (!body)
        {
            action_queue::executors::session::settle_excursion(
                ports.session,
                last,
                SCAN_TAG,
                SettleMode::HoldIfInventory);
            return kinds::InventoryFailed{action_queue::executors::session::inventory_open_message(body.error())};
        }
        // Set before parsing, so the failure exits below settle with the page that was really
        // opened last.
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
                action_queue::util::body_preview(*body),
                rack.error().text());
            action_queue::executors::session::settle_excursion(
                ports.session,
                last,
                SCAN_TAG,
                SettleMode::HoldIfInventory);
            return kinds::InventoryFailed{failed};
        }
        // Must come before the FresForm lookup: that would give null for a craft outcome page, the
        // tab would pass for an empty one, and its resources would be missing from the written
        // stock.
        if (std::holds_alternative<craft::Recipes>(*rack))
        {
            common::log::warn(LOG_TARGET, "{}: {} answered with a craft outcome page, not a rack", SCAN_TAG, name);
            action_queue::executors::session::settle_excursion(
                ports.session,
                last,
                SCAN_TAG,
                SettleMode::HoldIfInventory);
            return kinds::InventoryFailed{failed};
        }
        const auto* form = std::get_if<craft::FresForm>(&*rack);
        // An empty tab is a normal result and the scan goes on; it simply adds no rows.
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
    action_queue::executors::session::settle_excursion(ports.session, last, SCAN_TAG, SettleMode::HoldIfInventory);
    common::log::info(LOG_TARGET, "{}: {} resource row(s) across five tabs", SCAN_TAG, rows.size());
    // Written even when `rows` is empty, so five empty tabs still count as a finished scan,
    // stamped with the current time.
    plugins::inventory::write_resource_stock_slot(
        record,
        *ports.session.busy.sink,
        rows,
        proxy_state::request_window::unix_now_ms());
    return kinds::ScanDone{};
}

// Decodes the whole body first, then takes the first matching line: "0|x", "1|a" gives "a", while
// "21|a" does not match. A bare "1|" gives an empty string, which is different from no line at
// all. The result is a copy because the line views point into the local `decoded`.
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

// Nullopt means the line was missing, not that nothing is worn.
std::optional<std::vector<std::string>> read_worn_slots_reply(std::string_view body)
{
    const auto line = self_slots_line(body);
    if (!line)
    {
        return std::nullopt;
    }
    return ruzad_ived::plugins::hunt::parse_worn_items(*line);
}

// The reply has three outcomes: nullopt when no URL could be built, an error text when the wait
// was stopped, the request failed or the slots line was missing, and otherwise the names.
action_queue::executors::items_kinds::WornSlotsReply fetch_self_slots(const InventoryPorts& ports)
{
    proxy_state::ProxyState& state = *ports.session.game.state;
    const auto url = self_info_url(ports.session.game, "&slots=1");
    if (!url)
    {
        return std::nullopt;
    }
    // Copies the time out; the lock is held just for this statement and not during the sleep
    // below.
    const auto last = *rozuz_ovezoz::locks::lock_named(state.last_activity, proxy_state::slot::LAST_ACTIVITY);
    if (last)
    {
        const rt::Instant due = *last + SLOTS_GAP;
        const rt::Instant now = rt::Clock::now();
        // With a gap of 250 ms, a last request 100 ms ago means a sleep of about 150 ms, and one
        // 300 ms ago means none. A false result from the sleep means stop was requested, so no
        // request is sent.
        if (due > now && !rt::sleep_for(due - now, ports.session.game.stop))
        {
            return std::unexpected(std::string("stopped"));
        }
    }
    auto body = action_queue::util::get_body_retrying(ports.session.game, *url, SLOTS_TAG, 3);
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
            action_queue::util::body_preview(*body));
        // The missing line must become an error here, because nullopt in this reply already stands
        // for having no usable cookie.
        return std::unexpected(std::string(NO_SLOTS_LINE_TEXT));
    }
    common::log::debug(LOG_TARGET, "hunt: self slots = {} worn item(s)", names->size());
    return std::move(*names);
}

// Sends `active` as true and an empty stage; ending the busy period is left to the caller.
void show_progress(
    events::event_sink::EventSink& sink,
    std::string_view event,
    const std::string& title,
    std::string item,
    std::uint64_t used,
    std::uint64_t count)
{
    action_queue::util::emit_busy_state(
        sink,
        event,
        {.active = true, .title = title, .item = std::move(item), .stage = {}, .used = used, .count = count});
}

// Goes through get_body, not the retrying call the card reads use. Both a refused link and a
// failed request come back as the error text.
std::expected<std::string, std::string> get_link(
    const action_queue::util::GamePorts& game,
    std::string_view link,
    std::string_view label)
{
    auto url = action_queue::executors::session::page_link_url(*game.hosts, link);
    if (!url)
    {
        return std::unexpected(std::move(url.error()));
    }
    return action_queue::util::get_body(game, *url, label);
}

// The closure owns its GamePorts, so the returned port can be kept after the caller's own copy is
// gone.
LinkGet link_get(action_queue::util::GamePorts game)
{
    return [game = std::move(game)](std::string_view link, std::string_view label) {
        return get_link(game, link, label);
    };
}

bool pause_between_requests(const rt::StopToken& stop)
{
    // One generator per thread, seeded on first use: mt19937 is not safe to share between threads
    // without a lock. Both bounds of the distribution are inclusive.
    thread_local std::mt19937 random{std::random_device{}()};
    const auto pause = std::chrono::milliseconds(std::uniform_int_distribution<int>(50, 100)(random));
    return rt::sleep_for(pause, stop);
}

// An empty value passes, so a caller that needs content must check for it separately. "a-1.x"
// passes; "a&b=1" and "a b" do not, as they could alter the form's encoding. The explicit ranges
// keep the test independent of the locale and reject non-ASCII bytes.
bool plain_form_value(std::string_view value)
{
    return std::ranges::all_of(value, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
               c == '-';
    });
}

} // namespace rozuz_ovezoz::plugins::inventory::executor

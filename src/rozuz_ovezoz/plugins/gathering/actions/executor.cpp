/*
 * Carries out the actions that need the inventory or the map: wearing a rod and net, digging with
 * a shovel, and putting the earlier gear back. A gear excursion opens the inventory, changes what
 * is worn, keeps the link that leads back and returns to the map. An auto-dig finishes through
 * finish_auto_dig, which passes the re-dress plan to a port; auto_dig_redress carries such a plan
 * out, and run_redress_retries queues it again while the answer is a deferral. Requests and
 * settings are reached through the ports the caller supplies.
 */
#include "rozuz_ovezoz/plugins/gathering/actions/executor.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/events/frame_reload.hpp"
#include "rozuz_ovezoz/plugins/fishing/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/gathering/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds_complects.hpp"
#include "rozuz_ovezoz/plugins/inventory/inventory.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/movement/pages.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "ruzad_ived/page/util.hpp"
#include "ruzad_ived/plugins/fishing/gear.hpp"
#include "ruzad_ived/plugins/gathering/gathering.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory_page.hpp"
#include "ruzad_ived/plugins/loadout/loadout.hpp"
#include "ruzad_ived/plugins/notifications/notifications.hpp"

namespace rozuz_ovezoz::plugins::gathering::executor
{

namespace
{

// For the way back only: that page is fetched with retries, while gear_pass sends its equip and
// take-off requests through the plain get_body.
constexpr std::uint32_t RETURN_ATTEMPTS = 3;

} // namespace

// Builds the URL, loads the page and parses it as a map, giving up at the first step that fails
// with that step's error text. An error therefore does not tell the caller where the frame now
// stands.
std::expected<ruzad_ived::page::MapPage, std::string> excursion_return_to_map(
    const ReturnPorts& ports,
    std::string_view label,
    std::string_view link)
{
    action_queue::util::set_excursion_stage(ports.busy, action_queue::executors::session::RETURNING_STAGE);
    auto url = ports.link_url(link);
    if (!url)
    {
        return std::unexpected(std::move(url.error()));
    }
    auto body = action_queue::util::get_body_retrying(ports.game, *url, label, RETURN_ATTEMPTS);
    if (!body)
    {
        return std::unexpected(std::move(body.error()));
    }
    auto map = ruzad_ived::page::parse_map_page(*body);
    // A page that loads but is not a map counts as a failed return. The prefix sets this case
    // apart from a failed request.
    if (!map)
    {
        return std::unexpected(std::string(NOT_MAP_PREFIX) + map.error().text());
    }
    // Reached only with a parsed map, so a wrong page changes neither the noted map nor the
    // published position.
    ports.note_map_page(*map);
    rozuz_ovezoz::plugins::movement::pages::publish_player_position(ports.pages, *map);
    return std::move(*map);
}

// The outcome is handed back unchanged when the return works; what this adds is the error when it
// does not. Without a link no request is made.
std::expected<action_queue::executors::session::EquipOutcome, std::string> finish_gear_excursion(
    const GatheringPorts& ports,
    const std::optional<std::string>& link,
    action_queue::executors::session::EquipOutcome outcome)
{
    if (!link)
    {
        return std::unexpected(std::string(NO_RETURN_LINK_TEXT));
    }
    auto map = excursion_return_to_map(ports.back, GEAR_LABEL, *link);
    if (!map)
    {
        return std::unexpected(std::move(map.error()));
    }
    return outcome;
}

void log_worn_weapon_slots(const GatheringPorts& ports, std::string_view label)
{
    // Checked first so that the inventory snapshot is not taken and formatted when nobody would
    // see the line.
    if (!common::log::enabled(common::log::Level::Debug, LOG_TARGET))
    {
        return;
    }
    std::vector<std::string> entries;
    if (ports.inventory)
    {
        for (const auto& entry : plugins::inventory::weapon_slots_snapshot(*ports.inventory))
        {
            // A slot without a durability number is shown with "?" so that it does not read as
            // zero.
            entries.push_back(fmt::format(
                "«{}» uid={} прочность={}",
                entry.name,
                entry.uid,
                entry.number ? std::to_string(*entry.number) : std::string("?")));
        }
    }
    // Also the case when there is no inventory record at all, so this line is no proof of empty
    // hands.
    if (entries.empty())
    {
        common::log::debug(LOG_TARGET, "fishing-gear: no weapon slots worn {}", label);
        return;
    }
    common::log::debug(LOG_TARGET, "fishing-gear: worn {}: {}", label, fmt::join(entries, ", "));
}

namespace
{

namespace inv = ruzad_ived::plugins::inventory::page::inventory_page;
namespace gear = ruzad_ived::plugins::fishing::gear;

// The listing both gear paths open. The rod and the net are searched for on this page alone, so an
// item listed elsewhere counts as missing.
const ruzad_ived::page::InventoryCategory KNIVES{.kind = ruzad_ived::page::InventoryCategory::Kind::Wca, .number = 4};

// Without the net: the equip routine puts the first listed rod on. Only a rod
// put on goes back to the map; any other answer leaves the frame where the
// equip left it.
plugins::fishing::kinds::FishGearReply put_on_rod(
    const GatheringPorts& ports,
    const plugins::fishing::kinds::FishEnsureGear& action)
{
    action_queue::executors::session::EquipResult result = ports.equip_by_names(
        {.label = GEAR_LABEL, .names = action.rods, .excluded = action.skip_uids, .category = KNIVES});
    if (auto* ok = std::get_if<action_queue::executors::session::EquipOk>(&result.outcome))
    {
        // EquipOk is not enough by itself: an equip that was not confirmed is answered as a
        // failure, and before the way back is taken.
        if (result.unconfirmed)
        {
            return plugins::fishing::kinds::FishGearFailed{std::string(ROD_UNCONFIRMED_TEXT)};
        }
        // Must be built before the outcome is moved into finish_gear_excursion below, because ok
        // points into that same outcome.
        plugins::fishing::kinds::FishGearReady ready{.rod = ok->equipped, .uid = ok->uid, .put_on = result.requested};
        log_worn_weapon_slots(ports, "after the rod equip");
        auto back = finish_gear_excursion(ports, result.return_link, std::move(result.outcome));
        if (!back)
        {
            return plugins::fishing::kinds::FishGearFailed{std::move(back.error())};
        }
        return ready;
    }
    if (std::holds_alternative<action_queue::executors::session::EquipInterrupted>(result.outcome))
    {
        return plugins::fishing::kinds::FishGearBattle{};
    }
    // No listed rod was found. This has its own answer, apart from FishGearFailed, so the caller
    // can tell a missing rod from a request that went wrong.
    if (std::holds_alternative<action_queue::executors::session::EquipNotFound>(result.outcome))
    {
        return plugins::fishing::kinds::FishGearNoRod{};
    }
    if (auto* reject = std::get_if<action_queue::executors::session::EquipServerReject>(&result.outcome))
    {
        return plugins::fishing::kinds::FishGearFailed{std::move(reject->message)};
    }
    // The checks above have dealt with the other outcomes, so EquipFailed is what is left. A new
    // kind of outcome needs its own check before this line, or std::get throws.
    return plugins::fishing::kinds::FishGearFailed{
        std::move(std::get<action_queue::executors::session::EquipFailed>(result.outcome).reason)};
}

std::optional<gear::WornItem> worn_item(const std::optional<inv::SlotEntry>& entry)
{
    if (!entry)
    {
        return std::nullopt;
    }
    return gear::WornItem{.name = entry->name, .uid = entry->uid};
}

// Builds the take-off link from the worn item's own uid and code: uid 123 with code ab gives
// main.php?get_id=57&uid=123&s=0&vcode=ab.
std::string take_off_path(const inv::SlotEntry& entry)
{
    // The page's texts go into a URL: encoded at the builder.
    return "main.php?get_id=57&uid=" + ruzad_ived::page::util::url_encode_cp1251(entry.uid, std::nullopt) +
           "&s=0&vcode=" + ruzad_ived::page::util::url_encode_cp1251(entry.vcode, std::nullopt);
}

// What one pass saw and did.
struct PassState
{
    // The state lives for the whole excursion, not for one pass. The remembered uid in the
    // options, the rod's name, put_on and the link carry over, while the two net flags are worked
    // out again by each pass that gets as far as the slots.
    gear::GearPassOptions options{.with_net = true};
    std::string rod{};
    bool put_on = false;
    bool net_worn = false;
    bool net_available = false;
    std::optional<std::string> link{};
};

using PassEnd = std::optional<plugins::fishing::kinds::FishGearReply>;

// One pass: the view, the decision and its one request. An answer ends the
// excursion where it stands, the frame left on the inventory; none goes on
// (`stable` tells whether to stop).
PassEnd gear_pass(
    const GatheringPorts& ports,
    const plugins::fishing::kinds::FishEnsureGear& action,
    PassState& state,
    bool& stable)
{
    auto body = action_queue::executors::session::open_inventory_page(
        ports.session,
        action_queue::executors::session::GuardLevel::Light,
        GEAR_LABEL,
        KNIVES);
    if (!body)
    {
        // A battle gets its own answer, apart from the failures, so that the caller can react to
        // it differently.
        if (std::holds_alternative<action_queue::executors::session::OpenBattleInterrupted>(body.error()))
        {
            return plugins::fishing::kinds::FishGearBattle{};
        }
        const std::string text = action_queue::executors::session::inventory_open_message(body.error());
        // The message for an open error can be empty; the fixed text then takes its place, so a
        // failure does not reach the caller without a reason.
        return plugins::fishing::kinds::FishGearFailed{text.empty() ? std::string(GEAR_OPEN_FAILED_TEXT) : text};
    }
    auto page = inv::parse_inventory_page(*body);
    if (!page)
    {
        // The page loaded but is not an inventory. It is classified before giving up, because a
        // battle that began in the meantime shows up here as a page that does not parse.
        if (ruzad_ived::page::classify_page("", *body).variant == ruzad_ived::page::PageKind::Variant::Battle)
        {
            return plugins::fishing::kinds::FishGearBattle{};
        }
        return plugins::fishing::kinds::FishGearFailed{std::string(GEAR_OPEN_FAILED_TEXT)};
    }
    // Done on every pass that gets a parsed page, so the shared inventory follows the gear as it
    // changes and the final log line shows the last page seen.
    if (ports.inventory)
    {
        plugins::inventory::on_inventory_page(*ports.inventory, *ports.sink, *page);
    }
    if (page->vitals && ports.session.vitals_seen)
    {
        ports.session.vitals_seen(*page->vitals);
    }
    // The latest link wins, and a page without one does not erase a link found earlier. The way
    // back needs just one pass to have seen it.
    if (auto link = action_queue::executors::session::return_link_of(*page))
    {
        state.link = std::move(link);
    }
    const inv::InventoryItem* rod = nullptr;
    // The order of action.rods is the order of preference: the first name with a matching item
    // ends the search. Items whose uid is in skip_uids are passed over.
    for (const std::string& name : action.rods)
    {
        rod = inv::find_item_uid(*page, name, action.skip_uids);
        if (rod != nullptr)
        {
            break;
        }
    }
    // The net search has no excluded uids; skip_uids applies to rods alone.
    const inv::InventoryItem* net = inv::find_item_uid(*page, gear::NET_NAME, {});
    gear::GearView view{
        .slots = {worn_item(page->primary), worn_item(page->second)},
        .rod_in_listing = rod != nullptr,
        .net_in_listing = net != nullptr};
    // The decision sees the listing only as two flags. The rod and net pointers above supply the
    // links afterwards, so PutOnRod relies on rod_in_listing being true and PutOnNet on
    // net_in_listing.
    const gear::GearPass pass = gear::decide_gear_pass(view, state.options);
    // Must be stored before the slots are classified below, since classify_slot is given these
    // options and the rod's name is matched against this uid.
    if (pass.remember_uid)
    {
        state.options.remembered_uid = pass.remember_uid;
    }
    // Cleared on each pass: a net seen in an earlier pass may have been taken off since.
    state.net_worn = false;
    for (const auto& slot : view.slots)
    {
        const gear::SlotHolds holds = gear::classify_slot(slot, state.options);
        state.net_worn = state.net_worn || holds == gear::SlotHolds::net;
        // Only the remembered rod gives its name to the answer, so the name and the uid reported
        // at the end belong to the same item.
        if (holds == gear::SlotHolds::rod && slot->uid == state.options.remembered_uid)
        {
            state.rod = slot->name;
        }
    }
    // Worn or in the listing: a net that lies in the bag gives net_worn false but net_available
    // true.
    state.net_available = state.net_worn || net != nullptr;
    std::optional<std::string> path;
    if (std::holds_alternative<gear::GearStable>(pass.action))
    {
        // The one way the excursion ends well. No request is sent, so the state just read is the
        // state reported.
        stable = true;
        return std::nullopt;
    }
    if (std::holds_alternative<gear::GearNoRod>(pass.action))
    {
        return plugins::fishing::kinds::FishGearNoRod{};
    }
    if (std::holds_alternative<gear::PutOnRod>(pass.action))
    {
        path = rod->equip_link;
        // Remembered before the request goes out, so that the next pass knows this rod again once
        // it is in a slot. If the request fails, the excursion ends and the state is dropped.
        state.options.remembered_uid = inv::item_uid(*rod);
        state.rod = rod->name;
        state.put_on = true;
        ports.show_equip_progress(rod->name);
    }
    else if (std::holds_alternative<gear::PutOnNet>(pass.action))
    {
        path = net->equip_link;
        ports.show_equip_progress(net->name);
    }
    else
    {
        // Slot 1 is the primary weapon slot and any other number the second one. The entry is read
        // without a check, so the decision must name a slot that is filled.
        const auto slot = std::get<gear::TakeOff>(pass.action).slot;
        path = take_off_path(slot == 1 ? *page->primary : *page->second);
    }
    // All three actions come together here. A link that gives no URL and a request that fails end
    // in the same error branch below.
    auto url = ports.back.link_url(*path);
    auto reply = url ? action_queue::util::get_body(ports.back.game, *url, "inventory")
                     : std::unexpected(std::move(url.error()));
    if (!reply)
    {
        return plugins::fishing::kinds::FishGearFailed{std::move(reply.error())};
    }
    // The answer's body is not examined. The next pass opens the inventory again and judges from
    // that page whether the change took hold.
    return std::nullopt;
}

// With the net: up to six passes, then back to the map.
plugins::fishing::kinds::FishGearReply gear_excursion(
    const GatheringPorts& ports,
    const plugins::fishing::kinds::FishEnsureGear& action)
{
    PassState state;
    state.options.replace_worn = action.replace_worn;
    bool stable = false;
    // A pass sends at most one change, and the pass that finds the gear stable sends none. If a
    // rod and a net each need one request, it takes a third pass to confirm them. Running out of
    // passes leaves stable false, even if the last request did its work.
    for (std::uint8_t pass = 0; pass < gear::MAX_GEAR_PASSES && !stable; ++pass)
    {
        if (PassEnd end = gear_pass(ports, action, state, stable))
        {
            return std::move(*end);
        }
    }
    log_worn_weapon_slots(ports, "after the gear excursion");
    // The way back is taken either way; gear that never settled is what the
    // caller hears of, whatever became of the way back.
    auto back = finish_gear_excursion(ports, state.link, action_queue::executors::session::EquipNotFound{});
    if (!stable)
    {
        return plugins::fishing::kinds::FishGearFailed{std::string(GEAR_UNSTABLE_TEXT)};
    }
    if (!back)
    {
        return plugins::fishing::kinds::FishGearFailed{std::move(back.error())};
    }
    return plugins::fishing::kinds::FishGearReady{
        .rod = std::move(state.rod),
        .uid = std::move(state.options.remembered_uid),
        .put_on = state.put_on,
        .net_worn = state.net_worn,
        .net_available = state.net_available};
}

} // namespace

plugins::fishing::kinds::FishGearReply fish_ensure_gear(
    const GatheringPorts& ports,
    const plugins::fishing::kinds::FishEnsureGear& action)
{
    // Without the net the reply names the rod, its uid and put_on, and leaves the net fields at
    // their defaults; only the net path fills those in.
    return action.with_net ? gear_excursion(ports, action) : put_on_rod(ports, action);
}

plugins::movement::kinds::MapActionOutcome send_dig_request(
    const GatheringPorts& ports,
    std::string_view vcode,
    std::uint8_t sm)
{
    // The remainder keeps sm to one digit: 0 is sent as "0" and 13 as "3".
    const plugins::movement::kinds::MapActionParams params = {
        {"act", "2"},
        {"vcode", std::string(vcode)},
        {"sm", std::to_string(sm % 10U)},
    };
    return plugins::movement::executor::map_action(ports.movement, DIG_SCRIPT, params);
}

// Strips the tags, then joins the words with single spaces. A message "<b>Found</b>", a line
// break, "gold" and a trailing space becomes "Found gold"; one with nothing but tags and blanks
// becomes an empty string.
std::string clean_dig_message(std::string_view message)
{
    const std::string bare = ruzad_ived::plugins::gathering::strip_html_tags(message);
    std::string out;
    std::size_t i = 0;
    while (i < bare.size())
    {
        // The cast is needed: isspace is undefined for negative char values, which the bytes of
        // non-ASCII text can be.
        while (i < bare.size() && std::isspace(static_cast<unsigned char>(bare[i])) != 0)
        {
            ++i;
        }
        const std::size_t start = i;
        while (i < bare.size() && std::isspace(static_cast<unsigned char>(bare[i])) == 0)
        {
            ++i;
        }
        // After trailing blanks there is no word left and i equals start, so neither a space nor
        // an empty piece is added.
        if (i > start)
        {
            if (!out.empty())
            {
                out += ' ';
            }
            out.append(bare, start, i - start);
        }
    }
    return out;
}

// Folds the kinds of map answer into one dig result: a finished action is Ok, and everything else
// becomes Failed with the most telling reason at hand.
DigOutcome dig_outcome_from_map_action(const plugins::movement::kinds::MapActionOutcome& outcome)
{
    using DigKind = DigOutcome::Kind;
    const auto dig_failed = [](std::string reason) {
        return DigOutcome{.kind = DigKind::Failed, .reason = std::move(reason)};
    };
    return std::visit(
        [&]<class T>(const T& got) -> DigOutcome {
            if constexpr (std::is_same_v<T, plugins::movement::kinds::MapActionDone>)
            {
                DigOutcome dug{.kind = DigKind::Ok, .secs = got.cooldown};
                for (const std::string& message : got.messages)
                {
                    // Takes the first message that still has text after cleaning and drops the
                    // rest. With "<br>" and then "Found" the result says "Found". If none has
                    // text, the dig is still Ok, just without a message.
                    if (std::string clean = clean_dig_message(message); !clean.empty())
                    {
                        dug.message = std::move(clean);
                        break;
                    }
                }
                return dug;
            }
            else if constexpr (std::is_same_v<T, plugins::movement::kinds::MapActionRefused>)
            {
                // The detail can be absent or present but empty; both give the fixed text, so the
                // reason is not blank.
                return dig_failed(got.detail && !got.detail->empty() ? *got.detail : std::string("dig rejected"));
            }
            else if constexpr (std::is_same_v<T, plugins::movement::kinds::MapActionReload>)
            {
                return dig_failed("dig forced a frame reload");
            }
            else if constexpr (std::is_same_v<T, plugins::movement::kinds::MapActionDeferred>)
            {
                // The server's message comes first. Without one the reason is made from the
                // cooldown: 30 gives "dig deferred for 30s".
                return dig_failed(
                    got.message.empty() ? fmt::format("dig deferred for {}s", got.cooldown) : got.message);
            }
            else if constexpr (std::is_same_v<T, plugins::movement::kinds::MapActionUnrecognized>)
            {
                return dig_failed(got.reason);
            }
            else
            {
                // Takes whatever alternative is left and needs its text member, so a new
                // alternative without one fails to compile here.
                return dig_failed(got.text);
            }
        },
        outcome);
}

namespace
{

namespace nt = ruzad_ived::plugins::notifications;
using DigKind = DigOutcome::Kind;
using ruzad_ived::plugins::inventory::page::inventory_page::InventoryPage;
using ruzad_ived::plugins::inventory::page::inventory_page::SlotEntry;

// The listing in which shovels are looked for, shared by auto_dig and dig_probe so that the probe
// looks where a dig would.
const ruzad_ived::page::InventoryCategory CRUSHING{.kind = ruzad_ived::page::InventoryCategory::Kind::Wca, .number = 3};

DigOutcome dig_failed(std::string reason)
{
    return DigOutcome{.kind = DigKind::Failed, .reason = std::move(reason)};
}

// Takes the frame link and the page epoch from the proxy state behind ports.back.game, so that
// state must be set even for a dig that never left the map.
void fresh_reload(const GatheringPorts& ports, std::string_view source)
{
    proxy_state::ProxyState& state = *ports.back.game.state;
    rozuz_ovezoz::events::frame_reload::request_frame_reload(
        rozuz_ovezoz::events::frame_reload::FrameReloadPorts{*ports.sink, state.frame_link, state.page_load_epoch},
        source,
        rozuz_ovezoz::events::frame_reload::FrameReloadKind::Fresh);
}

// The equip outcome of a shovel that did not go on, as the dig's failure.
DigOutcome shovel_failure(const action_queue::executors::session::EquipOutcome& outcome)
{
    // A missing shovel has its own kind and no reason text; the other outcomes become Failed with
    // an explanation.
    if (std::holds_alternative<action_queue::executors::session::EquipNotFound>(outcome))
    {
        return DigOutcome{.kind = DigKind::NoShovel};
    }
    if (const auto* reject = std::get_if<action_queue::executors::session::EquipServerReject>(&outcome))
    {
        return dig_failed("shovel equip rejected: " + reject->message);
    }
    if (std::holds_alternative<action_queue::executors::session::EquipInterrupted>(outcome))
    {
        return dig_failed("надевание лопаты прервано боем");
    }
    if (const auto* failed = std::get_if<action_queue::executors::session::EquipFailed>(&outcome))
    {
        return dig_failed("shovel equip failed: " + failed->reason);
    }
    // Catches an outcome none of the checks above names, EquipOk among them.
    return dig_failed("shovel equip failed");
}

// The primary weapon slot first, then the secondary.
const SlotEntry* worn_shovel(const InventoryPage& page)
{
    // Any shovel counts, whether or not it is on the list of enabled ones. The pointer goes into
    // the page, so the page must outlive it.
    for (const auto* entry : {&page.primary, &page.second})
    {
        if (*entry && ruzad_ived::plugins::loadout::is_shovel((*entry)->name))
        {
            return &**entry;
        }
    }
    return nullptr;
}

long long millis_since(rt::Instant start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(rt::Clock::now() - start).count();
}

} // namespace

std::string redress_plan_debug(const kinds::RedressPlan& plan)
{
    return std::visit(
        []<class T>(const T& got) -> std::string {
            if constexpr (std::is_same_v<T, kinds::RedressComplect>)
            {
                // The debug format puts quotes round the name and escapes it: a weapon named Axe
                // is logged as Weapon("Axe").
                return fmt::format("Complect({:?})", got.name);
            }
            else if constexpr (std::is_same_v<T, kinds::RedressWeapon>)
            {
                return fmt::format("Weapon({:?})", got.name);
            }
            else if constexpr (std::is_same_v<T, kinds::RedressStuck>)
            {
                return "Stuck";
            }
            else
            {
                return "NotNeeded";
            }
        },
        plan);
}

// The common end of auto_dig: go back if a link is given, reload the frame, then see to the
// re-dress. The dig's outcome is returned unchanged, whatever becomes of the gear.
DigOutcome finish_auto_dig(
    const GatheringPorts& ports,
    DigOutcome outcome,
    const kinds::RedressPlan& plan,
    const std::optional<std::string>& previous_weapon,
    const std::optional<std::string>& return_link)
{
    // auto_dig passes a link only after an equip that failed or was not confirmed. At its other
    // exits it has already tried the way back or has no link to use.
    if (return_link)
    {
        ports.return_to_location(AUTO_DIG_LABEL, *return_link);
    }
    fresh_reload(ports, AUTO_DIG_LABEL);
    // The shovel is on, but neither a complect nor an earlier weapon is known, so there is nothing
    // to queue. The automation is given up for the active character.
    if (std::holds_alternative<kinds::RedressStuck>(plan))
    {
        abandon_auto_dig(ports.abandon, UNKNOWN_WEAPON_TEXT, ports.abandon.active_character());
    }
    else if (!std::holds_alternative<kinds::RedressNotNeeded>(plan))
    {
        // The displaced weapon goes along even when the plan is a complect, so that the receiver
        // has both names.
        ports.follow_up_redress(plan, previous_weapon);
    }
    return outcome;
}

// Puts a shovel on if needed, returns to the map, finds the dig button and sends the dig. Exits
// before a confirmed shovel change pass RedressNotNeeded; from that change on, every exit carries
// the plan, so the earlier gear is dealt with even when the dig itself fails.
DigOutcome auto_dig(const GatheringPorts& ports, const kinds::AutoDigg& action)
{
    const rt::Instant start = rt::Clock::now();
    auto page = ports.open_parsed_inventory(AUTO_DIG_EQUIP_TAG, CRUSHING);
    if (!page)
    {
        common::log::debug(
            LOG_TARGET,
            "equip({}): {} in {} ms",
            AUTO_DIG_EQUIP_TAG,
            action_queue::executors::session::equip_outcome_debug(page.error()),
            millis_since(start));
        return finish_auto_dig(
            ports,
            shovel_failure(page.error()),
            kinds::RedressNotNeeded{},
            std::nullopt,
            std::nullopt);
    }
    kinds::RedressPlan plan = kinds::RedressNotNeeded{};
    std::optional<std::string> previous;
    std::optional<std::string> link;
    // With a shovel already in hand nothing is displaced: the plan stays RedressNotNeeded and only
    // the way back is taken from the page.
    if (const auto* worn = worn_shovel(*page))
    {
        common::log::debug(LOG_TARGET, "{}: «{}» already worn — skipping the equip", AUTO_DIG_EQUIP_TAG, worn->name);
        link = action_queue::executors::session::return_link_of(*page);
    }
    else
    {
        action_queue::executors::session::EquipResult result = ports.equip_first_of(action.shovels, {}, *page);
        common::log::debug(
            LOG_TARGET,
            "equip({}): {} in {} ms",
            AUTO_DIG_EQUIP_TAG,
            action_queue::executors::session::equip_outcome_debug(result.outcome),
            millis_since(start));
        const auto* ok = std::get_if<action_queue::executors::session::EquipOk>(&result.outcome);
        if (ok == nullptr || result.unconfirmed)
        {
            // An equip the paper doll does not show left the old weapon in hand.
            const DigOutcome failure =
                ok == nullptr ? shovel_failure(result.outcome) : dig_failed(std::string(SHOVEL_UNCONFIRMED_TEXT));
            return finish_auto_dig(ports, failure, kinds::RedressNotNeeded{}, std::nullopt, result.return_link);
        }
        previous = result.held_before;
        // A chosen complect goes before the displaced weapon. With a complect "Set" and an Axe
        // held before, the plan is the complect, and Axe is still passed on as the previous
        // weapon. With neither, the plan is RedressStuck.
        if (action.complect_after)
        {
            plan = kinds::RedressComplect{*action.complect_after};
        }
        else if (previous)
        {
            plan = kinds::RedressWeapon{*previous};
        }
        else
        {
            plan = kinds::RedressStuck{};
        }
        common::log::debug(LOG_TARGET, "auto-dig: digging with {}", ok->equipped);
        link = result.return_link;
    }
    if (!link)
    {
        // The shovel may already have replaced a weapon by now, so the plan goes along although no
        // dig was sent.
        return finish_auto_dig(ports, dig_failed(std::string(NO_SHOVEL_RETURN_TEXT)), plan, previous, std::nullopt);
    }
    auto map = excursion_return_to_map(ports.back, AUTO_DIG_LABEL, *link);
    if (!map)
    {
        return finish_auto_dig(ports, dig_failed(std::move(map.error())), plan, previous, std::nullopt);
    }
    // A dig button without a code is passed over, because the request has to carry that code; the
    // search goes on to the next button.
    const auto button = std::ranges::find_if(map->mapbt, [](const ruzad_ived::page::button::PageButton& b) {
        return b.kind.variant() == ruzad_ived::page::button::PageButtonKind::Variant::Dig && !b.vcode.empty();
    });
    if (button == map->mapbt.end())
    {
        return finish_auto_dig(ports, dig_failed(std::string(NO_DIG_BUTTON_TEXT)), plan, previous, std::nullopt);
    }
    // The code comes from the map page just loaded. The third argument is fixed at 0 here, whereas
    // bare_dig passes the action's own value.
    DigOutcome dug = dig_outcome_from_map_action(send_dig_request(ports, button->vcode, 0));
    return finish_auto_dig(ports, std::move(dug), plan, previous, std::nullopt);
}

// Digs with whatever is in hand: no inventory is opened and no re-dress follows. The reload is
// asked for whatever the answer was.
DigOutcome bare_dig(const GatheringPorts& ports, const kinds::BareDig& action)
{
    const plugins::movement::kinds::MapActionOutcome sent = send_dig_request(ports, action.vcode, action.sm);
    fresh_reload(ports, MANUAL_DIG_SOURCE);
    return dig_outcome_from_map_action(sent);
}

// Makes one attempt at the plan. RedressFailed is final, while RedressDeferred carries the plan
// with it so that the same attempt can be queued again.
kinds::RedressReply run_auto_dig_redress(const GatheringPorts& ports, const kinds::RedressPlan& plan)
{
    // Shared by the complect and the weapon: a reported equip counts as done only after
    // check_shovel_removed agrees. If that check fails the answer is RedressFailed and not a
    // deferral, so it is not retried.
    const auto verified = [&](std::string_view name) -> kinds::RedressReply {
        auto removed = ports.check_shovel_removed(name);
        if (!removed)
        {
            return kinds::RedressFailed{std::move(removed.error())};
        }
        return kinds::RedressDone{std::move(*removed)};
    };
    // Every complect answer returns from inside this branch. The return to the location and the
    // reload at the end of the function belong to the weapon path alone.
    if (const auto* set = std::get_if<kinds::RedressComplect>(&plan))
    {
        const plugins::inventory::kinds_complects::ComplectOutcome outcome = ports.equip_complect(set->name, false);
        if (std::holds_alternative<plugins::inventory::kinds_complects::ComplectEquipped>(outcome))
        {
            return verified(set->name);
        }
        if (std::holds_alternative<plugins::inventory::kinds_complects::ComplectNotFound>(outcome))
        {
            return kinds::RedressFailed{fmt::format("комплект «{}» не найден в инвентаре", set->name)};
        }
        // An unavailable complect and a failed equip may both pass with time, so they are
        // deferred; a complect that is not in the inventory is a final failure.
        if (const auto* unavailable = std::get_if<plugins::inventory::kinds_complects::ComplectUnavailable>(&outcome))
        {
            return kinds::RedressDeferred{plan, unavailable->reason};
        }
        return kinds::RedressDeferred{
            plan,
            std::get<plugins::inventory::kinds_complects::ComplectFailed>(outcome).reason};
    }
    const auto* weapon = std::get_if<kinds::RedressWeapon>(&plan);
    // RedressNotNeeded and RedressStuck name nothing to wear and end here.
    if (weapon == nullptr)
    {
        return kinds::RedressFailed{std::string(NOTHING_TO_PUT_ON_TEXT)};
    }
    const std::vector<std::string> names = {weapon->name};
    action_queue::executors::session::EquipResult result = ports.equip_by_names(
        {.label = REDRESS_LABEL, .names = names, .excluded = {}, .category = std::nullopt, .check_worn = false});
    // The reply, with its shovel check, is settled before the way back is taken. The steps after
    // it do not change it.
    kinds::RedressReply reply = std::visit(
        [&]<class T>(const T& got) -> kinds::RedressReply {
            if constexpr (std::is_same_v<T, action_queue::executors::session::EquipOk>)
            {
                return verified(weapon->name);
            }
            else if constexpr (std::is_same_v<T, action_queue::executors::session::EquipNotFound>)
            {
                return kinds::RedressFailed{fmt::format("«{}» не найдено в инвентаре", weapon->name)};
            }
            else if constexpr (std::is_same_v<T, action_queue::executors::session::EquipServerReject>)
            {
                return kinds::RedressFailed{
                    fmt::format("сервер отклонил надевание «{}»: {}", weapon->name, got.message)};
            }
            else if constexpr (std::is_same_v<T, action_queue::executors::session::EquipInterrupted>)
            {
                return kinds::RedressDeferred{plan, "надевание прервано боем"};
            }
            else
            {
                // The remaining outcome, EquipFailed, is deferred with its own reason, like the
                // battle above it.
                return kinds::RedressDeferred{plan, got.reason};
            }
        },
        result.outcome);
    // The way back is taken for every outcome that brought a link, and the reload follows with or
    // without one.
    if (result.return_link)
    {
        ports.return_to_location(REDRESS_LABEL, *result.return_link);
    }
    fresh_reload(ports, REDRESS_LABEL);
    return reply;
}

kinds::RedressReply auto_dig_redress(const GatheringPorts& ports, const kinds::AutoDigRedress& action)
{
    kinds::RedressReply reply = run_auto_dig_redress(ports, action.redress_target);
    // Points into reply, so its reason has to be logged before reply is overwritten below. A
    // deferred complect leaves this null: it keeps its own plan and gets no fallback.
    const auto* failed = std::get_if<kinds::RedressFailed>(&reply);
    // Only a complect falls back: a failed weapon would send the same equip again.
    if (failed != nullptr && action.fallback && std::holds_alternative<kinds::RedressComplect>(action.redress_target))
    {
        const kinds::RedressPlan fallback = kinds::RedressWeapon{*action.fallback};
        common::log::warn(
            LOG_TARGET,
            "auto-dig: {} — falling back to {}",
            failed->reason,
            redress_plan_debug(fallback));
        // The fallback's answer replaces the first one. If it is deferred, it carries the weapon
        // as its plan, so later retries repeat the weapon and do not go back to the complect.
        reply = run_auto_dig_redress(ports, fallback);
    }
    return reply;
}

// Waits for the answer to an attempt that is already queued and queues another one while the
// answer is a deferral. That first attempt counts, so a limit of 3 would mean at most two more
// queued here.
void run_redress_retries(
    const RedressRetryPorts& ports,
    const std::optional<std::string>& character,
    rt::OneshotReceiver<kinds::RedressReply> first)
{
    rt::OneshotReceiver<kinds::RedressReply> current = std::move(first);
    for (std::uint8_t attempt = 1;; ++attempt)
    {
        // No answer means that the task is stopping or that the queued action was dropped. Both
        // end the retries without abandoning the auto-dig; only the second is logged.
        auto answer = current.recv(ports.stop);
        if (!answer)
        {
            if (!ports.stop.stop_requested())
            {
                common::log::debug(LOG_TARGET, "auto-dig: re-dress dropped (logout / character switch)");
            }
            return;
        }
        if (const auto* done = std::get_if<kinds::RedressDone>(&*answer))
        {
            common::log::debug(LOG_TARGET, "auto-dig: re-dressed with «{}»", done->name);
            return;
        }
        // A final failure is not retried, however many attempts are left.
        if (const auto* failed = std::get_if<kinds::RedressFailed>(&*answer))
        {
            ports.abandon(failed->reason);
            return;
        }
        const auto& deferred = std::get<kinds::RedressDeferred>(*answer);
        common::log::warn(
            LOG_TARGET,
            "auto-dig: re-dress attempt {}/{} deferred: {}",
            attempt,
            REDRESS_ATTEMPTS,
            deferred.reason);
        // Checked before the wait, so the last deferral gives up at once and does not sleep first.
        if (attempt >= REDRESS_ATTEMPTS)
        {
            ports.abandon(deferred.reason);
            return;
        }
        // A wait that is cut short ends the retries quietly, with the auto-dig left as it was.
        if (!ports.sleep(REDRESS_RETRY_WAIT))
        {
            return;
        }
        // The plan belongs to the character who dug. After a switch during the wait it must not be
        // queued for the new one.
        if (ports.active_character() != character)
        {
            common::log::debug(LOG_TARGET, "auto-dig: re-dress abandoned — character changed during the retry wait");
            return;
        }
        // Uses the plan from the latest answer and not the first one, so a change to the fallback
        // weapon carries over to the next attempt.
        auto next = ports.queue(deferred.plan);
        if (!next)
        {
            common::log::debug(LOG_TARGET, "auto-dig: re-dress dropped (logout / character switch)");
            return;
        }
        current = std::move(*next);
    }
}

void abandon_auto_dig(const AbandonPorts& ports, std::string_view reason, const std::optional<std::string>& character)
{
    common::log::warn(LOG_TARGET, "auto-dig: could not re-dress after the dig ({}) — turning auto-dig off", reason);
    // The switch is turned off only while the character in question is still the active one, as it
    // would otherwise hit another character's setting. Without a character it is left alone. The
    // chat line and the notice go out in each case.
    if (character && ports.active_character() == character)
    {
        ports.switch_off();
    }
    ports.chat_line(fmt::format(
        "Поиск клада выключен: не удалось надеть снаряжение после раскопок ({}). Проверьте экипировку.",
        reason));
    ports.notify(nt::notice::AutomationStopped{nt::automation_stop::Other{
        .text = fmt::format("не удалось надеть снаряжение после раскопок ({}).", reason),
        .automation = nt::AutomationLoop::TreasureSearch}});
}

// A dry run of the auto-dig as text: it opens the inventory and reports which shovel would be
// used, but sends neither an equip nor a dig.
std::string dig_probe(const GatheringPorts& ports)
{
    namespace loadout = ruzad_ived::plugins::loadout;
    const auto yes_no = [](bool yes) {
        return yes ? "yes" : "no";
    };
    std::vector<std::string> shovels;
    // Only an array is taken from the settings, and entries that are not strings are skipped. An
    // empty array means that no shovel is enabled; a missing or differently shaped value brings in
    // the full list of names.
    if (const auto value = settings::read_player_setting(*ports.player_settings, "digging", "shovels");
        value && value->is_array())
    {
        for (const auto& name : *value)
        {
            if (name.is_string())
            {
                shovels.push_back(name.get<std::string>());
            }
        }
    }
    else
    {
        shovels.assign(loadout::SHOVEL_NAMES.begin(), loadout::SHOVEL_NAMES.end());
    }
    std::string out = fmt::format("enabled shovels ({}):\n", shovels.size());
    for (std::size_t i = 0; i < shovels.size(); ++i)
    {
        out += fmt::format("  {}. «{}»\n", i + 1, shovels[i]);
    }
    if (shovels.empty())
    {
        out += "  (none enabled)\n";
    }
    out += "--- ?wca=3 «Дробящие» ---\n";
    auto body = action_queue::executors::session::open_inventory_page(
        ports.session,
        action_queue::executors::session::GuardLevel::Light,
        DIG_PROBE_LABEL,
        CRUSHING);
    if (!body)
    {
        // Without a page there is nothing to parse or settle, so the report ends with the error.
        return out + "FETCH FAILED: " + action_queue::executors::session::inventory_open_message(body.error()) + "\n";
    }
    out += fmt::format("fetched:   {} bytes\n", body->size());
    // Called on the spot: its early returns end only this part of the report, so the page preview
    // and the settling below still follow after a parse error or an early verdict.
    const auto report = [&]() -> std::string {
        auto page = ruzad_ived::plugins::inventory::page::inventory_page::parse_inventory_page(*body);
        if (!page)
        {
            return "PARSE FAILED: " + page.error().text() + "\n";
        }
        std::string part = "--- worn (paper doll) ---\n";
        for (const auto& [slot, entry] : {std::pair{"primary", &page->primary}, std::pair{"secondary", &page->second}})
        {
            part += *entry ? fmt::format(
                                 "  {}: «{}» is_shovel={}\n",
                                 slot,
                                 (*entry)->name,
                                 yes_no(loadout::is_shovel((*entry)->name)))
                           : fmt::format("  {}: (none)\n", slot);
        }
        part += fmt::format(
            "worn_weapon (restore source): {}\n",
            page->worn_weapon ? "«" + *page->worn_weapon + "»" : std::string("(none)"));
        part += fmt::format("--- carried in this category ({}) ---\n", page->items.size());
        for (const auto& item : page->items)
        {
            part += fmt::format("  «{}»  is_shovel={}\n", item.name, yes_no(loadout::is_shovel(item.name)));
        }
        if (page->items.empty())
        {
            part += "  (empty)\n";
        }
        part += "--- verdict ---\n";
        // Follows auto_dig's order: a worn shovel of any kind first, then the enabled names in
        // their listed order. With the second name worn and the first in the bag, the worn one is
        // the verdict.
        if (const auto* worn = worn_shovel(*page))
        {
            return part + fmt::format(
                              "«{}» is already WORN — auto-dig digs with it as-is, no equip and nothing to restore.\n",
                              worn->name);
        }
        for (const std::string& name : shovels)
        {
            if (const auto* pick = ruzad_ived::plugins::inventory::page::inventory_page::find_item_uid(*page, name, {}))
            {
                return part + fmt::format(
                                  "pick_wearable -> «{}» — auto-dig WOULD equip it and dig, then restore the "
                                  "displaced weapon.\n",
                                  pick->name);
            }
        }
        return part + "no shovel is worn or carried — auto-dig cannot dig.\n";
    }();
    out += report + action_queue::util::body_preview(*body) + "\n";
    // The probe has moved the session to the inventory, so the excursion is settled at the end,
    // even when the page could not be parsed.
    action_queue::executors::session::settle_excursion(
        ports.session,
        *body,
        DIG_PROBE_LABEL,
        action_queue::excursion::SettleMode::RestoreAndReload);
    return out;
}

} // namespace rozuz_ovezoz::plugins::gathering::executor

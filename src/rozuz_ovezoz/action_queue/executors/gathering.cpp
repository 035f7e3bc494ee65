/*
 * Changes fishing gear in the inventory and turns the answer to a treasure dig into an outcome.
 * Without the net, the session's equip routine does the whole change; with it, a loop opens the
 * inventory, decides on one change, sends it and looks again, until a pass finds nothing left to
 * do. One state object carries the chosen rod's uid and the latest return link between passes. A
 * gear run counts as ready only after the return link has led back to the map. Digging is
 * separate: the request goes out as a map action, whose answer is translated afterwards.
 */
#include "rozuz_ovezoz/action_queue/executors/gathering.hpp"

#include <cctype>
#include <cstdint>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/movement.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/engine/stand_ins.hpp"
#include "rozuz_ovezoz/movement_pages.hpp"
#include "rozuz_ovezoz/plugins/inventory/inventory.hpp"
#include "ruzad_ived/page/inventory_page.hpp"
#include "ruzad_ived/plugins/fishing/gear.hpp"
#include "ruzad_ived/plugins/gathering/gathering.hpp"
#include "ruzad_ived/plugins/util.hpp"

namespace rozuz_ovezoz::action_queue::executors::gathering
{

namespace
{

constexpr std::uint32_t RETURN_ATTEMPTS = 3;

} // namespace

std::expected<ruzad_ived::page::MapPage, std::string> excursion_return_to_map(
    engine::context::EngineContext& context,
    std::string_view label,
    std::string_view link)
{
    util::set_excursion_stage(util::busy_ports(context), session::RETURNING_STAGE);
    auto url = session::page_link_url(context, link);
    if (!url)
    {
        return std::unexpected(std::move(url.error()));
    }
    auto body = util::get_body_retrying(context, *url, label, RETURN_ATTEMPTS);
    if (!body)
    {
        return std::unexpected(std::move(body.error()));
    }
    auto map = ruzad_ived::page::parse_map_page(*body);
    if (!map)
    {
        return std::unexpected(std::string(NOT_MAP_PREFIX) + map.error().text());
    }
    // The context is touched only once the page has parsed, and both updates must precede the
    // return, which moves the map out.
    session::note_map_page(context, *map);
    movement_pages::publish_player_position(movement_pages::page_ports(context), *map);
    return std::move(*map);
}

std::expected<session::EquipOutcome, std::string> finish_gear_excursion(
    engine::context::EngineContext& context,
    const std::optional<std::string>& link,
    session::EquipOutcome outcome)
{
    if (!link)
    {
        return std::unexpected(std::string(NO_RETURN_LINK_TEXT));
    }
    auto map = excursion_return_to_map(context, GEAR_LABEL, *link);
    if (!map)
    {
        return std::unexpected(std::move(map.error()));
    }
    return outcome;
}

void log_worn_weapon_slots(engine::context::EngineContext& context, std::string_view label)
{
    if (!common::log::enabled(common::log::Level::Debug, LOG_TARGET))
    {
        return;
    }
    std::vector<std::string> entries;
    if (context.inventory)
    {
        for (const auto& entry : plugins::inventory::weapon_slots_snapshot(*context.inventory))
        {
            entries.push_back(fmt::format(
                "«{}» uid={} прочность={}",
                entry.name,
                entry.uid,
                entry.number ? std::to_string(*entry.number) : std::string("?")));
        }
    }
    // A context without an inventory and a snapshot without entries give the same line, so it does
    // not prove that the hands are empty.
    if (entries.empty())
    {
        common::log::debug(LOG_TARGET, "fishing-gear: no weapon slots worn {}", label);
        return;
    }
    common::log::debug(LOG_TARGET, "fishing-gear: worn {}: {}", label, fmt::join(entries, ", "));
}

namespace
{

namespace inv = ruzad_ived::page::inventory_page;
namespace gear = ruzad_ived::plugins::fishing::gear;
using excursion::SettleMode;

const ruzad_ived::page::InventoryCategory KNIVES{.kind = ruzad_ived::page::InventoryCategory::Kind::Wca, .number = 4};

// Leaves the inventory by the page's return link when one is known.
void leave_by_link(engine::context::EngineContext& context, const std::optional<std::string>& link)
{
    if (link)
    {
        session::return_to_location(context, GEAR_LABEL, *link);
    }
}

// Without the net: the equip routine puts the first listed rod on.
FishGearReply put_on_rod(engine::context::EngineContext& context, const FishEnsureGear& action)
{
    // The rods go in as a list together with the uids to skip, so choosing a copy is left to the
    // equip routine.
    session::EquipResult result = session::equip_by_names(
        context,
        {.label = GEAR_LABEL, .names = action.rods, .excluded = action.skip_uids, .category = KNIVES});
    if (auto* ok = std::get_if<session::EquipOk>(&result.outcome))
    {
        // An EquipOk that is unconfirmed still counts as a failure, and the inventory is left
        // before it is reported.
        if (result.unconfirmed)
        {
            leave_by_link(context, result.return_link);
            return FishGearFailed{std::string(ROD_UNCONFIRMED_TEXT)};
        }
        // Copied out before the finish call below, because `ok` points into the outcome that is
        // moved away there.
        FishGearReady ready{.rod = ok->equipped, .uid = ok->uid, .put_on = result.requested};
        log_worn_weapon_slots(context, "after the rod equip");
        auto back = finish_gear_excursion(context, result.return_link, std::move(result.outcome));
        if (!back)
        {
            return FishGearFailed{std::move(back.error())};
        }
        return ready;
    }
    // A fight ends the run at once, without following the return link.
    if (std::holds_alternative<session::EquipInterrupted>(result.outcome))
    {
        return FishGearBattle{};
    }
    leave_by_link(context, result.return_link);
    if (std::holds_alternative<session::EquipNotFound>(result.outcome))
    {
        return FishGearNoRod{};
    }
    if (auto* reject = std::get_if<session::EquipServerReject>(&result.outcome))
    {
        return FishGearFailed{std::move(reject->message)};
    }
    // std::get throws on any other alternative, so an outcome added to the variant needs its own
    // branch above this line.
    return FishGearFailed{std::move(std::get<session::EquipFailed>(result.outcome).reason)};
}

// Keeps just the name and uid for the gear decision; the vcode stays behind, which is why a
// take-off link is built from the page's own slot entry.
std::optional<gear::WornItem> worn_item(const std::optional<inv::SlotEntry>& entry)
{
    if (!entry)
    {
        return std::nullopt;
    }
    return gear::WornItem{.name = entry->name, .uid = entry->uid};
}

std::string take_off_path(const inv::SlotEntry& entry)
{
    // The page's texts go into a URL: encoded at the builder.
    return "main.php?get_id=57&uid=" + ruzad_ived::plugins::util::url_encode_cp1251(entry.uid, std::nullopt) +
           "&s=0&vcode=" + ruzad_ived::plugins::util::url_encode_cp1251(entry.vcode, std::nullopt);
}

// What one pass saw and did.
struct PassState
{
    // Lives across the passes: the uid remembered in one pass steers the next decision and marks
    // which worn rod is the chosen one.
    gear::GearPassOptions options{.with_net = true};
    std::string rod{};
    // Set once a rod is picked to be put on and not cleared by later passes, so it tells whether
    // this run changed the rod.
    bool put_on = false;
    bool net_worn = false;
    bool net_available = false;
    std::optional<std::string> link{};
};

using PassEnd = std::optional<FishGearReply>;

// One pass: the view, the decision and its one request. An answer ends the
// excursion where it stands; none goes on (`stable` tells whether to stop).
PassEnd gear_pass(engine::context::EngineContext& context, const FishEnsureGear& action, PassState& state, bool& stable)
{
    // The inventory is opened anew in each pass, so the decision rests on what the game now shows
    // and not on the reply to the previous request.
    auto body = session::open_inventory_page(context, session::GuardLevel::Light, GEAR_LABEL, KNIVES);
    if (!body)
    {
        if (std::holds_alternative<session::OpenBattleInterrupted>(body.error()))
        {
            return FishGearBattle{};
        }
        const std::string text = session::inventory_open_message(body.error());
        return FishGearFailed{text.empty() ? std::string(GEAR_OPEN_FAILED_TEXT) : text};
    }
    auto page = inv::parse_inventory_page(*body);
    if (!page)
    {
        // A page that does not parse as an inventory may be a fight that broke in; testing for it
        // keeps the fight from being reported as a failed opening.
        if (ruzad_ived::page::classify_page("", *body).variant == ruzad_ived::page::PageKind::Variant::Battle)
        {
            return FishGearBattle{};
        }
        return FishGearFailed{std::string(GEAR_OPEN_FAILED_TEXT)};
    }
    // The kept inventory is refreshed here, and the debug line after the loop reads its weapon
    // slots from it.
    if (context.inventory)
    {
        plugins::inventory::on_inventory_page(*context.inventory, *context.sink, *page);
    }
    // A page without a link keeps the one from an earlier pass, so the way back is not lost.
    if (auto link = session::return_link_of(*page))
    {
        state.link = std::move(link);
    }
    // Points into the parsed page, as `net` does, so neither may outlive it. The order of
    // `action.rods` is the preference: with rods A and B wanted and only B listed outside the
    // skipped uids, B is taken.
    const inv::InventoryItem* rod = nullptr;
    for (const std::string& name : action.rods)
    {
        rod = inv::find_item_uid(*page, name, action.skip_uids);
        if (rod != nullptr)
        {
            break;
        }
    }
    const inv::InventoryItem* net = inv::find_item_uid(*page, gear::NET_NAME, {});
    gear::GearView view{
        .slots = {worn_item(page->primary), worn_item(page->second)},
        .rod_in_listing = rod != nullptr,
        .net_in_listing = net != nullptr};
    const gear::GearPass pass = gear::decide_gear_pass(view, state.options);
    // Stored before the slots are classified below, since that classification reads the same
    // options.
    if (pass.remember_uid)
    {
        state.options.remembered_uid = pass.remember_uid;
    }
    // Rebuilt from zero in each pass, as an earlier request may have changed what the slots hold.
    state.net_worn = false;
    for (const auto& slot : view.slots)
    {
        const gear::SlotHolds holds = gear::classify_slot(slot, state.options);
        state.net_worn = state.net_worn || holds == gear::SlotHolds::net;
        // Only the rod with the remembered uid supplies the name, so a different rod in the other
        // slot cannot replace it. This also names a rod that was worn from the start, for which no
        // put-on branch runs.
        if (holds == gear::SlotHolds::rod && slot->uid == state.options.remembered_uid)
        {
            state.rod = slot->name;
        }
    }
    // A worn net counts as available even when the listing does not show it.
    state.net_available = state.net_worn || net != nullptr;
    std::optional<std::string> path;
    if (std::holds_alternative<gear::GearStable>(pass.action))
    {
        // Nothing was sent in this pass; the flag stops the loop, and the caller makes the trip
        // back to the map.
        stable = true;
        return std::nullopt;
    }
    if (std::holds_alternative<gear::GearNoRod>(pass.action))
    {
        session::settle_excursion(context, std::move(*body), GEAR_LABEL, SettleMode::RestoreOnly);
        return FishGearNoRod{};
    }
    if (std::holds_alternative<gear::PutOnRod>(pass.action))
    {
        // Relies on the decision choosing PutOnRod only when the view said a rod is listed, which
        // is what makes `rod` non-null; the net branch rests on the same rule.
        path = rod->equip_link;
        // Remembered now so that the next pass recognises this very copy in a slot, even if
        // another rod of the same name is carried.
        state.options.remembered_uid = inv::item_uid(*rod);
        state.rod = rod->name;
        state.put_on = true;
        session::show_equip_progress(context, rod->name);
    }
    else if (std::holds_alternative<gear::PutOnNet>(pass.action))
    {
        path = net->equip_link;
        session::show_equip_progress(context, net->name);
    }
    else
    {
        const auto slot = std::get<gear::TakeOff>(pass.action).slot;
        // Slot 1 is the primary one and any other number means the second; the chosen slot must be
        // occupied.
        path = take_off_path(slot == 1 ? *page->primary : *page->second);
    }
    auto url = session::page_link_url(context, *path);
    // A link that cannot be resolved becomes the same kind of error as a failed request, so one
    // branch below settles the page for both.
    auto reply = url ? util::get_body(context, *url, "inventory") : std::unexpected(std::move(url.error()));
    if (!reply)
    {
        session::settle_excursion(context, std::move(*body), GEAR_LABEL, SettleMode::RestoreOnly);
        return FishGearFailed{std::move(reply.error())};
    }
    // The reply's content is not examined; the next pass finds out from a new inventory page
    // whether the change took hold.
    return std::nullopt;
}

// With the net: up to six passes, then back to the map.
FishGearReply gear_excursion(engine::context::EngineContext& context, const FishEnsureGear& action)
{
    PassState state;
    state.options.replace_worn = action.replace_worn;
    bool stable = false;
    // A pass that sends a request never reports stable, so even one change takes two passes: one
    // to send, one to confirm. A rod and a net that each need one request can be stable in the
    // third pass at the earliest.
    for (std::uint8_t pass = 0; pass < gear::MAX_GEAR_PASSES && !stable; ++pass)
    {
        if (PassEnd end = gear_pass(context, action, state, stable))
        {
            return std::move(*end);
        }
    }
    log_worn_weapon_slots(context, "after the gear excursion");
    // EquipNotFound is a mere filler here: the finish step hands the outcome back unread, and only
    // the success or failure of the trip matters.
    auto back = finish_gear_excursion(context, state.link, session::EquipNotFound{});
    if (!back)
    {
        return FishGearFailed{std::move(back.error())};
    }
    // Tested after the trip back, so a run that used up its passes also leaves the inventory. If
    // the trip fails as well, its error is the one reported.
    if (!stable)
    {
        return FishGearFailed{std::string(GEAR_UNSTABLE_TEXT)};
    }
    return FishGearReady{
        .rod = std::move(state.rod),
        .uid = std::move(state.options.remembered_uid),
        .put_on = state.put_on,
        .net_worn = state.net_worn,
        .net_available = state.net_available};
}

} // namespace

FishGearReply fish_ensure_gear(engine::context::EngineContext& context, const FishEnsureGear& action)
{
    // The rod-only route does not look for a net, so its answer leaves the net fields at their
    // defaults.
    return action.with_net ? gear_excursion(context, action) : put_on_rod(context, action);
}

MapActionOutcome send_dig_request(engine::context::EngineContext& context, std::string_view vcode, std::uint8_t sm)
{
    // The remainder keeps the last digit of `sm`: 7 is sent as "7", 12 as "2" and 10 as "0".
    const MapActionParams params = {
        {"act", "2"},
        {"vcode", std::string(vcode)},
        {"sm", std::to_string(sm % 10U)},
    };
    return movement::map_action(context, DIG_SCRIPT, params);
}

std::string clean_dig_message(std::string_view message)
{
    // Tags go first, so blanks that stood on both sides of a tag fold together. If "  a \n b " is
    // left after stripping, the result is "a b".
    const std::string bare = ruzad_ived::plugins::gathering::strip_html_tags(message);
    std::string out;
    std::size_t i = 0;
    while (i < bare.size())
    {
        // The cast matters because isspace is undefined for negative values, which non-ASCII bytes
        // have where char is signed.
        while (i < bare.size() && std::isspace(static_cast<unsigned char>(bare[i])) != 0)
        {
            ++i;
        }
        const std::size_t start = i;
        while (i < bare.size() && std::isspace(static_cast<unsigned char>(bare[i])) == 0)
        {
            ++i;
        }
        // Trailing blanks leave an empty word here; skipping it keeps a space from being added at
        // the end.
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

DigOutcome dig_outcome_from_map_action(const MapActionOutcome& outcome)
{
    using DigKind = DigOutcome::Kind;
    const auto dig_failed = [](std::string reason) {
        return DigOutcome{.kind = DigKind::Failed, .reason = std::move(reason)};
    };
    return std::visit(
        [&]<class T>(const T& got) -> DigOutcome {
            // The last branch takes whatever alternative is not named and reads its `text`, so a
            // new one without that member fails to compile instead of passing unnoticed.
            if constexpr (std::is_same_v<T, MapActionDone>)
            {
                DigOutcome dug{.kind = DigKind::Ok, .secs = got.cooldown};
                // Messages that clean to nothing are passed over: for "  " followed by " a  b "
                // the outcome carries "a b". When none has text the dig is still Ok, with its
                // message left at the default.
                for (const std::string& message : got.messages)
                {
                    if (std::string clean = clean_dig_message(message); !clean.empty())
                    {
                        dug.message = std::move(clean);
                        break;
                    }
                }
                return dug;
            }
            else if constexpr (std::is_same_v<T, MapActionRefused>)
            {
                // A detail that is absent or empty gets the stock text, so the reason is not
                // blank.
                return dig_failed(got.detail && !got.detail->empty() ? *got.detail : std::string("dig rejected"));
            }
            else if constexpr (std::is_same_v<T, MapActionReload>)
            {
                return dig_failed("dig forced a frame reload");
            }
            else if constexpr (std::is_same_v<T, MapActionDeferred>)
            {
                // The game's own message wins; without one, a cooldown of 30 reads "dig deferred
                // for 30s". The wait reaches the caller only inside this text, as `secs` is filled
                // for a completed dig alone.
                return dig_failed(
                    got.message.empty() ? fmt::format("dig deferred for {}s", got.cooldown) : got.message);
            }
            else if constexpr (std::is_same_v<T, MapActionUnrecognized>)
            {
                return dig_failed(got.reason);
            }
            else
            {
                return dig_failed(got.text);
            }
        },
        outcome);
}

} // namespace rozuz_ovezoz::action_queue::executors::gathering

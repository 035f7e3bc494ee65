/*
 * Turns workshop and dwarf shop pages into updates of the craft record and wake-ups for the craft
 * driver. A workshop body first sets the room and is then parsed: a recipe list goes to the
 * recorder, while a resource form is stored and, like an empty rack, leads to the shared
 * follow-up. Two other readers use the same parser, one to feed the inventory stock and one to
 * keep a form for the next craft. The readiness check joins the stored room with the current page
 * kind.
 */
#include "rozuz_ovezoz/plugins/craft/pages.hpp"

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/plugins/craft/records/slots.hpp"
#include "rozuz_ovezoz/plugins/craft/records/stores.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "ruzad_ived/plugins/craft/craft.hpp"
#include "ruzad_ived/plugins/craft/page/craft.hpp"

namespace rozuz_ovezoz::plugins::craft
{

namespace
{

namespace rc = ruzad_ived::plugins::craft;
namespace page_craft = ruzad_ived::plugins::craft::page::craft;
using nlohmann::json;

constexpr std::string_view FRES = "id=\"FRES\"";

std::string room_debug(const std::optional<std::uint32_t>& room)
{
    return room ? fmt::format("Some({})", *room) : std::string("None");
}

// Stores the room and emits the event only when it differs from the stored one. A page that names
// no room counts as a change too: after room 3 it clears the slot and sends null. The write lock
// is a temporary that ends with its statement, before the event goes out.
void track_room(const CraftPorts& ports, const std::optional<std::uint32_t>& room)
{
    if (read_craft_room_slot(*ports.craft) == room)
    {
        return;
    }
    common::log::debug(LOG_TARGET, "craft: room type {}", room_debug(room));
    *locks::write_named(ports.craft->room, CRAFT_ROOM_SLOT) = room;
    rozuz_ovezoz::events::event_sink::emit_event_owned(*ports.sink, ROOM_EVENT, room ? json(*room) : json(nullptr));
}

} // namespace

std::optional<std::uint32_t> read_craft_room_slot(const CraftRecord& craft)
{
    return *locks::read_named(craft.room, CRAFT_ROOM_SLOT);
}

void on_craft_page(const CraftPorts& ports, std::string_view body)
{
    const auto room = rc::craft_building_by_code(body);
    // The room is tracked before parsing, so a page the parser rejects still updates or clears it.
    track_room(ports, room);
    auto read = page_craft::parse_craft_page(body);
    if (!read)
    {
        common::log::debug(LOG_TARGET, "craft: page parse skipped ({})", read.error().text());
        return;
    }
    if (const auto* form = std::get_if<page_craft::FresForm>(&*read))
    {
        // A mismatch is only logged: the form is stored all the same, and the room slot keeps what
        // the header gave.
        if (room && *room != form->rtype)
        {
            common::log::warn(
                LOG_TARGET,
                "craft: the room header reads as rtype {} but the form says {} — the room table needs a look",
                *room,
                form->rtype);
        }
        slots::store_craft_page_slot(ports.craft->page_slot, *form);
        after_craft_page(ports);
        return;
    }
    // A recipe list teaches the recorder and stops here, without waking the driver.
    if (const auto* recipes = std::get_if<page_craft::Recipes>(&*read))
    {
        rc::learn_workshop_recipes(*locks::lock_named(ports.craft->recorder, CRAFT_RECORDER_SLOT), recipes->rows);
        return;
    }
    // No new form is stored on this path, so the page slot keeps the previous one.
    after_craft_page(ports);
}

// The wake-up goes last, so the recorder and the pending start are dealt with before the driver
// can react to this page. The send result is ignored.
void after_craft_page(const CraftPorts& ports)
{
    rc::workshop_page_seen(*locks::lock_named(ports.craft->recorder, CRAFT_RECORDER_SLOT));
    dispatch_pending_craft_start(*ports.craft);
    (void)rozuz_ovezoz::events::event_sender::try_send_event(ports.craft->events.sender, json(PAGE_SEEN));
}

void on_dwarf_shop_page(const CraftPorts& ports, std::string_view body)
{
    // A page that fails to parse leaves the stored codes and time left as they were and wakes
    // nobody.
    auto page = rc::read_dwarf_shop_page(body);
    if (!page)
    {
        common::log::debug(LOG_TARGET, "dwarf: page parse skipped ({})", page.error().text());
        return;
    }
    slots::replace_dwarf_shop_state(ports.craft->dwarf_shop, std::move(page->actions), page->time_left);
    (void)rozuz_ovezoz::events::event_sender::try_send_event(ports.craft->events.sender, json(PAGE_SEEN));
}

void on_workshop_resource_page(
    inventory::InventoryRecord& inventory,
    rozuz_ovezoz::events::event_sink::EventSink& sink,
    std::string_view body)
{
    // A plain text search spares pages without the form a full parse.
    if (body.size() < FRES.size() || body.find(FRES) == std::string_view::npos)
    {
        return;
    }
    auto read = page_craft::parse_craft_page(body);
    if (!read)
    {
        return;
    }
    std::uint32_t code = 0;
    std::vector<inventory::ResourceRow> rows;
    if (const auto* form = std::get_if<page_craft::FresForm>(&*read))
    {
        code = form->rtype;
        for (const auto& resource : form->resources)
        {
            rows.push_back(inventory::ResourceRow{.id = resource.id, .name = resource.name, .qty = resource.amount});
        }
    }
    else if (std::holds_alternative<page_craft::OutOfStock>(*read))
    {
        // An empty rack carries no room type of its own, so the header must supply it; without one
        // the stock stays untouched.
        const auto room = rc::craft_building_by_code(body);
        if (!room)
        {
            return;
        }
        code = *room;
    }
    else
    {
        return;
    }
    // For an empty rack the rows are empty here, so the room's stock is updated with an empty
    // list.
    inventory::update_workshop_stock(inventory, sink, code, rows, proxy_state::request_window::unix_now_ms());
}

// A body with the form marker can still give nullopt, when it fails to parse or reads as a recipe
// list. Nothing here wakes the driver.
std::optional<bool> keep_landed_resource_form(CraftRecord& craft, std::string_view body)
{
    if (body.size() < FRES.size() || body.find(FRES) == std::string_view::npos)
    {
        return std::nullopt;
    }
    auto read = page_craft::parse_craft_page(body);
    if (!read)
    {
        return std::nullopt;
    }
    if (const auto* form = std::get_if<page_craft::FresForm>(&*read))
    {
        // A form without resources is not stored, so it cannot replace an earlier usable one.
        if (form->resources.empty())
        {
            return false;
        }
        slots::store_craft_page_slot(craft.page_slot, *form);
        return true;
    }
    if (std::holds_alternative<page_craft::OutOfStock>(*read))
    {
        return false;
    }
    return std::nullopt;
}

// The page kind decides first, since the room slot outlives the visit: with room 3 stored, a dwarf
// shop page still gives room 0, and an unrelated page gives NotAtCraft.
CraftReadiness craft_page_readiness(
    const std::optional<ruzad_ived::page::PageKind>& current_page,
    const CraftRecord& craft)
{
    using Variant = ruzad_ived::page::PageKind::Variant;
    const auto room = read_craft_room_slot(craft);
    if (!current_page)
    {
        return {};
    }
    if (current_page->variant == Variant::DwarfShop)
    {
        return CraftReadiness{.place = CraftPlace::DwarfShop, .room = 0};
    }
    if (current_page->variant == Variant::Craft)
    {
        return room ? CraftReadiness{.place = CraftPlace::WorkshopWithRoom, .room = *room}
                    : CraftReadiness{.place = CraftPlace::WorkshopNoRoom, .room = 0};
    }
    return {};
}

} // namespace rozuz_ovezoz::plugins::craft

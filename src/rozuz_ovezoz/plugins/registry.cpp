/*
 * Fills the callback lists of a ParserRegistry and runs them for each loaded page. The named
 * register functions only choose a slot or page kind and pass the callback on to the three general
 * ones. offer_page compares the new page with the previous one, takes copies through matching and
 * page_callbacks, and calls them in order. Every list has its own mutex, held just long enough to
 * append or copy.
 */
#include "rozuz_ovezoz/plugins/registry.hpp"

#include <utility>

namespace rozuz_ovezoz::plugins::registry
{

namespace
{

using Variant = PageKind::Variant;

// Copies the matching callbacks in registration order and releases the lock on return. A callback
// may therefore register another one without blocking on this list; the addition is seen from the
// next copy on.
template <class F>
std::vector<F> matching(locks::Mutex<std::vector<KindEntry<F>>>& list, std::string_view lock, Variant kind)
{
    std::vector<F> found;
    auto entries = locks::lock_named(list, lock);
    for (const auto& entry : *entries)
    {
        if (entry.kind == kind)
        {
            found.push_back(entry.callback);
        }
    }
    return found;
}

} // namespace

std::optional<Slot> slot_for(Variant kind)
{
    switch (kind)
    {
        case Variant::Login:
            return Slot::login;
        case Variant::Battle:
            return Slot::battle;
        case Variant::Inventory:
            return Slot::inventory;
        case Variant::Map:
            return Slot::map;
        case Variant::Info:
            return Slot::info;
        case Variant::Mine:
            return Slot::mine;
        case Variant::Treasury:
            return Slot::treasury;
        case Variant::Craft:
            return Slot::craft;
        case Variant::DwarfShop:
            return Slot::dwarfshop;
        case Variant::City:
            return Slot::city;
        case Variant::Arena:
            return Slot::arena;
        case Variant::Fort:
            return Slot::fort;
        case Variant::Labyrinth:
            return Slot::labyrinth;
        // A kind without a case gets no slot callbacks, but its entered and left callbacks still
        // run.
        default:
            return std::nullopt;
    }
}

void register_page_callback(ParserRegistry& registry, Slot slot, PageCallback callback)
{
    // The enum value indexes both arrays, so Slot, pages and PAGE_SLOT_LOCKS must keep the same
    // order: login is 0 and labyrinth 12.
    const auto index = static_cast<std::size_t>(slot);
    // The temporary guard lives to the end of the statement, so the append happens under the lock.
    locks::lock_named(registry.pages[index], PAGE_SLOT_LOCKS[index])->push_back(std::move(callback));
}

void register_entered_callback(ParserRegistry& registry, Variant kind, PageCallback callback)
{
    locks::lock_named(registry.entered, ENTERED_LOCK)->push_back({kind, std::move(callback)});
}

void register_left_callback(ParserRegistry& registry, Variant kind, LeftCallback callback)
{
    // Here `kind` is the page being left, while the callback later receives the page that replaces
    // it.
    locks::lock_named(registry.left, LEFT_LOCK)->push_back({kind, std::move(callback)});
}

void register_login_parser(ParserRegistry& registry, PageCallback callback)
{
    register_page_callback(registry, Slot::login, std::move(callback));
}

void register_battle_parser(ParserRegistry& registry, PageCallback callback)
{
    register_page_callback(registry, Slot::battle, std::move(callback));
}

void register_inventory_page_callback(ParserRegistry& registry, PageCallback callback)
{
    register_page_callback(registry, Slot::inventory, std::move(callback));
}

void register_map_parser(ParserRegistry& registry, PageCallback callback)
{
    register_page_callback(registry, Slot::map, std::move(callback));
}

void register_info_page_callback(ParserRegistry& registry, PageCallback callback)
{
    register_page_callback(registry, Slot::info, std::move(callback));
}

void register_mine_page_callback(ParserRegistry& registry, PageCallback callback)
{
    register_page_callback(registry, Slot::mine, std::move(callback));
}

void register_craft_page_callback(ParserRegistry& registry, PageCallback callback)
{
    register_page_callback(registry, Slot::craft, std::move(callback));
}

void register_inventory_entered_callback(ParserRegistry& registry, PageCallback callback)
{
    // Runs only when the inventory is entered from another kind of page;
    // register_inventory_page_callback serves every inventory page.
    register_entered_callback(registry, Variant::Inventory, std::move(callback));
}

std::vector<PageCallback> page_callbacks(ParserRegistry& registry, Slot slot)
{
    const auto index = static_cast<std::size_t>(slot);
    // The copy is made before the temporary guard is destroyed, so the caller gets a list it can
    // walk without the lock.
    return *locks::lock_named(registry.pages[index], PAGE_SLOT_LOCKS[index]);
}

void offer_page(
    ParserRegistry& registry,
    const std::optional<PageKind>& previous,
    const PageKind& kind,
    std::string_view body)
{
    // From Map to Battle runs Map's left, Battle's entered and Battle's slot callbacks; from Map
    // to Map runs the slot's alone. With no previous page nothing is left, but the entered
    // callbacks still run.
    if (!previous || previous->variant != kind.variant)
    {
        if (previous)
        {
            for (const LeftCallback& left : matching(registry.left, LEFT_LOCK, previous->variant))
            {
                left(kind);
            }
        }
        for (const PageCallback& entered : matching(registry.entered, ENTERED_LOCK, kind.variant))
        {
            entered(body);
        }
    }
    // Runs on every page, changed or not. An exception from any callback leaves offer_page and
    // skips the callbacks after it.
    if (auto slot = slot_for(kind.variant))
    {
        for (const PageCallback& callback : page_callbacks(registry, *slot))
        {
            callback(body);
        }
    }
}

} // namespace rozuz_ovezoz::plugins::registry

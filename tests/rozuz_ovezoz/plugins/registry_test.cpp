/*
 * Checks which callbacks a page sets off in the plugin registry, and in what order. The fixture
 * fills one registry with page, entered and left callbacks, and they write tagged lines into one
 * list shared by the whole namespace. `offer` empties that list, hands the registry a previous and
 * a current page kind, and returns what was written, so comparing vectors checks the choice of
 * callbacks and their order at once. The last test needs no registry and checks the mapping from
 * page kinds to slots.
 */
#include "rozuz_ovezoz/plugins/registry.hpp"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace registry_test
{

namespace
{

namespace reg = rozuz_ovezoz::plugins::registry;
using ruzad_ived::page::InventoryKind;
using ruzad_ived::page::InventoryView;
using ruzad_ived::page::PageKind;
using Variant = PageKind::Variant;

// The callbacks record into one shared list.
std::mutex calls_mutex;
// Kept at namespace level because the callbacks are plain functions, which have no object to write
// into. It outlives a single test, so it has to be emptied before use.
std::vector<std::string> calls;

void record(std::string what)
{
    std::lock_guard lock(calls_mutex);
    calls.push_back(std::move(what));
}

// The number makes two instances distinct functions with distinct tags, so `page2` and `page3` can
// be told apart in the list.
template <int N>
void page_callback(std::string_view body)
{
    record("page" + std::to_string(N) + ":" + std::string(body));
}

template <int N>
void entered_callback(std::string_view)
{
    record("entered" + std::to_string(N));
}

// The argument is the kind being entered, not the one left, so leaving the map for the inventory
// reads `left1->Inventory`.
template <int N>
void left_callback(const PageKind& next)
{
    record("left" + std::to_string(N) + "->" + std::string(ruzad_ived::page::variant_name(next.variant)));
}

class RegistryTest : public ::testing::Test
{
protected:
    // The order here is what the tests expect back: inventory pages go to 2 and then 3, inventory
    // entries to 1 and then 2. Map has no entered callback and Shop no page callback, which the
    // expected lists rely on.
    RegistryTest()
    {
        calls.clear();
        reg::register_map_parser(registry, page_callback<1>);
        reg::register_inventory_page_callback(registry, page_callback<2>);
        reg::register_inventory_entered_callback(registry, entered_callback<1>);
        reg::register_left_callback(registry, Variant::Map, left_callback<1>);
        reg::register_entered_callback(registry, Variant::Shop, entered_callback<3>);
        reg::register_inventory_entered_callback(registry, entered_callback<2>);
        reg::register_inventory_page_callback(registry, page_callback<3>);
        reg::register_left_callback(registry, Variant::Inventory, left_callback<2>);
    }

    std::vector<std::string> offer(std::optional<PageKind> previous, PageKind kind)
    {
        // Some tests offer twice, and the second result must not include lines from the first.
        calls.clear();
        reg::offer_page(registry, previous, kind, "body");
        return calls;
    }

    reg::ParserRegistry registry;
};

TEST_F(RegistryTest, a_change_of_kind_runs_left_then_entered_then_the_slot_in_registration_order)
{
    const PageKind wearables =
        PageKind::inventory(InventoryView{.kind = InventoryKind::Wearables, .category = std::nullopt});
    EXPECT_EQ(
        offer(PageKind(Variant::Map), wearables),
        (std::vector<std::string>{"left1->Inventory", "entered1", "entered2", "page2:body", "page3:body"}));
}

TEST_F(RegistryTest, another_inventory_view_is_no_change_of_kind)
{
    const PageKind wearables =
        PageKind::inventory(InventoryView{.kind = InventoryKind::Wearables, .category = std::nullopt});
    const PageKind special =
        PageKind::inventory(InventoryView{.kind = InventoryKind::Special, .category = std::nullopt});
    // The two views differ in their inventory kind but share the Inventory variant, so no left or
    // entered line appears and the page callbacks still run.
    EXPECT_EQ(offer(wearables, special), (std::vector<std::string>{"page2:body", "page3:body"}));
}

TEST_F(RegistryTest, a_kind_without_a_slot_runs_only_the_change_callbacks)
{
    const PageKind wearables =
        PageKind::inventory(InventoryView{.kind = InventoryKind::Wearables, .category = std::nullopt});
    EXPECT_EQ(offer(wearables, PageKind(Variant::Shop)), (std::vector<std::string>{"left2->Shop", "entered3"}));
    // Shop to Shop is no change, and Shop has no page slot, so nothing runs at all.
    EXPECT_EQ(offer(PageKind(Variant::Shop), PageKind(Variant::Shop)), std::vector<std::string>{});
}

TEST_F(RegistryTest, the_first_page_runs_its_entered_callbacks_and_no_left_ones)
{
    // Having no previous page counts as entering. The list is still short here because no entered
    // callback was registered for Map.
    EXPECT_EQ(offer(std::nullopt, PageKind(Variant::Map)), (std::vector<std::string>{"page1:body"}));
    EXPECT_EQ(
        offer(std::nullopt, PageKind::inventory({})),
        (std::vector<std::string>{"entered1", "entered2", "page2:body", "page3:body"}));
}

TEST(Registry, each_of_the_thirteen_page_slots_serves_its_own_kind)
{
    const std::pair<Variant, reg::Slot> served[] = {
        {Variant::Login, reg::Slot::login},
        {Variant::Battle, reg::Slot::battle},
        {Variant::Inventory, reg::Slot::inventory},
        {Variant::Map, reg::Slot::map},
        {Variant::Info, reg::Slot::info},
        {Variant::Mine, reg::Slot::mine},
        {Variant::Treasury, reg::Slot::treasury},
        {Variant::Craft, reg::Slot::craft},
        {Variant::DwarfShop, reg::Slot::dwarfshop},
        {Variant::City, reg::Slot::city},
        {Variant::Arena, reg::Slot::arena},
        {Variant::Fort, reg::Slot::fort},
        {Variant::Labyrinth, reg::Slot::labyrinth},
    };
    std::size_t with_slot = 0;
    // Walks the numbers from 0 up to the count and casts them to the enum, so the enum's values
    // must run without gaps from 0.
    for (std::size_t v = 0; v < ruzad_ived::page::PAGE_KIND_COUNT; ++v)
    {
        const auto variant = static_cast<Variant>(v);
        if (reg::slot_for(variant))
        {
            ++with_slot;
        }
    }
    // The count and the loop below work together: thirteen kinds have a slot and the thirteen
    // listed ones have the right slot, so no unlisted kind can have one.
    EXPECT_EQ(with_slot, std::size(served)) << "the other 16 kinds have no slot";
    for (const auto& [variant, slot] : served)
    {
        EXPECT_EQ(reg::slot_for(variant), slot) << ruzad_ived::page::variant_name(variant);
    }
}

} // namespace

} // namespace registry_test

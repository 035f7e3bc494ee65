/*
 * Checks how weight readings, resource stock and parsed inventory pages are stored in an inventory
 * record and announced as events. The update functions take the record and a sink; a test then
 * reads the slot back and looks at what the sink collected, because storing and announcing are
 * separate results. GoogleTest builds a new fixture for each test, so every slot starts empty.
 * Within a test the events add up, so the order of calls matters and the expected counts are
 * running totals.
 */
#include "rozuz_ovezoz/plugins/inventory/inventory.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/recording_sink.hpp"

namespace inventory_inventory_test
{

namespace
{

namespace inv = rozuz_ovezoz::plugins::inventory;

class InventorySlots : public ::testing::Test
{
protected:
    // Payloads are compared as dumped text, so the member order and the number format (60 becomes
    // 60.0) are part of what the tests pin.
    std::vector<std::string> weight_events() const
    {
        std::vector<std::string> out;
        for (const auto& event : sink.events())
        {
            if (event.name == "inventory:weight")
            {
                out.push_back(event.payload.dump());
            }
        }
        return out;
    }

    inv::InventoryRecord record;
    test_support::RecordingSink sink;
};

TEST_F(InventorySlots, the_first_reading_announces_and_the_same_one_again_does_not)
{
    inv::update_inventory_weight(record, sink, 60, 100, 1000);
    // Only the time differs from the first reading. The time is left out of the comparison that
    // decides on an event, yet the slot still takes it.
    inv::update_inventory_weight(record, sink, 60, 100, 2000);
    EXPECT_EQ(
        weight_events(),
        (std::vector<std::string>{R"({"current":60.0,"estimated":false,"max":100.0,"observed_at":1000})"}));
    EXPECT_EQ(inv::read_weight_slot(record)->observed_at, 2000u) << "stored although not announced";
    inv::update_inventory_weight(record, sink, 61, 100, 3000);
    EXPECT_EQ(weight_events().size(), 2u);
}

TEST_F(InventorySlots, a_nan_always_differs_and_is_written_as_null)
{
    // NaN compares unequal even to itself, so the second identical reading counts as a change.
    // JSON has no NaN, hence the null in the text.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    inv::update_inventory_weight(record, sink, nan, 100, 1);
    inv::update_inventory_weight(record, sink, nan, 100, 2);
    ASSERT_EQ(weight_events().size(), 2u);
    EXPECT_EQ(weight_events()[0], R"({"current":null,"estimated":false,"max":100.0,"observed_at":1})");
}

TEST_F(InventorySlots, an_added_weight_turns_a_known_reading_into_an_estimate_announced_on_change)
{
    inv::add_estimated_weight(record, sink, 4.0);
    EXPECT_FALSE(inv::read_weight_slot(record)) << "nothing is known to add to";
    EXPECT_TRUE(weight_events().empty());

    // Trace: 60 is announced, 0.0 is ignored, 4.0 gives 64, the missing increment is ignored
    // because 64 is already an estimate, and 1.0 gives 65. Estimates keep observed_at at 1000, the
    // time of the last real reading.
    inv::update_inventory_weight(record, sink, 60, 100, 1000);
    inv::add_estimated_weight(record, sink, 0.0);
    inv::add_estimated_weight(record, sink, 4.0);
    inv::add_estimated_weight(record, sink, std::nullopt);
    inv::add_estimated_weight(record, sink, 1.0);
    EXPECT_EQ(
        weight_events(),
        (std::vector<std::string>{
            R"({"current":60.0,"estimated":false,"max":100.0,"observed_at":1000})",
            R"({"current":64.0,"estimated":true,"max":100.0,"observed_at":1000})",
            R"({"current":65.0,"estimated":true,"max":100.0,"observed_at":1000})"}))
        << "a zero does nothing; a missing increment on an estimate changes nothing";

    // The number stays 65, but the estimated flag drops, which makes event four. The missing
    // increment then raises the flag again without touching the number, which makes event five.
    inv::update_inventory_weight(record, sink, 65, 100, 2000);
    inv::add_estimated_weight(record, sink, std::nullopt);
    ASSERT_EQ(weight_events().size(), 5u);
    EXPECT_EQ(weight_events().back(), R"({"current":65.0,"estimated":true,"max":100.0,"observed_at":2000})")
        << "an exact reading becomes an estimate without an increment";
}

TEST(WeightToJson, writes_null_for_no_reading_and_keeps_the_member_order)
{
    EXPECT_EQ(inv::weight_to_json(std::nullopt).dump(), "null");
    EXPECT_EQ(
        inv::weight_to_json(inv::WeightReading{.current = 1.5, .max = 300, .observed_at = 7, .estimated = true}).dump(),
        R"({"current":1.5,"max":300.0,"observed_at":7,"estimated":true})");
}

TEST_F(InventorySlots, a_full_scan_replaces_the_rows_sorted_by_id_in_units)
{
    // The rows go in with id 9 first and come out with id 3 first. Quantities are stored in
    // thousandths, so 1500 is written as 1.5.
    inv::write_resource_stock_slot(
        record,
        sink,
        {{.id = 9, .name = "Б", .qty = 1500}, {.id = 3, .name = "А", .qty = 3000}},
        42);
    const auto snapshot = inv::read_resource_stock_slot(record);
    EXPECT_EQ(snapshot.scanned_at, 42u);
    EXPECT_EQ(
        inv::resource_stock_to_json(snapshot).dump(),
        R"({"rows":[{"id":3,"name":"А","qty":3.0},{"id":9,"name":"Б","qty":1.5}],"scanned_at":42,"observed_at":42})");
    ASSERT_FALSE(sink.events().empty());
    EXPECT_EQ(sink.events().back().name, "inventory:resources");
}

TEST_F(InventorySlots, a_page_keeps_its_copy_and_reports_its_vitals_or_null)
{
    ruzad_ived::plugins::inventory::page::inventory_page::InventoryPage page;
    inv::on_inventory_page(record, sink, page);
    // The single event here is the vitals one, sent with null when the page has none.
    ASSERT_EQ(sink.events().size(), 1u) << "no mass on the page, no weight event";
    EXPECT_EQ(sink.events()[0].payload.dump(), R"({"hpmp":null})");
    page.weight = ruzad_ived::plugins::inventory::page::inventory::InventoryWeight{12, 300};
    page.vitals = ruzad_ived::page::vitals::PageVitals{.hp = 1, .hp_max = 2, .mp = 3, .mp_max = 4};
    inv::on_inventory_page(record, sink, page);
    EXPECT_EQ(weight_events().size(), 1u);
    EXPECT_EQ(sink.events().back().payload["hpmp"]["hp_max"], 2);
    EXPECT_EQ(*rozuz_ovezoz::locks::read_named(record.page, "test"), page);
}

} // namespace

} // namespace inventory_inventory_test

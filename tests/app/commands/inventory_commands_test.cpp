// The inventory commands through the real dispatcher: the mass and the
// resources as read, and the refusals of the re-measure and the recount,
// each leaving the queue untouched.
#include <chrono>

#include <gtest/gtest.h>

#include "app/commands/dispatch_fixture.hpp"
#include "app/commands/inventory.hpp"
#include "rozuz_ovezoz/plugins/inventory/inventory.hpp"

namespace inventory_commands_test
{

namespace
{

using dispatch_fixture::EngineFixture;
namespace inv = rozuz_ovezoz::plugins::inventory;
using namespace std::chrono_literals;

// Adds nothing to the base; the name only groups these tests.
class InventoryCommands : public EngineFixture
{};

TEST_F(InventoryCommands, get_inventory_weight_answers_null_then_the_reading)
{
    EXPECT_EQ(call("get_inventory_weight"), "ok: null");
    // The whole number 300 is answered as 300.0, since both masses are written as fractions.
    inv::update_inventory_weight(*context().inventory, *sink, 61.5, 300, 7);
    EXPECT_EQ(call("get_inventory_weight"), R"(ok: {"current":61.5,"max":300.0,"observed_at":7,"estimated":false})");
}

TEST_F(InventoryCommands, a_refresh_is_refused_while_one_runs_and_within_five_seconds_of_the_last)
{
    auto& record = *context().inventory;
    // Holding the permit plays a refresh that is still running.
    ASSERT_TRUE(record.refresh_permit.try_take());
    EXPECT_EQ(call("refresh_inventory_weight"), "error: Масса уже обновляется.");
    EXPECT_FALSE(rozuz_ovezoz::locks::lock_named(record.last_refresh, "test")->has_value())
        << "a refusal for a running refresh leaves the window";
    // Given back so that the next refusal can only come from the time window: the last refresh is
    // set 3 seconds ago, inside the 5 seconds that must pass.
    record.refresh_permit.release();

    *rozuz_ovezoz::locks::lock_named(record.last_refresh, "test") = rt::Clock::now() - 3s;
    EXPECT_EQ(call("refresh_inventory_weight"), "error: Слишком часто — подождите несколько секунд.");
    EXPECT_FALSE(record.refresh_permit.taken()) << "the permit is given back";
}

TEST_F(InventoryCommands, resources_read_as_stored_and_a_scan_on_a_closed_queue_gives_the_permit_back)
{
    auto& record = *context().inventory;
    // Thousandths keep their fraction; whole amounts still read as numbers with one.
    inv::write_resource_stock_slot(
        record,
        *sink,
        {{.id = 9, .name = "Б", .qty = 3000}, {.id = 4, .name = "А", .qty = 2500}},
        11);
    // Amounts are stored in thousandths, so 2500 reads as 2.5 and 3000 as 3.0. The rows were
    // written as 9, 4 and come back as 4, 9, an order that both the ids and the names would give.
    EXPECT_EQ(
        call("get_inventory_resources"),
        R"(ok: {"rows":[{"id":4,"name":"А","qty":2.5},{"id":9,"name":"Б","qty":3.0}],"scanned_at":11,"observed_at":11})");

    // The scan gets as far as queueing its action and fails there. A permit kept after that would
    // make each later scan look like a second one running.
    const auto refused = call("scan_inventory_resources");
    EXPECT_TRUE(refused.starts_with("error: kb-scan: failed to enqueue action: ")) << refused;
    EXPECT_FALSE(record.scan_permit.taken());
}

TEST_F(InventoryCommands, equip_complect_needs_a_text_name)
{
    // The number 5 is not turned into a text; the argument is refused by its type.
    EXPECT_TRUE(
        call("equip_complect", {{"name", 5}}).starts_with("error: invalid args `name` for command `equip_complect`"));
}

} // namespace

} // namespace inventory_commands_test

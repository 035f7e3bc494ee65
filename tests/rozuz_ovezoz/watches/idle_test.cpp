/*
 * Checks when the character counts as idle, when automation counts as busy, when the inventory is
 * ready, and what a blocked command answers and logs. Each fixture test gets its own engine,
 * writes driver and page states into the slots of its context, and calls the idle functions on
 * that same context. The table tests go through publish(), which sets all the slots it covers for
 * each case. The log tests start a capture before the calls and compare only the lines of the
 * engine's own target.
 */
#include "rozuz_ovezoz/watches/idle.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "rozuz_ovezoz/engine/ports_idle.hpp"
#include "rozuz_ovezoz/plugins/battle/records/battle.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"

namespace idle_test
{

namespace
{

namespace engine = rozuz_ovezoz::engine;
namespace idle = rozuz_ovezoz::watches::idle;
namespace ds = rozuz_ovezoz::stores::driver_states;
namespace ps = rozuz_ovezoz::proxy_state;
using rozuz_ovezoz::locks::lock_named;
using rozuz_ovezoz::locks::write_named;
using ruzad_ived::page::PageKind;
using Variant = PageKind::Variant;

// What the drivers and the page hook have published.
struct Published
{
    // The defaults describe a world where nothing holds the character, so a case names only what
    // differs. Designated initialisers must follow the order of these members, so reordering them
    // breaks the tables below.
    std::optional<PageKind> page = std::nullopt;
    ruzad_ived::plugins::battle::BattlePhase battle = ruzad_ived::plugins::battle::phase::Idle{};
    std::optional<ruzad_ived::plugins::craft::state::CraftRunPhase> craft = std::nullopt;
    std::optional<ds::FishingStatus> fishing = std::nullopt;
    ds::MineState mine = ds::MineState::Idle;
    ruzad_ived::plugins::movement::driver::state::MovementState movement =
        ruzad_ived::plugins::movement::driver::state::phase::Idle{};
    std::uint64_t in_flight = 0;
};

// The test framework builds a new fixture for each test, so a captcha or cooldown set in one test
// does not reach the next.
class IdleTest : public ::testing::Test
{
protected:
    // Writes every slot on each call, including the empty ones, so a case leaves nothing behind
    // for the next: a craft phase from one row is reset to nullopt by a row that names none. Each
    // lock handle is a temporary that ends with its statement, so no two slots are held together.
    void publish(const Published& p)
    {
        auto& ctx = built.context;
        *lock_named(ctx.proxy_state->current_page, ps::slot::CURRENT_PAGE) = p.page;
        // Only the phase is replaced here; the rest of the battle state stays as it was, unlike
        // the slots below, which are overwritten whole.
        write_named(ctx.battle->state, rozuz_ovezoz::plugins::battle::STATE_SLOT)->phase = p.battle;
        *write_named(ctx.craft->state, rozuz_ovezoz::plugins::craft::CRAFT_STATE_SLOT) =
            p.craft ? std::optional(ds::CraftStatePayload{.phase = *p.craft}) : std::nullopt;
        *write_named(ctx.fishing->state, rozuz_ovezoz::plugins::fishing::FISHING_STATE_SLOT) =
            p.fishing ? std::optional(ds::FishingStatePayload{*p.fishing}) : std::nullopt;
        *write_named(ctx.mine->state, rozuz_ovezoz::plugins::mines::record::MINE_STATE_SLOT) = p.mine;
        *write_named(ctx.movement->state, rozuz_ovezoz::plugins::movement::MOVEMENT_STATE_SLOT) = p.movement;
        ctx.proxy_state->requests_in_flight = p.in_flight;
    }

    // The order of these three members matters: the engine is built from the sandbox and the
    // tiles, so they must be initialised before it, and they are destroyed after it.
    test_support::Sandbox box;
    std::vector<std::byte> tiles = test_support::walkable_tiles();
    engine::Engine built = test_support::build_test_engine(box, tiles);
};

// The idle checks' own lines ("LEVEL target: text"): the engine's tasks run
// beside the test and may log while the capture is on.
std::vector<std::string> idle_lines(const common::log::ScopedCapture& capture)
{
    std::vector<std::string> lines;
    for (std::string& line : capture.lines())
    {
        // For "WARN rozuz_ovezoz::engine: go: blocked" the space is at 4 and the first ": " at 25,
        // which leaves the 20 characters of the target between them. The "::" inside the target
        // does not match, since no space follows it.
        const auto space = line.find(' ');
        const auto colon = line.find(": ");
        // Requiring the colon after the space keeps the unsigned subtraction from wrapping on a
        // line such as "x: y", where the colon is at 1 and the space at 2. The target must match
        // in full, so lines from longer or other targets are dropped.
        if (space != std::string::npos && colon != std::string::npos && colon > space &&
            std::string_view(line).substr(space + 1, colon - space - 1) == "rozuz_ovezoz::engine")
        {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

// One table row, shared by two tests. The name is printed when a check fails, and because the
// checks are EXPECT, the remaining rows still run.
struct IdleCase
{
    const char* name;
    Published published;
    bool idle;
};

// One holder is enough to make the character busy. The page and the battle driver count
// separately: a battle page blocks while the driver is idle, and a fighting driver blocks on the
// map page. The names of states can mislead: a retrying craft or a planned mine rests, but the
// mine's idle cooldown still holds the character.
TEST_F(IdleTest, the_character_is_idle_only_when_nothing_holds_it)
{
    const IdleCase cases[] = {
        {"no page yet and everything idle", {}, true},
        {"a battle page while the battle driver is idle", {.page = Variant::Battle}, false},
        {"the battle driver is fighting",
         {.page = Variant::Map, .battle = ruzad_ived::plugins::battle::phase::AwaitingRound{"v1"}},
         false},
        {"resting states of every driver",
         {.page = Variant::Map,
          .craft = ruzad_ived::plugins::craft::state::Retrying{},
          .fishing = ds::FishingStatus::too_tired,
          .mine = ds::MineState::Planned,
          .movement = ruzad_ived::plugins::movement::driver::state::phase::Arrived{}},
         true},
        {"fishing retrying", {.fishing = ds::FishingStatus::retrying}, true},
        {"craft processing", {.craft = ruzad_ived::plugins::craft::state::Processing{}}, false},
        {"craft finishing", {.craft = ruzad_ived::plugins::craft::state::Finishing{}}, false},
        {"fishing casting", {.fishing = ds::FishingStatus::casting}, false},
        {"mine digging", {.mine = ds::MineState::Digging}, false},
        {"mine in its idle cooldown", {.mine = ds::MineState::IdleCooldown}, false},
        {"movement stepping", {.movement = ruzad_ived::plugins::movement::driver::state::phase::Stepping{}}, false},
        {"movement paused off the map",
         {.movement = ruzad_ived::plugins::movement::driver::state::phase::PausedOffMap{}},
         true},
        {"one engine request in flight", {.in_flight = 1}, false},
    };
    for (const auto& c : cases)
    {
        publish(c.published);
        EXPECT_EQ(idle::is_character_idle(built.context), c.idle) << c.name;
    }
}

TEST_F(IdleTest, automation_is_busy_while_craft_fishing_or_the_mine_hold_the_character)
{
    // Built once, before anything is published, so it has to read the slots at each call; a port
    // that kept the state from this moment would fail the busy rows.
    const auto busy_port = engine::automation_busy(built.context);
    const IdleCase cases[] = {
        // `idle` here: whether the automation leaves the character free.
        {"nothing published", {}, true},
        {"a fight and a walk are not automation",
         {.battle = ruzad_ived::plugins::battle::phase::AwaitingRound{"v1"},
          .movement = ruzad_ived::plugins::movement::driver::state::phase::Stepping{}},
         true},
        {"craft applying", {.craft = ruzad_ived::plugins::craft::state::Applying{}}, false},
        {"craft idle", {.craft = ruzad_ived::plugins::craft::state::Idle{}}, true},
        {"fishing equipping", {.fishing = ds::FishingStatus::equipping}, false},
        {"fishing off", {.fishing = ds::FishingStatus::off}, true},
        {"mine planned", {.mine = ds::MineState::Planned}, true},
        {"mine digging", {.mine = ds::MineState::Digging}, false},
    };
    for (const auto& c : cases)
    {
        publish(c.published);
        // A narrower question than idleness: a fight or a walk keeps the character from being idle
        // but is not automation. The function and the port must agree on each row.
        EXPECT_EQ(idle::automation_is_busy(built.context), !c.idle) << c.name;
        EXPECT_EQ(busy_port(), !c.idle) << c.name;
    }
}

TEST_F(IdleTest, the_inventory_is_ready_when_the_page_carries_it_and_no_captcha_is_up)
{
    auto& ctx = built.context;
    // A fresh engine has no inventory flag set, so the answer starts as false. Setting the flag
    // turns it true, and the captcha then overrides the flag, which stays set.
    EXPECT_FALSE(idle::inventory_ready(*ctx.proxy_state, *ctx.modifiers));
    *lock_named(ctx.proxy_state->current_page_has_inventory, ps::slot::CURRENT_PAGE_HAS_INVENTORY) = true;
    EXPECT_TRUE(idle::inventory_ready(*ctx.proxy_state, *ctx.modifiers));
    lock_named(ctx.modifiers->state, rozuz_ovezoz::records::services::ACTIVE_MODIFIERS_SLOT)
        ->insert(ruzad_ived::page::Modifier::Captcha);
    EXPECT_FALSE(idle::inventory_ready(*ctx.proxy_state, *ctx.modifiers));
}

TEST_F(IdleTest, the_hard_block_text_logs_page_captcha_and_inventory)
{
    auto& ctx = built.context;
    // Must exist before the first call, since both calls are expected in the captured lines.
    common::log::ScopedCapture capture;
    EXPECT_EQ(idle::busy_text_battle(ctx, "timer run-now"), "сейчас нельзя — идёт бой или блокировка");
    *lock_named(ctx.proxy_state->current_page, ps::slot::CURRENT_PAGE) = PageKind(Variant::ResourceExchange);
    *lock_named(ctx.proxy_state->current_page_has_inventory, ps::slot::CURRENT_PAGE_HAS_INVENTORY) = true;
    lock_named(ctx.modifiers->state, rozuz_ovezoz::records::services::ACTIVE_MODIFIERS_SLOT)
        ->insert(ruzad_ived::page::Modifier::Captcha);
    // The player sees the same text whatever the cause; only the log line tells page, captcha and
    // inventory apart. The second argument becomes the prefix of that line.
    EXPECT_EQ(idle::busy_text_battle(ctx, "use item"), "сейчас нельзя — идёт бой или блокировка");
    EXPECT_EQ(
        idle_lines(capture),
        (std::vector<std::string>{
            "WARN rozuz_ovezoz::engine: timer run-now: blocked — hard block (page=none, captcha=false, has_inv=false)",
            "WARN rozuz_ovezoz::engine: use item: blocked — hard block (page=resource_exchange, captcha=true, "
            "has_inv=true)",
        }));
}

TEST_F(IdleTest, the_cooldown_text_logs_the_seconds_left_with_a_begun_second_counted_whole)
{
    auto& ctx = built.context;
    common::log::ScopedCapture capture;
    EXPECT_EQ(idle::busy_text_cooldown(ctx, "go"), "сейчас нельзя — идёт откат или перемещение");
    // The deadline is an absolute time in Unix milliseconds, so it is built from the current time.
    // With 1200 ms to go, the remainder rounds up to 2 s, and it stays 2 while between 1001 and
    // 2000 ms are left.
    const std::uint64_t now = ps::request_window::unix_now_ms();
    *write_named(ctx.movement->map_cooldown, rozuz_ovezoz::plugins::movement::MAP_COOLDOWN_SLOT) = {
        .deadline_ms = now + 1200,
        .active = true};
    *write_named(ctx.movement->state, rozuz_ovezoz::plugins::movement::MOVEMENT_STATE_SLOT) =
        ruzad_ived::plugins::movement::driver::state::phase::HaltedCooldown{};
    EXPECT_EQ(idle::busy_text_cooldown(ctx, "go"), "сейчас нельзя — идёт откат или перемещение");
    // The unit "s" follows the whole optional value, so an absent cooldown reads "Nones" and a
    // present one "Some(2)s". Comparing the full vector also fixes the order and rules out extra
    // engine lines.
    EXPECT_EQ(
        idle_lines(capture),
        (std::vector<std::string>{
            "WARN rozuz_ovezoz::engine: go: blocked — on cooldown / mid-walk (map_cooldown=Nones, movement_state=Idle)",
            "WARN rozuz_ovezoz::engine: go: blocked — on cooldown / mid-walk (map_cooldown=Some(2)s, "
            "movement_state=HaltedCooldown)",
        }));
}

// The names cannot be derived from the enumerators by one rule: DwarfShop and PostOffice are
// joined, while DealerHouse and CityHall take an underscore. The hard block log line prints the
// page in this style too, as in resource_exchange, so a changed spelling changes the logs.
TEST(PageKindLowerName, names_every_kind_in_lower_case)
{
    EXPECT_EQ(idle::page_kind_lower_name(Variant::Login), "login");
    EXPECT_EQ(idle::page_kind_lower_name(Variant::DwarfShop), "dwarfshop");
    EXPECT_EQ(idle::page_kind_lower_name(Variant::DealerHouse), "dealer_house");
    EXPECT_EQ(idle::page_kind_lower_name(Variant::PostOffice), "postoffice");
    EXPECT_EQ(idle::page_kind_lower_name(Variant::CityDef), "citydef");
    EXPECT_EQ(idle::page_kind_lower_name(Variant::SouvenirShop), "souvenir_shop");
    EXPECT_EQ(idle::page_kind_lower_name(Variant::CityHall), "city_hall");
    EXPECT_EQ(idle::page_kind_lower_name(Variant::Unknown), "unknown");
}

} // namespace

} // namespace idle_test

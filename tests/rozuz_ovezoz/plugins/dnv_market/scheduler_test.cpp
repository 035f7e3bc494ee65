// The DNV market scheduler: its timing as plain data, and the task staging a
// sweep on the deferred queue of a real engine and withdrawing it when the
// settings change.

#include "rozuz_ovezoz/plugins/dnv_market/scheduler.hpp"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/deferred.hpp"
#include "rozuz_ovezoz/action_queue/deferred_queue.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "rozuz_ovezoz/engine/ports_watches.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/plugins/dnv_market/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/dnv_market/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/dnv_market/schedule.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "support/test_server.hpp"

namespace scheduler_test
{

namespace
{

namespace dnv = rozuz_ovezoz::plugins::dnv_market;
namespace dnv_market_kinds = rozuz_ovezoz::plugins::dnv_market::kinds;
using nlohmann::json;
using namespace std::chrono_literals;

// Shared base instant for the plain schedule tests; they pass it in with offsets, so those tests
// never sleep.
const rt::Instant T0 = rt::Clock::now();

dnv::DnvMarketSettings active(std::uint32_t interval = 12, std::uint64_t spend = 100)
{
    return {.max_spend = spend, .interval_minutes = interval, .enabled = true};
}

// A deadline once armed is kept: re-arming on each message would give T0 + 4 s and T0 + 5 s here
// instead of T0 + 3 s.
TEST(DnvSchedule, the_first_active_message_arms_a_sweep_three_seconds_on)
{
    dnv::DnvSchedule schedule;
    EXPECT_EQ(schedule.due(), rt::never()) << "inactive at start";
    schedule.on_settings(T0, active());
    EXPECT_EQ(schedule.due(), T0 + 3s);
    schedule.on_settings(T0 + 1s, active());
    EXPECT_EQ(schedule.due(), T0 + 3s) << "the same settings again do not move the deadline";
    schedule.on_settings(T0 + 2s, active(30));
    EXPECT_EQ(schedule.due(), T0 + 3s) << "a new interval waits for the next sweep";
}

// The flag picks the delay, counted from the moment of the answer: true gives 60 s whatever the
// interval, false gives the full interval, 30 * 60 = 1800 s.
TEST(DnvSchedule, the_answer_of_a_sweep_sets_the_next_deadline)
{
    dnv::DnvSchedule schedule;
    schedule.on_settings(T0, active(30));
    schedule.on_sweep_done(T0 + 10s, true);
    EXPECT_EQ(schedule.due(), T0 + 10s + 60s);
    schedule.on_sweep_done(T0 + 100s, false);
    EXPECT_EQ(schedule.due(), T0 + 100s + 1800s);
}

TEST(DnvSchedule, a_cap_of_zero_or_disabled_never_arms_and_a_huge_interval_saturates)
{
    dnv::DnvSchedule schedule;
    schedule.on_settings(T0, active(12, 0));
    EXPECT_EQ(schedule.due(), rt::never());
    schedule.on_settings(T0, {.max_spend = 5, .interval_minutes = 12, .enabled = false});
    EXPECT_EQ(schedule.due(), rt::never());
    // The largest 32-bit value: in seconds it is 257,698,037,700, over 8000 years, more than a
    // 64-bit count of nanoseconds can hold. The sum therefore has to saturate.
    schedule.on_settings(T0, active(4'294'967'295));
    schedule.on_sweep_done(T0, false);
    EXPECT_GT(schedule.due(), T0 + 24h * 365 * 100) << "far away, not wrapped into the past";
    // Only one second of room is left and ten are added, so the result is clamped to the maximum.
    EXPECT_EQ(dnv::saturating_add(rt::Instant::max() - 1s, 10s), rt::Instant::max());
}

// The fields must sit in an object under "Config". A cap of -1 is refused rather than turned into
// a huge unsigned number, and the bare word is refused too.
TEST(DnvSchedule, the_settings_message_reads_only_its_own_shape)
{
    const auto read =
        dnv::read_settings_message(json::parse(R"({"Config":{"max_spend":7,"interval_minutes":5,"enabled":true}})"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->max_spend, 7u);
    EXPECT_EQ(read->interval_minutes, 5u);
    EXPECT_TRUE(read->enabled);
    EXPECT_FALSE(
        dnv::read_settings_message(json::parse(R"({"Config":{"max_spend":-1,"interval_minutes":5,"enabled":true}})")));
    EXPECT_FALSE(dnv::read_settings_message(json::parse(R"("Config")")));
}

class DnvScheduler : public ::testing::Test
{
protected:
    ~DnvScheduler() override
    {
        // The only sender goes first, closing the task's channel, then the runtime gets up to 10 s
        // to stop. Doing this in the destructor body keeps the engine and its sandbox alive until
        // the join returns.
        sender.reset();
        (void)built.context.runtime->stop_and_join(rt::Clock::now() + 10s);
    }

    // Must run before send(), which dereferences the sender made here. The task takes over the
    // receiver and its ports by move.
    void start()
    {
        // No inventory on screen: the drainer forwards nothing.
        *rozuz_ovezoz::locks::lock_named(
            built.context.proxy_state->current_page_has_inventory,
            rozuz_ovezoz::proxy_state::slot::CURRENT_PAGE_HAS_INVENTORY) = false;
        auto [tx, rx] = rt::unbounded_channel<json>();
        sender.emplace(std::move(tx));
        built.context.runtime->spawn(
            "dnv-test",
            [ports = rozuz_ovezoz::plugins::dnv_market::init_ports::dnv_market_scheduler_ports(built.context),
             rx = std::move(rx)]() mutable { dnv::run_dnv_market_scheduler(std::move(ports), std::move(rx)); });
    }

    void send(bool enabled, std::uint64_t spend)
    {
        ASSERT_TRUE(
            sender->send(json{{"Config", {{"max_spend", spend}, {"interval_minutes", 12}, {"enabled", enabled}}}}));
    }

    // The caps of the sweeps waiting in the deferred queue.
    std::vector<std::uint64_t> staged()
    {
        // The queue stays locked during the walk, so the task cannot change it midway; the caller
        // gets a plain copy. Actions of other kinds are skipped.
        std::vector<std::uint64_t> out;
        auto queue = rozuz_ovezoz::locks::lock_named(built.context.deferred->queue.queue, "test");
        for (const auto& entry : *queue)
        {
            if (const auto* bid = std::get_if<dnv_market_kinds::DnvMarketBid>(entry.action.get()))
            {
                out.push_back(bid->settings.max_spend);
            }
        }
        return out;
    }

    // Declaration order matters: the sandbox and the tiles must exist before the engine is built
    // from them, and they outlive it on destruction.
    test_support::Sandbox box;
    std::vector<std::byte> tiles = test_support::walkable_tiles();
    rozuz_ovezoz::engine::Engine built = test_support::build_test_engine(box, tiles);
    std::optional<rt::Sender<json>> sender;
};

TEST_F(DnvScheduler, a_staged_sweep_is_restaged_with_a_new_cap_and_withdrawn_when_disabled)
{
    start();
    send(true, 100);
    EXPECT_TRUE(staged().empty());
    ASSERT_TRUE(test_support::wait_for([&] { return !staged().empty(); }, 6s)) << "staged about 3 s after the message";
    EXPECT_EQ(staged(), std::vector<std::uint64_t>{100});
    send(true, 250);
    // Comparing the whole list also proves the old sweep is gone: {100, 250} would not pass.
    ASSERT_TRUE(test_support::wait_for([&] { return staged() == std::vector<std::uint64_t>{250}; }, 5s))
        << "the old sweep gives way to one with the new cap";
    // The cap stays at 250, so only the enabled flag can cause the withdrawal.
    send(false, 250);
    ASSERT_TRUE(test_support::wait_for([&] { return staged().empty(); }, 5s)) << "disabling withdraws it";
}

} // namespace

} // namespace scheduler_test

// The bliss driver: its decision over tables of phases, settings and inputs,
// and the driver task over fake ports (the staged drink, its reply, the
// notices, the once-only out-of-stock notice, the cooldown).

#include "rozuz_ovezoz/plugins/bliss/driver.hpp"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/plugins/bliss/actions/kinds.hpp"
#include "support/test_server.hpp"

namespace bliss_driver_test
{

namespace
{

namespace b = rozuz_ovezoz::plugins::bliss;
namespace aq = rozuz_ovezoz::action_queue;
namespace bliss_kinds = rozuz_ovezoz::plugins::bliss::kinds;
using b::BlissItem;
using b::PhaseKind;
using namespace std::chrono_literals;

// The first flag turns on the potion and the elixir, the second the stew, each side with its own
// threshold. The table below counts on the defaults of 84 and 50; other settings keep their
// BlissSettings defaults.
b::BlissSettings settings_with(bool enabled, bool stew, std::uint8_t threshold = 84, std::uint8_t stew_at = 50)
{
    b::BlissSettings out;
    out.enabled = enabled;
    out.pohlebka_enabled = stew;
    out.threshold = threshold;
    out.pohlebka_threshold = stew_at;
    return out;
}

// Ready, Off and Waiting are written without an item. Tests that go from drinking Eliksir to Ready
// compare with the default, so an item left over from the drink must not make the phases unequal.
b::BlissPhase phase(PhaseKind kind, BlissItem item = BlissItem::Zelye)
{
    return {.kind = kind, .item = item};
}

std::string describe(const b::BlissDecision& decision)
{
    std::string out = std::to_string(static_cast<int>(decision.phase.kind)) + "/" +
                      std::to_string(static_cast<int>(decision.phase.item));
    if (decision.command)
    {
        out += " command " + std::to_string(decision.command->index());
    }
    return out;
}

TEST(BlissDecide, tiredness_chooses_the_item_by_threshold_order_and_stock)
{
    auto eliksir_first = settings_with(true, false);
    eliksir_first.order = ruzad_ived::plugins::bliss::items::BlissOrder::EliksirFirst;
    auto hunting = settings_with(true, true);
    hunting.auto_hunt = true;

    struct Case
    {
        std::string name;
        b::BlissPhase from;
        b::BlissSettings settings;
        std::optional<std::uint8_t> tiredness;
        bool busy;
        b::BlissPhase to;
        std::optional<b::BlissCommand> command;
    };

    // Thresholds are inclusive: 83 does nothing, 84 drinks. With both on, 90 takes the potion, not
    // the stew, although it is past 50 as well. With the potion out of stock, 90 waits and does
    // not fall back to the stew, while 60 lies between 50 and 84 and drinks it. A reading during
    // Drinking changes nothing, so it cannot start a second drink beside the first.
    const std::vector<Case> cases = {
        {"below the threshold",
         phase(PhaseKind::Ready),
         settings_with(true, false),
         83,
         false,
         phase(PhaseKind::Ready),
         {}},
        {"at the threshold the potion",
         phase(PhaseKind::Ready),
         settings_with(true, false),
         84,
         false,
         phase(PhaseKind::Drinking, BlissItem::Zelye),
         b::command::Drink{BlissItem::Zelye}},
        {"elixir first",
         phase(PhaseKind::Ready),
         eliksir_first,
         84,
         false,
         phase(PhaseKind::Drinking, BlissItem::Eliksir),
         b::command::Drink{BlissItem::Eliksir}},
        {"the stew alone at its threshold",
         phase(PhaseKind::Ready),
         settings_with(false, true),
         50,
         false,
         phase(PhaseKind::Drinking, BlissItem::Pohlebka),
         b::command::Drink{BlissItem::Pohlebka}},
        {"the stew below its threshold",
         phase(PhaseKind::Ready),
         settings_with(false, true),
         49,
         false,
         phase(PhaseKind::Ready),
         {}},
        {"both on, high tiredness: never the stew",
         phase(PhaseKind::Ready),
         settings_with(true, true),
         90,
         false,
         phase(PhaseKind::Drinking, BlissItem::Zelye),
         b::command::Drink{BlissItem::Zelye}},
        {"a hunt blocks", phase(PhaseKind::Ready), hunting, 95, false, phase(PhaseKind::Ready), {}},
        {"an unknown tiredness",
         phase(PhaseKind::Waiting),
         settings_with(true, true),
         std::nullopt,
         false,
         phase(PhaseKind::Ready),
         {}},
        {"the movement driver on its way",
         phase(PhaseKind::Ready),
         settings_with(true, false),
         90,
         true,
         phase(PhaseKind::Waiting),
         {}},
        {"readings in flight are ignored",
         phase(PhaseKind::Drinking, BlissItem::Zelye),
         settings_with(true, false),
         99,
         false,
         phase(PhaseKind::Drinking, BlissItem::Zelye),
         {}},
        {"the blocked kind waits",
         phase(PhaseKind::OutOfStock, BlissItem::Zelye),
         settings_with(true, true),
         90,
         false,
         phase(PhaseKind::OutOfStock, BlissItem::Zelye),
         {}},
        {"the stew still goes below the bliss threshold",
         phase(PhaseKind::OutOfStock, BlissItem::Zelye),
         settings_with(true, true),
         60,
         false,
         phase(PhaseKind::Drinking, BlissItem::Pohlebka),
         b::command::Drink{BlissItem::Pohlebka}},
        {"both off", phase(PhaseKind::Ready), settings_with(false, false), 99, false, phase(PhaseKind::Off), {}},
    };
    for (const Case& c : cases)
    {
        const auto got = b::bliss_decide(c.from, c.settings, b::input::Tiredness{c.tiredness}, [&] { return c.busy; });
        EXPECT_EQ(got.phase, c.to) << c.name << ": " << describe(got);
        EXPECT_EQ(got.command, c.command) << c.name << ": " << describe(got);
    }
}

TEST(BlissDecide, outcomes_and_wake_ups_move_the_phase)
{
    const auto on = settings_with(true, true);
    const auto drinking = phase(PhaseKind::Drinking, BlissItem::Eliksir);
    auto never = [] {
        return false;
    };

    struct Case
    {
        std::uint8_t outcome;
        b::BlissPhase to;
        std::optional<b::BlissCommand> command;
    };

    // Outcomes are fed into a drink of Eliksir. Outcome 2 reports Pohlebka all the same, so the
    // item in the command can come from the outcome and not from the phase. Outcome 3 keeps
    // Eliksir in OutOfStock, which is what blocks that kind afterwards; 5 waits and 6 is ready
    // again, both without a command.
    const Case cases[] = {
        {1, phase(PhaseKind::Ready), b::command::Drank{BlissItem::Eliksir}},
        {2, phase(PhaseKind::Ready), b::command::Drank{BlissItem::Pohlebka}},
        {3, phase(PhaseKind::OutOfStock, BlissItem::Eliksir), b::command::OutOfItems{BlissItem::Eliksir}},
        {4, phase(PhaseKind::Ready), b::command::Ineffective{}},
        {5, phase(PhaseKind::Waiting), std::nullopt},
        {6, phase(PhaseKind::Ready), std::nullopt},
    };
    for (const Case& c : cases)
    {
        const auto got = b::bliss_decide(drinking, on, b::input::DrinkOutcome{c.outcome}, never);
        EXPECT_EQ(got.phase, c.to) << int(c.outcome);
        EXPECT_EQ(got.command, c.command) << int(c.outcome);
    }
    EXPECT_EQ(
        b::bliss_decide(phase(PhaseKind::Waiting), on, b::input::DrinkOutcome{0}, never).phase,
        phase(PhaseKind::Ready))
        << "an outcome outside a drink";

    // Opened inventory and changed settings free the two stopped phases, OutOfStock and Off.
    // Waiting stays, and Drinking must stay because its reply is still to come; a reset there
    // would let a second drink be staged beside it.
    for (const b::BlissInput& wake :
         {b::BlissInput{b::input::InventoryOpened{}}, b::BlissInput{b::input::SettingsChanged{}}})
    {
        EXPECT_EQ(b::bliss_decide(phase(PhaseKind::OutOfStock), on, wake, never).phase, phase(PhaseKind::Ready));
        EXPECT_EQ(b::bliss_decide(phase(PhaseKind::Off), on, wake, never).phase, phase(PhaseKind::Ready));
        EXPECT_EQ(b::bliss_decide(phase(PhaseKind::Waiting), on, wake, never).phase, phase(PhaseKind::Waiting));
        EXPECT_EQ(b::bliss_decide(drinking, on, wake, never).phase, drinking);
    }
}

// The driver over fake ports; the test answers the staged drinks.
class BlissDriverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto [tx, rx] = rt::unbounded_channel<std::uint8_t>();
        events = std::move(tx);
        b::BlissPorts ports;
        ports.settings = [this] {
            std::lock_guard lock(mutex);
            return settings;
        };
        // Counts readings, which makes the driver's ticks visible to the tests.
        ports.tiredness = [this]() -> std::optional<std::uint8_t> {
            ++readings;
            return tiredness.load();
        };
        // Runs on the driver's thread, so a sleep here holds up the whole driver.
        ports.refresh_tiredness = [this] {
            ++refreshes;
            std::this_thread::sleep_for(refresh_takes.load());
        };
        ports.movement_not_resting = [] {
            return false;
        };
        // Only the reply sender is kept. While it lives in staged the drink stays unanswered;
        // std::get throws if the driver stages another kind of action.
        ports.stage = [this](aq::QueuedAction action) {
            std::lock_guard lock(mutex);
            staged.push_back(std::move(std::get<bliss_kinds::BlissDrink>(action).reply));
        };
        ports.emit = [this](std::string_view name, nlohmann::json payload) {
            std::lock_guard lock(mutex);
            notices.push_back(std::string(name) + " " + payload.dump());
        };
        ports.notify_out_of_stock = [this] {
            ++out_of_stock;
        };
        // The lambda takes no stop token of its own, so the jthread's built-in stop request does
        // not reach the driver; it stops through the separate stop source.
        task = std::jthread([ports = std::move(ports), rx = std::move(rx), this]() mutable {
            b::run_bliss_driver(std::move(ports), std::move(rx), stop.get_token());
        });
    }

    void TearDown() override
    {
        // Has to come before the members are destroyed, as the jthread's destructor joins and
        // would otherwise wait for a driver that was not told to stop.
        stop.request_stop();
    }

    // The settings are stored before the message goes out, so a driver woken by it reads the new
    // ones. The inner scope gives up the lock first, since the settings port takes the same mutex
    // on the driver's thread.
    void configure(b::BlissSettings value)
    {
        {
            std::lock_guard lock(mutex);
            settings = value;
        }
        ASSERT_TRUE(events->send(b::SETTINGS_CHANGED));
    }

    std::size_t staged_count()
    {
        std::lock_guard lock(mutex);
        return staged.size();
    }

    // The index counts drinks in the order they were staged; at() throws when there is none at
    // that place.
    void answer(std::size_t index, std::uint8_t outcome)
    {
        std::lock_guard lock(mutex);
        (void)staged.at(index).send(outcome);
    }

    std::vector<std::string> seen()
    {
        std::lock_guard lock(mutex);
        return notices;
    }

    // Guards settings, staged and notices, which both threads touch; the counters are atomics and
    // need no lock.
    std::mutex mutex;
    b::BlissSettings settings{};
    std::atomic<std::uint8_t> tiredness{0};
    std::atomic<int> refreshes{0};
    std::atomic<int> readings{0};
    std::atomic<std::chrono::milliseconds> refresh_takes{std::chrono::milliseconds(0)};
    std::atomic<int> out_of_stock{0};
    std::vector<rt::OneshotSender<bliss_kinds::BlissDrinkReply>> staged;
    std::vector<std::string> notices;
    std::optional<rt::Sender<std::uint8_t>> events;
    rt::StopSource stop;
    // Declared last so that it is destroyed, and joined, first: the ports it runs on use the
    // members above, which must still be alive.
    std::jthread task;
};

TEST_F(BlissDriverTest, a_too_tired_refusal_refreshes_drinks_and_reports_then_the_cooldown_holds)
{
    // Tiredness is still 0 here, so the settings message alone starts no drink.
    configure(settings_with(true, false));
    tiredness = 90;
    ASSERT_TRUE(events->send(b::TOO_TIRED));
    ASSERT_TRUE(test_support::wait_for([&] { return staged_count() == 1; }));
    EXPECT_EQ(refreshes.load(), 1);
    answer(0, 0);
    ASSERT_TRUE(test_support::wait_for([&] { return !seen().empty(); }));
    EXPECT_EQ(seen(), (std::vector<std::string>{R"(bliss:notice {"item":"Зелье Блаженства","kind":"drank"})"}));

    // Still tired: neither a tick nor another refusal drinks inside the cooldown.
    ASSERT_TRUE(events->send(b::TOO_TIRED));
    // Longer than the 3 s between ticks, so at least one tick falls inside the wait.
    std::this_thread::sleep_for(3500ms);
    EXPECT_EQ(staged_count(), 1u);
    EXPECT_EQ(refreshes.load(), 1) << "the refusal inside the cooldown does not refresh";
}

TEST_F(BlissDriverTest, nothing_carried_says_so_once_and_waits_for_the_inventory)
{
    auto kept = settings_with(true, false);
    kept.keep_last_bliss_potion = true;
    configure(kept);
    tiredness = 90;
    ASSERT_TRUE(events->send(b::TOO_TIRED));
    ASSERT_TRUE(test_support::wait_for([&] { return staged_count() == 1; }));
    answer(0, b::OUTCOME_NONE_CARRIED);
    ASSERT_TRUE(test_support::wait_for([&] { return !seen().empty(); }));
    EXPECT_EQ(out_of_stock.load(), 1);
    // The raw string needs the x delimiter because the note ends in a parenthesis followed by a
    // quote, which would close a plain one early.
    EXPECT_EQ(
        seen(),
        (std::vector<std::string>{
            R"x(bliss:notice {"kind":"out_of_items","note":" (последний заряд «Зелья Блаженства» не тратится)","target":"blazh"})x"}));

    // New settings end the cooldown; the blocked kind still waits.
    configure(kept);
    // The changed settings have moved OutOfStock back to Ready, so 90 against a threshold of 84
    // stages a second drink.
    ASSERT_TRUE(events->send(b::TOO_TIRED));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(staged_count(), 2u) << "settings changed: the kind is tried again";
}

TEST_F(BlissDriverTest, a_dropped_reply_waits_and_a_refusal_says_ineffective)
{
    configure(settings_with(false, true));
    tiredness = 70;
    ASSERT_TRUE(events->send(b::TOO_TIRED));
    ASSERT_TRUE(test_support::wait_for([&] { return staged_count() == 1; }));
    {
        std::lock_guard lock(mutex);
        // Destroying the sender unanswered is what the driver sees as a lost reply. It also
        // empties the list, so the next drink is again at index 0 and the count goes back to 1.
        staged.clear(); // the dispatcher dropped it
    }
    std::this_thread::sleep_for(300ms);
    // A lost reply gives no notice, unlike the refusal further down.
    EXPECT_TRUE(seen().empty());

    configure(settings_with(false, true));
    ASSERT_TRUE(events->send(b::TOO_TIRED));
    ASSERT_TRUE(test_support::wait_for([&] { return staged_count() == 1; }));
    answer(0, b::OUTCOME_REFUSED);
    ASSERT_TRUE(test_support::wait_for([&] { return !seen().empty(); }));
    EXPECT_EQ(seen(), (std::vector<std::string>{R"(bliss:notice {"kind":"ineffective","retry_in_sec":60})"}));
}

TEST_F(BlissDriverTest, ticks_missed_during_a_slow_refresh_come_in_a_burst)
{
    configure(settings_with(true, false));
    // 10 is below the threshold of 84, so readings are taken but no drink interferes with the
    // count.
    tiredness = 10;
    refresh_takes = 6500ms;
    ASSERT_TRUE(events->send(b::TOO_TIRED));
    ASSERT_TRUE(test_support::wait_for([&] { return refreshes.load() == 1; }));
    // The refresh counter goes up before the sleep begins, so the driver is now held in the
    // refresh and this value stays put until it ends.
    const int before = readings.load();
    ASSERT_TRUE(test_support::wait_for([&] { return readings.load() > before; }, 8s));
    // The refresh's own reading, then every tick it sat through (at 3 s and
    // 6 s, and the first one if it had not come yet) at once.
    std::this_thread::sleep_for(300ms);
    EXPECT_GE(readings.load(), before + 3);
}

TEST_F(BlissDriverTest, the_defaults_drink_nothing)
{
    tiredness = 99;
    // Without a configure call the driver runs on default settings: even at 99 nothing is drunk,
    // and the refusal does not cause a refresh either.
    ASSERT_TRUE(events->send(b::TOO_TIRED));
    ASSERT_TRUE(events->send(b::INVENTORY_OPENED));
    std::this_thread::sleep_for(3500ms);
    EXPECT_EQ(staged_count(), 0u);
    EXPECT_EQ(refreshes.load(), 0);
}

} // namespace

} // namespace bliss_driver_test

// The loadout driver over fake ports: the missing-item rule over a table of
// slots, the stop for a missing belt, the fill and its refill line, the
// latches that keep a fruitless fill from repeating, and the slot readings.

#include "rozuz_ovezoz/plugins/loadout/driver.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/plugins/loadout/actions/kinds.hpp"

namespace loadout_driver_test
{

namespace
{

namespace lo = rozuz_ovezoz::plugins::loadout;
namespace aq = rozuz_ovezoz::action_queue;
namespace loadout_kinds = rozuz_ovezoz::plugins::loadout::kinds;
using lo::LoadoutSettings;
using lo::SlotOccupancy;
using nlohmann::json;

// Returns an optional so that a filled cell can stand beside {} for an empty one in the same
// argument list.
std::optional<std::string> S(const char* name)
{
    return std::string(name);
}

// A worn belt with three cells, each a name or empty. The pocket is empty unless given.
rozuz_ovezoz::plugins::loadout::kinds::SlotOccupancy belt(
    std::optional<std::string> a,
    std::optional<std::string> b,
    std::optional<std::string> c,
    std::optional<std::string> pocket = std::nullopt)
{
    return {.belt = {std::move(a), std::move(b), std::move(c)}, .pocket = std::move(pocket), .belt_worn = true};
}

// Differs from a worn but empty belt only in belt_worn. The driver treats the two very
// differently: one is filled, the other stops the feature when potions are wanted.
rozuz_ovezoz::plugins::loadout::kinds::SlotOccupancy no_belt(std::optional<std::string> pocket = std::nullopt)
{
    return {.belt = {}, .pocket = std::move(pocket), .belt_worn = false};
}

// Always switched on; scroll_on turns off just the scroll part, so names can be present and still
// not be wanted.
LoadoutSettings settings(
    std::vector<ruzad_ived::plugins::loadout::settings::loadout::LoadoutPotion> potions,
    std::vector<std::string> scrolls,
    bool scroll_on = true)
{
    LoadoutSettings out;
    out.enabled = true;
    out.potions = std::move(potions);
    out.scroll = {.names = std::move(scrolls), .enabled = scroll_on};
    return out;
}

TEST(LoadoutMissing, slots_against_the_settings)
{
    // Together these ask for three potions, A twice and B once, which is exactly the size of the
    // belt.
    const auto ab = settings({{"A", 2}, {"B", 1}}, {});
    const auto scroll_only = settings({}, {"Свиток"});

    struct Case
    {
        std::string name;
        LoadoutSettings settings;
        rozuz_ovezoz::plugins::loadout::kinds::SlotOccupancy slots;
        bool missing;
    };

    // A potion counts as missing only while a belt cell is free: X, Y, Z leave both A and B
    // absent, yet nothing can be put in, so the answer is false. The pocket counts as missing only
    // when it is empty and the scroll part is on with at least one name. An occupied pocket
    // satisfies the rule whatever it holds, as the row with X shows.
    const std::vector<Case> cases = {
        {"A has 1 of 2", ab, belt(S("A"), {}, {}), true},
        {"B has 0 of 1", ab, belt(S("A"), S("A"), {}), true},
        {"a full belt", ab, belt(S("A"), S("A"), S("B")), false},
        {"full of other items", ab, belt(S("X"), S("Y"), S("Z")), false},
        {"names compared the game's way", settings({{"Зелье Ёжика", 1}}, {}), belt(S("зелье  ежика"), {}, {}), false},
        {"potions met, pocket taken", settings({{"A", 1}}, {"Свиток"}), belt(S("A"), {}, {}, S("Свиток")), false},
        {"potions met, pocket empty", settings({{"A", 1}}, {"Свиток"}), belt(S("A"), {}, {}), true},
        {"no belt, pocket empty", scroll_only, no_belt(), true},
        {"no belt, pocket taken", scroll_only, no_belt(S("X")), false},
        {"scrolls without names", settings({}, {}), no_belt(), false},
        {"scrolls switched off", settings({}, {"Свиток"}, false), no_belt(), false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(lo::something_missing(c.settings, c.slots), c.missing) << c.name;
    }
}

TEST(LoadoutMessages, shapes)
{
    const auto slots = belt(S("A"), {}, S("B"), S("C"));
    // Messages must survive the round trip whole, including the difference between an empty cell
    // and a belt that is not worn.
    EXPECT_EQ(lo::parse_occupancy(lo::occupancy_json(slots)), slots);
    EXPECT_EQ(lo::parse_occupancy(lo::occupancy_json(no_belt())), no_belt());
    // A malformed message gives no reading at all instead of a partly filled one.
    EXPECT_FALSE(lo::parse_occupancy(json::parse(R"({"belt":[null,null]})")));
    EXPECT_FALSE(lo::parse_occupancy(json(3)));

    json config;
    to_json(config, settings({{"A", 2}}, {"Свиток"}));
    EXPECT_EQ(lo::parse_settings(config), settings({{"A", 2}}, {"Свиток"}));
    // A count of 9 is cut to 3, the number of belt cells. The entry without a name is dropped, and
    // the valid one beside it is kept.
    EXPECT_EQ(
        lo::parse_settings(json::parse(R"({"enabled":true,"potions":[{"name":"A","count":9},{"x":1}]})"))->potions,
        (std::vector<ruzad_ived::plugins::loadout::settings::loadout::LoadoutPotion>{{"A", 3}}));

    EXPECT_EQ(lo::refill_line({"A", "B"}), "Боевой набор пополнен: «A», «B».");
    // The belt part is filled cells over available cells, so one potion gives 1/3, and 0/0 marks a
    // belt that is not worn.
    EXPECT_EQ(lo::occupancy_summary(belt(S("A"), {}, {})), "pocket=—, belt 1/3");
    EXPECT_EQ(lo::occupancy_summary(belt(S("A"), S("B"), S("A"), S("Свиток"))), "pocket=Свиток, belt 3/3");
    EXPECT_EQ(lo::occupancy_summary(no_belt(S("Свиток"))), "pocket=Свиток, belt 0/0");
}

// Runs the driver with ports that record what it asks for. Nothing replies by itself: a request
// stays pending until the test hands in the answer, which lets each test choose what happens in
// between.
class LoadoutDriver : public ::testing::Test
{
protected:
    LoadoutDriver()
        : driver(ports())
    {}

    lo::LoadoutPorts ports()
    {
        lo::LoadoutPorts out;
        // A refusal returns before anything is recorded, so the vectors hold accepted requests
        // only. Actions of other kinds are accepted and not kept.
        out.enqueue = [this](aq::QueuedAction action) -> std::expected<void, std::string> {
            if (refuse)
            {
                return std::unexpected("closed");
            }
            if (auto* fill = std::get_if<loadout_kinds::LoadoutEnsure>(&action))
            {
                fills.push_back(std::move(*fill));
            }
            else if (auto* read = std::get_if<loadout_kinds::FetchSlotOccupancy>(&action))
            {
                reads.push_back(std::move(*read));
            }
            return {};
        };
        // Reads the flag at the moment of the call, so a test can flip ready after the driver has
        // been built.
        out.ready = [this] {
            return ready;
        };
        out.post_line = [this](std::string text, bool urgent) {
            lines.emplace_back(std::move(text), urgent);
        };
        out.save_disabled = [this] {
            ++saved_off;
        };
        out.notify_stop = [this](std::string text) {
            notices.push_back(std::move(text));
        };
        return out;
    }

    // Answers the pending fill. An empty put_on means that nothing was equipped, and a final_read
    // of nullopt means that the slots could not be read afterwards.
    void filled(
        std::vector<std::string> put_on,
        std::optional<rozuz_ovezoz::plugins::loadout::kinds::SlotOccupancy> final_read,
        bool scroll = false)
    {
        driver.on_fill_reply(loadout_kinds::LoadoutFilled{
            .put_on = std::move(put_on),
            .occupancy = std::move(final_read),
            .scroll_tried = scroll,
            .scroll_unconfirmed = false});
    }

    bool ready = true;
    bool refuse = false;
    std::vector<loadout_kinds::LoadoutEnsure> fills;
    std::vector<loadout_kinds::FetchSlotOccupancy> reads;
    std::vector<std::pair<std::string, bool>> lines;
    int saved_off = 0;
    std::vector<std::string> notices;
    // Must stay the last member. Members are built in declaration order, so the flags and vectors
    // that the port lambdas reach through this exist before the driver does, and they outlive it.
    lo::LoadoutDriver driver;
};

TEST_F(LoadoutDriver, potions_without_a_belt_stop_the_feature_once_even_while_busy)
{
    // The stop for a missing belt must not wait for readiness, unlike a fill.
    ready = false;
    driver.on_settings(settings({{"A", 1}}, {}));
    driver.on_occupancy(no_belt());
    // The changed pocket makes this a new reading, but the feature is already off, so neither it
    // nor the poke may save, post or notify again.
    driver.on_occupancy(no_belt(S("X")));
    driver.on_message(json{{"kind", "page_poke"}});
    EXPECT_FALSE(driver.settings().enabled);
    EXPECT_EQ(saved_off, 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, "Авто-набор остановлен: не надет пояс — некуда класть зелья.");
    EXPECT_TRUE(lines[0].second);
    EXPECT_EQ(
        notices,
        std::vector<std::string>{"Не надет пояс — некуда класть зелья. Наденьте пояс и включите снова."});
    EXPECT_TRUE(fills.empty());

    // The game's answer that no belt is worn stops it the same way.
    driver.on_settings(settings({}, {"Свиток"}));
    // A scroll alone needs no belt, so the same reading does not stop the feature this time. The
    // empty pocket calls for a fill, which is held back until ready is true and a poke arrives.
    driver.on_occupancy(no_belt());
    ASSERT_EQ(fills.size(), 0u) << "not ready";
    ready = true;
    driver.on_message(json{{"kind", "page_poke"}});
    ASSERT_EQ(fills.size(), 1u);
    driver.on_fill_reply(loadout_kinds::LoadoutNoDoll{});
    EXPECT_EQ(saved_off, 2);
    EXPECT_FALSE(driver.settings().enabled);
}

TEST_F(LoadoutDriver, a_fill_posts_its_refill_line_and_one_runs_at_a_time)
{
    driver.on_settings(settings({{"A", 1}, {"B", 1}}, {}));
    EXPECT_EQ(reads.size(), 1u) << "switched on: one reading at once";
    // Settings that arrive while the feature is already on do not ask for another reading.
    driver.on_settings(settings({{"A", 1}, {"B", 1}}, {}));
    EXPECT_EQ(reads.size(), 1u) << "on again: none";

    driver.on_occupancy(belt({}, {}, {}));
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].settings.potions.size(), 2u);
    // The belt is still known to be empty here, so only the pending fill keeps the poke from
    // starting a second one.
    driver.on_message(json{{"kind", "page_poke"}});
    EXPECT_EQ(fills.size(), 1u);

    // The final read replaces the known slots. With A and B in the belt the wish is met, although
    // the third cell stays free.
    filled({"A", "B"}, belt(S("A"), S("B"), {}));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], (std::pair<std::string, bool>{"Боевой набор пополнен: «A», «B».", false}));
    driver.on_message(json{{"kind", "page_poke"}});
    EXPECT_EQ(fills.size(), 1u) << "the final read shows nothing missing";
}

TEST_F(LoadoutDriver, a_fill_that_finds_nothing_latches_until_the_slots_change)
{
    driver.on_settings(settings({{"A", 1}}, {}));
    driver.on_occupancy(belt({}, {}, {}));
    ASSERT_EQ(fills.size(), 1u);
    // Nothing was put on and the slots are as before, so trying again would give the same result.
    // The driver holds back until a reading differs.
    filled({}, belt({}, {}, {}));
    driver.on_occupancy(belt({}, {}, {}));
    driver.on_tick();
    driver.on_message(json{{"kind", "page_poke"}});
    EXPECT_EQ(fills.size(), 1u) << "the same slots stay latched, the poll does not lift it";

    // X takes one cell, but two are free and A is still missing, so the changed slots lift the
    // latch and a fill starts at once.
    driver.on_occupancy(belt(S("X"), {}, {}));
    EXPECT_EQ(fills.size(), 2u);
}

TEST_F(LoadoutDriver, a_failure_waits_for_the_poll)
{
    driver.on_settings(settings({{"A", 1}}, {}));
    driver.on_occupancy(belt({}, {}, {}));
    ASSERT_EQ(fills.size(), 1u);
    // Unlike the latch after a fruitless fill, a failure is lifted by the next tick without any
    // change in the slots. The poke before that tick must start nothing.
    driver.on_fill_reply(loadout_kinds::LoadoutFailed{"сеть"});
    driver.on_message(json{{"kind", "page_poke"}});
    EXPECT_EQ(fills.size(), 1u);
    driver.on_tick();
    driver.on_message(json{{"kind", "page_poke"}});
    EXPECT_EQ(fills.size(), 2u);

    // A final read without a paper doll counts as a failure too.
    filled({}, std::nullopt);
    driver.on_message(json{{"kind", "page_poke"}});
    EXPECT_EQ(fills.size(), 2u);
    // A reply slot closed unanswered only ends the wait.
    driver.on_tick();
    driver.on_message(json{{"kind", "page_poke"}});
    ASSERT_EQ(fills.size(), 3u);
    // The wait is over and no fill is pending, but the reply itself must not start the next one.
    driver.on_fill_reply(std::nullopt);
    EXPECT_EQ(fills.size(), 3u);
    EXPECT_EQ(driver.fill_pending(), nullptr);
}

TEST_F(LoadoutDriver, a_scroll_that_will_not_go_in_gives_up_on_the_third_try)
{
    driver.on_settings(settings({}, {"Свиток"}));
    // The belt is full, so the pocket is the only slot that can be missing something.
    const auto empty = belt(S("A"), S("A"), S("A"));
    driver.on_occupancy(empty);
    for (int attempt = 1; attempt <= 3; ++attempt)
    {
        ASSERT_EQ(fills.size(), static_cast<std::size_t>(attempt)) << attempt;
        // The fill names the scroll as put on, yet the final read still shows an empty pocket.
        // That contradiction counts as a failed try, and the tick and poke after it allow the next
        // one.
        filled({"Свиток"}, empty, true);
        driver.on_tick();
        driver.on_message(json{{"kind", "page_poke"}});
    }
    EXPECT_EQ(fills.size(), 3u);
    // Three fills that each named the scroll give three refill lines, and the urgent warning is
    // the fourth, at index 3. After it the tick and poke start nothing more.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(
        lines[3],
        (std::pair<std::string, bool>{
            "Пояс+Карман: свиток не встаёт в карман (3 попытки подряд) — повторю, когда слоты изменятся или изменятся "
            "настройки «Пояс+Карман»",
            true}));
    // These values equal the earlier ones, so it is the arrival of settings that lifts the latch,
    // not a difference in them.
    driver.on_settings(settings({}, {"Свиток"}));
    EXPECT_EQ(fills.size(), 4u) << "new settings lift the latch";
}

TEST_F(LoadoutDriver, a_reading_during_the_fill_decides_whether_its_final_read_counts)
{
    driver.on_settings(settings({{"A", 1}}, {}));
    driver.on_occupancy(belt({}, {}, {}));
    ASSERT_EQ(fills.size(), 1u);
    // This reading arrives while the fill is pending, so it is newer than what the fill will
    // report.
    driver.on_occupancy(belt(S("B"), {}, {}));
    // Had this read counted, nothing put on and unchanged slots would have latched the driver at
    // one fill. Instead B with two free cells stays known, A is missing and a second fill starts.
    filled({}, belt({}, {}, {}));
    EXPECT_EQ(fills.size(), 2u) << "the stale final read is dropped and the newer slots decide";
}

TEST_F(LoadoutDriver, slot_readings)
{
    refuse = true;
    // Switching on asks for a reading, which the port refuses. If it were left pending, no later
    // tick could ask again.
    driver.on_settings(settings({{"A", 1}}, {}));
    EXPECT_EQ(driver.occupancy_pending(), nullptr) << "a refused request is not pending";
    refuse = false;
    driver.on_tick();
    ASSERT_EQ(reads.size(), 1u);
    driver.on_tick();
    EXPECT_EQ(reads.size(), 1u) << "one at a time";
    // An empty reply ends the wait without telling anything about the slots. Unknown slots must
    // not be taken for empty ones, or a fill would start here.
    driver.on_occupancy_reply(std::optional<rozuz_ovezoz::plugins::loadout::kinds::SlotOccupancy>{});
    EXPECT_TRUE(fills.empty()) << "no reading: still nothing known";
    driver.on_tick();
    // The first real reading is enough to start the fill, with no poke needed.
    driver.on_occupancy_reply(std::optional<SlotOccupancy>{belt({}, {}, {})});
    EXPECT_EQ(fills.size(), 1u);
}

} // namespace

} // namespace loadout_driver_test

/*
 * Charges a used consumable to the activity it was spent in and checks both results: the record
 * written to disk and the event published for it. Most tests build a RecordFixture, which supplies
 * the ports, a sandbox and a sink, and pass the timestamp in by hand. The last test looks at the
 * input side instead, namely how the stored fishing state decides whether fishing counts as the
 * running activity.
 */
#include "rozuz_ovezoz/engine/consumable_spend.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/plugins/mines/stats.hpp"
#include "rozuz_ovezoz/record_fixture.hpp"

namespace consumable_spend_test
{

namespace
{

namespace spend = rozuz_ovezoz::engine::consumable_spend;
using rozuz_ovezoz::plugins::inventory::executor_items::SpendActivity;

TEST(ConsumableSpend, each_activity_counts_in_its_own_store_and_publishes_its_event)
{
    struct Case
    {
        const char* what;
        SpendActivity activity;
        std::string file;
        std::string event;
        std::string written;
    };

    // Lumberjack and herbalist share a file and an event and differ only by the key inside the
    // record. Hunt keeps a journal of lines, so its entry carries the time 7000, while the others
    // keep a count per item.
    const std::vector<Case> cases = {
        {"mine", SpendActivity::Mine, "data/mine-stats/Tor1.json", "mine:totals", R"("bliss":{"Зелье Блаженства":1})"},
        {"fishing",
         SpendActivity::Fishing,
         "data/fishing-stats/Tor1.json",
         "fishing:stats",
         R"("bliss":{"Зелье Блаженства":1})"},
        {"lumberjack",
         SpendActivity::Lumberjack,
         "data/gathering-spent/Tor1.json",
         "gathering:spent",
         R"("lumberjack":{"bliss":{"Зелье Блаженства":1},"tools":{}})"},
        {"herbalist",
         SpendActivity::Herbalist,
         "data/gathering-spent/Tor1.json",
         "gathering:spent",
         R"("herbalist":{"bliss":{"Зелье Блаженства":1},"tools":{}})"},
        {"hunt",
         SpendActivity::Hunt,
         "data/hunt-journal/Tor1.jsonl",
         "hunt:spent",
         R"({"ts_ms":7000,"kind":"drank","item":"Зелье Блаженства"})"},
    };
    for (const auto& c : cases)
    {
        // A new fixture for each row keeps the counts apart. Lumberjack and herbalist publish the
        // same event, so with a shared sink the second would find two payloads.
        test_support::RecordFixture records;
        spend::charge_consumable_spend(records.ports, c.activity, "Зелье Блаженства", 7000);
        const auto text = records.box.read(c.file);
        // Only a fragment is looked for, which leaves the other fields of the record free to
        // change.
        EXPECT_NE(text.find(c.written), std::string::npos) << c.what << ": " << text;
        EXPECT_EQ(records.sink->payloads(c.event).size(), 1u) << c.what;
    }
}

TEST(ConsumableSpend, two_uses_in_a_mine_count_two_and_publish_twice)
{
    test_support::RecordFixture records;
    spend::charge_consumable_spend(records.ports, SpendActivity::Mine, "Зелье Блаженства", 7000);
    spend::charge_consumable_spend(records.ports, SpendActivity::Mine, "Зелье Блаженства", 8000);
    const auto record = rozuz_ovezoz::plugins::mines::stats::snapshot_mine_stats(records.ports);
    EXPECT_EQ(record.spent.bliss, (rozuz_ovezoz::plugins::mines::stats::Counts{{"Зелье Блаженства", 2}}));
    // The second use at 8000 must not move the start: it is set once and then kept.
    EXPECT_EQ(record.started_ts_ms, 7000u) << "the first activity starts the record";
    EXPECT_EQ(records.sink->payloads("mine:totals").size(), 2u);
    const auto spent = records.sink->payloads("mine:spent");
    ASSERT_EQ(spent.size(), 2u) << "the spent view changed with each use";
    // Payloads are kept as text in the order of publishing, so the last one has to show the
    // running total and not the single use.
    EXPECT_NE(spent.back().find(R"("Зелье Блаженства":2)"), std::string::npos) << spent.back();
}

TEST(ConsumableSpend, without_a_character_nothing_is_written_or_published)
{
    for (const auto activity :
         {SpendActivity::Mine, SpendActivity::Fishing, SpendActivity::Hunt, SpendActivity::Lumberjack})
    {
        test_support::RecordFixture records;
        // Without the cookie there is no character, and so no name for a record file such as
        // Tor1.json.
        records.set_cookie(std::nullopt);
        // Clearing comes after the cookie change, so that events from the setup are not taken for
        // events of the charge.
        records.sink->clear();
        spend::charge_consumable_spend(records.ports, activity, "Зелье Блаженства", 7000);
        EXPECT_EQ(records.sink->texts(), std::vector<std::string>{}) << static_cast<int>(activity);
        for (const char* folder :
             {"data/mine-stats", "data/fishing-stats", "data/hunt-journal", "data/gathering-spent"})
        {
            // Even the folder must be absent: the call has to give up before it prepares a place
            // to write.
            EXPECT_FALSE(std::filesystem::exists(records.box.path(folder))) << folder;
        }
    }
}

TEST(ConsumableSpend, fishing_counts_as_the_activity_only_while_auto_fishing_is_switched_on)
{
    namespace ds = rozuz_ovezoz::stores::driver_states;

    struct Case
    {
        const char* what;
        std::optional<ds::FishingStatePayload> stored;
        bool fishing;
    };

    // Wraps the payload in an optional so that these rows can stand beside the one without any
    // state.
    const auto payload = [](ds::FishingStatus status, const char* json) {
        return std::optional(ds::FishingStatePayload{.status = status, .json = nlohmann::ordered_json::parse(json)});
    };
    // The enabled flag decides, not the status: idle with enabled true counts as fishing, and
    // casting with enabled false does not. A missing or reset state counts as switched off.
    const std::vector<Case> cases = {
        {"no fishing state", std::nullopt, false},
        {"the reset state", ds::FishingStatePayload{}, false},
        {"auto-fishing waits between casts",
         payload(ds::FishingStatus::idle, R"({"status":"idle","enabled":true,"awaitingMap":false})"),
         true},
        {"a manual cast with auto-fishing off",
         payload(ds::FishingStatus::casting, R"({"status":"casting","enabled":false,"awaitingMap":false})"),
         false},
    };
    for (const auto& c : cases)
    {
        rozuz_ovezoz::engine::context::EngineContext context;
        // The context is otherwise left at its defaults, so the fishing state stored next is the
        // only thing that varies between rows.
        context.fishing = std::make_shared<rozuz_ovezoz::plugins::fishing::FishingRecord>();
        *rozuz_ovezoz::locks::write_named(context.fishing->state, "test") = c.stored;
        EXPECT_EQ(spend::activity_inputs(context).fishing_enabled, c.fishing) << c.what;
    }
}

} // namespace

} // namespace consumable_spend_test

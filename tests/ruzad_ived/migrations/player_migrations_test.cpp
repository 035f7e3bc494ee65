/*
 * Feeds old player settings through migrate_player_settings and compares the resulting JSON with
 * what newer sections should hold. Most cases sit in one table of before and after texts, and the
 * conversion of auction watches has a test of its own. Both go through run, which turns JSON into
 * a section map, migrates it and turns it back.
 */
#include "ruzad_ived/migrations/player_migrations.hpp"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace player_migrations_test
{

namespace
{

using nlohmann::json;
namespace pm = ruzad_ived::migrations::player_migrations;

struct Case
{
    const char* name;
    const char* before;
    const char* after;
};

json run(const json& plugins)
{
    auto sections = plugins.get<ruzad_ived::settings::SectionMap>();
    pm::migrate_player_settings(sections);
    return json(sections);
}

TEST(PlayerMigrations, bring_old_members_forward_and_a_second_run_changes_nothing)
{
    // Where old and new members are both present, the new one stays and the old one is dropped. An
    // old true that needs no record simply vanishes, while false is carried over. The castle set
    // goes to back when returning was on and to out when it was off. Lead minutes are held to 1
    // through 60, so 90 gives 60 and 0 gives 1, and a text gives 10.
    const Case cases[] = {
        {"per-loop stop off",
         R"({"notifications": {"huntKnifeLost": false}})",
         R"({"notifications": {"automationStopped": false}})"},
        {"per-loop stop on", R"({"notifications": {"huntKnifeLost": true}})", R"({"notifications": {}})"},
        {"telegram auction keeps reminders",
         R"({"telegram": {"events": {"auction": true, "reminders": false}}})",
         R"({"telegram": {"events": {"reminders": false}}})"},
        {"friendsOnly keeps a set scope",
         R"({"doctor": {"friendsOnly": true, "autoHealScope": "all"}})",
         R"({"doctor": {"autoHealScope": "all"}})"},
        {"friendsOnly false", R"({"doctor": {"friendsOnly": false}})", R"({"doctor": {}})"},
        {"castle return on",
         R"({"clan_castle": {"castleReturn": true, "complectAfter": "Set"}})",
         R"({"clan_castle": {"back": {"enabled": true, "complectArrival": "Set"}}})"},
        {"castle return off",
         R"({"clan_castle": {"castleReturn": false, "complectAfter": "Set"}})",
         R"({"clan_castle": {"back": {"enabled": false}, "out": {"complectArrival": "Set"}}})"},
        {"bait keeps a set bait item",
         R"({"bait": {"item": "New"}, "recurring": {"baitItem": "Old"}})",
         R"({"recurring": {"baitItem": "Old"}})"},
        {"series keys",
         R"({"player_actions": {"seriesCount": 3, "panelTarget": "Nick"}})",
         R"({"player_actions": {}, "recurring": {"count": 3, "target": "Nick"}})"},
        {"auction lead 90 and no watches",
         R"({"auction": {"leadMinutes": 90, "watches": []}})",
         R"({"reminders": {"auctionLeadMinutes": 60, "items": []}})"},
        {"auction lead 0",
         R"({"auction": {"leadMinutes": 0}})",
         R"({"reminders": {"auctionLeadMinutes": 1, "items": []}})"},
        {"auction lead a text",
         R"({"auction": {"leadMinutes": "5"}})",
         R"({"reminders": {"auctionLeadMinutes": 10, "items": []}})"},
        {"nothing to do", R"({"hunt": {"a": 1}})", R"({"hunt": {"a": 1}})"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const json once = run(json::parse(c.before));
        EXPECT_EQ(once, json::parse(c.after));
        // Applying it to its own output catches a rule that would mistake new members for old
        // ones.
        EXPECT_EQ(run(once), once);
    }
}

TEST(PlayerMigrations, auction_watches_become_auction_reminders)
{
    // Only w1 survives: w2 has a time that cannot be read and the third an id that is not text.
    // The section's lead of 15 is copied onto the item.
    const json out = run(json::parse(R"({"auction": {"leadMinutes": 15, "watches": [
        {"id": "w1", "name": "Лот", "endsAt": "01.02.2024 10:00", "addedAt": 7},
        {"id": "w2", "name": "Bad", "endsAt": "not a time"},
        {"id": 3, "name": "No", "endsAt": "01.02.2024 10:00"}
    ]}})"));
    // Must stop the test on failure, as the next line indexes the first item.
    ASSERT_EQ(out["reminders"]["items"].size(), 1u) << out.dump();
    const json item = out["reminders"]["items"][0];
    EXPECT_EQ(item["id"], "w1");
    EXPECT_EQ(item["kind"], "auction");
    EXPECT_EQ(item["text"], "Лот");
    EXPECT_EQ(item["leadMinutes"], 15);
    EXPECT_EQ(item["addedAt"], 7);
    EXPECT_GT(item["at"].get<std::uint64_t>(), 0u);
}

} // namespace

} // namespace player_migrations_test

// The real engine's battle log driver against the game world double: a
// fight's snapshots as the battle driver sends them, the backfill of the
// fight log pages the battle page no longer shows, and the archive.

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/game_world/world_login.hpp"
#include "rozuz_ovezoz/plugins/battle_log/records/battle_log.hpp"
#include "rozuz_ovezoz/plugins/battle_log/records/store.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/proxy/proxy_fixture.hpp"
#include "support/game_world/game_world.hpp"

namespace world_battle_log_test
{

namespace
{

namespace gw = test_support::game_world;
namespace bl = rozuz_ovezoz::plugins::battle_log;
namespace store = rozuz_ovezoz::plugins::battle_log::store;
using Clock = std::chrono::steady_clock;

constexpr std::string_view FID = "F77";

// Holds one fight of 50 numbered entries, served by the world's log pages, and plays the battle
// driver's part by sending page snapshots. The tests then watch the log requests reaching the
// world, the events in the sink and the archived fight.
class WorldBattleLog : public ::testing::Test
{
protected:
    WorldBattleLog()
    {
        world.add_character({.nick = "Лесник", .password = "pw"});
        gw::FightLog fight{.fid = std::string(FID), .started_at = 1797498000, .kind = 4};
        for (int i = 1; i <= 50; ++i)
        {
            fight.entries.push_back("удар " + std::to_string(i));
        }
        fights.push_back(fight);
    }

    // The world must hold the fight before the driver can ask for it, and the driver starts on a
    // logged-in session. short_pages maps a page number to the count of entries it gives, so {2,
    // 19} cuts page 2 to 19. A failed login returns from this helper only, not from the test.
    void start(std::map<std::uint32_t, std::size_t> short_pages = {})
    {
        fights[0].short_pages = std::move(short_pages);
        world.edit([this](gw::WorldState& state) { state.fights = fights; });
        const auto result = test_support::login_on_world(harness.context(), "Лесник", "pw");
        ASSERT_TRUE(result) << result.error();
        rozuz_ovezoz::plugins::battle_log_init(harness.context());
    }

    // The battle page of the fight: its newest ten entries, newest first.
    bl::BattleLogPage battle_page(bool ended) const
    {
        bl::PageEntries shown{.entries = {}, .newest = 50};
        for (int i = 50; i > 40; --i)
        {
            // Entry i sits at index i - 1, so the loop takes 50 down to 41 and leaves 1 to 40 for
            // the backfill.
            shown.entries.emplace_back(fights[0].entries[static_cast<std::size_t>(i - 1)]);
        }
        bl::BattleLogPage page{
            .fid = std::string(FID),
            .vitals = store::FightLogVitals{.after = 0, .hp = 90, .hp_max = 100, .mp = 40, .mp_max = 50},
            .entries = shown,
            .stat_rows = std::nullopt,
            .exp = std::nullopt,
            .ended = ended,
            .outcome = std::nullopt,
        };
        // Stat rows, outcome and exp are present only once the fight has ended; a page of a
        // running fight leaves them empty.
        if (ended)
        {
            page.stat_rows = nlohmann::json::array_t{nlohmann::json::array({"Лесник", 120})};
            page.outcome = store::FightOutcome::Victory;
            page.exp = 33;
        }
        return page;
    }

    void send(bl::BattleLogPage page)
    {
        rozuz_ovezoz::events::event_sender::send_event(
            harness.context().battle_log->events.sender,
            "battle log",
            bl::BattleLogMsg(bl::PageSnapshot{.page = std::move(page)}));
    }

    std::vector<gw::WorldRequest> log_requests() const
    {
        std::vector<gw::WorldRequest> out;
        for (auto& request : world.requests())
        {
            if (request.path == "/logs.fcg")
            {
                out.push_back(request);
            }
        }
        return out;
    }

    // A saved event with complete false is passed over, so waiting on this also waits out an
    // earlier partial save.
    bool saved_complete() const
    {
        for (const auto& event : harness.sink->events())
        {
            if (event.name == "battle-log:saved" && event.payload["complete"] == true)
            {
                return true;
            }
        }
        return false;
    }

    std::vector<gw::FightLog> fights;
    gw::GameWorld world;
    // Takes its address from world, so world must be declared first. Destruction runs in reverse,
    // so the harness goes before the world it talks to.
    test_support::ProxyHarness harness{world.base_url()};
};

TEST_F(WorldBattleLog, the_driver_backfills_the_pages_the_battle_page_no_longer_shows_and_archives_the_fight)
{
    start();
    send(battle_page(false));
    ASSERT_TRUE(test_support::wait_for([&] { return !log_requests().empty(); }));
    const auto first_seen = Clock::now();
    EXPECT_EQ(log_requests()[0].query, "fid=F77&p=1");
    // The ended page is sent while page 2 is still to be seen; the fight must not count as
    // complete until that page is in.
    send(battle_page(true));

    ASSERT_TRUE(test_support::wait_for([&] { return log_requests().size() >= 2; }));
    const auto second_seen = Clock::now();
    EXPECT_EQ(log_requests()[1].query, "fid=F77&p=2");
    // Checks that the driver spaces its requests. The stamps are taken when polling notices a
    // request, not when it is sent, so the gap is approximate.
    EXPECT_GE(second_seen - first_seen, std::chrono::milliseconds(900));

    ASSERT_TRUE(test_support::wait_for([&] { return saved_complete(); }));
    auto view = store::read_fight_log(rozuz_ovezoz::engine::record_ports(harness.context()), FID);
    ASSERT_TRUE(view) << view.error();
    ASSERT_EQ(view->entries.size(), 50u);
    // Entries 1 to 40 come from two log pages of 20 and 41 to 50 from the battle page; a gap, a
    // repeat or a wrong number would show here.
    for (std::size_t k = 0; k < 50; ++k)
    {
        EXPECT_EQ(view->entries[k].i, k + 1);
        EXPECT_EQ(view->entries[k].v, fights[0].entries[k]);
    }
    ASSERT_TRUE(view->end);
    EXPECT_TRUE(view->end->complete);
    EXPECT_EQ(view->end->seq_high, 50u);
    EXPECT_EQ(view->end->outcome, store::FightOutcome::Victory);
    EXPECT_EQ(view->meta.started_at, 1797498000);
    EXPECT_EQ(view->meta.kind, 4);
    EXPECT_EQ(log_requests().size(), 2u);
}

TEST_F(WorldBattleLog, a_short_middle_page_marks_the_fight_inconsistent_and_nothing_more_is_fetched)
{
    start({{2, 19}});
    send(battle_page(false));
    ASSERT_TRUE(test_support::wait_for([&] { return log_requests().size() >= 2; }));
    EXPECT_EQ(log_requests()[1].query, "fid=F77&p=2");
    // Passes only by running out the 1.5 s, which is longer than the 900 ms gap checked in the
    // test above, so a third request would have had time to appear.
    EXPECT_FALSE(test_support::wait_for([&] { return log_requests().size() > 2; }, std::chrono::milliseconds(1500)));

    send(battle_page(true));
    // The fight is saved as incomplete here, so saved_complete() would not turn true; any saved
    // event ends the wait.
    ASSERT_TRUE(test_support::wait_for([&] {
        for (const auto& event : harness.sink->events())
        {
            if (event.name == "battle-log:saved")
            {
                return true;
            }
        }
        return false;
    }));
    auto view = store::read_fight_log(rozuz_ovezoz::engine::record_ports(harness.context()), FID);
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ(view->entries.size(), 30u); // page 1 and the battle page's ten
    ASSERT_TRUE(view->end);
    EXPECT_FALSE(view->end->complete);
    EXPECT_EQ(log_requests().size(), 2u);
}

} // namespace

} // namespace world_battle_log_test

/*
 * Drives the clan war cache through scripted ports, from a boss line in chat to the status event
 * it causes. A line starts a resolution, which makes sure of a war set, fetches the player's card,
 * stores a verdict and emits it; a fresh verdict answers at once instead. The fixture queues
 * background bodies rather than running them, so a test decides when a resolution ends, and it
 * moves a fake clock to age the data. War set and verdicts share one cache, each behind its own
 * named lock and with the same lifetime, FRESH_MS. The remaining tests call the matching,
 * eviction, ordering and freshness rules directly.
 */
#include "rozuz_ovezoz/plugins/clan_wars/status.hpp"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/chat/pipeline_fixture.hpp"
#include "rozuz_ovezoz/plugins/loot/totals_events.hpp"

namespace clan_wars_status_test
{

namespace
{

namespace cw = rozuz_ovezoz::plugins::clan_wars;
namespace pipeline = rozuz_ovezoz::plugins::chat::pipeline;
using pipeline::SystemKind;

// One war: the first and fifth fields are the signs of the two sides, the second and sixth their
// clan names. Both sides count as being at war.
constexpr std::string_view AB_AT_WAR = "ab,Северные Волки,1,5,cd,Южные,2,7,2,10,20,1700000000,1700100000\n";

cw::PlayerCard card(std::string sign, std::string clan, std::optional<std::string> fight = std::nullopt)
{
    cw::PlayerCard out;
    out.clan_sign = std::move(sign);
    out.clan_name = std::move(clan);
    out.fight_id = std::move(fight);
    return out;
}

// Looks for a fragment anywhere in a captured line, so messages ending in a measured time can be
// matched by their fixed part.
bool logged(const common::log::ScopedCapture& capture, std::string_view text)
{
    const auto lines = capture.lines();
    return std::ranges::any_of(lines, [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// The cache over scripted wars.cgi replies and cards; spawned bodies wait
// in `spawned` until the test runs them.
struct ClanWars : ::testing::Test
{
    test_support::PipelineFixture fixture;
    std::shared_ptr<cw::ClanWarsCache> cache = std::make_shared<cw::ClanWarsCache>();
    // Held by fetch_wars while it picks a reply. The card map and the lists of fetches and spawned
    // bodies have no lock, so only the test's own thread may touch them.
    std::mutex mutex;
    // The replies in fetch order. The last one repeats once the script runs out, and an empty
    // script means the server cannot be reached.
    std::vector<std::expected<cw::WarList, std::string>> wars_replies;
    std::atomic<int> wars_fetches{0};
    std::map<std::string, std::expected<cw::PlayerCard, std::string>> cards;
    std::vector<std::string> card_fetches;
    std::vector<std::function<void()>> spawned;

    // Each call builds new ports over the same cache and counters, so state carries over between
    // calls. The lambdas capture this and must not outlive the fixture.
    cw::ClanWarsPorts ports()
    {
        return cw::ClanWarsPorts{
            .cache = cache,
            .fetch_wars = [this]() -> std::expected<cw::WarList, std::string> {
                const std::lock_guard lock(mutex);
                const auto n = static_cast<std::size_t>(wars_fetches++);
                if (wars_replies.empty())
                {
                    return std::unexpected(std::string("нет связи с сервером"));
                }
                // With two replies, fetches 0, 1 and 2 get replies 0, 1 and 1. The empty case has
                // returned already, so size() - 1 cannot wrap.
                return wars_replies[std::min(n, wars_replies.size() - 1)];
            },
            .fetch_card = [this](std::string_view nick) -> std::expected<cw::PlayerCard, std::string> {
                card_fetches.emplace_back(nick);
                const auto found = cards.find(std::string(nick));
                if (found == cards.end())
                {
                    return std::unexpected(std::string("игрок не найден"));
                }
                return found->second;
            },
            .emit =
                [this](std::string_view nick, const cw::ClanVerdict& verdict) {
                    // Goes through the real event writer into the recording sink, so statuses()
                    // reads back the payload in its final form.
                    rozuz_ovezoz::plugins::loot::totals_events::emit_boss_clan_status(
                        *fixture.records.sink,
                        nick,
                        {.clan = verdict.clan, .fight_id = verdict.fight_id, .at_war = verdict.at_war});
                },
            .now_ms = [this] { return fixture.now; },
            .spawn = [this](std::string, std::function<void()> body) { spawned.push_back(std::move(body)); },
        };
    }

    void wars(std::string_view text)
    {
        wars_replies.push_back(cw::read_wars_reply(text));
    }

    pipeline::PipelinePorts chat()
    {
        auto out = fixture.ports();
        out.clan_wars = cw::clan_war_status(ports());
        return out;
    }

    // Sends a system line of the Boss kind through the whole chat pipeline, stamped with the fake
    // clock. The nick has to be found in the text, so the sentence keeps its full wording.
    void boss_line(std::string_view nick)
    {
        pipeline::ChatMessage message;
        message.ch = ruzad_ived::plugins::chat::message::ChatChannel::System;
        message.sys = SystemKind::Boss;
        message.msg = "Случайное событие! Огр напал на игрока " + std::string(nick) + ".";
        message.ts = fixture.now;
        pipeline::process_chat_lines(chat(), {message}, false);
    }

    void run_spawned()
    {
        // The list is moved out before running because a body may spawn another, and growing the
        // vector during the loop would invalidate its iterators. Anything spawned meanwhile waits
        // for the next call.
        auto bodies = std::move(spawned);
        spawned.clear();
        for (auto& body : bodies)
        {
            body();
        }
    }

    std::vector<nlohmann::json> statuses() const
    {
        std::vector<nlohmann::json> out;
        for (const auto& event : fixture.events_named("boss:clan-status"))
        {
            out.push_back(event.payload);
        }
        return out;
    }
};

// Follows one nick from the first line, through the claim that blocks a second resolution, to the
// verdict that answers later lines until it goes stale.
TEST_F(ClanWars, a_boss_line_resolves_once_and_a_second_line_meanwhile_waits_for_it)
{
    common::log::ScopedCapture capture;
    wars(AB_AT_WAR);
    cards["Фрося"] = card(" ab.gif ", "Северные Волки", "777");
    boss_line("Фрося");
    boss_line("Фрося");
    EXPECT_TRUE(logged(capture, "clan_wars: boss line for Фрося, resolution already in flight"));
    ASSERT_EQ(spawned.size(), 1u);
    EXPECT_TRUE(statuses().empty());
    run_spawned();
    // Two lines led to one event. The sign on the card was " ab.gif ", with spaces, and still
    // matched the war.
    const std::vector<nlohmann::json> expected = {
        {{"atWar", true}, {"clan", "Северные Волки"}, {"fightId", "777"}, {"nick", "Фрося"}},
    };
    EXPECT_EQ(statuses(), expected);
    EXPECT_TRUE(logged(capture, "clan_wars: resolved Фрося in "));
    // begin_resolution succeeds only for a nick nobody is resolving, so this shows the claim was
    // released. It also takes the claim, which must be given back or the last line of this test
    // could not start a resolution.
    EXPECT_TRUE(cw::begin_resolution(*cache, "Фрося"));
    cw::end_resolution(*cache, "Фрося");

    // Fresh for half an hour: answered from the verdict, no request.
    fixture.now += cw::FRESH_MS;
    // The verdict is now exactly FRESH_MS old, and the limit is inclusive. The event is emitted a
    // second time while the count of card fetches stays at one.
    boss_line("Фрося");
    EXPECT_TRUE(spawned.empty());
    EXPECT_EQ(statuses().size(), 2u);
    EXPECT_EQ(card_fetches.size(), 1u);
    EXPECT_TRUE(logged(capture, "cached verdict at_war=true clan=Северные Волки (no fetch)"));
    // One millisecond past the limit the verdict no longer answers and a new resolution is
    // spawned.
    fixture.now += 1;
    boss_line("Фрося");
    EXPECT_EQ(spawned.size(), 1u);
}

// Fails at each of the two requests in turn. Both failures must release the nick, or later boss
// lines for it would be ignored as already in flight.
TEST_F(ClanWars, a_failed_resolution_emits_nothing_and_releases_the_nick)
{
    common::log::ScopedCapture capture;
    // No war set at all: the resolution gives up before the card.
    boss_line("Тор");
    // With no scripted reply the refresh fails, and there is no earlier set to fall back on, hence
    // stale_kept=false and no card request.
    run_spawned();
    EXPECT_TRUE(card_fetches.empty());
    EXPECT_TRUE(logged(capture, "clan_wars: wars.cgi refresh failed after"));
    EXPECT_TRUE(logged(capture, "(stale_kept=false)"));
    EXPECT_TRUE(logged(capture, "clan_wars: could not resolve clan for Тор after"));
    // A set, but no card.
    wars(AB_AT_WAR);
    boss_line("Тор");
    // A spawned body here means the first failure gave the nick back.
    ASSERT_EQ(spawned.size(), 1u);
    run_spawned();
    EXPECT_TRUE(logged(capture, "clan_wars: fetch_card(Тор) failed after"));
    EXPECT_TRUE(logged(capture, ": игрок не найден"));
    EXPECT_TRUE(statuses().empty());
    EXPECT_TRUE(cw::begin_resolution(*cache, "Тор"));
}

TEST_F(ClanWars, an_empty_reply_is_an_empty_war_set_and_a_reply_of_bad_lines_keeps_the_old_one)
{
    common::log::ScopedCapture capture;
    // A reply of blank lines is a valid answer meaning no wars, not an error. The set it builds is
    // empty but present, so the card below resolves to atWar false instead of failing.
    wars("\n  \r\n");
    ASSERT_TRUE(cw::ensure_war_set(ports()));
    EXPECT_TRUE(logged(capture, "(empty=true)"));
    cards["Тор"] = card("ab.gif", "Северные Волки");
    cw::resolve_clan_status(ports(), "Тор");
    ASSERT_EQ(statuses().size(), 1u);
    EXPECT_EQ(statuses()[0]["atWar"], false);

    // Lines that hold text but yield no war make the reply an error, so a garbled page cannot
    // replace a good set with an empty one. The lines here have one, two and three fields.
    const auto bad = cw::read_wars_reply("x\ny,z\n1,2,3\n");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "no war in 3 line(s)");

    // A stale set whose refresh fails stays in use, and the next caller tries again.
    wars_replies = {cw::read_wars_reply(AB_AT_WAR), bad};
    // The counter is also the index into the replies, so it goes back to zero with each new
    // script.
    wars_fetches = 0;
    *rozuz_ovezoz::locks::write_named(cache->wars, cw::WARS_LOCK) = std::nullopt;
    ASSERT_TRUE(cw::ensure_war_set(ports()));
    fixture.now += cw::FRESH_MS + 1;
    // This refresh gets the bad reply, yet the call still succeeds on the old set.
    EXPECT_TRUE(cw::ensure_war_set(ports()));
    EXPECT_TRUE(logged(capture, "(stale_kept=true)"));
    EXPECT_TRUE(cw::ensure_war_set(ports()));
    // One fetch filled the set and two failed. A failure does not renew the set's age, so the next
    // caller tries again although the clock has not moved.
    EXPECT_EQ(wars_fetches.load(), 3);
    // The set from the first reply still answers.
    EXPECT_TRUE(cw::card_at_war(**rozuz_ovezoz::locks::read_named(cache->wars, cw::WARS_LOCK), "ab.gif", ""));
}

// Ten threads find the same stale set at once. Refreshes must queue up rather than hit the server
// together, and a failed one must cost no caller the old set.
TEST_F(ClanWars, concurrent_refreshes_of_a_stale_set_fetch_one_at_a_time)
{
    wars(AB_AT_WAR);
    ASSERT_TRUE(cw::ensure_war_set(ports()));
    fixture.now += cw::FRESH_MS + 1;
    wars_replies.clear();
    wars_fetches = 0;
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    auto slow = ports();
    slow.fetch_wars = [&]() -> std::expected<cw::WarList, std::string> {
        const int now = ++running;
        most = std::max(most.load(), now);
        // The pause keeps each fetch open long enough for an overlapping one to raise the running
        // count above 1.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ++wars_fetches;
        --running;
        return std::unexpected(std::string("нет связи с сервером"));
    };
    std::atomic<int> kept{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 10; ++i)
    {
        threads.emplace_back([&] { kept += cw::ensure_war_set(slow) ? 1 : 0; });
    }
    for (auto& t : threads)
    {
        t.join();
    }
    EXPECT_EQ(kept.load(), 10);
    // Each failure leaves the set stale, so every thread makes its own attempt once its turn
    // comes: ten fetches, never two at a time.
    EXPECT_EQ(wars_fetches.load(), 10);
    EXPECT_EQ(most.load(), 1);
}

TEST(CardAtWar, tests_the_trimmed_gif_sign_then_the_normalized_name)
{
    cw::WarSet set = cw::build_war_set(cw::read_wars_reply(AB_AT_WAR).value(), 0);

    struct Case
    {
        std::string_view sign;
        std::string_view name;
        bool at_war;
    };

    // The sign is trimmed and must end in a lower-case .gif; what is left is compared with case
    // kept, so "ab" and "ab.GIF" both miss. If the sign misses, the name decides, ignoring case
    // and extra spaces: "  северные   ВОЛКИ " matches "Северные Волки". An empty sign or name
    // matches nothing.
    const Case cases[] = {
        {" ab.gif ", "", true},
        {"ab.gif", "Чужие", true},
        {"ab.GIF", "Чужие", false},
        {"ab", "Чужие", false},
        {".gif", "", false},
        {"cd.gif", "", true},
        {"none.gif", "  северные   ВОЛКИ ", true},
        {"NONE.gif", "Чужие", false},
        {"zz.gif", "Южные", true},
        {"zz.gif", "", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(cw::card_at_war(set, c.sign, c.name), c.at_war) << c.sign << " / " << c.name;
    }
    // Names are stored already normalized, so a lookup has to normalize its side the same way.
    EXPECT_TRUE(set.signs.contains("cd"));
    EXPECT_TRUE(set.names.contains("южные"));
}

// The cache is full after the loop, with times running backwards: n0 has 100 and n9 has 91. The
// last nick inserted is therefore the oldest, which separates eviction by at_ms from eviction by
// insertion order.
TEST(StoreVerdict, an_eleventh_nick_evicts_the_oldest_and_a_known_one_evicts_nothing)
{
    cw::ClanWarsCache cache;
    for (std::uint64_t i = 0; i < cw::MAX_VERDICTS; ++i)
    {
        cw::store_verdict(
            cache,
            "n" + std::to_string(i),
            {.clan = "", .fight_id = {}, .at_war = false, .at_ms = 100 - i});
    }
    // Overwriting a known nick in a full cache needs no room, so the size stays the same and no
    // other nick is lost.
    cw::store_verdict(cache, "n3", {.clan = "x", .fight_id = {}, .at_war = true, .at_ms = 500});
    EXPECT_EQ(rozuz_ovezoz::locks::read_named(cache.verdicts, cw::VERDICTS_LOCK)->size(), cw::MAX_VERDICTS);
    cw::store_verdict(cache, "new", {.clan = "", .fight_id = {}, .at_war = false, .at_ms = 600});
    // Taken after the last store, since the guard keeps the read lock until the test ends.
    const auto verdicts = rozuz_ovezoz::locks::read_named(cache.verdicts, cw::VERDICTS_LOCK);
    EXPECT_EQ(verdicts->size(), cw::MAX_VERDICTS);
    EXPECT_FALSE(verdicts->contains("n9")); // at_ms 91, the oldest
    EXPECT_TRUE(verdicts->contains("new"));
    EXPECT_EQ(verdicts->at("n3").clan, "x");
}

// The times are 900, 1 and 400 in order of insertion. Sorting by time gives Старый, Альфа, Юг,
// which neither insertion order nor alphabetical order would.
TEST(HeldVerdicts, are_every_verdict_held_however_old_the_oldest_first)
{
    cw::ClanWarsCache cache;
    EXPECT_TRUE(cw::held_verdicts(cache).empty());
    cw::store_verdict(cache, "Юг", {.clan = "Южные", .fight_id = "5", .at_war = true, .at_ms = 900});
    cw::store_verdict(cache, "Старый", {.clan = "", .fight_id = {}, .at_war = false, .at_ms = 1});
    cw::store_verdict(cache, "Альфа", {.clan = "Северные", .fight_id = {}, .at_war = false, .at_ms = 400});
    std::vector<std::string> order;
    for (const auto& [nick, verdict] : cw::held_verdicts(cache))
    {
        order.push_back(nick + ":" + verdict.clan);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Старый:", "Альфа:Северные", "Юг:Южные"}));
}

TEST(Freshness, lasts_half_an_hour_and_a_clock_behind_counts_as_fresh)
{
    EXPECT_TRUE(cw::is_fresh(1000, 1000 + cw::FRESH_MS));
    EXPECT_FALSE(cw::is_fresh(1000, 1001 + cw::FRESH_MS));
    // The stored time is ahead of the clock. A plain unsigned 10 - 5000 would wrap to a huge age
    // and read as stale.
    EXPECT_TRUE(cw::is_fresh(5000, 10));
}

TEST_F(ClanWars, the_warm_up_runs_only_with_a_session_switched_on_and_no_fresh_set)
{
    // Either flag being false is enough to hold the warm-up back, even with no war set in the
    // cache.
    EXPECT_FALSE(cw::should_prefetch(ports(), false, true));
    EXPECT_FALSE(cw::should_prefetch(ports(), true, false));
    EXPECT_TRUE(cw::should_prefetch(ports(), true, true));
    common::log::ScopedCapture capture;
    wars(AB_AT_WAR);
    cw::prefetch_war_set(ports());
    EXPECT_TRUE(logged(capture, "clan_wars: prefetch done in "));
    // Both flags are still true; it is the set just fetched that makes another warm-up pointless.
    EXPECT_FALSE(cw::should_prefetch(ports(), true, true));
}

} // namespace

} // namespace clan_wars_status_test

// The fort, the siege tower and the castle's mage tower, over a local game
// page server: what each action reads, what it posts and what it answers.

#include "rozuz_ovezoz/plugins/castle/actions/executor.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_fixture.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/actions/executor_arena.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/actions/executor_citydef.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/actions/executor_fort.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/actions/kinds.hpp"
#include "support/fixtures.hpp"

namespace executors_siege_test
{

namespace
{

namespace aq = rozuz_ovezoz::action_queue;
namespace auto_siege_kinds = rozuz_ovezoz::plugins::auto_siege::kinds;
namespace castle_kinds = rozuz_ovezoz::plugins::castle::kinds;
namespace fort = rozuz_ovezoz::plugins::auto_siege::executor_fort;
namespace citydef = rozuz_ovezoz::plugins::auto_siege::executor_citydef;
namespace castle = rozuz_ovezoz::plugins::castle::executor;
namespace arena = rozuz_ovezoz::plugins::auto_siege::executor_arena;
using test_support::RecordedRequest;
using test_support::Reply;
using namespace std::chrono_literals;

// The header promises windows-1251, so the UTF-8 literals of this source are encoded to match;
// otherwise the Cyrillic texts compared below would come out garbled.
Reply page(const std::string& text)
{
    return Reply{
        .status = 200,
        .headers = {{"Content-Type", "text/html; charset=windows-1251"}},
        .body = common::cp1251::encode(text)};
}

// Keeps the order in which requests arrived, so posts[0] in the tests is the first post.
std::vector<RecordedRequest> only(const std::vector<RecordedRequest>& requests, const std::string& method)
{
    std::vector<RecordedRequest> out;
    for (const auto& request : requests)
    {
        if (request.method == method)
        {
            out.push_back(request);
        }
    }
    return out;
}

// A fort page with the given status, actions and (unless empty) info.
std::string fort_page(const std::string& status, const std::string& actions, const std::string& info = "")
{
    // view_outpost() is what marks a page as a fort: a page without it is answered as not being in
    // a fort, a page with it but no objStatus as unreadable.
    std::string text =
        "<html><script>view_outpost();\nvar objStatus = " + status + ";\nvar objActions = " + actions + ";\n";
    if (!info.empty())
    {
        text += "var objInfo = " + info + ";\n";
    }
    return text + "</script></html>";
}

// The two forts differ only in ownerSignId: bots hold the second. That decides whether an attack
// the game takes has to wait or starts the fight at once.
const std::string CLAN_FORT = R"({"siegeStatus": 1, "siegeAttPoints": 2, "ownerSignId": "sig7", "req": []})";
const std::string BOT_FORT = R"({"siegeStatus": 1, "siegeAttPoints": 2, "ownerSignId": "bots", "req": []})";
const std::string FORT_INFO = R"({"name": "Северный форт", "ownerName": "Орлы", "effectName": "Сила камня"})";

// Takes the waits between clicks out of the tests; only the stop test passes a real pause.
const rozuz_ovezoz::action_queue::click_pause::ClickPause NO_PAUSE{.fixed_ms = 0};

class Siege : public test_support::ActionFixture
{
protected:
    Siege()
    {
        link_local_origin();
    }

    // Serves `main` for every page load and `reply` for the outpost post.
    void serve_fort(const std::string& main, const std::string& reply)
    {
        server.on("GET", "/main.php", [main](const RecordedRequest&) { return page(main); });
        server.on("POST", "/gameplay/ajax/event.php", [reply](const RecordedRequest&) { return page(reply); });
    }
};

// The fort check comes before all else, so the three actions give the same text and nothing is
// posted. The counter at the end shows that the failed paths left no request marked as in flight.
TEST_F(Siege, a_page_that_is_no_fort_fails_every_fort_action_without_a_post)
{
    serve_fort("<html><body>карта</body></html>", "{}");
    EXPECT_EQ(
        fort::fort_attack(rozuz_ovezoz::engine::fort_ports(ctx()), 10, NO_PAUSE),
        auto_siege_kinds::FortReply(auto_siege_kinds::FortFailed{"персонаж не в форте"}));
    EXPECT_EQ(
        fort::fort_accept(rozuz_ovezoz::engine::fort_ports(ctx()), 10),
        auto_siege_kinds::FortReply(auto_siege_kinds::FortFailed{"персонаж не в форте"}));
    EXPECT_EQ(
        fort::fort_statue(rozuz_ovezoz::engine::fort_ports(ctx()), false, NO_PAUSE),
        auto_siege_kinds::StatueReply(auto_siege_kinds::StatueFailed{"персонаж не в форте"}));
    EXPECT_TRUE(only(server.requests(), "POST").empty());
    EXPECT_EQ(ctx().proxy_state->requests_in_flight.load(), 0u);
}

TEST_F(Siege, a_fort_page_without_status_does_not_read)
{
    serve_fort("<html>view_outpost(); var objActions = {};</html>", "{}");
    EXPECT_EQ(
        fort::fort_attack(rozuz_ovezoz::engine::fort_ports(ctx()), 10, NO_PAUSE),
        auto_siege_kinds::FortReply(
            auto_siege_kinds::FortFailed{"страница форта не прочитана: required marker `objStatus` is absent"}));
}

// Blank texts in the list are passed over and the rest is trimmed. If the refusal names the siege
// scroll, in upper or lower case, it becomes FortNoScroll, which can be told from other refusals
// without reading text; if all texts are blank, a stock sentence takes its place.
TEST_F(Siege, an_attack_refusal_naming_the_siege_scroll_in_any_case_is_no_scroll)
{
    struct Case
    {
        std::string messages;
        auto_siege_kinds::FortReply expected;
    };

    const std::vector<Case> cases{
        {R"(["У вас нет СВИТКА ОСАДЫ"])", auto_siege_kinds::FortNoScroll{}},
        {R"(["", "нет свитка осады"])", auto_siege_kinds::FortNoScroll{}},
        {R"(["Форт закрыт"])", auto_siege_kinds::FortRefused{"Форт закрыт", {}}},
        {R"(["", ""])", auto_siege_kinds::FortRefused{"Игра отказала без объяснения", {}}},
        // Blank texts count as empty; the refusal is shown without its padding.
        {R"([" ", " Форт закрыт "])", auto_siege_kinds::FortRefused{"Форт закрыт", {}}},
        {R"(["  "])", auto_siege_kinds::FortRefused{"Игра отказала без объяснения", {}}},
    };
    for (const auto& c : cases)
    {
        server.clear_requests();
        // The code holds a space, a slash and a Cyrillic letter, three characters that the post
        // has to escape.
        serve_fort(fort_page(CLAN_FORT, R"({"addRequest": "a b/ц"})", FORT_INFO), R"({"m": )" + c.messages + "}");
        EXPECT_EQ(fort::fort_attack(rozuz_ovezoz::engine::fort_ports(ctx()), 10, NO_PAUSE), c.expected) << c.messages;
        const auto posts = only(server.requests(), "POST");
        ASSERT_EQ(posts.size(), 1u) << c.messages;
        // The letter is escaped as its two UTF-8 bytes, D1 86, although the page came in
        // windows-1251. The whole body is matched, so an extra or reordered field fails too.
        static const std::regex shape(R"(type=outpost&action=requestAdd&vcode=a%20b%2F%D1%86&r=0\.\d{7}00)");
        EXPECT_TRUE(std::regex_match(posts[0].body, shape)) << posts[0].body;
    }
}

// On a clan fort the reply must give the request a number: requestId if present, where "+77" reads
// as 77, or else the row of the status that has a cancel code, here 41 through cancel_41. With
// neither, the request counts as not filed. On a bot fort a bare r of 1 is enough, as the fight
// starts without waiting.
TEST_F(Siege, an_attack_on_a_clan_held_fort_waits_and_one_on_bots_fights)
{
    struct Case
    {
        std::string status;
        std::string reply;
        auto_siege_kinds::FortReply expected;
    };

    // The expected status is parsed from the same text that the reply carries, so the comparison
    // covers the whole status and not just the number.
    const std::string filed_status = R"({"siegeStatus": 1, "req": [{"id": 41, "fightid": 0}]})";
    const auto filed =
        ruzad_ived::plugins::auto_siege::page::siege::parse_siege_status(nlohmann::json::parse(filed_status));
    const std::string fought_status = R"({"siegeStatus": 1, "req": [{"id": 9, "fightid": 123}]})";
    const auto fought =
        ruzad_ived::plugins::auto_siege::page::siege::parse_siege_status(nlohmann::json::parse(fought_status));
    const std::vector<Case> cases{
        {CLAN_FORT, R"({"r": {"requestId": "+77"}})", auto_siege_kinds::FortWaiting{77, {}}},
        {CLAN_FORT,
         R"({"r": 1, "s": )" + filed_status + R"(, "a": {"cancel_41": "c41"}})",
         auto_siege_kinds::FortWaiting{41, filed}},
        {CLAN_FORT, R"({"r": 1})", auto_siege_kinds::FortFailed{"заявка не подана: игра не назвала её номер"}},
        {BOT_FORT, R"({"r": 1})", auto_siege_kinds::FortFightStarted{}},
        // The fight id comes from the reply's row of the named request only.
        {BOT_FORT,
         R"({"r": {"requestId": 9}, "s": )" + fought_status + "}",
         auto_siege_kinds::FortFightStarted{fought, 123}},
        {BOT_FORT,
         R"({"r": {"requestId": 8}, "s": )" + fought_status + "}",
         auto_siege_kinds::FortFightStarted{fought, std::nullopt}},
    };
    for (const auto& c : cases)
    {
        serve_fort(fort_page(c.status, R"({"addRequest": "v1"})"), c.reply);
        EXPECT_EQ(fort::fort_attack(rozuz_ovezoz::engine::fort_ports(ctx()), 10, NO_PAUSE), c.expected) << c.reply;
    }
}

// Each row is stopped by a check made on the page alone, so no post may go out. Reached limits
// count as held: 3 attack wins against a limit of 3, and a limit of 0 holds even when the page
// names no points. A request with a fight id is no longer open, so its confirm code is not used.
TEST_F(Siege, fort_checks_before_any_post)
{
    struct Case
    {
        std::string name;
        std::string status;
        std::string actions;
        std::uint64_t limit;
        bool attack;
        std::string expected; // the reply's alternative
    };

    const std::vector<Case> cases{
        {"no siege", R"({"req": []})", R"({"addRequest": "v"})", 10, true, "NotOffered"},
        {"phase 2", R"({"siegeStatus": 2})", R"({"addRequest": "v"})", 10, true, "NotOffered"},
        {"own clan", R"({"siegeStatus": 1, "isOwner": 1})", R"({"addRequest": "v"})", 10, true, "OwnClan"},
        {"already waiting",
         R"({"siegeStatus": 1, "req": [{"id": 5, "fightid": 0}]})",
         R"({"addRequest": "v", "cancel_5": "c"})",
         10,
         true,
         "Waiting"},
        {"empty add code", R"({"siegeStatus": 1})", R"({"addRequest": ""})", 10, true, "NotOffered"},
        {"attack wins at the limit",
         R"({"siegeStatus": 1, "siegeAttPoints": 3})",
         R"({"addRequest": "v"})",
         3,
         true,
         "Held"},
        {"nothing to confirm", R"({"siegeStatus": 1, "req": []})", R"({})", 10, false, "NotOffered"},
        {"confirm only on a request in a fight",
         R"({"siegeStatus": 1, "req": [{"id": 8, "fightid": 90}]})",
         R"({"confirm_8": "k"})",
         10,
         false,
         "NotOffered"},
        {"limit 0 holds",
         R"({"siegeStatus": 1, "req": [{"id": 8, "fightid": 0}]})",
         R"({"confirm_8": "k"})",
         0,
         false,
         "Held"},
    };
    const auto name_of = [](const auto_siege_kinds::FortReply& reply) {
        // Indexed by the variant's position, so the names must stand in the order of FortReply's
        // alternatives; an alternative added or moved there has to be followed here.
        static const char* names[] =
            {"FightStarted", "NotOffered", "Held", "Refused", "Waiting", "OwnClan", "NoScroll", "Failed"};
        return std::string(names[reply.index()]);
    };
    for (const auto& c : cases)
    {
        server.clear_requests();
        serve_fort(fort_page(c.status, c.actions), "{}");
        const auto reply = c.attack ? fort::fort_attack(rozuz_ovezoz::engine::fort_ports(ctx()), c.limit, NO_PAUSE)
                                    : fort::fort_accept(rozuz_ovezoz::engine::fort_ports(ctx()), c.limit);
        EXPECT_EQ(name_of(reply), c.expected) << c.name;
        EXPECT_TRUE(only(server.requests(), "POST").empty()) << c.name;
    }
}

// Request 3 has a confirm code but is already in fight 9, so request 4 is taken, its plus sign
// escaped as %2B. One defence point is below the limit of 5, and an r of "1" as text counts as
// success.
TEST_F(Siege, an_accept_confirms_the_first_open_request)
{
    serve_fort(
        fort_page(
            R"({"siegeStatus": 1, "siegeDefPoints": 1, "req": [{"id": 3, "fightid": 9}, {"id": 4, "fightid": 0}]})",
            R"({"confirm_3": "x", "confirm_4": "k+4"})"),
        R"({"r": "1"})");
    EXPECT_EQ(
        fort::fort_accept(rozuz_ovezoz::engine::fort_ports(ctx()), 5),
        auto_siege_kinds::FortReply(auto_siege_kinds::FortFightStarted{}));
    const auto posts = only(server.requests(), "POST");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_TRUE(posts[0].body.starts_with("type=outpost&action=requestConfirm&requestId=4&vcode=k%2B4&r=0."))
        << posts[0].body;
    // The answer is followed by a fresh page load for the game frame.
    EXPECT_EQ(only(server.requests(), "GET").size(), 2u);

    // A request row without fightid counts as open, so the post goes out; an r of 0 then means the
    // game did not confirm.
    serve_fort(fort_page(R"({"siegeStatus": 1, "req": [{"id": 4}]})", R"({"confirm_4": "k"})"), R"({"r": 0})");
    EXPECT_EQ(
        fort::fort_accept(rozuz_ovezoz::engine::fort_ports(ctx()), 5),
        auto_siege_kinds::FortReply(auto_siege_kinds::FortFailed{"бой не принят: игра не подтвердила"}));
}

TEST_F(Siege, the_statue)
{
    struct Case
    {
        std::string status;
        std::string reply;
        auto_siege_kinds::StatueReply expected;
        bool posts;
    };

    // The page alone decides the first four rows: a siege under way, not the owner, no owner data,
    // or an effect with time left, here 300. Only then is the statue clicked, and success is read
    // from the new effect time in the reply: 3600 is applied, while r of 1 without a status is a
    // failure. The effect's name comes from objInfo on the page.
    const std::vector<Case> cases{
        {R"({"siegeStatus": 1, "isOwner": 1, "owner": {"effect": 0}})",
         "{}",
         auto_siege_kinds::StatueSiegeUnderWay{},
         false},
        {R"({"siegeStatus": 0, "isOwner": 0, "owner": {"effect": 0}})",
         "{}",
         auto_siege_kinds::StatueNotOffered{},
         false},
        {R"({"isOwner": 1})", "{}", auto_siege_kinds::StatueNotOffered{}, false},
        {R"({"isOwner": 1, "owner": {"effect": 300}})", "{}", auto_siege_kinds::StatueAlreadyActive{300}, false},
        {R"({"isOwner": 1, "owner": {"effect": 0}})",
         R"({"s": {"owner": {"effect": 3600}}})",
         auto_siege_kinds::StatueApplied{"Сила камня", 3600},
         true},
        {R"({"isOwner": 1, "owner": {"effect": 0}})",
         R"({"m": ["Рано"]})",
         auto_siege_kinds::StatueRefused{"Рано"},
         true},
        {R"({"isOwner": 1, "owner": {"effect": 0}})",
         R"({"r": 1})",
         auto_siege_kinds::StatueFailed{"бафф не применён: игра не подтвердила"},
         true},
    };
    for (const auto& c : cases)
    {
        server.clear_requests();
        serve_fort(fort_page(c.status, R"({"applyEffect": "e1"})", FORT_INFO), c.reply);
        EXPECT_EQ(fort::fort_statue(rozuz_ovezoz::engine::fort_ports(ctx()), false, NO_PAUSE), c.expected)
            << c.status << " " << c.reply;
        EXPECT_EQ(only(server.requests(), "POST").size(), c.posts ? 1u : 0u) << c.status;
        // Without the refresh the page is read once.
        EXPECT_EQ(only(server.requests(), "GET").size(), 1u) << c.status;
    }
}

// [1] is valid JSON but an array. Both the failure and the log line say which action it belonged
// to, and the log gives the length, 3 bytes, rather than the text.
TEST_F(Siege, an_unreadable_outpost_reply_names_the_action)
{
    common::log::ScopedCapture capture;
    serve_fort(fort_page(CLAN_FORT, R"({"addRequest": "v1"})"), "[1]");
    EXPECT_EQ(
        fort::fort_attack(rozuz_ovezoz::engine::fort_ports(ctx()), 10, NO_PAUSE),
        auto_siege_kinds::FortReply(
            auto_siege_kinds::FortFailed{"атака не начата: неожиданный ответ (expected an outpost reply object)"}));
    EXPECT_TRUE(test_support::has_line(
        capture,
        "WARN rozuz_ovezoz::action_queue::executors::fort: fort-attack: reply parse failed (3 bytes): expected an "
        "outpost reply object"));
}

TEST(OutpostCacheBuster, nine_digits_ending_in_two_zeros)
{
    static const std::regex shape(R"(0\.\d{7}00)");
    // The value is random, so one draw could pass by luck; fifty also make short numbers that need
    // leading zeros likely.
    for (int i = 0; i < 50; ++i)
    {
        const std::string r = fort::outpost_cache_buster();
        EXPECT_TRUE(std::regex_match(r, shape)) << r;
    }
}

// ---- The siege tower ----

TEST(CitydefTimeRule, clicks_round_up_and_the_plan_keeps_its_margin)
{
    struct Case
    {
        std::uint64_t price;
        std::uint64_t bid;
        std::uint32_t clicks;
    };

    // A click adds 1000, and a part of one still needs a whole click: 2500 takes 3, and 1001 over
    // 1000 takes 1. A price at or below the bid gives 0, so the subtraction must not wrap round.
    for (const Case c : std::vector<Case>{{3000, 0, 3}, {2500, 0, 3}, {1000, 1000, 0}, {500, 1000, 0}, {1001, 1000, 1}})
    {
        EXPECT_EQ(citydef::clicks_to(c.price, c.bid), c.clicks) << c.price << " over " << c.bid;
    }
    // The division leaves more than 32 bits can hold, so the count is clamped instead of cut off.
    EXPECT_EQ(
        citydef::clicks_to(std::numeric_limits<std::uint64_t>::max(), 0),
        std::numeric_limits<std::uint32_t>::max());

    const citydef::BurstPace pace{.hop_ms = 200, .pause_ms = 300};
    // 200 × 3 + 300 × 2 + 1000: more than 2000 ms to the draw, within 2500.
    EXPECT_EQ(citydef::time_to_start_ms(3, pace), 2200u);
    EXPECT_GT(citydef::time_to_start_ms(3, pace), 2000u);
    EXPECT_LE(citydef::time_to_start_ms(3, pace), 2500u);
    // No clicks, no pauses: only the margin of 1000 remains, so the pause count of one less than
    // the clicks must not wrap at 0.
    EXPECT_EQ(citydef::time_to_start_ms(0, pace), 1000u);
    // Going on counts a pause before each click still to come: 2 × 200 + 2 × 300 + 1000 = 2000.
    EXPECT_EQ(citydef::time_to_go_on_ms(2, pace), 2000u);
    EXPECT_EQ(citydef::describe_pace(pace), "hop 200 ms, pause 300 ms");
}

std::string tower_page(const std::string& status, const std::string& actions)
{
    // view_citydef() marks the tower page as view_outpost() marks the fort's; a page without it is
    // answered with CitydefNotTower.
    return "<html><script>view_citydef();\nvar objInfo = {\"name\": \"Башня\"};\nvar objStatus = " + status +
           ";\nvar objActions = " + actions + ";\n</script></html>";
}

// A queue reply with the character's own request at `mine` (none when 0)
// and the others at `others`.
std::string queue_reply(std::uint64_t mine, const std::vector<std::uint64_t>& others, const std::string& up = "u")
{
    std::string rows;
    for (const auto money : others)
    {
        // The other rows go by the player "0"; the character's own row below has a name. The comma
        // is put before each row but the first, to keep the array valid.
        rows += (rows.empty() ? "" : ",") + std::string(R"({"player":"0","money":)") + std::to_string(money) + "}";
    }
    if (mine != 0)
    {
        rows += (rows.empty() ? "" : ",") + std::string(R"({"player":"я","money":)") + std::to_string(mine) + "}";
    }
    const std::size_t total = others.size() + (mine != 0 ? 1 : 0);
    std::string reply =
        R"({"s":{"activeStatus":1,"totalRequests":)" + std::to_string(total) + R"(,"requests":[)" + rows + "]}";
    if (!up.empty())
    {
        reply += R"(,"a":{"upRequest":")" + up + "\"}";
    }
    return reply + "}";
}

// A small model of the tower's queue behind three routes. The page load always shows the opening
// state, the status poll and each bid show the current sum, and every answer to a bid carries a
// new code, u1, u2 and so on, which the next bid has to use.
class Tower : public Siege
{
protected:
    // The tower holds the character's request at 1000 under one other at
    // 3000; each bid raises the character's request by 1000.
    void serve_tower()
    {
        server.on("GET", "/main.php", [](const RecordedRequest&) {
            return page(tower_page(
                R"({"activeStatus":1,"totalRequests":2,"requests":[{"player":"я","money":1000},{"player":"0","money":3000}]})",
                R"({"getStatus": "st 1", "requestAdd": "add"})"));
        });
        server.on("GET", "/gameplay/ajax/event.php", [this](const RecordedRequest&) {
            // The handlers run apart from the test's own thread, so the sum and the count are read
            // and changed under the lock.
            std::lock_guard guard(lock);
            return page(queue_reply(mine, {3000}, "u0"));
        });
        server.on("POST", "/gameplay/ajax/event.php", [this](const RecordedRequest&) {
            std::lock_guard guard(lock);
            mine += 1000;
            ++bids;
            // Runs before the reply is built and with the lock held, so the hook must not take the
            // lock itself.
            if (on_bid)
            {
                on_bid();
            }
            return page(queue_reply(mine, {3000}, "u" + std::to_string(bids)));
        });
    }

    std::mutex lock;
    std::uint64_t mine = 1000;
    int bids = 0;
    std::function<void()> on_bid;
};

// The price of first place is 3000, two clicks above 1000. Each post carries the code from the
// answer before it: u0 from the poll, u1 from the first bid.
TEST_F(Tower, a_late_bid_raises_click_by_click_to_the_place)
{
    serve_tower();
    auto [reply, answer] = rt::oneshot<auto_siege_kinds::SiegeBidReply>();
    auto_siege_kinds::CitydefBid action{
        .rule = {.cap = 3000, .bid = 0, .place = 1},
        .reply = std::move(reply),
        .draw_at = rt::Clock::now() + 60s};
    // The action is passed by reference because the burst keeps rule.bid up to date; it is checked
    // below as 3000.
    const auto result = citydef::citydef_bid(rozuz_ovezoz::engine::citydef_ports(ctx()), action, NO_PAUSE);
    // Two clicks: 2000, then 3000, which equals the cap and still bids.
    ASSERT_TRUE(std::holds_alternative<auto_siege_kinds::SiegeBidFinished>(result)) << result.index();
    const auto& finished = std::get<auto_siege_kinds::SiegeBidFinished>(result);
    EXPECT_EQ(finished.clicks, 2u);
    EXPECT_EQ(finished.my_bid, 3000u);
    EXPECT_EQ(action.rule.bid, 3000u);
    const auto posts = only(server.requests(), "POST");
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_TRUE(posts[0].body.starts_with("type=citydef&action=requestUp&vcode=u0&r=0.")) << posts[0].body;
    EXPECT_TRUE(posts[1].body.starts_with("type=citydef&action=requestUp&vcode=u1&r=0.")) << posts[1].body;
    // One page load and one poll: the sums of later clicks come from the replies to the bids.
    const auto polls = only(server.requests(), "GET");
    ASSERT_EQ(polls.size(), 2u);
    EXPECT_TRUE(polls[1].target.starts_with("/gameplay/ajax/event.php?type=citydef&action=getStatus&vcode=st%201&r=0."))
        << polls[1].target;
    EXPECT_EQ(event_texts("frame:reload"), (std::vector<std::string>{R"({"kind":"replay","source":"citydef-bid"})"}));
}

TEST_F(Tower, no_time_before_the_draw_means_no_click)
{
    serve_tower();
    auto [reply, answer] = rt::oneshot<auto_siege_kinds::SiegeBidReply>();
    // The cap of 5000 leaves room for the price of 3000, so the time is the only thing in the way.
    auto_siege_kinds::CitydefBid action{
        .rule = {.cap = 5000, .bid = 0, .place = 1},
        .reply = std::move(reply),
        .draw_at = rt::Clock::now() - 1s};
    EXPECT_EQ(
        citydef::citydef_bid(rozuz_ovezoz::engine::citydef_ports(ctx()), action, NO_PAUSE),
        auto_siege_kinds::SiegeBidReply(auto_siege_kinds::SiegeBidOutOfTime{.clicks = 0, .price = 3000}));
    EXPECT_TRUE(only(server.requests(), "POST").empty());
}

TEST_F(Tower, a_stop_during_a_pause_ends_the_burst)
{
    serve_tower();
    auto [reply, answer] = rt::oneshot<auto_siege_kinds::SiegeBidReply>();
    // Held in an optional so that the hook can destroy it: a dropped receiver is how the sender of
    // an action tells that it no longer waits.
    std::optional<rt::OneshotReceiver<auto_siege_kinds::SiegeBidReply>> waiting(std::move(answer));
    // The sender stops waiting right after the first bid went through.
    on_bid = [&] {
        waiting.reset();
    };
    // The draw is 120 s away, so two clicks with a pause of 30 s fit and the burst does start.
    auto_siege_kinds::CitydefBid action{
        .rule = {.cap = 5000, .bid = 0, .place = 1},
        .reply = std::move(reply),
        .draw_at = rt::Clock::now() + 120s};
    common::log::ScopedCapture capture;
    const rt::Instant started = rt::Clock::now();
    // A burst that slept through the pause would take its 30 s.
    const auto result = citydef::citydef_bid(rozuz_ovezoz::engine::citydef_ports(ctx()), action, {.fixed_ms = 30000});
    // Half the pause: passing means that the wait itself watches for the stop and does not notice
    // it only at the next click.
    EXPECT_LT(rt::Clock::now() - started, 15s);
    ASSERT_TRUE(std::holds_alternative<auto_siege_kinds::SiegeBidFinished>(result));
    // A stopped burst reports what it did as finished, with the one click that went through, and
    // no failure.
    EXPECT_EQ(std::get<auto_siege_kinds::SiegeBidFinished>(result).clicks, 1u);
    EXPECT_EQ(only(server.requests(), "POST").size(), 1u);
    EXPECT_TRUE(test_support::has_line(
        capture,
        "INFO rozuz_ovezoz::action_queue::executors::citydef: citydef: the run was stopped — ending the burst after 1 "
        "click(s)"));
}

TEST_F(Tower, a_verdict_before_any_click)
{
    serve_tower();
    auto [reply, answer] = rt::oneshot<auto_siege_kinds::SiegeBidReply>();
    // Already at the place wanted: on the board.
    auto_siege_kinds::CitydefBid action{
        .rule = {.cap = 9000, .bid = 0, .place = 2},
        .reply = std::move(reply),
        .draw_at = {}};
    // The character's 1000 stands second under 3000, which is the place asked for, so the verdict
    // is Holding.
    const auto result = citydef::citydef_bid(rozuz_ovezoz::engine::citydef_ports(ctx()), action, NO_PAUSE);
    ASSERT_TRUE(std::holds_alternative<auto_siege_kinds::SiegeBidVerdict>(result));
    EXPECT_EQ(
        std::get<auto_siege_kinds::SiegeBidVerdict>(result).verdict.code,
        ruzad_ived::plugins::auto_siege::page::citydef::BidDecision::Code::Holding);
    EXPECT_EQ(std::get<auto_siege_kinds::SiegeBidVerdict>(result).my_bid, 1000u);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(Siege, a_join)
{
    const std::string full_board = R"({"s": {"totalRequests": 50, "requests": []}, "a": {"upRequest": "u"}})";

    struct Case
    {
        std::string name;
        std::string join_reply;
        bool bid_after;
        auto_siege_kinds::CitydefJoinReply expected;
        std::size_t posts;
    };

    // A bid after joining needs all of these: no refusal, a queue that holds a draw, an upRequest
    // code and bid_after set. Each of the first four rows lacks one. The last row bids, and its
    // numbers, one request and a sum of 1000, come from the answer to the bid and not from the 50
    // of the join.
    const std::vector<Case> cases{
        {"refused even when a bid should follow",
         R"({"m": ["", "Заявки закрыты"], "a": {"upRequest": "u"}})",
         true,
         auto_siege_kinds::CitydefRefused{"Заявки закрыты"},
         1},
        {"no draw: no bid", queue_reply(0, {}), true, auto_siege_kinds::CitydefJoined{false, 0, std::nullopt}, 1},
        {"no upRequest: no bid",
         R"({"s": {"totalRequests": 50}})",
         true,
         auto_siege_kinds::CitydefJoined{false, 50, std::nullopt},
         1},
        {"no bid asked", full_board, false, auto_siege_kinds::CitydefJoined{false, 50, std::nullopt}, 1},
        {"a bid after joining", full_board, true, auto_siege_kinds::CitydefJoined{true, 1, 1000}, 2},
    };
    for (const auto& c : cases)
    {
        server.clear_requests();
        server.on("GET", "/main.php", [](const RecordedRequest&) {
            return page(tower_page(R"({"activeStatus":1,"totalRequests":50})", R"({"addRequest": "add 1"})"));
        });
        const std::string first = c.join_reply;
        server.on("POST", "/gameplay/ajax/event.php", [first](const RecordedRequest& request) {
            // The join and the bid post to the same address, so the body tells them apart.
            if (request.body.find("action=requestUp") != std::string::npos)
            {
                return page(queue_reply(1000, {}));
            }
            return page(first);
        });
        EXPECT_EQ(citydef::citydef_join(rozuz_ovezoz::engine::citydef_ports(ctx()), c.bid_after), c.expected) << c.name;
        const auto posts = only(server.requests(), "POST");
        ASSERT_EQ(posts.size(), c.posts) << c.name;
        EXPECT_TRUE(posts[0].body.starts_with("type=citydef&action=requestAdd&vcode=add%201&r=0.")) << posts[0].body;
    }
    server.on("GET", "/main.php", [](const RecordedRequest&) { return page("<html>карта</html>"); });
    EXPECT_EQ(
        citydef::citydef_join(rozuz_ovezoz::engine::citydef_ports(ctx()), false),
        auto_siege_kinds::CitydefJoinReply(auto_siege_kinds::CitydefNotTower{}));
}

// ---- The mage tower ----

TEST(CastlePlan, repeats_skipped_and_the_cost_saturates)
{
    // Effect 5 is listed twice; the first price, 100, is the one that counts. The price of 7 is
    // the largest 32-bit number, so adding anything to it would overflow.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> offer{{5, 100}, {7, 4294967295u}, {5, 1}};

    struct Case
    {
        std::vector<std::uint32_t> wanted;
        castle::PurchasePlan expected;
    };

    // Asking for 5 twice plans it once, and an effect not on offer is skipped once however often
    // it is named. 4294967295 + 100 stays at 4294967295 instead of wrapping to 99, which would
    // look cheap.
    const std::vector<Case> cases{
        {{5, 3, 5}, {.planned = {5}, .skipped = {3}, .cost = 100}},
        {{7, 5}, {.planned = {7, 5}, .skipped = {}, .cost = 4294967295u}},
        {{3, 3}, {.planned = {}, .skipped = {3}, .cost = 0}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(castle::plan_purchase(c.wanted, offer), c.expected) << c.wanted.size();
    }
}

// The key may be bare or quoted and its text in either kind of quotes. mtowerx has to be passed
// over although it begins with the same letters, and a number without quotes is no code.
TEST(CastleCode, the_quoted_text_after_mtower)
{
    EXPECT_EQ(castle::mtower_code_on_page(R"(var ba = {mtower: "ab12"};)"), "ab12");
    EXPECT_EQ(castle::mtower_code_on_page(R"(mtowerx: "no", "mtower":'c d')"), "c d");
    EXPECT_EQ(castle::mtower_code_on_page("mtower = 5"), std::nullopt);
}

TEST_F(Siege, a_purchase_plans_against_the_offer)
{
    server.on("GET", "/gameplay/ajax/castle_ajax.php", [](const RecordedRequest&) {
        // The price comes as text, and the offer brings a code of its own, which the purchase has
        // to send instead of the one that opened it.
        return page(R"({"r": {"vcode": "p v", "type": "1", "effects": {"5": {"price": "120"}}}})");
    });
    server.on("POST", "/gameplay/ajax/castle_ajax.php", [](const RecordedRequest&) {
        return page(R"({"ar": ["SUCCESS", "Эффект куплен"]})");
    });
    EXPECT_EQ(
        castle::castle_buff(aq::util::game_ports(ctx()), {5, 3, 5}, std::string("open 1")),
        castle_kinds::CastleBuffReply(
            castle_kinds::CastlePurchase{.bought = {5}, .skipped = {3}, .cost = 120, .message = "Эффект куплен"}));
    // A code was given, so the one GET is the offer itself; without one the page would be loaded
    // first to find it.
    const auto gets = only(server.requests(), "GET");
    ASSERT_EQ(gets.size(), 1u);
    // Here a space is escaped as a plus, unlike the %20 in the fort and siege tower requests.
    EXPECT_TRUE(
        gets[0].target.starts_with("/gameplay/ajax/castle_ajax.php?action=building&building=mtower&vcode=open+1&r="))
        << gets[0].target;
    const auto posts = only(server.requests(), "POST");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_TRUE(posts[0].body.starts_with("action=mtowerApply&effects=5&vcode=p+v&r=0.")) << posts[0].body;
    EXPECT_EQ(ctx().proxy_state->requests_in_flight.load(), 0u);
}

TEST_F(Siege, four_empty_offers_with_fresh_codes_give_up)
{
    std::atomic<int> opened{0};
    // An offer without effects but with a new mtower code asks for another try with that code.
    server.on("GET", "/gameplay/ajax/castle_ajax.php", [&](const RecordedRequest&) {
        const int n = ++opened;
        return page(R"({"r": {"vcode": "", "type": "1"}, "ba": {"mtower": "fresh)" + std::to_string(n) + "\"}}");
    });
    server.on("GET", "/main.php", [](const RecordedRequest&) {
        return page("<script>var ba = {mtower: \"first\"};</script>");
    });
    EXPECT_EQ(
        castle::castle_buff(aq::util::game_ports(ctx()), {5}, std::nullopt),
        castle_kinds::CastleBuffReply(castle_kinds::CastleNoOffer{"не удалось открыть витрину (код доступа устарел)"}));
    const auto gets = only(server.requests(), "GET");
    // The page load that finds the first code, then four openings. The answer to the fourth brings
    // fresh4, which is no longer tried.
    ASSERT_EQ(gets.size(), 5u);
    const std::vector<std::string> codes{"first", "fresh1", "fresh2", "fresh3"};
    for (std::size_t i = 0; i < codes.size(); ++i)
    {
        EXPECT_NE(gets[i + 1].target.find("vcode=" + codes[i] + "&"), std::string::npos) << gets[i + 1].target;
    }
    EXPECT_TRUE(only(server.requests(), "POST").empty());

    // Neither effects nor a new code: there is nothing to retry with, so the answer is an empty
    // offer and not a stale code.
    server.on("GET", "/gameplay/ajax/castle_ajax.php", [](const RecordedRequest&) { return page(R"({"error": ""})"); });
    EXPECT_EQ(
        castle::castle_buff(aq::util::game_ports(ctx()), {5}, std::string("x")),
        castle_kinds::CastleBuffReply(castle_kinds::CastleNoOffer{"нечего покупать (нет эффектов на витрине)"}));
    // With no code given and none on the page there is nothing to open the offer with, which is a
    // failure and not an empty offer.
    server.on("GET", "/main.php", [](const RecordedRequest&) { return page("<html>карта</html>"); });
    EXPECT_EQ(
        castle::castle_buff(aq::util::game_ports(ctx()), {5}, std::nullopt),
        castle_kinds::CastleBuffReply(
            castle_kinds::CastleFailed{"башня магов: не удалось получить код доступа (вы в замке?)"}));
}

TEST_F(Siege, a_refused_purchase_names_the_game_error)
{
    server.on("GET", "/gameplay/ajax/castle_ajax.php", [](const RecordedRequest&) {
        // Here the effect is an array with the price first, a second form that the offer reader
        // accepts next to the object with a price.
        return page(R"({"r": {"vcode": "p", "type": "1", "effects": {"5": ["10"]}}})");
    });
    server.on("POST", "/gameplay/ajax/castle_ajax.php", [](const RecordedRequest&) {
        return page(R"({"error": "мало NV"})");
    });
    // The effect the tower does not offer stays named with the refusal.
    EXPECT_EQ(
        castle::castle_buff(aq::util::game_ports(ctx()), {5, 9}, std::string("x")),
        castle_kinds::CastleBuffReply(castle_kinds::CastleFailed{
            .text = "сервер вернул ошибку «мало NV»",
            .server_error = "мало NV",
            .skipped = {9}}));
}

// ---- The arena ----

TEST_F(Siege, an_arena_accept_posts_the_fitting_offer_and_shows_the_answer)
{
    const std::string listing = test_support::load_fixture("page/arena.html");
    std::string committed = listing;
    // arpar[10]: the fight joined.
    const std::string open = R"(3, 0, 0, 0, "")";
    // Fails early if the fixture no longer holds this text; replace with npos as position would
    // throw.
    ASSERT_NE(committed.find(open), std::string::npos);
    committed.replace(committed.find(open), open.size(), R"(3, 0, 51, 0, "")");
    // The fixture is sent byte for byte, without page(), so it must already be in the encoding
    // that the reader expects.
    server.on("GET", "/main.php", [listing](const RecordedRequest&) {
        return Reply{.status = 200, .headers = {}, .body = listing};
    });
    server.on("POST", "/main.php", [committed](const RecordedRequest&) {
        return Reply{.status = 200, .headers = {}, .body = committed};
    });

    // With every limit at 0 no offer is ruled out, and the one picked shows in the post: pza is
    // 1:51 with the colon escaped, and 51 is also the fight that the answer gives as committed.
    const auto accepted = arena::arena_accept(
        rozuz_ovezoz::engine::arena_ports(ctx()),
        {.read_at = 0, .min_seconds_left = 0, .min_fighters = 0});
    ASSERT_TRUE(std::holds_alternative<auto_siege_kinds::ArenaShown>(accepted)) << accepted.index();
    EXPECT_TRUE(std::get<auto_siege_kinds::ArenaShown>(accepted).posted);
    EXPECT_EQ(std::get<auto_siege_kinds::ArenaShown>(accepted).page.committed, 51u);
    const auto posts = only(server.requests(), "POST");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].body, "post_id=19&act=2&vcode=acc9&bonus=15&mhp=150&pza=1%3A51");
    EXPECT_EQ(event_texts("frame:reload"), (std::vector<std::string>{R"({"kind":"replay","source":"arena-accept"})"}));

    // No offer with that many fighters: the listing is shown, nothing posted.
    server.clear_requests();
    const auto none = arena::arena_accept(
        rozuz_ovezoz::engine::arena_ports(ctx()),
        {.read_at = 0, .min_seconds_left = 0, .min_fighters = 100});
    ASSERT_TRUE(std::holds_alternative<auto_siege_kinds::ArenaShown>(none));
    EXPECT_FALSE(std::get<auto_siege_kinds::ArenaShown>(none).posted);
    EXPECT_TRUE(only(server.requests(), "POST").empty());

    server.on("GET", "/main.php", [](const RecordedRequest&) { return page("<html>карта</html>"); });
    EXPECT_EQ(
        arena::arena_accept(rozuz_ovezoz::engine::arena_ports(ctx()), {}),
        auto_siege_kinds::ArenaAcceptReply(auto_siege_kinds::ArenaNotArena{}));
}

} // namespace

} // namespace executors_siege_test

/*
 * Checks how replies to a walk step are read and turned into outcomes, and how a building is left
 * by following links until a walkable page is reached. The parser is tested on plain strings. The
 * step itself runs against the fixture's scripted HTTP server, whose recorded requests show what
 * was sent and how often, while proxy state, events and captured log lines show what was kept. The
 * building exit needs no server: a scripted set of callbacks stands in for page state and
 * fetching. Tiles appear in two systems: the wire uses mx and my, the outcomes and stored pages
 * use image coordinates.
 */
#include "rozuz_ovezoz/plugins/movement/actions/executor.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_fixture.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/movement/pages.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"

namespace movement_test
{

namespace
{

namespace aq = rozuz_ovezoz::action_queue;
namespace movement_kinds = rozuz_ovezoz::plugins::movement::kinds;
namespace mv = rozuz_ovezoz::plugins::movement::executor;
namespace ms = ruzad_ived::plugins::movement::driver::state;
using test_support::Reply;

// Two neighbours in wire coordinates, each with its own code. The step test below expects both in
// the stored page, the second with code c2.
const std::string ADJACENTS = "[[1001,991,\"c1\"],[1003,991,\"c2\"]]";
const std::string BUTTONS = "[[\"inf\",\"Ваш персонаж\",\"i1\"]]";

// Builds a well-formed step answer of six fields split by @: the GO tag, mx, my, neighbours,
// buttons and a bracketed tail. The message is the first item of the tail, which is where the
// tiredness text is put.
std::string go(int mx, int my, std::string_view message = "")
{
    return "GO@" + std::to_string(mx) + "@" + std::to_string(my) + "@" + ADJACENTS + "@" + BUTTONS + "@[\"" +
           std::string(message) + "\",3,[]]";
}

TEST(WalkReply, reads_steps_refusals_and_page_events_and_names_each_malformed_field)
{
    struct Case
    {
        std::string body;
        std::string expected; // "go x,y", "refused <reason>|-", "event <name>", or the error
    };

    // Wire and image coordinates differ by a fixed offset: 1002 - 80 = 922 across and 990 - 36 =
    // 954 down, so mx 1000 gives x 78. A leading plus sign is accepted, while 70000 is refused
    // because a u16 ends at 65535. The field count is checked before the contents, so the row with
    // five fields reports the count. An ERR reason is trimmed, and an empty or bracketed one
    // counts as no reason.
    const std::vector<Case> cases = {
        {go(1002, 990), "go 80,36"},
        {"GO@+1000@990@" + ADJACENTS + "@" + BUTTONS + "@[\"\",0,[]]", "go 78,36"},
        {"GO@1000@990@[]@[]", "GO response has 5 fields, expected 6"},
        {"GO@x@990@[]@[]@[]", "GO x is not a u16: x"},
        {"GO@1000@70000@[]@[]@[]", "GO y is not a u16: 70000"},
        {"GO@12@34@[]@[]@[]", "GO current image coord (12, 34) is off the map"},
        {"GO@1000@990@{@[]@[]", "GO adjacents: "},
        {"ERR", "refused -"},
        {"ERR@", "refused -"},
        {"ERR@[\"x\"]", "refused -"},
        {"ERR@  Туда не пройти  ", "refused Туда не пройти"},
        {"F5", "event F5"},
        {"QUEST@", "event Quest"},
        {"MESS@[\"a\",0,3]", "event Mess"},
        {"<html>", "unreadable"},
        {"", "unreadable"},
        {"GO", "GO response has 1 fields, expected 6"},
    };
    for (const auto& c : cases)
    {
        // Two kinds of bad input are kept apart. A body that starts as GO but is malformed comes
        // back as an error naming the field, while a body of no known kind, the empty one
        // included, is a successful parse holding WalkUnreadable.
        auto reply = mv::parse_walk_reply(c.body);
        std::string got;
        if (!reply)
        {
            got = reply.error();
        }
        else if (const auto* step = std::get_if<mv::WalkGo>(&*reply))
        {
            got = "go " + std::to_string(step->x) + "," + std::to_string(step->y);
        }
        else if (const auto* refused = std::get_if<mv::WalkRefused>(&*reply))
        {
            got = "refused " + refused->reason.value_or("-");
        }
        else if (std::holds_alternative<mv::WalkUnreadable>(*reply))
        {
            got = "unreadable";
        }
        else
        {
            // std::get throws if the variant holds something else, so an alternative not handled
            // above would fail the test here and not pass unseen.
            got = "event " + std::string(ms::page_event_kind_name(std::get<ms::PageEventKind>(*reply)));
        }
        // Only the start is compared, so the row for malformed neighbours can pin "GO adjacents: "
        // without fixing the JSON error text that follows it.
        EXPECT_TRUE(got.starts_with(c.expected)) << c.body << " gave " << got;
    }
    // Tiredness does not make the reply a refusal: it still parses as WalkGo with the flag set,
    // and walk_step later turns that into TooTired.
    const auto tired = mv::parse_walk_reply(go(1002, 990, mv::TIRED_TEXT));
    ASSERT_TRUE(tired);
    EXPECT_TRUE(std::get<mv::WalkGo>(*tired).tired);
}

TEST(WalkReply, the_request_names_the_tile_in_image_coordinates)
{
    // The inverse of the parser's conversion: 80 + 922 = 1002 and 36 + 954 = 990. The last
    // argument becomes the decimals of r, padded with zeros to nine digits, so 42 gives
    // 0.000000042.
    EXPECT_EQ(
        mv::walk_step_path(80, 36, "7", "abc", 42),
        "gameplay/ajax/map_ajax.php?act=1&mx=1002&my=990&gti=7&vcode=abc&r=0.000000042");
}

class WalkStepExecutor : public test_support::ActionFixture
{
protected:
    // Runs one step to image tile (79, 37), which is (1001, 991) on the wire. The code can be
    // changed by the caller, but gti stays 7, so a retry that uses another gti can be told apart
    // from the first try.
    ms::WalkStepOutcome walk(std::string vcode = "c1")
    {
        movement_kinds::WalkStep action{
            .vcode = std::move(vcode),
            .gti = "7",
            .reply = test_support::unanswered<ms::WalkStepOutcome>(),
            .x = 79,
            .y = 37};
        return mv::walk_step(rozuz_ovezoz::engine::movement_ports(ctx()), action);
    }

    // Overwrites a page slot under its lock. The guard is a temporary, so the lock is released at
    // the end of this statement and is not held when walk() runs next.
    void set_page(
        rozuz_ovezoz::locks::Mutex<std::optional<ruzad_ived::page::PageKind>>& slot,
        ruzad_ived::page::PageKind::Variant kind)
    {
        *rozuz_ovezoz::locks::lock_named(slot, "test") = ruzad_ived::page::PageKind{kind};
    }
};

TEST_F(WalkStepExecutor, a_step_moves_the_stored_map_page_and_the_tile)
{
    server.on("GET", "/gameplay/ajax/map_ajax.php", Reply{.status = 200, .headers = {}, .body = go(1001, 991)});
    EXPECT_EQ(walk(), ms::WalkStepOutcome{.kind = ms::WalkStepOutcome::Kind::Ok});
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The random part r differs from run to run, so the target is compared only up to "r=0.".
    EXPECT_TRUE(requests[0].target.starts_with("/gameplay/ajax/map_ajax.php?act=1&mx=1001&my=991&gti=7&vcode=c1&r=0."))
        << requests[0].target;
    const auto page = rozuz_ovezoz::plugins::movement::pages::last_map_page(rozuz_ovezoz::engine::page_ports(ctx()));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->current_pos, (ruzad_ived::page::MapPos{79, 37}));
    ASSERT_EQ(page->adjacents.size(), 2u);
    EXPECT_EQ(page->adjacents[1].vcode, "c2");
    EXPECT_EQ(event_texts("movement:map-page").size(), 1u);
}

TEST_F(WalkStepExecutor, answers_map_to_their_outcomes)
{
    // The tiredness text is Cyrillic and the game's bodies are read as windows-1251, so the body
    // is encoded first; raw UTF-8 would not decode back to the text being matched.
    server.on(
        "GET",
        "/gameplay/ajax/map_ajax.php",
        Reply{.status = 200, .headers = {}, .body = common::cp1251::encode(go(1001, 991, mv::TIRED_TEXT))});
    EXPECT_EQ(walk().kind, ms::WalkStepOutcome::Kind::TooTired);
    server.on("GET", "/gameplay/ajax/map_ajax.php", Reply{.status = 200, .headers = {}, .body = "F5"});
    EXPECT_EQ(
        walk(),
        (ms::WalkStepOutcome{.kind = ms::WalkStepOutcome::Kind::PageStateEvent, .page_kind = ms::PageEventKind::F5}));
    // The parser's error text travels unchanged into the reason of a Failed outcome, so the same
    // message is expected here as in the parser table.
    server.on("GET", "/gameplay/ajax/map_ajax.php", Reply{.status = 200, .headers = {}, .body = "GO@12@34@[]@[]@[]"});
    EXPECT_EQ(
        walk(),
        (ms::WalkStepOutcome{
            .kind = ms::WalkStepOutcome::Kind::Failed,
            .reason = "GO current image coord (12, 34) is off the map"}));
    server.on("GET", "/gameplay/ajax/map_ajax.php", Reply{.status = 503, .headers = {}, .body = ""});
    EXPECT_EQ(walk().kind, ms::WalkStepOutcome::Kind::Unavailable);

    // An answer that reads as none of the game's waits like a 503; it shows
    // in the log only, and there cut.
    common::log::ScopedCapture capture;
    // A repeatable body of 4096 bytes that is no known answer. Since 251 is prime, the values run
    // through 0 to 250 before repeating, starting with 7, 138 and 18, so control bytes and bytes
    // above 127 both occur.
    std::string garbage(4096, '\0');
    for (std::size_t i = 0; i < garbage.size(); ++i)
    {
        garbage[i] = static_cast<char>((i * 131 + 7) % 251);
    }
    for (const std::string& body : {garbage, std::string()})
    {
        server.on("GET", "/gameplay/ajax/map_ajax.php", Reply{.status = 200, .headers = {}, .body = body});
        EXPECT_EQ(
            walk(),
            (ms::WalkStepOutcome{
                .kind = ms::WalkStepOutcome::Kind::Unavailable,
                .reason = std::string(mv::UNREADABLE_REPLY_TEXT)}))
            << body.size();
    }
    // Capture began after the earlier answers, so the count covers just the two bodies of the
    // loop: one line for the garbage and one for the empty body.
    std::size_t unreadable = 0;
    for (const auto& line : capture.lines())
    {
        // A windows-1251 byte decodes to at most three.
        EXPECT_LT(line.size(), rozuz_ovezoz::action_queue::util::BODY_PREVIEW_LIMIT * 3 + 200) << line.substr(0, 200);
        unreadable += line.find("movement: walk step response unreadable (") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(unreadable, 2u);
}

TEST_F(WalkStepExecutor, a_bare_refusal_off_the_map_is_retried_once_with_fresh_codes)
{
    // The stored page decides whether a bare refusal is retried. With City stored, the session is
    // taken to be off the map, so main.php is fetched before the second try.
    set_page(ctx().proxy_state->current_page, ruzad_ived::page::PageKind::Variant::City);
    server.on("GET", "/gameplay/ajax/map_ajax.php", Reply{.status = 200, .headers = {}, .body = "ERR@"});
    // The page offers (1001, 991), the tile walk() asks for, with code "fresh" and gti 9. The
    // retry must carry these in place of c1 and 7. The first two numbers of inshp are the hp and
    // hp_max checked below.
    server.on(
        "GET",
        "/main.php",
        Reply{
            .status = 200,
            .headers = {},
            .body = "<script>var map = [[1000,990],[[1001,991,\"fresh\"]],9,\"day\",[0,0,0,0],\"\"];\nvar mapbt = "
                    "[];\nvar inshp = [120, 150, 30, 40, 600];</script>"});
    common::log::ScopedCapture capture;
    EXPECT_EQ(walk(), (ms::WalkStepOutcome{.kind = ms::WalkStepOutcome::Kind::ServerReject}));
    const auto requests = server.requests();
    // The step, the fetch of main.php and one retry. The server refuses the retry as well, and
    // that second refusal is returned as ServerReject without another round.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(requests[1].target.starts_with("/main.php")) << requests[1].target;
    EXPECT_NE(requests[2].target.find("gti=9&vcode=fresh"), std::string::npos) << requests[2].target;
    // The map page the un-park landed on is taken in whole: tile, vitals and
    // the inventory it offers.
    const auto lines = capture.lines();
    EXPECT_NE(
        std::find(
            lines.begin(),
            lines.end(),
            "INFO rozuz_ovezoz::action_queue::executors::movement: movement: walk step bounced off a parked session "
            "(page=City) — un-parked via main.php, retrying with a fresh vcode"),
        lines.end());
    EXPECT_FALSE(event_texts("player:tile").empty());
    {
        // The inner block ends the lock on player_state before walk() is called again below.
        auto player = rozuz_ovezoz::locks::lock_named(ctx().proxy_state->player_state, "test");
        ASSERT_TRUE(player->vitals);
        EXPECT_EQ(player->vitals->hp, 120u);
        EXPECT_EQ(player->vitals->hp_max, 150u);
    }
    EXPECT_TRUE(*rozuz_ovezoz::locks::lock_named(ctx().proxy_state->current_page_has_inventory, "test"));

    // The log is emptied so that the count below belongs to the second walk alone. The server
    // still answers ERR@; only the stored page differs, and that is enough to stop the retry.
    server.clear_requests();
    set_page(ctx().proxy_state->current_page, ruzad_ived::page::PageKind::Variant::Map);
    EXPECT_EQ(walk().kind, ms::WalkStepOutcome::Kind::ServerReject);
    EXPECT_EQ(server.requests().size(), 1u) << "on the map a refusal is not retried";
}

} // namespace

namespace
{

using ruzad_ived::page::PageKind;
using Variant = PageKind::Variant;

// The exit's pages as a script: each fetch lands on the next kind (none: no
// classified page); every page has a way out unless `dead_end` says which.
struct ExitScript
{
    // One entry per expected fetch, in order. A fetch beyond the end makes at() throw, so an exit
    // that goes on too long fails the test.
    std::vector<std::optional<Variant>> landings;
    std::optional<std::size_t> dead_end; // fetches after which the page has no way out
    std::string link = "main.php?get_id=56&act=10&go=out";
    // Answers has_city_location. It decides whether landing on a City page already counts as
    // arrival.
    bool city_location = false;
    std::vector<std::string> fetched;

    // The callbacks hold a pointer to this script, so it must stay alive and in place for as long
    // as the returned ports are used.
    mv::ExitPorts ports()
    {
        mv::ExitPorts out;
        out.escape = [this]() -> std::optional<rozuz_ovezoz::proxy_state::PageEscape> {
            // With dead_end 0 there is no way out even before the first fetch; with 1 the first
            // fetch still happens and the page it lands on is the dead end.
            if (dead_end && fetched.size() >= *dead_end)
            {
                return std::nullopt;
            }
            return rozuz_ovezoz::proxy_state::PageEscape{.link = link, .via = "ret"};
        };
        out.fetch = [this](std::string path) -> std::optional<PageKind> {
            // The path is recorded first, so size() - 1 is the index of the current fetch.
            fetched.push_back(std::move(path));
            const auto next = landings.at(fetched.size() - 1);
            return next ? std::optional(PageKind{*next}) : std::nullopt;
        };
        out.has_city_location = [this] {
            return city_location;
        };
        out.current_page_label = [] {
            return std::string("shop");
        };
        return out;
    }
};

ExitScript script(
    std::vector<std::optional<Variant>> landings,
    std::optional<std::size_t> dead_end = std::nullopt,
    std::string link = "main.php?get_id=56&act=10&go=out",
    bool city_location = false)
{
    ExitScript out;
    out.landings = std::move(landings);
    out.dead_end = dead_end;
    out.link = std::move(link);
    out.city_location = city_location;
    return out;
}

TEST(BuildingExit, follows_ways_out_until_a_walkable_page_and_names_each_failure)
{
    using K = ms::BuildingExitOutcome::Kind;

    struct Case
    {
        std::string name;
        ExitScript script;
        K kind;
        std::string text;
        std::size_t requests;
    };

    const std::string out = "main.php?get_id=56&act=10&go=out";
    // At most three hops are made, so the fourth landing in "three other pages" is never used
    // although it is a map. A missing page is Unavailable on the first fetch, but Failed with the
    // hop number later, when the character has already moved. An unacceptable link is treated like
    // having none: NoExit with no request made.
    std::vector<Case> cases = {
        {"map at once", script({Variant::Map}), K::Arrived, "", 1},
        {"yard then map", script({Variant::Shop, Variant::Map}), K::Arrived, "", 2},
        {"three other pages",
         script({Variant::Shop, Variant::Market, Variant::Auction, Variant::Map}),
         K::Failed,
         "still not routable after 3 hops",
         3},
        {"no way out", script({}, 0), K::NoExit, "", 0},
        {"dead end after one", script({Variant::Shop}, 1), K::Failed, "no way out after 1 hop(s)", 1},
        {"inventory twice", script({Variant::Inventory, Variant::Inventory}), K::Bounced, "", 2},
        {"city with a location", script({Variant::City}, std::nullopt, out, true), K::Arrived, "", 1},
        {"city without one", script({Variant::City, Variant::Map}), K::Arrived, "", 2},
        {"first fetch fails", script({std::nullopt}), K::Unavailable, "exit fetch returned no classified page", 1},
        {"second fetch fails",
         script({Variant::Shop, std::nullopt}),
         K::Failed,
         "exit hop 2 returned no classified page",
         2},
        {"a way out to another host", script({}, std::nullopt, "//evil.example/x"), K::NoExit, "", 0},
        {"a way out to the client", script({}, std::nullopt, "/__app/settings"), K::NoExit, "", 0},
        {"a way out with a scheme", script({}, std::nullopt, "javascript:alert(1)"), K::NoExit, "", 0},
    };
    // The loop variable is a reference because the ports write into c.script; with a copy per
    // iteration the table entry would stay unused.
    for (auto& c : cases)
    {
        const auto outcome = mv::exit_building_to_map(c.script.ports());
        EXPECT_EQ(outcome.kind, c.kind) << c.name << ": " << ms::value(outcome);
        EXPECT_EQ(outcome.text, c.text) << c.name;
        EXPECT_EQ(c.script.fetched.size(), c.requests) << c.name;
    }
}

TEST(BuildingExit, links_are_followed_only_on_the_game)
{
    // Relative and rooted paths are accepted, and a colon inside the query does not count as a
    // scheme.
    for (const auto* link : {"main.php?go=1", "/main.php", "gameplay/x.php?a=b:c"})
    {
        EXPECT_TRUE(mv::safe_page_link(link)) << link;
    }
    // Refused are an empty link, links naming a host or a scheme, the client's own /__app pages,
    // and a path whose colon is percent-encoded.
    for (const auto* link : {"", "//host/x", "https://host/x", "/__app/x", "/plugin%3Amovement", "data:text/html,1"})
    {
        EXPECT_FALSE(mv::safe_page_link(link)) << link;
    }
}

} // namespace

} // namespace movement_test

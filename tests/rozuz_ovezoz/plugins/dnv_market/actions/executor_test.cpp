// The DNV exchange sweep: its page readers, and one sweep over a local game
// page server from the world map through the cabinet to the exchange.

#include "rozuz_ovezoz/plugins/dnv_market/actions/executor.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_fixture.hpp"
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/plugins/movement/records/record.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "ruzad_ived/plugins/chat/message.hpp"

namespace dnv_market_test
{

namespace
{

namespace aq = rozuz_ovezoz::action_queue;
namespace dnv = rozuz_ovezoz::plugins::dnv_market::executor;
using dnv::DnvOffer;
using ruzad_ived::page::PageKind;
using test_support::RecordedRequest;
using test_support::Reply;
namespace button = ruzad_ived::page::button;

// Literal tables and structs test the offer parser, the offer choice, the cabinet link and the
// result text; a scripted local server then tests whole sweeps. A sweep starts from the cabinet
// link stored in the context, follows the cabinet's link to the exchange, requests the links of
// the offers it picks and leaves by the exchange page's return button. In these tests
// dnv_market_bid returns true when it skips or can't read the exchange, and false once it has read
// the offers, whether or not a bid was placed or accepted. Page bodies are encoded as cp1251 here,
// so the Cyrillic titles and labels reach the sweep in that encoding.
Reply page(const std::string& text)
{
    return Reply{.status = 200, .headers = {}, .body = common::cp1251::encode(text)};
}

// Adds the button cell to the given cells. The link sits in single quotes inside the double-quoted
// onclick attribute, so callers write its ampersands as &amp; and the parser is expected to turn
// them back.
std::string offer_row(const std::string& cells, const std::string& link)
{
    return "<tr>" + cells + "<td><input type=button value=\"Оставить заявку\" onclick=\"location='" + link +
           "'\"></td></tr>";
}

std::string cells(const std::string& a, const std::string& b, const std::string& c)
{
    return "<td>" + a + "</td><td><b>" + b + "</b></td><td>" + c + "</td>";
}

// Two of the five data rows survive. The others fail for one reason each: only two cells before
// the button, a location without quotes, and "abc" where a number belongs. The last row has no bid
// in its link and is still kept, with an empty bid. Separators vanish from the numbers: "1 234"
// becomes 1234 and "12.5" becomes 125, while "24" stays 24.
TEST(DnvOffers, rows_with_a_quoted_link_and_three_numeric_cells)
{
    const std::string text = "<table><tr><th>DNV</th></tr>" +
                             offer_row(cells("1 234", "12.5", "120"), "main.php?mselect=12&amp;bid=7&amp;vcode=x") +
                             offer_row("<td>5</td><td>6</td>", "main.php?bid=8") +
                             "<tr><td>5</td><td>6</td><td>7</td><td>Оставить заявку location=main.php</td></tr>" +
                             offer_row(cells("abc", "1", "2"), "main.php?bid=9") +
                             offer_row(cells("5", "24", "120"), "main.php?mselect=12") + "</table>";
    EXPECT_EQ(
        dnv::parse_dnv_offers(text),
        (std::vector<DnvOffer>{
            {.link = "main.php?mselect=12&bid=7&vcode=x", .bid = "7", .amount = 1234, .rate = 125, .cost = 120},
            {.link = "main.php?mselect=12", .bid = "", .amount = 5, .rate = 24, .cost = 120},
        }));
}

// The cap is inclusive and is compared with the cost, while the order of preference goes by the
// rate. Offers are marked as used by their bid text, not by their position.
TEST(DnvOffers, the_cheapest_affordable_unused_offer_is_chosen)
{
    const auto offer = [](std::string bid, std::uint64_t rate, std::uint64_t cost) {
        return DnvOffer{.link = "l", .bid = std::move(bid), .amount = 1, .rate = rate, .cost = cost};
    };

    struct Case
    {
        std::string name;
        std::vector<DnvOffer> offers;
        std::uint64_t max_spend;
        std::set<std::string> used;
        // An index into offers, or nullopt when no offer qualifies. In "lowest rate wins" both
        // cost 50, and the rate of 20 beats 30, so the answer is 1.
        std::optional<std::size_t> chosen;
    };

    // The two tie cases belong together: at equal rates row 0 wins, and once "a" is in the used
    // set the same input gives row 1. With empty bids, one used entry "" rules out both rows, so
    // the answer is nullopt.
    const Case cases[] = {
        {"cost equal to the cap", {offer("a", 30, 100)}, 100, {}, 0},
        {"one NV over the cap", {offer("a", 30, 101)}, 100, {}, std::nullopt},
        {"lowest rate wins", {offer("a", 30, 50), offer("b", 20, 50)}, 100, {}, 1},
        {"upper row on a tie", {offer("a", 20, 50), offer("b", 20, 50)}, 100, {}, 0},
        {"tie, upper used", {offer("a", 20, 50), offer("b", 20, 50)}, 100, {"a"}, 1},
        {"empty bids share one id", {offer("", 20, 50), offer("", 25, 50)}, 100, {""}, std::nullopt},
        {"nothing offered", {}, 100, {}, std::nullopt},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(dnv::choose_offer(c.offers, c.max_spend, c.used), c.chosen) << c.name;
    }
}

TEST(CabinetLink, only_the_map_and_the_mine_carry_one)
{
    ruzad_ived::page::MapPage map;
    // The first button has no link and the second has one. The expected nullopt shows that the
    // search doesn't go on to a later inf button when the first has no link.
    map.mapbt = {
        {.label = "Инфо", .vcode = "i", .link = std::nullopt, .kind = button::PageButtonKind::Variant::Inf},
        {.label = "Инфо",
         .vcode = "j",
         .link = "main.php?go=inf&vcode=j",
         .kind = button::PageButtonKind::Variant::Inf},
    };
    ruzad_ived::plugins::mines::parser::MinePage mine;
    mine.buttons = {{.id = "inf", .label = "Инфо", .vcode = "", .url = "main.php?go=inf"}};
    EXPECT_EQ(dnv::find_cabinet_link(map, mine, PageKind::Variant::Map), std::nullopt)
        << "the first inf button decides";
    EXPECT_EQ(dnv::find_cabinet_link(map, mine, PageKind::Variant::Mine), std::nullopt) << "a mine button needs a code";
    mine.buttons.front().vcode = "m";
    // The code only decides whether the button counts: the url comes back as it stands, without
    // "m" added to it.
    EXPECT_EQ(dnv::find_cabinet_link(map, mine, PageKind::Variant::Mine), "main.php?go=inf");
    // The page kind selects the source, so both filled structs are ignored for a city or for an
    // unknown page.
    EXPECT_EQ(dnv::find_cabinet_link(map, mine, PageKind::Variant::City), std::nullopt);
    EXPECT_EQ(dnv::find_cabinet_link(map, mine, std::nullopt), std::nullopt);
}

const std::string RETURN_BUTTON =
    "<input type=button value=\"Вернуться\" onclick=\"location='main.php?get_id=56&act=10&go=ret&vcode=r1'\">";
const std::string MAP_PAGE = R"(<script>var map = [[1,2]]; var mapbt = [["inf","Инфо","i1"]];</script>)";
// The forum link comes first and has an mselect of its own, so taking the first link with that
// parameter would miss the exchange.
const std::string CABINET_PAGE =
    "<a href=\"https://forum.vivovir.ru/?mselect=10\">Форум</a><a href=\"main.php?mselect=12\">Биржа</a>";

class DnvSweep : public test_support::ActionFixture
{
protected:
    DnvSweep()
    {
        set_cookie("VazidOdez", "424242");
        ruzad_ived::page::MapPage map;
        // The sweep's first step uses this stored link, so the server is not asked for the map
        // before the cabinet. Without a link here there would be nothing to start from.
        map.mapbt = {
            {.label = "Инфо",
             .vcode = "i1",
             .link = "main.php?get_id=56&act=10&go=inf&vcode=i1",
             .kind = button::PageButtonKind::Variant::Inf}};
        *rozuz_ovezoz::locks::write_named(ctx().movement->map_page, rozuz_ovezoz::plugins::movement::MAP_PAGE_SLOT) =
            map;
        *rozuz_ovezoz::locks::lock_named(ctx().proxy_state->session_page, "test") = PageKind::Variant::Map;
        *rozuz_ovezoz::locks::lock_named(ctx().proxy_state->current_page, "test") = PageKind::Variant::Info;
        // The session page above is set to Map and the current page to Info on purpose: the city
        // test changes only the session page and the sweep then skips, so that is the slot that
        // decides.
        server.on("GET", "/main.php", [this](const RecordedRequest& request) {
            const std::string& target = request.target;
            if (target.find("go=inf") != std::string::npos)
            {
                return page(CABINET_PAGE);
            }
            // This must be tested before mselect=12, because the bid links carry both parameters.
            // In the other order a bid would be answered with the exchange page and never reach
            // the used list.
            if (target.find("bid=") != std::string::npos)
            {
                used.push_back(target);
                return page("ok");
            }
            if (target.find("mselect=12") != std::string::npos)
            {
                return page(exchange());
            }
            // Whatever matches none of the branches gets the map, including the request for the
            // way back.
            return page(MAP_PAGE);
        });
    }

    // Costs are amount times rate: 7 × 30 = 210, 5 × 24 = 120 and 4 × 25 = 100. The rows are not
    // sorted by rate, so page order can't pass for the right choice. The page is the same on every
    // request, so a bid already placed is still listed and the sweep has to remember it.
    std::string exchange() const
    {
        std::string rows;
        rows += offer_row(cells("7", "30", "210"), "main.php?mselect=12&amp;bid=11&amp;vcode=b");
        rows += offer_row(cells("5", "24", "120"), "main.php?mselect=12&amp;bid=12&amp;vcode=b");
        rows += offer_row(cells("4", "25", "100"), "main.php?mselect=12&amp;bid=13&amp;vcode=b");
        return "<h3>Биржа покупки DNV за NV</h3><table>" + rows + "</table>" + RETURN_BUTTON;
    }

    std::vector<std::string> used;
};

TEST_F(DnvSweep, a_spend_cap_of_0_is_skipped_unsent)
{
    // The feature is enabled and the cabinet link is in place, so the zero cap alone stops the
    // sweep.
    EXPECT_TRUE(dnv::dnv_market_bid(
        rozuz_ovezoz::engine::dnv_market_ports(ctx()),
        {.max_spend = 0, .interval_minutes = 5, .enabled = true}));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(DnvSweep, a_session_in_a_city_has_no_cabinet_link_and_is_skipped_unsent)
{
    common::log::ScopedCapture capture;
    *rozuz_ovezoz::locks::lock_named(ctx().proxy_state->session_page, "test") = PageKind::Variant::City;
    EXPECT_TRUE(dnv::dnv_market_bid(
        rozuz_ovezoz::engine::dnv_market_ports(ctx()),
        {.max_spend = 120, .interval_minutes = 5, .enabled = true}));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(std::ranges::any_of(capture.lines(), [](const std::string& line) {
        return line.ends_with("dnv_market: no live go=inf from city — skipping");
    }));
}

TEST_F(DnvSweep, bids_within_the_cap_cheapest_first_and_goes_back)
{
    common::log::ScopedCapture capture;
    // The chat sorts the bid lines under their own category.
    std::vector<std::pair<std::string, ruzad_ived::plugins::chat::message::SystemKind>> kind_lines;
    // The hook receives the text together with its kind, which the captured log lines checked
    // below don't show. It has to be in place before the sweep runs.
    ctx().chat_hooks->kind_line = [&](std::string text, ruzad_ived::plugins::chat::message::SystemKind kind) {
        kind_lines.emplace_back(std::move(text), kind);
    };
    EXPECT_FALSE(dnv::dnv_market_bid(
        rozuz_ovezoz::engine::dnv_market_ports(ctx()),
        {.max_spend = 120, .interval_minutes = 5, .enabled = true}));
    // The cap limits each offer, not the sum: 120 and 100 are both placed under a cap of 120, and
    // only the offer of 210 is left out.
    ASSERT_EQ(used.size(), 2u);
    // The closing ampersand ends the number, so a longer bid that begins with 12 would not match;
    // the name in front keeps mselect=12 from matching.
    EXPECT_NE(used[0].find("bid=12&"), std::string::npos) << "the lowest rate within the cap first";
    EXPECT_NE(used[1].find("bid=13&"), std::string::npos);
    const auto lines = capture.lines();
    // Counts matches instead of looking for one, so a line written twice fails the checks below.
    const auto count = [&](std::string_view part) {
        return std::ranges::count_if(lines, [&](const std::string& line) {
            return line.find(part) != std::string::npos;
        });
    };
    EXPECT_EQ(count("dnv_market: left bid — 5 DNV for 120 NV (bid 12)"), 1);
    EXPECT_EQ(count("chat: client line: Авто-Биржа DNV: оставлена заявка — 5 DNV за 120 NV."), 1);
    // The 3 includes the offer above the cap, since the summary counts what the page listed and
    // not what could be afforded.
    EXPECT_EQ(count("dnv_market: swept — 3 offer(s), best rate 24, 2 bid(s) placed, session restored to map"), 1);
    EXPECT_EQ(count("Авто-Биржа DNV: биржа проверена"), 0) << "the bids have their own lines";
    using Kind = ruzad_ived::plugins::chat::message::SystemKind;
    EXPECT_EQ(
        kind_lines,
        (std::vector<std::pair<std::string, Kind>>{
            {"Авто-Биржа DNV: оставлена заявка — 5 DNV за 120 NV.", Kind::DnvMarket},
            {"Авто-Биржа DNV: оставлена заявка — 4 DNV за 100 NV.", Kind::DnvMarket}}));
    // Two bids still lead to a single reload of the frame.
    EXPECT_EQ(event_texts("frame:reload"), std::vector<std::string>{R"({"kind":"fresh","source":"dnv-market"})"});
    ASSERT_FALSE(server.requests().empty());
    EXPECT_NE(server.requests().back().target.find("go=ret&vcode=r1"), std::string::npos) << "the way back";
}

TEST_F(DnvSweep, a_sweep_that_finds_no_offer_within_the_cap_tells_the_player)
{
    common::log::ScopedCapture capture;
    // The cheapest offer costs 100, so a cap of 99 is the highest that excludes all three. The
    // best rate in the message is still 24, taken from offers that were out of reach.
    EXPECT_FALSE(dnv::dnv_market_bid(
        rozuz_ovezoz::engine::dnv_market_ports(ctx()),
        {.max_spend = 99, .interval_minutes = 5, .enabled = true}));
    EXPECT_TRUE(used.empty());
    EXPECT_TRUE(std::ranges::any_of(capture.lines(), [](const std::string& line) {
        return line.ends_with(
            "chat: client line: Авто-Биржа DNV: биржа проверена — 3 предложения, лучший курс 24; заявка не оставлена: "
            "ни одно не укладывается в 99 NV.");
    }));
}

TEST(DnvSweepText, names_the_offers_by_their_count_or_says_there_were_none)
{
    struct Case
    {
        std::size_t offers;
        std::optional<std::uint64_t> best_rate;
        const char* text;
    };

    // The counts cover the Russian plural forms: 1 takes the singular, 5 the genitive plural, and
    // 22 follows its last digit and takes the form used for 2. With no offers there is no rate,
    // and the text leaves out both the rate and the cap.
    const Case cases[] = {
        {0, std::nullopt, "Авто-Биржа DNV: биржа проверена — предложений нет."},
        {1,
         30,
         "Авто-Биржа DNV: биржа проверена — 1 предложение, лучший курс 30; заявка не оставлена: ни одно не "
         "укладывается в 50 NV."},
        {5,
         24,
         "Авто-Биржа DNV: биржа проверена — 5 предложений, лучший курс 24; заявка не оставлена: ни одно не "
         "укладывается в 50 NV."},
        {22,
         7,
         "Авто-Биржа DNV: биржа проверена — 22 предложения, лучший курс 7; заявка не оставлена: ни одно не "
         "укладывается в 50 NV."},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(dnv::sweep_result_text(c.offers, c.best_rate, 50), c.text) << c.offers;
    }
}

TEST_F(DnvSweep, a_rejected_bid_stops_the_sweep_without_a_retry)
{
    // Registers the same method and path as the fixture did, this time with a handler that differs
    // only in its answer to a bid.
    server.on("GET", "/main.php", [this](const RecordedRequest& request) {
        const std::string& target = request.target;
        if (target.find("go=inf") != std::string::npos)
        {
            return page(CABINET_PAGE);
        }
        if (target.find("bid=") != std::string::npos)
        {
            // The game's refusal is played as a redirect with a msg parameter, where the fixture
            // answers an accepted bid with a 200 page.
            return Reply{.status = 302, .headers = {{"Location", "/main.php?msg=2"}}, .body = ""};
        }
        if (target.find("mselect=12") != std::string::npos)
        {
            return page(exchange());
        }
        return page(MAP_PAGE);
    });
    common::log::ScopedCapture capture;
    // A cap of 500 admits all three offers, so the price can't be what ends the sweep. The result
    // is false, the same as after a successful sweep.
    EXPECT_FALSE(dnv::dnv_market_bid(
        rozuz_ovezoz::engine::dnv_market_ports(ctx()),
        {.max_spend = 500, .interval_minutes = 5, .enabled = true}));
    const auto lines = capture.lines();
    EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line) {
        // The match ends at the opening bracket, which leaves the wording of the reason free to
        // change.
        return line.find("dnv_market: bid 12 rejected (") != std::string::npos;
    }));
    EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line) {
        return line.ends_with("chat: client line: Авто-Биржа DNV: игра не приняла заявку — 5 DNV за 120 NV.");
    }));
}

TEST_F(DnvSweep, an_exchange_that_does_not_render_asks_for_a_retry)
{
    server.on("GET", "/main.php", [](const RecordedRequest& request) {
        if (request.target.find("go=inf") != std::string::npos)
        {
            return page(CABINET_PAGE);
        }
        if (request.target.find("mselect=12") != std::string::npos)
        {
            // The reply has status 200 but neither the exchange's title nor its table, so the
            // sweep has to judge by the content. The return button is kept so that it can still
            // leave.
            return page("<p>Технические работы</p>" + RETURN_BUTTON);
        }
        return page(MAP_PAGE);
    });
    // True here, against false for an exchange that was read but had nothing within the cap: an
    // unreadable page must not count as an exchange without offers.
    EXPECT_TRUE(dnv::dnv_market_bid(
        rozuz_ovezoz::engine::dnv_market_ports(ctx()),
        {.max_spend = 500, .interval_minutes = 5, .enabled = true}));
    EXPECT_NE(server.requests().back().target.find("go=ret"), std::string::npos)
        << "the page without the title carries the way back";
}

} // namespace

} // namespace dnv_market_test

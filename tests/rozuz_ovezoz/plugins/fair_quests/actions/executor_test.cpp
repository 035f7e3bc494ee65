// The fair's quest giver and shop over a local game page server.

#include "rozuz_ovezoz/plugins/fair_quests/actions/executor.hpp"

#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "rozuz_ovezoz/action_queue/action_fixture.hpp"
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/plugins/fair_quests/actions/kinds.hpp"

namespace executors_fair_quests_test
{

namespace
{

namespace aq = rozuz_ovezoz::action_queue;
namespace fair_quests_kinds = rozuz_ovezoz::plugins::fair_quests::kinds;
namespace fair = rozuz_ovezoz::plugins::fair_quests::executor;
using test_support::RecordedRequest;
using test_support::Reply;

// Calls the executor's functions directly and checks both the typed reply and the requests the
// server recorded. The first tests cover functions that need no server: finding the quest button's
// code, building paths and choosing how many units to buy. After them, two fixtures play the quest
// giver and the shop, with handlers that change a small state under a mutex, so a later call in a
// test sees what an earlier one did. Page texts are written in UTF-8 and pass through this helper,
// which encodes them to cp1251 for the executor to decode.
Reply page(const std::string& text)
{
    return Reply{.status = 200, .headers = {}, .body = common::cp1251::encode(text)};
}

// Builds a quest answer of three parts split by `@`; the last holds the mode and the quest id. For
// example, 630 in mode 1 gives `QUEST@["Описание"]@["face.gif",[1,"Дальше",630]]`. The text goes
// in unescaped, so a double quote in it would break the JSON.
std::string quest_state(std::uint32_t qid, int mode, const std::string& text)
{
    return fmt::format(R"(QUEST@["{}"]@["face.gif",[{},"Дальше",{}]])", text, mode, qid);
}

// The quests are links inside the text part, with mode 0 and id 0 after it. Their attributes are
// unquoted, which keeps the JSON string whole. An empty list gives empty text, which the giver
// also uses to answer for a quest it does not have.
std::string quest_list(const std::vector<std::uint32_t>& ids)
{
    std::string links;
    for (const std::uint32_t id : ids)
    {
        links += fmt::format("<a href=# onclick=QSel({})>Квест {}</a>", id, id);
    }
    return fmt::format(R"(QUEST@["{}"]@["face.gif",[0,"",0]])", links);
}

// Returns the value still percent-encoded, so tests can check the encoding itself. A missing key
// and an empty value both give an empty string.
std::string query_value(const RecordedRequest& request, const std::string& key)
{
    const std::string marker = key + "=";
    for (auto at = request.target.find(marker); at != std::string::npos; at = request.target.find(marker, at + 1))
    {
        // The name must follow `?` or `&`; otherwise a search for `code` would stop inside
        // `vcode`.
        if (at > 0 && (request.target[at - 1] == '?' || request.target[at - 1] == '&'))
        {
            const auto start = at + marker.size();
            // For the last parameter `find` returns npos; the length is then far too large and
            // `substr` cuts it at the end of the string.
            return request.target.substr(start, request.target.find('&', start) - start);
        }
    }
    return {};
}

TEST(QuestButton, the_first_que_entry_needs_a_non_empty_third_element)
{
    struct Case
    {
        std::string mapbt;
        std::optional<std::string> code;
    };

    // In the second case the first `que` entry lacks a code and the complete one after it is not
    // used instead. The last case is a `mapbt` that is not an array.
    const Case cases[] = {
        {R"([["inf","Инфо","i"],["que","Квесты","q1"]])", "q1"},
        {R"([["que","Квесты"],["que","Квесты","q2"]])", std::nullopt},
        {R"([["que","Квесты",""]])", std::nullopt},
        {R"([["dep","Войти","d"]])", std::nullopt},
        {R"("que")", std::nullopt},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(fair::quest_button_code("<script>var mapbt = " + c.mapbt + ";</script>"), c.code) << c.mapbt;
    }
}

TEST(QuestPaths, page_codes_are_percent_encoded)
{
    // Encoding keeps a code from adding parameters of its own: `a&qid=9` stays one value. Quest id
    // 0 means no quest, and `qid` is then left out.
    EXPECT_EQ(
        fair::quest_select_path("a&qid=9", 631, "0.000000001"),
        "gameplay/ajax/quest_ajax.php?vcode=a%26qid%3D9&act=1&qid=631&r=0.000000001");
    EXPECT_EQ(fair::quest_select_path("c", 0, "0.5"), "gameplay/ajax/quest_ajax.php?vcode=c&act=1&r=0.5");
    // An act path carries no `r`, while the select paths do; the quest giver below tells the two
    // apart by that. True gives `act=2`, a hand-in.
    EXPECT_EQ(fair::quest_act_path("c d", true, 630), "gameplay/ajax/quest_ajax.php?vcode=c%20d&act=2&qid=630");
}

TEST(UnitsToBuy, portions_are_picked_in_order_within_the_money)
{
    struct Case
    {
        std::vector<std::uint32_t> portions;
        std::optional<double> money;
        std::optional<double> price;
        std::uint32_t units;
    };

    // A portion too dear is skipped and later ones are still tried. With 50 at 10 each, the first
    // 3 leave 20, the second 3 need 30 and are passed over, and the 2 cost exactly 20, so 5 units.
    // With 49.99 only 19.99 is left after the 3, so the 2 do not fit.
    const Case cases[] = {
        {{3, 2}, 40.0, 10.0, 3},
        {{3, 3, 2}, 50.0, 10.0, 5},
        {{3, 2}, 49.99, 10.0, 3},
        {{3, 2}, 40.0, 0.0, 5},
        {{3, 2}, std::nullopt, 10.0, 5},
        {{3, 2}, 5.0, 10.0, 0},
        {{}, 40.0, 10.0, 0},
        {{3, 2}, std::numeric_limits<double>::infinity(), 10.0, 5},
        {{3, 2}, -std::numeric_limits<double>::infinity(), 10.0, 0},
        {{3, 2}, std::numeric_limits<double>::quiet_NaN(), 10.0, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(fair::units_to_buy(c.portions, c.money, c.price), c.units) << fmt::format("{}", c.portions.size());
    }
}

// A quest giver whose quests sit in the modes of `modes`; a take moves a
// quest from 1 to 2, a hand-in removes it.
class FairQuests : public test_support::ActionFixture
{
protected:
    // The button's code holds an `&` on purpose, so that a request with an unencoded code is
    // turned away.
    FairQuests()
    {
        set_cookie("VazidOdez", "424242");
        server.on("GET", "/main.php", page(R"(<script>var map = []; var mapbt = [["que","Квесты","Q&1"]];</script>)"));
        server.on("GET", "/gameplay/ajax/quest_ajax.php", [this](const RecordedRequest& request) {
            std::lock_guard lock(mutex);
            // Compared in encoded form: an unencoded `vcode=Q&1` would read as `Q` and get the
            // error.
            if (query_value(request, "vcode") != "Q%261")
            {
                return page("ERROR@");
            }
            const std::string qid_text = query_value(request, "qid");
            if (qid_text.empty())
            {
                std::vector<std::uint32_t> ids;
                for (const auto& [id, mode] : modes)
                {
                    ids.push_back(id);
                }
                return page(quest_list(ids));
            }
            const auto qid = static_cast<std::uint32_t>(std::stoul(qid_text));
            // The two ways to fail differ: a failing quest answers with HTTP 404, a garbled one
            // with status 200 and text that is not a quest answer. Both are checked before the
            // quest is looked up, so they leave its mode alone.
            if (failing.contains(qid))
            {
                return Reply{.status = 404, .headers = {}, .body = ""};
            }
            if (garbled.contains(qid))
            {
                return page("не ответ по квесту");
            }
            const auto found = modes.find(qid);
            if (found == modes.end())
            {
                return page(quest_list({}));
            }
            const std::string act = query_value(request, "act");
            // Looking at a quest and taking it both send `act=1`; the missing `r` marks the take.
            // The mode is not checked here, so a request sent in a wrong mode would go through and
            // show in `act_requests`.
            if (query_value(request, "r").empty() && act == "1")
            {
                found->second = 2;
                return page(quest_state(qid, 0, "Квест взят"));
            }
            if (query_value(request, "r").empty() && act == "2")
            {
                // `found` is invalid after the erase, so the answer is built from `qid`.
                modes.erase(found);
                return page(quest_state(qid, 0, "Спасибо! Награда выдана"));
            }
            return page(quest_state(qid, found->second, "Описание"));
        });
    }

    // Counts takes and hand-ins by the missing `r`; list and view requests carry one and are left
    // out.
    std::size_t act_requests()
    {
        std::size_t count = 0;
        for (const auto& request : server.requests())
        {
            count += request.path == "/gameplay/ajax/quest_ajax.php" && query_value(request, "r").empty() ? 1 : 0;
        }
        return count;
    }

    std::mutex mutex;
    // Mode 1 can be taken, mode 2 handed in. The map is ordered by id, which fixes the order of
    // the menu as 630, 631.
    std::map<std::uint32_t, int> modes{{630, 1}, {631, 2}};
    std::set<std::uint32_t> failing;
    std::set<std::uint32_t> garbled;
};

TEST_F(FairQuests, the_menu_lists_the_quests_or_says_there_is_no_giver)
{
    EXPECT_EQ(
        fair::fair_quest_menu(rozuz_ovezoz::engine::fair_quests_ports(ctx())),
        fair_quests_kinds::FairQuestMenuReply(
            fair_quests_kinds::FairMenuList{{{"Квест 630", 630}, {"Квест 631", 631}}}));
    // The button stays but loses its code, which counts as having no quest giver.
    server.on("GET", "/main.php", page(R"(<script>var map = []; var mapbt = [["que","Квесты"]];</script>)"));
    server.clear_requests();
    EXPECT_EQ(
        fair::fair_quest_menu(rozuz_ovezoz::engine::fair_quests_ports(ctx())),
        fair_quests_kinds::FairQuestMenuReply(fair_quests_kinds::FairNoQuestGiver{}));
    // The map page is the one request: without a code the quest address is not asked.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(
        fair::fair_quest_act(rozuz_ovezoz::engine::fair_quests_ports(ctx()), 630, false),
        fair_quests_kinds::FairQuestActReply(fair_quests_kinds::FairFailed{"на этой клетке нет квестов"}));
}

TEST_F(FairQuests, a_quest_is_acted_on_only_in_the_wanted_mode)
{
    // False asks to take and needs mode 1, true asks to hand in and needs mode 2. The refusal
    // carries the mode that was found, and an unknown quest such as 999 reports 0.
    EXPECT_EQ(
        fair::fair_quest_act(rozuz_ovezoz::engine::fair_quests_ports(ctx()), 631, false),
        fair_quests_kinds::FairQuestActReply(fair_quests_kinds::FairActNotReady{2}));
    EXPECT_EQ(
        fair::fair_quest_act(rozuz_ovezoz::engine::fair_quests_ports(ctx()), 630, true),
        fair_quests_kinds::FairQuestActReply(fair_quests_kinds::FairActNotReady{1}));
    EXPECT_EQ(
        fair::fair_quest_act(rozuz_ovezoz::engine::fair_quests_ports(ctx()), 999, false),
        fair_quests_kinds::FairQuestActReply(fair_quests_kinds::FairActNotReady{0}));
    EXPECT_EQ(act_requests(), 0u) << "no act request in a wrong mode";

    // The order matters: the take moves 630 to mode 2, which lets the hand-in after it succeed.
    EXPECT_EQ(
        fair::fair_quest_act(rozuz_ovezoz::engine::fair_quests_ports(ctx()), 630, false),
        fair_quests_kinds::FairQuestActReply(fair_quests_kinds::FairActDone{"Квест взят"}));
    EXPECT_EQ(
        fair::fair_quest_act(rozuz_ovezoz::engine::fair_quests_ports(ctx()), 630, true),
        fair_quests_kinds::FairQuestActReply(fair_quests_kinds::FairActDone{"Спасибо! Награда выдана"}));
    EXPECT_EQ(act_requests(), 2u);
}

TEST_F(FairQuests, a_recheck_reports_the_ids_ready_to_hand_in_or_its_first_failure)
{
    // With no ids the map is still fetched, to confirm that the giver is there, and the reply is
    // open with an empty list.
    EXPECT_EQ(
        fair::fair_quest_recheck(rozuz_ovezoz::engine::fair_quests_ports(ctx()), std::vector<std::uint32_t>{}),
        fair_quests_kinds::FairRecheckReply(fair_quests_kinds::FairRecheckOpen{}));
    EXPECT_EQ(server.requests().size(), 1u) << "one map fetch";

    const std::vector<std::uint32_t> both{631, 630};
    // 631 is in mode 2 and is reported; 630 is in mode 1 and is left out without being an error.
    EXPECT_EQ(
        fair::fair_quest_recheck(rozuz_ovezoz::engine::fair_quests_ports(ctx()), both),
        fair_quests_kinds::FairRecheckReply(fair_quests_kinds::FairRecheckOpen{{631}}));

    // An answer that does not read leaves the quests unverified; a request
    // that fails is the re-check's error.
    garbled.insert(630);
    // One unreadable quest makes the whole reply unverified, even though 631, asked for first, is
    // ready.
    EXPECT_EQ(
        fair::fair_quest_recheck(rozuz_ovezoz::engine::fair_quests_ports(ctx()), both),
        fair_quests_kinds::FairRecheckReply(
            fair_quests_kinds::FairRecheckUnverified{"не удалось прочитать квест 630"}));
    garbled.clear();
    failing.insert(630);
    const auto failed = fair::fair_quest_recheck(rozuz_ovezoz::engine::fair_quests_ports(ctx()), both);
    const auto* error = std::get_if<fair_quests_kinds::FairFailed>(&failed);
    ASSERT_NE(error, nullptr);
    // Just the beginning is compared, so the test does not depend on how the request error after
    // the colon is worded.
    EXPECT_TRUE(error->text.starts_with("квест 630 не открылся: ")) << error->text;
}

// A fair shop selling «Странная тыква» at 10 NV from a shelf of `stock`.
class FairShop : public test_support::ActionFixture
{
protected:
    // The map page shows an open shop with its page id and the code for listing goods. A GET shows
    // the shelf as it is; each POST sells one unit, whatever its body says, so the requests are
    // checked in the test.
    FairShop()
    {
        set_cookie("VazidOdez", "424242");
        server.on(
            "GET",
            "/main.php",
            page("<script>view_shop(); var pg_id = 7; var basic_act = [\"a\", \"L&1\"];</script>"));
        server.on("GET", "/gameplay/ajax/shop_ajax.php", [this](const RecordedRequest&) {
            std::lock_guard lock(mutex);
            return page(listing("OK@"));
        });
        server.on("POST", "/gameplay/ajax/shop_ajax.php", [this](const RecordedRequest&) {
            std::lock_guard lock(mutex);
            // Tested before anything changes, so a refused purchase leaves stock and money as they
            // were. The refusal still comes with a full listing.
            if (refuse_after && sold == *refuse_after)
            {
                return page(listing("ERROR@ Недостаточно места"));
            }
            --stock;
            ++sold;
            money -= price;
            return page(listing("OK@"));
        });
    }

    // Parts are split by `^`: money, then status, then the goods. Purchases answer in the same
    // form as the listing, so each reply also tells how many units are left.
    std::string listing(const std::string& status) const
    {
        return fmt::format(
            "h^У Вас с собой {} NV^m^{}^<font class=nickname><b>Странная тыква</b> "
            "<a onclick=\"shop_item_buy(31,'row&code')\">Купить</a> (количество: {}/10) <b>Цена</b>: {} NV"
            "<font class=nickname>",
            money,
            status,
            stock,
            price);
    }

    std::mutex mutex;
    int stock = 6;
    int money = 40;
    int price = 10;
    int sold = 0;
    // The number of sales after which purchases are refused; empty means no refusal.
    std::optional<int> refuse_after;
};

TEST_F(FairShop, portions_that_the_money_pays_for_are_bought_one_unit_a_request)
{
    const std::vector<std::uint32_t> portions{3, 2};
    // Of 40 NV the portion of 3 takes 30, and the 10 left do not pay for the portion of 2 at 20.
    // So 5 are wanted, 3 are aimed at and bought, and 6 - 3 = 3 stay on the shelf.
    EXPECT_EQ(
        fair::fair_shop_buy(rozuz_ovezoz::engine::fair_quests_ports(ctx()), "Странная тыква", portions, 60),
        (fair_quests_kinds::FairShopReply{
            .message = std::nullopt,
            .left_known = true,
            .left = 3,
            .wanted = 5,
            .target = 3,
            .bought = 3}));
    std::size_t buys = 0;
    for (const auto& request : server.requests())
    {
        if (request.method == "POST")
        {
            ++buys;
            // The item id and code come from the goods row and the page id from the map page. The
            // row's `&` must arrive encoded, or the code would be cut short.
            EXPECT_EQ(
                request.body,
                "action=shop_buy&cat_id=60&minl=0&maxl=33&minp=0&maxp=1000000&w_uid=31&vcode=row%26code&pg_id=7");
        }
        if (request.method == "GET" && request.path == "/gameplay/ajax/shop_ajax.php")
        {
            EXPECT_NE(request.target.find("action=shop_show_items&pg_id=7&cat_id=60&"), std::string::npos);
            // The listing uses the code from `basic_act`, not the row's. For `r` just the start is
            // matched, so its digits are left open.
            EXPECT_NE(request.target.find("&vcode=L%261&r=0."), std::string::npos);
        }
    }
    EXPECT_EQ(buys, 3u);
}

TEST_F(FairShop, a_refusal_or_an_empty_shelf_stops_the_run_with_what_was_bought)
{
    // At price 0 money is no limit, so the target is all 5 and the refusal alone ends the run. The
    // third purchase is refused: 2 bought, 6 - 2 = 4 left, and the message comes without its
    // `ERROR@` mark.
    price = 0;
    refuse_after = 2;
    const std::vector<std::uint32_t> portions{5};
    EXPECT_EQ(
        fair::fair_shop_buy(rozuz_ovezoz::engine::fair_quests_ports(ctx()), "Странная тыква", portions, 60),
        (fair_quests_kinds::FairShopReply{
            .message = "Недостаточно места",
            .left_known = true,
            .left = 4,
            .wanted = 5,
            .target = 5,
            .bought = 2}));

    // `sold` is still 2 from the run above, so without this reset the next purchase would be
    // refused at once.
    refuse_after.reset();
    stock = 1;
    // One unit is bought, the reply then shows 0 left, and the run ends with its own message
    // rather than one from the shop.
    EXPECT_EQ(
        fair::fair_shop_buy(
            rozuz_ovezoz::engine::fair_quests_ports(ctx()),
            "Странная тыква",
            std::vector<std::uint32_t>{2},
            60),
        (fair_quests_kinds::FairShopReply{
            .message = "«Странная тыква» закончился в лавке",
            .left_known = true,
            .left = 0,
            .wanted = 2,
            .target = 2,
            .bought = 1}));

    // A name missing from the listing gets a different message from an item that has sold out.
    EXPECT_EQ(
        fair::fair_shop_buy(
            rozuz_ovezoz::engine::fair_quests_ports(ctx()),
            "Кривая тыква",
            std::vector<std::uint32_t>{2},
            60)
            .message,
        "«Кривая тыква» нет в продаже");

    // Cleared so that the check below sees the last call alone: with nothing to buy, no request is
    // sent, not even for the map, and the stock is reported as unknown.
    server.clear_requests();
    EXPECT_EQ(
        fair::fair_shop_buy(
            rozuz_ovezoz::engine::fair_quests_ports(ctx()),
            "Странная тыква",
            std::vector<std::uint32_t>{},
            60),
        (fair_quests_kinds::FairShopReply{
            .message = std::nullopt,
            .left_known = false,
            .left = 0,
            .wanted = 0,
            .bought = 0}));
    EXPECT_TRUE(server.requests().empty());
}

} // namespace

} // namespace executors_fair_quests_test

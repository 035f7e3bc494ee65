/*
 * Pins the exact request texts and the small text readers of the shop requests. The URL and body
 * builders are compared as whole strings, so the order of the pairs and the fixed ones such as
 * minl=0 are part of the contract. The readers take page text and give nothing when what they look
 * for is missing. The link search runs over positions that the caller has gathered beforehand,
 * which the last test does with its own loop.
 */
#include "ruzad_ived/page/shop_requests.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace shop_requests_test
{

namespace
{

namespace req = ruzad_ived::page::shop_requests;

TEST(ShopRequests, build_the_ajax_requests)
{
    EXPECT_EQ(
        req::shop_show_items_url(3, 12, "v1", "r9"),
        "gameplay/ajax/shop_ajax.php?action=shop_show_items&pg_id=3&cat_id=12&minl=0&maxl=33&minp=0&maxp=1000000"
        "&vcode=v1&r=r9");
    EXPECT_EQ(
        req::inv_show_items_url(3, 12, "v1", "r9"),
        "gameplay/ajax/shop_ajax.php?action=inv_show_items&pg_id=3&cat_id=12&minl=0&maxl=33&minp=0&maxp=1000000"
        "&vcode=v1&r=r9");
    // The total is the unit price times the count, written with two decimals: 2.5 * 3 gives 7.50.
    EXPECT_EQ(
        req::shop_sell_multiple_body({"u77", 2.5}, 3, 12, "v1", 4, "r9"),
        "action=shop_sell_multiple&cat_id=12&minl=0&maxl=33&minp=0&maxp=1000000&uid=u77&count=3&totalPrice=7.50"
        "&vcode=v1&pg_id=4&r=r9");
    EXPECT_EQ(
        req::market_weapons_uid_url(5, "w1", "v1", "r9"),
        "gameplay/ajax/market_ajax.php?action=show_market_weapons_uid&cat_id=5&w_uid=w1&minl=0&maxl=33&minp=0"
        "&maxp=1000000&is_full=0&up_count=&vcode=v1&r=r9");
    EXPECT_EQ(
        req::market_weapons_url(5, "v1", "r9"),
        "gameplay/ajax/market_ajax.php?action=show_market_weapons&cat_id=5&minl=0&maxl=33&minp=0&maxp=1000000"
        "&is_full=0&up_count=&vcode=v1&r=r9");
}

TEST(ShopRequests, encode_the_texts_they_are_given)
{
    // A value cannot add a pair of its own.
    EXPECT_EQ(
        req::market_weapons_url(5, "v1&act=9", "r 9"),
        "gameplay/ajax/market_ajax.php?action=show_market_weapons&cat_id=5&minl=0&maxl=33&minp=0&maxp=1000000"
        "&is_full=0&up_count=&vcode=v1%26act%3D9&r=r+9");
    // The letter is sent as its one windows-1251 byte, E2, not as UTF-8.
    EXPECT_EQ(
        req::shop_sell_multiple_body({"7&count=1", 0.25}, 1, 1, "в", 1, "1"),
        "action=shop_sell_multiple&cat_id=1&minl=0&maxl=33&minp=0&maxp=1000000&uid=7%26count%3D1&count=1"
        "&totalPrice=0.25&vcode=%E2&pg_id=1&r=1");
}

// A cost that does not fit is passed over and the walk goes on: with 70, taking 30 leaves 40, 50
// is skipped and 40 fits exactly. With 50 taken first, 20 is left and neither 30 nor 40 fits.
TEST(PickWithinBudget, picks_in_list_order_while_the_budget_lasts)
{
    struct Case
    {
        std::vector<std::uint32_t> costs;
        // Wider than a cost: two costs of 4294967295 sum to 8589934590, which 32 bits cannot hold.
        std::uint64_t budget;
        std::vector<std::size_t> picked;
    };

    const std::vector<Case> cases = {
        {{50, 30, 40}, 70, {0}},
        {{30, 50, 40}, 70, {0, 2}},
        {{10, 10, 10}, 30, {0, 1, 2}},
        {{80, 90}, 70, {}},
        {{}, 70, {}},
        {{0, 5}, 0, {0}},
        {{4294967295u, 4294967295u}, 8589934590u, {0, 1}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(req::pick_within_budget(c.costs, c.budget), c.picked) << c.budget;
    }
}

// The result keeps the closing parenthesis and drops the semicolon. Both the opening parenthesis
// and the semicolon are needed, or nothing is found.
TEST(FindSlotsInvArgs, takes_the_call_up_to_the_semicolon)
{
    EXPECT_EQ(req::find_slots_inv_args("x slots_inv(1,\"a\");x"), "1,\"a\")");
    EXPECT_EQ(req::find_slots_inv_args("slots_inv(1,\"a\")"), std::nullopt);
    EXPECT_EQ(req::find_slots_inv_args("slots_inv;"), std::nullopt);
}

// Counting starts at zero and quotes are taken in pairs. A last string that is not closed runs to
// the end of the text.
TEST(NthQuoted, gives_the_inside_of_the_nth_string)
{
    struct Case
    {
        std::string text;
        std::size_t n;
        std::optional<std::string> inside;
    };

    const std::vector<Case> cases = {
        {"a \"b\" c \"d\"", 0, "b"},
        {"a \"b\" c \"d\"", 1, "d"},
        {"a \"b\" c \"d\"", 2, std::nullopt},
        {"a \"b\" c \"d", 1, "d"},
        {"\"\"", 0, ""},
        {"none", 0, std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(req::nth_quoted(c.text, c.n), c.inside) << c.text << " " << c.n;
    }
}

// Names are compared without regard to case and with runs of blanks taken as one. A link with
// get_id=51 is no candidate, so "лук" finds nothing although the first link bears that name.
TEST(FindNamedLink, takes_the_first_candidate_with_the_wanted_name)
{
    const std::string page = "<a href=\"main.php?get_id=51&wn=%CB%F3%EA\">a</a> <a "
                             "href=\"main.php?get_id=50&uid=1&wn=%D1%F2%F0%E5%EB%E0\">b</a>"
                             " <a href=\"main.php?get_id=50&uid=2&wn=%CB%F3%EA+++%EE%F5%EE%F2%ED%E8%EA%E0\">c</a>"
                             " <a href=\"main.php?get_id=50&uid=3&wn=%CB%F3%EA%20%EE%F5%EE%F2%ED%E8%EA%E0\">d</a>"
                             " <a href=\"main.php?get_id=50&uid=4&wn=bad%zz\">e</a>"
                             " <a href=\"main.php?get_id=50&uid=5&wn=%D1%EE%EA+100%\">f</a>";
    std::vector<std::size_t> positions;
    for (auto at = page.find("get_id="); at != std::string::npos; at = page.find("get_id=", at + 1))
    {
        positions.push_back(at);
    }
    EXPECT_EQ(
        req::find_named_link(positions, page, "лук охотника"),
        "main.php?get_id=50&uid=2&wn=%CB%F3%EA+++%EE%F5%EE%F2%ED%E8%EA%E0");
    EXPECT_EQ(req::find_named_link(positions, page, "лук"), std::nullopt);
    EXPECT_EQ(req::find_named_link(positions, page, "стрела"), "main.php?get_id=50&uid=1&wn=%D1%F2%F0%E5%EB%E0");
    EXPECT_EQ(req::find_named_link(positions, page, "bad%zz"), "main.php?get_id=50&uid=4&wn=bad%zz");
    // A broken escape leaves the whole value undecoded.
    EXPECT_EQ(req::find_named_link(positions, page, "сок 100%"), std::nullopt);
    // The undecoded value is still compared without regard to case.
    EXPECT_EQ(req::find_named_link(positions, page, "%d1%ee%ea+100%"), "main.php?get_id=50&uid=5&wn=%D1%EE%EA+100%");
    // The page is not searched when no positions are given.
    EXPECT_EQ(req::find_named_link({}, page, "стрела"), std::nullopt);
}

} // namespace

} // namespace shop_requests_test

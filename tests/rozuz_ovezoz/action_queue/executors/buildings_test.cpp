// Building entry and exit, shop selling, market queries and the slot
// machine over a local game page server.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_fixture.hpp"
#include "rozuz_ovezoz/action_queue/executors/market.hpp"
#include "rozuz_ovezoz/action_queue/executors/market_kinds.hpp"
#include "rozuz_ovezoz/action_queue/executors/shop_sell.hpp"
#include "rozuz_ovezoz/action_queue/executors/shop_sell_kinds.hpp"
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/executor_tile_building.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/kinds_tile_building.hpp"
#include "rozuz_ovezoz/plugins/slot_machine/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/slot_machine/actions/kinds.hpp"

namespace buildings_test
{

namespace
{

namespace aq = rozuz_ovezoz::action_queue;
namespace building_kinds = rozuz_ovezoz::plugins::movement::kinds_tile_building;
namespace market_kinds = rozuz_ovezoz::action_queue::executors::market_kinds;
namespace shop_sell_kinds = rozuz_ovezoz::action_queue::executors::shop_sell_kinds;
namespace slot_machine_kinds = rozuz_ovezoz::plugins::slot_machine::kinds;
namespace tile_building = rozuz_ovezoz::plugins::movement::executor_tile_building;
namespace shop_sell = aq::executors::shop_sell;
namespace market = aq::executors::market;
namespace slot_machine = rozuz_ovezoz::plugins::slot_machine::executor;
using building_kinds::TileBuilding;
using ruzad_ived::page::PageKind;
using test_support::Reply;

// The game's pages are in windows-1251 while these sources are UTF-8, so Cyrillic text must be
// encoded here or the executors would read garbled labels.
Reply page(const std::string& text)
{
    return Reply{.status = 200, .headers = {}, .body = common::cp1251::encode(text)};
}

// The map variable is what makes the page count as a map. The buttons are pasted in as ready array
// text, each being an id, a label and a code, so a caller can pass one or several separated by
// commas.
std::string map_page(const std::string& buttons)
{
    return "<script>var map = [[80,50]]; var mapbt = [" + buttons + "];</script>";
}

// Serves both as the page of someone already inside and as the landing after an entry. Its "up"
// button is the way out that the failed exit test needs in order to get as far as sending go=up.
const std::string CASTLE_PAGE = "<script>view_castle(); var mapbt = [[\"up\",\"Выйти\",\"u1\"]];</script>";
const std::string TOWER_PAGE = "<script>view_citydef();</script>";

// Looks for a part of a line, so callers need not repeat the level and the logger name, and can
// stop before a piece that varies.
bool logged(const common::log::ScopedCapture& capture, std::string_view part)
{
    const auto lines = capture.lines();
    return std::ranges::any_of(lines, [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

class Buildings : public test_support::ActionFixture
{
protected:
    // Runs anew for each test, since every test gets its own fixture object, so the character
    // cookie is there before any page is asked for.
    Buildings()
    {
        set_cookie("VazidOdez", "424242");
    }

    // Matches on a part of the target because the cache buster at its end differs from call to
    // call. Expected texts therefore stop at "r=0.", the fixed start of that number.
    std::size_t requests_to(std::string_view part)
    {
        std::size_t count = 0;
        for (const auto& request : server.requests())
        {
            count += request.target.find(part) != std::string::npos ? 1 : 0;
        }
        return count;
    }
};

// Pins both the page kind that proves one is inside a building and the word forms, which the
// replies insert into Russian sentences and which cannot be derived from one another.
TEST(TileBuildingNames, every_kind_has_its_page_and_three_cases)
{
    struct Case
    {
        TileBuilding building;
        PageKind::Variant page;
        // Used after "вход в", as in "это не вход в замок".
        std::string_view accusative;
        // Used after "выход из", as in "не найден выход из замка".
        std::string_view genitive;
        // Used for being inside, as in "вы в замке?".
        std::string_view prepositional;
    };

    const Case cases[] = {
        {TileBuilding::Castle, PageKind::Variant::Castle, "замок", "замка", "замке"},
        {TileBuilding::Tower, PageKind::Variant::CityDef, "Дозорную башню", "Дозорной башни", "Дозорной башне"},
        {TileBuilding::EmeraldShop,
         PageKind::Variant::Shop,
         "Изумрудную лавку",
         "Изумрудной лавки",
         "Изумрудной лавке"},
        {TileBuilding::Pier, PageKind::Variant::Pier, "Причал", "Причала", "Причале"},
        {TileBuilding::Fort, PageKind::Variant::Fort, "форт", "форта", "форте"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(tile_building::building_page_kind(c.building), c.page);
        EXPECT_EQ(tile_building::accusative_name(c.building), c.accusative);
        EXPECT_EQ(tile_building::genitive_name(c.building), c.genitive);
        EXPECT_EQ(tile_building::prepositional_name(c.building), c.prepositional);
    }
}

// The tile is always read first, and the entry request goes out only if that page is a map with an
// entrance. The request count in each row shows where the executor stopped: 1 for a decision from
// the first page, 2 when the door was tried.
TEST_F(Buildings, entering_answers_by_what_the_tile_and_the_entry_show)
{
    struct Case
    {
        std::string name;
        // The answer to the first look, that is to any request without go=dep.
        std::string here;
        // The answer to the entry request. It is empty in the rows where that request must not be
        // sent.
        std::string entry;
        bool reload_frame;
        building_kinds::EnterBuildingReply reply;
        std::size_t requests;
        // Whether a reload event is expected. Asking for one is not enough: the refusals in the
        // table ask for it and still get none.
        bool reloaded;
    };

    // The "dep" button is the entrance, and an "inf" button alone does not count as one.
    const std::string with_dep = map_page(R"(["dep","Войти","d1"])");
    const Case cases[] = {
        {"a map tile without an entrance",
         map_page(R"(["inf","Инфо","i1"])"),
         "",
         true,
         building_kinds::BuildingNoEntrance{},
         1,
         false},
        {"already inside, reload asked", CASTLE_PAGE, "", true, building_kinds::BuildingEntered{}, 1, true},
        {"already inside, no reload", CASTLE_PAGE, "", false, building_kinds::BuildingEntered{}, 1, false},
        {"in a battle",
         "<script>var fight_ty = 1;</script>",
         "",
         true,
         building_kinds::BuildingFailed{"сейчас не на карте (бой или другая страница)"},
         1,
         false},
        {"entered", with_dep, CASTLE_PAGE, true, building_kinds::BuildingEntered{}, 2, true},
        {"another building behind the door",
         with_dep,
         TOWER_PAGE,
         true,
         building_kinds::BuildingFailed{"это не вход в замок — проверьте клетку"},
         2,
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The server and the sink live through the whole table, so both are emptied for each row.
        // Otherwise the counts and events of earlier rows would add up.
        server.clear_requests();
        sink->clear();
        // Registering the same path again replaces the previous handler, which lets each row bring
        // its own pages.
        server.on("GET", "/main.php", [&](const test_support::RecordedRequest& request) {
            return page(request.target.find("go=dep") != std::string::npos ? c.entry : c.here);
        });
        EXPECT_EQ(
            tile_building::enter_building(
                rozuz_ovezoz::engine::tile_building_ports(ctx()),
                TileBuilding::Castle,
                c.reload_frame),
            c.reply);
        EXPECT_EQ(server.requests().size(), c.requests);
        // Being inside already still reloads when asked, since the frame may show an older page
        // than the one just fetched.
        EXPECT_EQ(
            event_texts("frame:reload"),
            c.reloaded ? std::vector<std::string>{R"({"kind":"fresh","source":"enter-building"})"}
                       : std::vector<std::string>{});
    }
}

// The reply speaks to the player and uses the declined Russian name, while the log line names the
// expected page kind in English. Both are checked, as they come from different name tables.
TEST_F(Buildings, an_entry_into_a_tower_that_is_no_tower_names_it_in_the_accusative)
{
    common::log::ScopedCapture capture;
    server.on("GET", "/main.php", [&](const test_support::RecordedRequest& request) {
        return page(
            request.target.find("go=dep") != std::string::npos ? CASTLE_PAGE : map_page(R"(["dep","Войти","d1"])"));
    });
    EXPECT_EQ(
        tile_building::enter_building(rozuz_ovezoz::engine::tile_building_ports(ctx()), TileBuilding::Tower, false),
        building_kinds::EnterBuildingReply(
            building_kinds::BuildingFailed{"это не вход в Дозорную башню — проверьте клетку"}));
    EXPECT_TRUE(logged(capture, "enter-building: dep response is not the Tower page ("));
}

// Two different refusals: on a page of the wrong kind the exit is not attempted at all, and on the
// right page without an exit button there is nothing to send.
TEST_F(Buildings, leaving_fires_only_from_the_building_page)
{
    common::log::ScopedCapture capture;
    // This map does carry an "up" button with a code. The page kind decides, not the button, so
    // the executor must still hold back.
    server.on("GET", "/main.php", page(map_page(R"(["up","Выйти","u1"])")));
    EXPECT_EQ(
        tile_building::exit_building(rozuz_ovezoz::engine::tile_building_ports(ctx()), TileBuilding::Castle),
        aq::ActionResult(std::unexpected(std::string("не найден выход (вы в замке?)"))));
    EXPECT_EQ(server.requests().size(), 1u) << "no exit request from the map";
    EXPECT_TRUE(logged(capture, "leave-building: self-fetch is map, not castle — not firing"));

    // Now the page kind is right but there is no button list, so the second wording with the
    // genitive name appears.
    server.on("GET", "/main.php", page("<script>view_castle();</script>"));
    EXPECT_EQ(
        tile_building::exit_building(rozuz_ovezoz::engine::tile_building_ports(ctx()), TileBuilding::Castle),
        aq::ActionResult(std::unexpected(std::string("не найден выход из замка"))));
}

// The first fetch gives a castle with a usable exit, and only the go=up request fails. With no
// page to classify, the log says that nothing was read instead of naming a page kind.
TEST_F(Buildings, an_exit_whose_request_fails_reports_no_landed_page)
{
    common::log::ScopedCapture capture;
    server.on("GET", "/main.php", [&](const test_support::RecordedRequest& request) {
        if (request.target.find("go=up") != std::string::npos)
        {
            return Reply{.status = 503, .headers = {}, .body = ""};
        }
        return page(CASTLE_PAGE);
    });
    EXPECT_EQ(
        tile_building::exit_building(rozuz_ovezoz::engine::tile_building_ports(ctx()), TileBuilding::Castle),
        aq::ActionResult(std::unexpected(std::string("не удалось выйти на карту"))));
    EXPECT_TRUE(logged(capture, "leave-building: go=up did not land on the map (landed: nothing read)"));
}

// The total is worked out from the row: 12.5 times 3 is sent as 37.50, with both decimals even
// though the last is a zero. The code "a&b=c" goes out as a%26b%3Dc, as a bare & or = would break
// it into further form fields.
TEST_F(Buildings, a_sale_sends_the_total_with_two_decimals_and_encoded_codes)
{
    server.on("POST", "/gameplay/ajax/shop_ajax.php", page("h^a@b^m^OK@^items"));
    const shop_sell_kinds::ShopSellKind sale = shop_sell_kinds::ShopSellItems{
        .row = {.vcode = "a&b=c", .uid = 77, .price = 12.5},
        .count = 3,
        .cat_id = 60,
        .pg_id = 9};
    const auto reply = shop_sell::shop_sell(aq::util::game_ports(ctx()), sale);
    ASSERT_TRUE(std::holds_alternative<shop_sell_kinds::ShopAnswer>(reply));
    ASSERT_EQ(server.requests().size(), 1u);
    const std::string body = server.requests().front().body;
    // The body is checked in two pieces, and what stands between cat_id and uid is left open.
    EXPECT_NE(body.find("action=shop_sell_multiple&cat_id=60&"), std::string::npos) << body;
    EXPECT_NE(body.find("&uid=77&count=3&totalPrice=37.50&vcode=a%26b%3Dc&pg_id=9&r=0."), std::string::npos) << body;
}

TEST_F(Buildings, the_shop_shell_and_listing_answer_or_word_their_failures)
{
    // The shell takes pg_id as it stands and the second element of basic_act as the listing code,
    // which gives 7 and "LIST".
    server.on(
        "GET",
        "/main.php",
        page("<script>view_shop(); var pg_id = 7; var basic_act = [\"a\", \"LIST\"];</script>"));
    EXPECT_EQ(
        shop_sell::shop_sell(aq::util::game_ports(ctx()), shop_sell_kinds::ShopSellOpen{}),
        shop_sell_kinds::ShopSellReply(shop_sell_kinds::ShopShell{7, "LIST"}));

    // A page that is no shop is refused before its variables are read, with a wording of its own.
    server.on("GET", "/main.php", page("<script>var map = [];</script>"));
    EXPECT_EQ(
        shop_sell::shop_sell(aq::util::game_ports(ctx()), shop_sell_kinds::ShopSellOpen{}),
        shop_sell_kinds::ShopSellReply(shop_sell_kinds::ShopSellFailed{"это не страница лавки"}));

    server.on("GET", "/gameplay/ajax/shop_ajax.php", page("garbage"));
    EXPECT_EQ(
        shop_sell::shop_sell(
            aq::util::game_ports(ctx()),
            shop_sell_kinds::ShopSellList{.vcode = "L", .pg_id = 7, .cat_id = 3}),
        shop_sell_kinds::ShopSellReply(shop_sell_kinds::ShopSellFailed{"не удалось прочитать ответ лавки"}));
    // The request names only vcode, pg_id and cat_id, so the bounds from minl to maxp are filled
    // in by the executor. The count of one also shows that an answer that arrived but could not be
    // read is not asked for again.
    EXPECT_EQ(
        requests_to("action=inv_show_items&pg_id=7&cat_id=3&minl=0&maxl=33&minp=0&maxp=1000000&vcode=L&r=0."),
        1u);
}

// Separates a wrong page from a broken one. The first is an ordinary reply that carries the page
// kind found, the second a failure with a log line.
TEST_F(Buildings, a_market_open_reads_the_listing_code_or_names_the_page_it_found)
{
    common::log::ScopedCapture capture;
    server.on("GET", "/main.php", page("<script>var map = [];</script>"));
    EXPECT_EQ(
        market::market_query(aq::util::game_ports(ctx()), market_kinds::MarketOpen{}),
        market_kinds::MarketQueryReply(market_kinds::MarketWrongPage{PageKind::Variant::Map}));
    // Standing on another page is an expected situation, so it leaves no trace in the log.
    EXPECT_FALSE(logged(capture, "market-browse"));

    server.on("GET", "/main.php", page("<script>view_market(); var basic_act = [\"x\", \"MCODE\"];</script>"));
    EXPECT_EQ(
        market::market_query(aq::util::game_ports(ctx()), market_kinds::MarketOpen{}),
        market_kinds::MarketQueryReply(market_kinds::MarketShell{"MCODE"}));

    // The page is a market, but its basic_act has one element, so there is no second one to use as
    // the code.
    server.on("GET", "/main.php", page("<script>view_market(); var basic_act = [\"x\"];</script>"));
    const auto failed = market::market_query(aq::util::game_ports(ctx()), market_kinds::MarketOpen{});
    ASSERT_TRUE(std::holds_alternative<market_kinds::MarketFailed>(failed));
    // The parser's own reason follows the prefix, so only the prefix is pinned.
    EXPECT_TRUE(std::get<market_kinds::MarketFailed>(failed).text.starts_with("market shell: "));
    EXPECT_TRUE(logged(capture, "market-browse: market shell didn't parse: "));
}

TEST_F(Buildings, market_listings_carry_the_fixed_filter_and_the_encoded_code)
{
    // The code for the next request is the first field of the second @-part, here NEXT. The
    // SUCCESS mark leaves the error unset.
    server.on("GET", "/gameplay/ajax/market_ajax.php", page("x|y@NEXT|w|SUCCESS@"));
    EXPECT_EQ(
        market::market_query(
            aq::util::game_ports(ctx()),
            market_kinds::MarketOffers{.cat_id = 4, .w_uid = 55, .vcode = "v v"}),
        market_kinds::MarketQueryReply(
            market_kinds::MarketListing{{.code = "NEXT", .detail = "", .error = std::nullopt}}));
    // A blank in the code is sent as a plus sign, so "v v" becomes v+v. The empty up_count is sent
    // along as well.
    EXPECT_EQ(
        requests_to("action=show_market_weapons_uid&cat_id=4&w_uid=55&minl=0&maxl=33&minp=0&maxp=1000000&is_full=0&"
                    "up_count=&vcode=v+v&r=0."),
        1u);
    // An HTTP error ends in the same failure type as an unreadable page, so callers have one case
    // to handle.
    server.on("GET", "/gameplay/ajax/market_ajax.php", Reply{.status = 404, .headers = {}, .body = ""});
    const auto failed =
        market::market_query(aq::util::game_ports(ctx()), market_kinds::MarketList{.cat_id = 4, .vcode = "c"});
    EXPECT_TRUE(std::holds_alternative<market_kinds::MarketFailed>(failed));
}

// An answer has ten fields separated by @: the mark, the text, three reels, the amount, the prize,
// one that does not appear in the outcome, the note and the enabled flag.
TEST(SpinReply, fields_of_an_ok_answer_and_the_refusals)
{
    struct Case
    {
        std::string text;
        slot_machine_kinds::SpinReply reply;
    };

    // The amount is kept as a whole number of thousandths, so 12.5 becomes 12500 and no
    // floating-point value has to be compared.
    const slot_machine_kinds::SpinOutcome won{
        .reels = {1, 7, 3},
        .text = "Выигрыш",
        .amount_milli = 12500,
        .prize_class = 2,
        .note = "ещё",
        .enabled = true};
    // Copies the winning outcome and changes the prize alone, so those rows prove that the other
    // fields are unaffected by a strange prize value.
    const auto with_prize = [&](std::uint8_t prize) {
        slot_machine_kinds::SpinOutcome outcome = won;
        outcome.prize_class = prize;
        return outcome;
    };
    // One field short of ten: the flag is missing, which makes the answer incomplete even though
    // it starts with OK.
    const std::string nine = "OK@t@1@2@3@0@0@x@n";
    // Blanks around fields are dropped, as the first row shows. Raw prizes 11, 4 and 2 give
    // classes 2, 3 and 1, while -1, abc and 300 give 0 without spoiling the answer. Reels are
    // stricter: -1 and 256 do not fit a byte and the whole answer is refused. An ERROR answer
    // yields its trimmed text, or the bare word when nothing follows it.
    const Case cases[] = {
        {" OK@ Выигрыш @1@ 7 @3@12.5@11@x@ ещё @1 ", won},
        {"OK@Выигрыш@1@7@3@12.5@4@x@ещё@1", with_prize(3)},
        {"OK@Выигрыш@1@7@3@12.5@-1@x@ещё@1", with_prize(0)},
        {"OK@Выигрыш@1@7@3@12.5@abc@x@ещё@1", with_prize(0)},
        {"OK@Выигрыш@1@7@3@12.5@300@x@ещё@1", with_prize(0)},
        {"OK@Выигрыш@1@7@3@12.5@2@x@ещё@1", with_prize(1)},
        {nine, std::unexpected("неполный ответ: " + nine)},
        {"OK@t@-1@2@3@0@0@x@n@1", std::unexpected(std::string("нечитаемые барабаны: OK@t@-1@2@3@0@0@x@n@1"))},
        {"OK@t@1@256@3@0@0@x@n@1", std::unexpected(std::string("нечитаемые барабаны: OK@t@1@256@3@0@0@x@n@1"))},
        {"ERROR@ Нет монет ", std::unexpected(std::string("Нет монет"))},
        {"ERROR", std::unexpected(std::string("ERROR"))},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(slot_machine::read_spin_reply(c.text), c.reply) << c.text;
    }
    // An unreadable answer shows its first 80 characters, not bytes.
    std::string long_text;
    for (int i = 0; i < 90; ++i)
    {
        long_text += "я";
    }
    // Each of these letters takes two bytes in UTF-8, so 80 characters are 160 of the 180 bytes. A
    // cut at 80 bytes would leave 40 letters, and with mixed text could split one in half.
    EXPECT_EQ(
        slot_machine::read_spin_reply(long_text),
        slot_machine_kinds::SpinReply(std::unexpected(long_text.substr(0, 160))));
    // An empty flag is still a tenth field, so the answer is complete and merely reads as not
    // enabled, unlike the nine-field row above.
    for (const std::string_view flag : {"0", ""})
    {
        const auto reply = slot_machine::read_spin_reply("OK@t@1@2@3@0@0@x@n@" + std::string(flag));
        ASSERT_TRUE(reply.has_value());
        EXPECT_FALSE(reply->enabled);
    }
}

TEST_F(Buildings, a_paid_spin_sends_its_encoded_code_and_hides_it_in_the_log)
{
    common::log::ScopedCapture capture;
    server.on("GET", "/gameplay/ajax/roulette_ajax.php", page("OK@t@1@2@3@0@0@x@n@1"));
    // The last argument asks for the paid spin, which goes out as action 1dnv.
    EXPECT_TRUE(slot_machine::slot_spin(aq::util::game_ports(ctx()), "a&b", true).has_value());
    EXPECT_EQ(requests_to("/gameplay/ajax/roulette_ajax.php?action=1dnv&vcode=a%26b&r=0."), 1u);
    EXPECT_TRUE(logged(capture, "slot machine: spin 1dnv url="));
    // The request must carry the code and the log must not, although the log line shows the URL.
    // The encoded form is searched for, since that is how it would stand in a URL.
    EXPECT_FALSE(logged(capture, "a%26b"));
}

} // namespace

} // namespace buildings_test

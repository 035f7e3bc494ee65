// The craft driver's pure pieces: the alert words of a game text, the game
// paths it may fetch, the amounts a workshop reply's offers take from the
// page, and the page-wide selection.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/plugins/craft/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/craft/driver.hpp"

namespace craft_driver_test
{

namespace
{

namespace pc = rozuz_ovezoz::plugins::craft;
namespace craft_kinds = rozuz_ovezoz::plugins::craft::kinds;
namespace cs = ruzad_ived::plugins::craft::state;
namespace run = ruzad_ived::plugins::craft::run;
namespace slots = rozuz_ovezoz::plugins::craft::slots;
namespace page = ruzad_ived::plugins::craft::page::craft;

TEST(CraftDriverTexts, a_multiplier_word_marks_an_alert)
{
    struct Case
    {
        std::string text;
        bool alert;
    };

    // The word is an `x`, an optional `+` and digits, and it has to start a word: `box12` fails on
    // that. A no-break space (the bytes C2 A0) parts words like a plain one. A bare sign, a minus
    // or a number too long for 32 bits, such as 99999999999, makes no alert.
    const std::vector<Case> cases = {
        {"Получено: Доска x12", true},
        {"x+5", true},
        {"Доска\xC2\xA0x3 шт", true},
        {"Доска x", false},
        {"Доска x+", false},
        {"Доска x-3", false},
        {"Доска x99999999999", false},
        {"box12", false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(pc::has_multiplier_word(c.text), c.alert) << c.text;
    }
}

TEST(CraftDriverTexts, only_paths_on_the_game_host_are_fetched)
{
    EXPECT_TRUE(pc::is_game_path("main.php?get_id=6&act=5&recid=77"));
    // A scheme counts at the start of the text, not inside the query.
    EXPECT_TRUE(pc::is_game_path("/main.php?x=http://a"));
    // Two leading slashes name another host while keeping the scheme, so a single leading slash
    // passes and a double one doesn't.
    EXPECT_FALSE(pc::is_game_path("//evil.example/main.php"));
    EXPECT_FALSE(pc::is_game_path("http://evil.example/main.php"));
    EXPECT_FALSE(pc::is_game_path("javascript:alert(1)"));
    EXPECT_FALSE(pc::is_game_path("\\\\evil"));
    EXPECT_FALSE(pc::is_game_path(""));
    // A line break would end the request line and begin a header, so it is refused wherever the
    // path before it looks right.
    EXPECT_FALSE(pc::is_game_path("main.php\r\nHost: x"));
}

// A page snapshot holding the given pairs of resource id and amount, the amounts in thousandths of
// a unit.
slots::StoredCraftPage stocked(std::vector<std::pair<std::uint32_t, std::uint32_t>> stock)
{
    slots::StoredCraftPage out;
    out.form.get_id = 6;
    out.form.rtype = 4;
    out.form.vcode = "v";
    for (const auto& [id, amount] : stock)
    {
        out.form.resources.push_back(page::FresResource{.name = "", .id = id, .amount = amount});
    }
    return out;
}

TEST(CraftDriverReplies, offers_take_their_amounts_from_the_page)
{
    const craft_kinds::CraftPageReply reply = craft_kinds::CraftProcessed{
        .rows = {
            {.name = "a", .resource_ids = {12}, .link = "l", .recid = 1},
            {.name = "b", .resource_ids = {15}, .link = "l", .recid = 2},
            {.name = "c", .resource_ids = {16}, .link = "l", .recid = 3},
            {.name = "d", .resource_ids = {40}, .link = "l", .recid = 4},
        }};
    const auto page_made = stocked({{12, 2750}, {15, 2750}, {16, 600}});
    const cs::CraftRunPhase all = cs::Processing{.mode = cs::AllMode{.selection = {{12, 1500}}}};
    const auto outcome = pc::process_outcome(reply, page_made, all);
    // A reference into `outcome`, which therefore has to stay a named local. std::get throws if
    // the reply was read as something other than recipes.
    const auto& offers = std::get<run::process::Recipes>(outcome).offers;
    ASSERT_EQ(offers.size(), 4U);
    EXPECT_EQ(offers[0].amount, 1500U) << "asked for 1500 of 2750";
    // 2750 is 2.750 units, and the part below a whole unit is dropped: 2000. The 600 of the next
    // offer would become 0 that way, so it is kept.
    EXPECT_EQ(offers[1].amount, 2000U) << "not named: whole units";
    EXPECT_EQ(offers[2].amount, 600U) << "under a unit: as it is";
    EXPECT_EQ(offers[3].amount, 0U) << "not on the page";
    // An amount of 0 doesn't clear the flag; stock and craftability are told apart.
    EXPECT_TRUE(offers[3].craftable);
    // No page snapshot: nothing known.
    EXPECT_EQ(std::get<run::process::Recipes>(pc::process_outcome(reply, std::nullopt, all)).offers[0].amount, 0U);
    // A list without rows and an unconfirmed reply come out alike, even with stock on the page.
    EXPECT_TRUE(std::holds_alternative<run::process::Empty>(
        pc::process_outcome(craft_kinds::CraftProcessed{}, page_made, all)));
    EXPECT_TRUE(std::holds_alternative<run::process::Empty>(
        pc::process_outcome(craft_kinds::CraftUnconfirmed{}, page_made, all)));
}

TEST(CraftDriverReplies, the_page_wide_look_takes_what_has_stock)
{
    slots::CraftPageSlot slot;
    EXPECT_FALSE(pc::page_wide_look(slot));
    slots::store_craft_page_slot(slot, stocked({{12, 2500}, {15, 700}, {16, 0}}).form);
    const auto wide = pc::page_wide_look(slot);
    ASSERT_TRUE(wide);
    // 2500 is cut to the whole units, 700 is under one unit and stays, and resource 16 is left out
    // for having none.
    EXPECT_EQ(wide->selection, (std::vector<ruzad_ived::plugins::craft::ResPair>{{12, 2000}, {15, 700}}));
    slots::store_craft_page_slot(slot, stocked({{12, 0}}).form);
    // The store replaced the earlier page, and a page with nothing in stock gives no selection,
    // just like an empty slot.
    EXPECT_FALSE(pc::page_wide_look(slot));
}

} // namespace

} // namespace craft_driver_test

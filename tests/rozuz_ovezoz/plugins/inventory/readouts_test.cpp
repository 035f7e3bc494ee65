// The inventory readouts and the belt fill over a local game page server.

#include <expected>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_fixture.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/inventory/inventory.hpp"
#include "rozuz_ovezoz/plugins/loadout/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/loadout/actions/kinds.hpp"

namespace readouts_test
{

namespace
{

namespace aq = rozuz_ovezoz::action_queue;
namespace inventory_kinds = rozuz_ovezoz::plugins::inventory::kinds;
namespace items_kinds = rozuz_ovezoz::action_queue::executors::items_kinds;
namespace loadout_kinds = rozuz_ovezoz::plugins::loadout::kinds;
namespace inventory = rozuz_ovezoz::plugins::inventory::executor;
namespace loadout = rozuz_ovezoz::plugins::loadout::executor;
using ruzad_ived::page::PageKind;
using test_support::Reply;

// A potions tab whose belt stays empty whatever is put on.
std::string potions_tab(bool mass_line)
{
    // The belt is worn, but its three cells sl_b1 to sl_b3 hold x, which stands for an empty cell.
    // One potion with uid 5 is listed with its put-on link. The flag only swaps the mass line for
    // a heading without numbers, so the two variants differ in nothing else that matters here.
    return std::string("<script>slots_inv(\"a\", \"b\", \"s0:sl_a@s1:sl_b@w:sl_w@belt:Пояс:1@sl_b1:x@sl_b2:x@sl_b3:x@"
                       "s7:sl_r@s8:sl_l@sl_p:x@s10:sl_x\", \"0\", \"v\");</script>"
                       "<img src=\"gameplay/invent/bg.gif\"><a href=\"main.php?im=0\">a</a>"
                       "<a href=\"main.php?wfo=1\">b</a>") +
           (mass_line ? "Масса Вашего инвентаря: 10/300<br>" : "в инвентаре:<br>") +
           "<table><tr><td><a href=\"main.php?get_id=57&amp;uid=5&amp;s=1&amp;vcode=q\">Надеть</a></td>"
           "<td class=nickname><b>Зелье Лечения</b></td></tr></table>";
}

class Readouts : public test_support::ActionFixture
{
protected:
    Readouts()
    {
        // The cookie supplies the character id that later appears as playerid=424242 in the info
        // card request. The rest puts the session on the map with a known way into the inventory,
        // so a test can start an excursion at once.
        set_cookie("VazidOdez", "424242");
        *rozuz_ovezoz::locks::lock_named(ctx().proxy_state->current_page, "test") = PageKind::Variant::Map;
        *rozuz_ovezoz::locks::lock_named(ctx().proxy_state->current_page_has_inventory, "test") = true;
        *rozuz_ovezoz::locks::write_named(ctx().proxy->inv_entry_url, "test") =
            std::string("main.php?get_id=56&act=10&go=inv&vcode=z");
    }
};

TEST_F(Readouts, a_page_without_a_mass_line_answers_so_and_keeps_the_weight_slot)
{
    // Bodies are encoded to cp1251 because the literals in this source are not in the game's page
    // encoding.
    server.on(
        "GET",
        "/main.php",
        Reply{.status = 200, .headers = {}, .body = common::cp1251::encode(potions_tab(false))});
    EXPECT_EQ(
        inventory::fetch_inventory_weight(ctx()),
        inventory_kinds::WeightReply(inventory_kinds::InventoryFailed{"inventory page carried no mass line"}));
    EXPECT_FALSE(rozuz_ovezoz::plugins::inventory::read_weight_slot(*ctx().inventory));
}

TEST_F(Readouts, a_second_scan_in_mode_2_is_refused_unsent_while_the_permit_is_held)
{
    // The test itself plays the running scan by taking the permit first. The scan then has to
    // refuse before it sends a request, and it must not release a permit it did not take.
    ASSERT_TRUE(ctx().inventory->scan_permit.try_take());
    EXPECT_EQ(
        inventory::scan_resources(ctx(), 2),
        inventory_kinds::ScanReply(inventory_kinds::InventoryFailed{"Ресурсы уже пересчитываются."}));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(ctx().inventory->scan_permit.taken()) << "the refused scan leaves the holder's permit";
}

TEST_F(Readouts, a_belt_the_game_never_fills_gives_up_after_six_passes)
{
    // One fixed page answers every /main.php request, the put-on requests included, so the belt
    // looks empty after each pass however often the potion is put on.
    server.on(
        "GET",
        "/main.php",
        Reply{.status = 200, .headers = {}, .body = common::cp1251::encode(potions_tab(true))});
    ruzad_ived::plugins::loadout::settings::loadout::LoadoutSettings settings;
    // Three copies are wanted from a single listed potion. With the scroll switched off, the belt
    // is the only thing left to fill.
    settings.potions = {{.name = "Зелье Лечения", .count = 3}};
    settings.scroll.enabled = false;
    const loadout_kinds::LoadoutEnsure action{
        .settings = settings,
        .reply = test_support::unanswered<loadout_kinds::LoadoutReply>(),
        .settle_flag = 0};
    EXPECT_EQ(
        loadout::run_loadout_ensure(rozuz_ovezoz::engine::session_ports(ctx()), action),
        loadout_kinds::LoadoutReply(loadout_kinds::LoadoutFailed{"не удалось стабилизировать пояс"}));
    std::size_t equips = 0;
    for (const auto& request : server.requests())
    {
        equips += request.target.find("get_id=57") != std::string::npos ? 1 : 0;
    }
    // Put-on requests are told apart from page reads by get_id=57. The total is six although three
    // cells are wanted, so the limit is not tied to the wanted count.
    EXPECT_EQ(equips, 6u);
}

using WornNames = std::vector<std::string>;

TEST_F(Readouts, worn_slots_come_from_the_first_line_that_begins_with_1_bar)
{
    struct Case
    {
        std::string body;
        items_kinds::WornSlotsReply reply;
    };

    const std::string no_line(inventory::NO_SLOTS_LINE_TEXT);
    // In the first row the line starting with 4 is skipped, the cell sl_b1:x yields no name, and
    // the upgrade suffix (+2) stays in the name. A bare 1 without a bar is passed over, and 11|
    // does not count because its second character is not the bar.
    const Case cases[] = {
        {"4|100|100\n1|k.gif:Нож:1@sl_b1:x@s.gif:Лопата (+2):1\n", WornNames{"Нож", "Лопата (+2)"}},
        {"1\n1|a:Щит:1\n", WornNames{"Щит"}},
        {"11|a:Щит:1\n3|Ник|5\n", std::unexpected(no_line)},
        {"", std::unexpected(no_line)},
    };
    for (const Case& c : cases)
    {
        server.on(
            "GET",
            "/modules/api/info.cgi",
            Reply{.status = 200, .headers = {}, .body = common::cp1251::encode(c.body)});
        // Dropping the earlier requests makes the count below belong to this case alone. It is one
        // even for the rows without a slot line: an unusable body is an answer and is not asked
        // for again.
        server.clear_requests();
        EXPECT_EQ(inventory::fetch_self_slots(ctx()), c.reply) << c.body;
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(
            server.requests().front().target,
            "/modules/api/info.cgi?playerid=424242&info=1&hmu=1&effects=1&slots=1");
    }
}

TEST_F(Readouts, worn_slots_wait_a_quarter_second_after_the_games_last_request)
{
    server.on(
        "GET",
        "/modules/api/info.cgi",
        Reply{.status = 200, .headers = {}, .body = common::cp1251::encode("1|a:Щит:1\n")});
    // The activity is stamped just before the call, so nearly the whole gap is still to be waited.
    // The time is measured from the same stamp, and only a lower bound is checked, so a slow
    // machine cannot fail it.
    const rt::Instant last = rt::Clock::now();
    *rozuz_ovezoz::locks::lock_named(ctx().proxy_state->last_activity, "test") = last;
    EXPECT_EQ(inventory::fetch_self_slots(ctx()), items_kinds::WornSlotsReply(WornNames{"Щит"}));
    EXPECT_GE(rt::Clock::now() - last, inventory::SLOTS_GAP);
}

TEST_F(Readouts, worn_slots_answer_the_last_failure_after_three_attempts)
{
    server.on("GET", "/modules/api/info.cgi", Reply{.status = 503, .headers = {}, .body = "busy"});
    const auto reply = inventory::fetch_self_slots(ctx());
    // The reply has two layers: the outer optional says whether there was a character to ask
    // about, the inner one holds either the names or the error. After three 503 answers the outer
    // layer is filled and the inner one is an error.
    ASSERT_TRUE(reply.has_value());
    EXPECT_FALSE(reply->has_value());
    EXPECT_EQ(server.requests().size(), 3u);
}

// Differs from Readouts in that no character cookie is set.
class NoCharacter : public test_support::ActionFixture
{};

TEST_F(NoCharacter, worn_slots_without_a_character_cookie_are_absent_and_unsent)
{
    // An empty outer optional means there was nobody to ask about, which callers can tell apart
    // from a failed request.
    EXPECT_EQ(inventory::fetch_self_slots(ctx()), items_kinds::WornSlotsReply());
    EXPECT_TRUE(server.requests().empty());
}

} // namespace

} // namespace readouts_test

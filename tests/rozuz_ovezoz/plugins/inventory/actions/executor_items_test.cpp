/*
 * Checks the rules around using items, mostly as plain function calls on made-up pages and
 * settings. They cover which running activity a spent consumable is charged to, how a use is
 * judged from the pages before and after it, how form bodies are written, and when an elixir,
 * bliss or stew is due. Many tests walk a table of cases whose first text names the row when it
 * fails. Only the last test needs the action fixture, to show that a refused use sends no request
 * to the server.
 */
#include "rozuz_ovezoz/plugins/inventory/actions/executor_items.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/action_queue/action_fixture.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/engine/ports_executors_calls.hpp"
#include "rozuz_ovezoz/plugins/abilities/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/bliss/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds_complects.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/executor_scrolls.hpp"
#include "rozuz_ovezoz/plugins/upkeep/actions/executor.hpp"
#include "ruzad_ived/plugins/inventory/page/consumables.hpp"

namespace executors_items_test
{

namespace
{

namespace items = rozuz_ovezoz::plugins::inventory::executor_items;
using items::Profession;
using items::SpendActivity;

// The rows fix the precedence: underground wins over fishing, fishing over a hunt, and the last
// cut is looked at when none of these runs. At most one activity is charged, so a spend is not
// counted twice.
TEST(SpendActivity, the_first_running_activity_takes_the_spend)
{
    struct Case
    {
        const char* what;
        items::SpendInputs in;
        std::optional<SpendActivity> expected;
    };

    // The cut rows pin the limit as inclusive: 601000 - 1000 = 600000 ms still counts, 601001 -
    // 1000 = 600001 ms does not. With the clock behind the cut the age would be 1000 - 9000, below
    // zero; that counts as recent and must not wrap to a huge age.
    const std::vector<Case> cases = {
        {"underground with fishing on: the mine only",
         {.underground = true, .fishing_enabled = true, .hunt_running = true},
         SpendActivity::Mine},
        {"fishing while a hunt runs: fishing", {.fishing_enabled = true, .hunt_running = true}, SpendActivity::Fishing},
        {"a hunt", {.hunt_running = true}, SpendActivity::Hunt},
        {"a cut 600000 ms ago",
         {.last_cut = Profession::Lumberjack, .last_cut_ms = 1'000, .now_ms = 601'000},
         SpendActivity::Lumberjack},
        {"a cut 600001 ms ago",
         {.last_cut = Profession::Herbalist, .last_cut_ms = 1'000, .now_ms = 601'001},
         std::nullopt},
        {"a clock behind the cut",
         {.last_cut = Profession::Herbalist, .last_cut_ms = 9'000, .now_ms = 1'000},
         SpendActivity::Herbalist},
        {"nothing running", {}, std::nullopt},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(items::choose_spend_activity(c.in), c.expected) << c.what;
    }
}

TEST(SpendActivity, bliss_counts_everywhere_and_the_elixirs_not_in_gathering)
{
    // The activity and the name are judged together: the lumberjack counts bliss but not the
    // restoring elixir, while the mine counts that elixir. Bread is refused even on a hunt, so a
    // running activity alone is not enough.
    EXPECT_TRUE(items::spend_counts(SpendActivity::Lumberjack, "Зелье Блаженства"));
    EXPECT_FALSE(items::spend_counts(SpendActivity::Lumberjack, "Эликсир Восстановления"));
    EXPECT_TRUE(items::spend_counts(SpendActivity::Mine, "Эликсир Восстановления"));
    EXPECT_FALSE(items::spend_counts(SpendActivity::Mine, "зелье блаженства")) << "compared byte for byte";
    EXPECT_FALSE(items::spend_counts(SpendActivity::Hunt, "Хлеб"));
}

TEST(ConsumableSpend, a_name_near_a_catalog_name_is_not_counted)
{
    EXPECT_TRUE(items::spend_counts(SpendActivity::Fishing, "Рыбная похлёбка"));
    // No folding of letters here, unlike the title search in inventory entries further down: «е»
    // and «ё» are different bytes, so the name misses.
    EXPECT_FALSE(items::spend_counts(SpendActivity::Fishing, "Рыбная похлебка")) << "е for ё";
    EXPECT_FALSE(items::spend_counts(SpendActivity::Herbalist, "Эликсир Мгновенного Исцеления"));
    EXPECT_TRUE(items::spend_counts(SpendActivity::Hunt, "Эликсир Мгновенного Исцеления"));
}

namespace bliss_kinds = rozuz_ovezoz::plugins::bliss::kinds;
namespace complects_kinds = rozuz_ovezoz::plugins::inventory::kinds_complects;
namespace items_kinds = rozuz_ovezoz::action_queue::executors::items_kinds;
namespace consumables = ruzad_ived::plugins::inventory::page::consumables;
namespace elixirs = rozuz_ovezoz::plugins::upkeep::executor;
using ruzad_ived::plugins::inventory::page::inventory_use::ItemUseWire;
using ruzad_ived::plugins::inventory::page::inventory_use::ResolvedItemUse;

// An inventory page listing the item with `charges` uses in one piece.
std::string inventory_with(std::string_view name, int charges, std::string_view message = "")
{
    std::string page = "<img src=\"gameplay/invent/bg.gif\">";
    // Without a message the block is left out entirely, not written empty, so such a page has
    // nothing but the charges to be judged by.
    if (!message.empty())
    {
        page += "<div id=transfer>" + std::string(message) + "</div>";
    }
    page += "Масса Вашего инвентаря: 1/300<br><table>";
    // Zero charges leaves the row out, as when the last use removed the item from the list.
    if (charges > 0)
    {
        page += "<tr><td class=nickname><b>" + std::string(name) + "</b> Долговечность: <b>" + std::to_string(charges) +
                "/20</b></td></tr>";
    }
    return page + "</table>";
}

// The two kinds of use are judged differently. A link counts as used when the charges drop; if
// they do not, the message, or else a text with both numbers, becomes the refusal. For a self-post
// the message decides: 5 to 5 with the success phrase is used, while 5 to 4 with another message
// is refused.
TEST(ItemUseReply, reads_the_message_block_then_the_charges)
{
    const std::string name = "Хлеб";
    const ResolvedItemUse get{name, {ItemUseWire::SelfGet{"main.php?get_id=43&act=1"}}};
    const ResolvedItemUse magic{name, {ItemUseWire::Magicreform{"7", "v"}}};

    struct Case
    {
        const char* what;
        // A reference, so the two uses declared above must outlive the table.
        const ResolvedItemUse& use;
        std::string before;
        std::string after;
        consumables::ItemUseReply expected;
    };

    // Unverified is kept apart from refused: with a battle page after the use, or no charges to
    // read before it, there is nothing to compare and neither success nor refusal may be claimed.
    // A listed item that vanishes from a readable inventory, 1 to none, does count as used.
    const std::vector<Case> cases = {
        {"12 to 11", get, inventory_with(name, 12), inventory_with(name, 11), consumables::ReplyUsed{}},
        {"12 to 12 with no message",
         get,
         inventory_with(name, 12),
         inventory_with(name, 12),
         consumables::ReplyRefused{"Долговечность не уменьшилась (12 ≥ 12)"}},
        {"12 to 12 with a message",
         get,
         inventory_with(name, 12),
         inventory_with(name, 12, "Нельзя сейчас"),
         consumables::ReplyRefused{"Нельзя сейчас"}},
        {"the last charge gone from the page",
         get,
         inventory_with(name, 1),
         inventory_with(name, 0),
         consumables::ReplyUsed{}},
        {"a battle page after", get, inventory_with(name, 3), "<html>бой</html>", consumables::ReplyUnverified{}},
        {"no durability before",
         get,
         "<img src=\"gameplay/invent/x\">",
         inventory_with(name, 1),
         consumables::ReplyUnverified{}},
        {"self-post used inside a sentence",
         magic,
         inventory_with(name, 5),
         inventory_with(name, 5, "Предмет успешно использован на вас"),
         consumables::ReplyUsed{}},
        {"self-post limit",
         magic,
         inventory_with(name, 5),
         inventory_with(name, 5, "Достигнут предел эффектов, подождите"),
         consumables::ReplyLimitReached{"Достигнут предел эффектов, подождите"}},
        {"self-post other message",
         magic,
         inventory_with(name, 5),
         inventory_with(name, 4, "Не сейчас"),
         consumables::ReplyRefused{"Не сейчас"}},
    };
    for (const Case& c : cases)
    {
        // Parsed a second time only for the failure message, which prints what the reply was taken
        // for.
        EXPECT_EQ(consumables::parse_item_use_reply(c.use, c.before, c.after), c.expected)
            << c.what << ": "
            << consumables::item_use_reply_debug(consumables::parse_item_use_reply(c.use, c.before, c.after));
    }
}

TEST(ItemUseForm, form_bodies_encode_every_page_value)
{
    struct Case
    {
        const char* what;
        ItemUseWire wire;
        std::string expected;
    };

    // The agree value is «Применить» in windows-1251. In the last row the uid "1&post_id=99" goes
    // out as 1%26post_id%3D99, so a value taken from a page stays inside its field and cannot
    // override post_id.
    const std::vector<Case> cases = {
        {"self-post",
         {ItemUseWire::Magicreform{"12", "ab1"}},
         "post_id=46&magicrestart=1&magicreuid=12&vcode=ab1&fornickname=Nick"},
        {"targeted post",
         {ItemUseWire::AbilSvitok{"1", "2", "3", "v"}},
         "post_id=44&uid=1&mid=2&curs=3&vcode=v&fnick=Nick"},
        {"popup form",
         {ItemUseWire::W28Form{"v", "9", "s", 167}},
         "post_id=25&vcode=v&wuid=9&wsubid=167&wsolid=s&pnick=Nick&agree=%CF%F0%E8%EC%E5%ED%E8%F2%FC"},
        {"a value cannot add a field",
         {ItemUseWire::Magicreform{"1&post_id=99", "v"}},
         "post_id=46&magicrestart=1&magicreuid=1%26post_id%3D99&vcode=v&fornickname=Nick"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(items::item_use_form(c.wire, "Nick"), c.expected) << c.what;
    }
    // A link has no form body, which is told by nullopt and not by an empty string.
    EXPECT_EQ(items::item_use_form({ItemUseWire::SelfGet{"main.php"}}, "Nick"), std::nullopt);
    EXPECT_EQ(items::wire_name({ItemUseWire::W28Form{}}), "w28_form");
}

TEST(ItemUseForm, the_teleport_destination_stands_between_the_wsolid_and_agree)
{
    const std::array<std::pair<std::string, std::string>, 1> extra{{{"wtelid", "7"}}};
    // The extra pairs take the place where the nick stands in the popup form; this body has no
    // pnick, so the caller has to pass whatever belongs there. The order of the fields is part of
    // the check.
    const std::string body = items::w28_use_body({"v", "9", "s", 22}, extra);
    EXPECT_EQ(body, "post_id=25&vcode=v&wuid=9&wsubid=22&wsolid=s&wtelid=7&agree=%CF%F0%E8%EC%E5%ED%E8%F2%FC");
}

TEST(ItemHelpers, excerpts_explanations_and_counts)
{
    // Offset 802 lies on the blanks just before "vcode=". The excerpt must hide the value but keep
    // the text after "&", and the line break with its tab shrinks to one blank.
    const std::string text = std::string(800, 'a') + " x  vcode=AbC123&keep\n\tend " + std::string(300, 'b');
    const std::string excerpt = items::redacted_excerpt(text, 802);
    EXPECT_NE(excerpt.find("vcode=<redacted>&keep end "), std::string::npos) << excerpt;
    EXPECT_EQ(excerpt.find("AbC123"), std::string::npos);

    // Cyrillic letters are two bytes: the window never splits one.
    // 160 bytes before the needle fall inside the «ё»: the excerpt starts at it.
    const std::string cyr = "ё" + std::string(159, 'x') + "NEEDLE" + "ёж";
    // The needle starts at byte 2 + 159 = 161, so 160 bytes back is byte 1, the second half of
    // «ё». The start moves back to byte 0, and the whole string is returned.
    const auto around = items::excerpt_around(cyr, "NEEDLE");
    ASSERT_TRUE(around);
    EXPECT_EQ(*around, cyr);
    EXPECT_EQ(items::excerpt_around(cyr, "absent"), std::nullopt);

    // The counts choose the explanation: with no render landed or in flight, the page read was
    // still current and the refusal is put down to the game. With two landed, the vcode is said to
    // be outdated.
    EXPECT_EQ(
        items::explain_stale_vcode(0, 0, "«Свитки»"),
        "no frame render since the «Свитки» read; the game turned it down");
    EXPECT_EQ(
        items::explain_stale_vcode(2, 0, "«Эликсиры»"),
        "2 frame render(s) landed and 0 in flight since the «Эликсиры» read; the vcode was rotated out");
    // A kind without buttons is still printed as 0, so the text has the same shape whatever the
    // page holds.
    EXPECT_EQ(
        items::count_use_buttons("confirm('a') confirm('b') magicreform('c')"),
        "confirm=2 magicreform=1 abil_svitok=0");
    // A known count gets its own leading blank and an unknown one gives an empty text, so the
    // suffix can be appended without a check.
    EXPECT_EQ(items::count_suffix(2), " [2]");
    EXPECT_EQ(items::count_suffix(std::nullopt), "");
    // Use counts are held between 1 and 99: 0 is raised to 1, and 150 is cut to 99.
    EXPECT_EQ(items::clamp_use_count(0), 1);
    EXPECT_EQ(items::clamp_use_count(150), 99);
}

TEST(ItemHelpers, an_item_is_found_only_at_a_nickname_cell)
{
    struct Case
    {
        const char* what;
        std::string page;
        bool found;
    };

    // Differs from the searched «зелье елки» in case, in «Ё», by a double blank and by "(x3)", all
    // of which the search has to see past.
    const std::string entry = "<td class=nickname><b>Зелье  Ёлки (x3)</b></td>";
    // The rows keep a match tied to a nickname cell and the bold title in it. The same name in
    // bold elsewhere on the page, or in a cell without bold, is not a hit. A first entry with
    // another title does not end the search.
    const std::vector<Case> cases = {
        {"the title without its count, case, ё and blanks aside", entry, true},
        {"a bare nickname before the entries points at a later title",
         "<span id=nickname>Вася</span><b>Зелье елки</b><td class=nickname><b>Меч</b></td>",
         false},
        {"no nickname cell", "<b>Зелье елки</b>", false},
        {"an entry without a bold title", "<td class=nickname>Зелье елки</td>", false},
        {"the second entry names it", "<td class=nickname><b>Меч</b></td>" + entry, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(items::find_nickname_entry(c.page, "зелье елки"), c.found) << c.what;
    }
}

// Follows a stack whose uid changes after a throw. Taking the wrong stack would throw other items,
// so every doubtful page gives nullopt.
TEST(ItemHelpers, a_thrown_stack_is_found_again_only_when_unambiguous)
{
    // Builds one entry: a link carrying the uid, then the title with the count in brackets.
    auto link = [](std::string uid, int count) {
        return "<a href=\"main.php?get_id=50&uid=" + uid + "\">x</a><td class=nickname><b>Руда (x" +
               std::to_string(count) + ")</b></td>";
    };
    const std::string two = link("11", 4) + link("12", 4);
    const std::string one = link("11", 4);
    // With no earlier stack the uid alone decides, and the count is read from the title: "(x5)"
    // gives 5.
    const auto previous = items::refind_thrown_stack(std::nullopt, "10", link("10", 5));
    ASSERT_TRUE(previous) << "the first link of the uid";
    EXPECT_EQ(previous->count, 5u);
    // Uids 11 and 12 both hold 4 pieces, so nothing tells which one is the rest of the stack of 5.
    // With 11 alone the choice is clear, and its new uid is taken over.
    EXPECT_EQ(items::refind_thrown_stack(previous, "10", two), std::nullopt) << "two candidates";
    const auto again = items::refind_thrown_stack(previous, "10", one);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->uid, "11");
    // The old uid listed with 4 pieces is no new stack, so the search for a renamed one finds
    // nothing.
    EXPECT_EQ(items::refind_thrown_stack(previous, "10", link("10", 4)), std::nullopt) << "the old uid is still there";
}

TEST(ElixirRules, the_need_and_the_due_rules)
{
    const elixirs::RestoreElixirConfig hp50{.hp_enabled = true, .hp_threshold = 50};
    // 100 of 200 is exactly 50 percent, and the need starts strictly below the threshold: 99 of
    // 200 is 49.5 percent and calls for the elixir. Mana is at 0 but not enabled, so it must not
    // matter.
    const ruzad_ived::page::vitals::PageVitals half{.hp = 100, .hp_max = 200, .mp = 0, .mp_max = 10};
    EXPECT_FALSE(elixirs::restore_needed(hp50, half)) << "a ratio equal to the threshold";
    EXPECT_TRUE(elixirs::restore_needed(hp50, {.hp = 99, .hp_max = 200, .mp = 0, .mp_max = 10}));
    EXPECT_FALSE(elixirs::vitals_unreadable(hp50, half));
    // A maximum of 0 means the value could not be read, but this counts only for a vital that is
    // switched on.
    EXPECT_TRUE(elixirs::vitals_unreadable(hp50, {.hp = 0, .hp_max = 0, .mp = 5, .mp_max = 10}));
    EXPECT_FALSE(elixirs::vitals_unreadable(hp50, {.hp = 5, .hp_max = 10, .mp = 0, .mp_max = 0})) << "mana is off";
    // The fraction is dropped, 33.3 to 33, and a maximum of 0 gives 0 instead of a division by
    // zero.
    EXPECT_EQ(elixirs::vitals_percent(1, 3), 33u);
    EXPECT_EQ(elixirs::vitals_percent(5, 0), 0u);

    struct Case
    {
        const char* what;
        elixirs::HealElixirConfig config;
        ruzad_ived::plugins::player_info::page::player_info::KindTotals totals;
        bool due;
    };

    // A count of 0 switches its rule off; it does not mean "from zero on", or the row with nine of
    // each would be due. The total compares the sum, 1 + 1 + 1 = 3. Battle traumas, the fourth
    // number, are left out of it: five of them do not reach a total of 1.
    const std::vector<Case> cases = {
        {"light 2 of 2",
         {.enabled = true, .hard = 0, .medium = 0, .light = 2, .complect_after = {}},
         {2, 0, 0, 0},
         true},
        {"light 1 of 2",
         {.enabled = true, .hard = 0, .medium = 0, .light = 2, .complect_after = {}},
         {1, 0, 0, 0},
         false},
        {"all counts 0",
         {.enabled = true, .hard = 0, .medium = 0, .light = 0, .total = 0, .complect_after = {}},
         {9, 9, 9, 0},
         false},
        {"only battle traumas",
         {.enabled = true, .hard = 1, .medium = 1, .light = 1, .total = 1, .complect_after = {}},
         {0, 0, 0, 5},
         false},
        {"switched off", {.enabled = false, .complect_after = {}}, {9, 9, 9, 0}, false},
        {"the total",
         {.enabled = true, .hard = 0, .medium = 0, .light = 0, .total = 3, .complect_after = {}},
         {1, 1, 1, 0},
         true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(elixirs::heal_due(c.config, c.totals), c.due) << c.what;
    }
    // The first three add up to 301, which is held at 255 and does not wrap to 45; the 7 battle
    // traumas are not added.
    EXPECT_EQ(elixirs::curable_traumas({200, 100, 1, 7}), 255);
}

TEST(BlissRules, the_first_fitting_rule_picks_the_drink)
{
    using Choice = bliss_kinds::BlissChoice;
    ruzad_ived::plugins::bliss::items::BlissSettings on;
    on.enabled = true;
    on.threshold = 84;
    on.pohlebka_enabled = true;
    on.pohlebka_threshold = 50;
    // Copied after the thresholds are set, so it differs from the first settings only in the hunt
    // switch.
    ruzad_ived::plugins::bliss::items::BlissSettings hunting = on;
    hunting.auto_hunt = true;
    ruzad_ived::plugins::bliss::items::BlissSettings stew_only;
    stew_only.pohlebka_enabled = true;

    struct Case
    {
        const char* what;
        rozuz_ovezoz::plugins::bliss::executor::BlissDueInputs in;
        std::optional<Choice> expected;
    };

    // Bliss is tried first and its threshold is inclusive: 84 gives bliss, while 83 misses it but
    // is past the stew's 50. The hunt and the unknown tiredness block both drinks even at 99. The
    // stew-only settings keep the default threshold, which lies above 10 and not above 60.
    const std::vector<Case> cases = {
        {"84 at 84", {on, true, 84}, Choice{}},
        {"83: the stew", {on, true, 83}, Choice{.kind = Choice::Kind::Pohlebka}},
        {"the hunt block", {hunting, true, 99}, std::nullopt},
        {"tiredness unknown", {on, false, 99}, std::nullopt},
        {"stew at 60", {stew_only, true, 60}, Choice{.kind = Choice::Kind::Pohlebka}},
        {"nothing reached", {stew_only, true, 10}, std::nullopt},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(rozuz_ovezoz::plugins::bliss::executor::bliss_drink_due(c.in), c.expected) << c.what;
    }
}

TEST(ScrollReaders, island_allowances_keep_only_readable_entries)
{
    const auto entries = rozuz_ovezoz::plugins::movement::executor_scrolls::parse_island_allowances(
        "<script>allows_view([[3, 3600], [300, 5], [4, -1], [5]]);</script>");
    // Only [3, 3600] survives. Island 300, negative seconds and a pair without seconds are each
    // skipped alone, without spoiling the readable entry.
    EXPECT_EQ(entries, (std::vector<items_kinds::IslandAllowanceEntry>{{.seconds = 3600, .island = 3}}));
    EXPECT_TRUE(rozuz_ovezoz::plugins::movement::executor_scrolls::parse_island_allowances("allows_view(5)").empty());
    EXPECT_TRUE(rozuz_ovezoz::plugins::movement::executor_scrolls::parse_island_allowances("").empty());
}

// An answer is recognised by a phrase inside it, even with other text around. An unfamiliar answer
// gives nullopt, so the caller can tell it from both known outcomes.
TEST(AbilityProbe, answers_and_reports)
{
    namespace abilities = rozuz_ovezoz::plugins::abilities::executor;
    EXPECT_EQ(
        abilities::judge_ability_answer(2, "Нельзя наложить заклинание повторно", "Ник"),
        std::optional<items_kinds::AbilityOutcome>(items_kinds::AbilityAlreadyApplied{}));
    EXPECT_EQ(
        abilities::judge_ability_answer(1, "...Все прошло удачно...", "Ник"),
        std::optional<items_kinds::AbilityOutcome>(items_kinds::AbilityApplied{}));
    EXPECT_EQ(abilities::judge_ability_answer(3, "что-то другое", "Ник"), std::nullopt);

    const std::string report = abilities::unknown_item_report("x");
    EXPECT_TRUE(report.starts_with("unknown item id \"x\". Known ids (119):\n")) << report.substr(0, 80);
    // One line break ends the heading and 119 more follow, as many as the ids the heading
    // announces.
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 120);

    EXPECT_EQ(elixirs::complect_outcome_debug(complects_kinds::ComplectEquipped{}), "Equipped");
    EXPECT_EQ(elixirs::complect_outcome_debug(complects_kinds::ComplectFailed{"нет"}), "Failed { reason: \"нет\" }");
}

// Supplies the context and the test server, so the use runs through the overload that takes a
// context instead of hand-made ports.
class ItemUseWireTest : public test_support::ActionFixture
{};

TEST_F(ItemUseWireTest, a_form_use_without_a_nick_is_not_sent)
{
    const auto sent = rozuz_ovezoz::plugins::inventory::executor_item_use::use_item_wire(
        ctx(),
        "bliss",
        {ItemUseWire::Magicreform{"7", "v"}});
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), "bliss: no logged-in nick for magicreform self-use");
    // The error alone would not prove it: the empty request list shows that the nick was checked
    // before anything went out.
    EXPECT_TRUE(server.requests().empty());
}

} // namespace

} // namespace executors_items_test

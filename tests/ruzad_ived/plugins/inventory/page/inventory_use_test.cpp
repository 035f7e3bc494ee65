/*
 * Checks how a usable copy of an item is picked out of page text and turned into the data for a
 * use request. The builders write a button and the item block behind it, because the block after a
 * link or call supplies the title, charges and expiry by which copies are ranked. The ranking is
 * tested first, then the readers of the single link and call forms, and then the function that
 * picks a reader from an item's wire kind. The last tests cover presence on the page and choosing
 * equipment from a list of parsed items.
 */
#include "ruzad_ived/plugins/inventory/page/inventory_use.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace inventory_use_test
{

namespace
{

namespace use = ruzad_ived::plugins::inventory::page::inventory_use;
namespace consumables = ruzad_ived::plugins::inventory::page::consumables;
using ruzad_ived::plugins::inventory::page::inventory::BaitKind;
using ruzad_ived::plugins::inventory::page::inventory_page::InventoryItem;
using Wire = consumables::ConsumableWire;

// One use button and the item block that follows it.
std::string button(const std::string& title, const std::string& link, const std::string& details = "")
{
    // The link is written as given, so a test that wants to see entities decoded has to pass
    // "&amp;" itself. The button comes before its block, which is the order in which a link is
    // paired with its title.
    return "<input onclick=\"if(confirm('Использовать?')) location='" + link + "'\"><td class=nickname><b>" + title +
           "</b>" + details + "</td>";
}

std::string durability(const std::string& fraction)
{
    return " Долговечность: <b>" + fraction + "</b>";
}

std::string expiry(const std::string& date)
{
    return " Срок годности: " + date + " <br>";
}

consumables::ConsumableDef row(std::string_view name, Wire wire)
{
    // Tests vary only the name and the wire; the other values are fixed because no expectation
    // here depends on them.
    return {"test_row", name, wire, consumables::ConsumableCategory::Potion, {}};
}

TEST(CandidateRank, orders_expiry_wear_gift_and_charges)
{
    // A lower rank is used sooner. An expiry date outweighs everything else, then a started copy
    // comes before a full one, a gift before a bought one, and fewer charges before more.
    const auto worn = use::candidate_rank(std::nullopt, std::pair{3u, 5u}, false);
    const auto full = use::candidate_rank(std::nullopt, std::pair{5u, 5u}, false);
    const auto none = use::candidate_rank(std::nullopt, std::nullopt, false);
    const auto dated = use::candidate_rank(20260101000000, std::nullopt, false);
    EXPECT_LT(dated, worn);
    EXPECT_LT(worn, full);
    EXPECT_LT(full, none);
    EXPECT_LT(use::candidate_rank(std::nullopt, std::pair{5u, 5u}, true), full);
    EXPECT_LT(use::candidate_rank(std::nullopt, std::pair{2u, 5u}, false), worn);
    // Missing values take the 64-bit maximum, so a copy with no date or no charges sorts behind
    // those that have them. A default of 0 would put it first.
    EXPECT_EQ(none.expiry, UINT64_MAX);
    EXPECT_EQ(none.current, UINT64_MAX);
}

TEST(ParseItemUse, chooses_the_copy_that_goes_first)
{
    struct Case
    {
        const char* what;
        std::string first;
        std::string second;
        std::string chosen;
    };

    // The first row needs real date order: its keys are 20260201100000 and 20260115235900, so the
    // second copy wins although its text starts with the larger day. In the last row both ranks
    // are equal and page order decides.
    const Case cases[] = {
        {"earlier expiry", expiry("01.02.2026 10:00"), expiry("15.01.2026 23:59"), "b"},
        {"worn before full", durability("3/5"), durability("5/5"), "a"},
        {"gift before bought", durability("5/5"), durability("5/5") + "<img src=/gift/gift.gif>", "b"},
        {"fewer charges", durability("3/5"), durability("2/5"), "b"},
        {"ties keep the first", durability("5/5"), durability("5/5"), "a"},
    };
    for (const auto& c : cases)
    {
        // Only the first title has a stack count, yet both copies must match and report the bare
        // name. The links hold "&amp;" and are expected back with a plain "&".
        const std::string page = button("Зелье (x2)", "main.php?act=use&amp;uid=a", c.first) +
                                 button("Зелье", "main.php?act=use&amp;uid=b", c.second);
        const auto found = use::parse_item_use(page, "зелье", false);
        ASSERT_TRUE(found) << c.what;
        EXPECT_EQ(found->link, "main.php?act=use&uid=" + c.chosen) << c.what;
        EXPECT_EQ(found->name, "Зелье") << c.what;
    }
}

TEST(ParseItemUse, skips_a_copy_on_its_last_charge_when_asked)
{
    // The flag keeps a copy from being used up. With it set, the copy at 1/5 is passed over for
    // the one at 4/5; without it, the copy with fewer charges goes first.
    const std::string page = button("Зелье", "main.php?act=1&uid=a", durability("1/5")) +
                             button("Зелье", "main.php?act=1&uid=b", durability("4/5"));
    EXPECT_EQ(use::parse_item_use(page, "Зелье", true)->link, "main.php?act=1&uid=b");
    EXPECT_EQ(use::parse_item_use(page, "Зелье", false)->link, "main.php?act=1&uid=a");
    const std::string single = button("Зелье", "main.php?act=1&uid=c", durability("1/1"));
    // A copy with a maximum of 1 has no earlier charge to spend, so the flag does not hold it
    // back. At 1/5 the same flag leaves nothing to use.
    EXPECT_EQ(use::parse_item_use(single, "Зелье", true)->link, "main.php?act=1&uid=c");
    EXPECT_EQ(use::parse_item_use(button("Зелье", "main.php?act=1", durability("1/5")), "Зелье", true), std::nullopt);
}

TEST(ParseItemUse, needs_an_act_link_and_the_item_named)
{
    // A name match alone is not enough: the link must be the main page with an act parameter and
    // must have its closing quote. A good link with another title is refused as well.
    EXPECT_EQ(use::parse_item_use(button("Зелье", "inventory.php?x=1"), "Зелье", false), std::nullopt);
    EXPECT_EQ(use::parse_item_use(button("Меч", "main.php?act=1"), "Зелье", false), std::nullopt);
    EXPECT_EQ(use::parse_item_use("confirm('Зелье') no link", "Зелье", false), std::nullopt);
    EXPECT_EQ(use::parse_item_use("confirm('Зелье') location='main.php?act=1", "Зелье", false), std::nullopt);

    // Without a title the prompt decides, and the asked name is kept.
    const std::string prompt = "confirm('Использовать Зелье лечения?'); location='main.php?act=5';";
    const auto found = use::parse_item_use(prompt, "зелье  лечения", false);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "зелье  лечения");
    EXPECT_EQ(found->link, "main.php?act=5");
}

TEST(FindBaitUse, tells_ready_from_missing)
{
    // This head makes the text a recognised inventory page. Without it the answer is nullopt,
    // meaning unknown, which must not be confused with an item that is not carried.
    const std::string head = "gameplay/invent/ Масса Вашего инвентаря: 1/2 ";
    const std::string carried = head + "<td class=nickname><b>Приманка для ботов</b>" + durability("4/5");
    EXPECT_EQ(use::find_bait_use(carried, BaitKind::Bait), (use::BaitUse{use::BaitUse::NoUseLink{}}));
    // Charges with no title in front belong to no item, so the bait counts as not carried even
    // though a fraction is on the page.
    EXPECT_EQ(use::find_bait_use(head + durability("1/1"), BaitKind::Bait), (use::BaitUse{use::BaitUse::NotCarried{}}));
    EXPECT_EQ(use::find_bait_use("Приманка", BaitKind::Bait), std::nullopt);
    // Ready carries the link together with the current charges, here the 2 of 2/5.
    const std::string ready = head + button("Приманка Для Ботов", "main.php?act=7", durability("2/5"));
    EXPECT_EQ(use::find_bait_use(ready, BaitKind::Bait), (use::BaitUse{use::BaitUse::Ready{"main.php?act=7", 2}}));
}

TEST(UnescapeAmp, replaces_each_entity_once)
{
    EXPECT_EQ(use::unescape_amp("main.php?act=use&amp;uid=7"), "main.php?act=use&uid=7");
    // The text is decoded in a single pass and the output is not scanned again; otherwise
    // "&amp;amp;" would shrink to a bare "&". An entity without its semicolon stays as it is.
    EXPECT_EQ(use::unescape_amp("&amp;amp;"), "&amp;");
    EXPECT_EQ(use::unescape_amp("&am&amp"), "&am&amp");
}

TEST(BuildItemUseBody, writes_the_fields_in_order)
{
    // Extra pairs go between wsolid and agree, and an empty list leaves no stray separator. The
    // agree value is written unchanged: "%CF" arrives already encoded, and encoding it again would
    // turn its percent sign into "%25".
    const std::vector<std::pair<std::string, std::string>> pairs = {{"pnick", "Dizad"}};
    EXPECT_EQ(
        use::build_item_use_body(
            {.vcode = "v", .wuid = "u", .wsolid = "s", .post_id = 25, .wsubid = 22, .extra = pairs, .agree = "x"}),
        "post_id=25&vcode=v&wuid=u&wsubid=22&wsolid=s&pnick=Dizad&agree=x");
    EXPECT_EQ(
        use::build_item_use_body(
            {.vcode = "v", .wuid = "u", .wsolid = "s", .post_id = 1, .wsubid = 0, .extra = {}, .agree = "%CF"}),
        "post_id=1&vcode=v&wuid=u&wsubid=0&wsolid=s&agree=%CF");
}

TEST(ParseTransferForm, reads_the_message_block)
{
    // The id is accepted with or without quotes, and inner tags are dropped from the message. A
    // missing closing tag lets the message run to the end of the text, but an opening tag that is
    // cut off gives nullopt.
    EXPECT_EQ(
        use::parse_transfer_form("<div id=transfer class=msg><b>Предмет</b> передан<img src=x></div>"),
        "Предмет передан");
    EXPECT_EQ(use::parse_transfer_form("<div id=\"transfer\">Готово</div>tail"), "Готово");
    EXPECT_EQ(use::parse_transfer_form("<div id=\"transfer\">to the end"), "to the end");
    EXPECT_EQ(use::parse_transfer_form("<div id=transfer"), std::nullopt);
    EXPECT_EQ(use::parse_transfer_form("<div>nothing</div>"), std::nullopt);
}

TEST(FindCallUse, ranks_calls_and_checks_their_arguments)
{
    // The number 5 is the exact count of arguments and 3 is the position of the name, counted from
    // 0. The name is matched in the call, not in the block title, which here is only the first
    // word.
    const std::string plain = "abil_svitok('u1','m1','c1','Свиток силы','v1')<td class=nickname><b>Свиток</b></td>";
    const std::string dated =
        "abil_svitok('u2','m2','c2','свиток  силы','v2')<td class=nickname><b>Свиток</b>" + expiry("1.1.2027 0:00");
    // Both calls match, and the second wins because it has an expiry date and the first has none.
    // The arguments come back as written, with the double space and lower case intact.
    const auto found = use::find_call_use(plain + dated, "abil_svitok('", 5, 3, "Свиток Силы", false);
    EXPECT_EQ(found, (std::vector<std::string>{"u2", "m2", "c2", "свиток  силы", "v2"}));

    // An empty name matches nothing rather than everything. The two checks below refuse a call
    // with a blank argument and one with four arguments instead of five.
    EXPECT_EQ(use::find_call_use(plain, "abil_svitok('", 5, 3, "", false), std::nullopt);
    EXPECT_EQ(
        use::find_call_use("abil_svitok('u',' ','c','Свиток силы','v')", "abil_svitok('", 5, 3, "Свиток силы", false),
        std::nullopt);
    EXPECT_EQ(
        use::find_call_use("abil_svitok('u','m','c','Свиток силы')", "abil_svitok('", 5, 3, "Свиток силы", false),
        std::nullopt);
}

TEST(FindMagicreformUse, needs_four_full_arguments)
{
    // The first and fourth arguments form the result. A fifth argument or an empty first one rules
    // a call out, and the copy at 1/3 is on its last charge, so it disappears once the flag is
    // set.
    const std::string good = "magicreform('11','x','Зелье','vc')<td class=nickname><b>Зелье</b>" + durability("1/3");
    const std::string more = "magicreform('12','x','Зелье','vc','e')";
    const std::string empty = "magicreform('','x','Зелье','vc')";
    EXPECT_EQ(use::find_magicreform_use(good, "зелье", false), (std::pair<std::string, std::string>{"11", "vc"}));
    EXPECT_EQ(use::find_magicreform_use(more + empty, "зелье", false), std::nullopt);
    EXPECT_EQ(use::find_magicreform_use(good, "зелье", true), std::nullopt);
}

TEST(FindW28Use, matches_the_sub_id_exactly)
{
    // The sub id is compared as text after outer spaces are cut, so "07" and " 7 " belong to
    // different queries. Comparing them as numbers would return the first call for both. The third
    // call has the right id but only three arguments and cannot be used.
    const std::string page =
        "w28_form('vA','wA','07','sA') w28_form( 'vB' , 'wB' , ' 7 ' , 'sB' ) w28_form('a','b','7')";
    EXPECT_EQ(use::find_w28_use(page, "7", false), (use::W28Use{"vB", "wB", "sB"}));
    EXPECT_EQ(use::find_w28_use(page, "07", false), (use::W28Use{"vA", "wA", "sA"}));
    EXPECT_EQ(use::find_w28_use(page, "8", false), std::nullopt);
}

TEST(ResolveItemUse, builds_each_use_shape)
{
    // All four forms stand on one page, so each result also shows that the wire kind picks the
    // reader and the other forms are left alone.
    const std::string page = button("Зелье лечения (x3)", "main.php?act=2&amp;x=1") +
                             "magicreform('mu','a','Эликсир','mv')" + "abil_svitok('su','sm','sc','Свиток','sv')" +
                             "w28_form('wv','wu','167','ws')";
    EXPECT_EQ(
        use::resolve_item_use(row("Зелье лечения", {Wire::Kind::SelfGet, 0}), page, false),
        (use::ResolvedItemUse{"Зелье лечения", {use::ItemUseWire::SelfGet{"main.php?act=2&x=1"}}}));
    EXPECT_EQ(
        use::resolve_item_use(row("Эликсир", {Wire::Kind::Magicreform, 0}), page, false),
        (use::ResolvedItemUse{"Эликсир", {use::ItemUseWire::Magicreform{"mu", "mv"}}}));
    EXPECT_EQ(
        use::resolve_item_use(row("Свиток", {Wire::Kind::AbilSvitok, 0}), page, false),
        (use::ResolvedItemUse{"Свиток", {use::ItemUseWire::AbilSvitok{"su", "sm", "sc", "sv"}}}));
    // This form is found by its sub id, 167, and not by name: the item's name is nowhere on the
    // page and is taken from the row.
    EXPECT_EQ(
        use::resolve_item_use(row("Призыв", {Wire::Kind::W28Form, 167}), page, false),
        (use::ResolvedItemUse{"Призыв", {use::ItemUseWire::W28Form{"wv", "wu", "ws", 167}}}));
    EXPECT_EQ(use::resolve_item_use(row("Щит", {Wire::Kind::SelfGet, 0}), page, false), std::nullopt);
}

TEST(ResolveItemUse, keeps_the_last_charge_in_every_shape)
{
    // The title X matches no item on purpose. In the call forms the name or id comes from the
    // arguments, and the block behind the call only supplies the charges.
    const std::string last = "<td class=nickname><b>X</b>" + durability("1/5") + "</td>";
    const std::string more = "<td class=nickname><b>X</b>" + durability("3/5") + "</td>";

    struct Case
    {
        Wire wire;
        std::string on_last;
        std::string with_more;
    };

    const Case cases[] = {
        {{Wire::Kind::SelfGet, 0},
         button("Зелье", "main.php?act=1&n=last", durability("1/5")),
         button("Зелье", "main.php?act=1&n=more", durability("3/5"))},
        {{Wire::Kind::Magicreform, 0},
         "magicreform('last','a','Зелье','v')" + last,
         "magicreform('more','a','Зелье','v')" + more},
        {{Wire::Kind::AbilSvitok, 0},
         "abil_svitok('last','m','c','Зелье','v')" + last,
         "abil_svitok('more','m','c','Зелье','v')" + more},
        {{Wire::Kind::W28Form, 9}, "w28_form('last','u','9','s')" + last, "w28_form('more','u','9','s')" + more},
    };
    for (const auto& c : cases)
    {
        // The copy at 1/5 comes first and has fewer charges, so it is chosen unless the flag holds
        // it back, and then the copy at 3/5 has to follow. The result types differ between forms,
        // so it is enough that the two answers are unequal. With only the copy at 1/5 on the page,
        // the flag leaves no answer.
        const auto item = row("Зелье", c.wire);
        const auto kept = use::resolve_item_use(item, c.on_last + c.with_more, true);
        ASSERT_TRUE(kept);
        const auto spent = use::resolve_item_use(item, c.on_last + c.with_more, false);
        ASSERT_TRUE(spent);
        EXPECT_NE(kept, spent) << static_cast<int>(c.wire.kind);
        EXPECT_EQ(use::resolve_item_use(item, c.on_last, true), std::nullopt) << static_cast<int>(c.wire.kind);
    }
}

TEST(CheckItemPresence, holds_back_kept_last_charges)
{
    const auto potion = row("Зелье", {Wire::Kind::Magicreform, 0});
    const std::string first = "<td class=nickname><b>Зелье</b>" + durability("1/3") + "</td>";
    const std::string second = "<td class=nickname><b>Зелье</b>" + durability("2/3") + "</td>";
    // The reported position is 6: two characters of filler and the four of "<td " come before
    // "class=nickname". It points at the first matching block, even though that copy is the one
    // held back and the second makes the item present.
    const std::string page = "xx" + first + second;
    EXPECT_EQ(use::check_item_presence(potion, page, true), (std::pair{use::ItemPresence::Present, std::size_t{6}}));
    // When each copy is on its last charge, the flag turns presence into a separate answer, so a
    // caller can tell an item held back from one that is missing.
    EXPECT_EQ(use::check_item_presence(potion, "xx" + first + first, true).first, use::ItemPresence::KeptLastCharges);
    EXPECT_EQ(use::check_item_presence(potion, "xx" + first, false).first, use::ItemPresence::Present);
    EXPECT_EQ(use::check_item_presence(potion, "nothing", true).first, use::ItemPresence::Absent);

    const auto food = row("Суши", {Wire::Kind::SelfGet, 0});
    // Only the prompt names the food, and there is no block to read charges from. The answer then
    // depends on the flag: set, it reports kept charges; clear, it reports absence.
    const std::string prompt_only = "confirm('Съесть Суши?') location='main.php?act=1'";
    EXPECT_EQ(use::check_item_presence(food, prompt_only, true).first, use::ItemPresence::KeptLastCharges);
    EXPECT_EQ(use::check_item_presence(food, prompt_only, false).first, use::ItemPresence::Absent);
}

// The uid goes at the end of the link, where the picking functions look for it when they exclude
// items. Current and maximum durability are either both set or both missing.
InventoryItem item(std::string name, std::string uid, std::optional<std::uint32_t> current, std::uint32_t max = 40)
{
    InventoryItem out;
    out.name = std::move(name);
    out.equip_link = "main.php?get_id=57&s=1&uid=" + uid;
    out.durability = current;
    out.durability_max = current ? std::optional(max) : std::nullopt;
    return out;
}

TEST(PickItemByName, prefers_exact_names_then_base_names)
{
    const std::vector<InventoryItem> items = {
        item("Кирка (+1)", "1", 30),
        item("Кирка", "2", 0),
        item("Кирка", "3", 20),
        item("Топор", "4", 40),
    };
    // The second item matches exactly but has 0 durability and is passed over for the third. The
    // result points into the given list, so it is valid only as long as that list is neither
    // destroyed nor reallocated.
    EXPECT_EQ(use::pick_item_by_name(items, "кирка", {}), &items[2]);
    // No item is called "(+2)", so the suffix is dropped and the base name finds the plain
    // pickaxe.
    EXPECT_EQ(use::pick_item_by_name(items, "Кирка (+2)", {}), &items[2]);
    const std::vector<std::string> excluded = {"3"};
    // Excluding uid 3 leaves the worn-out copy as the only exact match, so the search falls back
    // to base names and accepts the "(+1)" item.
    EXPECT_EQ(use::pick_item_by_name(items, "Кирка", excluded), &items[0]);
    EXPECT_EQ(use::pick_item_by_name(items, "  ", {}), nullptr);
    EXPECT_EQ(use::pick_item_by_name({}, "Кирка", {}), nullptr);
    // Names are tried in turn, and one that is not in the list is skipped instead of ending the
    // search.
    const std::vector<std::string> names = {"Меч", "Топор"};
    EXPECT_EQ(use::pick_item_by_names(items, names), &items[3]);
}

TEST(BaseNameMatches, drops_an_upgrade_suffix)
{
    // The suffix is dropped only as "(+", digits and ")". Without digits, or with a stack count in
    // the brackets, it stays part of the name and the comparison fails.
    EXPECT_TRUE(use::base_name_matches("кирка", "Кирка (+12)"));
    EXPECT_TRUE(use::base_name_matches("кирка", "КИРКА"));
    EXPECT_FALSE(use::base_name_matches("кирка", "Кирка (+)"));
    EXPECT_FALSE(use::base_name_matches("кирка", "Кирка (x2)"));
}

TEST(ItemUidParam, reads_a_trimmed_uid)
{
    // Spaces around the value are cut, and an empty value counts as no uid at all, so it cannot be
    // mistaken for an item's identity.
    EXPECT_EQ(use::item_uid_param("main.php?uid= 77 &s=1"), "77");
    EXPECT_EQ(use::item_uid_param("main.php?uid=&s=1"), std::nullopt);
    EXPECT_EQ(use::item_uid_param("main.php?s=1"), std::nullopt);
}

} // namespace

} // namespace inventory_use_test

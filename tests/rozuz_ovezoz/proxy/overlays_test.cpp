/*
 * Tests how overlay scripts get into game pages: which page kind gets which scripts, in what
 * order, with which options, and when a page is left alone. Most tests use the Overlays fixture,
 * which writes character and global settings, calls inject_overlays and cuts the added script
 * elements out of the result. Script texts come from marker_scripts, which answers with a comment
 * holding the file's name, so an expected value shows the order of the pieces rather than real
 * code. The OverlayTexts tests at the end check the time format and the scripts embedded in the
 * build.
 */
#include "rozuz_ovezoz/proxy/overlays.hpp"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "rozuz_ovezoz/proxy/injected.hpp"
#include "rozuz_ovezoz/settings/stores.hpp"
#include "ruzad_ived/settings/settings.hpp"

namespace overlays_test
{

namespace
{

namespace overlays = rozuz_ovezoz::proxy::overlays;
using common::cp1251::encode;
using nlohmann::json;
using ruzad_ived::page::PageKind;
using Variant = ruzad_ived::page::PageKind::Variant;
using ruzad_ived::plugins::slot_machine::types::SlotSeriesState;
using ruzad_ived::plugins::slot_machine::types::SlotStop;

// Has no craft form, presents input, clan mark or slot machine, so a builder that looks for one of
// these adds nothing to it.
const std::string PAGE = "<html><body><p>page</p></body></html>";

// Every overlay script of the table, as a marker text; the libraries too.
const std::set<std::string, std::less<>> SCRIPTS = {
    "overlay_core.js",         "overlay_expiry.js",        "inventory_overlay.js", "hold_repeat.js",
    "treasury_overlay.js",     "battle_buttons.js",        "craft_select_all.js",  "slot_overlay.js",
    "presents_overlay.js",     "market_overlay.js",        "shop_overlay.js",      "resource_exchange_overlay.js",
    "dealer_house_overlay.js", "souvenir_shop_overlay.js", "city_hall_overlay.js", "auction_overlay.js",
    "castle_overlay.js",       "post_office_overlay.js",   "quest_bridge.js",
};

// Takes the place of the embedded-script lookup: a name from SCRIPTS gives its marker, another
// name gives nullopt, like a script that is not built. The returned view points into a static map
// whose nodes stay put on insertion, so it outlives the call and later lookups.
std::optional<std::string_view> marker_scripts(std::string_view name)
{
    const auto found = SCRIPTS.find(name);
    if (found == SCRIPTS.end())
    {
        return std::nullopt;
    }
    static std::map<std::string, std::string, std::less<>> markers;
    static std::mutex guard;
    // The map is shared by all callers, so finding or adding an entry happens under one lock.
    std::lock_guard lock(guard);
    // An entry that exists is left as it is, so views handed out earlier keep pointing at the same
    // text.
    auto [at, _] = markers.try_emplace(*found, "/*" + *found + "*/");
    return std::string_view(at->second);
}

// The text of each script element after the readers that open it, in order.
std::vector<std::string> scripts_in(const std::string& body)
{
    // An overlay element is recognised by the library text it opens with, not by the bare script
    // tag, so the inline script of SLOT_PAGE is not counted. The library is encoded first because
    // the page body is in windows-1251.
    const std::string readers = "<script>" + encode(rozuz_ovezoz::proxy::injected::OVERLAY_NORM_JS);
    std::vector<std::string> out;
    for (std::size_t at = body.find(readers); at != std::string::npos; at = body.find(readers, at + 1))
    {
        const std::size_t start = at + readers.size();
        // The text is decoded so that it compares with the Cyrillic literals of this source.
        // Without a closing tag the count is still larger than what is left, and substr takes the
        // rest of the body.
        out.push_back(common::cp1251::decode(body.substr(start, body.find("</script>", start) - start)));
    }
    return out;
}

// Keeps the settings, the slot series and the origin that inject_overlays reads. A test changes
// them through sections, global_section or the members, then calls run, which builds fresh inputs
// each time.
class Overlays : public ::testing::Test
{
protected:
    test_support::Stores stores;
    // Handed to the overlays by pointer, so a test can change the series between two injections
    // and see the new numbers in the page.
    rozuz_ovezoz::locks::RwLock<SlotSeriesState> series;
    std::string origin = "http://127.0.0.1:4100";

    void SetUp() override
    {
        stores.activate("hero1");
    }

    // The active character's sections.
    void sections(const json& plugins)
    {
        // Activating the same character again replaces its sections as a whole. The two castle
        // rows of the options test rely on that: the second expects groupingEnabled true right
        // after the first stored false.
        stores.activate("hero1", plugins);
    }

    void global_section(const std::string& name, json value)
    {
        // The lock lives until the end of the statement, so the section is written while it is
        // held. The section stays for the rest of the test, and a loop over cases has to write it
        // again in each row.
        rozuz_ovezoz::locks::lock_named(stores.global.data, rozuz_ovezoz::settings::DATA_SLOT)->plugins[name] =
            std::move(value);
    }

    // The lookup is a parameter so that a test can take single scripts away; the default one finds
    // every name in SCRIPTS.
    overlays::OverlayInputs inputs(overlays::ScriptLookup scripts = marker_scripts)
    {
        return overlays::OverlayInputs{
            .global = stores.global,
            .player = stores.player,
            .local_origin = origin,
            .slot_series = &series,
            .scripts = std::move(scripts),
        };
    }

    // Returns the added scripts alone. A test that cares where they stand, or about changes to the
    // page text itself, calls inject_overlays directly.
    std::vector<std::string> run(const PageKind& kind, const std::string& body = PAGE)
    {
        return scripts_in(overlays::inject_overlays(body, kind, inputs()));
    }
};

std::string inventory_options(const std::string& values)
{
    return "window.__kdInvOpts={" + values + "};";
}

// What the inventory script gets when the character stored nothing: sorting by name is on, the
// other switches are off and there are no saved searches. The same text is expected when stored
// values have the wrong type.
const std::string INV_DEFAULTS =
    inventory_options("ignoreDur:false,ignoreExp:false,mergeVariants:false,ignoreGrav:false,sortByName:true,"
                      "savedSearches:[]");

TEST_F(Overlays, the_table_walks_its_rows_in_order)
{
    // The order of rows decides the order in which a page's builders run, and the rows of one kind
    // need not be adjacent: the inventory's craft row stands after the treasury, battle and craft
    // rows, yet runs as the fourth inventory step. The digit group rows edit numbers in the page
    // and add no script element.
    const std::pair<Variant, std::string_view> expected[] = {
        {Variant::Inventory, "inject_inventory_overlay"},
        {Variant::Inventory, "inject_hold_repeat"},
        {Variant::Inventory, "apply_digit_groups"},
        {Variant::Treasury, "inject_treasury_overlay"},
        {Variant::Battle, "inject_battle_button"},
        {Variant::Craft, "inject_craft_select_all"},
        {Variant::Inventory, "inject_craft_select_all"},
        {Variant::Info, "inject_slot_overlay"},
        {Variant::Info, "apply_presents_overlay"},
        {Variant::Info, "inject_hold_repeat"},
        {Variant::Info, "apply_digit_groups"},
        {Variant::Market, "inject_market_overlay"},
        {Variant::Shop, "inject_shop_overlay"},
        {Variant::ResourceExchange, "inject_resource_exchange_overlay"},
        {Variant::DealerHouse, "inject_dealer_house_overlay"},
        {Variant::SouvenirShop, "inject_souvenir_shop_overlay"},
        {Variant::CityHall, "inject_city_hall_overlay"},
        {Variant::Auction, "inject_auction_overlay"},
        {Variant::Castle, "inject_castle_overlay"},
        {Variant::PostOffice, "inject_post_office_overlay"},
        {Variant::Map, "inject_quest_bridge"},
    };
    const auto& table = overlays::overlay_table();
    // Stops the test on a size mismatch, since the loop below indexes both lists by the table's
    // size.
    ASSERT_EQ(table.size(), std::size(expected));
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        EXPECT_EQ(table[i].kind, expected[i].first) << i;
        EXPECT_EQ(table[i].builder, expected[i].second) << i;
    }
}

TEST_F(Overlays, each_page_kind_gets_its_scripts_with_their_pieces_in_order)
{
    struct Case
    {
        const char* name;
        PageKind kind;
        std::string body;
        std::vector<std::string> scripts;
    };

    // The form with id FRES is what the craft script looks for. An inventory page with it gets a
    // third element, and a craft page without it gets nothing.
    const std::string fres = "<html><body><form id=\"FRES\"></form></body></html>";
    const std::string presents = "<html><body><input name=pfrom></body></html>";
    // The clan word followed by an image is the mark of the dealer house. It is encoded because
    // the search runs over windows-1251 bytes.
    const std::string dealer = encode("<html><body>Клан: <img src=c.gif></body></html>");
    const std::string market = "window.__kdMarketOpts={groupingEnabled:true,groupBySeller:false};";
    // Each string in a row is one script element, and its pieces run in the order written: options
    // first, then the libraries, then the overlay that uses them. Swapping them would let an
    // overlay start before its options or library exist. The info row on PAGE has no slot script
    // because the page holds no slot machine.
    const Case cases[] = {
        {"inventory",
         PageKind::inventory({}),
         PAGE,
         {INV_DEFAULTS + "/*overlay_expiry.js*//*overlay_core.js*//*inventory_overlay.js*/", "/*hold_repeat.js*/"}},
        {"inventory with the craft form",
         PageKind::inventory({.kind = ruzad_ived::page::InventoryKind::Special, .category = std::nullopt}),
         fres,
         {INV_DEFAULTS + "/*overlay_expiry.js*//*overlay_core.js*//*inventory_overlay.js*/",
          "/*hold_repeat.js*/",
          "/*craft_select_all.js*/"}},
        {"treasury",
         Variant::Treasury,
         PAGE,
         {"window.__kdTrOpts={savedSearches:[]};/*overlay_core.js*//*treasury_overlay.js*/"}},
        {"battle", Variant::Battle, PAGE, {"/*battle_buttons.js*/"}},
        {"craft", Variant::Craft, fres, {"/*craft_select_all.js*/"}},
        {"craft without its form", Variant::Craft, PAGE, {}},
        {"info", Variant::Info, PAGE, {"/*hold_repeat.js*/"}},
        {"info with presents",
         Variant::Info,
         presents,
         {"/*overlay_core.js*//*presents_overlay.js*/", "/*hold_repeat.js*/"}},
        {"market", Variant::Market, PAGE, {market + "/*overlay_core.js*//*market_overlay.js*/"}},
        {"shop",
         Variant::Shop,
         PAGE,
         {"window.__kdShopOpts={groupingEnabled:true,groupBySeller:false};/*overlay_core.js*//*shop_overlay.js*/"}},
        {"resource exchange",
         Variant::ResourceExchange,
         PAGE,
         {"window.__kdImgBase=\"http://127.0.0.1:4100/__img/\";/*resource_exchange_overlay.js*/"}},
        {"dealer house", Variant::DealerHouse, dealer, {"/*dealer_house_overlay.js*/"}},
        {"dealer house without the clan mark", Variant::DealerHouse, PAGE, {}},
        {"souvenir shop", Variant::SouvenirShop, PAGE, {"/*overlay_core.js*//*souvenir_shop_overlay.js*/"}},
        {"city hall", Variant::CityHall, PAGE, {"/*overlay_core.js*//*city_hall_overlay.js*/"}},
        {"auction",
         Variant::Auction,
         PAGE,
         {"window.__kdAuctionOpts={watches:[],leadMinutes:10,leadChoices:[5,10,15,30,60]};/*auction_overlay.js*/"}},
        {"castle",
         Variant::Castle,
         PAGE,
         {"window.__kdCastleOpts={groupingEnabled:true,groupByDurability:true,savedSearches:[],mageTowerBuffs:[]};"
          "/*overlay_core.js*//*castle_overlay.js*/"}},
        {"post office",
         Variant::PostOffice,
         PAGE,
         {"window.__kdPostOpts={ignoreExp:false};/*overlay_expiry.js*//*post_office_overlay.js*/"}},
        {"map", Variant::Map, PAGE, {"/*quest_bridge.js*/"}},
        {"city", Variant::City, PAGE, {}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(run(c.kind, c.body), c.scripts) << c.name;
    }
}

TEST_F(Overlays, elements_go_before_the_closing_body_tag_in_the_order_they_ran)
{
    const std::string out = overlays::inject_overlays(PAGE, Variant::Info, inputs());
    EXPECT_TRUE(out.starts_with("<html><body><p>page</p><script>"));
    EXPECT_TRUE(out.ends_with("/*hold_repeat.js*/</script></body></html>"));
    // A page without a closing body tag still gets its script: the element is appended after the
    // last byte.
    const std::string bare = overlays::inject_overlays("<p>fragment</p>", Variant::Map, inputs());
    EXPECT_TRUE(bare.starts_with("<p>fragment</p><script>"));
    EXPECT_TRUE(bare.ends_with("/*quest_bridge.js*/</script>"));
}

TEST_F(Overlays, a_page_no_overlay_wants_is_handed_back_uncopied)
{
    struct Case
    {
        const char* name;
        PageKind kind;
    };

    // The dealer house is switched on explicitly, so its page comes back untouched because the
    // clan mark is missing and not because of a setting.
    sections({{"dealer_house", {{"enabled", true}}}});
    const Case cases[] = {
        {"no rows", Variant::City},
        {"craft without its form", Variant::Craft},
        {"dealer house without the clan mark", Variant::DealerHouse},
        {"unknown", Variant::Unknown},
    };
    for (const auto& c : cases)
    {
        std::string body = PAGE;
        // The address is taken before the move. PAGE is longer than the short strings that
        // std::string keeps inside the object, so a moved string carries its heap buffer along,
        // and an equal address at the end shows that no copy was made on the way.
        const char* buffer = body.data();
        const std::string out = overlays::inject_overlays(std::move(body), c.kind, inputs());
        EXPECT_EQ(out.data(), buffer) << c.name;
        EXPECT_EQ(out, PAGE) << c.name;
    }
}

// Each overlay here is on unless its key holds the JSON value false. Text, a number or null under
// the key counts as not set, and so does a section that is not an object.
TEST_F(Overlays, only_the_boolean_false_turns_an_overlay_off)
{
    struct Case
    {
        const char* name;
        PageKind kind;
        const char* section;
        const char* key;
        std::string body;
        std::string script; // the overlay's own script
    };

    const Case cases[] = {
        {"inventory", PageKind::inventory({}), "inventory", "overlayEnabled", PAGE, "inventory_overlay.js"},
        {"treasury", Variant::Treasury, "clan_treasury", "filtersEnabled", PAGE, "treasury_overlay.js"},
        {"battle", Variant::Battle, "battle", "singleTurnButton", PAGE, "battle_buttons.js"},
        {"presents",
         Variant::Info,
         "souvenir_shop",
         "openAll",
         "<body><input name=pfrom></body>",
         "presents_overlay.js"},
        {"resource exchange",
         Variant::ResourceExchange,
         "resource_exchange",
         "enabled",
         PAGE,
         "resource_exchange_overlay.js"},
        {"dealer house",
         Variant::DealerHouse,
         "dealer_house",
         "enabled",
         encode("<body>Клан: <img></body>"),
         "dealer_house_overlay.js"},
        {"souvenir shop", Variant::SouvenirShop, "souvenir_shop", "enabled", PAGE, "souvenir_shop_overlay.js"},
        {"city hall", Variant::CityHall, "city_hall", "storeBulk", PAGE, "city_hall_overlay.js"},
        {"castle", Variant::Castle, "clan_castle", "filtersEnabled", PAGE, "castle_overlay.js"},
        {"post office", Variant::PostOffice, "post_office", "enabled", PAGE, "post_office_overlay.js"},
    };
    // Searches all elements for the marker, because an overlay shares its element with options and
    // libraries, and other scripts such as hold_repeat.js may remain on the page when the overlay
    // is off.
    const auto has = [](const std::vector<std::string>& scripts, const std::string& name) {
        const std::string marker = "/*" + name + "*/";
        return std::any_of(scripts.begin(), scripts.end(), [&](const std::string& s) {
            return s.find(marker) != std::string::npos;
        });
    };
    for (const auto& c : cases)
    {
        for (const json& value : {json(false), json(true), json("no"), json(0), json(nullptr)})
        {
            sections({{c.section, {{c.key, value}}}});
            // JSON values of different types compare as unequal, so json(0) differs from
            // json(false) and the row for 0 expects the script to be there.
            EXPECT_EQ(has(run(c.kind, c.body), c.script), value != json(false)) << c.name << " " << value.dump();
        }
        // Here a string sits where the section object should be; it is read as if the section were
        // absent, so the overlay stays on.
        sections({{c.section, "not a section"}});
        EXPECT_TRUE(has(run(c.kind, c.body), c.script)) << c.name << ": a section of another type";
    }
}

TEST_F(Overlays, an_inventory_without_its_overlay_keeps_hold_repeat_craft_and_digit_groups)
{
    // The switch belongs to the first inventory row of the table alone. The later rows for
    // holding, digit groups and crafting still run on the same page.
    sections({{"inventory", {{"overlayEnabled", false}}}});
    const std::string body = "<html><body><td id=\"user_nv\">&nbsp;1234567</td><form id=\"FRES\"></form></body></html>";
    const std::string out = overlays::inject_overlays(body, PageKind::inventory({}), inputs());
    EXPECT_EQ(scripts_in(out), (std::vector<std::string>{"/*hold_repeat.js*/", "/*craft_select_all.js*/"}));
    // The number 1234567 is grouped from the right into 1, 234 and 567, joined by the entity the
    // page already uses before it.
    EXPECT_NE(out.find("&nbsp;1&nbsp;234&nbsp;567"), std::string::npos);
    global_section("client", {{"groupDigits", false}});
    // The info kind has a digit group row as well, so the untouched number here comes from the
    // global switch and not from the change of page kind.
    const std::string ungrouped = overlays::inject_overlays(body, Variant::Info, inputs());
    EXPECT_NE(ungrouped.find("&nbsp;1234567"), std::string::npos);
}

TEST_F(Overlays, battle_buttons_follow_the_character_then_the_global_switch)
{
    struct Case
    {
        json own;
        json global;
        bool on;
    };

    // A boolean of the character decides; otherwise a global boolean does; with neither, the
    // buttons are on. In the last row the character's "yes" is no boolean, so the global false
    // turns them off, while in the row before it the character's false beats the global true.
    const Case cases[] = {
        {json(), json(), true},
        {json(), false, false},
        {json(), "off", true},
        {true, false, true},
        {false, true, false},
        {"yes", false, false},
    };
    for (const auto& c : cases)
    {
        // Null stands for a key that is not stored: the character then gets no battle section at
        // all.
        sections(c.own.is_null() ? json::object() : json{{"battle", {{"singleTurnButton", c.own}}}});
        // Written in every row, also when empty, because a global section from the previous row
        // would otherwise still be in force.
        global_section("battle", c.global.is_null() ? json::object() : json{{"singleTurnButton", c.global}});
        // On PAGE a battle gets a single element, so the count alone tells on from off.
        EXPECT_EQ(run(Variant::Battle).size(), c.on ? 1u : 0u) << c.own.dump() << " " << c.global.dump();
    }
}

TEST_F(Overlays, options_come_from_the_sections_with_their_defaults_for_what_does_not_read)
{
    struct Case
    {
        const char* name;
        PageKind kind;
        json plugins;
        std::string options;
    };

    const Case cases[] = {
        {"inventory set",
         PageKind::inventory({}),
         {{"inventory",
           {{"stackIgnoreDurability", true},
            {"stackIgnoreExpiry", true},
            {"stackMergeVariants", true},
            {"stackIgnoreEngraving", true},
            {"sortByName", false},
            {"savedSearches", {"зелье", 5, "свиток", nullptr}}}}},
         inventory_options("ignoreDur:true,ignoreExp:true,mergeVariants:true,ignoreGrav:true,sortByName:false,"
                           "savedSearches:[\"зелье\",\"свиток\"]")},
        {"inventory of other types",
         PageKind::inventory({}),
         {{"inventory", {{"stackIgnoreDurability", "yes"}, {"sortByName", 0}, {"savedSearches", "зелье"}}}},
         INV_DEFAULTS},
        {"treasury searches",
         Variant::Treasury,
         {{"clan_treasury", {{"savedSearches", {"a</script>b"}}}}},
         "window.__kdTrOpts={savedSearches:[\"a\\u003c/script>b\"]};"},
        {"castle",
         Variant::Castle,
         {{"clan_castle",
           {{"groupingEnabled", false},
            {"groupByDurability", false},
            {"savedSearches", {"меч"}},
            {"mageTowerBuffs", {{{"id", 4}, {"name", "<b>"}}}}}}},
         "window.__kdCastleOpts={groupingEnabled:false,groupByDurability:false,savedSearches:[\"меч\"],"
         "mageTowerBuffs:[{\"id\":4,\"name\":\"\\u003cb>\"}]};"},
        {"castle buffs as an object",
         Variant::Castle,
         {{"clan_castle", {{"mageTowerBuffs", {{"id", 4}}}}}},
         "window.__kdCastleOpts={groupingEnabled:true,groupByDurability:true,savedSearches:[],mageTowerBuffs:[]};"},
        {"post office",
         Variant::PostOffice,
         {{"post_office", {{"ignoreExpiry", true}}}},
         "window.__kdPostOpts={ignoreExp:true};"},
        {"market",
         Variant::Market,
         {{"market", {{"groupingEnabled", false}, {"groupBySeller", true}}}},
         "window.__kdMarketOpts={groupingEnabled:false,groupBySeller:true};"},
        {"shop follows the market",
         Variant::Shop,
         {{"market", {{"groupingEnabled", false}, {"groupBySeller", true}}},
          {"shop", {{"groupingEnabled", true}, {"groupBySeller", false}}}},
         "window.__kdShopOpts={groupingEnabled:false,groupBySeller:true};"},
    };
    for (const auto& c : cases)
    {
        sections(c.plugins);
        const auto scripts = run(c.kind);
        ASSERT_FALSE(scripts.empty()) << c.name;
        // The libraries and the overlay follow in the same element, so only the start of the text
        // is compared.
        EXPECT_TRUE(scripts[0].starts_with(c.options)) << c.name << "\n" << scripts[0];
    }
}

// Runs each kind twice, with no sections and with the declared default sections, and expects the
// same scripts. This ties the section table to the fallbacks used for missing keys: changing a
// default in one place alone fails here.
TEST_F(Overlays, the_section_table_defaults_read_as_a_character_without_the_keys)
{
    const PageKind kinds[] = {
        PageKind::inventory({}),
        Variant::Treasury,
        Variant::Castle,
        Variant::PostOffice,
        Variant::Market,
        Variant::Shop,
        Variant::Auction,
        Variant::SouvenirShop,
        Variant::CityHall,
        Variant::ResourceExchange,
    };
    // Sections are listed by where the options are stored, not by page: the shop reads "market"
    // and the auction reads "reminders".
    json defaults = json::object();
    for (const char* name :
         {"inventory",
          "clan_treasury",
          "clan_castle",
          "post_office",
          "market",
          "reminders",
          "souvenir_shop",
          "city_hall",
          "resource_exchange"})
    {
        const auto text = ruzad_ived::settings::section_default_text(name);
        ASSERT_TRUE(text) << name;
        defaults[name] = json::parse(*text);
    }
    for (const auto& kind : kinds)
    {
        sections(json::object());
        const auto bare = run(kind);
        sections(defaults);
        EXPECT_EQ(run(kind), bare) << ruzad_ived::page::to_text(kind);
        // Without this check, two empty results would count as equal and the comparison would
        // prove nothing.
        EXPECT_FALSE(bare.empty()) << ruzad_ived::page::to_text(kind);
    }
}

TEST_F(Overlays, an_overlay_whose_script_is_not_built_leaves_the_page_alone)
{
    const auto without = [](std::string_view missing) {
        // The missing name is captured by value because the returned lookup is called after the
        // outer lambda has ended.
        return [missing](std::string_view name) -> std::optional<std::string_view> {
            return name == missing ? std::nullopt : marker_scripts(name);
        };
    };
    // Dropping the inventory script removes its whole element, options and libraries included,
    // while the next row of the table still adds its own.
    const auto only_hold =
        scripts_in(overlays::inject_overlays(PAGE, PageKind::inventory({}), inputs(without("inventory_overlay.js"))));
    EXPECT_EQ(only_hold, std::vector<std::string>{"/*hold_repeat.js*/"});
    // A missing library counts like a missing overlay: the market script is present here, but
    // without overlay_core.js nothing is added.
    const auto no_core =
        scripts_in(overlays::inject_overlays(PAGE, Variant::Market, inputs(without("overlay_core.js"))));
    EXPECT_TRUE(no_core.empty());
}

// Starts the game's machine twice with different arguments, so a replacement that stopped after
// the first call would be noticed. The "12 345" of the first call comes back as the jackpot in the
// options.
const std::string SLOT_PAGE = "<html><body><canvas id=roulette></canvas><script>var actions = ['a1b2', 'c3d4'];"
                              "var r = new Roulette(cv, '12 345', true, false); new Roulette(x, 'y', 1, 2);"
                              "</script></body></html>";

TEST_F(Overlays, the_slot_machine_page_loses_its_own_machine_and_gets_the_series)
{
    *rozuz_ovezoz::locks::write_named(series, "series") =
        SlotSeriesState{.done = 2, .total = 5, .wins = 1, .stop = std::nullopt};
    const std::string out = overlays::inject_overlays(SLOT_PAGE, Variant::Info, inputs());
    // Each "new Roulette(...)" becomes "void (...)". The arguments remain a valid expression and
    // "var r =" still gets a value, so the rest of the inline script parses and runs, but no
    // machine is started.
    EXPECT_EQ(out.find("new Roulette("), std::string::npos);
    EXPECT_NE(out.find("var r = void (cv, '12 345', true, false); void (x, 'y', 1, 2);"), std::string::npos);
    const auto scripts = scripts_in(out);
    ASSERT_EQ(scripts.size(), 2u);
    // The counters are copied from the shared series. With 2 of 5 done and no stop set, running is
    // true.
    EXPECT_EQ(
        scripts[0],
        "window.__kdSlotOpts={freeAvailable:true,enabled:false,jackpot:\"12 345\",costMilli:200,"
        "series:{done:2,total:5,wins:1,running:true}};/*slot_overlay.js*/");
    EXPECT_EQ(scripts[1], "/*hold_repeat.js*/");

    *rozuz_ovezoz::locks::write_named(series, "series") = SlotSeriesState{
        .done = 5,
        .total = 5,
        .wins = 1,
        .stop = SlotStop{.reason = SlotStop::Reason::Done, .message = {}}};
    // The same page injected again shows the new state: 5 of 5 done with a stop recorded gives
    // running false.
    EXPECT_NE(
        overlays::inject_overlays(SLOT_PAGE, Variant::Info, inputs())
            .find("series:{done:5,total:5,wins:1,running:false}"),
        std::string::npos);
}

TEST_F(Overlays, the_game_machine_stays_when_the_slot_overlay_does_not_run)
{
    struct Case
    {
        const char* name;
        json plugins;
        std::string body;
        overlays::ScriptLookup scripts;
    };

    // Finds every marker except the slot script, as if that one script were not in the build.
    const auto no_slot = [](std::string_view name) -> std::optional<std::string_view> {
        return name == "slot_overlay.js" ? std::nullopt : marker_scripts(name);
    };
    const Case cases[] = {
        {"switched off", {{"slot_machine", {{"enabled", false}}}}, SLOT_PAGE, marker_scripts},
        {"not a slot machine page",
         json::object(),
         "<body><script>new Roulette(cv, '1', true, true);</script></body>",
         marker_scripts},
        {"no overlay script", json::object(), SLOT_PAGE, no_slot},
    };
    for (const auto& c : cases)
    {
        sections(c.plugins);
        const std::string out = overlays::inject_overlays(c.body, Variant::Info, inputs(c.scripts));
        // The page keeps its own machine whenever the options are not added. Removing the calls
        // without running the overlay would leave the player with no machine at all.
        EXPECT_NE(out.find("new Roulette(cv"), std::string::npos) << c.name;
        EXPECT_EQ(out.find("__kdSlotOpts"), std::string::npos) << c.name;
    }
    // Digit grouping leaves a page that still starts the game's machine alone.
    sections({{"slot_machine", {{"enabled", false}}}});
    // The same cell is regrouped on the inventory page tested above, so the untouched number here
    // is due to the machine call that stays in the page.
    const std::string grouped = "<td id=\"user_nv\">&nbsp;1234567</td>" + SLOT_PAGE;
    EXPECT_NE(overlays::inject_overlays(grouped, Variant::Info, inputs()).find("&nbsp;1234567"), std::string::npos);
}

TEST_F(Overlays, auction_watches_are_the_auction_reminders_with_a_lead_the_page_offers)
{
    const auto reminder = [](const char* id, const char* kind, const char* text, std::uint64_t at) {
        return json{{"id", id}, {"kind", kind}, {"text", text}, {"at", at}};
    };
    // 2026-03-05 11:07:09 UTC
    constexpr std::uint64_t AT = 1772708829000;

    struct Case
    {
        json lead;
        int offered;
    };

    // The lead is taken when it is one of the offered choices 5, 10, 15, 30 and 60. 0 and 7 are
    // not among them and "15" is text rather than a number, so each falls back to 10, like a
    // missing key.
    const Case cases[] = {{json(), 10}, {0, 10}, {30, 30}, {7, 10}, {60, 60}, {"15", 10}};
    for (const auto& c : cases)
    {
        // The custom reminder stands between the two auction ones and must not appear among the
        // watches. The second auction ends 1000 ms later, so its time reads 14:07:10 after
        // 14:07:09.
        json section = {
            {"items",
             {reminder("a1", "auction", "Меч </script><b>", AT),
              reminder("c1", "custom", "Обед", AT),
              reminder("a2", "auction", "Щит", AT + 1000)}}};
        // A null lead is left out of the section instead of being stored as null.
        if (!c.lead.is_null())
        {
            section["auctionLeadMinutes"] = c.lead;
        }
        sections({{"reminders", section}});
        const auto scripts = run(Variant::Auction);
        ASSERT_EQ(scripts.size(), 1u);
        EXPECT_EQ(
            scripts[0],
            "window.__kdAuctionOpts={watches:[{\"endsAt\":\"05.03.2026 14:07:09\",\"id\":\"a1\",\"name\":\"Меч "
            "\\u003c/script>\\u003cb>\"},{\"endsAt\":\"05.03.2026 14:07:10\",\"id\":\"a2\",\"name\":\"Щит\"}],"
            "leadMinutes:" +
                std::to_string(c.offered) + ",leadChoices:[5,10,15,30,60]};/*auction_overlay.js*/")
            << c.lead.dump();
    }
}

TEST_F(Overlays, the_image_base_is_a_json_string_whatever_the_origin)
{
    origin = "http://x\"</script><script>alert(1)//";
    const auto scripts = run(Variant::ResourceExchange);
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(
        scripts[0],
        "window.__kdImgBase=\"http://x\\\"\\u003c/script>\\u003cscript>alert(1)///__img/\";"
        "/*resource_exchange_overlay.js*/");
}

TEST(OverlayTexts, game_time_is_utc_plus_three_and_saturates)
{
    // Input is in milliseconds since 1970 in UTC, and three hours are added: 0 gives 03:00:00.
    // Milliseconds are cut, not rounded, so ...829999 stays at :09. 1767214800000 is 21:00 UTC on
    // 31 December and already the new year in game time. The largest value stops at the last
    // second of year 9999 instead of wrapping.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "01.01.1970 03:00:00"},
        {1772708829000, "05.03.2026 14:07:09"},
        {1772708829999, "05.03.2026 14:07:09"},
        {1767214800000, "01.01.2026 00:00:00"},
        {UINT64_MAX, "31.12.9999 23:59:59"},
    };
    for (const auto& [at, text] : cases)
    {
        EXPECT_EQ(overlays::game_time_text(at), text) << at;
    }
}

TEST(OverlayTexts, the_build_embeds_the_shared_libraries_by_name)
{
    for (const char* name : {"overlay_core.js", "overlay_expiry.js", "overlay_norm.js", "banner.css"})
    {
        const auto text = overlays::embedded_script(name);
        ASSERT_TRUE(text) << name;
        EXPECT_FALSE(text->empty()) << name;
    }
    // The lookup by name must give the same text as the constant, which other code can use
    // directly.
    EXPECT_EQ(overlays::embedded_script("overlay_core.js"), rozuz_ovezoz::proxy::injected::OVERLAY_CORE_JS);
    EXPECT_NE(overlays::embedded_script("overlay_core.js")->find("KDOverlay"), std::string_view::npos);
    EXPECT_NE(overlays::embedded_script("overlay_expiry.js")->find("__kdExpiry"), std::string_view::npos);
    // Names are matched in full, so another ending finds nothing, and neither does an empty name.
    EXPECT_FALSE(overlays::embedded_script("overlay_core.ts"));
    EXPECT_FALSE(overlays::embedded_script(""));
}

TEST(OverlayTexts, every_script_the_table_names_is_embedded_with_its_guard)
{
    // The Overlays tests see markers alone, so a file that dropped out of the build would not fail
    // them. Here each name must give a text that contains its own guard identifier. Together with
    // the two libraries checked above, the list covers the names in SCRIPTS.
    const std::pair<const char*, const char*> scripts[] = {
        {"inventory_overlay.js", "__kdInventoryOverlay"},
        {"treasury_overlay.js", "__kdTreasuryOverlay"},
        {"castle_overlay.js", "__kdCastleOverlay"},
        {"post_office_overlay.js", "__kdPostOverlay"},
        {"market_overlay.js", "__kdMarketOverlay"},
        {"shop_overlay.js", "__kdShopOverlay"},
        {"dealer_house_overlay.js", "__kdDealerOverlay"},
        {"resource_exchange_overlay.js", "__kdRemakeOverlay"},
        {"souvenir_shop_overlay.js", "__kdSouvenirOverlay"},
        {"city_hall_overlay.js", "__kdCityHallOverlay"},
        {"presents_overlay.js", "__kdPresentsOverlay"},
        {"battle_buttons.js", "__kdAutoTurnInit"},
        {"slot_overlay.js", "__kdSlotInit"},
        {"auction_overlay.js", "__kdAuctionOverlay"},
        {"quest_bridge.js", "__kdQuestBridge"},
        {"hold_repeat.js", "__kdHoldRepeat"},
        {"craft_select_all.js", "__kdCraftSelectAll"},
    };
    for (const auto& [name, guard] : scripts)
    {
        const auto text = overlays::embedded_script(name);
        // Stops before the empty optional would be dereferenced on the next line.
        ASSERT_TRUE(text) << name;
        EXPECT_NE(text->find(guard), std::string_view::npos) << name;
    }
}

} // namespace

} // namespace overlays_test

/*
 * Tests the battle page parser from page to result, on small pages built from two sets of globals
 * and on stored fixtures. fight_ty decides first whether a page is InProgress or Settled, and that
 * choice decides which other globals are needed. The helpers page_with, in_progress and settled
 * let a test change one global and look at the fields that depend on it. Later tests cover the log
 * warning, agreement between bytes and decoded text, the JSON form, and the smaller readers for
 * logs and required arrays.
 */
#include "ruzad_ived/plugins/battle/page/parser.hpp"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "ruzad_ived/page/jsglobals.hpp"
#include "ruzad_ived/page/text.hpp"
#include "support/fixtures.hpp"

namespace battle_parser_test
{

namespace
{

using nlohmann::json;
namespace battle = ruzad_ived::plugins::battle::page::parser;
using battle::BattlePage;
using battle::InProgress;
using battle::LogLine;
using battle::Settled;
using battle::SettleKind;

// Globals of a page, in order; an empty literal leaves the global out.
using Globals = std::vector<std::pair<std::string, std::string>>;

const Globals IN_PROGRESS = {
    {"fight_ty", R"([1, 0, 20, 1, 0, "", "", "", "77", [], 0, 0])"},
    {"param_ow", R"(["Own", 120, 150, 30, 60, 12])"},
    {"param_en", R"(["Foe", 80, 100, 0, 0, 9])"},
    {"fight_pm", R"([null, 100, 10, 0, "vc", 555, 1, 2, 3, 0, 4])"},
    {"lives_g1", R"([[1, "Own", 12, 0, 0, 120, 150, 1]])"},
    {"lives_g2", R"([[1, "Foe", 9, 0, 0, 80, 100, 2]])"},
};

// A finished fight: 0 at fight_ty[3] means no longer in progress, and 2 at [4] is the settle code.
// A test that replaces fight_ty has to keep [3] off 1, or settled() fails.
const Globals SETTLED = {
    {"fight_ty", R"([0, 0, 20, 0, 2, "", "", "", "77"])"},
    {"param_ow", R"(["Own", 0, 150, 30, 60, 12])"},
};

// Takes the globals by value, so the shared sets stay as they are. A change replaces the literal
// of a known name in its place, and an unknown name is added at the end. Literals are written
// unescaped, which lets tests put in broken JSON on purpose.
std::string page_with(Globals globals, const std::map<std::string, std::string>& changes = {})
{
    for (const auto& [name, literal] : changes)
    {
        bool replaced = false;
        for (auto& global : globals)
        {
            if (global.first == name)
            {
                global.second = literal;
                replaced = true;
            }
        }
        if (!replaced)
        {
            globals.emplace_back(name, literal);
        }
    }
    std::string page = "<html><body><script>\n";
    for (const auto& [name, literal] : globals)
    {
        // Leaving out empty literals here, when the page is written, covers replaced and added
        // globals alike: {"param_ow", ""} removes param_ow.
        if (!literal.empty())
        {
            page += "var " + name + " = " + literal + ";\n";
        }
    }
    return page + "</script></body></html>";
}

// ASSERT macros return without a value and so cannot be used in a function that returns one. The
// explicit check takes their place: it records a failure and returns an empty page instead of
// letting std::get throw. The caller then goes on, so one wrong page can bring further failures
// after it.
InProgress in_progress(const std::map<std::string, std::string>& changes)
{
    const auto read = battle::parse_battle_page(page_with(IN_PROGRESS, changes));
    EXPECT_TRUE(read) << (read ? "" : read.error().text());
    if (!read || !std::holds_alternative<InProgress>(*read))
    {
        ADD_FAILURE() << "not in progress";
        return {};
    }
    return std::get<InProgress>(*read);
}

// The counterpart of in_progress for pages whose fight is over, built on SETTLED and failing in
// the same way.
Settled settled(const std::map<std::string, std::string>& changes)
{
    const auto read = battle::parse_battle_page(page_with(SETTLED, changes));
    EXPECT_TRUE(read) << (read ? "" : read.error().text());
    if (!read || !std::holds_alternative<Settled>(*read))
    {
        ADD_FAILURE() << "not settled";
        return {};
    }
    return std::get<Settled>(*read);
}

TEST(ParseBattlePage, reports_what_a_battle_page_must_have)
{
    struct Case
    {
        std::string page;
        const char* error;
    };

    // A missing global and one of the wrong type give different errors. An object is refused even
    // when it holds a fitting array inside. Errors within a fighter say just "param[...]", for the
    // own side and the enemy alike, so the text does not tell which of the two was bad.
    const Case cases[] = {
        {"<script>var map = [1];</script>", "required marker `fight_ty` is absent"},
        {page_with(IN_PROGRESS, {{"fight_ty", "[1, 0, 20]"}}), "unexpected shape: fight_ty[3] in-progress flag"},
        {page_with(IN_PROGRESS, {{"fight_ty", "[1, 0, 20, true]"}}), "unexpected shape: fight_ty[3] in-progress flag"},
        {page_with(IN_PROGRESS, {{"fight_ty", R"([1, 0, 20, "x"])"}}),
         "unexpected shape: fight_ty[3] in-progress flag"},
        {page_with(IN_PROGRESS, {{"param_ow", ""}}), "required marker `param_ow` is absent"},
        {page_with(IN_PROGRESS, {{"param_en", ""}}), "required marker `param_en` is absent"},
        {page_with(IN_PROGRESS, {{"fight_pm", ""}}), "required marker `fight_pm` is absent"},
        {page_with(IN_PROGRESS, {{"param_ow", R"(["Own", 1, 2])"}}), "unexpected shape: param[3] mp"},
        {page_with(IN_PROGRESS, {{"param_en", "[]"}}), "unexpected shape: param[0] name"},
        {page_with(IN_PROGRESS, {{"fight_ty", R"({"a": [1, 0, 20, 1]})"}}),
         "unexpected shape: fight_ty is not an array"},
        {page_with(IN_PROGRESS, {{"param_ow", R"({"a": ["Own", 1, 2, 3, 4, 5]})"}}), "unexpected shape: param_ow"},
        {page_with(IN_PROGRESS, {{"param_en", R"({"a": ["Foe", 1, 2, 3, 4, 5]})"}}), "unexpected shape: param_en"},
        {page_with(IN_PROGRESS, {{"fight_pm", "5"}}), "unexpected shape: fight_pm"},
        {page_with(IN_PROGRESS, {{"fight_pm", "[null, 1, 2, 3]"}}), "unexpected shape: fight_pm[4] vcode"},
    };
    for (const Case& c : cases)
    {
        const auto read = battle::parse_battle_page(c.page);
        ASSERT_FALSE(read) << c.page;
        EXPECT_EQ(read.error().text(), c.error) << c.page;
    }
}

TEST(ParseBattlePage, reports_a_malformed_global_that_the_page_needs)
{
    // Being absent and being broken are different things: lives_g1 may be left out of a page, as
    // the next test shows, but once it is there it must be valid JSON or the whole page is
    // refused.
    const char* const needed_in_progress[] =
        {"fight_ty", "param_ow", "param_en", "fight_pm", "lives_g1", "lives_g2", "magic_in", "alchemy", "stand_in"};
    for (const char* name : needed_in_progress)
    {
        const auto read = battle::parse_battle_page(page_with(IN_PROGRESS, {{name, "[1, }]"}}));
        ASSERT_FALSE(read) << name;
        // Looking at the variant proves the kind of the error, which matching its text alone would
        // not. The message must also name the global at fault.
        const auto* malformed = std::get_if<battle::PageParseError::MalformedJson>(&read.error().detail());
        ASSERT_NE(malformed, nullptr) << name << ": " << read.error().text();
        EXPECT_TRUE(malformed->message.starts_with(std::string("var ") + name + ": ")) << malformed->message;
    }
    const auto fexp = battle::parse_battle_page(page_with(SETTLED, {{"fexp", "[1, }]"}}));
    ASSERT_FALSE(fexp);
    EXPECT_TRUE(fexp.error().text().starts_with("malformed JSON: var fexp: ")) << fexp.error().text();
}

TEST(ParseBattlePage, lets_pass_what_a_page_may_lack_or_garble)
{
    // Broken stats cost nothing but damage_dealt, unlike the globals of the test above, which make
    // the page fail.
    const InProgress bare = in_progress({{"lives_g1", ""}, {"lives_g2", ""}, {"stats", "[1, }]"}});
    EXPECT_TRUE(bare.own_group.empty());
    EXPECT_TRUE(bare.enemy_group.empty());
    EXPECT_TRUE(bare.magic.empty());
    EXPECT_TRUE(bare.stand_in.empty());
    EXPECT_EQ(bare.damage_dealt, std::nullopt);
    EXPECT_TRUE(bare.log.empty());
    EXPECT_EQ(bare.log_seq, 0U);

    // On a settled page "param_ow" and "list" may be anything.
    for (const char* param_ow : {"", "[1, }]", R"(["Own", 1])", "[]"})
    {
        // The list does hold damage for "Own", but its entry is found by the own fighter's name.
        // Without a readable param_ow there is no name to look for, so the damage is unknown
        // rather than 5.
        const Settled page = settled({{"param_ow", param_ow}, {"list", R"([[1, 1, "Own", 0, 0, 0, 5]])"}});
        EXPECT_EQ(page.own, std::nullopt) << param_ow;
        EXPECT_EQ(page.own_damage, std::nullopt) << param_ow;
    }
    EXPECT_EQ(settled({{"list", "[1, }]"}}).own_damage, std::nullopt);
}

TEST(ParseBattlePage, takes_the_in_progress_flag_from_fight_ty_3)
{
    struct Case
    {
        const char* flag;
        bool in_progress;
    };

    // The flag is read leniently and then compared with 1. So "1.9" rounds down and counts as in
    // progress, "-1" becomes 0, and 2 is settled like any other number here.
    const Case cases[] = {
        {"1", true},
        {"\" 1 \"", true},
        {"\"1.9\"", true},
        {"2", false},
        {"0", false},
        {"\"-1\"", false},
    };
    for (const Case& c : cases)
    {
        const std::string fight_ty = std::string("[1, 0, 20, ") + c.flag + R"(, 2, "", "", "", "77", [], 0, 0])";
        // The page keeps the globals of a running fight in all rows, so the flag alone decides how
        // it is read.
        const auto read = battle::parse_battle_page(page_with(IN_PROGRESS, {{"fight_ty", fight_ty}}));
        ASSERT_TRUE(read) << c.flag << ": " << read.error().text();
        EXPECT_EQ(std::holds_alternative<InProgress>(*read), c.in_progress) << c.flag;
    }
}

TEST(ParseBattlePage, reads_the_settle_kind_and_the_finalize_step)
{
    struct Case
    {
        const char* fight_ty;
        SettleKind kind;
        std::optional<battle::FinalizeStep> finalize;
    };

    using V = SettleKind::Variant;
    // The kind comes from fight_ty[4]: 2, 3 and 4 have their own kinds, 5 to 7 share finalize, and
    // the rest are other, with the code kept beside them. A missing or unreadable code counts as
    // 0. A finalize step also needs a vcode at [5] that is not empty. Without it the kind stays
    // finalize but there is no step to take.
    const Case cases[] = {
        {"[0, 0, 0, 0]", {V::other, 0}, std::nullopt},
        {R"([0, 0, 0, 0, "x", "v"])", {V::other, 0}, std::nullopt},
        {"[0, 0, 0, 0, 2]", {V::finished, 0}, std::nullopt},
        {"[0, 0, 0, 0, 3]", {V::waiting_or_timeout, 0}, std::nullopt},
        {"[0, 0, 0, 0, \"4\"]", {V::waiting_end, 0}, std::nullopt},
        {R"([0, 0, 0, 0, 5, "v5"])", {V::finalize, 0}, battle::FinalizeStep{5, "v5"}},
        {R"([0, 0, 0, 0, 6, 66])", {V::finalize, 0}, battle::FinalizeStep{6, "66"}},
        {R"([0, 0, 0, 0, 7, "v7"])", {V::finalize, 0}, battle::FinalizeStep{7, "v7"}},
        {R"([0, 0, 0, 0, 7, ""])", {V::finalize, 0}, std::nullopt},
        {"[0, 0, 0, 0, 7]", {V::finalize, 0}, std::nullopt},
        {"[0, 0, 0, 0, 9]", {V::other, 9}, std::nullopt},
        // A code past 8 bits saturates rather than keeping its low bits.
        {"[0, 0, 0, 0, 260]", {V::other, 255}, std::nullopt},
    };
    for (const Case& c : cases)
    {
        const Settled page = settled({{"fight_ty", c.fight_ty}});
        EXPECT_EQ(page.kind, c.kind) << c.fight_ty;
        EXPECT_EQ(page.finalize, c.finalize) << c.fight_ty;
    }
    // Four elements are enough for a settled page. What would stand further on is reported as
    // absent, and the fight id as an empty text.
    const Settled four = settled({{"fight_ty", "[0, 0, 0, 0]"}});
    EXPECT_EQ(four.timeout, std::nullopt);
    EXPECT_EQ(four.carve, std::nullopt);
    EXPECT_EQ(four.fight_id, "");
}

TEST(ParseBattlePage, reads_the_timeout_claim_when_both_codes_are_there)
{
    struct Case
    {
        const char* fight_ty;
        std::optional<battle::TimeoutClaim> timeout;
    };

    // The two codes stand at fight_ty[6] and [7], and numbers are turned into texts. When one is
    // empty, null or missing there is no claim at all, so a holder of a TimeoutClaim need not
    // check its halves.
    const Case cases[] = {
        {R"([0, 0, 0, 0, 3, "", "t6", "g7"])", battle::TimeoutClaim{"t6", "g7"}},
        {R"([0, 0, 0, 0, 3, "", 6, 7, "fid"])", battle::TimeoutClaim{"6", "7"}},
        {R"([0, 0, 0, 0, 3, "", "", "g7"])", std::nullopt},
        {R"([0, 0, 0, 0, 3, "", "t6", null])", std::nullopt},
        {R"([0, 0, 0, 0, 3, "", "t6"])", std::nullopt},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(settled({{"fight_ty", c.fight_ty}}).timeout, c.timeout) << c.fight_ty;
    }
}

TEST(ParseBattlePage, puts_the_own_side_by_fight_pm_6)
{
    struct Case
    {
        const char* group;
        const char* own_first;
    };

    // fight_pm[6] tells which list is the own side: 1 takes lives_g1 and 2 takes lives_g2. With 2
    // the groups swap, so "Foe" leads the own group and "Own" the enemy's. The text "2.0" works as
    // 2 because the number is read leniently.
    const Case cases[] = {{"1", "Own"}, {"\"1\"", "Own"}, {"2", "Foe"}, {"\"2.0\"", "Foe"}};
    for (const Case& c : cases)
    {
        const InProgress page =
            in_progress({{"fight_pm", std::string("[null, 100, 10, 0, \"vc\", 555, ") + c.group + ", 2, 3, 0, 4]"}});
        ASSERT_EQ(page.own_group.size(), 1U) << c.group;
        ASSERT_EQ(page.enemy_group.size(), 1U) << c.group;
        EXPECT_EQ(page.own_group[0].name, c.own_first) << c.group;
        EXPECT_NE(page.enemy_group[0].name, c.own_first) << c.group;
    }
}

TEST(ParseBattlePage, reads_block_stance_trauma_and_give_up)
{
    struct StanceCase
    {
        const char* value;
        std::uint8_t stance;
    };

    // Three exact values of fight_pm[3] have a stance: 40, 70 and 90 give 1, 2 and 3. A near value
    // such as 71 is not rounded to one of them but gives 0, as null does.
    const StanceCase stances[] = {{"40", 1}, {"70", 2}, {"\"90\"", 3}, {"71", 0}, {"0", 0}, {"null", 0}};
    for (const StanceCase& c : stances)
    {
        const auto page =
            in_progress({{"fight_pm", std::string("[null, 100, 10, ") + c.value + ", \"vc\", 555, 1, 2, 3, 0, 4]"}});
        EXPECT_EQ(page.block_stance, c.stance) << c.value;
    }

    struct FightTyCase
    {
        const char* fight_ty;
        std::uint8_t trauma;
        bool give_up;
    };

    // trauma is fight_ty[2], capped at 255, and giving up depends on fight_ty[11], where 4, 5 and
    // 8 allow it. 6 does not, although it has the bit of 4 set. The element is read strictly, so
    // "8.0" does not count as 8, and an 8 at [10] has no effect.
    const FightTyCase cases[] = {
        {R"([1, 0, 20, 1, 0, "", "", "", "77", [], 0, 8])", 20, true},
        {R"([1, 0, 20, 1, 0, "", "", "", "77", [], 0, 4])", 20, true},
        {R"([1, 0, 20, 1, 0, "", "", "", "77", [], 0, " 5 "])", 20, true},
        {R"([1, 0, 20, 1, 0, "", "", "", "77", [], 0, "8.0"])", 20, false},
        {R"([1, 0, 20, 1, 0, "", "", "", "77", [], 0, 6])", 20, false},
        {R"([1, 0, 20, 1, 0, "", "", "", "77", [], 8])", 20, false},
        {R"([1, 0, 300, 1, 0, "", "", "", "77", [], 0, 0])", 255, false},
        {R"([1, 0, "12.9", 1])", 12, false},
    };
    for (const FightTyCase& c : cases)
    {
        const auto page = in_progress({{"fight_ty", c.fight_ty}});
        EXPECT_EQ(page.trauma, c.trauma) << c.fight_ty;
        EXPECT_EQ(page.can_give_up, c.give_up) << c.fight_ty;
    }
    EXPECT_EQ(settled({{"fight_ty", "[0, 0, 300, 0]"}}).trauma, 255);
    // On a settled page an unreadable trauma falls back to 0. A running fight would be refused for
    // the same "x", since fight_ty[2] is also the ftr that its turn form requires.
    EXPECT_EQ(settled({{"fight_ty", "[0, 0, \"x\", 0]"}}).trauma, 0);
}

TEST(ParseBattlePage, reads_the_carve_offer_only_when_all_six_read)
{
    struct Case
    {
        const char* carve;
        std::optional<battle::CarveOffer> offer;
    };

    // An offer is five numbers and a text, and one unreadable part drops it whole. An empty text
    // is accepted here, unlike the vcode of a finalize step, while null is not. The third number
    // must hold more than 32 bits: 9000000000 comes through uncapped.
    const Case cases[] = {
        {R"([1, 2, 3, 4, 5])", std::nullopt},
        {R"([1, 2, 3, 4, 5, ""])", battle::CarveOffer{1, 2, 3, 4, 5, ""}},
        {R"(["1", 2, "9000000000", 4, 5, 66])", battle::CarveOffer{1, 2, 9000000000, 4, 5, "66"}},
        {R"([1, 2, 3, 4, 5, null])", std::nullopt},
        {R"([1, -2, 3, 4, 5, "v"])", std::nullopt},
        {"[]", std::nullopt},
        {"7", std::nullopt},
    };
    for (const Case& c : cases)
    {
        // The offer stands at fight_ty[9] on both kinds of page, so each row is put into one of
        // each and must give the same result.
        const std::string fight_ty = std::string(R"([1, 0, 20, 1, 0, "", "", "", "77", )") + c.carve + ", 0, 0]";
        EXPECT_EQ(in_progress({{"fight_ty", fight_ty}}).carve, c.offer) << c.carve;
        const std::string settled_ty = std::string(R"([0, 0, 20, 0, 2, "", "", "", "77", )") + c.carve + "]";
        EXPECT_EQ(settled({{"fight_ty", settled_ty}}).carve, c.offer) << c.carve;
    }
}

TEST(ParseBattlePage, reads_the_damage_dealt_from_stats_0)
{
    struct Case
    {
        const char* stats;
        std::optional<std::uint32_t> damage;
    };

    // A fraction is accepted as a text and not as a number: "12.5" gives 12 and a bare 12.5 gives
    // nothing. Missing damage is an empty optional, so it cannot be mistaken for a fight with 0
    // damage.
    const Case cases[] = {
        {"[12.5]", std::nullopt},
        {"[\"12.5\"]", 12},
        {"[150, 3]", 150},
        {"[]", std::nullopt},
        {"[\"x\"]", std::nullopt},
        {"[5000000000]", 4294967295U},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(in_progress({{"stats", c.stats}}).damage_dealt, c.damage) << c.stats;
    }
}

TEST(ParseBattlePage, reads_the_page_log_after_its_sequence_number)
{
    struct Case
    {
        const char* logs;
        std::uint64_t seq;
        std::vector<LogLine> lines;
    };

    // Element 0 is the place of the sequence number and gives no line, even when it holds an
    // entry: the "first" of the second row is lost and the number is 0. In an entry the time comes
    // from the second item of its head, and the strings after the head are joined, so "a " and "b"
    // make "a b" and 25 is passed over. An empty entry still gives a blank line, but a bare string
    // is not an entry.
    const Case cases[] = {
        {R"([17, [[0, "12:01"], "a ", "b", 25]])", 17, {{"12:01", "a b"}}},
        {R"([[[0, "12:01"], "first"], [[0, "12:02"], "second"]])", 0, {{"12:02", "second"}}},
        {R"(["3", "skipped", [], [["only"], "x"], [7, "y", null, "z"]])", 3, {{"", ""}, {"", "x"}, {"", "yz"}}},
        {R"([[0, 5]])", 0, {}},
        {"[]", 0, {}},
        {"", 0, {}},
    };
    for (const Case& c : cases)
    {
        const InProgress page = in_progress({{"logs", c.logs}});
        EXPECT_EQ(page.log_seq, c.seq) << c.logs;
        EXPECT_EQ(page.log, c.lines) << c.logs;
    }
}

TEST(ParseBattlePage, warns_once_of_an_unreadable_page_log_and_reads_the_page_without_it)
{
    const std::string bytes = test_support::load_fixture("page/battle/bad_logs.html");
    const std::string text = ruzad_ived::page::text::decode_cp1251(bytes);
    const auto logs_error = ruzad_ived::page::jsglobals::read_js_array(text, "logs");
    // Makes sure that the fixture really has an unreadable log. The error is also needed below,
    // where the warning must carry its exact text.
    ASSERT_FALSE(logs_error);

    // The capture has to exist before the parse, or the warning would be written without being
    // recorded.
    common::log::ScopedCapture capture;
    const auto read = battle::parse_battle_page(bytes);
    ASSERT_TRUE(read) << read.error().text();
    const auto& page = std::get<Settled>(*read);
    EXPECT_TRUE(page.log.empty());
    // The rest of the page survives the bad log: the fight id is read as usual.
    EXPECT_EQ(page.fight_id, "5150");

    const auto records = capture.sink().records_for(battle::LOG_TARGET);
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].level, common::log::Level::Warn);
    EXPECT_EQ(
        records[0].text,
        "battle: page log unreadable, parsing the page without it: " + logs_error.error().text());
    EXPECT_TRUE(records[0].text.starts_with(
        "battle: page log unreadable, parsing the page without it: malformed JSON: var logs: "))
        << records[0].text;
}

TEST(ParseBattlePage, a_missing_or_empty_log_writes_no_warning)
{
    // A log that is absent or empty is normal for a page, so it must stay silent, unlike the
    // broken one above.
    common::log::ScopedCapture capture;
    (void)in_progress({});
    (void)in_progress({{"logs", "[]"}});
    EXPECT_TRUE(capture.sink().records_for(battle::LOG_TARGET).empty());
}

TEST(ParseBattlePage, sums_the_own_damage_from_the_own_list_entry)
{
    struct Case
    {
        const char* list;
        std::optional<std::uint32_t> damage;
    };

    // The damage is the sum of elements 6 to 10 of the first entry whose name equals the own one,
    // case included. Just whole numbers of 0 or more count: in the first row the text "5" and -2
    // are skipped, leaving 10 + 7 = 17. In the second the 100 at element 11 is out of range,
    // leaving 15. An entry without numbers gives 0, and a later entry of the same name is not
    // looked at. 8000000000 is capped to 32 bits.
    const Case cases[] = {
        {R"([[1, 1, "Own", 0, 0, 0, 10, "5", 7, -2]])", 17},
        {R"([[1, 1, "Foe", 0, 0, 0, 3], [1, 1, "Own", 0, 0, 0, 1, 2, 3, 4, 5, 100]])", 15},
        {R"([[1, 1, "Own", 0, 0, 0], [1, 1, "Own", 0, 0, 0, 9]])", 0},
        {R"([[1, 1, "own", 0, 0, 0, 9]])", std::nullopt},
        {R"([[1, 1, "Own", 0, 0, 0, 4000000000, 4000000000]])", 4294967295U},
        {R"(["Own", [1, 1], [1, 1, "Own", 0, 0, 0, 2.5, 2]])", 2},
        {"[]", std::nullopt},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(settled({{"list", c.list}}).own_damage, c.damage) << c.list;
    }
}

TEST(ParseBattlePage, reads_the_end_screen)
{
    // The values are placed so that a shifted index shows: the captcha code is element 4, before
    // the ftype at 5, and the numbers from min1 on start at 8. The texts "30", "-3" and "4" are
    // read as numbers, signs included. "x" and 6.5 do not read and leave the defaults in place.
    const Settled with_captcha =
        settled({{"fexp", R"(["120", "win", 0, "vc", "cap", "bt", "30", 0, 1, 2, "-3", "4", "x", 6.5])"}});
    ASSERT_TRUE(with_captcha.end);
    battle::FightEnd expected;
    expected.fexp = "120";
    expected.fres = "win";
    expected.vcode = "vc";
    expected.ftype = "bt";
    expected.captcha_code = "cap";
    expected.protection_sec = 30;
    expected.min1 = 1;
    expected.max1 = 2;
    expected.min2 = -3;
    expected.max2 = 4;
    EXPECT_EQ(*with_captcha.end, expected);

    const Settled no_captcha = settled({{"fexp", R"([null, null, 0, 77, "", null, 30])"}});
    ASSERT_TRUE(no_captcha.end);
    EXPECT_EQ(no_captcha.end->vcode, "77");
    EXPECT_EQ(no_captcha.end->captcha_code, std::nullopt);
    // Element 6 holds 30, yet with an empty captcha text the protection time stays 0.
    EXPECT_EQ(no_captcha.end->protection_sec, 0U);
    EXPECT_EQ(no_captcha.end->fexp, "");

    // The end screen depends on its vcode at element 3. When that is missing, empty or null there
    // is no end screen at all, even though other elements are present.
    for (const char* fexp : {"", "[1, 2, 3]", R"([1, 2, 3, ""])", "[1, 2, 3, null]"})
    {
        EXPECT_EQ(settled({{"fexp", fexp}}).end, std::nullopt) << fexp;
    }
}

TEST(ParseBattlePage, reads_a_stored_page_of_a_fight_in_progress)
{
    const auto read = battle::parse_battle_page(test_support::load_fixture("page/battle/in_progress.html"));
    ASSERT_TRUE(read) << read.error().text();
    ASSERT_TRUE(std::holds_alternative<InProgress>(*read));
    const auto& page = std::get<InProgress>(*read);
    EXPECT_EQ(page.own, (battle::Combatant{"Странник", 120, 150, 30, 60, 12, 15}));
    EXPECT_EQ(page.enemy, (battle::Combatant{"Волк", 80, 100, 0, 0, 9, 0}));
    ASSERT_EQ(page.own_group.size(), 2U);
    EXPECT_EQ(page.own_group[1], (battle::GroupMember{2, "Питомец", std::nullopt, 40, 50, 77}));
    ASSERT_EQ(page.enemy_group.size(), 1U);
    EXPECT_EQ(page.enemy_group[0].uid, 555U);
    EXPECT_EQ(page.turn.vcode, "a1b2c3");
    EXPECT_EQ(page.turn.lev_bot, 9);
    EXPECT_EQ(page.turn.ftr, 20U);
    EXPECT_EQ(page.block_stance, 2);
    EXPECT_EQ(page.trauma, 20);
    EXPECT_TRUE(page.can_give_up);
    EXPECT_EQ(page.carve, std::nullopt);
    EXPECT_EQ(page.fight_id, "77123");
    ASSERT_EQ(page.magic.size(), 4U);
    EXPECT_EQ(page.magic[0].name, "Оглушающий удар");
    EXPECT_EQ(page.magic[0].mp_cost, 60);
    EXPECT_EQ(page.magic[0].od_cost, 100U);
    EXPECT_EQ(page.magic[1].mp_cost, 0);
    EXPECT_EQ(page.magic[1].od_cost, 50U);
    // The fourth slot read has number 5, because skipped elements keep their positions. Slot
    // numbers must therefore not be taken for indexes into page.magic.
    EXPECT_EQ(page.magic[3].slot, 5U);
    EXPECT_EQ(page.magic[3].alchemy, 3U);
    EXPECT_EQ(page.stand_in, (std::vector<std::uint32_t>{5, 6}));
    EXPECT_EQ(page.damage_dealt, 12U);
    EXPECT_EQ(page.log_seq, 17U);
    EXPECT_EQ(page.log, (std::vector<LogLine>{{"12:01", "Странник ударил Волк"}, {"12:02", "Волк промахнулся"}}));
}

TEST(ParseBattlePage, reads_a_stored_page_of_a_settled_fight)
{
    const auto read = battle::parse_battle_page(test_support::load_fixture("page/battle/settled.html"));
    ASSERT_TRUE(read) << read.error().text();
    ASSERT_TRUE(std::holds_alternative<Settled>(*read));
    const auto& page = std::get<Settled>(*read);
    // One page carries a finalize step, a carve offer, an end screen and a log together, so none
    // of these parts excludes the others.
    EXPECT_EQ(page.kind, (SettleKind{SettleKind::Variant::finalize, 0}));
    EXPECT_EQ(page.finalize, (battle::FinalizeStep{5, "fin55"}));
    EXPECT_EQ(page.own, (battle::Combatant{"Странник", 0, 150, 30, 60, 12, 0}));
    EXPECT_EQ(page.own_damage, 17U);
    EXPECT_EQ(page.trauma, 255);
    EXPECT_EQ(page.carve, (battle::CarveOffer{3, 4, 9000000000, 6, 7, ""}));
    EXPECT_EQ(page.timeout, std::nullopt);
    ASSERT_TRUE(page.end);
    EXPECT_EQ(page.end->fres, "Победа");
    EXPECT_EQ(page.end->min2, -3);
    EXPECT_EQ(page.end->sum2, 6);
    EXPECT_EQ(page.fight_id, "77123");
    EXPECT_EQ(page.log, (std::vector<LogLine>{{"12:05", "Бой окончен"}}));
}

TEST(ParseBattlePage, reads_a_decoded_page_as_its_bytes_and_decodes_nothing_again)
{
    struct Case
    {
        const char* fixture;
        // Whether what the parse keeps holds Cyrillic.
        bool cyrillic;
    };

    const Case cases[] = {
        {"page/battle/in_progress.html", true},
        {"page/battle/settled.html", true},
        {"page/battle/bad_logs.html", false},
    };
    for (const auto& [fixture, cyrillic] : cases)
    {
        const std::string bytes = test_support::load_fixture(fixture);
        const std::string text = ruzad_ived::page::text::decode_cp1251(bytes);
        const auto from_bytes = battle::parse_battle_page(bytes);
        const auto from_text = battle::parse_battle_page_text(text);
        ASSERT_TRUE(from_bytes) << fixture;
        ASSERT_TRUE(from_text) << fixture;
        EXPECT_EQ(*from_text, *from_bytes) << fixture;
        if (cyrillic)
        {
            // Decoding the decoded text once more garbles every Cyrillic name.
            const auto twice = battle::parse_battle_page(text);
            // Markup and script syntax are ASCII, which decoding leaves unchanged. The page
            // decoded twice therefore still parses and differs just in its texts, so a success
            // alone would not reveal the mistake.
            ASSERT_TRUE(twice) << fixture;
            EXPECT_NE(*twice, *from_bytes) << fixture;
        }
    }
}

TEST(BattlePageJson, names_members_as_the_fields_and_tells_the_phase)
{
    const auto progress = battle::parse_battle_page(test_support::load_fixture("page/battle/in_progress.html"));
    ASSERT_TRUE(progress);
    // The result is const, and operator[] on a const JSON object requires the key to exist. Values
    // that are not there are written as null, so a reader finds the same keys on any page of the
    // phase.
    const auto in_json = battle::battle_page_json(*progress);
    EXPECT_EQ(in_json["phase"], "in_progress");
    EXPECT_EQ(in_json["own"]["name"], "Странник");
    EXPECT_EQ(in_json["turn"]["mana_cap"], nullptr);
    EXPECT_EQ(in_json["carve"], nullptr);
    EXPECT_EQ(in_json["magic"][0]["kind"], "MSlot");
    EXPECT_EQ(in_json["own_group"][1]["level"], nullptr);
    EXPECT_EQ(in_json["damage_dealt"], 12);
    std::vector<std::string> keys;
    for (const auto& item : in_json.items())
    {
        keys.push_back(item.key());
    }
    // Both the names and their order are fixed: a field added, renamed or moved in the output
    // makes this comparison fail.
    EXPECT_EQ(
        keys,
        (std::vector<std::string>{
            "phase",
            "own",
            "enemy",
            "own_group",
            "enemy_group",
            "turn",
            "magic",
            "stand_in",
            "block_stance",
            "trauma",
            "can_give_up",
            "carve",
            "fight_id",
            "log",
            "log_seq",
            "damage_dealt"}));

    const auto done = battle::parse_battle_page(test_support::load_fixture("page/battle/settled.html"));
    ASSERT_TRUE(done);
    const auto settled_json = battle::battle_page_json(*done);
    EXPECT_EQ(settled_json["phase"], "settled");
    EXPECT_EQ(settled_json["kind"], "finalize");
    EXPECT_EQ(settled_json["finalize"], (nlohmann::ordered_json{{"st", 5}, {"vcode", "fin55"}}));
    EXPECT_EQ(settled_json["end"]["captcha_code"], nullptr);
    EXPECT_EQ(settled_json["timeout"], nullptr);
    EXPECT_EQ(settled_json["own_damage"], 17);
}

TEST(BattlePageJson, writes_the_slot_and_settle_kinds)
{
    using K = SettleKind::Variant;
    // A kind without data is written as a plain string, and one with data as an object whose
    // single key is the kind. So other carries its code and USlot its aimed flag, while finished,
    // BSlot and the rest are bare names.
    EXPECT_EQ(nlohmann::ordered_json(SettleKind{K::finished, 0}).dump(), R"("finished")");
    EXPECT_EQ(nlohmann::ordered_json(SettleKind{K::waiting_or_timeout, 0}).dump(), R"("waiting_or_timeout")");
    EXPECT_EQ(nlohmann::ordered_json(SettleKind{K::waiting_end, 0}).dump(), R"("waiting_end")");
    EXPECT_EQ(nlohmann::ordered_json(SettleKind{K::other, 9}).dump(), R"({"other":9})");
    using S = battle::SlotKind::Variant;
    EXPECT_EQ(nlohmann::ordered_json(battle::SlotKind{S::USlot, false}).dump(), R"({"USlot":{"aimed":false}})");
    EXPECT_EQ(nlohmann::ordered_json(battle::SlotKind{S::BSlot, false}).dump(), R"("BSlot")");
    EXPECT_EQ(nlohmann::ordered_json(battle::SlotKind{S::MSlot, false}).dump(), R"("MSlot")");
}

TEST(ReadLogsGlobal, gives_the_elements_or_nothing)
{
    // This reader accepts JSON alone, in contrast to the battle log reader, which takes
    // single-quoted strings too. An empty array is a result of its own and differs from nothing,
    // which stands for a global that is absent, malformed or cut off.
    EXPECT_EQ(battle::read_logs_global("var logs = [3, \"a\"];"), (json::array_t{3, "a"}));
    // Single-quoted strings are no JSON.
    EXPECT_EQ(battle::read_logs_global("var logs = [3, 'a'];"), std::nullopt);
    EXPECT_EQ(battle::read_logs_global("var logs = [];"), json::array_t{});
    EXPECT_EQ(battle::read_logs_global("var map = [1];"), std::nullopt);
    EXPECT_EQ(battle::read_logs_global("var logs = [1, }];"), std::nullopt);
    EXPECT_EQ(battle::read_logs_global("var logs = [1, 2"), std::nullopt);
}

TEST(NextLogLine, steps_over_the_sequence_number_and_what_is_no_entry)
{
    const json logs = json::parse(R"([[[0, "t0"], "never a line"], 5, [[0, "t1"], "a"], "x", [[0, "t2"], "b"]])");
    // items refers into logs, so logs must outlive the stepping.
    const auto& items = logs.get_ref<const json::array_t&>();
    // The caller keeps the position and passes the same variable to each call, which moves it past
    // what was looked at. It starts at 0, where the sequence number has its place, so the entry
    // there is passed over. The calls after the last line keep returning nothing, so a loop may
    // stop at the first empty result.
    std::size_t position = 0;
    EXPECT_EQ(battle::next_log_line(items, position), (LogLine{"t1", "a"}));
    EXPECT_EQ(battle::next_log_line(items, position), (LogLine{"t2", "b"}));
    EXPECT_EQ(battle::next_log_line(items, position), std::nullopt);
    EXPECT_EQ(battle::next_log_line(items, position), std::nullopt);
}

TEST(ReadRequiredJsArray, turns_a_missing_global_into_a_missing_marker)
{
    // The page is valid but has no `b`, and the error has to name the marker that was asked for. A
    // global that is present but broken stays a JSON error instead, so the two causes can be told
    // apart.
    const auto missing = battle::read_required_js_array("var a = [1];", "b");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "required marker `b` is absent");
    const auto found = battle::read_required_js_array("var a = [1];", "a");
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, json::parse("[1]"));
    const auto malformed = battle::read_required_js_array("var a = [1, }];", "a");
    ASSERT_FALSE(malformed);
    EXPECT_TRUE(malformed.error().text().starts_with("malformed JSON: var a: ")) << malformed.error().text();
}

} // namespace

} // namespace battle_parser_test

/*
 * Checks the craft records from several sides: the JSON files for history, library and sequences,
 * the recorder that turns a player's selection into a saved craft, and the state payload. Amounts
 * are whole thousandths in memory and decimal numbers in the files, so 2500 stands for 2.5. The
 * recorder tests share a pattern: recipes are learned first, a selection is noted, then a capture
 * combines the two and updates the recorder state. The remaining tests cover the building tables,
 * form fields and the dwarf shop page.
 */
#include "ruzad_ived/plugins/craft/craft.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/cp1251.hpp"
#include "common/log.hpp"
#include "ruzad_ived/plugins/craft/state.hpp"

namespace craft_records_test
{

namespace
{

namespace rc = ruzad_ived::plugins::craft;
namespace cs = ruzad_ived::plugins::craft::state;
using nlohmann::json;

// The amount is pasted in as raw JSON, so a case can pass a number in any notation or, with its
// own quotes, a string.
std::string history_with_amount(const std::string& amount)
{
    return R"({"entries":[{"ts":5,"name":"Доска","amount":)" + amount + "}]}";
}

TEST(CraftAmounts, read_round_and_clamp)
{
    struct Case
    {
        std::string amount;
        rc::ResAmount expected;
    };

    // Amounts are scaled by 1000 and rounded to the nearest: 1.2346 gives 1234.6 and so 1235,
    // while 0.0625 gives 62.5 and goes up to 63. Negative values become 0 and too large ones stop
    // at the 32-bit maximum; neither is an error.
    const std::vector<Case> cases = {
        {"2", 2000},
        {"2.0", 2000},
        {"2.5", 2500},
        {"1.2346", 1235},
        {"0.0625", 63},
        {"0.0004", 0},
        {"-3", 0},
        {"1e12", 4294967295U},
    };
    for (const auto& c : cases)
    {
        const auto read = rc::parse_history_file(history_with_amount(c.amount));
        ASSERT_TRUE(read) << c.amount << ": " << read.error().message;
        EXPECT_EQ(read->at(0).amount, c.expected) << c.amount;
    }
    // A quoted number is no amount, and it fails the read instead of counting as 0.
    EXPECT_FALSE(rc::parse_history_file(history_with_amount("\"2\"")));
}

TEST(CraftAmounts, are_written_with_a_decimal_point_and_shown_by_thousandths)
{
    struct Case
    {
        rc::ResAmount amount;
        std::string text;
    };

    // Trailing zeros are dropped, but one decimal place stays: 250 becomes 0.25 and 2000 becomes
    // 2.0, never a bare 2.
    const std::vector<Case> cases = {{2000, "2.0"}, {250, "0.25"}, {1500, "1.5"}, {1235, "1.235"}, {0, "0.0"}};
    for (const auto& c : cases)
    {
        const std::vector<rc::CraftLogEntry> entries = {{.ts = 1, .name = "x", .amount = c.amount}};
        EXPECT_EQ(
            rc::store_file_text(std::span<const rc::CraftLogEntry>(entries)),
            R"({"entries":[{"ts":1,"name":"x","amount":)" + c.text + "}]}")
            << c.amount;
    }
    // The debug form shows the stored thousandths, not the decimal value used in the files.
    EXPECT_EQ(rc::res_amount_debug(1500), "ResAmount(1500)");
    // Read back, the nearest thousandth is written.
    auto read = rc::parse_history_file(history_with_amount("1.2346"));
    ASSERT_TRUE(read);
    EXPECT_EQ(
        rc::store_file_text(std::span<const rc::CraftLogEntry>(*read)),
        R"({"entries":[{"ts":5,"name":"Доска","amount":1.235}]})");
}

TEST(CraftLibraryFile, reads_both_kinds_and_writes_them_back_in_order)
{
    // The first entry leaves out source_amounts, rtype and repeatCount and carries an unknown
    // "extra". The optional ones must read as empty or unset, and the unknown one must not get in
    // the way.
    const std::string text =
        R"({"entries":[{"id":"c1","name":"Доски","craft":{"kind":"workshop","recid":77,"name":"Доска",)"
        R"("source_res_ids":[12,15]},"createdAt":1700000000,"extra":1},)"
        R"({"id":"c2","name":"Кирка","craft":{"kind":"dwarf","category":3,"recipe_id":41,"name":"Кирка"},)"
        R"("repeatCount":4,"createdAt":1700000001}]})";
    auto read = rc::parse_library_file(text);
    ASSERT_TRUE(read) << read.error().message;
    ASSERT_EQ(read->size(), 2u);
    // std::get throws if the variant holds the other kind, so this line also checks that "kind"
    // picked the right type.
    const auto& workshop = std::get<rc::WorkshopCraft>(read->at(0).craft);
    EXPECT_TRUE(workshop.source_amounts.empty());
    EXPECT_FALSE(workshop.rtype);
    EXPECT_FALSE(read->at(0).repeat_count);
    // Writing is not a byte copy of what was read: absent optional members come back as [] or null
    // and "extra" is gone. The key order is fixed, because the text is compared as a whole.
    EXPECT_EQ(
        rc::store_file_text(std::span<const rc::SavedCraft>(*read)),
        R"({"entries":[{"id":"c1","name":"Доски","craft":{"kind":"workshop","recid":77,"name":"Доска",)"
        R"("source_res_ids":[12,15],"source_amounts":[],"rtype":null},"repeatCount":null,"createdAt":1700000000},)"
        R"({"id":"c2","name":"Кирка","craft":{"kind":"dwarf","category":3,"recipe_id":41,"name":"Кирка"},)"
        R"("repeatCount":4,"createdAt":1700000001}]})");
}

TEST(CraftLibraryFile, one_bad_entry_fails_the_whole_file)
{
    struct Case
    {
        std::string name;
        std::string entry;
        std::string error;
    };

    // An empty error text means that just the failure is checked, not its wording. The duplicate
    // id needs a check of its own, since a plain nlohmann parse quietly keeps a single value for a
    // repeated key.
    const std::vector<Case> cases = {
        {"a dwarf craft with the workshop's key",
         R"({"id":"a","name":"n","craft":{"kind":"dwarf","category":3,"recid":41,"name":"K"},"createdAt":1})",
         "missing field `recipe_id`"},
        {"no createdAt",
         R"({"id":"a","name":"n","craft":{"kind":"dwarf","category":3,"recipe_id":41,"name":"K"}})",
         "missing field `createdAt`"},
        {"another kind",
         R"({"id":"a","name":"n","craft":{"kind":"Dwarf","category":3,"recipe_id":41,"name":"K"},"createdAt":1})",
         "unknown variant `Dwarf`, expected one of `workshop`, `dwarf`"},
        {"a fractional id",
         R"({"id":"a","name":"n","craft":{"kind":"dwarf","category":3,"recipe_id":4.5,"name":"K"},"createdAt":1})",
         ""},
        {"a repeated member",
         R"({"id":"a","id":"b","name":"n","craft":{"kind":"dwarf","category":3,)"
         R"("recipe_id":4,"name":"K"},"createdAt":1})",
         "duplicate field `id`"},
    };
    for (const auto& c : cases)
    {
        // A good entry always comes first, so a reader that returned what it had up to the bad one
        // would fail here. This is stricter than a list that skips its bad entries: one broken
        // record makes the whole library unreadable.
        const std::string text = R"({"entries":[{"id":"ok","name":"n","craft":{"kind":"dwarf","category":1,)"
                                 R"("recipe_id":2,"name":"K"},"createdAt":1},)" +
                                 c.entry + "]}";
        const auto read = rc::parse_library_file(text);
        ASSERT_FALSE(read) << c.name;
        if (!c.error.empty())
        {
            EXPECT_NE(read.error().message.find(c.error), std::string::npos) << c.name << ": " << read.error().message;
        }
    }
    // The top level must be an object with "entries"; another key or a bare array is an error, not
    // an empty library.
    EXPECT_FALSE(rc::parse_library_file(R"({"list":[]})"));
    EXPECT_FALSE(rc::parse_library_file("[]"));
}

TEST(CraftSequencesFile, writes_the_exact_form_and_reads_steps_both_ways)
{
    // The two sequences cover both building kinds, a step with and without a count, and an empty
    // step list.
    const std::vector<rc::CraftSequence> sequences = {
        {.id = "s1",
         .name = "Кузня",
         .building = rc::WorkshopBuilding{5},
         .steps = {{.recipe = "c1", .count = 3}, {.recipe = "c2", .count = std::nullopt}},
         .created_at = 1700000000},
        {.id = "s2", .name = "Дварф", .building = rc::DwarfBuilding{}, .steps = {}, .created_at = 7},
    };
    const std::string text = rc::store_file_text(std::span<const rc::CraftSequence>(sequences));
    // An unset count is written as null instead of being left out, and a dwarf building has no
    // rtype key at all.
    EXPECT_EQ(
        text,
        R"({"entries":[{"id":"s1","name":"Кузня","building":{"kind":"workshop","rtype":5},"steps":[{"recipe":"c1",)"
        R"("count":3},{"recipe":"c2","count":null}],"createdAt":1700000000},{"id":"s2","name":"Дварф",)"
        R"("building":{"kind":"dwarf"},"steps":[],"createdAt":7}]})");
    // Reading the written text must give equal sequences, so a member added to the type needs both
    // its writer and its reader.
    const auto read = rc::parse_sequences_file(text);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(*read, sequences);
    // With no sequences the file still has its "entries" array, which the readers need.
    EXPECT_EQ(rc::store_file_text(std::span<const rc::CraftSequence>()), R"({"entries":[]})");

    // A step may be an object or a [recipe, count] pair. The count may be missing, the recipe may
    // not.
    EXPECT_EQ(*rc::read_sequence_step(json::parse(R"({"recipe":"X"})")), (rc::SequenceStep{"X", std::nullopt}));
    EXPECT_EQ(*rc::read_sequence_step(json::parse(R"(["X", 2])")), (rc::SequenceStep{"X", 2}));
    EXPECT_EQ(rc::read_sequence_step(json::parse(R"({"count":1})")).error().message, "missing field `recipe`");
}

TEST(CraftBuildings, are_read_only_in_their_tagged_forms)
{
    // Unknown members such as "x" are ignored. A workshop needs an rtype that is not negative, and
    // an unknown kind is refused instead of falling back to one of the two.
    EXPECT_EQ(
        *rc::read_building(json::parse(R"({"kind":"workshop","rtype":4,"x":1})")),
        rc::CraftBuilding(rc::WorkshopBuilding{4}));
    EXPECT_EQ(*rc::read_building(json::parse(R"({"kind":"dwarf"})")), rc::CraftBuilding(rc::DwarfBuilding{}));
    for (const char* bad : {R"({"kind":"workshop"})", R"({"kind":"tower"})", R"({"kind":"workshop","rtype":-1})", "5"})
    {
        EXPECT_FALSE(rc::read_building(json::parse(bad))) << bad;
    }
}

// A page whose "build" global carries `code` (none: no code element) and
// whose "objInfo" is named `name`.
std::string build_page(const std::optional<std::string>& code, const std::string& name)
{
    // The code becomes element 9 of the array, behind eight zeros and the building's name. Without
    // a code the array ends after nine elements, which is how a page without that element looks.
    const std::string tail = code ? R"(,")" + *code + R"(")" : "";
    // The page goes in as cp1251 bytes, so the Cyrillic name is matched in that encoding and not
    // in UTF-8.
    return common::cp1251::encode(
        R"(<script>var build = [0,0,0,0,0,0,0,0,"Здание")" + tail + R"(]; var objInfo = {"name":")" + name +
        R"("};</script>)");
}

TEST(CraftBuildings, the_table_matches_code_prefixes_then_the_smeltery_name)
{
    struct Case
    {
        std::optional<std::string> code;
        std::string name;
        std::optional<std::uint32_t> expected;
    };

    // The code decides before the name: "kitch" gives 2 even though the name is that of the
    // smeltery. The name is tried when the code is absent or unknown, as with "tower", and gives
    // 3. A code only has to begin with a known prefix, so "woodw_12" gives 4, but "wood" is too
    // short to match.
    const std::vector<Case> cases = {
        {"woodw_12", "", 4},
        {"wood", "", std::nullopt},
        {"kitch", "Плавильная мастерская", 2},
        {std::nullopt, "Плавильная мастерская", 3},
        {"tower", "Плавильная мастерская", 3},
        {"atowerw", "", 1},
        {"libraryw7", "", 8},
        {std::nullopt, "Кузница", std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(rc::craft_building_by_code(build_page(c.code, c.name)), c.expected)
            << c.code.value_or("(none)") << " / " << c.name;
    }
    // Without the "build" global there is no result, whatever objInfo says.
    EXPECT_FALSE(rc::craft_building_by_code(R"(<script>var objInfo = {"name":"x"};</script>)"));
}

TEST(CraftBuildings, labels_name_the_workshop_to_open)
{
    // Type 4 has a name in the table. Types without one, such as 9 and 0, show their number, so an
    // unknown workshop still gets a usable label.
    EXPECT_EQ(rc::craft_building_label(rc::WorkshopBuilding{4}), "Откройте мастерскую «Лесопилка»");
    EXPECT_EQ(rc::craft_building_label(rc::WorkshopBuilding{9}), "Откройте мастерскую «Мастерская (тип 9)»");
    EXPECT_EQ(rc::craft_building_label(rc::WorkshopBuilding{0}), "Откройте мастерскую «Мастерская (тип 0)»");
    EXPECT_EQ(rc::craft_building_label(rc::DwarfBuilding{}), "Откройте мастерскую «Дварфийская мастерская»");
}

TEST(CraftLibraryStamp, only_workshop_crafts_of_the_recipe_without_a_room_change)
{
    // Just "a" qualifies. "b" already has a room, "c" is a dwarf craft whose recipe_id happens to
    // be 7 as well, and "d" belongs to another recipe.
    std::vector<rc::SavedCraft> library = {
        {.id = "a", .name = "", .craft = rc::WorkshopCraft{.recid = 7, .rtype = std::nullopt}},
        {.id = "b", .name = "", .craft = rc::WorkshopCraft{.recid = 7, .rtype = 2}},
        {.id = "c", .name = "", .craft = rc::DwarfCraft{.category = 1, .recipe_id = 7}},
        {.id = "d", .name = "", .craft = rc::WorkshopCraft{.recid = 8}},
    };
    // The result tells whether an entry changed.
    EXPECT_TRUE(rc::stamp_library_room(library, 7, 4));
    EXPECT_EQ(std::get<rc::WorkshopCraft>(library[0].craft).rtype, 4u);
    EXPECT_EQ(std::get<rc::WorkshopCraft>(library[1].craft).rtype, 2u);
    EXPECT_FALSE(std::get<rc::WorkshopCraft>(library[3].craft).rtype);
    // By now "a" has room 4, so a second stamp with room 5 finds nothing to fill and returns
    // false. A known room is never replaced.
    EXPECT_FALSE(rc::stamp_library_room(library, 7, 5));
}

// Gives a recorder that has learned one recipe, which a capture by recid depends on. The resource
// ids stand as 15, 12, so recipe order can be told apart from sorted order.
rc::RecorderState recorder_knowing_recipe_77()
{
    rc::RecorderState state;
    const std::vector<ruzad_ived::plugins::craft::page::craft::RecipeRow> rows = {
        {.name = "Доска", .resource_ids = {15, 12}, .link = "", .recid = 77, .seconds = 0}};
    rc::learn_workshop_recipes(state, rows);
    return state;
}

TEST(CraftRecorder, a_capture_takes_the_selection_in_recipe_order_and_keeps_it_sorted)
{
    auto state = recorder_knowing_recipe_77();
    // Resource 15 is picked twice; the later 4000 replaces the 3000.
    const std::vector<rc::ResPair> picked = {{15, 3000}, {12, 5000}, {15, 4000}};
    rc::note_selection(state, picked);
    EXPECT_TRUE(state.fresh);
    // The capture uses up the pending selection. It goes into the craft in recipe order (15, 12)
    // and into state.selection sorted by id (12, 15), so the two lists differ in order but not in
    // content.
    const auto craft = rc::capture_workshop_craft(state, 77, 4);
    ASSERT_TRUE(craft);
    EXPECT_EQ(craft->source_amounts, (std::vector<rc::ResPair>{{15, 4000}, {12, 5000}}));
    EXPECT_EQ(state.selection, (std::vector<rc::ResPair>{{12, 5000}, {15, 4000}}));
    EXPECT_TRUE(state.pending_selection.empty());

    // A second apply without a selection reuses the last one.
    common::log::ScopedCapture capture;
    // Nothing is pending now, so the amounts come from state.selection and are put back into
    // recipe order.
    const auto again = rc::capture_workshop_craft(state, 77, std::nullopt);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->source_amounts, craft->source_amounts);
    EXPECT_EQ(state.selection, (std::vector<rc::ResPair>{{12, 5000}, {15, 4000}}));
    // The log capture was opened after the first apply, so both records belong to the second one.
    EXPECT_EQ(capture.records().size(), 2u);

    // Recipe 78 was never learned, so there is no craft to build, and the JSON below shows that
    // the earlier recording stays in place.
    EXPECT_FALSE(rc::capture_workshop_craft(state, 78, 4));
    // The rtype is null because the second capture, made without a room, replaced the first one
    // with room 4. Converting to json sorts the keys by name, which makes the expected text
    // independent of the order in which they were added.
    EXPECT_EQ(
        json(rc::recording_json(state.recorded, state.selection)).dump(),
        R"({"recorded":{"kind":"workshop","name":"Доска","recid":77,"rtype":null,"source_amounts":[[15,4.0],)"
        R"([12,5.0]],"source_res_ids":[15,12]},"selection":[[12,5.0],[15,4.0]]})");
}

TEST(CraftRecorder, a_suppressed_selection_is_not_the_players)
{
    auto state = recorder_knowing_recipe_77();
    // Stands for an earlier selection by the player, which the suppressed capture must leave
    // alone.
    state.selection = {{12, 1000}};
    const std::vector<rc::ResPair> picked = {{12, 9000}};
    rc::note_selection(state, picked);
    state.suppressed = true;
    // The craft takes the pending 9000, but the remembered selection stays at 1000. The flag
    // covers one capture and is cleared by it, so the next selection counts as the player's again.
    const auto craft = rc::capture_workshop_craft(state, 77, std::nullopt);
    ASSERT_TRUE(craft);
    EXPECT_EQ(craft->source_amounts, (std::vector<rc::ResPair>{{12, 9000}}));
    EXPECT_EQ(state.selection, (std::vector<rc::ResPair>{{12, 1000}}));
    EXPECT_FALSE(state.suppressed);
}

TEST(CraftRecorder, a_workshop_page_keeps_a_fresh_selection_once)
{
    auto state = recorder_knowing_recipe_77();
    const std::vector<rc::ResPair> picked = {{12, 9000}};
    rc::note_selection(state, picked);
    // The first page seen after a selection leaves it pending; the second one drops it. Clearing
    // at once would lose the amounts before the craft is captured, and never clearing would carry
    // them over to a later craft.
    rc::workshop_page_seen(state);
    EXPECT_EQ(state.pending_selection.size(), 1u);
    rc::workshop_page_seen(state);
    EXPECT_TRUE(state.pending_selection.empty());
}

TEST(CraftRecorder, blocked_or_unknown_dwarf_recipes_are_not_captured)
{
    rc::RecorderState state;
    // can_craft is true for both recipes, so that flag alone does not decide. Recipe 42 is learned
    // here and still refused by the capture below.
    const std::vector<ruzad_ived::plugins::craft::recipes::Recipe> recipes = {
        {.id = 41, .name = "Кирка", .can_craft = true, .required = {{2, 3, 1}}},
        {.id = 42, .name = "Ключ", .can_craft = true, .required = {{1, 3, 1}}},
    };
    rc::learn_dwarf_recipes(state, 3, recipes);
    // The category is not part of a recipe; it comes from the learn call and is remembered with
    // it.
    EXPECT_EQ(rc::capture_dwarf_craft(state, 41), (rc::DwarfCraft{.category = 3, .recipe_id = 41, .name = "Кирка"}));
    EXPECT_FALSE(rc::capture_dwarf_craft(state, 42));
    // An id that was never learned gives nothing, just like a blocked one.
    EXPECT_FALSE(rc::capture_dwarf_craft(state, 43));
}

TEST(CraftRecorder, form_fields_match_whole_names_only)
{
    struct Case
    {
        std::string form;
        std::optional<std::string> expected;
    };

    // The value comes back raw: "+42" keeps its plus sign and "4 2" its blank. A name without "="
    // is passed over in favour of a later pair, and an empty value counts as found, which differs
    // from a missing field.
    const std::vector<Case> cases = {
        {"type=dwarfshop&action=craft&recipeId=+42", "+42"},
        {"xrecipeId=1&recipeId=2", "2"},
        {"recipeId&recipeId=3", "3"},
        {"recipeId=4 2", "4 2"},
        {"recipeId=", ""},
        {"a=1", std::nullopt},
    };
    for (const auto& c : cases)
    {
        const auto found = rc::find_form_field(c.form, "recipeId");
        // Copied into a string so that found-but-empty and not found stay distinct in the
        // comparison.
        EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, c.expected) << c.form;
    }
}

TEST(CraftRecorder, the_hand_pick_completes_in_id_order)
{
    // For the repeated id 12 the first amount, 5000, is used, the opposite of note_selection,
    // where the last one counts.
    const std::vector<rc::ResPair> pick = {{12, 5000}, {12, 6000}, {20, 1}};
    // Id 9 has no amount in the pick and is left out, so the result may be shorter than the id
    // list. The others keep the order of the ids, not that of the pick.
    const std::vector<std::uint32_t> ids = {20, 9, 12};
    EXPECT_EQ(rc::complete_from_hand_pick(ids, pick), (std::vector<rc::ResPair>{{20, 1}, {12, 5000}}));
    const std::vector<std::uint32_t> none = {1, 2};
    EXPECT_TRUE(rc::complete_from_hand_pick(none, pick).empty());
    std::vector<rc::ResPair> pairs = {{15, 2}, {12, 9}, {15, 1}};
    // Pairs are sorted by id and, for equal ids, by amount.
    rc::sort_res_pairs(pairs);
    EXPECT_EQ(pairs, (std::vector<rc::ResPair>{{12, 9}, {15, 1}, {15, 2}}));
}

TEST(DwarfShopPage, time_left_reads_whole_numbers_and_their_text)
{
    struct Case
    {
        std::string status;
        std::uint32_t expected;
    };

    // The time may be a number or its text, with a plus sign allowed. Values that are negative,
    // fractional, unreadable or missing give 0 and the page still reads; one above 32 bits stops
    // at the maximum.
    const std::vector<Case> cases = {
        {R"({"timeLeft":"+90"})", 90},
        {R"({"timeLeft":90})", 90},
        {R"({"timeLeft":-5})", 0},
        {R"({"timeLeft":12.5})", 0},
        {R"({"timeLeft":"4 2"})", 0},
        {R"({"timeLeft":99999999999})", 4294967295U},
        {R"({})", 0},
    };
    for (const auto& c : cases)
    {
        const auto page = rc::read_dwarf_shop_page(
            R"(<script>var objActions = {"getRecipes":"g1","n":5}; var objStatus = )" + c.status + ";</script>");
        ASSERT_TRUE(page) << c.status;
        EXPECT_EQ(page->time_left, c.expected) << c.status;
        // The action "n" has a number for its value and is not kept, which leaves getRecipes.
        EXPECT_EQ(page->actions.size(), 1u);
    }
    // Unlike a missing time, a missing objActions makes the whole page unreadable.
    EXPECT_FALSE(rc::read_dwarf_shop_page("<script>var objStatus = {};</script>"));
}

TEST(CraftStatePayload, idle_retrying_finishing_and_sequence_forms)
{
    // The same payload is dumped twice: converting to json sorts the keys, while the direct dump
    // keeps the order in which they were written.
    EXPECT_EQ(json(cs::craft_state_to_json({})).dump(), R"({"runs":0,"status":"idle"})");
    EXPECT_EQ(cs::craft_state_to_json({}).dump(), R"({"status":"idle","runs":0})");

    const cs::CraftStatePayload retrying{
        .phase = cs::Retrying{.mode = cs::AllMode{{{17, 2500}}}, .cause = cs::ParkReason::OffPage, .attempt = 2},
        .runs = 3,
        .retry_in_sec = 30,
    };
    // Amounts appear as decimals, 2500 as 2.5, and retryInSec shows up because it is set; the idle
    // form above has no such key.
    EXPECT_EQ(
        cs::craft_state_to_json(retrying).dump(),
        R"({"status":"retrying","mode":{"kind":"all","selection":[[17,2.5]]},"cause":"off_page","attempt":2,)"
        R"("runs":3,"retryInSec":30})");
    // The debug text keeps the stored thousandths and prints an unset member as None.
    EXPECT_EQ(cs::run_mode_debug(cs::AllMode{{{17, 2500}}}), "All { selection: [(17, ResAmount(2500))] }");
    EXPECT_EQ(
        cs::run_mode_debug(cs::RepeatDwarfMode{.category = 3, .recipe_id = 41}),
        "RepeatDwarf { category: 3, recipe_id: 41, remaining: None }");

    // The mode is left unset here. It is written as null, not omitted, and the end reason is an
    // object of its own.
    const cs::CraftStatePayload finishing{.phase = cs::Finishing{.reason = cs::CraftEndReason::Exhausted}};
    EXPECT_EQ(
        cs::craft_state_to_json(finishing).dump(),
        R"({"status":"finishing","reason":{"reason":"exhausted"},"mode":null,"runs":0})");

    cs::CraftStatePayload running{
        .phase = cs::Processing{.mode = cs::RepeatMode{.recid = 7}},
        .sequence =
            cs::CraftPlan{
                .id = "s",
                .name = "N",
                .building = rc::DwarfBuilding{},
                .steps = {{.label = "L"}},
            },
        .building = rc::WorkshopBuilding{5},
    };
    // At the top level an unset part is left out, but within the mode and the sequence an unset
    // value is written as null. The sequence's building and the payload's own building are
    // separate and may differ, as dwarf and workshop do here.
    EXPECT_EQ(
        cs::craft_state_to_json(running).dump(),
        R"({"status":"processing","mode":{"kind":"repeat","recid":7,"source_res_ids":[],"source_amounts":[],)"
        R"("remaining":null},"runs":0,"sequence":{"id":"s","name":"N","building":{"kind":"dwarf"},"step":0,)"
        R"("steps":[{"label":"L","bound":null,"made":0,"ending":null}],"outcome":null,"pause":null},)"
        R"("building":{"kind":"workshop","rtype":5}})");
    // A sequence that is present but has no pause does not count as paused; setting the pause
    // alone changes the answer.
    EXPECT_FALSE(cs::paused_sequence(running));
    running.sequence->pause = cs::SequencePause::Paused;
    EXPECT_TRUE(cs::paused_sequence(running));
}

} // namespace

} // namespace craft_records_test

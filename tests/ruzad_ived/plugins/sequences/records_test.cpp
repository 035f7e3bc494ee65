/*
 * Checks the reader that turns a JSON sequence into typed steps, and the helpers that look at the
 * kinds of steps ahead. The reader gives either a whole sequence or one error text, in which a
 * faulty step is named by its position counted from 1. The kind of a step is the index of its
 * alternative in the ActionStep variant, and the table of kind names has to keep the same order.
 * Most error cases go through with_steps, which supplies a valid id and name so that the steps
 * alone can be at fault.
 */
#include "ruzad_ived/plugins/sequences/records.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace sequence_test
{

namespace
{

namespace seq = ruzad_ived::plugins::sequences::records;
using nlohmann::json;

json with_steps(json steps)
{
    return json{{"id", "s"}, {"name", "Имя"}, {"steps", std::move(steps)}};
}

TEST(ReadActionSequence, reads_the_sequence_fields_and_each_kind_with_its_defaults)
{
    // nlohmann::json makes an object of a braced list when each element is a pair that starts with
    // a text, and an array otherwise, so {2, 3} is an array here. Fields left out on purpose show
    // the defaults: the sushi step has no count and gets 1, unattended becomes false, and the
    // second JoinCityDefence has nothing but its kind.
    const json value = {
        {"id", "trip-1"},
        {"name", "Замок"},
        {"quiet", true},
        {"silent", true},
        {"chatKind", 2},
        {"returnSpan", {2, 3}},
        {"steps",
         {{{"kind", "EquipComplect"}, {"name", "Замковый"}, {"optional", true}},
          {{"kind", "UseItem"}, {"item", "sushi"}},
          {{"kind", "CastleBuff"}, {"effects", {3, 7}}, {"vcode", "abc"}},
          {{"kind", "LeaveBuilding"}, {"building", 4}},
          {{"kind", "WalkToBuilding"}, {"enter", {{"Build", "shop"}}}, {"town", "c1"}},
          {{"kind", "UseSet"}, {"setId", "x"}, {"deadline", 1700000000000ULL}},
          {{"kind", "Toggle"}, {"on", true}, {"feature", 2}},
          {{"kind", "AwaitSiege"}, {"siegeAt", 1800000000000ULL}, {"target", 3}},
          {{"kind", "JoinCityDefence"},
           {"groups", {"g1", "g2"}},
           {"limitNv", 5500},
           {"advance", 30},
           {"bid", true},
           {"target", 2}},
          {{"kind", "JoinCityDefence"}},
          {{"kind", "UseStatue"}}}},
    };
    const auto read = seq::read_action_sequence(value);
    // gtest evaluates the streamed part only when the assertion fails, so error() is not asked for
    // after a good read.
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->id, "trip-1");
    EXPECT_EQ(read->name, "Замок");
    EXPECT_TRUE(read->quiet);
    EXPECT_FALSE(read->unattended);
    EXPECT_TRUE(read->silent);
    EXPECT_EQ(read->chat_kind, 2);
    EXPECT_EQ(read->return_span, (std::pair<std::size_t, std::size_t>(2, 3)));
    // Whole variants are compared, so a step of the right kind with one wrong default still fails.
    const std::vector<seq::ActionStep> steps = {
        seq::EquipComplect{.name = "Замковый", .optional = true},
        seq::UseItem{.item = "sushi", .count = 1},
        seq::CastleBuff{.effects = {3, 7}, .vcode = "abc"},
        seq::LeaveBuilding{.building = 4},
        seq::WalkToBuilding{.enter = {.kind = seq::BuildingRef::Kind::Build, .text = "shop"}, .town = "c1"},
        seq::UseSet{.deadline = 1700000000000ULL, .set_id = "x", .optional = false},
        seq::Toggle{.on = true, .feature = 2},
        seq::AwaitSiege{.siege_at = 1800000000000ULL, .target = 3},
        seq::JoinCityDefence{.groups = {"g1", "g2"}, .limit_nv = 5500, .advance = 30, .bid = true, .target = 2},
        seq::JoinCityDefence{.groups = {}, .limit_nv = 0, .advance = 0, .bid = false, .target = 0},
        seq::UseStatue{},
    };
    EXPECT_EQ(read->steps, steps);
}

TEST(ReadActionSequence, every_kind_name_reads_back_as_its_own_kind)
{
    // The fields each kind cannot do without.
    const json needed = {
        {"name", "n"},
        {"setId", "s"},
        {"item", "i"},
        {"tile", "1-1"},
        {"enter", {{"Code", "g"}}},
        {"town", "t"},
        {"label", "l"},
        {"action", {{"kind", "attack"}, {"nick", "Враг"}, {"actionId", "a"}}},
    };
    // index() follows the order in which the variant declares its alternatives, so a kind placed
    // differently in the name table and in the variant is caught here.
    for (std::size_t kind = 0; kind < seq::STEP_KIND_COUNT; ++kind)
    {
        json step = needed;
        step["kind"] = seq::STEP_KIND_NAMES[kind];
        // The list is made with json::array because braces around a single json value may be taken
        // as a copy of it instead of a list of one.
        const auto read = seq::read_action_sequence(with_steps(json::array({step})));
        ASSERT_TRUE(read) << seq::STEP_KIND_NAMES[kind] << ": " << read.error();
        EXPECT_EQ(read->steps.at(0).index(), kind) << seq::STEP_KIND_NAMES[kind];
    }
}

TEST(ReadActionSequence, names_the_first_problem_and_reads_nothing)
{
    struct Case
    {
        const char* name;
        json value;
        std::string error;
    };

    // The text, the steps and the ids each go one past their limit; the two loops run to <= for
    // that.
    const std::string long_text(seq::MAX_SEQUENCE_TEXT + 1, 'a');
    json too_many = json::array();
    for (std::size_t i = 0; i <= seq::MAX_SEQUENCE_STEPS; ++i)
    {
        too_many.push_back({{"kind", "BeltPocket"}});
    }
    json many_ids = json::array();
    for (std::size_t i = 0; i <= seq::MAX_SEQUENCE_IDS; ++i)
    {
        many_ids.push_back(i);
    }
    // A wrong type and a wrong range give different texts: a count of -1 is no whole number, while
    // 256 is one that does not fit in a byte. Building 5 and siege target 4 are refused, while 4
    // and 3 are read in the first test. The text limit counts bytes, so Cyrillic letters, at two
    // bytes each in UTF-8, reach it after 100. In the case with the missing name the first step is
    // good, which shows that the number in the message follows the faulty step.
    const std::vector<Case> cases = {
        {"not an object", json::array(), "a sequence is not an object"},
        {"no id", json{{"name", "n"}, {"steps", json::array()}}, "missing field `id`"},
        {"steps not a list", json{{"id", "s"}, {"name", "n"}, {"steps", 3}}, "`steps` is not a list"},
        {"unknown kind", with_steps({{{"kind", "Fly"}}}), "step 1: unknown variant `Fly`"},
        {"step not an object", with_steps({1}), "step 1: a step is not an object"},
        {"missing name",
         with_steps({{{"kind", "BeltPocket"}}, {{"kind", "EquipComplect"}}}),
         "step 2: missing field `name`"},
        {"flag of wrong type",
         with_steps({{{"kind", "EquipComplect"}, {"name", "n"}, {"optional", "yes"}}}),
         "step 1: `optional` is not a flag"},
        {"negative count",
         with_steps({{{"kind", "UseItem"}, {"item", "i"}, {"count", -1}}}),
         "step 1: `count` is not a whole number"},
        {"count past a byte",
         with_steps({{{"kind", "UseItem"}, {"item", "i"}, {"count", 256}}}),
         "step 1: `count` is out of range"},
        {"fractional seconds",
         with_steps({{{"kind", "PauseSeconds"}, {"seconds", 1.5}}}),
         "step 1: `seconds` is not a whole number"},
        {"random pause whose least is above its most",
         with_steps({{{"kind", "RandomPause"}, {"minMs", 3000}, {"maxMs", 1000}}}),
         "step 1: `minMs` is above `maxMs`"},
        {"building past the list",
         with_steps({{{"kind", "EnterBuilding"}, {"building", 5}}}),
         "step 1: `building` is out of range"},
        {"ability past the list",
         with_steps({{{"kind", "UseAbility"}, {"ability", 5}}}),
         "step 1: `ability` is out of range"},
        {"battle groups that are no texts",
         with_steps({{{"kind", "JoinCityDefence"}, {"groups", {1, 2}}}}),
         "step 1: `groups` holds an entry that is no text of at most 200 bytes"},
        {"too many battle groups",
         with_steps({{{"kind", "JoinCityDefence"}, {"groups", json(std::vector<std::string>(17, "g"))}}}),
         "step 1: `groups` is not a list of at most 16 texts"},
        {"siege start that is no number",
         with_steps({{{"kind", "AwaitSiege"}, {"siegeAt", "soon"}}}),
         "step 1: `siegeAt` is not a whole number"},
        {"siege target past the list",
         with_steps({{{"kind", "AwaitSiege"}, {"target", 4}}}),
         "step 1: `target` is out of range"},
        {"bad building enter",
         with_steps({{{"kind", "WalkToBuilding"}, {"enter", "shop"}, {"town", "t"}}}),
         "step 1: `enter` is not {\"Build\": …} or {\"Code\": …}"},
        {"effect id past 32 bits",
         with_steps({{{"kind", "CastleBuff"}, {"effects", {4294967296ULL}}}}),
         "step 1: `effects` holds an id that is no 32-bit number"},
        {"negative effect id",
         with_steps({{{"kind", "CastleBuff"}, {"effects", {-3}}}}),
         "step 1: `effects` holds an id that is no 32-bit number"},
        {"too many effect ids",
         with_steps({{{"kind", "CastleBuff"}, {"effects", many_ids}}}),
         "step 1: `effects` is not a list of at most 64 ids"},
        {"text past the limit",
         with_steps({{{"kind", "EquipComplect"}, {"name", long_text}}}),
         "step 1: `name` is longer than 200 bytes"},
        {"too many steps", with_steps(too_many), "more than 200 steps"},
        {"return span of one",
         json{{"id", "s"}, {"name", "n"}, {"steps", json::array()}, {"returnSpan", {1}}},
         "`returnSpan` is not [start, end]"},
        {"return span far out",
         json{{"id", "s"}, {"name", "n"}, {"steps", json::array()}, {"returnSpan", {1, 100000}}},
         "`returnSpan` is out of range"},
    };
    for (const auto& c : cases)
    {
        const auto read = seq::read_action_sequence(c.value);
        // An unexpected success ends the whole test, so the cases after it are not reported in
        // that run.
        ASSERT_FALSE(read) << c.name;
        EXPECT_EQ(read.error(), c.error) << c.name;
    }
}

TEST(StepKindSets, the_page_look_ahead_skips_random_pauses)
{
    const std::vector<seq::ActionStep> steps = {
        seq::PauseSeconds{.seconds = 1},
        seq::RandomPause{.min_ms = 1, .max_ms = 2},
        seq::EquipComplect{.name = "n", .optional = false},
        seq::RandomPause{.min_ms = 1, .max_ms = 2},
    };
    // The search begins after the given position. From 0 it passes over the random pause at 1 and
    // finds the complect at 2; from 2 only the random pause at 3 is left. Position 9 is past the
    // end and gives false.
    EXPECT_TRUE(seq::next_step_touches_page(steps, 0)) << "the complect behind the random pause";
    EXPECT_FALSE(seq::next_step_touches_page(steps, 2)) << "only a random pause follows";
    EXPECT_FALSE(seq::next_step_touches_page(steps, 9));
    // The 1 returned is a kind, the variant index of EquipComplect, and not a position: the
    // complect stands at position 2.
    EXPECT_EQ(seq::first_kind_from(steps, 1), std::optional<std::size_t>(1));
    EXPECT_EQ(seq::first_kind_from(steps, 3), std::nullopt);
    // The two sets differ: a fixed pause is gated but not paced. The plain 0 and 1 are variant
    // indexes, so reordering the alternatives changes which kinds these lines check.
    EXPECT_FALSE(seq::is_paced(seq::PAUSE_SECONDS_KIND));
    EXPECT_TRUE(seq::is_paced(1));
    EXPECT_FALSE(seq::is_gated(0));
    EXPECT_TRUE(seq::is_gated(seq::PAUSE_SECONDS_KIND));
}

} // namespace

} // namespace sequence_test

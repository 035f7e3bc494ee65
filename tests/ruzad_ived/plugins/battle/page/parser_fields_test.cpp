#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ruzad_ived/plugins/battle/page/parser.hpp"

namespace parser_fields_test
{

namespace
{

using nlohmann::json;
namespace battle = ruzad_ived::plugins::battle::page::parser;
using battle::Combatant;
using battle::GroupMember;
using battle::MagicSlot;
using battle::SlotKind;
using battle::TurnParams;

constexpr std::uint64_t U64_MAX = std::numeric_limits<std::uint64_t>::max();

json parse(const char* text)
{
    return json::parse(text);
}

std::string error_text(const battle::PageParseError& error)
{
    return error.text();
}

TEST(JsonU64Lenient, reads_integers_digit_texts_and_rounds_down_number_texts)
{
    struct Case
    {
        const char* value;
        std::optional<std::uint64_t> number;
    };

    // Texts are read more generously than JSON numbers: "12.7" in quotes gives 12 and "-5" gives
    // 0, while a bare 12.5 or -1 is unreadable. Exponents outside the range of a double must be
    // told apart by direction: 0.0001e400 is 1e396 and goes to the maximum, 1e-400 goes to 0.
    const Case cases[] = {
        {"12", 12},
        {"0", 0},
        {"18446744073709551615", U64_MAX},
        {"\"12\"", 12},
        {"\" +12 \"", 12},
        {"\"12.7\"", 12},
        {"\" 1.9 \"", 1},
        {"\"-5\"", 0},
        {"\"-0.5\"", 0},
        {"\"1e3\"", 1000},
        {"\"1E+3\"", 1000},
        {"\"5.\"", 5},
        {"\".5\"", 0},
        {"\"NaN\"", 0},
        {"\"inf\"", U64_MAX},
        {"\"-Infinity\"", 0},
        {"\"18446744073709551616\"", U64_MAX},
        {"\"1e400\"", U64_MAX},
        {"\"0.0001e400\"", U64_MAX},
        {"\"1e-400\"", 0},
        {"\"0.000001e-400\"", 0},
        // Unreadable.
        {"12.5", std::nullopt},
        {"-1", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
        {"{\"a\": 1}", std::nullopt},
        {"\"\"", std::nullopt},
        {"\"+\"", std::nullopt},
        {"\".\"", std::nullopt},
        {"\"1e\"", std::nullopt},
        {"\"0x10\"", std::nullopt},
        {"\"nan(1)\"", std::nullopt},
        {"\"1 2\"", std::nullopt},
        {"\"abc\"", std::nullopt},
        {"\"--1\"", std::nullopt},
    };
    for (const Case& c : cases)
    {
        const json value = parse(c.value);
        EXPECT_EQ(battle::json_u64_lenient(&value), c.number) << c.value;
    }
    // A null pointer stands for an absent element and must not be dereferenced.
    EXPECT_EQ(battle::json_u64_lenient(nullptr), std::nullopt);
}

TEST(JsonUint, reads_integers_and_signed_digit_texts_within_64_bits)
{
    struct Case
    {
        const char* value;
        std::optional<std::int64_t> number;
    };

    // Unlike the lenient reader this one keeps the sign and refuses what does not fit, so one past
    // either limit gives nothing instead of wrapping or capping. Texts may have spaces and a sign
    // but no fraction: "1.0" is refused.
    const Case cases[] = {
        {"5", 5},
        {"-5", -5},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"1.5", std::nullopt},
        {"\" +7 \"", 7},
        {"\"-3\"", -3},
        {"\"-9223372036854775808\"", std::numeric_limits<std::int64_t>::min()},
        {"\"9223372036854775808\"", std::nullopt},
        {"\"-9223372036854775809\"", std::nullopt},
        {"\"\"", std::nullopt},
        {"\"+\"", std::nullopt},
        {"\"-\"", std::nullopt},
        {"\"1 2\"", std::nullopt},
        {"\"1.0\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(battle::json_uint(parse(c.value)), c.number) << c.value;
    }
}

std::expected<Combatant, battle::PageParseError> combatant(const char* param)
{
    const json value = parse(param);
    // get_ref throws when the JSON is not an array, so the literals passed here have to be arrays.
    // The parsed value dies on return, so a result must not refer into it.
    return battle::read_combatant(value.get_ref<const json::array_t&>());
}

TEST(ReadCombatant, names_the_first_element_that_does_not_read)
{
    struct Case
    {
        const char* param;
        const char* error;
    };

    // Elements are checked from the left and the first failure is reported, so an empty array
    // names param[0] although all six are missing. A bare 10.5 fails as hp_max, while the same
    // number as a text is accepted in the next test.
    const Case cases[] = {
        {"[]", "unexpected shape: param[0] name"},
        {"[null, 1, 2, 3, 4, 5]", "unexpected shape: param[0] name"},
        {"[\"A\"]", "unexpected shape: param[1] hp"},
        {"[\"A\", -1, 2, 3, 4, 5]", "unexpected shape: param[1] hp"},
        {"[\"A\", 1, 10.5, 3, 4, 5]", "unexpected shape: param[2] hp_max"},
        {"[\"A\", 1, 2, \"x\", 4, 5]", "unexpected shape: param[3] mp"},
        {"[\"A\", 1, 2, 3, null, 5]", "unexpected shape: param[4] mp_max"},
        {"[\"A\", 1, 2, 3, 4]", "unexpected shape: param[5] level"},
    };
    for (const Case& c : cases)
    {
        const auto read = combatant(c.param);
        ASSERT_FALSE(read) << c.param;
        EXPECT_EQ(error_text(read.error()), c.error) << c.param;
    }
}

TEST(ReadCombatant, reads_the_fighter_and_saturates_what_does_not_fit)
{
    struct Case
    {
        const char* param;
        Combatant fighter;
    };

    // The last field comes from param[11]: 75 one place earlier is ignored. It is optional and
    // falls back to 0 when absent or unreadable. A numeric name becomes its text. 5000000000 is
    // capped at 4294967295, the 32-bit maximum, and 70000 at 65535.
    const Case cases[] = {
        {"[\"A\", 1, \"10.5\", 3, 4, 5]", {"A", 1, 10, 3, 4, 5, 0}},
        {"[42, 1, 2, 3, 4, 5]", {"42", 1, 2, 3, 4, 5, 0}},
        {"[\"A\", 1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 75]", {"A", 1, 2, 3, 4, 5, 75}},
        {"[\"A\", 1, 2, 3, 4, 5, 0, 0, 0, 0, 75]", {"A", 1, 2, 3, 4, 5, 0}},
        {"[\"A\", 1, 2, 3, 4, 5, 0, 0, 0, 0, 0, \"x\"]", {"A", 1, 2, 3, 4, 5, 0}},
        {"[\"A\", 5000000000, 2, 3, 4, 70000, 0, 0, 0, 0, 0, 70000]", {"A", 4294967295, 2, 3, 4, 65535, 65535}},
    };
    for (const Case& c : cases)
    {
        const auto read = combatant(c.param);
        // GoogleTest evaluates the streamed message when the assertion fails, so error() is not
        // called on a good result.
        ASSERT_TRUE(read) << c.param << ": " << error_text(read.error());
        EXPECT_EQ(*read, c.fighter) << c.param;
    }
}

TEST(ReadGroupMembers, reads_the_long_and_the_short_shape_and_skips_what_does_not_read)
{
    // Kind 1 has the long shape, with the level at [2] and hp, hp_max and uid at [5] to [7]. The
    // other kinds kept here have the short one, with hp, hp_max and uid at [2] to [4] and no
    // level. A readable kind and name are enough to keep a member, and missing numbers become 0.
    const json lives = parse(R"([
        [1, "Long", 12, 99, 99, 120, 150, 9001],
        [2, "Short", 40, 50, 77],
        [7],
        [3, null, 1, 2, 3],
        "not a member",
        [],
        [-1, "Negative kind"],
        [2, "Bare"],
        [257, "Saturated kind", 12, 0, 0, 5, 6, 7],
        [1, 5, "x"]
    ])");
    const std::vector<GroupMember> expected = {
        {1, "Long", 12, 120, 150, 9001},
        {2, "Short", std::nullopt, 40, 50, 77},
        {2, "Bare", std::nullopt, 0, 0, 0},
        // A kind past 8 bits saturates to 255, which is the short shape.
        {255, "Saturated kind", std::nullopt, 12, 0, 0},
        {1, "5", std::nullopt, 0, 0, 0},
    };
    EXPECT_EQ(battle::read_group_members(&lives), expected);

    const json object = parse("{\"a\": [1, \"x\"]}");
    EXPECT_TRUE(battle::read_group_members(&object).empty());
    EXPECT_TRUE(battle::read_group_members(nullptr).empty());
}

// The default fight_ty is valid, so a test of fight_pm need not repeat it. The 9 is the enemy's
// level, handed in from outside both arrays, and comes back as lev_bot.
std::expected<TurnParams, battle::PageParseError> turn(const char* fight_pm, const char* fight_ty = "[1, 0, 20, 1]")
{
    const json pm = parse(fight_pm);
    const json ty = parse(fight_ty);
    return battle::read_turn_params(pm.get_ref<const json::array_t&>(), ty.get_ref<const json::array_t&>(), 9);
}

TEST(ReadTurnParams, stops_at_the_first_element_that_does_not_read)
{
    struct Case
    {
        const char* fight_pm;
        const char* fight_ty;
        const char* error;
    };

    // Element 0 may be null or absent, so an empty array is reported at [1], but a present "abc"
    // is an error. Elements 2 and 3 are not reported: the row ending after 0 fails at [4]. The
    // whole of fight_pm is checked before fight_ty[2].
    const Case cases[] = {
        {"[]", "[1, 0, 20, 1]", "unexpected shape: fight_pm[1]"},
        {"[\"abc\", 1, 0, 0, \"v\", 1, 1, 1, 0, 0, 1]", "[1, 0, 20, 1]", "unexpected shape: fight_pm[0]"},
        {"[null]", "[1, 0, 20, 1]", "unexpected shape: fight_pm[1]"},
        {"[null, 100, 10, 0]", "[1, 0, 20, 1]", "unexpected shape: fight_pm[4] vcode"},
        {"[null, 100, 10, 0, null, 1, 1, 1, 0, 0, 1]", "[1, 0, 20, 1]", "unexpected shape: fight_pm[4] vcode"},
        {"[null, 100, 10, 0, \"v\"]", "[1, 0, 20, 1]", "unexpected shape: fight_pm[5]"},
        {"[null, 100, 10, 0, \"v\", 1]", "[1, 0, 20, 1]", "unexpected shape: fight_pm[6]"},
        {"[null, 100, 10, 0, \"v\", 1, 1, true, 0, 0, 1]", "[1, 0, 20, 1]", "unexpected shape: fight_pm[7]"},
        {"[null, 100, 10, 0, \"v\", 1, 1, 1, 0, 0]", "[1, 0, 20, 1]", "unexpected shape: fight_pm[10]"},
        {"[null, 100, 10, 0, \"v\", 1, 1, 1, 0, 0, 1]", "[1, 0]", "unexpected shape: fight_ty[2] ftr"},
        {"[null, 100, 10, 0, \"v\", 1, 1, 1, 0, 0, 1]", "[1, 0, \"x\", 1]", "unexpected shape: fight_ty[2] ftr"},
    };
    for (const Case& c : cases)
    {
        const auto read = turn(c.fight_pm, c.fight_ty);
        ASSERT_FALSE(read) << c.fight_pm;
        EXPECT_EQ(error_text(read.error()), c.error) << c.fight_pm << " with " << c.fight_ty;
    }
}

TEST(ReadTurnParams, reads_the_turn_form)
{
    // The numbers differ so that a mix-up of positions shows: element 8, a 4, is
    // change_enemy_count, while the 6 at element 10 is inf_zb. The ftr of 20 comes from the
    // default fight_ty.
    const auto full = turn("[250, 100, 10, 70, \"a1b2\", 555, 2, 3, 4, 0, 6]");
    ASSERT_TRUE(full) << error_text(full.error());
    TurnParams expected;
    expected.vcode = "a1b2";
    expected.enemy = 555;
    expected.group = 2;
    expected.inf_bot = 3;
    expected.inf_zb = 6;
    expected.lev_bot = 9;
    expected.ftr = 20;
    expected.action_points = 100;
    expected.mana_cap = 250;
    expected.od_offset = 10;
    expected.change_enemy_count = 4;
    EXPECT_EQ(*full, expected);

    // A null mana cap means no cap, which differs from 0. The unreadable offset "x" and the null
    // count fall back to 0, and a numeric vcode is kept as its text.
    const auto bare = turn("[null, 100, \"x\", 0, 12345, 1, 1, 1, null, 0, 1]");
    ASSERT_TRUE(bare) << error_text(bare.error());
    EXPECT_EQ(bare->mana_cap, std::nullopt);
    EXPECT_EQ(bare->vcode, "12345");
    EXPECT_EQ(bare->od_offset, 0U);
    EXPECT_EQ(bare->change_enemy_count, 0U);

    // An empty vcode is accepted here. Null or a missing element is what fails.
    const auto empty_vcode = turn("[null, 100, 10, 0, \"\", 1, 1, 1, 0, 0, 1]");
    ASSERT_TRUE(empty_vcode) << error_text(empty_vcode.error());
    EXPECT_EQ(empty_vcode->vcode, "");

    // 1e12 is past 32 bits and the enemy id past 64, so both are capped.
    const auto huge = turn("[\"1e12\", 100, 10, 0, \"v\", \"99999999999999999999\", 1, 1, 0, 0, 1]");
    ASSERT_TRUE(huge) << error_text(huge.error());
    EXPECT_EQ(huge->mana_cap, std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(huge->enemy, U64_MAX);
}

TEST(ReadMagicSlots, counts_positions_over_skipped_elements_and_looks_ids_up)
{
    // A slot number is the element's index in magic_in. The 0 and "x" give no slot but still take
    // up their positions, so 600 is slot 4. Alchemy is taken from the same index: slot 1 gets 7,
    // and slots past the end of that array get 0.
    const json magic_in = parse(R"([0, 3, "2", "x", 600, 403, "480", 4, 29, 5000000000])");
    const json alchemy = parse("[0, 7]");
    const std::vector<MagicSlot> slots = battle::read_magic_slots(&magic_in, &alchemy);
    const SlotKind u{SlotKind::Variant::USlot, false};
    const SlotKind b{SlotKind::Variant::BSlot, false};
    const SlotKind m{SlotKind::Variant::MSlot, false};
    const std::vector<MagicSlot> expected = {
        {1, 3, 7, "Удар Разума", u, 1, 5, 90},
        {2, 2, 0, "Стрела Духа", u, 1, 5, 50},
        {4, 600, 0, "", m, 0, 0, 0},
        {5, 403, 0, "Оглушающий удар", m, 3, 60, 100},
        {6, 480, 0, "Оглушающий удар", m, 3, 0, 50},
        {7, 4, 0, "Голова (35)", b, 2, 0, 35},
        {8, 29, 0, "Магический Щит", b, 2, 20, 45},
        // An id past 32 bits saturates; no catalog row has it.
        {9, 4294967295, 0, "", m, 0, 0, 0},
    };
    EXPECT_EQ(slots, expected);

    const json not_array = parse("{\"a\": 1}");
    EXPECT_TRUE(battle::read_magic_slots(&not_array, &alchemy).empty());
    EXPECT_TRUE(battle::read_magic_slots(nullptr, &alchemy).empty());
    const auto without_alchemy = battle::read_magic_slots(&magic_in, nullptr);
    ASSERT_FALSE(without_alchemy.empty());
    EXPECT_EQ(without_alchemy[0].alchemy, 0U);
    EXPECT_EQ(battle::read_magic_slots(&magic_in, &not_array)[0].alchemy, 0U);
}

TEST(ReadStandIn, keeps_the_elements_that_read_as_numbers)
{
    const json stand_in = parse(R"([5, "x", "6", null, 5000000000])");
    // Skipped elements leave no gap, since positions carry no meaning here.
    EXPECT_EQ(battle::read_stand_in(&stand_in), (std::vector<std::uint32_t>{5, 6, 4294967295}));
    const json number = parse("5");
    EXPECT_TRUE(battle::read_stand_in(&number).empty());
    EXPECT_TRUE(battle::read_stand_in(nullptr).empty());
}

} // namespace

} // namespace parser_fields_test

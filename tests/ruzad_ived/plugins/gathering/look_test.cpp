/*
 * Follows a look answer from its JSON text to the form that asks for a cut. gathering_look_payload
 * turns the text into a message, an optional pair of numbers and a list of resources;
 * build_cut_form sends one resource's values back together with that pair. The last test picks the
 * found item out of a result message.
 */
#include "ruzad_ived/plugins/gathering/look.hpp"

#include <string>

#include <gtest/gtest.h>

namespace look_test
{

namespace
{

using namespace ruzad_ived::plugins::gathering;

TEST(GatheringLookPayload, reads_message_pair_and_tuples)
{
    // A tuple is read by position in the order of LookResource's members: 275 is res_id, the fifth
    // value uid, the ninth count, then vcode, r_type and max. Values after max are ignored. The
    // uid is the largest 64-bit number, which a signed or floating-point step on the way would
    // spoil.
    auto payload = gathering_look_payload(
        R"( [0,"Вы огляделись",12,34,[275,"Медный кактус",1,2,18446744073709551615,5,6,7,3,"abc",1,30,"extra"],)"
        R"([70,"Плаун",1,2,0,0,0,0,0,"v",4,36],[71,"Х",1,2,0,0,0,0,2,null,4,36]] )");
    ASSERT_TRUE(payload) << payload.error();
    EXPECT_EQ(payload->message, "Вы огляделись");
    ASSERT_TRUE(payload->pair);
    EXPECT_EQ(*payload->pair, (std::pair<std::uint16_t, std::uint16_t>{12, 34}));
    ASSERT_EQ(payload->resources.size(), 3u);
    const LookResource& tree = payload->resources[0];
    EXPECT_EQ(tree.uid, 18446744073709551615ull);
    EXPECT_EQ(tree.profession, state::GatheringProfession::Lumberjack);
    EXPECT_TRUE(tree.cuttable);
    EXPECT_EQ(payload->resources[1].profession, state::GatheringProfession::Herbalist);
    EXPECT_FALSE(payload->resources[1].cuttable); // count 0
    EXPECT_FALSE(payload->resources[2].cuttable); // no vcode
    EXPECT_EQ(payload->resources[2].vcode, "");
}

TEST(GatheringLookPayload, the_low_bits_of_wide_numbers_are_kept)
{
    // 65537 is 65536 + 1 and keeps 1 in 16 bits; 4294967297 and 4294967300 keep 1 and 4 in 32
    // bits. The profession agrees with the r_type after the cut, 4.
    auto payload = gathering_look_payload(R"([0,"",65537,2,[4294967297,"x",0,0,0,0,0,0,1,"v",4294967300,0]])");
    ASSERT_TRUE(payload) << payload.error();
    EXPECT_EQ(payload->pair->first, 1);
    EXPECT_EQ(payload->resources[0].res_id, 1u);
    EXPECT_EQ(payload->resources[0].r_type, 4u);
    EXPECT_EQ(payload->resources[0].profession, state::GatheringProfession::Herbalist);
}

TEST(GatheringLookPayload, errors_name_the_fault)
{
    struct Case
    {
        const char* text;
        const char* error; // a prefix
    };

    // One bad tuple fails the whole payload, even after a good one, and the error gives its index
    // counted from 0. The first tuple here has eleven values and so lacks max.
    const Case cases[] = {
        {R"({"a":1})", "look payload is not an array"},
        {"[]", "look payload[0]"},
        {R"(["0"])", "look payload[0]"},
        {"[1]", "not an alchemy look payload (case 1)"},
        {"", "syntax error while parsing value"},
        {R"([0,"",1,2,[1,"x",0,0,0,0,0,0,1,"v",4]])", "malformed resource tuple at index 0: [1,\"x\""},
        {R"([0,"",1,2,[1,"x",0,0,0,0,0,0,1,"v",4,0],[1,"x",-1,0,0,0,0,0,1,"v",4,0]])",
         "malformed resource tuple at index 1: "},
        {R"([0,"",1,2,[1,"x",0,0.5,0,0,0,0,1,"v",4,0]])", "malformed resource tuple at index 0"},
        {R"([0,"",1,2,[1,7,0,0,0,0,0,0,1,"v",4,0]])", "malformed resource tuple at index 0"},
    };
    for (const auto& c : cases)
    {
        auto payload = gathering_look_payload(c.text);
        ASSERT_FALSE(payload) << c.text;
        EXPECT_TRUE(payload.error().starts_with(c.error)) << c.text << " -> " << payload.error();
    }
    // An answer that is no JSON names the place as "line L column C".
    const auto broken = gathering_look_payload("[0,\"\",nope]");
    ASSERT_FALSE(broken);
    EXPECT_NE(broken.error().find(" at line 1 column "), std::string::npos) << broken.error();
    EXPECT_EQ(broken.error().find(", column"), std::string::npos) << broken.error();
    auto bare = gathering_look_payload(R"([0,"",12,34])");
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->resources.empty());
    // The head is read more leniently than the tuples: a message that is not a string becomes
    // empty, and a negative number leaves the pair unset.
    auto no_pair = gathering_look_payload(R"([0,5,-1,34])");
    ASSERT_TRUE(no_pair);
    EXPECT_FALSE(no_pair->pair);
    EXPECT_EQ(no_pair->message, "");
}

TEST(GatheringCutForm, echoes_the_tuple_in_thirteen_fields)
{
    // The times, uid, curs, mass and p all differ, so a swap between them would show.
    LookResource resource{
        .res_id = 275,
        .name = "x",
        .l_time = 11,
        .r_time = 22,
        .uid = 33,
        .curs = 44,
        .mass = 55,
        .p = 66,
        .count = 3,
        .vcode = "v c",
        .r_type = 1,
        .max = 30};
    // The resource's name and max are not sent. Values stay raw here, as the blank in vcode and
    // the signs in code show.
    const FormFields expected = {
        {"act", "3"},
        {"res_id", "275"},
        {"r_x", "12"},
        {"r_y", "34"},
        {"r_time", "22"},
        {"r_type", "1"},
        {"uid", "33"},
        {"curs", "44"},
        {"mass", "55"},
        {"p", "66"},
        {"l_time", "11"},
        {"vcode", "v c"},
        {"code", "&=x"}};
    EXPECT_EQ(build_cut_form(resource, 12, 34, "&=x"), expected);
}

TEST(GatheringFoundText, takes_the_phrase_to_the_end)
{
    // Text before the phrase is dropped and blanks and line breaks at the end are trimmed.
    EXPECT_EQ(
        gathering_found_text("Вы срубили дерево. Случайно найдено: Жёлудь  \n"),
        std::optional<std::string>("Случайно найдено: Жёлудь"));
    EXPECT_EQ(gathering_found_text("Вы срубили дерево."), std::nullopt);
}

} // namespace

} // namespace look_test

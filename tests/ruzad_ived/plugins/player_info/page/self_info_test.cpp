/*
 * Checks the reader for the player's own info reply and the recording of treasury items. The reply
 * is a set of lines told apart by a leading number: 4 holds the vitals and must be present and
 * whole, while 3 (profile) and 2 (effects) may be missing or partly unreadable. The recording
 * tests follow one object from unarmed through armed to reset, because adding an item changes it
 * in place.
 */
#include "ruzad_ived/plugins/player_info/page/self_info.hpp"

#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "ruzad_ived/plugins/clan_treasury/page/treasury.hpp"

namespace self_info_test
{

namespace
{

namespace info = ruzad_ived::plugins::player_info::page::self_info;
namespace treasury = ruzad_ived::plugins::clan_treasury::page::treasury;
using info::ActiveEffect;
using info::InfoReplyError;
using ruzad_ived::plugins::clan_treasury::RecordedItem;
using ruzad_ived::plugins::clan_treasury::TreasuryRecording;

TEST(ParseSelfInfo, reads_vitals)
{
    const auto read = info::parse_self_info("1|x\n4|10.9|20|x|40|30");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->hp, 10u);
    EXPECT_EQ(read->hp_max, 20u);
    EXPECT_EQ(read->mp, 0u);
    EXPECT_EQ(read->mp_max, 40u);
    // The field counts the other way round: 100 - 30 = 70.
    EXPECT_EQ(read->tiredness, 70u);

    struct Case
    {
        const char* line;
        std::uint32_t hp;
        std::uint8_t tiredness;
    };

    // Points are cut to whole numbers and held within 0 to 4294967295. Tiredness is 100 minus the
    // last field, held within 0 to 100. The field -2147483648 must give 100, though the plain
    // subtraction doesn't fit a signed 32-bit number. A field that is empty or past that range
    // gives 0, not 100.
    const Case cases[] = {
        {"4|-5|1|1|1|130", 0, 0},
        {"4|1e3|1|1|1|-20", 1000, 100},
        {"4|99999999999|1|1|1|", 4294967295u, 0},
        {"4|nan|1|1|1|+50", 0, 50},
        {"4| 7 |1|1|1|-2147483648", 7, 100},
        {"4|7|1|1|1|2147483648", 7, 0},
    };
    for (const auto& c : cases)
    {
        const auto vitals = info::parse_self_info(c.line);
        ASSERT_TRUE(vitals) << c.line;
        EXPECT_EQ(vitals->hp, c.hp) << c.line;
        EXPECT_EQ(vitals->tiredness, c.tiredness) << c.line;
    }
}

TEST(ParseSelfInfo, needs_a_whole_vitals_line)
{
    EXPECT_EQ(info::parse_self_info("3|a|5|1\n2|1.a.b.1").error(), InfoReplyError::MissingHmuLine);
    // The tag is followed by four values where five are needed, so the line is malformed, not
    // missing.
    EXPECT_EQ(info::parse_self_info("4|10|20|30|40").error(), InfoReplyError::MalformedHmuLine);
    EXPECT_EQ(info::info_reply_error_name(InfoReplyError::MalformedHmuLine), "MalformedHmuLine");
}

TEST(ParseSelfInfo, reads_profile_and_effects)
{
    // An effect is code, name, size and time, split by dots, and effects are split by "@". Two of
    // them survive. The others are an empty entry, a code that isn't a number, one without a time
    // and a time with an empty part.
    const std::string reply = "4|1|2|3|4|5\r\n3|x|+42|3|a|Знак|Клан|6|7|8|9|10|11|12| Город \r\n"
                              "2|12.Сила.+5.0:10:00@@x.a.b.1:00@7.Щит.3@9.Ярость. x .1:02:03@8.a.b.1::2\r\n";
    const auto read = info::parse_self_info(common::cp1251::encode(reply));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->level, 42u);
    EXPECT_EQ(read->align, 3u);
    EXPECT_EQ(read->clan_sign, "Знак");
    EXPECT_EQ(read->clan, "Клан");
    EXPECT_EQ(read->location, "Город");
    // The times become seconds: 0:10:00 is 600, and 1:02:03 is 3600 + 120 + 3 = 3723.
    EXPECT_EQ(read->effects, (std::vector<ActiveEffect>{{12, "Сила", "+5", 600}, {9, "Ярость", "x", 3723}}));

    // A short profile keeps what it has. The align of 300 is out of range and turns to 0 without
    // spoiling the level beside it.
    const auto short_profile = info::parse_self_info("4|1|2|3|4|5\n3|x|7|300");
    ASSERT_TRUE(short_profile);
    EXPECT_EQ(short_profile->level, 7u);
    EXPECT_EQ(short_profile->align, 0u);
    EXPECT_EQ(short_profile->clan, "");
    // One second more than 32 bits can hold, so the effect is dropped and the time isn't clamped.
    EXPECT_TRUE(info::parse_self_info("4|1|2|3|4|5\n2|1.a.b.4294967296")->effects.empty());
}

TEST(TreasuryRecording, adds_each_item_once_while_armed)
{
    TreasuryRecording recording;
    // Nothing is recorded until the recording is armed, and nullopt tells the caller that nothing
    // changed.
    EXPECT_EQ(treasury::treasury_recording_add(recording, {1, "Кольцо", std::nullopt}), std::nullopt);
    recording.armed = true;
    recording.name = "набор";
    const auto added = treasury::treasury_recording_add(recording, {1, "Кольцо", "+3"});
    ASSERT_TRUE(added);
    // The result is a snapshot equal to the recording after the change.
    EXPECT_EQ(*added, recording);
    // Items are told apart by id alone, so a new name under id 1 is still a repeat and the first
    // entry stays.
    EXPECT_EQ(treasury::treasury_recording_add(recording, {1, "Другое", std::nullopt}), std::nullopt);
    EXPECT_EQ(recording.items, (std::vector<RecordedItem>{{1, "Кольцо", "+3"}}));

    // Clears the armed flag and the name as well as the items.
    treasury::reset_treasury_recording(recording);
    EXPECT_EQ(recording, TreasuryRecording{});
}

} // namespace

} // namespace self_info_test

/*
 * Checks the readers that turn JSON sections of the settings stores into typed records for
 * notifications, Telegram and the heal elixir. A test puts sections into the stores, calls a
 * reader and compares the record and, where it matters, the logged warnings. The notification and
 * Telegram readers take the active character's store alone and fall back to defaults. The heal
 * elixir reader also takes the global store and answers std::nullopt when there is no usable
 * configuration. A log capture has to be open before the read whose warnings it should show.
 */
#include "rozuz_ovezoz/settings/readers.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/settings/stores.hpp"
#include "ruzad_ived/settings/defaults.hpp"

namespace readers_test
{

namespace
{

namespace log = common::log;
namespace nt = ruzad_ived::plugins::notifications::settings::notifications;
namespace he = ruzad_ived::plugins::doctor::settings::heal_elixir;
using namespace rozuz_ovezoz::settings;
using namespace rozuz_ovezoz::settings::readers;
using nlohmann::json;

constexpr const char* TARGET = "rozuz_ovezoz::settings";

// Gives the texts logged under TARGET, in order, and fails the test if one of them is not a
// warning. Lines under another target are left out, so an empty answer does not mean that nothing
// at all was logged.
std::vector<std::string> warnings(log::ScopedCapture& capture)
{
    std::vector<std::string> out;
    for (const auto& record : capture.sink().records_for(TARGET))
    {
        EXPECT_EQ(record.level, log::Level::Warn);
        out.push_back(record.text);
    }
    return out;
}

TEST(NotificationsReader, gives_the_defaults_silently_without_a_character_or_a_section)
{
    log::ScopedCapture capture;
    test_support::Stores s;
    EXPECT_EQ(read_notifications_settings(s.player), nt::NotificationsSettings{});
    EXPECT_EQ(read_telegram_settings(s.player), nt::TelegramSettings{});
    // From here on there is a character with an empty section, which has to read the same as no
    // character at all.
    s.activate("Ab12", {{"notifications", json::object()}});
    const auto empty = read_notifications_settings(s.player);
    EXPECT_EQ(empty, nt::NotificationsSettings{});
    // Comparing with a default record would still pass if a default changed, so some switches that
    // start as on are also named here.
    EXPECT_TRUE(empty.captcha && empty.popups && empty.sound && empty.cues.trash);
    EXPECT_EQ(empty.custom_cues, ruzad_ived::plugins::notifications::CustomCues{});
    // Looks at the records of all targets, not just TARGET: absent settings are a normal state and
    // must leave no line anywhere.
    EXPECT_TRUE(capture.sink().records().empty());
}

TEST(NotificationsReader, the_section_default_reads_as_the_record_defaults)
{
    test_support::Stores s;
    s.activate(
        "Ab12",
        {{"notifications", json::parse(ruzad_ived::settings::defaults::NOTIFICATIONS)},
         {"telegram", json::parse(ruzad_ived::settings::defaults::TELEGRAM)}});
    // The default section texts and the default members of the records are written down
    // separately. This fails when one of them is changed without the other.
    EXPECT_EQ(read_notifications_settings(s.player), nt::NotificationsSettings{});
    EXPECT_EQ(read_telegram_settings(s.player), nt::TelegramSettings{});
}

TEST(NotificationsReader, reads_each_member_and_sees_a_change_at_the_next_call)
{
    test_support::Stores s;
    s.activate(
        "Ab12",
        {{"notifications",
          {{"captcha", false},
           {"chatPersonal", false},
           {"sound", false},
           {"cues", {{"plantReady", false}}},
           {"prompted", "ignored"}}}});
    auto read = read_notifications_settings(s.player);
    // Starts from the default record because members the section leaves out keep their defaults,
    // here for example popups and cues.trash. The unknown member "prompted" is passed over and
    // does not spoil the rest.
    nt::NotificationsSettings expected;
    expected.captcha = false;
    expected.chat_personal = false;
    expected.sound = false;
    expected.cues.plant_ready = false;
    EXPECT_EQ(read, expected);
    EXPECT_FALSE(read.cues.enabled(ruzad_ived::plugins::notifications::SoundCue::PlantReady));
    EXPECT_TRUE(read.cues.enabled(ruzad_ived::plugins::notifications::SoundCue::Trash));

    (*lock_player_settings(s.player))->root.plugins["notifications"] = {{"popups", false}};
    // The section was replaced whole, so captcha and sound are back at their defaults and popups
    // alone is off. A reader that kept its earlier answer would fail here.
    nt::NotificationsSettings changed;
    changed.popups = false;
    EXPECT_EQ(read_notifications_settings(s.player), changed);
}

// One bad member costs the whole record: in the first case popups is a valid false, yet it reads
// as the default again, because the record is compared with a default one.
TEST(NotificationsReader, a_wrong_type_anywhere_gives_all_defaults_and_a_warning_without_the_values)
{
    struct Case
    {
        std::string name;
        json section;
        // The start of the expected warning. It is empty for the array case, which is valid and
        // expects no warning, and stops after the prefix for the text section, where the rest of
        // the message is left open.
        std::string warning;
    };

    const std::vector<Case> cases = {
        {"a text for a switch",
         {{"captcha", "yes"}, {"popups", false}},
         "player_settings: malformed `notifications` slice: invalid type: a string, expected a boolean"},
        {"a nested switch",
         {{"sound", false}, {"cues", {{"boss", 1}}}},
         "player_settings: malformed `notifications` slice: invalid type: integer `1`, expected a boolean"},
        {"no object", json::array({false, false}), ""},
        {"a text section", "captcha", "player_settings: malformed `notifications` slice: "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        log::ScopedCapture capture;
        test_support::Stores s;
        s.activate("Ab12", {{"notifications", c.section}});
        const auto read = read_notifications_settings(s.player);
        if (c.section.is_array())
        {
            // The array form is read by position.
            nt::NotificationsSettings expected;
            // Position 0 is captcha and position 1 is battle_stop. The array has two elements, so
            // the later members keep their defaults.
            expected.captcha = false;
            expected.battle_stop = false;
            EXPECT_EQ(read, expected);
            EXPECT_TRUE(warnings(capture).empty());
            continue;
        }
        EXPECT_EQ(read, nt::NotificationsSettings{});
        const auto lines = warnings(capture);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with(c.warning)) << lines[0];
        // "yes" is the text given in the first case. The warning names its type, "a string", and
        // must not repeat the text itself.
        EXPECT_EQ(lines[0].find("yes"), std::string::npos);
    }
}

TEST(NotificationsReader, custom_cues_are_read_kind_by_kind)
{
    log::ScopedCapture capture;
    test_support::Stores s;
    // 64 hex digits make 32 bytes. The reader stores the decoded form, so the check below encodes
    // it again and expects the file name back, extension included.
    const std::string file = std::string(64, 'a') + ".mp3";
    s.activate(
        "Ab12",
        {{"notifications", {{"customCues", {{"boss", {{"file", file}, {"name", "Гонг"}}}, {"Boss", 1}}}}}});
    const auto read = read_notifications_settings(s.player);
    // The entry "Boss" with a capital letter is no cue name. It is dropped alone, with a line of
    // its own, and the valid "boss" beside it is still read.
    ASSERT_TRUE(read.custom_cues[ruzad_ived::plugins::notifications::SoundCue::Boss]);
    EXPECT_EQ(
        ruzad_ived::rules::sound_file::hex_encode_32(
            *read.custom_cues[ruzad_ived::plugins::notifications::SoundCue::Boss]),
        file);
    EXPECT_FALSE(read.custom_cues[ruzad_ived::plugins::notifications::SoundCue::Dig]);
    EXPECT_TRUE(warnings(capture).empty()); // the cue reader's own line is under its own target
    EXPECT_EQ(
        capture.sink().records_for("ruzad_ived::plugins::notifications").at(0).text,
        "notifications: `customCues.Boss` names no sound cue; ignored");
}

TEST(TelegramReader, fills_what_the_section_leaves_out)
{
    log::ScopedCapture capture;
    test_support::Stores s;
    s.activate("Ab12", {{"telegram", {{"enabled", true}, {"prompted", true}, {"events", {{"captcha", false}}}}}});
    const auto read = read_telegram_settings(s.player);
    nt::TelegramSettings expected;
    expected.enabled = true;
    expected.events.captcha = false;
    EXPECT_EQ(read, expected);
    // Being enabled does not require a token or a chat: the record is read without a warning and
    // leaves them empty.
    EXPECT_TRUE(read.token.empty() && read.chat_id.empty());
    EXPECT_TRUE(read.events.chat_personal);
    // The defaults differ by group: a left-out switch under events is on, as chat_personal shows,
    // while these forwarding switches are off until the section turns them on.
    EXPECT_FALSE(read.chat.personal || read.battle.lost || read.siege.tower || read.mine.digs);
    EXPECT_TRUE(warnings(capture).empty());
}

TEST(TelegramReader, reads_the_forward_records_in_both_forms_and_refuses_wrong_types)
{
    test_support::Stores s;
    s.activate(
        "Ab12",
        {{"telegram",
          {{"token", "123:SECRET"},
           {"chatId", "-100"},
           {"chat", {{"personal", true}, {"boss", true}}},
           {"battle", json::array({true})},
           {"siege", {{"oktal", true}}},
           {"mine", {{"digs", true}}}}}});
    auto read = read_telegram_settings(s.player);
    EXPECT_EQ(read.token, "123:SECRET");
    EXPECT_EQ(read.chat_id, "-100");
    EXPECT_TRUE(read.chat.personal && read.chat.boss && !read.chat.market);
    // The battle record is given as an array with one element, which sets lost. The missing second
    // position leaves attack at its default, off.
    EXPECT_TRUE(read.battle.lost && !read.battle.attack);
    EXPECT_TRUE(read.siege.oktal && read.mine.digs);

    // In turn: a number for a text, a text for a record, an array with more elements than the
    // battle record takes, and a wrong switch next to a token that is itself valid.
    const std::vector<json> malformed = {
        {{"token", 123}},
        {{"siege", "all"}},
        {{"battle", json::array({true, false, true})}},
        {{"token", "123:SECRET"}, {"enabled", "yes"}},
    };
    for (const auto& section : malformed)
    {
        SCOPED_TRACE(section.dump());
        log::ScopedCapture capture;
        (*lock_player_settings(s.player))->root.plugins["telegram"] = section;
        // Defaults throughout, so in the last case the valid token is dropped together with the
        // bad switch and does not survive in a half-read record.
        EXPECT_EQ(read_telegram_settings(s.player), nt::TelegramSettings{});
        const auto lines = warnings(capture);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with("player_settings: malformed `telegram` slice: ")) << lines[0];
        // A token is a credential. Two of these sections hold or resemble one, and the warning
        // about a malformed section must not carry it into the log.
        EXPECT_EQ(lines[0].find("SECRET"), std::string::npos) << lines[0];
    }
}

TEST(HealElixirReader, answers_a_usable_configuration_or_nothing)
{
    struct Case
    {
        std::string name;
        json player_doctor; // null: no doctor section
        // Null leaves the global store without a doctor section.
        json global_doctor;
        std::optional<he::HealElixirConfig> expected;
    };

    // The counts a section gets when it says nothing but enabled: 1, 3, 5 and a total of 0. The
    // other expected configurations are built from this one.
    const he::HealElixirConfig
        on{.enabled = true, .hard = 1, .medium = 3, .light = 5, .total = 0, .complect_after = {}};
    // Works on a copy of `on`, so one case's change does not reach the next.
    auto with = [&](auto change) {
        auto config = on;
        change(config);
        return std::optional<he::HealElixirConfig>(config);
    };
    // The switch healElixir.enabled counts only in the character's section; setting it globally
    // gives nothing. For autoHealEnabled a boolean in the character's section decides, a value of
    // another type passes the question to the global section, and a switch missing there too
    // counts as on. A count of 200 becomes 99, four zero counts leave nothing to use, and a
    // complect of blanks reads as none while " Бой" keeps its leading space.
    const std::vector<Case> cases = {
        {"defaults but switched on", {{"healElixir", {{"enabled", true}}}}, nullptr, on},
        {"switched off", {{"healElixir", {{"enabled", false}}}}, nullptr, std::nullopt},
        {"no healElixir", {{"autoHealEnabled", true}}, nullptr, std::nullopt},
        {"no doctor section", nullptr, {{"healElixir", {{"enabled", true}}}}, std::nullopt},
        {"a doctor section that is no object", json::array({1}), nullptr, std::nullopt},
        {"master off here, on globally",
         {{"autoHealEnabled", false}, {"healElixir", {{"enabled", true}}}},
         {{"autoHealEnabled", true}},
         std::nullopt},
        {"master a text here, off globally",
         {{"autoHealEnabled", "true"}, {"healElixir", {{"enabled", true}}}},
         {{"autoHealEnabled", false}},
         std::nullopt},
        {"master a text here, missing globally",
         {{"autoHealEnabled", "true"}, {"healElixir", {{"enabled", true}}}},
         nullptr,
         on},
        {"all counts 0",
         {{"healElixir", {{"enabled", true}, {"hard", 0}, {"medium", 0}, {"light", 0}, {"total", 0}}}},
         nullptr,
         std::nullopt},
        {"a count above 99", {{"healElixir", {{"enabled", true}, {"hard", 200}}}}, nullptr, with([](auto& c) {
             c.hard = 99;
         })},
        {"a blank complect", {{"healElixir", {{"enabled", true}, {"complectAfter", "   "}}}}, nullptr, on},
        {"a complect kept as written",
         {{"healElixir", {{"enabled", true}, {"complectAfter", " Бой"}}}},
         nullptr,
         with([](auto& c) { c.complect_after = " Бой"; })},
        {"the array form", {{"healElixir", json::array({true, 0, 0, 2})}}, nullptr, with([](auto& c) {
             c.hard = 0;
             c.medium = 0;
             c.light = 2;
         })},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        log::ScopedCapture capture;
        test_support::Stores s;
        if (!c.global_doctor.is_null())
        {
            rozuz_ovezoz::locks::lock_named(s.global.data, DATA_SLOT)->plugins["doctor"] = c.global_doctor;
        }
        s.activate("Ab12", c.player_doctor.is_null() ? json::object() : json({{"doctor", c.player_doctor}}));
        EXPECT_EQ(read_heal_elixir_settings(s.global, s.player), c.expected);
        // Switched off, missing or without counts is an ordinary answer here, not a malformed
        // value, so no case may log a warning.
        EXPECT_TRUE(warnings(capture).empty());
    }
}

TEST(HealElixirReader, a_malformed_value_logs_the_sub_slice_warning_and_answers_nothing)
{
    // The type's range is checked before the cap of 99: a count of 200 is read and then lowered,
    // while 300 does not fit 0 to 255 and is malformed. The array form takes at most six elements,
    // so a seventh is refused even though the first six would do.
    const std::vector<std::pair<json, std::string>> cases = {
        {{{"enabled", true}, {"hard", 300}}, "invalid value: integer `300`, expected an integer from 0 to 255"},
        {{{"enabled", true}, {"hard", -1}}, "invalid value: integer `-1`, expected an integer from 0 to 255"},
        {{{"enabled", true}, {"light", 1.5}}, "invalid type: floating point `1.5`, expected an integer from 0 to 255"},
        {{{"enabled", true}, {"complectAfter", 5}}, "invalid type: integer `5`, expected a string"},
        {json::array({true, 1, 1, 1, 1, nullptr, 7}), "invalid length 7, expected at most 6 elements"},
        {"on", "invalid type: a string, expected a record (a map or a sequence)"},
    };
    for (const auto& [value, error] : cases)
    {
        SCOPED_TRACE(value.dump());
        log::ScopedCapture capture;
        test_support::Stores s;
        s.activate("Ab12", {{"doctor", {{"healElixir", value}}}});
        // Unlike the notification and Telegram readers, this one does not fall back to defaults on
        // a malformed value; it answers nothing.
        EXPECT_EQ(read_heal_elixir_settings(s.global, s.player), std::nullopt);
        // Compares the whole list, so a second line, or one that names just the doctor section,
        // fails too.
        EXPECT_EQ(
            warnings(capture),
            std::vector<std::string>{"player_settings: malformed `doctor.healElixir` sub-slice: " + error});
    }
}

} // namespace

} // namespace readers_test

/*
 * Checks how custom sound cues are read from JSON and which warnings go with entries that cannot
 * be used. Each test opens a log capture, parses a value, and then compares both the resulting
 * cues and the captured lines. A bad entry leaves its own cue unset and the others untouched; a
 * value that is no object leaves them all unset.
 */
#include "ruzad_ived/plugins/notifications/notifications.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"

namespace plugins_notifications_test
{

namespace
{

namespace log = common::log;
using namespace ruzad_ived::plugins::notifications;
using nlohmann::json;

constexpr const char* TARGET = "ruzad_ived::plugins::notifications";
// A stored cue file is named by 64 hex digits and a sound extension.
const std::string FILE_A = std::string(64, 'a') + ".mp3";
const std::string FILE_B = std::string(64, '0') + ".flac";

// Records under other log targets are left out, so unrelated logging cannot disturb the
// comparison; each record kept must also be a warning.
std::vector<std::string> lines(log::ScopedCapture& capture)
{
    std::vector<std::string> out;
    for (const auto& record : capture.sink().records_for(TARGET))
    {
        EXPECT_EQ(record.level, log::Level::Warn);
        out.push_back(record.text);
    }
    return out;
}

TEST(CustomCues, a_value_that_is_no_object_plays_the_built_in_sounds)
{
    {
        log::ScopedCapture capture;
        EXPECT_EQ(parse_custom_cues(json::object()), CustomCues{});
        EXPECT_TRUE(lines(capture).empty());
    }
    for (const json& value : {json::array(), json("boss"), json(nullptr)})
    {
        // A new capture for each value keeps the warning of one round out of the next.
        log::ScopedCapture capture;
        EXPECT_EQ(parse_custom_cues(value), CustomCues{});
        EXPECT_EQ(
            lines(capture),
            std::vector<std::string>{"notifications: `customCues` is not an object; using the built-in sounds"});
    }
}

TEST(CustomCues, each_entry_is_kept_or_skipped_on_its_own)
{
    log::ScopedCapture capture;
    // An entry may be an object or an array read by position. The extra key in boss is ignored,
    // but three elements in error are too many. Cue names are case-sensitive, so Boss is unknown
    // and cannot overwrite boss.
    const json value = {
        {"boss", {{"file", FILE_A}, {"name", "Гонг"}, {"extra", 1}}},
        {"trash", json::array({FILE_B})},
        {"Boss", {{"file", FILE_B}}},
        {"dig", {{"file", "short.mp3"}}},
        {"error", json::array({FILE_A, "x", "y"})},
        {"captcha", {{"name", "no file"}}},
        {"private", {{"file", 5}}},
        {"plantReady", true},
    };
    const auto cues = parse_custom_cues(value);
    ASSERT_TRUE(cues[SoundCue::Boss]);
    // The encoded cue equals the full file name, so the extension survives parsing along with the
    // digits.
    EXPECT_EQ(ruzad_ived::rules::sound_file::hex_encode_32(*cues[SoundCue::Boss]), FILE_A);
    ASSERT_TRUE(cues[SoundCue::Trash]);
    EXPECT_EQ(ruzad_ived::rules::sound_file::hex_encode_32(*cues[SoundCue::Trash]), FILE_B);
    for (SoundCue cue : {SoundCue::Dig, SoundCue::Error, SoundCue::Captcha, SoundCue::Private, SoundCue::PlantReady})
    {
        EXPECT_FALSE(cues[cue]);
    }
    // In the object's key order.
    EXPECT_EQ(
        lines(capture),
        (std::vector<std::string>{
            "notifications: `customCues.Boss` names no sound cue; ignored",
            "notifications: `customCues.captcha` is unusable (missing field `file`); playing the built-in sound",
            "notifications: `customCues.dig` is unusable (\"short.mp3\" names no stored cue file); playing the "
            "built-in sound",
            "notifications: `customCues.error` is unusable (invalid length 3, expected at most 2 elements); playing "
            "the built-in sound",
            "notifications: `customCues.plantReady` is unusable (invalid type: boolean `true`, expected a record (a "
            "map or a sequence)); playing the built-in sound",
            "notifications: `customCues.private` is unusable (invalid type: integer `5`, expected a string); playing "
            "the built-in sound",
        }));
}

} // namespace

} // namespace plugins_notifications_test

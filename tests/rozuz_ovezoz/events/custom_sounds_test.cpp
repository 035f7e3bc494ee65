#include "rozuz_ovezoz/events/custom_sounds.hpp"

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "rozuz_ovezoz/lock_holder.hpp"
#include "support/sandbox.hpp"

namespace custom_sounds_test
{

namespace
{

namespace fs = std::filesystem;
namespace sf = ruzad_ived::rules::sound_file;
using namespace rozuz_ovezoz::events::custom_sounds;
using nlohmann::json;

const std::string A = std::string(64, 'a') + ".mp3";
const std::string B = std::string(64, 'b') + ".wav";
const std::string C = std::string(64, 'c') + ".ogg";

class CustomSounds : public ::testing::Test
{
protected:
    fs::path data() const
    {
        return box.path("data");
    }

    fs::path players() const
    {
        return box.path("config/players");
    }

    // A stored file that was last written `age` ago.
    void stored(const std::string& name, std::chrono::hours age)
    {
        box.write("data/custom-sounds/" + name, "bytes of " + name);
        fs::last_write_time(data() / "custom-sounds" / name, fs::file_time_type::clock::now() - age);
    }

    void character(const std::string& folder, const json& custom_cues)
    {
        box.write(
            "config/players/" + folder + "/settings.json",
            json{{"version", 2}, {"plugins", {{"notifications", {{"customCues", custom_cues}}}}}}.dump());
    }

    bool present(const std::string& name) const
    {
        return fs::exists(data() / "custom-sounds" / name);
    }

    common::log::ScopedCapture capture;
    test_support::Sandbox box;
};

TEST_F(CustomSounds, the_same_sound_stored_twice_is_one_file_with_a_fresh_time)
{
    auto first = store_custom_cue(data(), "RIFF-sound", SoundFormat::Wav);
    ASSERT_TRUE(first) << first.error();
    const fs::path path = custom_cue_path(data(), *first);
    EXPECT_EQ(path.parent_path(), data() / "custom-sounds");
    EXPECT_TRUE(sf::split_at_dot(path.filename().string()));
    EXPECT_TRUE(path.filename().string().ends_with(".wav"));
    EXPECT_TRUE(test_support::has_line(
        capture,
        "INFO rozuz_ovezoz::custom_sounds: custom sounds: stored " + path.filename().string()));
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
    fs::last_write_time(path, old);

    capture.sink().clear();
    auto second = store_custom_cue(data(), "RIFF-sound", SoundFormat::Wav);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->digest, first->digest);
    EXPECT_GT(fs::last_write_time(path), old);
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(data() / "custom-sounds"), fs::directory_iterator()), 1);
}

TEST_F(CustomSounds, a_folder_at_the_target_is_no_stored_sound)
{
    auto probe = store_custom_cue(data(), "x", SoundFormat::Mp3);
    ASSERT_TRUE(probe);
    const fs::path path = custom_cue_path(data(), *probe);
    fs::remove(path);
    fs::create_directories(path / "inner");
    auto stored_again = store_custom_cue(data(), "x", SoundFormat::Mp3);
    ASSERT_FALSE(stored_again);
    EXPECT_TRUE(stored_again.error().starts_with("не удалось сохранить звук: ")) << stored_again.error();
}

TEST_F(CustomSounds, a_lock_held_elsewhere_stores_nothing)
{
    fs::create_directories(data());
    test_support::LockHolder holder(data() / "sounds.lock");
    auto stored_sound = store_custom_cue(data(), "bytes", SoundFormat::Flac);
    ASSERT_FALSE(stored_sound);
    EXPECT_EQ(
        stored_sound.error(),
        "не удалось сохранить звук: lock \"" + (data() / "sounds.lock").string() + "\": held by another copy");
    EXPECT_FALSE(fs::exists(data() / "custom-sounds"));
}

TEST_F(CustomSounds, the_sweep_deletes_old_unused_files_and_keeps_named_and_young_ones)
{
    stored(A, std::chrono::hours(25));
    stored(B, std::chrono::hours(25));
    stored(C, std::chrono::hours(23));
    stored(std::string(64, 'D') + ".mp3", std::chrono::hours(30));
    stored("stray.tmp.1.0", std::chrono::hours(30));
    stored(std::string(64, 'e') + ".mp3", std::chrono::hours(-2)); // in the future
    character("_template", {{"boss", {{"file", A}, {"name", "босс"}}}});
    character("Ab12", json::object());
    fs::create_directories(players() / "NoFile");

    sweep_custom_sounds(data(), players());
    EXPECT_TRUE(present(A));
    EXPECT_FALSE(present(B));
    EXPECT_TRUE(present(C));
    EXPECT_FALSE(present(std::string(64, 'D') + ".mp3"));
    EXPECT_FALSE(present("stray.tmp.1.0"));
    EXPECT_TRUE(present(std::string(64, 'e') + ".mp3"));
    EXPECT_TRUE(
        test_support::has_line(capture, "INFO rozuz_ovezoz::custom_sounds: custom sounds: removed 3 unused file(s)"));
}

TEST_F(CustomSounds, a_settings_file_that_is_no_json_stops_the_sweep)
{
    const std::size_t depth = 100000;
    const std::string deep =
        R"({"version":2,"plugins":{"x":)" + std::string(depth, '[') + std::string(depth, ']') + "}}";
    for (const std::string& text : {std::string("{not json"), deep})
    {
        capture.sink().clear();
        stored(B, std::chrono::hours(25));
        character("_template", json::object());
        box.write("config/players/Ab12/settings.json", text);
        sweep_custom_sounds(data(), players());
        EXPECT_TRUE(present(B)) << text.substr(0, 30);
        EXPECT_TRUE(test_support::has_line(
            capture,
            "WARN rozuz_ovezoz::custom_sounds: custom sounds: can't parse " +
                (players() / "Ab12" / "settings.json").string() + "; not sweeping"))
            << text.substr(0, 30);
    }
}

TEST_F(CustomSounds, the_sweep_deletes_only_regular_files)
{
    stored(B, std::chrono::hours(25));
    fs::create_directories(data() / "custom-sounds" / "folder");
    fs::create_symlink(data() / "custom-sounds" / B, data() / "custom-sounds" / "link");
    sweep_custom_sounds(data(), players());
    EXPECT_FALSE(present(B));
    EXPECT_TRUE(present("folder"));
    EXPECT_TRUE(fs::is_symlink(data() / "custom-sounds" / "link"));
}

} // namespace

} // namespace custom_sounds_test

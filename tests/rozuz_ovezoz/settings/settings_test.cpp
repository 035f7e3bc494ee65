/*
 * Checks how the settings documents are loaded, merged into one view and searched for single
 * values. The cases that need documents build their own Stores, a sandbox folder with a global and
 * a player store over it, so no state passes between tests. Documents get in either through a file
 * that a load then reads, or straight into memory under a lock or with activate(), which writes no
 * file. Where the character and the global document both hold a value, the two differ, so a result
 * shows which one it came from.
 */
#include "rozuz_ovezoz/settings/settings.hpp"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/debug_text.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/settings/files.hpp"
#include "rozuz_ovezoz/settings/stores.hpp"

namespace rozuz_ovezoz_settings_settings_test
{

namespace
{

namespace fs = std::filesystem;
namespace log = common::log;
namespace rs = ruzad_ived::settings;
using namespace rozuz_ovezoz::settings;
using nlohmann::json;

constexpr const char* TARGET = "rozuz_ovezoz::settings";

// Built by running the section table over an empty map, so a default added to the table reaches
// the expectations with no second list to keep in step.
SectionMap global_defaults()
{
    SectionMap plugins;
    rs::apply_section_defaults(plugins, rs::SECTION_TABLE, rs::SectionScope::Global);
    return plugins;
}

// A global section of each scope, and one the character's document replaces.
void put_global_sections(SettingsRoot& data)
{
    // The names shared with activate_with_every_scope() hold different values there: theme
    // "global" against "mine", autoBattle false against true. "hunt" is missing from the
    // character, so it shows a global section that nothing replaces.
    data.plugins["client"] = {{"theme", "global"}};
    data.plugins["battle"] = {{"autoBattle", false}};
    data.plugins["hunt"] = {{"autoHunt", false}};
}

// A character whose document holds sections of every kind: per-character,
// global, "login" and unknown ones.
void activate_with_every_scope(test_support::Stores& s)
{
    // Of these five sections the merged view takes "battle" and "mine" and drops the rest. "mine"
    // is an array, so a section need not be an object to be carried over.
    s.activate(
        "Ab12",
        {
            {"client", {{"theme", "mine"}}},
            {"login", {{"remember", true}}},
            {"no_such_section", 1},
            {"battle", {{"autoBattle", true}}},
            {"mine", json::array()},
        });
}

TEST(SettingsPaths, per_character_files_lie_in_a_folder_named_by_the_key)
{
    const fs::path players = "/cfg/players";
    EXPECT_EQ(
        player_settings_path(players, *rozuz_ovezoz::records::character_key::character_key("Ab12")),
        "/cfg/players/Ab12/settings.json");
    // load_player_settings_map() refuses "_template" as a key, so no character's settings can be
    // read from the template's folder by name.
    EXPECT_EQ(template_settings_path(players), "/cfg/players/_template/settings.json");
}

TEST(GlobalLoad, a_first_start_writes_the_global_defaults)
{
    test_support::Stores s;
    ASSERT_TRUE(load_global_settings(s.global));
    EXPECT_EQ(s.global_data().plugins, global_defaults());
    // The value is copied out, so this lock is released at the end of the statement, before
    // global_data() takes the lock on the data. Memory, the on-disk copy and the file must all
    // agree after the first write.
    auto on_disk = *rozuz_ovezoz::locks::lock_named(s.global.on_disk, ON_DISK_SLOT);
    EXPECT_EQ(on_disk, s.global_data());
    EXPECT_EQ(s.file_json("settings.json")["plugins"], json(global_defaults()));
    EXPECT_TRUE(fs::exists(s.box.path("config.lock")));
}

TEST(GlobalLoad, a_file_that_lacks_nothing_is_not_rewritten)
{
    test_support::Stores s;
    SettingsRoot full;
    full.plugins = global_defaults();
    full.plugins["battle"] = {{"autoBattle", true}}; // an older per-character section stays
    full.extra["login"] = {{"characters", json::array()}};
    ASSERT_TRUE(files::write_settings_file(s.global.path, full));
    // Rewriting the same bytes would pass a comparison of the text, so the modification time is
    // kept as well.
    const auto written = fs::last_write_time(s.global.path);
    const std::string before = s.box.read("settings.json");

    ASSERT_TRUE(load_global_settings(s.global));
    EXPECT_EQ(s.global_data(), full);
    EXPECT_EQ(s.box.read("settings.json"), before);
    EXPECT_EQ(fs::last_write_time(s.global.path), written);
}

TEST(GlobalLoad, an_unreadable_file_is_left_alone_and_the_defaults_are_used)
{
    test_support::Stores s;
    // A directory in the file's place makes the read fail whatever permissions the user running
    // the tests has.
    fs::create_directories(s.global.path);
    auto loaded = load_global_settings(s.global);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(
        loaded.error(),
        "global settings: can't read \"" + s.global.path.string() +
            "\": " + std::make_error_code(std::errc::is_a_directory).message());
    // The failed load still fills memory with the defaults, so callers can go on after reporting
    // the error.
    EXPECT_EQ(s.global_data().plugins, global_defaults());
    EXPECT_TRUE(fs::is_directory(s.global.path));
}

TEST(CharacterFiles, unsafe_keys_are_refused_before_any_path_is_built)
{
    // The last entry is a good key plus a newline: the check has to cover the whole string, not
    // just its start.
    const std::vector<std::string> unsafe = {"", "abc-1", "ab c", "Игрок", "_template", "..", "a/b", "Ab12\n"};
    for (const auto& key : unsafe)
    {
        SCOPED_TRACE(key);
        // A fresh capture for every key lets the comparison below demand exactly one record.
        log::ScopedCapture capture;
        test_support::Stores s;
        s.activate("Ab12", {{"battle", {{"autoBattle", true}}}});

        // The two readers differ in how they refuse: this one returns the error and logs nothing
        // under TARGET, while read_player_settings_file() logs one warning and returns an empty
        // root.
        auto map = load_player_settings_map(s.player, key);
        ASSERT_FALSE(map);
        EXPECT_EQ(map.error(), files::make_error_code(files::SettingsFileErrc::UnsafeKey));

        EXPECT_EQ(read_player_settings_file(s.player, key), SettingsRoot{});
        EXPECT_EQ(
            capture.sink().records_for(TARGET),
            (std::vector<log::Record>{{
                log::Level::Warn,
                TARGET,
                "read_player_settings_file: rejecting unsafe puid " + common::debug_text::quoted(key),
            }}));
        EXPECT_FALSE(fs::exists(s.box.path("players")));
    }
}

TEST(CharacterFiles, the_active_character_is_read_from_memory_and_another_from_its_file)
{
    test_support::Stores s;
    SettingsRoot other;
    other.plugins["battle"] = {{"autoBattle", false}};
    ASSERT_TRUE(files::write_settings_file(s.box.path("players/Zed9/settings.json"), other));
    s.activate("Ab12", {{"battle", {{"autoBattle", true}}}}); // not saved yet

    // Ab12 has no file at this point, so autoBattle true can come from memory alone. Zed9 holds
    // false in its file, which tells the two sources apart.
    auto active = load_player_settings_map(s.player, "Ab12");
    ASSERT_TRUE(active) << active.error().message();
    EXPECT_EQ(active->plugins.at("battle"), json({{"autoBattle", true}}));
    EXPECT_EQ(read_player_settings_file(s.player, "Zed9"), other);
    // Keys compare byte for byte.
    EXPECT_EQ(read_player_settings_file(s.player, "ab12"), SettingsRoot{});
}

TEST(CharacterFiles, an_active_character_whose_file_failed_to_read_is_read_from_its_file_again)
{
    log::ScopedCapture capture;
    test_support::Stores s;
    // The final argument marks the character's file as having failed to read. The section in
    // memory must then not be returned, so a result with autoBattle true would mean the flag was
    // ignored.
    s.activate("Ab12", {{"battle", {{"autoBattle", true}}}}, true);
    fs::create_directories(s.box.path("players/Ab12/settings.json"));

    auto map = load_player_settings_map(s.player, "Ab12");
    ASSERT_FALSE(map);
    EXPECT_EQ(map.error(), std::errc::is_a_directory);
    EXPECT_EQ(read_player_settings_file(s.player, "Ab12"), SettingsRoot{});
    EXPECT_EQ(
        capture.sink().records_for(TARGET),
        (std::vector<log::Record>{{
            log::Level::Warn,
            TARGET,
            "read_player_settings_file: reading Ab12's settings failed: " +
                std::make_error_code(std::errc::is_a_directory).message() + "; using defaults",
        }}));
}

TEST(EffectiveView, without_an_active_character_it_is_the_global_sections)
{
    test_support::Stores s;
    ASSERT_TRUE(load_global_settings(s.global));
    auto view = effective_plugin_settings(s.global, s.player);
    EXPECT_EQ(view.version, 2u);
    EXPECT_EQ(view.plugins, global_defaults());
}

TEST(EffectiveView, only_per_character_sections_of_the_character_replace_the_global_ones)
{
    test_support::Stores s;
    {
        // The block ends the lock before effective_plugin_settings() needs the same document.
        // Version 3 differs from the 2 of a fresh load, which shows that the view takes its
        // version from the global document.
        auto data = rozuz_ovezoz::locks::lock_named(s.global.data, DATA_SLOT);
        data->version = 3;
        put_global_sections(*data);
        data->extra["note"] = 1;
    }
    activate_with_every_scope(s);
    auto view = effective_plugin_settings(s.global, s.player);
    EXPECT_EQ(view.version, 3u);
    EXPECT_EQ(
        json(view.plugins),
        json({
            {"client", {{"theme", "global"}}},
            {"battle", {{"autoBattle", true}}},
            {"hunt", {{"autoHunt", false}}},
            {"mine", json::array()},
        }));
}

TEST(EffectiveView, named_sections_are_the_whole_view_cut_to_them)
{
    test_support::Stores s;
    {
        auto data = rozuz_ovezoz::locks::lock_named(s.global.data, DATA_SLOT);
        put_global_sections(*data);
    }
    // Works out the expected result the slow way: copy the wanted names that the whole view has
    // and skip the others, so a missing name leaves no null entry.
    auto cut = [&](const SectionMap& whole, std::initializer_list<std::string_view> wanted) {
        SectionMap out;
        for (const std::string_view name : wanted)
        {
            if (auto found = whole.find(name); found != whole.end())
            {
                out.insert_or_assign(found->first, found->second);
            }
        }
        return out;
    };
    auto same_as_whole = [&](std::string_view label) {
        SCOPED_TRACE(std::string(label));
        // Computed anew on each call, because the active character changes between the two calls
        // below.
        const auto whole = effective_plugin_settings(s.global, s.player).plugins;
        auto check = [&](std::initializer_list<std::string_view> wanted) {
            EXPECT_EQ(effective_sections(s.global, s.player, wanted), cut(whole, wanted));
        };
        // Mixes names that are present, names the merge drops and "doctor", which neither document
        // has. The empty list further down must give an empty map, not the whole view.
        check({"client", "battle", "hunt", "login", "mine", "no_such_section", "doctor"});
        check({"hunt"});
        check({"battle", "login"});
        check({});
    };
    same_as_whole("no active character");
    activate_with_every_scope(s);
    same_as_whole("a character with sections of every scope");
    // Spelled-out values guard against both functions being wrong in the same way, which comparing
    // them with each other would not show.
    EXPECT_EQ(
        json(effective_sections(s.global, s.player, {"battle", "hunt", "client"})),
        json({{"battle", {{"autoBattle", true}}}, {"client", {{"theme", "global"}}}, {"hunt", {{"autoHunt", false}}}}));
}

TEST(SettingLookups, copy_one_value_or_nothing)
{
    test_support::Stores s;
    EXPECT_EQ(read_player_section(s.player, "doctor"), std::nullopt);
    EXPECT_EQ(read_player_setting(s.player, "doctor", "turbo"), std::nullopt);

    // turbo is true here and false in the global document, so the player and global lookups must
    // give opposite answers.
    s.activate("Ab12", {{"doctor", {{"turbo", true}}}, {"timers", json::array({1})}});
    *rozuz_ovezoz::locks::lock_named(s.global.data, DATA_SLOT) = SettingsRoot{
        .version = 2,
        .plugins = {{"doctor", {{"turbo", false}}}},
        .extra = {},
    };
    EXPECT_EQ(read_player_section(s.player, "doctor"), json({{"turbo", true}}));
    EXPECT_EQ(read_player_section(s.player, "timers"), json::array({1}));
    EXPECT_EQ(read_player_section(s.player, "hunt"), std::nullopt);
    EXPECT_EQ(read_player_setting(s.player, "doctor", "turbo"), json(true));
    EXPECT_EQ(read_player_setting(s.player, "doctor", "absent"), std::nullopt);
    // "0" is not taken as an index into the array [1]: a setting is found by name in an object, or
    // not at all.
    EXPECT_EQ(read_player_setting(s.player, "timers", "0"), std::nullopt);
    EXPECT_EQ(read_global_setting(s.global, "doctor", "turbo"), json(false));
    // load_global_settings() was not called, so no defaults were filled in and "hunt" is really
    // absent.
    EXPECT_EQ(read_global_setting(s.global, "hunt", "autoHunt"), std::nullopt);
}

TEST(SettingLookups, a_switch_is_the_first_boolean_of_the_character_then_the_global_document)
{
    test_support::Stores s;
    s.activate("Ab12", {{"digging", {{"autoDig", "yes"}, {"pauseOnDig", false}}}});
    *rozuz_ovezoz::locks::lock_named(s.global.data, DATA_SLOT) = SettingsRoot{
        .version = 2,
        .plugins = {{"digging", {{"autoDig", true}, {"pauseOnDig", true}, {"shovels", 1}}}},
        .extra = {},
    };
    // A character's value of another type does not hide the global one.
    EXPECT_EQ(read_setting_switch(s.global, s.player, "digging", "autoDig"), true);
    // A character's false is a real answer and ends the search. Treating it like a missing value
    // would give the global true.
    EXPECT_EQ(read_setting_switch(s.global, s.player, "digging", "pauseOnDig"), false);
    // The number 1 is not converted to true. With no boolean in either document the caller gets
    // nothing and must pick its own fallback.
    EXPECT_EQ(read_setting_switch(s.global, s.player, "digging", "shovels"), std::nullopt);
    EXPECT_EQ(read_setting_switch(s.global, s.player, "digging", "absent"), std::nullopt);
}

} // namespace

} // namespace rozuz_ovezoz_settings_settings_test

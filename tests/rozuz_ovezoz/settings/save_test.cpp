/*
 * Checks the settings save against real files in a test folder: where a section goes, what reaches
 * the file and memory, and what a failure leaves behind. mutate_slice runs an edit on one section
 * and set_slice replaces the section whole; both pick the character's document or the global one
 * by the section's name. Global saves also re-read the file under a lock, which the tests provoke
 * with a deleted, spoiled or unreadable file, a second process and a held lock. Global tests
 * mostly call load_global_settings first, and character sections need an activated character.
 */
#include "rozuz_ovezoz/settings/save.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/debug_text.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/lock_holder.hpp"
#include "rozuz_ovezoz/settings/files.hpp"
#include "rozuz_ovezoz/settings/stores.hpp"

namespace save_test
{

namespace
{

namespace fs = std::filesystem;
namespace log = common::log;
namespace rs = ruzad_ived::settings;
using namespace rozuz_ovezoz::settings;
using namespace rozuz_ovezoz::settings::save;
using nlohmann::json;

constexpr const char* TARGET = "rozuz_ovezoz::settings";

// The edit of a partial change, as the slice command passes it.
SectionEdit merge(json object)
{
    // The edit owns the object and copies it at each run, so it does not depend on the caller's
    // value staying alive.
    return [object = std::move(object)](SectionMap& plugins, std::string_view section) {
        merge_section_object(plugins, section, object.get<json::object_t>());
    };
}

// Runs `work` in a forked copy of this process and answers its exit status:
// 0 when `work` answered true.
int in_another_process(const std::function<bool()>& work)
{
    // The child gets a copy of the memory, so nothing it changes there shows up here; its result
    // comes back through files and the exit status. It leaves by _exit, which skips exit handlers
    // and static destructors that belong to the parent.
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::_exit(work() ? 0 : 1);
    }
    // The start value matters if waitpid fails: -1 does not count as a normal exit, so the answer
    // is 100 and not a false success.
    int status = -1;
    ::waitpid(pid, &status, 0);
    // 100 stands for a child that did not exit by itself, for example one killed by a signal; 0
    // and 1 are the work's own answers.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(MergeSectionObject, makes_the_section_an_object_and_replaces_named_members_whole)
{
    struct Case
    {
        std::string name;
        json before; // null: absent
        json object;
        json after;
    };

    // A section that is absent or no object starts again from an empty one, so the number 5 merged
    // with {} becomes {}. The merge goes one level deep: with {"n": {"x": 5}} the old n is
    // replaced, and its y is gone.
    const std::vector<Case> cases = {
        {"absent", nullptr, {{"a", 1}}, {{"a", 1}}},
        {"an array", json::array({1, 2}), {{"a", 1}}, {{"a", 1}}},
        {"a number", 5, json::object(), json::object()},
        {"other members stay", {{"a", 1}, {"b", 2}}, {{"a", 3}}, {{"a", 3}, {"b", 2}}},
        {"nested objects are not merged", {{"n", {{"x", 1}, {"y", 2}}}}, {{"n", {{"x", 5}}}}, {{"n", {{"x", 5}}}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SectionMap plugins{{"other", 1}};
        if (!c.before.is_null())
        {
            plugins["battle"] = c.before;
        }
        merge_section_object(plugins, "battle", c.object.get<json::object_t>());
        EXPECT_EQ(plugins.at("battle"), c.after);
        // A neighbouring section must come through unchanged.
        EXPECT_EQ(plugins.at("other"), 1);
    }
}

TEST(SetSectionFlag, makes_the_section_an_object_and_sets_only_its_key)
{
    struct Case
    {
        std::string name;
        json before; // null: absent
        json after;
    };

    // The same rule as for a merge: a text is replaced by an object, but in a section that is
    // already one, members such as "bait" stay.
    const std::vector<Case> cases = {
        {"absent", nullptr, {{"autoFish", false}}},
        {"not an object", "text", {{"autoFish", false}}},
        {"other members stay", {{"autoFish", true}, {"bait", "червь"}}, {{"autoFish", false}, {"bait", "червь"}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SectionMap plugins{{"other", 1}};
        if (!c.before.is_null())
        {
            plugins["fishing"] = c.before;
        }
        set_section_flag(plugins, "fishing", "autoFish", false);
        EXPECT_EQ(plugins.at("fishing"), c.after);
        EXPECT_EQ(plugins.at("other"), 1);
    }
}

TEST(SaveRouting, each_section_goes_to_its_document)
{
    struct Case
    {
        std::string section;
        bool per_character;
        // The exact lines expected under TARGET; a known section logs none.
        std::vector<std::string> warnings;
    };

    // A section no plugin owns is still saved, to the global document, with a warning. The last
    // name contains a quote to show that the log prints it escaped.
    const std::vector<Case> cases = {
        {"login", false, {}},
        {"client", false, {}},
        {"clan_wars", false, {}},
        {"loot_prices", false, {}},
        {"battle", true, {}},
        {"notifications", true, {}},
        {"no_such\"plugin", false, {R"(set_slice: unknown plugin "no_such\"plugin"; routing to global)"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.section);
        test_support::Stores s;
        ASSERT_TRUE(load_global_settings(s.global));
        s.activate("Ab12");
        // Opened after the load and the activation, so only lines from the save itself are
        // counted.
        log::ScopedCapture capture;
        auto saved = set_slice(s.global, s.player, c.section, json({{"marker", 1}}));
        ASSERT_TRUE(saved) << saved.error();

        std::vector<std::string> warnings;
        for (const auto& record : capture.sink().records_for(TARGET))
        {
            warnings.push_back(record.text);
        }
        EXPECT_EQ(warnings, c.warnings);
        const json global_file = s.file_json("settings.json")["plugins"];
        // Activation alone writes no file, so a character's file on disk shows that the save went
        // there.
        const bool in_player_file = fs::exists(s.box.path("players/Ab12/settings.json"));
        EXPECT_EQ(in_player_file, c.per_character);
        if (c.per_character)
        {
            EXPECT_EQ(s.file_json("players/Ab12/settings.json")["plugins"][c.section], json({{"marker", 1}}));
            EXPECT_EQ(s.player_plugins()[c.section], json({{"marker", 1}}));
            // Checked on both sides: the section must be in its own document and must not turn up
            // in the other one as well.
            EXPECT_FALSE(global_file.contains(c.section));
        }
        else
        {
            EXPECT_EQ(global_file[c.section], json({{"marker", 1}}));
            EXPECT_EQ(json(s.global_data().plugins)[c.section], json({{"marker", 1}}));
            EXPECT_FALSE(s.player_plugins().contains(c.section));
        }
    }
}

TEST(SaveRouting, the_unknown_plugin_warning_names_the_form_of_the_change)
{
    test_support::Stores s;
    ASSERT_TRUE(load_global_settings(s.global));
    log::ScopedCapture capture;
    ASSERT_TRUE(mutate_slice(s.global, s.player, "mystery", merge({{"a", 1}})));
    // The warning starts with the name of the call that was used, so the same unknown section
    // reads "set_slice: ..." after a replacement and "mutate_slice: ..." after an edit.
    EXPECT_EQ(
        capture.sink().records_for(TARGET),
        (std::vector<log::Record>{
            {log::Level::Warn, TARGET, R"(mutate_slice: unknown plugin "mystery"; routing to global)"}}));
}

TEST(PlayerSave, a_partial_change_keeps_the_other_members_and_a_replacement_does_not)
{
    test_support::Stores s;
    s.activate("Ab12", {{"battle", {{"autoBattle", false}, {"reportBosses", true}}}, {"hunt", {{"autoHunt", true}}}});

    ASSERT_TRUE(mutate_slice(s.global, s.player, "battle", merge({{"autoBattle", true}})));
    const json merged = {{"autoBattle", true}, {"reportBosses", true}};
    EXPECT_EQ(s.player_plugins()["battle"], merged);
    EXPECT_EQ(s.file_json("players/Ab12/settings.json")["plugins"]["battle"], merged);
    // The file is written as a whole document, so a section the edit did not touch has to be in it
    // too.
    EXPECT_EQ(s.file_json("players/Ab12/settings.json")["plugins"]["hunt"], json({{"autoHunt", true}}));

    // The same value as in the partial change above, but set_slice does not merge: reportBosses is
    // gone afterwards.
    ASSERT_TRUE(set_slice(s.global, s.player, "battle", json({{"autoBattle", true}})));
    EXPECT_EQ(s.player_plugins()["battle"], json({{"autoBattle", true}}));
    EXPECT_EQ(s.file_json("players/Ab12/settings.json")["plugins"]["battle"], json({{"autoBattle", true}}));

    // A value that is no object replaces the section whole too.
    ASSERT_TRUE(set_slice(s.global, s.player, "battle", json::array({1})));
    EXPECT_EQ(s.file_json("players/Ab12/settings.json")["plugins"]["battle"], json::array({1}));
}

TEST(PlayerSave, without_an_active_character_nothing_changes)
{
    log::ScopedCapture capture;
    test_support::Stores s;
    int runs = 0;
    // The edit counts its runs because the save has to stop before it; an edit with side effects
    // must not run for a save that cannot happen.
    auto saved = mutate_slice(s.global, s.player, "battle", [&](SectionMap&, std::string_view) { ++runs; });
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "no active character; cannot save per-player settings");
    EXPECT_EQ(runs, 0);
    // Not even the folder for the characters' files may appear.
    EXPECT_FALSE(fs::exists(s.box.path("players")));
    EXPECT_TRUE(capture.sink().records_for(TARGET).empty());

    // A global section needs no character.
    EXPECT_TRUE(set_slice(s.global, s.player, "client", json({{"theme", "ashen"}})));
}

TEST(PlayerSave, a_file_that_failed_to_read_is_never_written_and_the_save_fails)
{
    log::ScopedCapture capture;
    test_support::Stores s;
    s.box.write("players/Ab12/settings.json", "kept as it is");
    // The last argument marks the file as unread on activation. Memory then does not reflect what
    // the file holds, and writing it out would destroy the player's real settings.
    s.activate("Ab12", {{"battle", {{"autoBattle", false}}}}, true);

    auto saved = mutate_slice(s.global, s.player, "battle", merge({{"autoBattle", true}}));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "player settings: not saving — the file couldn't be read on activation");
    // The change is not kept in memory either, unlike after a failed write: no later save of this
    // character could bring it to disk while the mark stands.
    EXPECT_EQ(s.player_plugins()["battle"], json({{"autoBattle", false}}));
    EXPECT_EQ(s.box.read("players/Ab12/settings.json"), "kept as it is");
    EXPECT_EQ(
        capture.sink().records_for(TARGET),
        (std::vector<log::Record>{
            {log::Level::Warn, TARGET, "player settings: not saving — the file couldn't be read on activation"}}));
}

TEST(PlayerSave, a_failed_write_answers_its_error_and_keeps_the_change_for_the_next_save)
{
    test_support::Stores s;
    // A plain file where the folder belongs makes creating the folder fail, whatever rights the
    // test runs with.
    s.box.write("players", "a file in the folder's place");
    s.activate("Ab12", {{"battle", {{"autoBattle", false}}}});

    auto saved = mutate_slice(s.global, s.player, "battle", merge({{"autoBattle", true}}));
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().starts_with("create dir ")) << saved.error();
    // The caller gets an error, yet the change stays in memory for the next save to write.
    EXPECT_EQ(s.player_plugins()["battle"], json({{"autoBattle", true}}));

    // Once the disk takes writes again, the next save writes both changes.
    std::filesystem::remove(s.box.path("players"));
    // Changes "hunt" alone; "battle" gets into the file because the save writes all of the
    // character's sections from memory.
    ASSERT_TRUE(mutate_slice(s.global, s.player, "hunt", merge({{"enabled", true}})));
    const json file = json::parse(s.box.read("players/Ab12/settings.json"))["plugins"];
    EXPECT_EQ(file["battle"], json({{"autoBattle", true}}));
    EXPECT_EQ(file["hunt"]["enabled"], true);
}

TEST(GlobalSave, a_change_that_would_pass_the_files_read_limit_is_refused_and_changes_nothing)
{
    test_support::Stores s;
    ASSERT_TRUE(load_global_settings(s.global));
    ASSERT_TRUE(mutate_slice(s.global, s.player, "client", merge({{"theme", "enchanted"}})));
    const auto before = s.box.read("settings.json");

    // The value alone is as long as the limit, so the JSON around it pushes the document over.
    const std::string huge(files::SETTINGS_FILE_CAP, 'x');
    auto saved = mutate_slice(s.global, s.player, "client", merge({{"theme", huge}}));
    ASSERT_FALSE(saved);
    // Prints just the first 80 characters on a failure, in case the error carries the long value.
    EXPECT_TRUE(saved.error().starts_with("settings file would exceed 5242880 bytes")) << saved.error().substr(0, 80);
    EXPECT_EQ(s.box.read("settings.json"), before);
    // A refused change must not stay in memory as one does after a failed write: the document
    // would still be too large, and later saves of other sections would be refused along with it.
    EXPECT_EQ(s.global_data().plugins.at("client").at("theme"), "enchanted");
}

TEST(GlobalSave, writes_the_whole_document_and_keeps_on_disk_equal_to_the_file)
{
    test_support::Stores s;
    ASSERT_TRUE(load_global_settings(s.global));
    ASSERT_TRUE(mutate_slice(s.global, s.player, "client", merge({{"theme", "enchanted"}})));
    EXPECT_EQ(s.global_data().plugins.at("client").at("theme"), "enchanted");
    auto on_disk = *rozuz_ovezoz::locks::lock_named(s.global.on_disk, ON_DISK_SLOT);
    auto file = files::read_settings_file(s.global.path, s.health);
    ASSERT_TRUE(file);
    EXPECT_EQ(on_disk, *file);
    // After a save, three things agree: the data in use, the on_disk snapshot and what a fresh
    // read of the file gives.
    EXPECT_EQ(on_disk, s.global_data());
}

TEST(GlobalSave, a_deleted_file_does_not_reset_the_settings_and_is_written_back)
{
    test_support::Stores s;
    ASSERT_TRUE(load_global_settings(s.global));
    ASSERT_TRUE(mutate_slice(s.global, s.player, "client", merge({{"theme", "enchanted"}})));
    fs::remove(s.global.path);

    log::ScopedCapture capture;
    // Edits another section than the one saved before, so the theme found in the new file can only
    // have come from memory.
    ASSERT_TRUE(mutate_slice(s.global, s.player, "clan_wars", merge({{"enabled", false}})));
    EXPECT_EQ(
        capture.sink().records_for(TARGET),
        (std::vector<log::Record>{{
            log::Level::Warn,
            TARGET,
            "global settings: " + common::debug_text::quoted(s.global.path.string()) +
                " is missing; writing this copy's settings back",
        }}));
    const json plugins = s.file_json("settings.json")["plugins"];
    EXPECT_EQ(plugins["client"]["theme"], "enchanted");
    EXPECT_EQ(plugins["clan_wars"]["enabled"], false);
    EXPECT_EQ(s.global_data().plugins.at("client").at("theme"), "enchanted");
}

TEST(GlobalSave, a_file_spoiled_while_running_is_kept_aside_and_this_copys_settings_written_back)
{
    test_support::Stores s;
    ASSERT_TRUE(load_global_settings(s.global));
    ASSERT_TRUE(mutate_slice(s.global, s.player, "client", merge({{"theme", "enchanted"}})));
    // JSON broken off in the middle: the file exists and can be read, but does not parse.
    s.box.write("settings.json", "{\"plugins\": ");

    log::ScopedCapture capture;
    ASSERT_TRUE(mutate_slice(s.global, s.player, "clan_wars", merge({{"enabled", false}})));
    const auto records = capture.sink().records_for(TARGET);
    ASSERT_FALSE(records.empty());
    // Looks at the last line alone, since reading the spoiled file may log lines of its own before
    // it.
    EXPECT_EQ(
        records.back().text,
        "global settings: " + common::debug_text::quoted(s.global.path.string()) +
            " could not be used; writing this copy's settings back");
    EXPECT_EQ(s.file_json("settings.json")["plugins"]["client"]["theme"], "enchanted");
    // The end of the kept file's name is not fixed, so the folder is searched by the start of the
    // name. The content has to match too: the player's broken text is preserved exactly.
    bool kept = false;
    for (const auto& entry : fs::directory_iterator(s.box.root()))
    {
        if (entry.path().filename().string().starts_with("settings.json.bad-"))
        {
            kept = s.box.read(entry.path().filename().string()) == "{\"plugins\": ";
        }
    }
    EXPECT_TRUE(kept);
}

TEST(GlobalSave, a_file_that_cannot_be_re_read_fails_the_save_and_changes_nothing)
{
    test_support::Stores s;
    ASSERT_TRUE(load_global_settings(s.global));
    const SettingsRoot before = s.global_data();
    fs::remove(s.global.path);
    // A folder in the file's place gives a read error, which is neither a missing file nor a
    // spoiled one. Those two are written back from memory; here the content is unknown, so the
    // save has to give up.
    fs::create_directories(s.global.path);

    int runs = 0;
    auto saved = mutate_slice(s.global, s.player, "client", [&](SectionMap&, std::string_view) { ++runs; });
    ASSERT_FALSE(saved);
    EXPECT_EQ(
        saved.error(),
        "global settings: can't re-read " + common::debug_text::quoted(s.global.path.string()) + ": " +
            std::make_error_code(std::errc::is_a_directory).message());
    // The re-read comes before the edit, so its failure leaves the edit unrun and memory as it
    // was.
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(s.global_data(), before);
}

TEST(GlobalSave, a_change_by_another_copy_is_kept_and_this_change_applied_to_it)
{
    test_support::Stores b;
    ASSERT_TRUE(load_global_settings(b.global));

    // Copy A: its own process and stores over the same folder.
    const int status = in_another_process([&] {
        auto sink = std::make_shared<test_support::RecordingSink>();
        rozuz_ovezoz::records::storage_health::StorageHealth health(b.box.root(), b.box.root(), sink);
        GlobalSettings global(b.box.path("settings.json"), health);
        PlayerSettings player(b.box.path("players"), health);
        return load_global_settings(global).has_value() &&
               mutate_slice(global, player, "client", merge({{"theme", "from A"}})).has_value();
    });
    ASSERT_EQ(status, 0);
    EXPECT_EQ(b.file_json("settings.json")["plugins"]["client"]["theme"], "from A");

    log::ScopedCapture capture;
    // Memory here is now behind the file. The save notices this by the file's difference from the
    // snapshot, takes over the file's version and then applies its own change, so neither copy's
    // setting is lost.
    ASSERT_TRUE(mutate_slice(b.global, b.player, "clan_wars", merge({{"enabled", false}})));
    EXPECT_EQ(
        capture.sink().records_for(TARGET),
        (std::vector<log::Record>{{
            log::Level::Info,
            TARGET,
            "global settings: another copy wrote the file — applying this change to its version",
        }}));
    const json plugins = b.file_json("settings.json")["plugins"];
    EXPECT_EQ(plugins["client"]["theme"], "from A");
    EXPECT_EQ(plugins["clan_wars"]["enabled"], false);
    // The other copy's theme reaches memory as well and not just the file; otherwise this copy
    // would go on using the old one.
    EXPECT_EQ(b.global_data().plugins.at("client").at("theme"), "from A");

    // Now in step with the file: the next save adopts nothing.
    capture.sink().clear();
    ASSERT_TRUE(mutate_slice(b.global, b.player, "client", merge({{"theme", "from B"}})));
    // The snapshot was brought up to date by the save before, so this copy's own write is not
    // mistaken for another's and nothing is logged.
    EXPECT_TRUE(capture.sink().records_for(TARGET).empty());
    EXPECT_EQ(b.file_json("settings.json")["plugins"]["clan_wars"]["enabled"], false);
}

TEST(GlobalSave, waits_about_five_seconds_for_a_lock_held_elsewhere_then_changes_nothing)
{
    test_support::Stores s;
    ASSERT_TRUE(load_global_settings(s.global));
    const SettingsRoot before = s.global_data();
    const std::string file_before = s.box.read("settings.json");
    // Holds the folder's lock until the end of the test, so the save can never get it.
    test_support::LockHolder other(s.box.path("config.lock"));

    int runs = 0;
    // A steady clock, so that a change of the system time during the wait does not disturb the
    // measurement.
    const auto started = std::chrono::steady_clock::now();
    auto saved = mutate_slice(s.global, s.player, "client", [&](SectionMap&, std::string_view) { ++runs; });
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(saved);
    EXPECT_EQ(
        saved.error(),
        "global settings: lock \"" + s.box.path("config.lock").string() + "\": held by another copy");
    // 100 ms less than five seconds, to allow for coarse timing. No upper limit is checked, as a
    // busy machine may take longer.
    EXPECT_GE(waited, std::chrono::milliseconds(4900));
    // The lock is taken before the edit runs; without it neither memory nor the file may change.
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(s.global_data(), before);
    EXPECT_EQ(s.box.read("settings.json"), file_before);
}

TEST(SaveConcurrency, saves_from_many_threads_all_land_and_the_edit_runs_once_each)
{
    test_support::Stores s;
    ASSERT_TRUE(load_global_settings(s.global));
    s.activate("Ab12");
    // Atomic because the edits run on four threads.
    std::atomic<int> runs{0};
    std::vector<std::thread> threads;
    // Threads 0 and 2 write to "battle" in the character's file, 1 and 3 to "client" in the global
    // one, so each document has two writers competing for it.
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i)
            {
                // Each save has a key of its own, such as k2_3 for the fourth save of thread 2. A
                // save that overwrote another's result would show as a missing key.
                const std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
                const std::string section = t % 2 == 0 ? "battle" : "client";
                auto saved = mutate_slice(s.global, s.player, section, [&](SectionMap& plugins, std::string_view name) {
                    ++runs;
                    merge_section_object(plugins, name, json::object_t{{key, i}});
                });
                EXPECT_TRUE(saved) << saved.error();
                (void)effective_plugin_settings(s.global, s.player);
            }
        });
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
    // 4 threads with 5 saves each. A higher count would mean that an edit was run again for the
    // same save.
    EXPECT_EQ(runs.load(), 20);
    const json battle = s.file_json("players/Ab12/settings.json")["plugins"]["battle"];
    const json client = s.file_json("settings.json")["plugins"]["client"];
    // Reads the files and not memory: all twenty keys must have reached the disk, ten in each
    // document.
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(battle["k0_" + std::to_string(i)], i);
        EXPECT_EQ(battle["k2_" + std::to_string(i)], i);
        EXPECT_EQ(client["k1_" + std::to_string(i)], i);
        EXPECT_EQ(client["k3_" + std::to_string(i)], i);
    }
}

} // namespace

} // namespace save_test

// The settings save over fake file work: the writes kept in memory, the
// re-read and the lock answered by the test; no folder and no engine.

#include <algorithm>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/recording_sink.hpp"
#include "rozuz_ovezoz/records/storage_health.hpp"
#include "rozuz_ovezoz/settings/save.hpp"

namespace save_ports_test
{

namespace
{

namespace fs = std::filesystem;
namespace rs = ruzad_ived::settings;
namespace files = rozuz_ovezoz::settings::files;
using namespace rozuz_ovezoz::settings;
using namespace rozuz_ovezoz::settings::save;
using nlohmann::json;

// Paths only: nothing here touches them.
const fs::path GLOBAL = "/nowhere/settings.json";
const fs::path PLAYERS = "/nowhere/players";

// Stands in for the file work of a save and records what the save did with it. A test sets the
// error members to choose which step fails, then looks at the texts written and at the lock
// counts.
struct FakeDisk
{
    // Text by path, changed by successful writes. The default re-read looks here as well, so a
    // test can put a text in beforehand to play another copy's write.
    std::map<fs::path, std::string> written;
    // While this is set each write fails and `written` stays as it was; a test clears it to let
    // the disk recover.
    std::optional<std::string> write_error;
    // The writer refuses the document itself rather than failing on the disk.
    bool write_refused = false;
    std::optional<std::string> lock_error;
    // What the re-read of the global document finds; the file as last written by default.
    std::optional<files::SettingsFile> found;
    // Goes up when a lock is given and down when the last owner of its token is gone, so 0 after a
    // save means that nothing kept the lock.
    int locks_held = 0;
    int most_locks_held = 0;
    // One entry for each attempted write, the failed ones too: how many locks were held at that
    // moment.
    std::vector<int> locks_at_write;

    // The three functions point back to this object, and so does the lock's token, so the disk has
    // to outlive both.
    SaveFiles ports()
    {
        return SaveFiles{
            .write =
                [this](const fs::path& path, const SettingsRoot& root) -> std::expected<std::string, WriteFailure> {
                locks_at_write.push_back(locks_held);
                if (write_error)
                {
                    // The refused mark travels with the text because the save treats the two
                    // failures differently: a failed disk keeps the change in memory, a refused
                    // document does not.
                    return std::unexpected(WriteFailure{.text = *write_error, .refused = write_refused});
                }
                // Answers the very text it stored, so the save and the test see the same bytes.
                return written[path] = rs::settings_to_text(root);
            },
            .read = [this](const fs::path& path, rozuz_ovezoz::records::storage_health::StorageHealth&)
                -> std::expected<files::SettingsFile, std::error_code> {
                // A document set by the test wins over `written` at each read, even after a later
                // write to the same path.
                if (found)
                {
                    return *found;
                }
                const auto it = written.find(path);
                if (it == written.end())
                {
                    // An absent file is a state of its own and not an error; an error would make
                    // the save fail instead.
                    return files::SettingsFile{.root = {}, .state = files::FileState::Missing};
                }
                return files::SettingsFile{
                    .root = rs::parse_settings_text(it->second),
                    .state = files::FileState::Read};
            },
            .lock = [this](const fs::path& folder) -> std::expected<std::shared_ptr<void>, std::string> {
                // The lock belongs to the folder of the global document, here "/nowhere", not to
                // the document itself.
                EXPECT_EQ(folder, GLOBAL.parent_path());
                if (lock_error)
                {
                    // Leaves before the count goes up: a refused lock has no token that could
                    // lower it again.
                    return std::unexpected(*lock_error);
                }
                locks_held += 1;
                most_locks_held = std::max(most_locks_held, locks_held);
                // A shared_ptr with a null pointer still runs its deleter when the last owner
                // goes, which is all the token is for. It tests as false, however, so success has
                // to be read from the std::expected around it.
                return std::shared_ptr<void>(nullptr, [this](void*) { locks_held -= 1; });
            },
        };
    }

    // Throws std::out_of_range when nothing was written to the path, which ends the test as a
    // failure.
    json file(const fs::path& path) const
    {
        return json::parse(written.at(path));
    }
};

// The order of the members matters: health is built from the sink, and both stores are built from
// health.
struct Stores
{
    std::shared_ptr<test_support::RecordingSink> sink = std::make_shared<test_support::RecordingSink>();
    rozuz_ovezoz::records::storage_health::StorageHealth health{"/nowhere", "/nowhere", sink};
    GlobalSettings global{GLOBAL, health};
    PlayerSettings player{PLAYERS, health};

    // Makes a character active by filling the store directly, with no file read. The key has to
    // pass character_key, since its checked form gives both the id and the path. With read_failed
    // set, the character counts as one whose file could not be read.
    fs::path activate(const std::string& key, const json& plugins, bool read_failed = false)
    {
        auto checked = rozuz_ovezoz::records::character_key::character_key(key);
        EXPECT_TRUE(checked) << key;
        SettingsRoot root;
        root.plugins = plugins.get<SectionMap>();
        const fs::path path = player_settings_path(PLAYERS, *checked);
        *lock_player_settings(player) =
            ActivePlayer{.puid = *checked, .path = path, .root = std::move(root), .read_failed = read_failed};
        return path;
    }

    // Null without a character, but an object for a character with no sections, so the two states
    // compare as different.
    json player_plugins()
    {
        auto inner = lock_player_settings(player);
        return inner->has_value() ? json((*inner)->root.plugins) : json();
    }

    json global_plugins()
    {
        return json(rozuz_ovezoz::locks::lock_named(global.data, DATA_SLOT)->plugins);
    }
};

// The edit owns its object and copies it at each run, so it may be kept and run again after the
// caller's object is gone.
SectionEdit merge(json object)
{
    return [object = std::move(object)](SectionMap& plugins, std::string_view section) {
        merge_section_object(plugins, section, object.get<json::object_t>());
    };
}

TEST(SavePorts, a_character_section_is_written_to_the_characters_file_then_kept)
{
    FakeDisk disk;
    Stores s;
    const fs::path path = s.activate("Ab12", {{"battle", {{"autoBattle", false}, {"reportBosses", true}}}});
    ASSERT_TRUE(mutate_slice(disk.ports(), s.global, s.player, "battle", merge({{"autoBattle", true}})));
    // One file and no more: a save of a character's section leaves the global document alone.
    ASSERT_EQ(disk.written.size(), 1u);
    const json merged = {{"autoBattle", true}, {"reportBosses", true}};
    EXPECT_EQ(disk.file(path)["plugins"]["battle"], merged);
    EXPECT_EQ(s.player_plugins()["battle"], merged);
    EXPECT_EQ(disk.locks_at_write, (std::vector<int>{0})) << "a character's save takes no cross-copy lock";
}

TEST(SavePorts, a_global_section_is_written_under_the_lock_then_kept)
{
    FakeDisk disk;
    Stores s;
    // No character is active here; a global section does not need one.
    ASSERT_TRUE(set_slice(disk.ports(), s.global, s.player, "client", json({{"theme", "ashen"}})));
    ASSERT_EQ(disk.written.size(), 1u);
    EXPECT_EQ(disk.file(GLOBAL)["plugins"]["client"], json({{"theme", "ashen"}}));
    EXPECT_EQ(s.global_plugins()["client"], json({{"theme", "ashen"}}));
    EXPECT_EQ(disk.locks_at_write, (std::vector<int>{1}));
    EXPECT_EQ(disk.locks_held, 0) << "the lock goes with the save";
    const auto on_disk = *rozuz_ovezoz::locks::lock_named(s.global.on_disk, ON_DISK_SLOT);
    // The on_disk snapshot has to match what the written text parses to, since a later save
    // compares the file with it to notice another copy's write.
    EXPECT_EQ(on_disk, rs::parse_settings_text(disk.written.at(GLOBAL)));
}

TEST(SavePorts, another_copys_version_takes_the_change)
{
    FakeDisk disk;
    Stores s;
    SettingsRoot theirs;
    theirs.plugins["login"] = json({{"remember", true}});
    // The file holds a "login" section that this copy's memory has never seen. Writing memory out
    // as it is would lose it, so the save has to adopt this version first and then apply the
    // "client" change.
    disk.found = files::SettingsFile{.root = theirs, .state = files::FileState::Read};
    ASSERT_TRUE(mutate_slice(disk.ports(), s.global, s.player, "client", merge({{"theme", "ashen"}})));
    const json file = disk.file(GLOBAL);
    EXPECT_EQ(file["plugins"]["login"], json({{"remember", true}}));
    EXPECT_EQ(file["plugins"]["client"]["theme"], "ashen");
}

TEST(SavePorts, a_failed_save_answers_its_error_and_memory_keeps_only_a_change_the_disk_failed)
{
    struct Case
    {
        const char* name;
        const char* section;
        std::optional<std::string> write_error;
        std::optional<std::string> lock_error;
        bool read_failed;
        bool active;
        // The whole text the caller gets. A write error is passed on unchanged, while a lock error
        // gets "global settings: " in front.
        std::string error;
        // A failed write keeps the change for the next save; a refused
        // document, a refused lock or a refused file changes nothing.
        bool kept = false;
        bool refused = false;
    };

    const Case cases[] = {
        {"a failed character write",
         "battle",
         "rename x: No space left on device",
         {},
         false,
         true,
         "rename x: No space left on device",
         true},
        {"a failed global write",
         "client",
         "rename y: Permission denied",
         {},
         false,
         true,
         "rename y: Permission denied",
         true},
        {"a refused character document",
         "battle",
         "settings file would exceed 5242880 bytes (5242881 bytes); not saved",
         {},
         false,
         true,
         "settings file would exceed 5242880 bytes (5242881 bytes); not saved",
         false,
         true},
        {"a refused global document",
         "client",
         "serialize settings: bad",
         {},
         false,
         true,
         "serialize settings: bad",
         false,
         true},
        {"the lock held elsewhere",
         "client",
         {},
         "lock /nowhere/config.lock: held by another copy",
         false,
         true,
         "global settings: lock /nowhere/config.lock: held by another copy"},
        {"an unread character file", "battle", {}, {}, true, true, std::string(NOT_SAVING_UNREAD)},
        {"no character", "battle", {}, {}, false, false, std::string(NO_ACTIVE_CHARACTER)},
    };
    for (const Case& c : cases)
    {
        FakeDisk disk;
        disk.write_error = c.write_error;
        disk.write_refused = c.refused;
        disk.lock_error = c.lock_error;
        Stores s;
        if (c.active)
        {
            s.activate("Ab12", {{"battle", {{"autoBattle", false}}}}, c.read_failed);
        }
        // Taken after the activation, so a later difference comes from the save. Without a
        // character this is null and has to stay null.
        const json player_before = s.player_plugins();
        const json global_before = s.global_plugins();
        auto saved = mutate_slice(disk.ports(), s.global, s.player, c.section, merge({{"autoBattle", true}}));
        ASSERT_FALSE(saved) << c.name;
        EXPECT_EQ(saved.error(), c.error) << c.name;
        EXPECT_TRUE(disk.written.empty()) << c.name;
        // "client" is the one global section in the table; the other cases use "battle".
        const bool global = std::string_view(c.section) == "client";
        if (c.kept)
        {
            const json now = global ? s.global_plugins() : s.player_plugins();
            EXPECT_EQ(now[c.section]["autoBattle"], true) << c.name;
            // The document that was not being saved must be untouched, also when the change is
            // kept in the other one.
            EXPECT_EQ(global ? s.player_plugins() : s.global_plugins(), global ? player_before : global_before)
                << c.name;
        }
        else
        {
            EXPECT_EQ(s.player_plugins(), player_before) << c.name;
            EXPECT_EQ(s.global_plugins(), global_before) << c.name;
        }
        // The lock must be given back on the failing ways out too, or the next save would find it
        // held.
        EXPECT_EQ(disk.locks_held, 0) << c.name;
    }
}

TEST(SavePorts, a_change_after_another_copys_write_survives_a_failed_write_and_the_next_save)
{
    FakeDisk disk;
    Stores s;
    SettingsRoot theirs;
    theirs.plugins["login"] = json({{"remember", true}});
    // Put in directly, as if another copy had written the file; this copy's memory and snapshot
    // know nothing of it yet.
    disk.written[GLOBAL] = rs::settings_to_text(theirs);
    disk.write_error = "rename y: Permission denied";
    // Gives an edit that sets one switch. It holds the key as a view, which is fine for the
    // literals used below.
    auto flag = [](std::string_view key) {
        return [key](SectionMap& plugins, std::string_view section) {
            set_section_flag(plugins, section, key, true);
        };
    };
    const auto failed = mutate_slice(disk.ports(), s.global, s.player, "client", flag("a"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "rename y: Permission denied");
    // The failed save had already taken over the other copy's version, so memory holds both that
    // copy's "login" and this copy's own "a".
    EXPECT_EQ(s.global_plugins()["client"]["a"], true);
    EXPECT_EQ(s.global_plugins()["login"], json({{"remember", true}}));
    const auto on_disk = *rozuz_ovezoz::locks::lock_named(s.global.on_disk, ON_DISK_SLOT);
    EXPECT_EQ(on_disk, theirs) << "the snapshot is the version memory took";

    // The file still holds the other copy's version: the next save builds on memory.
    disk.write_error.reset();
    // If the snapshot were still the older one, this save would take the file for a new foreign
    // change, start from it and lose "a", which is in memory alone. With the snapshot equal to the
    // file, it keeps "a" and adds "b".
    ASSERT_TRUE(mutate_slice(disk.ports(), s.global, s.player, "client", flag("b")));
    const json file = disk.file(GLOBAL)["plugins"];
    EXPECT_EQ(file["client"]["a"], true);
    EXPECT_EQ(file["client"]["b"], true);
    EXPECT_EQ(file["login"], json({{"remember", true}}));
}

} // namespace

} // namespace save_ports_test

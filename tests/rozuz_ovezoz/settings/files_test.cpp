/*
 * Checks how the settings document is written to disk and read back, and how the lock file beside
 * it is taken. write_settings_file makes the folders it needs and returns the text it wrote;
 * read_settings_file_state returns the document with a state, and read_settings_file the document
 * alone. Content that cannot be used still counts as a successful read of the empty document: a
 * copy is put aside, and the failure goes to the log and to the health record of the stores. An
 * error from the system is handed back to the caller instead. Each test works in a sandbox folder
 * of its own.
 */
#include "rozuz_ovezoz/settings/files.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/settings/stores.hpp"

namespace files_test
{

namespace
{

namespace fs = std::filesystem;
namespace log = common::log;
using namespace rozuz_ovezoz::settings::files;
using rozuz_ovezoz::records::storage_health::StorageFailure;
using rozuz_ovezoz::records::storage_health::StorageOp;
using rozuz_ovezoz::records::storage_health::StoreKind;
using rozuz_ovezoz::settings::SettingsRoot;

constexpr const char* TARGET = "rozuz_ovezoz::settings";

// Finds the copies beside a settings file by prefix, such as settings.json.bad-, since the rest of
// the name is not known here. It does not descend, so a player's folder has to be passed itself.
// The iteration order is unspecified, so callers use the count or a sole entry.
std::vector<fs::path> kept_aside(const fs::path& folder, const std::string& name)
{
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(folder))
    {
        if (entry.path().filename().string().starts_with(name + ".bad-"))
        {
            out.push_back(entry.path());
        }
    }
    return out;
}

unsigned mode_of(const fs::path& path)
{
    struct stat st
    {};

    // An EXPECT, because ASSERT returns without a value, which a non-void function cannot do.
    // After a failed stat the zeroed st gives mode 0, so the caller's comparison with 0600 fails
    // too.
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

// A settings file of exactly `size` bytes holding one padded section.
std::string document_of_size(std::size_t size)
{
    // The head is 41 bytes and the tail 4, so the padding is size - 45: at the cap of 5242880 that
    // is 5242835 letters. A size below 45 would wrap the unsigned subtraction.
    const std::string head = R"({"version":2,"plugins":{"battle":{"pad":")";
    const std::string tail = R"("}}})";
    return head + std::string(size - head.size() - tail.size(), 'a') + tail;
}

TEST(SettingsFileWrite, the_empty_document_has_its_exact_form_without_a_final_newline)
{
    test_support::Stores s;
    auto text = write_settings_file(s.box.path("settings.json"), SettingsRoot{});
    ASSERT_TRUE(text) << text.error().text;
    const std::string expected = "{\n  \"version\": 2,\n  \"plugins\": {}\n}";
    EXPECT_EQ(*text, expected);
    EXPECT_EQ(s.box.read("settings.json"), expected);
}

TEST(SettingsFileWrite, other_root_members_follow_plugins_in_key_order_and_text_stays_utf8)
{
    test_support::Stores s;
    SettingsRoot root;
    root.version = 7;
    root.plugins["client"] = {{"theme", "ashen"}, {"endpoint", "Ночь"}};
    // zeta goes in before alpha, and theme before endpoint, yet the text has both pairs sorted.
    // Version 7 is written as given, not reset to 2.
    root.extra["zeta"] = 1;
    root.extra["alpha"] = {{"b", true}, {"a", nullptr}};
    auto text = write_settings_file(s.box.path("players/Ab12/settings.json"), root);
    ASSERT_TRUE(text) << text.error().text;
    EXPECT_EQ(
        *text,
        "{\n  \"version\": 7,\n  \"plugins\": {\n    \"client\": {\n      \"endpoint\": \"Ночь\",\n"
        "      \"theme\": \"ashen\"\n    }\n  },\n  \"alpha\": {\n    \"a\": null,\n    \"b\": true\n  },\n"
        "  \"zeta\": 1\n}");
    // The folder was made; the new file is the owner's alone.
    EXPECT_EQ(s.box.read("players/Ab12/settings.json"), *text);
    EXPECT_EQ(mode_of(s.box.path("players/Ab12/settings.json")), 0600u);
    // And it reads back as it was written.
    auto back = read_settings_file(s.box.path("players/Ab12/settings.json"), s.health);
    ASSERT_TRUE(back) << back.error().message();
    // Root members other than version and plugins survive the round trip through extra.
    EXPECT_EQ(*back, root);
}

TEST(SettingsFileWrite, a_failed_write_names_its_step_and_leaves_nothing_behind)
{
    test_support::Stores s;
    s.box.write("players", "a file where the folder should be");
    auto text = write_settings_file(s.box.path("players/Ab12/settings.json"), SettingsRoot{});
    ASSERT_FALSE(text);
    EXPECT_TRUE(text.error().text.starts_with("create dir ")) << text.error().text;
    // The error code travels beside the text, so a caller can test for the cause without parsing
    // the message.
    EXPECT_EQ(text.error().error, std::errc::not_a_directory) << text.error().error.message();
    EXPECT_EQ(s.box.read("players"), "a file where the folder should be");
}

TEST(SettingsFileRead, a_missing_file_is_the_empty_document_without_a_word)
{
    log::ScopedCapture capture;
    test_support::Stores s;
    auto file = read_settings_file_state(s.box.path("settings.json"), s.health);
    ASSERT_TRUE(file) << file.error().message();
    EXPECT_EQ(file->state, FileState::Missing);
    EXPECT_EQ(file->root, SettingsRoot{});
    EXPECT_EQ(file->root.version, 2u);
    // A missing file is a normal state: it leaves no log record and no entry in the health record,
    // unlike the unusable files further down.
    EXPECT_TRUE(capture.sink().records().empty());
    EXPECT_EQ(rozuz_ovezoz::records::storage_health::storage_failure(s.health), std::nullopt);
}

TEST(SettingsFileRead, bytes_that_are_not_utf8_become_replacement_characters)
{
    test_support::Stores s;
    // The literal is broken before the b because a hex escape takes every hex digit that follows,
    // so \xfeb would be read as one escape. Each of the two bad bytes becomes one U+FFFD.
    s.box.write(
        "settings.json",
        "{\"plugins\":{\"client\":{\"theme\":\"a\xff\xfe"
        "b\"}}}");
    auto root = read_settings_file(s.box.path("settings.json"), s.health);
    ASSERT_TRUE(root) << root.error().message();
    EXPECT_EQ(
        root->plugins.at("client").at("theme"),
        "a\uFFFD\uFFFD"
        "b");
}

TEST(SettingsFileRead, another_failure_is_the_systems_error)
{
    test_support::Stores s;
    // A directory at the file's path makes the read fail in the system; that must not pass for a
    // missing file and yield the empty document.
    fs::create_directories(s.box.path("settings.json"));
    auto root = read_settings_file(s.box.path("settings.json"), s.health);
    ASSERT_FALSE(root);
    EXPECT_EQ(root.error(), std::errc::is_a_directory);
}

TEST(SettingsFileRead, a_file_of_exactly_the_cap_is_read)
{
    log::ScopedCapture capture;
    test_support::Stores s;
    const std::string text = document_of_size(SETTINGS_FILE_CAP);
    ASSERT_EQ(text.size(), 5242880u);
    s.box.write("settings.json", text);
    auto file = read_settings_file_state(s.box.path("settings.json"), s.health);
    ASSERT_TRUE(file) << file.error().message();
    EXPECT_EQ(file->state, FileState::Read);
    // get_ref reaches the length without copying the string of about 5 MB; 45 is the text around
    // the padding in document_of_size.
    EXPECT_EQ(file->root.plugins.at("battle").at("pad").get_ref<const std::string&>().size(), text.size() - 45);
    EXPECT_TRUE(capture.sink().records_for(TARGET).empty());
    EXPECT_TRUE(kept_aside(s.box.root(), "settings.json").empty());
}

TEST(SettingsFileRead, a_file_one_byte_over_the_cap_is_kept_aside_once_and_reported)
{
    log::ScopedCapture capture;
    test_support::Stores s;
    const std::string text = document_of_size(SETTINGS_FILE_CAP + 1);
    s.box.write("settings.json", text);
    const fs::path path = s.box.path("settings.json");

    // One byte past the cap is still not an error: the call succeeds with the empty document, and
    // only the state tells it from a missing file.
    auto file = read_settings_file_state(path, s.health);
    ASSERT_TRUE(file) << file.error().message();
    EXPECT_EQ(file->state, FileState::KeptAside);
    EXPECT_EQ(file->root, SettingsRoot{});

    auto copies = kept_aside(s.box.root(), "settings.json");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(s.box.read(copies[0].filename().string()), text);
    EXPECT_EQ(mode_of(copies[0]), 0600u);
    EXPECT_EQ(s.box.read("settings.json"), text); // the file itself is left as it was
    EXPECT_EQ(
        capture.sink().records_for(TARGET),
        (std::vector<log::Record>{
            {log::Level::Warn, TARGET, "settings file at " + path.string() + " exceeds 5242880 bytes; using defaults"},
            {log::Level::Warn, TARGET, "settings file at " + path.string() + " kept aside as " + copies[0].string()},
        }));
    // The health record holds the path relative to the sandbox root, while the log lines above
    // hold it in full.
    const StorageFailure expected{
        .area = StoreKind::Settings,
        .op = StorageOp::Read,
        .path = "settings.json",
        .error = make_error_code(SettingsFileErrc::TooLarge).message(),
    };
    EXPECT_EQ(rozuz_ovezoz::records::storage_health::storage_failure(s.health), expected);

    // Read again: the same content is not copied a second time.
    ASSERT_TRUE(read_settings_file(path, s.health));
    EXPECT_EQ(kept_aside(s.box.root(), "settings.json").size(), 1u);
}

TEST(SettingsFileRead, text_without_a_document_is_kept_aside_once_per_content)
{
    struct Case
    {
        std::string name;
        std::string first;
        std::string second;
    };

    const std::vector<Case> cases = {
        {"not JSON", "{\"plugins\": {", "{\"plugins\": {{"},
        {"root not an object", "[1, 2]", "\"text\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        log::ScopedCapture capture;
        test_support::Stores s;
        s.box.write("players/Ab12/settings.json", c.first);
        const fs::path path = s.box.path("players/Ab12/settings.json");
        // The second read meets the same bad content and must not add a copy, though it answers
        // KeptAside again.
        for (int read = 0; read < 2; ++read)
        {
            auto file = read_settings_file_state(path, s.health);
            ASSERT_TRUE(file) << file.error().message();
            EXPECT_EQ(file->state, FileState::KeptAside);
            EXPECT_EQ(file->root, SettingsRoot{});
        }
        EXPECT_EQ(kept_aside(s.box.path("players/Ab12"), "settings.json").size(), 1u);
        // The parser said why; nothing of the text went into the log.
        EXPECT_FALSE(capture.sink().records_for("ruzad_ived::settings").empty());
        for (const auto& line : capture.sink().lines())
        {
            EXPECT_EQ(line.find("plugins\": {"), std::string::npos) << line;
        }
        auto failure = rozuz_ovezoz::records::storage_health::storage_failure(s.health);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->path, "players/Ab12/settings.json");
        EXPECT_EQ(failure->error, make_error_code(SettingsFileErrc::NotADocument).message());

        // A different bad content gets a copy of its own.
        s.box.write("players/Ab12/settings.json", c.second);
        ASSERT_TRUE(read_settings_file(path, s.health));
        // One copy for each content: the first stays when the second is added.
        EXPECT_EQ(kept_aside(s.box.path("players/Ab12"), "settings.json").size(), 2u);
    }
}

TEST(ConfigLock, is_taken_in_the_folder_of_the_global_file_and_released_when_dropped)
{
    test_support::Stores s;
    {
        // Held only until the inner block ends, so that the attempt after it meets a released
        // lock.
        auto lock = lock_config_file(s.box.root());
        ASSERT_TRUE(lock) << lock.error();
        EXPECT_TRUE(fs::is_regular_file(s.box.path("config.lock")));
    }
    EXPECT_TRUE(lock_config_file(s.box.root()));
    // config.lock stays on disk after the release, so its mere presence does not mean that the
    // lock is held.
    EXPECT_TRUE(fs::exists(s.box.path("config.lock")));
}

} // namespace

} // namespace files_test

// The desktop's file dialogs as the front end calls them, and the file
// commands that take only what the user chose there.
#include "app/commands/picked_files.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/commands/dispatch_fixture.hpp"
#include "app/events/notifier.hpp"
#include "app/sound/sound.hpp"
#include "platform/desktop/fake.hpp"
#include "support/sandbox.hpp"

namespace picked_files_test
{

namespace
{

namespace pf = keldmark_lib::commands::picked_files;
namespace managed = keldmark_lib::commands::managed;
namespace fs = std::filesystem;
using platform::desktop::FileDialogMode;

// Drives the file dialogs and the commands that accept only paths chosen there, with a fake
// desktop and with the loopback browser host. This fixture adds a second dispatcher, `windowed`,
// over the base fixture's engine; its dialogs go to `desktop`, where choose() plays the user. The
// base fixture's call() still reaches a dispatcher with no dialogs, which the refusal tests use.
// BrowserDialogs does the same with files passed in and out as Base64 and kept in a private run
// folder. In both, a path has to come from a dialog before a reading or importing command takes
// it.
class PickedFileCommands : public dispatch_fixture::EngineFixture
{
protected:
    // The base set-up runs first because the new dispatcher is built from its `engine` and `box`.
    void SetUp() override
    {
        EngineFixture::SetUp();
        windowed = std::make_unique<dispatch_fixture::dispatcher::Dispatcher>(managed::ManagedState{
            .engine = engine,
            .vault = nullptr,
            .app = {
                .data_folder = box.path("config"),
                .build_tray = {},
                .stamp_window_identity = {},
                .choose_file =
                    [this](platform::desktop::FileDialog dialog, platform::desktop::FileChosen chosen) {
                        // Captures `this`, so the dispatcher must not outlive the fixture; the
                        // member order below sees to that.
                        desktop.choose_file(std::move(dialog), std::move(chosen));
                    },
            }});
    }

    // Opens the dialog, lets the user answer `path` (none: closes it), and
    // returns the dialog's answer.
    std::string choose(std::optional<fs::path> path, nlohmann::json args = {{"options", nlohmann::json::object()}})
    {
        auto answers = std::make_shared<dispatch_fixture::Answers>();
        auto reply = dispatch_fixture::reply_into(answers);
        // The command is accepted here but stays unanswered: the reply is kept until the fake
        // desktop delivers the user's choice.
        EXPECT_TRUE(windowed->invoke_handler(std::string(pf::DIALOG_OPEN_COMMAND), std::move(args), reply));
        EXPECT_EQ(answers->count(), 0u) << "the dialog answers only once the user has";
        desktop.answer_file(std::move(path));
        // Exactly one answer must arrive; a second reply to the same call would fail here as well
        // as a missing one.
        EXPECT_EQ(answers->count(), 1u);
        return answers->got.empty() ? "no answer" : dispatch_fixture::text_of(answers->got.front());
    }

    std::string windowed_call(const std::string& name, nlohmann::json args)
    {
        return dispatch_fixture::call(*windowed, name, std::move(args));
    }

    // Declared before `windowed` so that it is destroyed after it: the dispatcher's callback uses
    // this object.
    platform::desktop::fake::FakeDesktop desktop;
    std::unique_ptr<dispatch_fixture::dispatcher::Dispatcher> windowed;
};

TEST_F(PickedFileCommands, a_chosen_file_is_read_and_no_other_path_is)
{
    // Both files exist, so a refusal of the second can't be put down to a missing file.
    box.write("picked/night.toml", "accent = \"#abc\"\n");
    box.write("other/secret.txt", "not chosen");
    const auto chosen = box.path("picked/night.toml").string();
    EXPECT_EQ(
        choose(
            box.path("picked/night.toml"),
            {{"options",
              {{"multiple", false},
               {"directory", false},
               {"filters", {{{"name", "Тема Keldmark"}, {"extensions", {"toml"}}}}}}}}),
        "ok: " + nlohmann::json(chosen).dump());
    // The dialog has been answered and taken off the list, so none is left waiting.
    ASSERT_TRUE(desktop.file_dialogs.empty());
    // The file's text comes back as a JSON string, hence the escaped quotes and newline.
    EXPECT_EQ(windowed_call("read_picked_file", {{"path", chosen}}), "ok: \"accent = \\\"#abc\\\"\\n\"");
    EXPECT_EQ(
        windowed_call("read_picked_file", {{"path", box.path("other/secret.txt").string()}}),
        "error: " + std::string(pf::NOT_CHOSEN_TEXT));
    // The same file spelt another way is another path.
    EXPECT_EQ(
        windowed_call("read_picked_file", {{"path", box.path("picked/../picked/night.toml").string()}}),
        "error: " + std::string(pf::NOT_CHOSEN_TEXT));
    // rfind(text, 0) looks at position 0 alone, so a result of 0 means "starts with". A missing
    // argument is reported before the question of what was chosen.
    EXPECT_EQ(windowed_call("read_picked_file", {}).rfind("error: invalid args `path`", 0), 0u);
}

TEST_F(PickedFileCommands, a_closed_dialog_answers_null_and_a_host_without_one_refuses)
{
    // Closing the dialog is an ordinary answer, not an error, so the front end has to handle null.
    EXPECT_EQ(choose(std::nullopt), "ok: null");
    // Goes through call(), whose dispatcher was given no dialog, instead of `windowed`.
    EXPECT_EQ(call(std::string(pf::DIALOG_OPEN_COMMAND), {}), "error: " + std::string(pf::NO_DIALOG_TEXT));
    EXPECT_EQ(call(std::string(pf::DIALOG_SAVE_COMMAND), {}), "error: " + std::string(pf::NO_DIALOG_TEXT));
    EXPECT_TRUE(desktop.file_dialogs.empty());
}

TEST_F(PickedFileCommands, a_picked_text_is_at_most_eight_mib_of_utf8)
{
    // The limit is inclusive: a file of exactly PICKED_TEXT_LIMIT bytes is read and one byte more
    // is refused.
    box.write("picked/exact.txt", std::string(pf::PICKED_TEXT_LIMIT, 'a'));
    box.write("picked/over.txt", std::string(pf::PICKED_TEXT_LIMIT + 1, 'a'));
    // Not valid UTF-8: \xCF opens a two-byte sequence and \xF0 can't continue it.
    box.write("picked/cp1251.txt", "\xCF\xF0\xE8\xE2\xE5\xF2");
    fs::create_directories(box.path("picked/folder"));
    const std::pair<std::string, std::string> cases[] = {
        {"picked/over.txt", "error: файл слишком большой (больше 8 МБ)"},
        {"picked/cp1251.txt", "error: " + std::string(pf::NOT_UTF8_TEXT)},
        {"picked/folder", "error: выбран не файл"},
    };
    for (const auto& [path, answer] : cases)
    {
        // Each path is chosen first; otherwise the answer would be the refusal for an unchosen
        // path and the later checks would not be reached. The folder gets through the dialog too
        // and is refused only on reading.
        ASSERT_EQ(choose(box.path(path)).rfind("ok: ", 0), 0u);
        EXPECT_EQ(windowed_call("read_picked_file", {{"path", box.path(path).string()}}), answer) << path;
    }
    ASSERT_EQ(choose(box.path("picked/exact.txt")).rfind("ok: ", 0), 0u);
    const auto exact = windowed_call("read_picked_file", {{"path", box.path("picked/exact.txt").string()}});
    // The letter `a` needs no JSON escape, so the answer is the six characters of `ok: ""` plus
    // one for each byte of the file.
    EXPECT_EQ(exact.size(), std::string("ok: \"\"").size() + pf::PICKED_TEXT_LIMIT);
}

TEST_F(PickedFileCommands, a_chosen_sound_is_imported_and_an_unchosen_one_refused)
{
    // A built-in clip gives the import real audio to accept, so the first refusal below can't come
    // from bad sound data.
    const auto clip = keldmark_lib::sound::builtin_clip(keldmark_lib::events::notifier::CueKind::Boss);
    ASSERT_TRUE(clip);
    box.write("picked/Гром.mp3", std::string(*clip));
    box.write("elsewhere/Гром.mp3", std::string(*clip));
    // Same name and same bytes as the chosen file: the folder alone makes the difference.
    EXPECT_EQ(
        windowed_call("import_custom_cue", {{"path", box.path("elsewhere/Гром.mp3").string()}}),
        "error: " + std::string(pf::NOT_CHOSEN_TEXT));
    ASSERT_EQ(choose(box.path("picked/Гром.mp3")).rfind("ok: ", 0), 0u);
    const auto answer = windowed_call("import_custom_cue", {{"path", box.path("picked/Гром.mp3").string()}});
    ASSERT_EQ(answer.rfind("ok: ", 0), 0u) << answer;
    // Skips the four characters of "ok: " to reach the JSON.
    const auto record = nlohmann::json::parse(answer.substr(4));
    EXPECT_EQ(record["name"], "Гром.mp3");
    // `name` is what the user sees, while `file` is the stored copy's name inside the
    // custom-sounds folder.
    EXPECT_TRUE(fs::is_regular_file(box.path("data/custom-sounds") / record["file"].get<std::string>()));
    EXPECT_TRUE(fs::exists(box.path("picked/Гром.mp3"))) << "the user's own file stays";
}

TEST(FileDialogOptions, read_one_file_with_the_first_filter_and_refuse_the_rest)
{
    // Wraps the options the way the front end sends them, under the key `options`.
    const auto read = [](FileDialogMode mode, nlohmann::json options) {
        return pf::read_dialog_options(mode, {{"options", std::move(options)}});
    };
    const auto sound = read(
        FileDialogMode::Open,
        {{"filters",
          {{{"name", "Звук"}, {"extensions", {"mp3", "wav", "ogg", "flac"}}},
           {{"name", "Все"}, {"extensions", {"txt"}}}}}});
    ASSERT_TRUE(sound) << sound.error();
    ASSERT_TRUE(sound->filter);
    // The second filter is dropped without an error; its `txt` must not join the extensions of the
    // first.
    EXPECT_EQ(sound->filter->name, "Звук");
    EXPECT_EQ(sound->filter->extensions, (std::vector<std::string>{"mp3", "wav", "ogg", "flac"}));
    const auto save = read(FileDialogMode::Save, {{"defaultPath", "../../etc/Ночь.toml"}});
    ASSERT_TRUE(save) << save.error();
    EXPECT_EQ(save->mode, FileDialogMode::Save);
    // Only the last part of the suggested path survives, so the page can suggest a file name but
    // not a folder.
    EXPECT_EQ(save->default_name, "Ночь.toml");
    EXPECT_FALSE(save->filter);

    // Requests that can't be met are refused instead of being cut down: several files, a folder, a
    // wildcard or a path as an extension, a filter without extensions, an overlong name.
    const nlohmann::json refused[] = {
        {{"multiple", true}},
        {{"directory", true}},
        {{"filters", "mp3"}},
        {{"filters", nlohmann::json::array({{{"extensions", {"*"}}}})}},
        {{"filters", nlohmann::json::array({{{"extensions", {"../x"}}}})}},
        {{"filters", nlohmann::json::array({{{"name", "x"}}})}},
        {{"filters", nlohmann::json::array({1, 2, 3, 4, 5, 6, 7, 8, 9})}},
        {{"defaultPath", std::string(300, 'a')}},
        {{"defaultPath", 7}},
    };
    for (const auto& options : refused)
    {
        EXPECT_FALSE(read(FileDialogMode::Open, options)) << options.dump();
    }
    EXPECT_FALSE(pf::read_dialog_options(FileDialogMode::Open, {{"options", 3}}));
    // Leaving `options` out is fine, but a value of the wrong type, like the 3 above, is not.
    EXPECT_TRUE(pf::read_dialog_options(FileDialogMode::Open, nlohmann::json::object()));
}

TEST(PickedFiles, remembers_the_newest_thirty_two)
{
    managed::PickedFiles picked;
    // Runs to LIMIT inclusive and so remembers one path too many: with a limit of 32 that is /p/0
    // to /p/32, and /p/0 falls out.
    for (int i = 0; i <= static_cast<int>(managed::PickedFiles::LIMIT); ++i)
    {
        picked.remember(fs::path("/p") / std::to_string(i));
    }
    EXPECT_FALSE(picked.contains("/p/0"));
    EXPECT_TRUE(picked.contains("/p/1"));
    // Chosen again, the oldest becomes the newest.
    picked.remember("/p/1");
    // Choosing /p/1 again left /p/2 as the oldest, so this new path pushes out /p/2.
    picked.remember("/p/new");
    EXPECT_TRUE(picked.contains("/p/1"));
    EXPECT_FALSE(picked.contains("/p/2"));
}

// The loopback host's dialogs: the browser hands an opened file over and
// takes a saved one back as a download.
class BrowserDialogs : public dispatch_fixture::EngineFixture
{
protected:
    // This host gets `browser_files` and no `choose_file`; the folder's owner is shared between
    // the fixture and the dispatcher.
    void SetUp() override
    {
        EngineFixture::SetUp();
        auto files = managed::BrowserFiles::create(box.path("data/browser-files"));
        ASSERT_TRUE(files) << files.error();
        folder_files = *files;
        browser = std::make_unique<dispatch_fixture::dispatcher::Dispatcher>(managed::ManagedState{
            .engine = engine,
            .vault = nullptr,
            .app = {.data_folder = box.path("config"), .build_tray = {}, .browser_files = folder_files}});
    }

    std::string in_browser(const std::string& name, nlohmann::json args)
    {
        return dispatch_fixture::call(*browser, name, std::move(args));
    }

    // Gives an empty string for an error and for `ok: null` alike, so callers check for emptiness
    // before using the path.
    static std::string path_of(const std::string& answer)
    {
        return answer.starts_with("ok: \"") ? nlohmann::json::parse(answer.substr(4)).get<std::string>() : "";
    }

    // One of two owners of the run folder; the last test releases both to see the folder removed.
    std::shared_ptr<managed::BrowserFiles> folder_files;
    std::unique_ptr<dispatch_fixture::dispatcher::Dispatcher> browser;
};

// The path has the form run folder / entry folder / file name. Checks on the parent therefore
// concern one file's folder, and checks two levels up the folder of the whole run.
TEST_F(BrowserDialogs, an_opened_file_is_kept_privately_and_read_by_its_path)
{
    const auto open = std::string(pf::DIALOG_OPEN_COMMAND);
    // "Настройки" in Base64.
    const auto answer = in_browser(
        open,
        {{"options", nlohmann::json::object()},
         {"file", {{"name", "../a/Мой.json"}, {"data", "0J3QsNGB0YLRgNC+0LnQutC4"}}}});
    const auto path = path_of(answer);
    ASSERT_FALSE(path.empty()) << answer;
    // The browser's name is cut to its last part: `../a/` is gone and the file can't land outside
    // its entry folder.
    EXPECT_EQ(fs::path(path).filename(), "Мой.json");
    EXPECT_TRUE(path.starts_with(box.path("data/browser-files").string())) << path;
    // Masking with perms::all leaves the plain permission bits and the set-id and sticky bits,
    // which must equal read, write and search for the owner alone.
    EXPECT_EQ(
        fs::status(fs::path(path).parent_path().parent_path()).permissions() & fs::perms::all,
        fs::perms::owner_all);
    EXPECT_EQ(fs::status(box.path("data/browser-files")).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(in_browser("read_picked_file", {{"path", path}}), "ok: \"Настройки\"");
    // Its one reader has it: the copy is gone, and so is the choice.
    EXPECT_FALSE(fs::exists(fs::path(path).parent_path()));
    EXPECT_EQ(in_browser("read_picked_file", {{"path", path}}), "error: " + std::string(pf::NOT_CHOSEN_TEXT));
    // A closed chooser sends no file.
    EXPECT_EQ(in_browser(open, {{"options", nlohmann::json::object()}}), "ok: null");

    // The last entry is just over the limit once decoded: every 4 characters give 3 bytes, so with
    // a limit of 9 it would be 5 groups, or 15 bytes.
    const std::pair<nlohmann::json, std::string> refused[] = {
        {{{"name", "a.json"}, {"data", "not base64!"}}, "file dialog: the file's data must be Base64"},
        {{{"name", "a.json"}}, "file dialog: file must be {name, data} with a short name"},
        {"a.json", "file dialog: file must be {name, data} with a short name"},
        {{{"name", "a.json"}, {"data", std::string((managed::BrowserFiles::LIMIT / 3 + 2) * 4, 'A')}},
         std::string(pf::FILE_TOO_LARGE_TEXT)},
    };
    for (const auto& [file, error] : refused)
    {
        // Cuts the failure message to 80 characters, as one case carries a file of more than the
        // limit.
        EXPECT_EQ(in_browser(open, {{"file", file}}), "error: " + error) << file.dump().substr(0, 80);
    }
}

TEST_F(BrowserDialogs, a_saved_file_is_taken_back_once_and_nothing_else_is)
{
    const auto answer =
        in_browser(std::string(pf::DIALOG_SAVE_COMMAND), {{"options", {{"defaultPath", "night.toml"}}}});
    const auto path = path_of(answer);
    ASSERT_FALSE(path.empty()) << answer;
    EXPECT_EQ(fs::path(path).filename(), "night.toml");
    // The path is known but no command has written to it, so taking it fails on opening the file,
    // not on the choice.
    EXPECT_EQ(in_browser("take_saved_file", {{"path", path}}).rfind("error: не удалось открыть файл", 0), 0u)
        << "nothing written yet";
    // The same suggested name again: the file name may repeat because the entry folder differs.
    const auto again =
        path_of(in_browser(std::string(pf::DIALOG_SAVE_COMMAND), {{"options", {{"defaultPath", "night.toml"}}}}));
    ASSERT_NE(again, path) << "each save has a path of its own";
    ASSERT_EQ(in_browser("export_theme", {{"path", again}, {"text", "accent = 1"}}), "ok: null");
    // The data is Base64 of the text exported above, and the name is the suggested one without its
    // folders.
    EXPECT_EQ(
        in_browser("take_saved_file", {{"path", again}}),
        R"(ok: {"name":"night.toml","data":"YWNjZW50ID0gMQ=="})");
    // Taking the file deletes it and forgets the path, which is why the second attempt is refused
    // as unchosen instead of failing to open.
    EXPECT_FALSE(fs::exists(again));
    EXPECT_EQ(in_browser("take_saved_file", {{"path", again}}), "error: файл не выбран в окне сохранения");

    box.write("elsewhere/secret.txt", "x");
    EXPECT_EQ(
        in_browser("take_saved_file", {{"path", box.path("elsewhere/secret.txt").string()}}),
        "error: файл не выбран в окне сохранения");
    // The base dispatcher has no browser files, so the command is refused before the path matters.
    EXPECT_EQ(call("take_saved_file", {{"path", again}}), "error: " + std::string(pf::NO_DIALOG_TEXT));
}

// The result of the import is ignored on purpose: four bytes of data are enough here, since the
// copy has to go after its one reader has had it.
TEST_F(BrowserDialogs, an_opened_sound_is_removed_once_imported)
{
    const auto path = path_of(
        in_browser(std::string(pf::DIALOG_OPEN_COMMAND), {{"file", {{"name", "cue.wav"}, {"data", "UklGRg=="}}}}));
    ASSERT_FALSE(path.empty());
    (void)in_browser("import_custom_cue", {{"path", path}});
    EXPECT_FALSE(fs::exists(fs::path(path).parent_path()));
}

// A run killed before its files went (kill -9) leaves its folder; the next
// run's start removes it, and leaves a live run's alone.
TEST(BrowserFilesStart, sweeps_the_folders_of_runs_gone)
{
    test_support::Sandbox box;
    // Makes a process id that has certainly been in use and has ended. Without waitpid the child
    // would stay a zombie, and its id would still count as existing.
    const pid_t child = ::fork();
    // _exit leaves at once, without running the destructors and exit handlers that the child
    // inherited from the test program.
    if (child == 0)
    {
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const auto parent = box.path("data/browser-files");
    // Three kinds of folder: one named after the ended child, one with no process id in its name,
    // and one of process 1, which runs for as long as the system does.
    const std::string dead = fmt::format("data/browser-files/run-{}-AbC123/0/profile.json", child);
    const std::string older = "data/browser-files/run-Zx9Q2w/0/profile.json";
    const std::string live = "data/browser-files/run-1-Qw3rTy/0/profile.json";
    for (const auto& file : {dead, older, live})
    {
        box.write(file, R"({"password":"hunter2"})");
    }
    // Loosens the parent folder beforehand, so the last check proves that create() tightens a
    // folder that already exists.
    fs::permissions(parent, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    auto files = managed::BrowserFiles::create(parent);
    ASSERT_TRUE(files) << files.error();
    // Two steps up from profile.json is the run folder itself, so the whole folder must be gone
    // and not just its contents.
    EXPECT_FALSE(fs::exists(box.path(dead).parent_path().parent_path()));
    EXPECT_FALSE(fs::exists(box.path(older).parent_path().parent_path()));
    EXPECT_TRUE(fs::exists(box.path(live)));
    EXPECT_EQ(fs::status(parent).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(BrowserDialogs, the_run_folder_goes_with_the_host)
{
    const auto path =
        path_of(in_browser(std::string(pf::DIALOG_SAVE_COMMAND), {{"options", nlohmann::json::object()}}));
    ASSERT_FALSE(path.empty());
    // The path is `run folder/entry/name`, so the run folder is two levels up. No file has to be
    // written for it to exist.
    const auto run_folder = fs::path(path).parent_path().parent_path();
    ASSERT_TRUE(fs::is_directory(run_folder));
    // Both owners have to let go: while the dispatcher or the fixture holds the object, the run
    // folder stays.
    browser.reset();
    folder_files.reset();
    EXPECT_FALSE(fs::exists(run_folder));
}

} // namespace

} // namespace picked_files_test

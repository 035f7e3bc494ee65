// The character-config commands and the shared mine map commands through the
// real dispatcher and engine: the preview, the two apply commands and their
// refusals, the exports to a chosen file only, and a map created, synced
// against the map service's double and synced again.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "app/commands/config_bundles.hpp"
#include "app/commands/dispatch_fixture.hpp"
#include "platform/system/file_lock.hpp"
#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/plugins/mines/records/tiles.hpp"
#include "rozuz_ovezoz/proxy_state/cookie_jar.hpp"
#include "support/mine_map/mine_map.hpp"

namespace config_bundle_commands_test
{

namespace
{

using dispatch_fixture::EngineFixture;
using nlohmann::json;
namespace mt = rozuz_ovezoz::plugins::mines::tiles;

// Makes a bundle of five top-level keys, with `character` as a sixth when one is given. Without it
// the bundle names nobody, which the preview accepts and `apply_character_config` refuses.
json bundle_with(json settings, std::optional<json> character = std::nullopt)
{
    json out = {
        {"kind", "keldmark.character-config"},
        {"bundleVersion", 3},
        {"appVersion", "1.1.9"},
        {"exportedAt", 1704067200},
        {"settings", std::move(settings)},
    };
    if (character)
    {
        out["character"] = *character;
    }
    return out;
}

// Swaps the base fixture's dispatcher for one whose list of picked files the tests can fill, and
// points the engine at a map service double. Settings are checked by reading the files that the
// commands leave in the test's folder, not just by their answers.
class ConfigCommands : public EngineFixture
{
protected:
    // The session's character and a roster character "c1" whose stored
    // cookies name `puid`.
    void set_character(const std::string& puid)
    {
        // The puid is carried as the value of this cookie. Changing the cookie name here would
        // leave the character without an id.
        std::vector<std::string> cookies{"VazidOdez=" + puid + "; Path=/"};
        auto& jar = context().proxy_state->cookie_jar;
        jar->accept(*rozuz_ovezoz::http::parse_url("http://127.0.0.1:9/"), cookies);
        const auto folder = context().proxy_state->sessions_root / "c1";
        std::filesystem::create_directories(folder);
        // The same jar is saved to the roster folder, so the live session and "c1" name one puid.
        // Tests that pass the uuid "c1" rely on this file, and tests on the session's own
        // character rely on the jar.
        ASSERT_TRUE(rozuz_ovezoz::proxy_state::cookie_jar::save_cookie_file(*jar, folder / "cookies.json"));
    }

    // Marks a path as chosen in the file window, which the exports demand. It creates the folder
    // but not the file, so a file found there later was written by the command.
    std::string picked(const std::string& name)
    {
        const auto path = box.path("picked/" + name);
        std::filesystem::create_directories(path.parent_path());
        dispatch_state_picked()->remember(path);
        return path.string();
    }

    // This is the list that the dispatcher was given, not a copy, so a path remembered during a
    // test counts at once. It is null until `SetUp` has run.
    std::shared_ptr<keldmark_lib::commands::managed::PickedFiles> dispatch_state_picked()
    {
        return picked_files;
    }

    void SetUp() override
    {
        // The base set-up goes first because `engine` is used right after it. The list of picked
        // files must also exist before the dispatcher is built, since the dispatcher takes its
        // pointer then.
        EngineFixture::SetUp();
        picked_files = std::make_shared<keldmark_lib::commands::managed::PickedFiles>();
        engine->mine_map_base = map_service.base_url();
        dispatch = std::make_unique<dispatch_fixture::dispatcher::Dispatcher>(dispatch_fixture::managed::ManagedState{
            .engine = engine,
            .vault = nullptr,
            .app = {.data_folder = box.path("config"), .build_tray = {}, .picked = picked_files},
        });
    }

    static std::string read_file(const std::filesystem::path& path)
    {
        // The file is read byte by byte in binary mode, so line ends and blanks survive for the
        // exact comparisons. A missing file gives an empty string, not an error.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    json player_file(const std::string& puid)
    {
        // Settings are stored in one folder per puid. If the file was not written, the empty text
        // fails to parse and the test ends with an exception.
        return json::parse(read_file(box.path("config/players/" + puid + "/settings.json")));
    }

    std::shared_ptr<keldmark_lib::commands::managed::PickedFiles> picked_files;
    test_support::mine_map::MineMapService map_service;
};

TEST_F(ConfigCommands, the_preview_names_what_will_be_applied_and_what_is_dropped)
{
    // One section of each sort: an unknown one, one that belongs to the whole client and one that
    // can be applied. Just the last may appear in `slices`.
    json bundle = bundle_with(
        {{"zzz", json::object()}, {"client", json::object()}, {"battle", json::object()}},
        json{{"nick", "Ник"}, {"puid", "777"}, {"secure", false}});
    // Port 0 lies outside 1..=65535, so the proxy is dropped with a warning while the password
    // beside it is kept.
    bundle["credentials"] = {
        {"password", "pw"},
        {"proxy", {{"enabled", true}, {"scheme", "http"}, {"host", "h"}, {"port", 0}}},
    };
    const std::string raw = bundle.dump();
    const auto answer = call("read_character_config", {{"raw", raw}});
    ASSERT_TRUE(answer.starts_with("ok: ")) << answer;
    const auto preview = nlohmann::ordered_json::parse(answer.substr(4));
    EXPECT_EQ(preview["nick"], "Ник");
    EXPECT_EQ(preview["slices"], json::array({"battle"}));
    // "client" is warned of before "zzz" although the bundle was written the other way round,
    // because this JSON type sorts its keys before dumping.
    EXPECT_EQ(
        preview["warnings"],
        json::array({
            "Раздел «client» относится ко всему клиенту, а не к персонажу — будет пропущен.",
            "Неизвестный раздел «zzz» — будет пропущен.",
            "Прокси из файла некорректен (proxy port must be 1..=65535) — будет пропущен.",
        }));
    EXPECT_EQ(preview["credentials"].dump(), R"({"password":"pw"})");
    // The text comes back unchanged, in the form that the two apply commands take as their own
    // `raw` argument.
    EXPECT_EQ(preview["raw"], raw);

    const auto shared = call("read_character_config", {{"raw", bundle_with(json::object()).dump()}});
    // The answer is cut before its long `raw` part. A bundle without a character leaves `nick` out
    // altogether instead of sending null.
    EXPECT_EQ(
        shared.substr(0, shared.find(",\"raw\"")),
        R"(ok: {"secure":false,"appVersion":"1.1.9","exportedAt":1704067200,"slices":[],"warnings":[])");

    // A hyphen in the puid spoils the whole file: the preview is refused with an error, where a
    // bad section or proxy merely gave a warning.
    json bad = bundle_with(json::object(), json{{"nick", "n"}, {"puid", "ab-1"}, {"secure", false}});
    EXPECT_EQ(
        call("read_character_config", {{"raw", bad.dump()}}),
        "error: файл повреждён: некорректный идентификатор персонажа");
}

TEST_F(ConfigCommands, apply_writes_the_named_character_and_refuses_what_it_cannot)
{
    // This command takes its target from the bundle itself, so a bundle that names no character
    // has nowhere to go.
    EXPECT_EQ(
        call("apply_character_config", {{"raw", bundle_with(json::object()).dump()}}),
        "error: в файле нет персонажа");

    // One section each for a path from another machine, for settings of the whole client and for a
    // secret.
    json bundle = bundle_with(
        {{"movement", {{"mapXmlPath", "/home/other/map.xml"}}}, {"client", {{"x", 1}}}, {"telegram", {{"token", "t"}}}},
        json{{"nick", "n"}, {"puid", "555"}, {"secure", false}});
    // No roster character exists yet at this point, so the puid in the bundle is enough to create
    // the settings file.
    ASSERT_EQ(call("apply_character_config", {{"raw", bundle.dump()}}), "ok: null");
    const json written = player_file("555");
    EXPECT_FALSE(written["plugins"].contains("client"));
    // The path from the other machine is not taken over; an empty string is written in its place.
    EXPECT_EQ(written["plugins"]["movement"]["mapXmlPath"], "") << "the bundle's path, not the default";
    EXPECT_EQ(written["plugins"]["telegram"]["token"], "t");

    // Refused while another copy runs the roster character the puid names.
    set_character("555");
    {
        // Holding the lock file of "c1" plays the other copy. The lock lasts until the end of this
        // block, so the calls after it are not refused for that reason.
        auto other =
            platform::system::file_lock::open_lock_file(context().proxy_state->sessions_root / "c1" / "session.lock");
        ASSERT_TRUE(other);
        ASSERT_TRUE(other->try_lock().value_or(false));
        const auto before = read_file(box.path("config/players/555/settings.json"));
        EXPECT_EQ(
            call("apply_character_config", {{"raw", bundle.dump()}}),
            "error: " + std::string(keldmark_lib::commands::config_bundles::LIVE_ELSEWHERE_TEXT));
        // The bytes are the same as before the call, so the refusal comes before anything is
        // written.
        EXPECT_EQ(read_file(box.path("config/players/555/settings.json")), before);
    }

    // A 10,000-letter id stops at the reader, before any path is made of it.
    const json long_id =
        bundle_with(json::object(), json{{"nick", "n"}, {"puid", std::string(10000, 'a')}, {"secure", false}});
    EXPECT_EQ(
        call("apply_character_config", {{"raw", long_id.dump()}}),
        "error: файл повреждён: некорректный идентификатор персонажа");

    set_character("a-b");
    // Here the target comes from the cookies of "c1", not from the bundle, whose own puid 555 is
    // valid. That is why the error names "a-b" and differs from the one for a damaged file.
    EXPECT_EQ(call("apply_character_config_to", {{"uuid", "c1"}, {"raw", bundle.dump()}}), "error: invalid puid: a-b");
    // No folder of that name was saved, so there are no cookies to take a puid from.
    EXPECT_EQ(
        call("apply_character_config_to", {{"uuid", "nobody"}, {"raw", bundle.dump()}}),
        "error: не удалось определить персонажа — выполните вход этим персонажем хотя бы один раз");
}

TEST_F(ConfigCommands, apply_to_keeps_the_targets_private_keys)
{
    set_character("777");
    // The first import gives the target a token of its own, which the second one must not replace.
    json first = bundle_with(
        {{"telegram", {{"token", "mine"}, {"enabled", true}}}},
        json{{"nick", "n"}, {"puid", "777"}, {"secure", false}});
    ASSERT_EQ(call("apply_character_config", {{"raw", first.dump()}}), "ok: null");
    // This bundle names no character, which is fine here because the uuid picks the target. It
    // brings a rival token, a plain switch and a section that is a number.
    json other = bundle_with({{"telegram", {{"token", "theirs"}, {"enabled", false}}}, {"doctor", 5}});
    ASSERT_EQ(call("apply_character_config_to", {{"uuid", "c1"}, {"raw", other.dump()}}), "ok: null");
    const json written = player_file("777");
    // The two keys of one section part ways: the token stays "mine", while `enabled` goes from
    // true to false as the bundle says.
    EXPECT_EQ(written["plugins"]["telegram"]["token"], "mine");
    EXPECT_EQ(written["plugins"]["telegram"]["enabled"], false);
    EXPECT_TRUE(written["plugins"]["doctor"].is_object()) << "a section that is no object is dropped";
}

TEST_F(ConfigCommands, exports_go_only_to_a_chosen_file_and_the_shared_one_holds_no_secrets)
{
    set_character("777");
    // The token, the chat id and the path are put into the stored settings first, so that the
    // shared export has something to leave out.
    json own = bundle_with(
        {{"telegram", {{"token", "secret-token"}, {"chatId", "42"}}}, {"movement", {{"mapXmlPath", "/m.xml"}}}},
        json{{"nick", "n"}, {"puid", "777"}, {"secure", false}});
    ASSERT_EQ(call("apply_character_config", {{"raw", own.dump()}}), "ok: null");

    // This path was not remembered as picked, so the export must refuse it and leave no file
    // behind.
    const auto elsewhere = box.path("elsewhere.json");
    EXPECT_EQ(
        call("export_shared_config", {{"uuid", "c1"}, {"path", elsewhere.string()}}),
        "error: файл не выбран в окне выбора файла");
    EXPECT_FALSE(std::filesystem::exists(elsewhere));

    const std::string shared_path = picked("shared.json");
    ASSERT_EQ(call("export_shared_config", {{"uuid", "c1"}, {"path", shared_path}}), "ok: null");
    const std::string shared = read_file(shared_path);
    const json shared_json = json::parse(shared);
    EXPECT_EQ(shared_json.size(), 5u);
    // The search runs over the whole text of the file, so a secret would be found at any depth.
    // `mapXmlPath` must be missing even as a key, not just emptied.
    for (const char* absent : {"\"character\"", "\"credentials\"", "secret-token", "mapXmlPath"})
    {
        EXPECT_EQ(shared.find(absent), std::string::npos) << absent;
    }

    // The word `struct` is needed because `stat` is also the name of the function called below.
    struct stat info
    {};

    ASSERT_EQ(::stat(shared_path.c_str(), &info), 0);
    // The mask strips the file type bits. What is left, 0600, lets the owner alone read and write.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const std::string character_path = picked("character.json");
    // A password is passed along with `secure` set to true. The file must record the flag but
    // contain no credentials.
    ASSERT_EQ(
        call(
            "export_character_config",
            {{"uuid", "c1"},
             {"nick", "Ник"},
             {"secure", true},
             {"path", character_path},
             {"credentials", {{"password", "pw"}}}}),
        "ok: null");
    const json character = json::parse(read_file(character_path));
    // The nick comes from the call and the puid from the saved cookies of "c1".
    EXPECT_EQ(character["character"].dump(), R"({"nick":"Ник","puid":"777","secure":true})");
    EXPECT_FALSE(character.contains("credentials"));
    // Unlike the shared export, the character's own file keeps the token.
    EXPECT_EQ(character["settings"]["telegram"]["token"], "secret-token");

    const std::string theme_path = picked("night.toml");
    ASSERT_EQ(call("export_theme", {{"path", theme_path}, {"text", "accent = \"#abc\""}}), "ok: null");
    EXPECT_EQ(read_file(theme_path), "accent = \"#abc\"");
}

TEST_F(ConfigCommands, the_notebook_goes_as_its_exact_bytes_to_a_chosen_file_only)
{
    // A text with no end of line, a leading blank line and letters beyond
    // ASCII: nothing is added or taken away.
    const std::string text = "\nКоординаты: 12:34\r\nцены — ёлка ✓";
    // The folder is created beforehand, so the refusal can't be blamed on a missing folder.
    const auto elsewhere = box.path("elsewhere/notes.txt");
    std::filesystem::create_directories(elsewhere.parent_path());
    EXPECT_EQ(
        call("export_notebook", {{"path", elsewhere.string()}, {"text", text}}),
        "error: файл не выбран в окне выбора файла");
    EXPECT_FALSE(std::filesystem::exists(elsewhere));

    const std::string path = picked("keldmark-notebook.txt");
    ASSERT_EQ(call("export_notebook", {{"path", path}, {"text", text}}), "ok: null");
    // The leading line break and the "\r\n" inside the text must both come back, which an export
    // that tidied line ends would fail.
    EXPECT_EQ(read_file(path), text);

    struct stat info
    {};

    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A second export over the same file replaces it whole.
    ASSERT_EQ(call("export_notebook", {{"path", path}, {"text", "коротко"}}), "ok: null");
    // The new text is much shorter than the old one, so a file written over without being cut
    // would still show the old tail.
    EXPECT_EQ(read_file(path), "коротко");

    // A missing `text` is refused as an argument and not taken as an empty text, so the chosen
    // file keeps its last contents.
    EXPECT_TRUE(call("export_notebook", {{"path", path}})
                    .starts_with("error: invalid args `text` for command `export_notebook`"));
    EXPECT_EQ(read_file(path), "коротко");
}

TEST_F(ConfigCommands, a_map_is_created_synced_and_synced_again)
{
    set_character("777");
    // The dig below goes into the tile file of puid 777, the same id that the session's cookie
    // carries, so that the sync has something of its own to push.
    const auto tiles = mt::mine_tiles_path(box.path("data"), std::string("777"));
    ASSERT_TRUE(tiles);
    (void)mt::with_mine_tiles(*tiles, [](mt::MineTiles& store) {
        (void)mt::add_own_dig(store, "1:1:2:2", {}, true, 1'000);
        return true;
    });
    const auto created = call("create_mine_map", {{"title", "Общая"}, {"password", "pw"}});
    ASSERT_TRUE(created.starts_with("ok: ")) << created;
    const json map = json::parse(created.substr(4));
    const std::string key = map["key"];
    // The peer's tile 1:1:6:6 differs from the character's own 1:1:2:2, so each side has one that
    // the other lacks.
    map_service.push_as(
        key,
        "peer",
        {{"1:1:6:6",
          {{"samples", {{"peer", {{"digs", 2}, {"finds", 1}, {"res", json::object()}, {"last_ts_ms", 5}}}}}}}});

    const json creds = {{"key", key}, {"password", "pw"}};
    // Zero for both `cursor` and `pushedAt` stands for a first sync, with nothing pulled or pushed
    // so far.
    const auto synced = call(
        "sync_mine_map",
        {{"creds", creds}, {"label", "Ник"}, {"appVersion", "1.1.9"}, {"cursor", 0}, {"pushedAt", 0}});
    ASSERT_TRUE(synced.starts_with("ok: ")) << synced;
    const json result = json::parse(synced.substr(4));
    // The one tile added is the peer's; the character's own dig is not counted as pulled.
    EXPECT_EQ(result["pulled"]["added"], 1);
    ASSERT_TRUE(result["pushed"].is_object()) << synced;
    // The service records the push under the label given in the call.
    EXPECT_EQ(map_service.map(key)->pushed_by.back(), "Ник");
    // Pulled finds are stored in the tile's `shared` part under a key made of "map:" and the map's
    // key, which tells them apart by the map they came from.
    EXPECT_TRUE(mt::copy_mine_tiles(tiles).tiles.at("1:1:6:6").shared.contains("map:" + key));

    // The requests of the first sync include its push, so they must be cleared or the loop below
    // would find it.
    map_service.clear_requests();
    // The cursor and the push time from the first answer are handed back. The answer spells the
    // latter `pushed_at`, the argument `pushedAt`.
    const auto again = call(
        "sync_mine_map",
        {{"creds", creds},
         {"label", "Ник"},
         {"appVersion", "1.1.9"},
         {"cursor", result["cursor"]},
         {"pushedAt", result["pushed_at"]}});
    ASSERT_TRUE(again.starts_with("ok: ")) << again;
    // No dig was added since the first push, so `pushed` is null instead of an object.
    EXPECT_TRUE(json::parse(again.substr(4))["pushed"].is_null()) << again;
    // The answer alone could say that nothing was sent; the service's own list of requests
    // confirms it.
    for (const auto& request : map_service.requests())
    {
        EXPECT_EQ(request.target.find("/tiles"), std::string::npos) << "pushed again: " << request.target;
    }

    EXPECT_TRUE(
        call("sync_mine_map", {{"creds", creds}, {"label", "n"}, {"appVersion", "v"}, {"cursor", -1}, {"pushedAt", 0}})
            .starts_with("error: invalid args `cursor` for command `sync_mine_map`"));
    // The key is missing inside `creds`, yet the error names the outer argument.
    EXPECT_TRUE(call("link_mine_map", {{"creds", {{"password", "pw"}}}})
                    .starts_with("error: invalid args `creds` for command `link_mine_map`"));
}

} // namespace

} // namespace config_bundle_commands_test

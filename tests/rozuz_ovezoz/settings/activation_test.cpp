// Character activation and deactivation over a real engine in a sandbox.
#include "rozuz_ovezoz/settings/activation.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/plugins/chat/records/lines_record.hpp"
#include "rozuz_ovezoz/plugins/gathering/records/store.hpp"
#include "rozuz_ovezoz/plugins/inventory/inventory.hpp"
#include "rozuz_ovezoz/records/storage_health.hpp"
#include "rozuz_ovezoz/session/character_stores.hpp"
#include "rozuz_ovezoz/settings/save.hpp"
#include "rozuz_ovezoz/watches/deactivation.hpp"

namespace activation_test
{

namespace
{

namespace fs = std::filesystem;
namespace store = rozuz_ovezoz::settings;
using nlohmann::json;
using store::activation::activate_player;
using test_support::has_line;

constexpr const char* SETTINGS_TARGET = "rozuz_ovezoz::settings";

template <class Entry>
bool util_read_failed(rozuz_ovezoz::plugins::craft::CraftStore<Entry>& craft)
{
    return rozuz_ovezoz::locks::read_named(craft.state, craft.label)->read_failed;
}

class Activation : public ::testing::Test
{
protected:
    test_support::Sandbox box;
    rozuz_ovezoz::engine::Engine engine = test_support::build_test_engine(box, test_support::walkable_tiles());
    rozuz_ovezoz::engine::context::EngineContext& ctx = engine.context;
    std::shared_ptr<test_support::RecordingSink> sink =
        std::dynamic_pointer_cast<test_support::RecordingSink>(engine.context.sink);

    void set_cookie(const std::string& value)
    {
        std::vector<std::string> cookies{"VazidOdez=" + value + "; Path=/"};
        ctx.proxy_state->cookie_jar->accept(*rozuz_ovezoz::http::parse_url("http://127.0.0.1:9/"), cookies);
    }

    static std::string player_file(const std::string& key)
    {
        return "config/players/" + key + "/settings.json";
    }

    void write_json(const std::string& relative, const json& value)
    {
        box.write(relative, value.dump(2));
    }

    json file_json(const std::string& relative)
    {
        return json::parse(box.read(relative));
    }

    std::optional<store::ActivePlayer> active()
    {
        return *store::lock_player_settings(*ctx.player_settings);
    }

    std::vector<std::string> event_names()
    {
        std::vector<std::string> out;
        for (const auto& event : sink->events())
        {
            out.push_back(event.name);
        }
        return out;
    }

    static std::string line(const std::string& level, const std::string& target, const std::string& text)
    {
        return level + " " + target + ": " + text;
    }
};

const std::vector<std::string> STORE_EVENTS = {
    "gathering:state",
    "craft:history",
    "craft:library",
    "craft:sequences",
    "settings:updated",
};

TEST_F(Activation, a_first_activation_seeds_the_character_from_the_template_and_writes_it)
{
    write_json(
        "config/players/_template/settings.json",
        {{"version", 2}, {"plugins", {{"battle", {{"fromTemplate", true}}}, {"hunt", {{"mode", "x"}}}}}});
    set_cookie("4242");
    sink->clear();
    common::log::ScopedCapture capture;
    activate_player(ctx);

    const json file = file_json(player_file("4242"));
    EXPECT_EQ(file["plugins"]["battle"]["fromTemplate"], true);
    EXPECT_EQ(file["plugins"]["hunt"]["mode"], "x");
    EXPECT_EQ(file["plugins"]["chat"]["locTabSeeded"], true);
    const json channels = file["plugins"]["chat"]["visibleChannels"];
    EXPECT_EQ(std::count(channels.begin(), channels.end(), json("loc")), 1) << channels;
    EXPECT_FALSE(file["plugins"].contains("client")) << "a global section stays out";
    EXPECT_TRUE(file["plugins"].contains("doctor")) << "per-character defaults are filled";
    EXPECT_TRUE(
        has_line(capture, line("INFO", SETTINGS_TARGET, "player settings: seeding new character 4242 from template")));

    auto now = active();
    ASSERT_TRUE(now);
    EXPECT_EQ(now->puid.text(), "4242");
    EXPECT_FALSE(now->read_failed);
    EXPECT_EQ(json(now->root.plugins), file["plugins"]);
    EXPECT_EQ(event_names(), STORE_EVENTS);
    EXPECT_EQ(sink->events().back().payload["plugins"]["battle"]["fromTemplate"], true);
}

TEST_F(Activation, the_outgoing_watches_are_reset_before_the_new_file_is_read)
{
    ctx.push_state->elixir_out_of_stock.store(true);
    set_cookie("4343");
    common::log::ScopedCapture capture;
    activate_player(ctx);

    EXPECT_FALSE(ctx.push_state->elixir_out_of_stock.load());
    const auto lines = capture.lines();
    const auto at = [&lines](std::string_view text) {
        return std::find_if(lines.begin(), lines.end(), [text](const std::string& one) {
            return one.find(text) != std::string::npos;
        });
    };
    const auto lifted = at("restore-elixir: out-of-stock latch lifted");
    const auto seeded = at("player settings: seeding new character 4343 from template");
    ASSERT_NE(lifted, lines.end());
    ASSERT_NE(seeded, lines.end());
    EXPECT_LT(lifted, seeded);
}

TEST_F(Activation, the_active_character_is_neither_reloaded_nor_written_again)
{
    set_cookie("4242");
    activate_player(ctx);
    // An unsaved change in memory and a different file on disk.
    store::lock_player_settings(*ctx.player_settings)->value().root.plugins["hunt"] = json{{"unsaved", 1}};
    const std::string other = R"({"version": 2, "plugins": {"hunt": {"onDisk": 1}}})";
    box.write(player_file("4242"), other);
    sink->clear();
    common::log::ScopedCapture capture;
    activate_player(ctx);

    EXPECT_EQ(box.read(player_file("4242")), other);
    EXPECT_EQ(active()->root.plugins["hunt"], json({{"unsaved", 1}}));
    EXPECT_EQ(event_names(), STORE_EVENTS);
    for (const auto& text : capture.lines())
    {
        EXPECT_FALSE(text.starts_with("INFO " + std::string(SETTINGS_TARGET) + ": player settings")) << text;
    }
}

TEST_F(Activation, a_file_in_the_current_layout_is_loaded_and_not_rewritten)
{
    set_cookie("4242");
    activate_player(ctx);
    const std::string written = box.read(player_file("4242"));
    const auto before = fs::last_write_time(box.path(player_file("4242")));
    store::activation::clear_active_player(*ctx.player_settings);
    activate_player(ctx);

    EXPECT_EQ(box.read(player_file("4242")), written);
    EXPECT_EQ(fs::last_write_time(box.path(player_file("4242"))), before);
    ASSERT_TRUE(active());
    EXPECT_EQ(json(active()->root.plugins), json::parse(written)["plugins"]);
}

TEST_F(Activation, switching_characters_loads_the_other_ones_file_and_brings_it_forward)
{
    write_json(
        player_file("777"),
        {{"version", 2},
         {"plugins",
          {{"chat", {{"visibleChannels", {"clan"}}}},
           {"doctor", {{"friendsOnly", true}}},
           {"client", {{"endpoint", "de"}}},
           {"unknownThing", 1}}}});
    set_cookie("4242");
    activate_player(ctx);
    ASSERT_TRUE(ctx.proxy_state->cookie_jar->replace({}));
    set_cookie("777");
    activate_player(ctx);

    ASSERT_TRUE(active());
    EXPECT_EQ(active()->puid.text(), "777");
    const json file = file_json(player_file("777"));
    EXPECT_EQ(file["plugins"]["chat"]["visibleChannels"], json({"clan", "loc"}));
    EXPECT_EQ(file["plugins"]["doctor"]["autoHealScope"], "favorites");
    EXPECT_FALSE(file["plugins"]["doctor"].contains("friendsOnly"));
    EXPECT_FALSE(file["plugins"].contains("client"));
    EXPECT_FALSE(file["plugins"].contains("unknownThing"));
}

TEST_F(Activation, without_a_usable_cookie_the_engine_falls_back_to_global_only)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> cookie;
    };

    const Case cases[] = {
        {"no cookie", std::nullopt},
        {"a dot", "ab.cd"},
        {"a slash", "ab/cd"},
        {"a blank", "ab cd"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ctx.proxy_state->cookie_jar->replace({}));
        if (c.cookie)
        {
            set_cookie(*c.cookie);
        }
        store::ActivePlayer before{
            .puid = *rozuz_ovezoz::records::character_key::character_key("1"),
            .path = {},
            .root = {},
            .read_failed = false};
        *store::lock_player_settings(*ctx.player_settings) = before;
        sink->clear();
        common::log::ScopedCapture capture;
        activate_player(ctx);

        EXPECT_FALSE(active());
        EXPECT_TRUE(has_line(
            capture,
            line("WARN", SETTINGS_TARGET, "activate_player: no VazidOdez cookie; falling back to global-only")));
        EXPECT_TRUE(has_line(
            capture,
            line(
                "WARN",
                "rozuz_ovezoz::plugins::gathering",
                "gathering: activate_session — no VazidOdez; clearing session state")));
        EXPECT_EQ(event_names(), STORE_EVENTS);
        for (const auto& event : sink->events())
        {
            if (event.name.starts_with("craft:"))
            {
                EXPECT_EQ(event.payload, json::parse(R"({"entries": []})")) << event.name;
            }
        }
        EXPECT_FALSE(fs::exists(box.path("config/players")));
        auto saved = store::save::set_slice(*ctx.settings_data, *ctx.player_settings, "hunt", json::object());
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error(), store::save::NO_ACTIVE_CHARACTER);
    }
}

TEST_F(Activation, a_spoiled_file_is_kept_aside_and_never_written_over)
{
    const std::string spoiled = "{\"version\": 2, \"plugins\": {oops";
    box.write(player_file("4242"), spoiled);
    set_cookie("4242");
    activate_player(ctx);

    EXPECT_EQ(box.read(player_file("4242")), spoiled);
    std::vector<std::string> aside;
    for (const auto& entry : fs::directory_iterator(box.path("config/players/4242")))
    {
        if (entry.path().filename().string().starts_with("settings.json.bad-"))
        {
            aside.push_back(box.read("config/players/4242/" + entry.path().filename().string()));
        }
    }
    EXPECT_EQ(aside, std::vector<std::string>{spoiled});
    ASSERT_TRUE(active());
    EXPECT_TRUE(active()->read_failed);
    EXPECT_TRUE(active()->root.plugins.contains("doctor")) << "the defaults work in memory";

    auto saved = store::save::set_slice(*ctx.settings_data, *ctx.player_settings, "hunt", json::object());
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), store::save::NOT_SAVING_UNREAD);
    EXPECT_EQ(box.read(player_file("4242")), spoiled);
}

TEST_F(Activation, an_unreadable_file_is_reported_once_and_left_alone)
{
    // A folder where the file should be cannot be read as one.
    fs::create_directories(box.path(player_file("4242")));
    set_cookie("4242");
    sink->clear();
    common::log::ScopedCapture capture;
    activate_player(ctx);

    ASSERT_TRUE(active());
    EXPECT_TRUE(active()->read_failed);
    EXPECT_TRUE(fs::is_directory(box.path(player_file("4242"))));
    const auto names = event_names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "storage:error"), 1);
    EXPECT_EQ(names.front(), "storage:error");
    auto failure = rozuz_ovezoz::records::storage_health::storage_failure(*ctx.storage_health);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->area, rozuz_ovezoz::records::storage_health::StoreKind::Settings);
}

TEST_F(Activation, a_failed_write_keeps_the_character_active_in_memory)
{
    // A folder that takes no new file, whoever runs the test.
    fs::create_directories(box.path("config/players"));
    fs::create_directory_symlink("/sys/kernel", box.path("config/players/4242"));
    set_cookie("4242");
    sink->clear();
    common::log::ScopedCapture capture;
    activate_player(ctx);
    fs::remove(box.path("config/players/4242"));
    fs::create_directories(box.path("config/players/4242"));

    ASSERT_TRUE(active());
    EXPECT_FALSE(active()->read_failed);
    EXPECT_FALSE(fs::exists(box.path(player_file("4242"))));
    bool warned = false;
    for (const auto& text : capture.lines())
    {
        warned = warned || (text.starts_with("WARN rozuz_ovezoz::settings: player settings save for 4242 failed: ") &&
                            text.ends_with(" — continuing in-memory"));
    }
    EXPECT_TRUE(warned);
    auto failure = rozuz_ovezoz::records::storage_health::storage_failure(*ctx.storage_health);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->op, rozuz_ovezoz::records::storage_health::StorageOp::Write);
    // The player reads the system's own cause.
    EXPECT_EQ(failure->error, std::make_error_code(std::errc::permission_denied).message());
    // The next save writes the document once the folder takes it.
    EXPECT_TRUE(store::save::set_slice(*ctx.settings_data, *ctx.player_settings, "hunt", json::object()));
    EXPECT_TRUE(file_json(player_file("4242"))["plugins"].contains("chat"));
}

TEST_F(Activation, the_character_stores_are_loaded_from_their_files)
{
    box.write(
        "data/gathering/4242.json",
        R"({"version": 1, "timers": [{"tile_id": "8-280", "plant_id": 3, "plant": "Ива", "profession": "lumberjack",)"
        R"( "expires_at": 99}], "log": [{"ts": 1, "kind": "cut", "tile_id": "8-280", "profession": "lumberjack"},)"
        R"( {"ts": 2, "kind": "cut", "tile_id": "8-280", "profession": "lumberjack"}]})");
    box.write(
        "data/craft/4242.json",
        R"({"entries": [{"ts": 1, "name": "a", "amount": 1}, {"ts": 2, "name": "b", "amount": 2.5}]})");
    box.write("data/craft/4242.library.json", R"({"entries": [], "extra": true})");
    box.write("data/craft/4242.sequences.json", R"({"list": []})");
    set_cookie("4242");
    sink->clear();
    common::log::ScopedCapture capture;
    activate_player(ctx);

    const auto events = sink->events();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].payload["timers"].size(), 1u);
    EXPECT_EQ(events[0].payload["respawns"], json::parse(R"([{"tile_id": "8-280", "plant_id": 3, "expires_at": 99}])"));
    EXPECT_EQ(
        events[1].payload,
        json::parse(R"({"entries": [{"ts": 1, "name": "a", "amount": 1.0}, {"ts": 2, "name": "b", "amount": 2.5}]})"));
    EXPECT_EQ(events[2].payload, json::parse(R"({"entries": []})"));
    EXPECT_EQ(events[3].payload, json::parse(R"({"entries": []})"));
    EXPECT_TRUE(has_line(
        capture,
        line("INFO", "rozuz_ovezoz::plugins::gathering", "gathering session active for 4242: 1 timers, 2 log")));
    EXPECT_TRUE(
        has_line(capture, line("INFO", "rozuz_ovezoz::plugins::craft", "craft history active for 4242: 2 entries")));
    EXPECT_TRUE(
        has_line(capture, line("INFO", "rozuz_ovezoz::plugins::craft", "craft library active for 4242: 0 entries")));
    EXPECT_TRUE(has_line(
        capture,
        line("WARN", "rozuz_ovezoz::util", "craft sequences parse failed: missing field `entries`; starting empty")));
    EXPECT_FALSE(util_read_failed(ctx.craft->sequences));
    // The file that did not parse is kept aside for the next save to miss.
    EXPECT_FALSE(fs::exists(box.path("data/craft/4242.sequences.json")));
    EXPECT_EQ(box.read("data/craft/4242.sequences.json.bad"), R"({"list": []})");
    EXPECT_EQ(
        *rozuz_ovezoz::locks::read_named(
            rozuz_ovezoz::plugins::gathering::gathering_store(ctx.gathering)->session_path,
            rozuz_ovezoz::plugins::gathering::SESSION_PATH_LOCK),
        box.path("data/gathering/4242.json"));
}

TEST_F(Activation, an_unreadable_craft_file_marks_its_store_and_is_reported)
{
    fs::create_directories(box.path("data/craft/4242.library.json"));
    set_cookie("4242");
    activate_player(ctx);

    EXPECT_TRUE(util_read_failed(ctx.craft->library));
    EXPECT_FALSE(util_read_failed(ctx.craft->history));
    auto failure = rozuz_ovezoz::records::storage_health::storage_failure(*ctx.storage_health);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->area, rozuz_ovezoz::records::storage_health::StoreKind::CharacterRecords);
    EXPECT_TRUE(fs::is_directory(box.path("data/craft/4242.library.json")));
}

TEST_F(Activation, a_craft_file_past_its_cap_is_left_alone)
{
    const std::string body = R"({"entries": [{"ts": 1, "name": "a", "amount": 1}]})";
    const std::size_t cap = rozuz_ovezoz::session::character_stores::RECORD_FILE_CAP;
    box.write("data/craft/4242.json", body + std::string(cap - body.size(), ' '));
    box.write("data/craft/4242.library.json", body + std::string(cap + 1 - body.size(), ' '));
    set_cookie("4242");
    sink->clear();
    activate_player(ctx);

    EXPECT_FALSE(util_read_failed(ctx.craft->history));
    EXPECT_EQ(rozuz_ovezoz::locks::read_named(ctx.craft->history.state, "craft history")->entries.size(), 1u);
    EXPECT_TRUE(util_read_failed(ctx.craft->library));
    EXPECT_EQ(fs::file_size(box.path("data/craft/4242.library.json")), cap + 1);
}

TEST_F(Activation, deactivation_empties_the_character_state_and_writes_nothing)
{
    const std::string history = R"({"entries": [{"ts": 1, "name": "a", "amount": 1}]})";
    box.write("data/craft/4242.json", history);
    set_cookie("4242");
    activate_player(ctx);
    const std::string written = box.read(player_file("4242"));
    rozuz_ovezoz::plugins::gathering::write_gathering_data_state(
        *rozuz_ovezoz::plugins::gathering::gathering_store(ctx.gathering))
        ->memory["8-280"]
        .last_seen = 5;
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        // The outgoing character's mass must not stay for the next one.
        rozuz_ovezoz::plugins::inventory::update_inventory_weight(*ctx.inventory, *sink, 43.0, 300.0, 1);
        sink->clear();
        rozuz_ovezoz::watches::deactivation::deactivate_player(ctx);

        EXPECT_FALSE(active());
        EXPECT_EQ(
            event_names(),
            (std::vector<std::string>{
                "gathering:state",
                "treasury:recording",
                "craft:state",
                "craft:recording",
                "craft:history",
                "craft:library",
                "craft:sequences",
                "fishing:state",
                "inventory:weight",
                "inventory:resources",
                // The slot machine's emptied series state.
                "slot_machine:state",
                "settings:updated",
            }));
        EXPECT_FALSE(rozuz_ovezoz::plugins::inventory::read_weight_slot(*ctx.inventory).has_value());
        EXPECT_EQ(sink->payloads("inventory:weight"), std::vector<std::string>{"null"});
        EXPECT_EQ(sink->events()[2].payload, json::parse(R"({"status": "idle", "runs": 0})"));
        EXPECT_EQ(sink->events()[3].payload, json::parse(R"({"recorded": null, "selection": []})"));
        for (std::size_t store = 4; store < 7; ++store)
        {
            EXPECT_EQ(sink->events()[store].payload, json::parse(R"({"entries": []})")) << sink->events()[store].name;
        }
        EXPECT_EQ(sink->events()[0].payload["memory"]["8-280"]["last_seen"], 5) << "tile memory stays";
        EXPECT_EQ(sink->events()[0].payload["timers"], json::array());
        EXPECT_EQ(box.read(player_file("4242")), written);
        EXPECT_EQ(box.read("data/craft/4242.json"), history);
        EXPECT_FALSE(rozuz_ovezoz::locks::read_named(
                         rozuz_ovezoz::plugins::gathering::gathering_store(ctx.gathering)->session_path,
                         rozuz_ovezoz::plugins::gathering::SESSION_PATH_LOCK)
                         ->has_value());
        EXPECT_TRUE(ctx.proxy_state->cookie_jar->snapshot().size() == 1) << "the session stays";
    }
}

// A fight still waiting for its experience line is told in the chat before
// the outgoing character's state is emptied.
TEST_F(Activation, deactivation_tells_the_waiting_fights_first)
{
    set_cookie("4242");
    activate_player(ctx);
    {
        auto matcher =
            rozuz_ovezoz::locks::lock_named(ctx.chat_lines->exp_match, rozuz_ovezoz::plugins::chat::EXP_MATCH_LOCK);
        ruzad_ived::plugins::battle::exp_match::FinishedFight fight;
        fight.end_s = 1000;
        fight.label = "77";
        fight.stored = 12;
        matcher->finished.push_back(std::move(fight));
    }
    sink->clear();
    rozuz_ovezoz::watches::deactivation::deactivate_player(ctx);
    const auto names = event_names();
    const auto chat = std::ranges::find(names, "chat:message");
    ASSERT_NE(chat, names.end()) << "the waiting fight was never told";
    EXPECT_LT(chat - names.begin(), std::ranges::find(names, "gathering:state") - names.begin());
    EXPECT_TRUE(rozuz_ovezoz::locks::lock_named(ctx.chat_lines->exp_match, rozuz_ovezoz::plugins::chat::EXP_MATCH_LOCK)
                    ->finished.empty());
}

} // namespace

} // namespace activation_test

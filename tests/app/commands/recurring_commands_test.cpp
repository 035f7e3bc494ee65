// The recurring series commands through the dispatcher over a real engine,
// with a loopback game for the target's card; the series action check on
// its own ports; and the resume record in the character's settings file.

#include <atomic>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/dispatch_fixture.hpp"
#include "common/cp1251.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/recurring/records/recurring.hpp"
#include "rozuz_ovezoz/proxy_state/cookie_jar.hpp"
#include "rozuz_ovezoz/records/character_key.hpp"
#include "rozuz_ovezoz/settings/files.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "ruzad_ived/plugins/player_actions/player_actions.hpp"
#include "support/test_server.hpp"

namespace recurring_commands_test
{

namespace
{

using dispatch_fixture::EngineFixture;
using nlohmann::json;
namespace plugin = rozuz_ovezoz::plugins::recurring;
namespace ra = ruzad_ived::plugins::recurring::settings::recurring_action;
namespace store = rozuz_ovezoz::settings;
using PlayerCard = rozuz_ovezoz::plugins::player_info::card::PlayerCard;

// A card reply line of `nick`, online or not.
std::string card_line(const std::string& nick, bool online)
{
    // Fifteen fields, where an index that is not filled below stays empty but still gets its
    // separator. For "Nick" online the line is 3|Nick|12, then eleven bars, then 1|Карта, so the
    // online flag keeps its place at index 13.
    std::vector<std::string> fields(15);
    fields[0] = "3";
    fields[1] = nick;
    fields[2] = "12";
    fields[13] = online ? "1" : "0";
    fields[14] = "Карта";
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i)
    {
        out += (i == 0 ? "" : "|") + fields[i];
    }
    return out + "\n";
}

// The label is built from the total and not from the runs left: bait_record(3, 10) reads "×10",
// which is also what a resume answers.
json bait_record(int done, int total)
{
    return {
        {"action", {{"kind", "bait"}, {"item", "Приманка Для Ботов"}}},
        {"label", "Приманка Для Ботов ×" + std::to_string(total)},
        {"done", done},
        {"total", total}};
}

// The action id is the series form from the catalogue. The check turns it into the single attack
// before anything runs, and asks for the card of Nick on the way.
json attack_record(int done, int total)
{
    return {
        {"action", {{"kind", "attack"}, {"nick", "Nick"}, {"actionId", "boevoe_napadenie_seriya"}}},
        {"label", "Боевое нападение ×" + std::to_string(total) + " → Nick"},
        {"done", done},
        {"total", total}};
}

// Puts characters straight into the engine's memory and reads their settings files back from disk,
// so a test can tell a change in memory from a write.
class RecurringCommands : public EngineFixture
{
protected:
    // Gives the engine the loopback server as its game. An attack needs both routes, first the id
    // of the nick and then the card; a bait is checked without them.
    std::optional<std::string> game_origin() override
    {
        server.on("GET", "/modules/api/getid.cgi", [](const test_support::RecordedRequest& request) {
            const bool known = request.target.find("Ghost") == std::string::npos;
            return test_support::Reply{.status = 200, .headers = {}, .body = known ? "4711|x" : "0"};
        });
        server.on("GET", "/modules/api/info.cgi", [this](const test_support::RecordedRequest&) {
            // The hook runs while the command is still waiting for its card, which is the moment a
            // test needs to switch the character or the record. An empty hook is skipped.
            if (on_card)
            {
                on_card();
            }
            // The card text is UTF-8 in this source, so it is encoded to cp1251 before it is sent.
            // The online flag is read anew for each reply.
            return test_support::Reply{
                .status = 200,
                .headers = {},
                .body = common::cp1251::encode(card_line("Nick", online.load()))};
        });
        return server.base_url();
    }

    // Makes a character active in memory only. No file is written here, so a section found on disk
    // afterwards was put there by the code under test. The assertion leaves just this helper when
    // the key is refused, and the previous character then stays active.
    void activate(const std::string& key, const json& plugins)
    {
        auto checked = rozuz_ovezoz::records::character_key::character_key(key);
        ASSERT_TRUE(checked) << key;
        store::SettingsRoot root;
        root.plugins = plugins.get<store::SectionMap>();
        *store::lock_player_settings(*context().player_settings) = store::ActivePlayer{
            .puid = *checked,
            .path = store::player_settings_path(context().player_settings->players, *checked),
            .root = std::move(root),
            .read_failed = false,
        };
    }

    std::filesystem::path settings_file(const std::string& key)
    {
        return context().player_settings->players / key / "settings.json";
    }

    // The stored "recurring" section of a character's file; null when unwritten.
    json stored_section(const std::string& key)
    {
        // A file that does not exist gives null, which the tests read as "nothing was written".
        // Text that is not JSON makes the parse throw and fails the test.
        std::ifstream in(settings_file(key));
        if (!in)
        {
            return nullptr;
        }
        const auto root = json::parse(in);
        // Takes the sections from under "plugins" when that key exists, otherwise from the top
        // level of the file.
        const auto& plugins = root.contains("plugins") ? root.at("plugins") : root;
        return plugins.contains("recurring") ? plugins.at("recurring") : json(nullptr);
    }

    // Sets the flag and the pause state by hand, with no sequence behind them, so a test sees just
    // how the commands react to that state.
    void set_running(bool paused)
    {
        auto& sequences = *context().sequences;
        sequences.running.store(true);
        *rozuz_ovezoz::locks::lock_named(sequences.pause, "test") =
            paused ? rozuz_ovezoz::sequences::PauseState::Paused : rozuz_ovezoz::sequences::PauseState::NotPaused;
    }

    // The store of the engine; counts the pushes after a write.
    plugin::RecurringPorts resume_ports()
    {
        // Saving a record needs the settings and the change notice, so the other ports stay empty.
        // The notice captures the fixture, and the ports must not outlive it.
        return plugin::RecurringPorts{
            .player = context().player_settings.get(),
            .settings_changed = [this] { ++pushes; },
            .start = {},
            .fetch_card = {},
            .own_nick = {},
        };
    }

    test_support::TestServer server;
    std::atomic<bool> online{true};
    int pushes = 0;
    std::function<void()> on_card;
};

// Count 5 shows up as "×5" in the label and a delay of 1 as 1000 in the logged settings, so the
// section holds seconds and the series works in milliseconds.
TEST_F(RecurringCommands, start_runs_the_single_form_of_a_series_id_and_refuses_what_this_build_lacks)
{
    activate("p1", {{"recurring", {{"count", 5}, {"delay", 1}}}});
    for (const json& action : {
             json{{"kind", "protect"}, {"nick", "Nick"}},
             json{{"kind", "totem"}, {"nick", "Nick"}},
         })
    {
        EXPECT_EQ(call("start_recurring", {{"action", action}}), "error: функция недоступна в этой сборке") << action;
    }
    // An unknown bait already fails while the arguments are read, so the message names the
    // argument. The two kinds above pass that step and are refused later, without the prefix.
    EXPECT_EQ(
        call("start_recurring", {{"action", {{"kind", "bait"}, {"item", "Приманка"}}}}),
        "error: invalid args `action` for command `start_recurring`: неизвестная приманка: Приманка");
    // The capture starts after the refused calls, so the line searched for below can only come
    // from this start.
    common::log::ScopedCapture log;
    EXPECT_EQ(
        call(
            "start_recurring",
            {{"action", {{"kind", "attack"}, {"nick", " Nick "}, {"actionId", "boevoe_napadenie_seriya"}}}}),
        R"(ok: "Боевое нападение ×5 → Nick")");
    bool logged = false;
    for (const auto& record : log.records())
    {
        // The line shows the action as it will run: the nick has lost its spaces and the series id
        // has become the id of the single attack. Other log lines may stand around it.
        logged |=
            record.target == plugin::LOG_TARGET &&
            record.text ==
                R"(recurring: Attack { nick: "Nick", action_id: "boevoe_napadenie" } RecurringSettings { count: SeriesCount(5), delay: SeriesDelay(1000) })";
    }
    EXPECT_TRUE(logged);
}

TEST_F(RecurringCommands, a_running_sequence_refuses_both)
{
    // A record of 3 out of 10 could be resumed, so the refusal of resume_recurring below comes
    // from the running sequence and not from a lack of something to continue.
    activate("p1", {{"recurring", {{"resume", bait_record(3, 10)}}}});
    set_running(false);
    const std::string refusal = "error: Выполняется последовательность команд — ручные действия заблокированы. Нажмите "
                                "«Стоп», чтобы прервать её.";
    EXPECT_EQ(call("start_recurring", {{"action", {{"kind", "bait"}, {"item", "Приманка Для Ботов"}}}}), refusal);
    EXPECT_EQ(call("resume_recurring"), refusal);
}

TEST_F(RecurringCommands, resume_continues_after_the_stored_runs_and_empties_a_finished_record)
{
    // None of these four can be continued: 10 of 10 has nothing left, 0 of 5 has no finished run,
    // 10000 is refused as a total even with one run done, and the last is empty already.
    for (const json& record : {bait_record(10, 10), bait_record(0, 5), bait_record(1, 10000), json::object()})
    {
        // The count stands beside the record to show that emptying the record keeps the other keys
        // of the section.
        activate("p2", {{"recurring", {{"resume", record}, {"count", 4}}}});
        EXPECT_EQ(call("resume_recurring"), "error: Нет незавершённой серии") << record;
        if (record == json::object())
        {
            EXPECT_EQ(stored_section("p2"), nullptr) << "an empty record is not written again";
        }
        else
        {
            // The key stays with an empty object as its value; it is not taken out of the section.
            EXPECT_EQ(stored_section("p2"), (json{{"count", 4}, {"resume", json::object()}})) << record;
        }
        // The rounds share p2, and the round with the empty record expects no file at all. A file
        // left over from the round before would break that check.
        std::filesystem::remove(settings_file("p2"));
    }

    // The answer names the whole series, "×10", although seven runs are left. The record stays as
    // it was until something saves a new one.
    activate("p1", {{"recurring", {{"resume", bait_record(3, 10)}}}});
    EXPECT_EQ(call("resume_recurring"), R"(ok: "Приманка Для Ботов ×10")");
    EXPECT_EQ(stored_section("p1"), nullptr) << "resuming writes nothing";
}

// Resuming an attack waits for a card from the game, and the active settings can change in that
// time. The command has to compare again after the wait and give up if the character or the record
// is no longer the same.
TEST_F(RecurringCommands, a_character_switch_during_the_attack_check_gives_up_and_keeps_the_old_record)
{
    activate("p1", {{"recurring", {{"resume", attack_record(2, 5)}}}});
    // activate takes the settings lock inside the card request. The command must therefore not
    // hold that lock while it waits for the card, or the reply could not be finished.
    on_card = [this] {
        activate("p2", json::object());
    };
    EXPECT_EQ(call("resume_recurring"), "error: Нет незавершённой серии");
    EXPECT_EQ(stored_section("p1"), nullptr);

    // The character is the same this time, but its record goes from 2 to 3 finished runs during
    // the wait. Starting from the older number would repeat a run.
    on_card = [this] {
        activate("p1", {{"recurring", {{"resume", attack_record(3, 5)}}}});
    };
    activate("p1", {{"recurring", {{"resume", attack_record(2, 5)}}}});
    EXPECT_EQ(call("resume_recurring"), "error: Нет незавершённой серии") << "the record moved on meanwhile";

    // The same record without a change during the wait is accepted, so the two refusals above come
    // from the change and not from the attack itself.
    on_card = nullptr;
    activate("p1", {{"recurring", {{"resume", attack_record(2, 5)}}}});
    EXPECT_EQ(call("resume_recurring"), R"(ok: "Боевое нападение ×5 → Nick")");
}

TEST_F(RecurringCommands, the_resume_record_is_written_once_for_its_character_and_never_for_a_bad_key)
{
    activate("p1", {{"recurring", {{"count", 3}}}});
    auto record = ruzad_ived::plugins::recurring::settings::recurring::SeriesResume{
        .action = ra::Bait{},
        .label = "Приманка Для Ботов ×5",
        .done = 3,
        .total = 5,
    };
    // The first save merges the record into the section: count 3 is kept, the file is written, the
    // settings in memory follow and one push goes out.
    plugin::save_series_resume(resume_ports(), "p1", record);
    const json written = {{"count", 3}, {"resume", plugin::series_resume_json(record)}};
    EXPECT_EQ(stored_section("p1"), written);
    // The form is spelled out by hand because the value compared above comes from
    // series_resume_json itself and would follow any change made there.
    EXPECT_EQ(
        written.at("resume"),
        (json{
            {"action", {{"kind", "bait"}, {"item", "Приманка Для Ботов"}}},
            {"label", "Приманка Для Ботов ×5"},
            {"done", 3},
            {"total", 5}}));
    EXPECT_EQ(
        store::read_player_setting(*context().player_settings, "recurring", "resume"),
        std::optional<json>(written.at("resume")))
        << "the active character's settings are in force";
    EXPECT_EQ(pushes, 1);

    // With the file gone, a second write would show up as a new file. The record equals the one
    // already in force, so nothing is written.
    std::filesystem::remove(settings_file("p1"));
    plugin::save_series_resume(resume_ports(), "p1", record);
    EXPECT_FALSE(std::filesystem::exists(settings_file("p1"))) << "the same record is not written twice";

    plugin::save_series_resume(resume_ports(), "p9", std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(settings_file("p9"))) << "emptying a missing record writes nothing";
    // p9 is not active, so its section is built from its own file and holds the record alone,
    // without the count of p1.
    plugin::save_series_resume(resume_ports(), "p9", record);
    EXPECT_EQ(stored_section("p9"), (json{{"resume", plugin::series_resume_json(record)}}));
    EXPECT_EQ(
        store::read_player_setting(*context().player_settings, "recurring", "resume"),
        std::optional<json>(written.at("resume")))
        << "another character's write leaves the active one alone";
    // Still the one push from the first save: neither the repeated record nor the writes for p9
    // added another.
    EXPECT_EQ(pushes, 1);

    common::log::ScopedCapture log;
    // Three saves that must write nothing. The bad key and the section that is the number 7 each
    // leave a warning; the call without a key returns silently, which the exact list below
    // confirms.
    plugin::save_series_resume(resume_ports(), "a-b", record);
    plugin::save_series_resume(resume_ports(), std::nullopt, record);
    activate("p3", {{"recurring", 7}});
    plugin::save_series_resume(resume_ports(), "p3", record);
    std::vector<std::string> warnings;
    for (const auto& line : log.records())
    {
        if (line.target == plugin::LOG_TARGET)
        {
            warnings.push_back(line.text);
        }
    }
    EXPECT_EQ(
        warnings,
        (std::vector<std::string>{
            "recurring: resume record not saved: invalid puid: a-b",
            "recurring: the slice is not an object; resume record not saved",
        }));
    EXPECT_FALSE(std::filesystem::exists(settings_file("p3")));
}

// The check on ports of its own: a card service and the own nick.
struct FakeGame
{
    // The self-attack case uses "me" against this "Me", so the comparison must ignore letter case.
    std::optional<std::string> own = "Me";
    std::expected<PlayerCard, std::string> card = PlayerCard{};
    int lookups = 0;

    plugin::RecurringPorts ports()
    {
        return plugin::RecurringPorts{
            .player = nullptr,
            .settings_changed = {},
            .start = {},
            .fetch_card = [this](std::string_view nick) -> std::expected<PlayerCard, std::string> {
                // Counted before the outcome is known, so a failed lookup counts too. A count of 0
                // proves that a refusal came before the game was asked.
                ++lookups;
                if (!card)
                {
                    return card;
                }
                auto out = *card;
                // The card takes the nick it was asked for, so one prepared card serves whatever
                // target a case names.
                out.nick = std::string(nick);
                return out;
            },
            .own_nick = [this] { return own; },
        };
    }
};

TEST(CheckSeriesAction, answers_the_action_to_run_or_the_first_refusal)
{
    PlayerCard online_card;
    online_card.online = true;

    struct Case
    {
        ra::RecurringAction action;
        std::expected<PlayerCard, std::string> card;
        std::expected<ra::RecurringAction, std::string> expected;
        int lookups;
    };

    // The cases with 0 lookups are decided from the action and the own nick alone. The card is
    // asked for last, and its failures carry the nick in front, as in "N: игрок не в сети". A
    // default card counts as offline.
    const Case cases[] = {
        {ra::Bait{}, online_card, ra::Bait{}, 0},
        {ra::Protect{.nick = "N", .last_fight = std::nullopt, .retry_secs = 30},
         online_card,
         std::unexpected("функция недоступна в этой сборке"),
         0},
        {ra::Totem{.nick = "N", .own_level = 0, .last_at_ms = std::nullopt},
         online_card,
         std::unexpected("функция недоступна в этой сборке"),
         0},
        {ra::Attack{.nick = "  ", .action_id = "boevoe_napadenie"}, online_card, std::unexpected("не указан игрок"), 0},
        {ra::Attack{.nick = "N", .action_id = "nope"}, online_card, std::unexpected("неизвестное действие: nope"), 0},
        {ra::Attack{.nick = " N ", .action_id = "boevoe_napadenie_seriya"},
         online_card,
         ra::Attack{.nick = "N", .action_id = "boevoe_napadenie"},
         1},
        {ra::Attack{.nick = "me", .action_id = "boevoe_napadenie"},
         online_card,
         std::unexpected("нельзя напасть на себя"),
         0},
        {ra::Attack{.nick = "N", .action_id = "boevoe_napadenie"},
         PlayerCard{},
         std::unexpected("N: игрок не в сети"),
         1},
        {ra::Attack{.nick = "N", .action_id = "boevoe_napadenie"},
         std::unexpected(std::string("игрок не найден")),
         std::unexpected("N: игрок не найден"),
         1},
    };
    for (const auto& c : cases)
    {
        // A new game for each case, so its lookups start from zero.
        FakeGame game;
        game.card = c.card;
        EXPECT_EQ(plugin::check_series_action(game.ports(), c.action), c.expected) << plugin::debug_form(c.action);
        EXPECT_EQ(game.lookups, c.lookups) << plugin::debug_form(c.action);
    }
}

TEST(CheckSeriesAction, catalog_entries_that_are_no_single_attack_are_refused_by_their_name)
{
    for (const auto& def : ruzad_ived::plugins::player_actions::player_actions())
    {
        const bool single = std::holds_alternative<ruzad_ived::plugins::player_actions::Single>(def.pack);
        const bool attack = def.kind == ruzad_ived::plugins::player_actions::PlayerActionKind::Attack;
        const bool series = std::holds_alternative<ruzad_ived::plugins::player_actions::Series>(def.pack);
        // Single attacks and series entries are the ones that can be run in a series, so they are
        // skipped. What remains must be refused under its display name and not its id.
        if ((single && attack) || series)
        {
            continue;
        }
        FakeGame game;
        PlayerCard card;
        // The target is online, so a refusal cannot be put down to the card.
        card.online = true;
        game.card = card;
        EXPECT_EQ(
            plugin::check_series_action(game.ports(), ra::Attack{.nick = "N", .action_id = std::string(def.id)}),
            (std::expected<ra::RecurringAction, std::string>(
                std::unexpected("«" + std::string(def.name) + "» не запускается серией"))))
            << def.id;
    }
}

} // namespace

} // namespace recurring_commands_test

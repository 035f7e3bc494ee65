// The mine commands through the real dispatcher: what each request posts to
// the mine driver and the refusals that post nothing, the copies of the
// driver's state and page, the built-in mines map, and the mine tiles store
// of the session's character (edits, clearings, the bundle out and back in).

#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/dispatch_fixture.hpp"
#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/plugins/mines/records/view.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"
#include "rozuz_ovezoz/tasks/state_answers.hpp"
#include "ruzad_ived/plugins/mines/atlas.hpp"
#include "ruzad_ived/plugins/mines/driver.hpp"

namespace mine_commands_test
{

namespace
{

using dispatch_fixture::EngineFixture;
using nlohmann::json;
namespace atlas = ruzad_ived::plugins::mines::atlas;
namespace md = ruzad_ived::plugins::mines::driver;

// The full text each blocked command answers with; the tests compare it whole.
constexpr std::string_view REFUSAL =
    "error: Выполняется последовательность команд — ручные действия заблокированы. Нажмите «Стоп», чтобы прервать "
    "её.";
// The store of the character whose cookie value is 777, the one the tests set.
constexpr std::string_view TILES_FILE = "data/mine-tiles/777.json";

// The tests stand at the driver's end of the mine channel. A command is called, then `posted`
// shows which events it left there; state and files are set directly in the context and the
// sandbox.
class MineCommands : public EngineFixture
{
protected:
    // `running` stays true while paused, so it alone does not tell whether manual commands are
    // blocked; the pause state next to it does. A name other than the three tested means that no
    // sequence runs.
    void set_sequence_phase(const char* phase)
    {
        auto& sequences = *context().sequences;
        // As a view, the comparisons below compare the text and not the pointers.
        const std::string_view p = phase;
        sequences.running.store(p == "running" || p == "waitingManual" || p == "paused");
        *rozuz_ovezoz::locks::lock_named(sequences.pause, "test") =
            p == "paused" ? rozuz_ovezoz::sequences::PauseState::Paused
                          : rozuz_ovezoz::sequences::PauseState::NotPaused;
    }

    // The mine stores are kept per character, and this cookie names the character; without it
    // reads come back empty and edits are dropped.
    void set_cookie(const std::string& value)
    {
        std::vector<std::string> cookies{"VazidOdez=" + value + "; Path=/"};
        context().proxy_state->cookie_jar->accept(*rozuz_ovezoz::http::parse_url("http://127.0.0.1:9/"), cookies);
    }

    // Gives the events since the last call and empties the channel. Tests call it once up front
    // and drop the result, so that the receiver is held and nothing older is counted.
    std::vector<md::MineEvent> posted()
    {
        // The receiver can be taken out of the context only once, so it is kept for the later
        // calls.
        if (!driver)
        {
            driver = rozuz_ovezoz::tasks::channels::try_take_receiver(context().mine->events);
        }
        std::vector<md::MineEvent> out;
        // Does not wait: the loop ends as soon as the channel is empty. That is enough here,
        // because a command has posted its event before it answers.
        while (auto next = driver->try_recv())
        {
            out.push_back(std::move(*next));
        }
        return out;
    }

    // Compares the exact name, so `mine:tile` for one cell does not also collect `mine:tiles` for
    // the whole store.
    std::vector<std::string> events_named(std::string_view name)
    {
        std::vector<std::string> out;
        for (const auto& event : sink->events())
        {
            if (event.name == name)
            {
                out.push_back(event.payload.dump());
            }
        }
        return out;
    }

    // On an error answer the failure is recorded and a null value returned, so the parser does not
    // throw on text that is no JSON.
    json answer_json(const std::string& answer)
    {
        EXPECT_TRUE(answer.starts_with("ok: ")) << answer;
        return answer.starts_with("ok: ") ? json::parse(answer.substr(4)) : json();
    }

    // Empty until `posted` is first called; a test that takes the receiver itself must not use
    // `posted`.
    std::optional<rt::Receiver<md::MineEvent>> driver;
};

TEST_F(MineCommands, each_request_posts_its_one_event_unchanged)
{
    namespace ev = md::event;

    struct Case
    {
        const char* name;
        json args;
        md::MineEvent event;
    };

    // A level that is absent or null gives the plain `WalkTo`, and a number gives `WalkToLevel`.
    // The coordinate 255 is the highest that passes; 256 is refused in the next test.
    const Case cases[] = {
        {"mine_walk_to", {{"x", 5}, {"y", 7}}, ev::WalkTo{.x = 5, .y = 7}},
        {"mine_walk_to", {{"x", 5}, {"y", 7}, {"level", nullptr}}, ev::WalkTo{.x = 5, .y = 7}},
        {"mine_walk_to", {{"x", 5}, {"y", 7}, {"level", 2}}, ev::WalkToLevel{.x = 5, .y = 7, .level = 2}},
        {"mine_walk_to", {{"x", 255}, {"y", 0}}, ev::WalkTo{.x = 255, .y = 0}},
        {"mine_start_walk", {}, ev::StartWalk{}},
        {"mine_cancel_walk", {}, ev::CancelWalk{}},
        {"mine_resume_walk", {}, ev::ResumeWalk{}},
        {"mine_elevator", {{"up", true}}, ev::Elevator{.up = true}},
        {"mine_elevator", {{"up", false}}, ev::Elevator{.up = false}},
        {"mine_digg", {}, ev::Digg{}},
    };
    (void)posted();
    for (const auto& c : cases)
    {
        EXPECT_EQ(call(c.name, c.args), "ok: null") << c.name << " " << c.args.dump();
        // Emptied after each case, so the count of one holds for this command alone.
        const auto got = posted();
        ASSERT_EQ(got.size(), 1u) << c.name;
        EXPECT_TRUE(got[0] == c.event) << c.name << " " << c.args.dump();
    }
}

TEST_F(MineCommands, bad_arguments_are_refused_before_anything_is_posted)
{
    struct Case
    {
        const char* name;
        json args;
        std::string prefix;
    };

    // Values are refused and not bent to fit: 256 does not wrap to 0, 5.5 is not cut to 5, and "5"
    // or "true" are not read as a number or a switch. Null is refused for `up`, though it is fine
    // for the optional `level`. `get_mine_level` posts nothing but checks its numbers the same
    // way.
    const Case cases[] = {
        {"mine_walk_to", {{"x", 256}, {"y", 7}}, "error: invalid args `x` for command `mine_walk_to`: "},
        {"mine_walk_to", {{"x", -1}, {"y", 7}}, "error: invalid args `x` for command `mine_walk_to`: "},
        {"mine_walk_to", {{"x", 5.5}, {"y", 7}}, "error: invalid args `x` for command `mine_walk_to`: "},
        {"mine_walk_to", {{"x", "5"}, {"y", 7}}, "error: invalid args `x` for command `mine_walk_to`: "},
        {"mine_walk_to",
         {{"x", 5}},
         "error: invalid args `y` for command `mine_walk_to`: command mine_walk_to missing required key y"},
        {"mine_walk_to",
         {{"x", 5}, {"y", 7}, {"level", 300}},
         "error: invalid args `level` for command `mine_walk_to`: "},
        {"mine_elevator", {{"up", "true"}}, "error: invalid args `up` for command `mine_elevator`: "},
        {"mine_elevator", {{"up", nullptr}}, "error: invalid args `up` for command `mine_elevator`: "},
        {"get_mine_level",
         {{"mineId", 300}, {"level", 1}},
         "error: invalid args `mineId` for command `get_mine_level`: "},
    };
    (void)posted();
    for (const auto& c : cases)
    {
        // The command in the message is run a second time only when the check fails.
        EXPECT_TRUE(call(c.name, c.args).starts_with(c.prefix))
            << c.name << " " << c.args.dump() << " → " << call(c.name, c.args);
    }
    // One look after the loop covers all the cases, since nothing has emptied the channel in
    // between.
    EXPECT_TRUE(posted().empty());
}

TEST_F(MineCommands, a_running_sequence_blocks_every_posting_command_until_it_is_paused)
{
    // The commands that post to the driver, with valid arguments, so that only the guard can
    // refuse them.
    const std::vector<std::pair<const char*, json>> posting = {
        {"mine_walk_to", {{"x", 1}, {"y", 2}}},
        {"mine_start_walk", {}},
        {"mine_cancel_walk", {}},
        {"mine_resume_walk", {}},
        {"mine_elevator", {{"up", true}}},
        {"mine_digg", {}},
    };
    (void)posted();
    set_sequence_phase("running");
    for (const auto& [name, args] : posting)
    {
        EXPECT_EQ(call(name, args), REFUSAL) << name;
    }
    EXPECT_TRUE(call("mine_elevator").starts_with("error: invalid args `up`")) << "arguments come before the guard";
    // Reading stays possible while a sequence runs, as it posts nothing.
    EXPECT_TRUE(call("get_mine_state").starts_with("ok: "));
    EXPECT_EQ(call("get_mine_page"), "ok: null");
    EXPECT_TRUE(posted().empty());

    set_sequence_phase("paused");
    for (const auto& [name, args] : posting)
    {
        EXPECT_EQ(call(name, args), "ok: null") << name;
    }
    // One event for each command. The channel was found empty just before, so none of them can
    // come from a refused call.
    EXPECT_EQ(posted().size(), posting.size());
}

TEST_F(MineCommands, with_the_driver_gone_every_posting_command_names_the_channel)
{
    (void)rozuz_ovezoz::tasks::channels::try_take_receiver(context().mine->events);
    // These four take no arguments; the walk and the lift follow below with theirs. The receiver
    // was dropped as soon as it was taken, which closed the channel.
    for (const std::string name : {"mine_start_walk", "mine_cancel_walk", "mine_resume_walk", "mine_digg"})
    {
        EXPECT_EQ(call(name), "error: mine event send: channel closed") << name;
    }
    EXPECT_EQ(call("mine_walk_to", {{"x", 1}, {"y", 1}}), "error: mine event send: channel closed");
    EXPECT_EQ(call("mine_elevator", {{"up", false}}), "error: mine event send: channel closed");
}

TEST_F(MineCommands, the_state_is_written_with_its_phase_tagged_and_its_keys_in_order)
{
    // A phase without data is written as a bare name, and `Riding` below as an object with the
    // name as its key. Values that are not known stay in the answer as null.
    EXPECT_EQ(
        call("get_mine_state"),
        R"(ok: {"state":"Idle","pos":null,"cooldown_secs":null,"out_of_torches":false,"goal":null,"journey":[],"step_secs":null})");
    rozuz_ovezoz::plugins::mines::view::MineStateView view;
    // Each field gets a different number, so a swapped pair would show: x 4 and y 7 move under
    // `at`, while the mine and the level stay beside it.
    view.state = md::phase::Riding{.up = true};
    view.pos = ruzad_ived::plugins::mines::path::MinePlace{.x = 4, .y = 7, .mine_id = 1, .level = 3};
    view.cooldown_secs = 12;
    view.step_secs = 3;
    *rozuz_ovezoz::locks::write_named(context().mine->view, "test") = view;
    EXPECT_EQ(
        call("get_mine_state"),
        R"(ok: {"state":{"Riding":{"up":true}},"pos":{"mine_id":1,"level":3,"at":{"x":4,"y":7}},"cooldown_secs":12,"out_of_torches":false,"goal":null,"journey":[],"step_secs":3})");
}

TEST_F(MineCommands, the_walk_requests_answer_the_walkers_state_once_the_driver_took_them)
{
    namespace answers = rozuz_ovezoz::tasks::state_answers;
    auto& mine = *context().mine;
    // The test takes the driver's place itself. `events` lives outside the thread, so the channel
    // is still open after the thread has ended.
    auto events = rozuz_ovezoz::tasks::channels::try_take_receiver(mine.events).value();
    // From here on a walk command follows its event with a question for the state and waits for
    // the answer; with the switch off it just answers null.
    answers::set_answering(mine.answers, true);
    // A driver that answers each ask with the count of walk requests before it.
    std::thread answering([&] {
        // Touched by this thread alone; the test sees it only through the answers.
        std::uint16_t taken = 0;
        // Waits for the next event, and ends as well if the channel is closed.
        while (auto event = events.recv())
        {
            // The ticket pairs the answer with the command that asked. `cooldown_secs` is used
            // here simply to carry the count back.
            if (const auto* asked = std::get_if<md::event::StateAsked>(&*event))
            {
                rozuz_ovezoz::plugins::mines::view::MineStateView view;
                view.cooldown_secs = taken;
                answers::give_answer(mine.answers, asked->ticket, view);
                continue;
            }
            // The dig is the test's last command on this thread's watch and serves as its stop
            // sign.
            if (std::holds_alternative<md::event::Digg>(*event))
            {
                return;
            }
            // The settings push sends the driver its switches too.
            const bool walk = std::holds_alternative<md::event::WalkTo>(*event) ||
                              std::holds_alternative<md::event::StartWalk>(*event) ||
                              std::holds_alternative<md::event::CancelWalk>(*event) ||
                              std::holds_alternative<md::event::ResumeWalk>(*event);
            // Only walk requests count, so other events the engine sends cannot shift the numbers.
            taken += walk ? 1 : 0;
        }
    });
    const std::pair<const char*, json> requests[] = {
        {"mine_walk_to", {{"x", 5}, {"y", 7}}},
        {"mine_start_walk", json::object()},
        {"mine_cancel_walk", json::object()},
        {"mine_resume_walk", json::object()},
    };
    std::uint16_t count = 0;
    for (const auto& [name, args] : requests)
    {
        // The command's own request is counted in its answer: the first must answer 1 and the
        // fourth 4. A question sent ahead of the event would bring back one less.
        ++count;
        EXPECT_EQ(
            call(name, args),
            R"(ok: {"state":"Idle","pos":null,"cooldown_secs":)" + std::to_string(count) +
                R"(,"out_of_torches":false,"goal":null,"journey":[],"step_secs":null})")
            << name;
    }
    // The lift and a dig only post theirs.
    EXPECT_EQ(call("mine_digg", json::object()), "ok: null");
    // Returns because the dig above ended the thread's loop.
    answering.join();
    // Switched off before the next call, as nobody is left to answer a question.
    answers::set_answering(mine.answers, false);
    EXPECT_EQ(call("mine_cancel_walk", json::object()), "ok: null") << "no driver answers any more";
}

TEST_F(MineCommands, the_mines_map_answers_without_a_character)
{
    const auto& levels = atlas::mine_atlas();
    ASSERT_FALSE(levels.empty());
    const atlas::MineLevel& first = levels.front();
    // No cookie is set in this test: the map is built in and belongs to no character. The first
    // level of the atlas is used, so the test fixes no mine number.
    const json level = answer_json(call("get_mine_level", {{"mineId", first.mine_id}, {"level", first.level}}));
    EXPECT_EQ(level["mine_id"], first.mine_id);
    EXPECT_EQ(level["level"], first.level);
    EXPECT_EQ(level["mine_name"], first.mine_name);
    EXPECT_EQ(level["grid"], 21);
    // A grid of 21 by 21 makes 441 cells. A wrong size stops the test before the loop reads past
    // the end.
    ASSERT_EQ(level["cells"].size(), 441u);
    // The flag asks for the lift down. A level may lack either lift, which is why each result is
    // tested before it is used.
    const auto up = atlas::lift_cell(first, false);
    const auto down = atlas::lift_cell(first, true);
    for (std::size_t i = 0; i < 441; ++i)
    {
        const json& cell = level["cells"][i];
        // The cells run row by row: index 50 is x 8, y 2, since 50 = 2 * 21 + 8.
        const atlas::Xy at{static_cast<std::uint8_t>(i % 21), static_cast<std::uint8_t>(i / 21)};
        EXPECT_EQ(cell["img"], first.cells[i].img) << i;
        EXPECT_EQ(cell["walkable"], first.cells[i].walkable) << i;
        EXPECT_EQ(cell["elevator"], first.cells[i].elevator) << i;
        const json lift = up && *up == at ? json("up") : down && *down == at ? json("down") : json(nullptr);
        EXPECT_EQ(cell["lift"], lift) << i;
    }
    // A pair that fits the number range but is not in the atlas answers null, not an error.
    EXPECT_EQ(call("get_mine_level", {{"mineId", 255}, {"level", 255}}), "ok: null");

    const json catalog = answer_json(call("get_mine_catalog"));
    ASSERT_FALSE(catalog.empty());
    // Each id must be strictly greater than the one before, which rules out duplicates too.
    for (std::size_t i = 1; i < catalog.size(); ++i)
    {
        EXPECT_LT(catalog[i - 1]["mine_id"], catalog[i]["mine_id"]) << "one entry per mine, ascending";
    }
    for (const json& entry : catalog)
    {
        // `levels` is the highest level number and not the count of rows: a mine with the levels
        // 1, 2 and 4 would have to say 4.
        std::uint8_t highest = 0;
        for (const auto& row : levels)
        {
            if (row.mine_id == entry["mine_id"])
            {
                highest = std::max(highest, row.level);
            }
        }
        EXPECT_EQ(entry["levels"], highest);
    }
}

TEST_F(MineCommands, without_a_character_the_store_reads_empty_and_edits_change_nothing)
{
    EXPECT_EQ(call("read_mine_tiles"), R"(ok: {"tiles":{}})");
    // An edit without a character still answers as done, so the front end sees no error; that
    // nothing happened shows in the missing event and the missing folder below.
    EXPECT_EQ(
        call("set_mine_tile_kind", {{"mineId", 2}, {"level", 1}, {"x", 10}, {"y", 5}, {"kind", "good"}}),
        "ok: null");
    EXPECT_EQ(
        call("set_mine_tile_note", {{"mineId", 2}, {"level", 1}, {"x", 10}, {"y", 5}, {"note", "x"}}),
        "ok: null");
    EXPECT_TRUE(events_named("mine:tile").empty());
    // The answer is a JSON text that holds the bundle as a string, so it is parsed twice.
    const json bundle =
        json::parse(answer_json(call("build_mine_tiles_bundle", {{"appVersion", "1.0"}})).get<std::string>());
    EXPECT_EQ(bundle["tiles"], json::object());
    EXPECT_FALSE(std::filesystem::exists(box.path("data/mine-tiles")));
}

TEST_F(MineCommands, a_mark_and_a_note_are_set_stamped_and_removed_again)
{
    set_cookie("777");
    const json cell = {{"mineId", 2}, {"level", 1}, {"x", 10}, {"y", 5}};
    // Copies the cell's address and adds one argument, leaving `cell` free for the call without a
    // kind.
    auto with = [&](const char* key, json value) {
        json args = cell;
        args[key] = std::move(value);
        return args;
    };

    EXPECT_EQ(call("set_mine_tile_kind", with("kind", "good")), "ok: null");
    auto tiles = events_named("mine:tile");
    ASSERT_EQ(tiles.size(), 1u);
    const json event = json::parse(tiles[0]);
    // The key is mine, level, x and y joined by colons, here 2, 1, 10 and 5.
    EXPECT_EQ(event["key"], "2:1:10:5");
    EXPECT_EQ(event["tile"]["kind"], "good");
    const json stored = answer_json(call("read_mine_tiles"));
    EXPECT_EQ(stored["tiles"]["2:1:10:5"]["kind"], "good");
    // The stamp is the time of the edit, so only its type can be checked.
    EXPECT_TRUE(stored["tiles"]["2:1:10:5"]["kind_at"].is_number_unsigned());
    EXPECT_TRUE(std::filesystem::exists(box.path(std::string(TILES_FILE))));

    // The kinds are matched by exact spelling: a capital letter is enough to be refused.
    for (const json& bad : {json("Good"), json("great"), json(3)})
    {
        EXPECT_TRUE(call("set_mine_tile_kind", with("kind", bad))
                        .starts_with("error: invalid args `kind` for command `set_mine_tile_kind`: "))
            << bad.dump();
    }

    sink->clear();
    EXPECT_EQ(call("set_mine_tile_kind", cell), "ok: null") << "no kind clears it";
    // The mark was all this cell had, so the cell itself goes and the event carries null for it.
    EXPECT_EQ(events_named("mine:tile"), (std::vector<std::string>{R"({"key":"2:1:10:5","tile":null})"}));
    EXPECT_EQ(call("read_mine_tiles"), R"(ok: {"tiles":{}})");

    std::string letters;
    // 500 letters are 1000 bytes in UTF-8. The note is trimmed and then cut by letters to 400,
    // which is 800 bytes; a cut at 400 bytes would keep only half of that.
    for (int i = 0; i < 500; ++i)
    {
        letters += "ж";
    }
    EXPECT_EQ(call("set_mine_tile_note", with("note", "  " + letters + "  ")), "ok: null");
    const json noted = answer_json(call("read_mine_tiles"))["tiles"]["2:1:10:5"];
    EXPECT_EQ(noted["note"], letters.substr(0, 800)) << "400 letters of two bytes each";
    EXPECT_TRUE(noted.contains("note_at"));

    // The mark gives the cell something else to hold, so clearing the note does not remove the
    // cell as it did above.
    EXPECT_EQ(call("set_mine_tile_kind", with("kind", "bad")), "ok: null");
    EXPECT_EQ(call("set_mine_tile_note", with("note", "   ")), "ok: null") << "blanks clear the note";
    const json kept = answer_json(call("read_mine_tiles"))["tiles"]["2:1:10:5"];
    EXPECT_FALSE(kept.contains("note"));
    EXPECT_EQ(kept["kind"], "bad");
    EXPECT_TRUE(kept.contains("note_at")) << "the clearing is stamped while the cell stays";
}

TEST_F(MineCommands, clearing_marks_keeps_the_samples_and_forgetting_a_source_drops_its_samples)
{
    set_cookie("777");
    // Three cells for three outcomes: one with only a mark, one with a mark and the character's
    // own samples, and one with samples shared by the source `peer`.
    box.write(
        std::string(TILES_FILE),
        R"({"sources":{"peer":"Друг"},"tiles":{"1:1:1:1":{"kind":"good","kind_at":5},"1:1:2:2":{"kind":"bad","own":{"digs":2,"finds":1,"res":{"Руда":20},"last_ts_ms":9}},"1:1:3:3":{"shared":{"peer":{"digs":1,"finds":0,"res":{},"last_ts_ms":3}}}}})");

    EXPECT_EQ(call("clear_mine_tile_marks"), "ok: null");
    const std::string text = call("read_mine_tiles");
    // Searched in the raw answer, because parsing into `nlohmann::json` would sort the keys and
    // hide a changed order.
    EXPECT_NE(
        text.find(R"("1:1:2:2":{"own":{"digs":2,"finds":1,"res":{"Руда":20},"last_ts_ms":9}})"),
        std::string::npos)
        << "the answer keeps the record's member order: " << text;
    json store = answer_json(text);
    EXPECT_FALSE(store["tiles"].contains("1:1:1:1")) << "a cell of only a mark goes";
    // The mark is gone and the samples are untouched, with every number as written.
    EXPECT_EQ(
        store["tiles"]["1:1:2:2"],
        json::parse(R"({"own":{"digs":2,"finds":1,"res":{"Руда":20},"last_ts_ms":9}})"));
    // Clearing many cells sends the whole store once, not one event per cell.
    EXPECT_EQ(events_named("mine:tiles").size(), 1u);

    sink->clear();
    EXPECT_EQ(call("forget_mine_tile_source", {{"sourceId", "nobody"}}), "ok: null");
    EXPECT_EQ(events_named("mine:tiles").size(), 1u) << "an unknown source still saves and tells";
    EXPECT_EQ(call("forget_mine_tile_source", {{"sourceId", "peer"}}), "ok: null");
    store = answer_json(call("read_mine_tiles"));
    // The last source is forgotten, so the key itself disappears and no empty object is left.
    EXPECT_FALSE(store.contains("sources"));
    // This cell held nothing but the forgotten source's samples, so it goes too; the cell with own
    // samples stays.
    EXPECT_FALSE(store["tiles"].contains("1:1:3:3"));
    EXPECT_TRUE(store["tiles"].contains("1:1:2:2"));
    EXPECT_TRUE(call("forget_mine_tile_source").starts_with("error: invalid args `sourceId`"));
}

TEST_F(MineCommands, reset_deletes_the_file_and_tells_the_front_end)
{
    set_cookie("777");
    // Puts something into the store first, so that there is a file to delete.
    EXPECT_EQ(
        call("set_mine_tile_kind", {{"mineId", 1}, {"level", 1}, {"x", 1}, {"y", 1}, {"kind", "neutral"}}),
        "ok: null");
    ASSERT_TRUE(std::filesystem::exists(box.path(std::string(TILES_FILE))));
    sink->clear();
    EXPECT_EQ(call("reset_mine_tiles"), "ok: null");
    EXPECT_FALSE(std::filesystem::exists(box.path(std::string(TILES_FILE))));
    // The event carries the new, empty store, so the front end need not ask again.
    EXPECT_EQ(events_named("mine:tiles"), (std::vector<std::string>{R"({"tiles":{}})"}));
    EXPECT_EQ(call("read_mine_tiles"), R"(ok: {"tiles":{}})");
    EXPECT_EQ(call("reset_mine_tiles"), "ok: null") << "a missing file counts as deleted";
}

TEST_F(MineCommands, a_built_bundle_keeps_one_source_id_and_imports_back_without_warnings)
{
    set_cookie("777");
    EXPECT_TRUE(call("build_mine_tiles_bundle")
                    .starts_with("error: invalid args `appVersion` for command `build_mine_tiles_bundle`: command "
                                 "build_mine_tiles_bundle missing "
                                 "required key appVersion"));
    // Taken from the atlas, so the marked cell lies on a level that exists in the built-in map.
    const auto level = atlas::mine_atlas().front();
    EXPECT_EQ(
        call(
            "set_mine_tile_kind",
            {{"mineId", level.mine_id}, {"level", level.level}, {"x", 3}, {"y", 4}, {"kind", "good"}}),
        "ok: null");

    sink->clear();
    // The first build also changes the store: it makes the source id that marks where the
    // knowledge comes from.
    const std::string first =
        answer_json(call("build_mine_tiles_bundle", {{"appVersion", "1.1.9"}})).get<std::string>();
    EXPECT_EQ(events_named("mine:tiles").size(), 1u) << "the new source id is saved and told";
    const json bundle = json::parse(first);
    EXPECT_EQ(bundle["kind"], "keldmark.mine-tiles");
    EXPECT_EQ(bundle["version"], 2);
    EXPECT_EQ(bundle["appVersion"], "1.1.9");
    const std::string key = atlas::mine_tile_key(level.mine_id, level.level, 3, 4);
    EXPECT_EQ(bundle["tiles"][key]["kind"], "good");
    const json store = answer_json(call("read_mine_tiles"));
    ASSERT_TRUE(store.contains("source_id"));
    EXPECT_EQ(store["source_id"].get<std::string>().size(), 32u);

    // The second build finds the id in the store, so it has nothing to save and sends no event.
    // The same id each time lets a receiver see both bundles as one source.
    sink->clear();
    (void)call("build_mine_tiles_bundle", {{"appVersion", "1.1.9"}});
    EXPECT_TRUE(events_named("mine:tiles").empty()) << "the id is made once";
    EXPECT_EQ(answer_json(call("read_mine_tiles"))["source_id"], store["source_id"]);

    // The character's own bundle goes back into the same store. Nothing in it may be dropped with
    // a warning, so building and reading must agree on the format.
    const json report = answer_json(call("import_mine_tiles", {{"json", first}}));
    EXPECT_EQ(report["warnings"], json::array()) << report.dump();
    EXPECT_EQ(report.begin().key(), "added") << "the report's keys keep their order";
}

TEST_F(MineCommands, an_import_that_is_no_knowledge_file_answers_the_readers_refusal)
{
    set_cookie("777");
    // Three ways to fail, each with its own text: valid JSON that is no object, text that is no
    // JSON, and an object that does not say it is a mine knowledge file. All of them leave the
    // store alone and send no event.
    EXPECT_EQ(call("import_mine_tiles", {{"json", "[1,2]"}}), "error: Не удалось прочитать файл: неверный формат");
    EXPECT_EQ(call("import_mine_tiles", {{"json", "не json"}}), "error: Не удалось прочитать файл: это не JSON");
    EXPECT_EQ(call("import_mine_tiles", {{"json", R"({"tiles":{}})"}}), "error: Это не файл знаний о шахтах");
    EXPECT_TRUE(events_named("mine:tiles").empty());
}

TEST_F(MineCommands, the_journal_and_statistics_read_and_reset_for_the_character)
{
    // Checked before a character is set, so a bad limit is refused even when there would be
    // nothing to read.
    for (const json& limit : {json(-1), json(1.5), json("2")})
    {
        EXPECT_TRUE(call("read_mine_journal", {{"limit", limit}})
                        .starts_with("error: invalid args `limit` for command `read_mine_journal`: "))
            << limit.dump();
    }
    EXPECT_TRUE(call("read_mine_journal").starts_with("error: invalid args `limit`"));
    EXPECT_EQ(call("read_mine_journal", {{"limit", 5}}), "ok: []") << "no character";
    EXPECT_EQ(call("clear_mine_journal"), "ok: null");
    // Without a character, reads give empty records in their full form, and clearing counts as
    // done.
    EXPECT_EQ(call("read_mine_stats"), R"(ok: {"items":{}})");
    EXPECT_EQ(call("read_mine_spent"), R"(ok: {"bliss":{},"pickaxes":{},"lights":{}})");

    set_cookie("777");
    // One file feeds two commands: `read_mine_stats` takes the start and the items, and
    // `read_mine_spent` takes the `spent` part with its own, later start of 12.
    box.write(
        "data/mine-stats/777.json",
        R"({"started_ts_ms":10,"items":{"Руда":20},"spent":{"since_ts_ms":12,"bliss":{},"pickaxes":{"Кирка":1},"lights":{}}})");
    EXPECT_EQ(call("read_mine_stats"), R"(ok: {"started_ts_ms":10,"items":{"Руда":20}})");
    EXPECT_EQ(call("read_mine_spent"), R"(ok: {"since_ts_ms":12,"bliss":{},"pickaxes":{"Кирка":1},"lights":{}})");
    // The journal has its own file with one entry per line, and each entry is answered as it was
    // written.
    box.write(
        "data/mine-journal/777.jsonl",
        R"({"ts_ms":1,"mine_id":1,"level":2,"x":3,"y":4,"findings":[]})"
        "\n");
    EXPECT_EQ(
        call("read_mine_journal", {{"limit", 5}}),
        R"(ok: [{"ts_ms":1,"mine_id":1,"level":2,"x":3,"y":4,"findings":[]}])");

    sink->clear();
    EXPECT_EQ(call("reset_mine_stats"), "ok: null");
    EXPECT_EQ(events_named("mine:totals"), (std::vector<std::string>{R"({"items":{}})"}));
    // The event's keys are sorted by name, with `lights` ahead of `pickaxes`, while the command's
    // answer keeps the written order. Resetting tells the totals and the spent record apart,
    // although they share the file.
    EXPECT_EQ(events_named("mine:spent"), (std::vector<std::string>{R"({"bliss":{},"lights":{},"pickaxes":{}})"}));
    EXPECT_FALSE(std::filesystem::exists(box.path("data/mine-stats/777.json")));
    EXPECT_EQ(call("clear_mine_journal"), "ok: null");
    // The journal is cleared by its own command; resetting the statistics is a separate step.
    EXPECT_FALSE(std::filesystem::exists(box.path("data/mine-journal/777.jsonl")));
}

} // namespace

} // namespace mine_commands_test

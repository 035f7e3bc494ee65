// The craft commands through the real dispatcher over a real engine: the
// idle state, the saved crafts with their ids and limit, the page checks of
// a repeat, the sequence checks and the start refused while a craft runs.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/dispatch_fixture.hpp"
#include "rozuz_ovezoz/plugins/craft/records/recorder.hpp"
#include "rozuz_ovezoz/plugins/craft/records/stores.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "ruzad_ived/plugins/craft/craft.hpp"
#include "ruzad_ived/plugins/craft/state.hpp"

namespace craft_commands_test
{

namespace
{

using dispatch_fixture::EngineFixture;
using nlohmann::json;
namespace rc = ruzad_ived::plugins::craft;
namespace cs = ruzad_ived::plugins::craft::state;
namespace pc = rozuz_ovezoz::plugins::craft;
using Variant = ruzad_ived::page::PageKind::Variant;

// The recipe most of these tests save, repeat or sequence. Its `rtype` of 4 is the workshop that
// the refusals below name «Лесопилка».
const rc::WorkshopCraft
    BOARD{.recid = 77, .name = "Доска", .source_res_ids = {12}, .source_amounts = {{12, 2000}}, .rtype = 4};

class CraftCommands : public EngineFixture
{
protected:
    pc::CraftRecord& craft()
    {
        return *context().craft;
    }

    // Writes the recorder's slot directly, so a save finds a last craft without any craft having
    // been run.
    void capture(const rc::RecordedCraft& recorded)
    {
        rozuz_ovezoz::locks::lock_named(craft().recorder, pc::CRAFT_RECORDER_SLOT)->recorded = recorded;
    }

    // Sets the two things a start is checked against, the open page and the room in it. Each sits
    // behind its own lock, taken one after the other. An empty room means that the workshop is not
    // known.
    void show(Variant page, std::optional<std::uint32_t> room)
    {
        *rozuz_ovezoz::locks::lock_named(
            context().proxy_state->current_page,
            rozuz_ovezoz::proxy_state::slot::CURRENT_PAGE) = ruzad_ived::page::PageKind{page};
        *rozuz_ovezoz::locks::write_named(craft().room, pc::CRAFT_ROOM_SLOT) = room;
    }

    // Replaces the whole list under its write lock. No command runs here, so tests can plant
    // entries the commands would not produce, such as duplicate ids.
    void library(std::vector<rc::SavedCraft> entries)
    {
        rozuz_ovezoz::locks::write_named(craft().library.state, craft().library.label)->entries = std::move(entries);
    }

    std::vector<rc::SavedCraft> saved()
    {
        return pc::snapshot_craft_store(craft().library);
    }

    // Keeps the sink's order, so a comparison checks the order of the events as well as their
    // names.
    std::vector<std::string> event_names()
    {
        std::vector<std::string> out;
        for (const auto& event : sink->events())
        {
            out.push_back(event.name);
        }
        return out;
    }
};

TEST_F(CraftCommands, the_idle_state_and_a_cancel_with_nothing_under_way)
{
    // The reply is text with an "ok: " prefix of four characters. The JSON starts after it.
    const json reply = json::parse(call("get_craft_state").substr(4));
    EXPECT_EQ(reply["state"], json::parse(R"({"status":"idle","runs":0})"));
    EXPECT_EQ(reply["room"], nullptr);
    EXPECT_EQ(reply["pageKind"], "unknown");
    EXPECT_EQ(reply["history"], json::parse(R"({"entries":[]})"));
    EXPECT_EQ(reply["recording"], json::parse(R"({"recorded":null,"selection":[]})"));
    EXPECT_EQ(call("cancel_craft"), "ok: null");
}

TEST_F(CraftCommands, saved_crafts_take_free_ids_up_to_the_limit)
{
    // The name is good here, so the refusal comes from the empty recorder alone.
    EXPECT_EQ(call("save_craft_recording", {{"name", "Моя"}}), "error: Нет последнего крафта");
    capture(BOARD);
    // Three saves in one second; a second boundary in between starts over.
    for (int tries = 0; tries < 3; ++tries)
    {
        // Each try starts from an empty library, otherwise ids left by the previous try would
        // shift the suffixes.
        library({});
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_EQ(call("save_craft_recording", {{"name", "  "}, {"count", 3}}), "ok: null");
        }
        const auto entries = saved();
        ASSERT_EQ(entries.size(), 3U);
        // Ids are built from the creation time. If the clock ticked between the saves, the later
        // ones get a new base and no "-1" or "-2", so the round is repeated.
        if (entries[0].created_at != entries[2].created_at)
        {
            continue;
        }
        // With a `created_at` of 1709326800 the three ids are "c1709326800", "c1709326800-1" and
        // "c1709326800-2".
        EXPECT_EQ(entries[1].id, entries[0].id + "-1");
        EXPECT_EQ(entries[2].id, entries[0].id + "-2");
        EXPECT_EQ(entries[0].id, "c" + std::to_string(entries[0].created_at));
        EXPECT_EQ(entries[0].name, "Доска") << "a blank name takes the craft's own";
        EXPECT_EQ(entries[0].repeat_count, 3U);
        break;
    }
    // All 200 entries share the id "x", since the limit counts entries and not distinct ids. The
    // next save would be the 201st.
    std::vector<rc::SavedCraft> full(200, rc::SavedCraft{.id = "x", .name = "x", .craft = BOARD});
    library(full);
    EXPECT_EQ(call("save_craft_recording", {{"name", "Ещё"}}), "error: Достигнут предел сохранённых записей (200)");
    EXPECT_EQ(saved().size(), 200U);

    library({rc::SavedCraft{.id = "c1", .name = "Доска", .craft = BOARD, .repeat_count = 4}});
    // Both the id and the name are wrong here. The answer names the blank name, so that check
    // comes before the lookup.
    EXPECT_EQ(call("update_saved_craft", {{"id", "zz"}, {"name", " "}}), "error: Название не может быть пустым");
    EXPECT_EQ(call("update_saved_craft", {{"id", "zz"}, {"name", "Брус"}}), "error: Запись не найдена");
    // The name is trimmed before it is stored, as the next check shows.
    EXPECT_EQ(call("update_saved_craft", {{"id", "c1"}, {"name", " Брус "}}), "ok: null");
    EXPECT_EQ(saved()[0].name, "Брус");
    EXPECT_FALSE(saved()[0].repeat_count) << "no count clears it";
}

TEST_F(CraftCommands, a_repeat_needs_the_crafts_own_workshop)
{
    rc::WorkshopCraft roomless = BOARD;
    // Without an `rtype` the craft names no particular workshop, so its refusal asks for a
    // profession's workbench in general.
    roomless.rtype.reset();
    library({
        rc::SavedCraft{.id = "c1", .name = "Доска", .craft = BOARD},
        rc::SavedCraft{.id = "c2", .name = "Брус", .craft = roomless},
        rc::SavedCraft{
            .id = "c3",
            .name = "Кирка",
            .craft = rc::DwarfCraft{.category = 3, .recipe_id = 41, .name = "Кирка"}},
    });
    // Room 2 is not the board's room 4, so even on a craft page the refusal names the workshop to
    // open. The dwarf craft has no `rtype` and is refused by its kind.
    show(Variant::Craft, 2);
    EXPECT_EQ(call("repeat_saved_craft", {{"id", "c1"}}), "error: Откройте мастерскую «Лесопилка»");
    EXPECT_EQ(call("repeat_saved_craft", {{"id", "c3"}}), "error: Откройте мастерскую «Дварфийская мастерская»");
    EXPECT_EQ(call("repeat_saved_craft", {{"id", "c9"}}), "error: Запись не найдена");
    // Even a craft without a room of its own needs a craft page, and the map is not one.
    show(Variant::Map, std::nullopt);
    EXPECT_EQ(call("repeat_saved_craft", {{"id", "c2"}}), "error: Откройте верстак профессии");
    show(Variant::Craft, std::nullopt);
    EXPECT_EQ(call("repeat_saved_craft", {{"id", "c1"}}), "ok: null") << "a workshop page without a room does";
}

// Builds the arguments of a save with a null id. The building defaults to the workshop of `BOARD`,
// so a test spells out just the name and the steps it is about.
json draft(const std::string& name, json steps, json building = {{"kind", "workshop"}, {"rtype", 4}})
{
    return {{"draft", {{"id", nullptr}, {"name", name}, {"building", building}, {"steps", steps}}}};
}

TEST_F(CraftCommands, sequences_are_checked_before_they_are_saved_or_run)
{
    library({rc::SavedCraft{.id = "c1", .name = "Доска", .craft = BOARD}});
    json many = json::array();
    // Twenty-one steps are one over the limit of 20. Each is valid by itself, so nothing else can
    // cause the refusal.
    for (int i = 0; i < 21; ++i)
    {
        many.push_back({{"recipe", "c1"}, {"count", 1}});
    }
    EXPECT_EQ(call("save_craft_sequence", draft("Кузня", many)), "error: Не больше 20 шагов");
    // Steps are numbered from one in the message: the first has a count of 1 and passes, the
    // second has 0 and is reported as step 2.
    EXPECT_EQ(
        call(
            "save_craft_sequence",
            draft("Кузня", json::parse(R"([{"recipe":"c1","count":1},{"recipe":"c1","count":0}])"))),
        "error: Шаг 2: количество должно быть больше нуля");
    EXPECT_EQ(call("save_craft_sequence", draft("  ", json::parse(R"([{"recipe":"c1"}])"))), "error: Укажите название");
    // A step may leave out its count. The lowercase name stored here is what the next save
    // collides with.
    EXPECT_EQ(call("save_craft_sequence", draft("кузня", json::parse(R"([{"recipe":"c1"}])"))), "ok: null");
    // Names are trimmed and compared without regard to case, Cyrillic included: " Кузня " becomes
    // "Кузня" and matches the stored "кузня". The message quotes the new spelling.
    EXPECT_EQ(
        call("save_craft_sequence", draft(" Кузня ", json::parse(R"([{"recipe":"c1"}])"))),
        "error: Последовательность «Кузня» уже есть");
    // Twenty characters cover just the common prefix, so the parser's own wording may change
    // freely.
    EXPECT_EQ(call("save_craft_sequence", {{"draft", 5}}).substr(0, 20), "error: invalid args ");

    // The driver is busy: no run starts.
    pc::publish_craft_state(
        craft(),
        cs::CraftStatePayload{.phase = cs::Processing{.mode = cs::AllMode{.selection = {{12, 1000}}}}});
    // The id was made by the save, so it has to be read back from the store. `at` throws if that
    // save left nothing there.
    const std::string id = pc::snapshot_craft_store(craft().sequences).at(0).id;
    EXPECT_EQ(call("run_craft_sequence", {{"id", id}}), "error: Крафт уже идёт — сначала остановите его");
    // A default payload ends the busy state, which lets the next run get as far as the workshop
    // check.
    pc::publish_craft_state(craft(), cs::CraftStatePayload{});
    show(Variant::Craft, std::nullopt);
    // A sequence is stricter than a single repeat: a craft page with an unknown room was enough
    // for `repeat_saved_craft` and is refused here.
    EXPECT_EQ(call("run_craft_sequence", {{"id", id}}), "error: Откройте мастерскую «Лесопилка»");
    EXPECT_EQ(call("pause_craft_sequence"), "error: Последовательность не запущена");
    EXPECT_EQ(call("resume_craft_sequence"), "error: Последовательность не запущена");
}

TEST_F(CraftCommands, deleting_a_craft_drops_its_steps_from_the_sequences)
{
    library({
        rc::SavedCraft{.id = "c1", .name = "Доска", .craft = BOARD},
        rc::SavedCraft{.id = "c2", .name = "Брус", .craft = BOARD},
    });
    ASSERT_EQ(
        call("save_craft_sequence", draft("Первая", json::parse(R"([{"recipe":"c1"},{"recipe":"c2"}])"))),
        "ok: null");
    ASSERT_EQ(call("save_craft_sequence", draft("Вторая", json::parse(R"([{"recipe":"c1"}])"))), "ok: null");
    // The two saves above may have left events of their own, and the comparison below is exact.
    sink->clear();
    EXPECT_EQ(call("delete_craft_recording", {{"id", "c1"}}), "ok: null");
    // One delete changes two stores, and each announces itself, the library first.
    EXPECT_EQ(event_names(), (std::vector<std::string>{"craft:library", "craft:sequences"}));
    const auto sequences = pc::snapshot_craft_store(craft().sequences);
    ASSERT_EQ(sequences.size(), 2U);
    // Just the step for "c1" is gone. The expected step has a default count, which is also what a
    // draft without a count got.
    EXPECT_EQ(sequences[0].steps, (std::vector<rc::SequenceStep>{{.recipe = "c2"}}));
    EXPECT_TRUE(sequences[1].steps.empty()) << "a sequence left without steps stays";
    sink->clear();
    EXPECT_EQ(call("delete_craft_recording", {{"id", "c2"}}), "ok: null");
    // A repeated delete is refused, not taken as done.
    EXPECT_EQ(call("delete_craft_recording", {{"id", "c2"}}), "error: Запись не найдена");
    EXPECT_EQ(call("clear_craft_history"), "ok: null");
    EXPECT_EQ(sink->events().back().name, "craft:history");
    EXPECT_EQ(sink->events().back().payload, json::parse(R"({"entries": []})"));
}

} // namespace

} // namespace craft_commands_test

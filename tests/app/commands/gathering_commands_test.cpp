// The gathering commands through the real dispatcher: the data with its
// respawns, the tool latch, the catalog, and removing one timer or one
// profession's knowledge, each saved and announced.

#include <initializer_list>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/dispatch_fixture.hpp"
#include "rozuz_ovezoz/plugins/gathering/records/push_state.hpp"
#include "rozuz_ovezoz/plugins/gathering/records/store.hpp"

namespace gathering_commands_test
{

namespace
{

using dispatch_fixture::EngineFixture;
using nlohmann::json;
namespace gs = rozuz_ovezoz::plugins::gathering;
namespace state = ruzad_ived::plugins::gathering::state;
using P = state::GatheringProfession;

// Fills the gathering store directly, then calls commands by name and checks the answer, the
// announced events and the files left on disk. Most tests start from the same seeded tiles and
// timers and read the result back through the data command, so they see what a caller would see.
// Bad arguments are told from other failures by the error text, and one test outside the fixture
// runs a dispatcher that manages no engine.
class GatheringCommands : public EngineFixture
{
protected:
    // Tile "herbs" has a plant of each profession and "only" has just a herbalist's, so clearing
    // the herbalist must shrink the first and drop the second. Plant 275 goes in before 70, so an
    // answer listing 70 first follows neither insertion order nor text order, where "275" sorts
    // before "70".
    void seed()
    {
        auto data = gs::write_gathering_data_state(*gs::gathering_store(context().gathering));
        data->memory["herbs"].plants[275] = {.name = "Кактус", .profession = P::Lumberjack};
        data->memory["herbs"].plants[70] = {.name = "Плаун", .profession = P::Herbalist, .seen_at = 1};
        data->memory["herbs"].looked_by = {{P::Herbalist, 4}, {P::Lumberjack, 3}};
        data->memory["only"].plants[70] = {.name = "Плаун", .profession = P::Herbalist};
        data->memory["only"].looked_by = {{P::Herbalist, 4}};
        // Timer 6 is listed second but expires first, at 8 against 9, which shows that the
        // respawns are not sorted by expiry. It also leaves its profession unset.
        data->timers = {
            {.id = 5,
             .tile_id = "herbs",
             .plant_id = 70,
             .plant = "Плаун",
             .profession = P::Herbalist,
             .expires_at = 9},
            {.id = 6, .tile_id = "herbs", .plant_id = 275, .plant = "Кактус", .expires_at = 8},
        };
        data->regrown = {{.tile_id = "herbs", .plant_id = 70, .regrown_at = 2}};
    }

    // Parsing sorts object keys, so tests that check key order search the raw answer instead. The
    // substr(4) drops the four characters of "ok: ".
    json data_answer()
    {
        const std::string answer = call("get_gathering_data");
        EXPECT_TRUE(answer.starts_with("ok: ")) << answer;
        return json::parse(answer.substr(4));
    }
};

TEST_F(GatheringCommands, the_data_lists_plants_numerically_and_one_respawn_per_timer)
{
    EXPECT_EQ(
        call("get_gathering_data"),
        R"(ok: {"version":1,"memory":{},"timers":[],"regrown":[],"respawns":[],"log":[]})");
    seed();
    const std::string answer = call("get_gathering_data");
    EXPECT_NE(answer.find(R"("plants":{"70":{"name":"Плаун")"), std::string::npos) << answer;
    // Lumberjack comes first although the seed names the herbalist first.
    EXPECT_NE(answer.find(R"("looked_by":{"lumberjack":3,"herbalist":4})"), std::string::npos) << answer;
    EXPECT_NE(
        answer.find(
            R"("respawns":[{"tile_id":"herbs","plant_id":70,"expires_at":9},{"tile_id":"herbs","plant_id":275,"expires_at":8}])"),
        std::string::npos)
        << answer;
}

TEST_F(GatheringCommands, the_tool_latch_shows_its_error_from_the_third_failure)
{
    EXPECT_EQ(call("get_gathering_tool"), R"(ok: {"profession":null,"owed":false,"missing":false,"error":null})");

    namespace ps = rozuz_ovezoz::plugins::gathering::push_state;
    {
        // The inner braces release the lock before the next command reads the same slot.
        auto latch = rozuz_ovezoz::locks::lock_named(context().gathering_push_state->gather_tool, ps::GATHER_TOOL_SLOT);
        latch->last_error = "нет";
        latch->attempts = 2;
    }

    EXPECT_EQ(call("get_gathering_tool"), R"(ok: {"profession":null,"owed":false,"missing":false,"error":null})");
    // At two attempts the stored error was answered as null; raising the count to 3, with the
    // error text untouched, makes it appear. The lock here lasts only for this statement.
    rozuz_ovezoz::locks::lock_named(context().gathering_push_state->gather_tool, ps::GATHER_TOOL_SLOT)->attempts = 3;
    EXPECT_EQ(call("get_gathering_tool"), R"(ok: {"profession":null,"owed":false,"missing":false,"error":"нет"})");
}

TEST_F(GatheringCommands, the_catalog_answers_137_rows)
{
    const std::string answer = call("get_gathering_catalog");
    ASSERT_TRUE(answer.starts_with("ok: ")) << answer;
    const json rows = json::parse(answer.substr(4));
    EXPECT_EQ(rows.size(), 137u);
    EXPECT_TRUE(answer.starts_with(
        R"(ok: [{"id":275,"name":"Медный кактус","respawn_min":30,"required_skill":0,"group":"1","price":8,"count_per_cycle":"30","profession":"lumberjack"})"))
        << answer.substr(0, 200);
}

TEST_F(GatheringCommands, removing_a_timer_saves_and_announces_even_for_an_unknown_id)
{
    seed();
    // Both removals below are counted from here, so the two events are theirs alone.
    sink->clear();
    EXPECT_EQ(call("remove_gathering_timer", {{"id", 5}}), "ok: null");
    EXPECT_EQ(data_answer()["timers"].size(), 1u);
    // No timer has id 77: the list stays at one, yet the command answers ok and sends its event.
    EXPECT_EQ(call("remove_gathering_timer", {{"id", 77}}), "ok: null");
    EXPECT_EQ(data_answer()["timers"].size(), 1u);
    EXPECT_EQ(sink->events().size(), 2u);
    EXPECT_EQ(sink->events()[0].name, "gathering:state");
    EXPECT_FALSE(std::filesystem::exists(box.path("data/gathering-memory.json"))) << "only the session file is written";
}

TEST_F(GatheringCommands, clearing_a_profession_keeps_tiles_the_other_one_looked_at)
{
    seed();
    // The profession is given as a map with a single key and a null value. Plant 70, its timer 5
    // and its regrown entry go; plant 275 and timer 6 stay.
    EXPECT_EQ(call("clear_gathering_state", {{"profession", {{"herbalist", nullptr}}}}), "ok: null");
    const json data = data_answer();
    EXPECT_FALSE(data["memory"].contains("only"));
    EXPECT_EQ(data["memory"]["herbs"]["plants"].size(), 1u);
    EXPECT_TRUE(data["memory"]["herbs"]["plants"].contains("275"));
    EXPECT_EQ(data["memory"]["herbs"]["looked_by"], json({{"lumberjack", 3}}));
    EXPECT_EQ(data["timers"].size(), 1u);
    EXPECT_TRUE(data["regrown"].empty());
    // Clearing changes the remembered tiles, so this file is written, unlike when a timer is
    // removed.
    EXPECT_TRUE(std::filesystem::exists(box.path("data/gathering-memory.json")));
}

TEST_F(GatheringCommands, bad_arguments_change_nothing)
{
    seed();
    const json cases[] = {
        json::object(),
        {{"id", -1}},
        {{"id", "5"}},
        {{"id", 1.5}},
    };
    for (const json& args : cases)
    {
        EXPECT_TRUE(call("remove_gathering_timer", args).starts_with("error: invalid args `id`")) << args.dump();
    }
    EXPECT_TRUE(call("clear_gathering_state", json::object()).starts_with("error: invalid args `profession`"));
    // Each pair holds a bad profession and the exact end of its error. A map must have one key, so
    // none and two fail alike; {"herbalist": 1} has a known name but fails because its value is
    // not null.
    const std::pair<json, std::string> professions[] = {
        {"miner", "unknown variant `miner`, expected one of `lumberjack`, `herbalist`"},
        {3, "invalid type: integer `3`, expected string or map"},
        {json::object(), "invalid type: a map, expected map with a single key"},
        {{{"herbalist", nullptr}, {"lumberjack", nullptr}}, "invalid type: a map, expected map with a single key"},
        {{{"herbalist", 1}}, "invalid type: integer `1`, expected unit variant"},
        {{{"miner", nullptr}}, "unknown variant `miner`, expected one of `lumberjack`, `herbalist`"},
    };
    for (const auto& [profession, reason] : professions)
    {
        EXPECT_EQ(
            call("clear_gathering_state", {{"profession", profession}}),
            "error: invalid args `profession` for command `clear_gathering_state`: " + reason)
            << profession.dump();
    }
    // The seed's two timers and two tiles are still there after all the refused calls.
    EXPECT_EQ(data_answer()["timers"].size(), 2u);
    EXPECT_EQ(data_answer()["memory"].size(), 2u);
}

TEST_F(GatheringCommands, the_map_commands_read_their_arguments_first_and_the_overlay_is_absent)
{
    // No look yet: the cut is refused before anything is sent.
    EXPECT_EQ(call("cut_resource", {{"resId", 266}, {"code", ""}}), "error: Сначала оглядитесь.");
    // A missing or negative resId, a numeric code and a code of 17 characters each give an
    // argument error, not the "look around first" answer above, so arguments are checked before
    // the look.
    for (const json& args :
         {json{{"code", ""}},
          json{{"resId", -1}, {"code", ""}},
          json{{"resId", 266}, {"code", 5}},
          json{{"resId", 266}, {"code", std::string(17, '1')}}})
    {
        const std::string answer = call("cut_resource", args);
        EXPECT_TRUE(answer.starts_with("error: invalid args `")) << args.dump() << " " << answer;
    }
    const json overlay =
        {{"profession", "herbalist"}, {"species", {70}}, {"critical", json::array()}, {"tiles", {"8_2"}}};
    EXPECT_EQ(call("get_gathering_overlay", overlay), "error: функция недоступна в этой сборке");
    // Each round spoils one argument in a copy of the good set, so the error must name that key.
    // "Herbalist" fails because the name is case-sensitive.
    for (const auto& [key, value] : std::initializer_list<std::pair<std::string, json>>{
             {"profession", "Herbalist"},
             {"species", {"70"}},
             {"critical", 3},
             {"tiles", {1}}})
    {
        json args = overlay;
        args[key] = value;
        EXPECT_TRUE(call("get_gathering_overlay", args).starts_with("error: invalid args `" + key + "`")) << key;
    }
}

TEST(GatheringCommandsWithoutEngine, every_command_names_the_missing_engine)
{
    // The fixture has an engine, so this test builds its own dispatcher on an empty managed state.
    // The expected error includes the name of the command called.
    keldmark_lib::commands::dispatcher::Dispatcher dispatcher(keldmark_lib::commands::managed::ManagedState{});
    for (const std::string name :
         {"get_gathering_data", "get_gathering_tool", "get_gathering_catalog", "read_gathering_spent"})
    {
        EXPECT_EQ(
            dispatch_fixture::call(dispatcher, name),
            "error: " + keldmark_lib::commands::managed::not_managed("engine", name))
            << name;
    }
}

} // namespace

} // namespace gathering_commands_test

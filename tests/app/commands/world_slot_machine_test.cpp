// The slot machine end to end: the real engine logged in to the game world
// double shows the slot machine page, a paid series goes through the
// dispatcher, the driver and the action queue to the double's roulette, and
// the page is loaded again after the series.

#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/world_dispatch.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/plugins/slot_machine/series.hpp"
#include "support/game_world/game_world.hpp"

namespace world_slot_machine_test
{

namespace
{

namespace gw = test_support::game_world;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr std::string_view NICK = "Игрок";

class WorldSlotMachine : public world_dispatch::WorldDispatch
{
protected:
    WorldSlotMachine()
        : WorldDispatch({.nick = std::string(NICK), .cell = {80, 50}})
    {
        rozuz_ovezoz::plugins::slot_machine_init(harness.context());
        start_dispatcher();
    }

    std::size_t lines_with(std::string_view part) const
    {
        std::size_t count = 0;
        for (const std::string& line : capture.lines())
        {
            count += line.find(part) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    std::optional<json> final_state()
    {
        for (const auto& event : harness.events_named("slot_machine:state"))
        {
            if (!event.payload.at("stop").is_null())
            {
                return event.payload;
            }
        }
        return std::nullopt;
    }

    common::log::ScopedCapture capture;
};

TEST_F(WorldSlotMachine, a_paid_series_of_three_spins_on_the_double_and_reloads_the_page)
{
    const auto page = harness.get("/main.php?mselect=15");
    ASSERT_EQ(page.status, 200);
    world.clear_requests();

    EXPECT_EQ(call("spin_slot_machine", {{"kind", "paid"}, {"count", 3}}), "ok: null");
    ASSERT_TRUE(test_support::wait_for([&] { return final_state().has_value(); }, 20s));
    const json state = *final_state();
    EXPECT_EQ(state.at("stop").at("reason"), "done");
    EXPECT_EQ(state.at("done"), 3);
    EXPECT_EQ(state.at("wins"), 1) << "the double's second spin wins";

    gw::SlotMachineState machine;
    world.edit([&](gw::WorldState& world_state) { machine = world_state.slot_machine; });
    ASSERT_EQ(machine.spins.size(), 3u);
    for (std::size_t i = 0; i < machine.spins.size(); ++i)
    {
        EXPECT_EQ(machine.spins[i], (std::pair<std::string, std::string>{"1dnv", "pv15"})) << i;
        if (i > 0)
        {
            EXPECT_GE(machine.spin_times[i] - machine.spin_times[i - 1], 250ms) << i;
        }
    }
    EXPECT_EQ(lines_with("chat: client line: Слот-машина: Спин"), 3u);
    std::size_t roulette_lines = 0;
    for (const auto& event : harness.events_named("chat:message"))
    {
        for (const json& message : event.payload.value("messages", json::array()))
        {
            const auto text = message.dump();
            if (text.find("Слот-машина: ") != std::string::npos)
            {
                EXPECT_EQ(message.value("sys", ""), "roulette") << text;
                EXPECT_EQ(message.value("ch", ""), "client") << text;
                ++roulette_lines;
            }
        }
    }
    EXPECT_GE(roulette_lines, 3u) << "each spin's line reaches the chat view";
    EXPECT_TRUE(test_support::wait_for([&] { return queries().size() > 0 && queries().back() == "mselect=15"; }, 10s))
        << "the slot machine page is loaded again";
    EXPECT_FALSE(harness.context().slot_machine->series_running.load()) << "the next series is accepted";
}

} // namespace

} // namespace world_slot_machine_test

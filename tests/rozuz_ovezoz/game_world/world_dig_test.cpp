// The treasure dig request of the real engine against the game world double:
// the map's dig button, the shovel in hand, and what the answer means.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/action_queue/executors/gathering.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "support/game_world/game_world.hpp"

namespace
{

namespace gw = test_support::game_world;
namespace gathering = rozuz_ovezoz::action_queue::executors::gathering;
using Kind = gathering::DigOutcome::Kind;

constexpr std::string_view NICK = "Кладоискатель";
const gw::Cell SITE{80, 50};

// The engine and the world double come from the second base, so they are set up with this
// character before the constructor body edits the world. Both items fit the same slot, and the
// sword starts in it.
class WorldDig
    : public ::testing::Test
    , public test_support::WorldEngine
{
protected:
    WorldDig()
        : WorldEngine({
              .nick = std::string(NICK),
              .cell = SITE,
              .inventory =
                  {{.uid = 801, .name = "Лопата", .tab = 3, .fits = "Оружие"},
                   {.uid = 802, .name = "Меч", .worn_slot = "Оружие", .fits = "Оружие"}},
          })
    {
        // The character stands on the dig site, so position never decides a case. The message
        // carries tags, a double blank and a line break on purpose: the expected outcome is the
        // plain "Вы нашли клад: Старая монета". The 7 seconds come back as `secs`.
        world.edit([](gw::WorldState& state) {
            state.dig_sites = {SITE};
            state.dig_messages = {"<b>Вы нашли  клад:</b>\n Старая монета"};
            state.dig_secs = 7;
        });
    }
};

TEST_F(WorldDig, a_dig_at_the_map_button_with_what_is_in_hand)
{
    struct Case
    {
        std::string name;
        bool shovel_in_hand;
        bool right_code;
        gathering::DigOutcome expected;
    };

    const std::vector<Case> cases = {
        {"a shovel in hand", true, true, {.kind = Kind::Ok, .secs = 7, .message = "Вы нашли клад: Старая монета"}},
        {"a sword in hand", false, true, {.kind = Kind::Failed, .reason = "Для раскопок нужна лопата в руках"}},
        {"a code of an older page", true, false, {.kind = Kind::Failed, .reason = "dig rejected"}},
    };
    for (const auto& c : cases)
    {
        world.edit([&](gw::WorldState& state) {
            for (auto& item : state.by_nick(NICK)->inventory)
            {
                // Comparing the two booleans puts exactly one item in hand: with `shovel_in_hand`
                // true the shovel gives true == true and is worn, the sword false == true and is
                // not; with false the two swap.
                item.worn_slot = (item.name == "Лопата") == c.shovel_in_hand ? "Оружие" : "";
            }
        });
        // The map is shown after the hands are changed and before the code is read, so the code
        // used is the one current for this round.
        show_map();
        const std::string code = c.right_code ? world.character(NICK)->codes.at("dig") : "stale";
        const auto outcome =
            gathering::dig_outcome_from_map_action(gathering::send_dig_request(harness.context(), code, 1));
        EXPECT_EQ(outcome, c.expected) << c.name << ": " << outcome.reason;
        const auto requests = world.requests();
        // One request is expected even when the dig is refused, so neither a missing shovel nor a
        // stale code is caught before sending or retried after it.
        ASSERT_EQ(requests.size(), 1u) << c.name;
        EXPECT_EQ(requests[0].path, "/gameplay/ajax/map_act_ajax.php") << c.name;
        EXPECT_EQ(requests[0].field("act"), "2") << c.name;
        EXPECT_EQ(requests[0].field("vcode"), code) << c.name;
        EXPECT_EQ(requests[0].field("sm"), "1") << c.name;
    }
}

} // namespace

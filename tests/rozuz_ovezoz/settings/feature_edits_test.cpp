#include "rozuz_ovezoz/settings/feature_edits.hpp"

#include <gtest/gtest.h>

#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "support/sandbox.hpp"

namespace feature_edits_test
{

namespace
{

namespace fe = rozuz_ovezoz::settings::feature_edits;

TEST(FeatureEdits, island_mode_is_not_switched_on_without_a_chosen_point)
{
    test_support::Sandbox box;
    auto engine = test_support::build_test_engine(box, test_support::walkable_tiles());
    auto switched = fe::set_automation_switch(engine.context, fe::AutomationSwitch::IslandMode, true);
    ASSERT_FALSE(switched);
    EXPECT_EQ(switched.error(), "в панели «Острова» не выбрана точка");
    EXPECT_FALSE(rozuz_ovezoz::settings::read_player_section(*engine.context.player_settings, "movement").has_value())
        << "nothing was saved";
}

} // namespace

} // namespace feature_edits_test

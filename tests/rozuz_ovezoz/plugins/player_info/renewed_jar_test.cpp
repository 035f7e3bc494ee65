#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/player_info/player_info.hpp"
#include "rozuz_ovezoz/proxy_state/state_fixture.hpp"

namespace renewed_jar_test
{

namespace
{

namespace ps = rozuz_ovezoz::proxy_state;
namespace pi = rozuz_ovezoz::plugins::player_info;
namespace sh = rozuz_ovezoz::records::storage_health;
using test_support::ProxyStateTest;

TEST_F(ProxyStateTest, the_renewed_jar_is_written_as_every_jar_write_is)
{
    auto state = build();
    {
        // No character bound: the jar writer's own warning, nothing written.
        common::log::ScopedCapture capture;
        pi::persist_renewed_jar(*state);
        EXPECT_EQ(
            capture.lines(),
            std::vector<std::string>{
                "WARN rozuz_ovezoz::proxy_state: save: no character selected; skipping cookie persist"});
    }

    // A file where the character's folder should be: the player sees the
    // failed write in the storage health report, and the log says why.
    box.write("sessions/hero", "x");
    *rozuz_ovezoz::locks::lock_named(state->cookies_path, ps::slot::COOKIES_PATH) =
        box.path("sessions/hero/cookies.json");
    common::log::ScopedCapture capture;
    pi::persist_renewed_jar(*state);
    const auto failure = sh::storage_failure(*health);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->area, sh::StoreKind::Session);
    EXPECT_EQ(failure->op, sh::StorageOp::Write);
    const auto warnings = capture.sink().records_for("rozuz_ovezoz::plugins::player_info");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].level, common::log::Level::Warn);
    EXPECT_TRUE(warnings[0].text.starts_with(
        "session marker: persisting the renewed jar failed: create dir " + box.path("sessions/hero").string()))
        << warnings[0].text;
}

} // namespace

} // namespace renewed_jar_test

#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/recording_sink.hpp"
#include "support/sandbox.hpp"

namespace
{

namespace ps = rozuz_ovezoz::proxy_state;
using rozuz_ovezoz::util::lock_named;

class ProxyStateTest : public ::testing::Test
{
protected:
    ps::SharedProxyState build()
    {
        auto health = std::make_shared<rozuz_ovezoz::storage_health::StorageHealth>(box.root(), box.root(), sink);
        auto state = ps::build_proxy_state(box.path("sessions"), sink, health);
        EXPECT_TRUE(state) << (state ? "" : state.error());
        return *state;
    }

    test_support::Sandbox box;
    std::shared_ptr<test_support::RecordingSink> sink = std::make_shared<test_support::RecordingSink>();
};

TEST_F(ProxyStateTest, starts_with_every_slot_at_its_initial_value)
{
    auto state = build();
    EXPECT_EQ(state->sessions_root, box.path("sessions"));
    EXPECT_TRUE(state->cookie_jar->snapshot().empty());
    EXPECT_EQ(state->requests_in_flight.load(), 0U);
    EXPECT_EQ(state->page_load_epoch.load(), 0U);
    EXPECT_EQ(state->swap_counter.load(), 0U);
    EXPECT_FALSE(state->session_operation.is_locked());
    EXPECT_FALSE(state->session_watch.borrow());
    EXPECT_FALSE(lock_named(state->current_page, ps::slot::CURRENT_PAGE)->has_value());
    EXPECT_FALSE(*lock_named(state->current_page_has_inventory, ps::slot::CURRENT_PAGE_HAS_INVENTORY));
    EXPECT_FALSE(lock_named(state->session_page, ps::slot::SESSION_PAGE)->has_value());
    EXPECT_FALSE(*lock_named(state->session_live, ps::slot::SESSION_LIVE));
    EXPECT_FALSE(lock_named(state->session_creds, ps::slot::SESSION_CREDS)->has_value());
    EXPECT_FALSE(lock_named(state->cookies_path, ps::slot::COOKIES_PATH)->has_value());
    EXPECT_FALSE(lock_named(state->vitals_path, ps::slot::VITALS_PATH)->has_value());
    EXPECT_EQ(*lock_named(state->page_fetches, ps::slot::PAGE_FETCHES), 0U);
    {
        auto window = lock_named(state->request_storm, ps::slot::REQUEST_STORM);
        EXPECT_TRUE(window->entries.empty());
        EXPECT_EQ(window->window_ms, 10000U);
        EXPECT_EQ(window->threshold, 150U);
        EXPECT_EQ(window->hold_ms, 60000U);
    }
    EXPECT_FALSE(lock_named(state->replay_main, ps::slot::REPLAY_MAIN)->has_value());
    EXPECT_TRUE(std::holds_alternative<rozuz_ovezoz::frame_reload::NoFrame>(
        *lock_named(state->frame_link, ps::slot::FRAME_LINK)));
    EXPECT_FALSE(*lock_named(state->underground, ps::slot::UNDERGROUND));
    EXPECT_FALSE(*lock_named(state->auto_logout_mute, ps::slot::AUTO_LOGOUT_MUTE));
    EXPECT_EQ(ps::endpoint_id(*state), "default");
    EXPECT_NE(ps::upstream_client(*state), nullptr);
}

TEST_F(ProxyStateTest, applying_a_route_replaces_the_id_and_the_client_together)
{
    auto state = build();
    const auto first = ps::upstream_client(*state);
    common::log::ScopedCapture capture;
    ASSERT_TRUE(ps::apply_endpoint(*state, "de"));
    EXPECT_EQ(ps::endpoint_id(*state), "de");
    EXPECT_NE(ps::upstream_client(*state), first);
    ASSERT_FALSE(capture.lines().empty());
    EXPECT_EQ(capture.lines().back(), "INFO rozuz_ovezoz::proxy_state: apply_endpoint: upstream route = de");
}

} // namespace

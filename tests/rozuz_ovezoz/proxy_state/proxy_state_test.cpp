#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/proxy_state/state_fixture.hpp"

namespace proxy_state_test
{

namespace
{

namespace ps = rozuz_ovezoz::proxy_state;
using rozuz_ovezoz::locks::lock_named;

using test_support::ProxyStateTest;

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
    EXPECT_TRUE(std::holds_alternative<rozuz_ovezoz::events::frame_reload::NoFrame>(
        *lock_named(state->frame_link, ps::slot::FRAME_LINK)));
    EXPECT_FALSE(*lock_named(state->underground, ps::slot::UNDERGROUND));
    EXPECT_FALSE(*lock_named(state->auto_logout_mute, ps::slot::AUTO_LOGOUT_MUTE));
    EXPECT_FALSE(lock_named(state->session_lock, ps::slot::SESSION_LOCK)->has_value());
    EXPECT_EQ(state->main_page_observations.load(), 0U);
    EXPECT_FALSE(state->login_lock.is_locked());
    EXPECT_FALSE(ps::saved_proxy_config(*state).has_value());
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

using rozuz_ovezoz::events::frame_reload::FrameLink;
using rozuz_ovezoz::events::frame_reload::Linked;
using rozuz_ovezoz::events::frame_reload::NoFrame;
using rozuz_ovezoz::events::frame_reload::ReloadRequested;
using ruzad_ived::page::PageKind;
using Variant = ruzad_ived::page::PageKind::Variant;

TEST_F(ProxyStateTest, the_replay_body_is_kept_up_to_eight_mebibytes_and_a_larger_one_empties_the_slot)
{
    struct Case
    {
        std::size_t size;
        bool kept;
    };

    for (const Case c : {Case{0, true}, Case{1000, true}, Case{8388608, true}, Case{8388609, false}})
    {
        auto state = build();
        ps::store_replay_main(*state, "earlier");
        common::log::ScopedCapture capture;
        ps::store_replay_main(*state, std::string(c.size, 'x'));
        const auto slot = *lock_named(state->replay_main, ps::slot::REPLAY_MAIN);
        if (c.kept)
        {
            ASSERT_TRUE(slot.has_value()) << c.size;
            EXPECT_EQ(slot->size(), c.size);
            EXPECT_TRUE(capture.lines().empty()) << c.size;
        }
        else
        {
            EXPECT_FALSE(slot.has_value()) << c.size;
            EXPECT_EQ(
                capture.lines(),
                std::vector<std::string>{
                    "WARN rozuz_ovezoz::proxy_state: replay cache: " + std::to_string(c.size) +
                    " bytes exceeds cap; clearing instead"});
        }
    }
}

TEST_F(ProxyStateTest, page_kind_names_are_the_lower_case_kind_names)
{
    auto state = build();
    EXPECT_EQ(ps::current_page_kind_name(*state), "unknown");
    ruzad_ived::page::InventoryView special;
    special.kind = ruzad_ived::page::InventoryKind::Special;

    struct Case
    {
        PageKind kind;
        std::string_view name;
    };

    for (const auto& c : {
             Case{Variant::Login, "login"},
             Case{PageKind::inventory({}), "inventory"},
             Case{PageKind::inventory(special), "inventory"},
             Case{Variant::DwarfShop, "dwarfshop"},
             Case{Variant::ResourceExchange, "resource_exchange"},
             Case{Variant::DealerHouse, "dealer_house"},
             Case{Variant::PostOffice, "postoffice"},
             Case{Variant::CityDef, "citydef"},
             Case{Variant::SouvenirShop, "souvenir_shop"},
             Case{Variant::CityHall, "city_hall"},
             Case{Variant::Labyrinth, "labyrinth"},
             Case{Variant::Chat, "chat"},
             Case{Variant::Unknown, "unknown"},
         })
    {
        *lock_named(state->current_page, ps::slot::CURRENT_PAGE) = c.kind;
        EXPECT_EQ(ps::current_page_kind_name(*state), c.name);
    }
}

TEST_F(ProxyStateTest, page_activity_counts_main_pages_since_a_mark_without_wrapping)
{
    auto state = build();
    state->main_page_observations = 5;
    *lock_named(state->page_fetches, ps::slot::PAGE_FETCHES) = 2;
    EXPECT_EQ(ps::page_activity_since(*state, 3).main_pages_since, 2U);
    EXPECT_EQ(ps::page_activity_since(*state, 5).main_pages_since, 0U);
    EXPECT_EQ(ps::page_activity_since(*state, 9).main_pages_since, 0U);
    EXPECT_EQ(ps::page_activity_since(*state, 9).page_fetches, 2U);
}

TEST_F(ProxyStateTest, the_session_watch_wakes_receivers_only_on_a_change)
{
    auto state = build();
    auto receiver = state->session_watch.subscribe();
    ps::set_session_watch(*state, false);
    EXPECT_FALSE(receiver.has_changed());
    ps::set_session_watch(*state, true);
    EXPECT_TRUE(receiver.has_changed());
    EXPECT_TRUE(receiver.borrow_and_update());
    ps::set_session_watch(*state, true);
    EXPECT_FALSE(receiver.has_changed());
}

TEST_F(ProxyStateTest, a_frame_is_linked_by_a_main_frame_load_or_by_the_first_load)
{
    const ReloadRequested reload{.at = rt::Instant{}, .pending = true};

    struct Case
    {
        FrameLink before;
        bool main_frame_load;
        FrameLink after;
    };

    for (const auto& c : {
             Case{NoFrame{}, false, Linked{}},
             Case{NoFrame{}, true, Linked{}},
             Case{reload, false, reload},
             Case{reload, true, Linked{}},
             Case{Linked{}, false, Linked{}},
         })
    {
        auto state = build();
        *lock_named(state->frame_link, ps::slot::FRAME_LINK) = c.before;
        ps::mark_frame_linked(*state, c.main_frame_load);
        EXPECT_EQ(*lock_named(state->frame_link, ps::slot::FRAME_LINK), c.after)
            << c.before.index() << " " << c.main_frame_load;
    }
}

TEST_F(ProxyStateTest, muting_logs_every_time_and_clearing_only_when_it_was_set)
{
    auto state = build();
    common::log::ScopedCapture capture;
    ps::clear_auto_logout_mute(*state);
    ps::mute_auto_logout(*state);
    ps::mute_auto_logout(*state);
    EXPECT_TRUE(*lock_named(state->auto_logout_mute, ps::slot::AUTO_LOGOUT_MUTE));
    ps::clear_auto_logout_mute(*state);
    ps::clear_auto_logout_mute(*state);
    EXPECT_FALSE(*lock_named(state->auto_logout_mute, ps::slot::AUTO_LOGOUT_MUTE));
    EXPECT_EQ(
        capture.lines(),
        (std::vector<std::string>{
            "INFO rozuz_ovezoz::proxy_state: auto-logout muted until the client leaves the battle page",
            "INFO rozuz_ovezoz::proxy_state: auto-logout muted until the client leaves the battle page",
            "INFO rozuz_ovezoz::proxy_state: auto-logout mute cleared — the battle page is behind us",
        }));
}

ps::SessionCreds creds(std::string id, std::string nick = "Hero")
{
    return ps::SessionCreds{.character_id = std::move(id), .nick = std::move(nick), .password = "secret"};
}

TEST_F(ProxyStateTest, ending_a_session_drops_the_session_slots_and_keeps_the_binding)
{
    auto state = build();
    const auto cookies = box.path("sessions/hero/cookies.json");
    *lock_named(state->cookies_path, ps::slot::COOKIES_PATH) = cookies;
    *lock_named(state->session_creds, ps::slot::SESSION_CREDS) = creds("hero");
    *lock_named(state->session_live, ps::slot::SESSION_LIVE) = true;
    *lock_named(state->underground, ps::slot::UNDERGROUND) = true;
    *lock_named(state->auto_logout_mute, ps::slot::AUTO_LOGOUT_MUTE) = true;
    *lock_named(state->session_page, ps::slot::SESSION_PAGE) = PageKind(Variant::Map);
    ps::store_replay_main(*state, "body");

    ps::end_session(*state);
    EXPECT_FALSE(ps::session_credentials(*state).has_value());
    EXPECT_FALSE(*lock_named(state->session_live, ps::slot::SESSION_LIVE));
    EXPECT_FALSE(*lock_named(state->underground, ps::slot::UNDERGROUND));
    EXPECT_FALSE(*lock_named(state->auto_logout_mute, ps::slot::AUTO_LOGOUT_MUTE));
    EXPECT_FALSE(ps::session_page_kind(*state).has_value());
    EXPECT_FALSE(lock_named(state->replay_main, ps::slot::REPLAY_MAIN)->has_value());
    EXPECT_EQ(*lock_named(state->cookies_path, ps::slot::COOKIES_PATH), cookies);
}

TEST_F(ProxyStateTest, releasing_the_session_lock_closes_it_and_keeps_the_file)
{
    auto state = build();
    {
        common::log::ScopedCapture capture;
        ps::release_session_lock(*state);
        EXPECT_TRUE(capture.lines().empty());
    }
    const auto path = box.path("session.lock");
    auto file = platform::system::file_lock::open_lock_file(path);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->try_lock(), true);
    *lock_named(state->session_lock, ps::slot::SESSION_LOCK) =
        ps::HeldSessionLock{.path = path, .file = std::move(*file)};
    auto other = platform::system::file_lock::open_lock_file(path);
    ASSERT_TRUE(other);
    ASSERT_EQ(other->try_lock(), false);

    common::log::ScopedCapture capture;
    ps::release_session_lock(*state);
    EXPECT_EQ(other->try_lock(), true);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(lock_named(state->session_lock, ps::slot::SESSION_LOCK)->has_value());
    EXPECT_EQ(
        capture.lines(),
        std::vector<std::string>{"INFO rozuz_ovezoz::proxy_state: released session lock " + path.string()});
}

TEST_F(ProxyStateTest, cached_credentials_come_back_only_to_their_bound_character_with_none_held)
{
    struct Case
    {
        std::string name;
        std::optional<std::string> bound; // character id whose file is bound
        std::optional<ps::SessionCreds> held;
        ps::SessionCreds dropped;
        std::optional<ps::SessionCreds> after;
    };

    const std::vector<Case> cases = {
        {"bound and empty", "hero", std::nullopt, creds("hero"), creds("hero")},
        {"another character bound", "other", std::nullopt, creds("hero"), std::nullopt},
        {"nothing bound", std::nullopt, std::nullopt, creds("hero"), std::nullopt},
        {"credentials already held", "hero", creds("hero", "Kept"), creds("hero"), creds("hero", "Kept")},
        {"an id that is no folder name", "hero", std::nullopt, creds("../hero"), std::nullopt},
        {"an empty id", "hero", std::nullopt, creds(""), std::nullopt},
    };
    for (const auto& c : cases)
    {
        auto state = build();
        if (c.bound)
        {
            *lock_named(state->cookies_path, ps::slot::COOKIES_PATH) =
                box.path("sessions/" + *c.bound + "/cookies.json");
        }
        *lock_named(state->session_creds, ps::slot::SESSION_CREDS) = c.held;
        common::log::ScopedCapture capture;
        ps::restore_cached_credentials(*state, c.dropped);
        EXPECT_EQ(ps::session_credentials(*state), c.after) << c.name;
        const bool restored = c.after && !c.held;
        EXPECT_EQ(
            capture.lines(),
            restored ? std::vector<std::string>{"INFO rozuz_ovezoz::proxy_state: kept the cached credentials for "
                                                "Hero — the login failed before sending them"}
                     : std::vector<std::string>{})
            << c.name;
    }
}

} // namespace

} // namespace proxy_state_test

// The copies a login leaves of its secrets: the engine logs in on the game
// world double through a SOCKS5 proxy that wants a password, with a fresh
// canary as the game password and another as the proxy password, and the
// test reads the whole memory of its own process for them. The double runs
// in a child process, so that its own copies (the character's password, the
// form it received) are not counted.

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/secret_wipe.hpp"
#include "rozuz_ovezoz/engine/ports_session.hpp"
#include "rozuz_ovezoz/game_world/secrets_world.hpp"
#include "rozuz_ovezoz/game_world/world_login.hpp"
#include "rozuz_ovezoz/http/transfer.hpp"
#include "rozuz_ovezoz/proxy/proxy_fixture.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/session/login.hpp"
#include "rozuz_ovezoz/session/logout.hpp"
#include "support/game_world/game_world.hpp"
#include "support/memory_scan.hpp"
#include "support/proxy_process.hpp"
#include "support/sanitizers.hpp"

namespace world_secrets_test
{

namespace
{

namespace gw = test_support::game_world;
using test_support::memory_scan::Census;
using test_support::memory_scan::count_copies_of;
using test_support::memory_scan::places;
namespace ps = rozuz_ovezoz::proxy_state;
using namespace std::chrono_literals;

using test_support::secrets_world::NICK;
using test_support::secrets_world::PROXY_USER;
using test_support::secrets_world::report;
using test_support::secrets_world::WorldSecrets;

// How the session ends: the logout command alone, the automatic logout, or
// the command followed by the front end's "no proxy".
enum class Ending : std::uint8_t
{
    logout_command,
    automatic_logout,
    logout_then_no_proxy,
};

struct EndingCase
{
    std::string_view name;
    Ending ending;
};

void PrintTo(const EndingCase& c, std::ostream* out)
{
    *out << c.name;
}

class LogoutSecrets
    : public WorldSecrets
    , public ::testing::WithParamInterface<EndingCase>
{};

void end_the_session(rozuz_ovezoz::engine::context::EngineContext& context, Ending ending)
{
    namespace logout = rozuz_ovezoz::session::logout;
    if (ending == Ending::automatic_logout)
    {
        logout::logout_inhibiting_auto_login(rozuz_ovezoz::engine::session_access(context), "auto-logout", "keeper");
        return;
    }
    const auto out = logout::engine_logout(context);
    ASSERT_TRUE(out) << out.error();
    if (ending == Ending::logout_then_no_proxy)
    {
        ASSERT_TRUE(ps::apply_proxy(*context.proxy_state, std::nullopt));
    }
}

TEST_P(LogoutSecrets, a_login_through_a_proxy_keeps_each_password_in_its_guarded_copy_and_a_logout_in_none)
{
#if defined(KELDMARK_TEST_TSAN)
    // ThreadSanitizer maps terabytes of shadow that a scan would read for
    // minutes; the AddressSanitizer and plain builds scan.
    GTEST_SKIP() << "the memory scan runs in the other builds";
#endif
    std::optional<Census> before_game;
    std::optional<Census> before_proxy;
    {
        test_support::ProxyHarness harness{base};
        auto& context = harness.context();
        auto before = count_copies_of({game_password.view(), proxy_password.view()});
        before_game = std::move(before[0]);
        before_proxy = std::move(before[1]);

        ps::ProxyConfig config{
            .enabled = true,
            .scheme = ruzad_ived::settings::proxy::ProxyScheme::Socks5h,
            .host = "127.0.0.1",
            .port = proxy_port,
            .username = std::string(PROXY_USER),
            .password = proxy_password};
        ASSERT_TRUE(ps::apply_proxy(*context.proxy_state, std::move(config)));

        context.relogin_runner->store(&test_support::no_relogin);
        const auto login = rozuz_ovezoz::session::login::run_command_login(
            context,
            {.character_id = "keeper", .nick = std::string(NICK), .password = game_password},
            test_support::NO_WAIT);
        ASSERT_TRUE(login) << login.error();
        ASSERT_EQ(harness.get("/main.php").status, 200);

        auto logged_in = count_copies_of({game_password.view(), proxy_password.view()});
        const Census& game = logged_in[0];
        const Census& through = logged_in[1];
        report("logged in", game, through);
        EXPECT_EQ(game.plain, 0u) << places(game);
        EXPECT_LE(game.guarded, 1u) << "the session's own copy" << places(game);
        EXPECT_GE(through.guarded, 1u) << "the upstream client's shared copy" << places(through);
        // curl's own copies: one with each connection to the proxy it keeps
        // open, at most one per lane the client keeps.
        EXPECT_LE(through.plain, rozuz_ovezoz::http::transfer::LanePool::MAX_IDLE) << places(through);

        end_the_session(context, GetParam().ending);
        if (HasFatalFailure())
        {
            return;
        }
        EXPECT_FALSE(ps::saved_proxy_config(*context.proxy_state)) << "the session's proxy went with it";
        auto after = count_copies_of({game_password.view(), proxy_password.view()});
        const Census& game_after = after[0];
        const Census& proxy_after = after[1];
        report(fmt::format("logged out ({})", GetParam().name), game_after, proxy_after);
        EXPECT_EQ(game_after.guarded + game_after.plain, 0u) << places(game_after);
        EXPECT_EQ(proxy_after.guarded + proxy_after.plain, 0u) << places(proxy_after);
    }
    std::cout << fmt::format(
        "before the login: game password {} plain, proxy password {} plain\n",
        before_game->plain,
        before_proxy->plain);
}

INSTANTIATE_TEST_SUITE_P(
    Endings,
    LogoutSecrets,
    ::testing::Values(
        EndingCase{"the logout command alone", Ending::logout_command},
        EndingCase{"the automatic logout", Ending::automatic_logout},
        EndingCase{"the logout command, then no proxy", Ending::logout_then_no_proxy}),
    [](const ::testing::TestParamInfo<EndingCase>& info) {
        switch (info.param.ending)
        {
            case Ending::logout_command:
                return std::string("logout_command");
            case Ending::automatic_logout:
                return std::string("automatic_logout");
            case Ending::logout_then_no_proxy:
                return std::string("logout_then_no_proxy");
        }
        return std::string("unknown");
    });

} // namespace

} // namespace world_secrets_test

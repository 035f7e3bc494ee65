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
#include "rozuz_ovezoz/game_world/world_login.hpp"
#include "rozuz_ovezoz/http/transfer.hpp"
#include "rozuz_ovezoz/proxy/proxy_fixture.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/session/login.hpp"
#include "rozuz_ovezoz/session/logout.hpp"
#include "support/game_world/game_world.hpp"
#include "support/proxy_process.hpp"
#include "support/sanitizers.hpp"

namespace world_secrets_test
{

namespace
{

namespace gw = test_support::game_world;
namespace ps = rozuz_ovezoz::proxy_state;
using namespace std::chrono_literals;

constexpr std::string_view NICK = "Хранитель";
constexpr std::string_view PROXY_USER = "keeper";
constexpr std::size_t CANARY_LENGTH = 24;

// A canary drawn now, straight into guarded memory: no literal of it exists.
ps::GuardedText fresh_canary(std::mt19937_64& random)
{
    constexpr std::string_view LETTERS = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
    std::array<char, CANARY_LENGTH> text{};
    for (char& c : text)
    {
        c = LETTERS[random() % LETTERS.size()];
    }
    ps::GuardedText canary(std::string_view(text.data(), text.size()));
    common::secret_wipe::wipe_bytes(text.data(), text.size());
    return canary;
}

struct Region
{
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    bool readable = false;
    std::size_t rss_kb = 0;
    std::size_t locked_kb = 0;
    std::string name;
};

// The mappings with their resident and locked sizes, from /proc/self/smaps.
std::vector<Region> regions()
{
    std::vector<Region> out;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    while (std::getline(smaps, line))
    {
        Region region;
        char perms[5] = {};
        int name_at = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx %4s %*s %*s %*s %n", &region.start, &region.end, perms, &name_at) >= 3 &&
            line.find(" kB") == std::string::npos)
        {
            region.readable = perms[0] == 'r';
            if (name_at > 0 && static_cast<std::size_t>(name_at) < line.size())
            {
                region.name = line.substr(static_cast<std::size_t>(name_at));
            }
            out.push_back(std::move(region));
            continue;
        }
        std::size_t kb = 0;
        if (!out.empty() && std::sscanf(line.c_str(), "Rss: %zu kB", &kb) == 1)
        {
            out.back().rss_kb = kb;
        }
        else if (!out.empty() && std::sscanf(line.c_str(), "Locked: %zu kB", &kb) == 1)
        {
            out.back().locked_kb = kb;
        }
    }
    return out;
}

#if defined(KELDMARK_TEST_ASAN)
// AddressSanitizer's shadow of the memory, not the memory itself.
constexpr std::uintptr_t SHADOW_START = 0x00007fff8000;
constexpr std::uintptr_t SHADOW_END = 0x10007fff8000;
#else
constexpr std::uintptr_t SHADOW_START = 0;
constexpr std::uintptr_t SHADOW_END = 0;
#endif

// Where each copy of `needle` lies: in guarded memory (locked pages, as the
// guarded allocations are) or anywhere else.
struct Census
{
    std::size_t guarded = 0;
    std::size_t plain = 0;
    std::vector<std::string> places;
};

Census count_copies(std::string_view needle)
{
    Census census;
    const auto all = regions();
    const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (mem < 0)
    {
        ADD_FAILURE() << "cannot open /proc/self/mem";
        return census;
    }
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    constexpr std::uintptr_t CHUNK = std::uintptr_t{1} << 30;
    std::vector<unsigned char> resident(CHUNK / page);
    std::vector<char> buffer(page + needle.size());
    const auto own = reinterpret_cast<std::uintptr_t>(needle.data());
    for (const Region& region : all)
    {
        if (!region.readable || region.rss_kb == 0 || (region.start >= SHADOW_START && region.end <= SHADOW_END))
        {
            continue;
        }
        // A guarded allocation ends where its guard page begins (the text,
        // then its terminating zero); its pages may also be locked.
        const auto next = std::find_if(all.begin(), all.end(), [&](const Region& r) { return r.start == region.end; });
        const bool guard_after = next != all.end() && !next->readable;
        for (std::uintptr_t chunk = region.start; chunk < region.end; chunk += CHUNK)
        {
            const std::uintptr_t chunk_end = std::min(region.end, chunk + CHUNK);
            // Only the pages that are there: the sanitizers reserve terabytes.
            if (::mincore(reinterpret_cast<void*>(chunk), chunk_end - chunk, resident.data()) != 0)
            {
                std::fill(resident.begin(), resident.end(), 1);
            }
            for (std::uintptr_t at = chunk; at < chunk_end; at += page)
            {
                if ((resident[(at - chunk) / page] & 1) == 0)
                {
                    continue;
                }
                // The page and the start of the next one, for a copy across the edge.
                const std::size_t want = std::min<std::uintptr_t>(buffer.size(), region.end - at);
                const ssize_t got = ::pread(mem, buffer.data(), want, static_cast<off_t>(at));
                if (got <= 0)
                {
                    continue;
                }
                const std::string_view text(buffer.data(), static_cast<std::size_t>(got));
                for (std::size_t found = text.find(needle); found != std::string_view::npos && found < page;
                     found = text.find(needle, found + 1))
                {
                    if (at + found == own)
                    {
                        continue;
                    }
                    const bool guarded =
                        region.locked_kb > 0 || (guard_after && at + found + needle.size() + 1 == region.end);
                    (guarded ? census.guarded : census.plain) += 1;
                    std::string around;
                    for (std::size_t k = found >= 48 ? found - 48 : 0; k < found; ++k)
                    {
                        const char c = text[k];
                        around.push_back(c >= 0x20 && c < 0x7f ? c : '.');
                    }
                    census.places.push_back(fmt::format(
                        "{:#x} in {:#x}-{:#x} {}{} after \"{}\"",
                        at + found,
                        region.start,
                        region.end,
                        region.name.empty() ? "[anonymous]" : region.name,
                        guarded ? " (guarded)" : "",
                        around));
                }
            }
        }
    }
    ::close(mem);
    return census;
}

std::string places(const Census& census)
{
    std::string out;
    for (const auto& place : census.places)
    {
        out += "\n  " + place;
    }
    return out;
}

// The figures, for the record of a run.
void report(std::string_view when, const Census& game, const Census& proxy)
{
    std::cout << fmt::format(
        "{}: game password {} guarded, {} plain; proxy password {} guarded, {} plain\n",
        when,
        game.guarded,
        game.plain,
        proxy.guarded,
        proxy.plain);
}

// The double and the proxy in a child process: it prints the double's base
// URL and the proxy's port on `out` and waits to be killed.
[[noreturn]] void serve_world(int out, std::string_view game_password, std::string_view proxy_password)
{
    auto proxy = test_support::ProxyProcess::start(
        {.kind = test_support::ProxyProcess::Kind::Socks5,
         .user = std::string(PROXY_USER),
         .password = std::string(proxy_password)});
    if (!proxy)
    {
        std::_Exit(1);
    }
    gw::WorldOptions options;
    options.default_content = false;
    gw::GameWorld world(options);
    world.add_character({.nick = std::string(NICK), .password = std::string(game_password), .cell = {80, 50}});
    const std::string base = fmt::format("{} {}\n", world.base_url(), proxy->port());
    (void)::write(out, base.data(), base.size());
    ::close(out);
    for (;;)
    {
        ::pause();
    }
}

class WorldSecrets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::random_device seed;
        std::mt19937_64 random(seed());
        game_password = fresh_canary(random);
        proxy_password = fresh_canary(random);
        int pipe_ends[2];
        ASSERT_EQ(::pipe(pipe_ends), 0);
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            ::close(pipe_ends[0]);
            serve_world(pipe_ends[1], game_password.view(), proxy_password.view());
        }
        ::close(pipe_ends[1]);
        std::string line;
        char c = 0;
        while (::read(pipe_ends[0], &c, 1) == 1 && c != '\n')
        {
            line.push_back(c);
        }
        ::close(pipe_ends[0]);
        const auto blank = line.find(' ');
        ASSERT_NE(blank, std::string::npos) << "the double did not start";
        base = line.substr(0, blank);
        proxy_port = static_cast<std::uint16_t>(std::stoi(line.substr(blank + 1)));
    }

    void TearDown() override
    {
        if (child > 0)
        {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }

    ps::GuardedText game_password;
    ps::GuardedText proxy_password;
    std::uint16_t proxy_port = 0;
    pid_t child = -1;
    std::string base;
};

TEST_F(WorldSecrets, a_login_through_a_proxy_keeps_each_password_in_its_guarded_copy_and_a_logout_in_none)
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
        before_game = count_copies(game_password.view());
        before_proxy = count_copies(proxy_password.view());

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

        const Census game = count_copies(game_password.view());
        const Census through = count_copies(proxy_password.view());
        report("logged in", game, through);
        EXPECT_EQ(game.plain, 0u) << places(game);
        EXPECT_LE(game.guarded, 1u) << "the session's own copy" << places(game);
        EXPECT_GE(through.guarded, 1u) << "the upstream client's shared copy" << places(through);
        // curl's own copies: one with each connection to the proxy it keeps
        // open, at most one per lane the client keeps.
        EXPECT_LE(through.plain, rozuz_ovezoz::http::detail::LanePool::MAX_IDLE) << places(through);

        const auto out = rozuz_ovezoz::session::logout::engine_logout(context);
        ASSERT_TRUE(out) << out.error();
        ASSERT_TRUE(ps::apply_proxy(*context.proxy_state, std::nullopt));
        const Census game_after = count_copies(game_password.view());
        const Census proxy_after = count_copies(proxy_password.view());
        report("logged out", game_after, proxy_after);
        EXPECT_EQ(game_after.guarded + game_after.plain, 0u) << places(game_after);
        EXPECT_EQ(proxy_after.guarded + proxy_after.plain, 0u) << places(proxy_after);
    }
    std::cout << fmt::format(
        "before the login: game password {} plain, proxy password {} plain\n",
        before_game->plain,
        before_proxy->plain);
}

} // namespace

} // namespace world_secrets_test

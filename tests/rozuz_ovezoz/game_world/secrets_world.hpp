#pragma once

// The world of the secrets tests: the game world double and a SOCKS5 proxy
// that wants a password, in a child process, so that their own copies (the
// character's password, the form received, the proxy's account) are not
// counted by a scan of the test's memory; a fresh canary as the game password
// and another as the proxy password, drawn straight into guarded memory.

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/secret_wipe.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "support/game_world/game_world.hpp"
#include "support/memory_scan.hpp"
#include "support/proxy_process.hpp"
#include "support/sanitizers.hpp"

namespace test_support::secrets_world
{

namespace gw = test_support::game_world;
namespace ps = rozuz_ovezoz::proxy_state;
using memory_scan::Census;

constexpr std::string_view NICK = "Хранитель";
constexpr std::string_view PROXY_USER = "keeper";
// Long enough that a copy freed unwiped keeps a telling tail (below).
constexpr std::size_t CANARY_LENGTH = 40;
// The allocator writes its links over the first bytes of a freed block, so
// a copy freed unwiped is found by the rest of it.
constexpr std::size_t ALLOCATOR_HEAD = 16;

// A canary drawn now, straight into guarded memory: no literal of it exists.
inline ps::GuardedText fresh_canary(std::mt19937_64& random)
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

// The figures, for the record of a run.
inline void report(std::string_view when, const Census& game, const Census& proxy)
{
    std::cout << fmt::format(
        "{}: game password {} guarded, {} plain; proxy password {} guarded, {} plain\n",
        when,
        game.guarded,
        game.plain,
        proxy.guarded,
        proxy.plain);
}

// The copies of each secret: whole, and by its tail past the allocator's
// head (which counts the whole ones too).
struct Copies
{
    Census whole;
    Census tail;
};

inline std::vector<Copies> count_secret_copies(const std::vector<std::string_view>& secrets)
{
    std::vector<std::string_view> needles = secrets;
    for (const auto secret : secrets)
    {
        needles.push_back(secret.substr(std::min(ALLOCATOR_HEAD, secret.size())));
    }
    auto counted = memory_scan::count_copies_of(needles);
    std::vector<Copies> out;
    for (std::size_t n = 0; n < secrets.size(); ++n)
    {
        out.push_back({.whole = std::move(counted[n]), .tail = std::move(counted[secrets.size() + n])});
    }
    return out;
}

// No copy of any of them outside guarded memory, whole or freed. Under
// AddressSanitizer a freed block waits unchanged in its quarantine, where the
// shipped allocator hands it out again: there only whole copies count.
inline void expect_no_plain_copies(const std::vector<Copies>& copies)
{
    for (std::size_t n = 0; n < copies.size(); ++n)
    {
#if defined(KELDMARK_TEST_ASAN)
        EXPECT_EQ(copies[n].whole.plain, 0u) << "secret " << n << ":" << memory_scan::places(copies[n].whole);
#else
        EXPECT_EQ(copies[n].tail.plain, 0u) << "secret " << n << ":" << memory_scan::places(copies[n].tail);
#endif
    }
}

// "game password 1 guarded, 0 plain, 0 plain tails; ..." for the record of a run.
inline void report_copies(
    std::string_view when,
    const std::vector<std::string_view>& names,
    const std::vector<Copies>& copies)
{
    std::string line(when);
    line += ":";
    for (std::size_t n = 0; n < names.size() && n < copies.size(); ++n)
    {
        line += fmt::format(
            "{} {} {} guarded, {} plain, {} plain tails",
            n == 0 ? "" : ";",
            names[n],
            copies[n].whole.guarded,
            copies[n].whole.plain,
            copies[n].tail.plain);
    }
    std::cout << line << "\n";
}

// The double and the proxy in a child process: it prints the double's base
// URL and the proxy's port on `out` and waits to be killed.
[[noreturn]] inline void serve_world(int out, std::string_view game_password, std::string_view proxy_password)
{
    // A group of its own, the proxy's process in it, so that the end of the
    // test ends both: a killed child runs no destructor to stop the proxy.
    (void)::setpgid(0, 0);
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
#if defined(KELDMARK_TEST_TSAN)
        // The tests scan no memory here (see theirs), and a fork beside the
        // suite's running threads can leave ThreadSanitizer's child stuck
        // before it writes a byte, the parent reading the pipe for good.
        GTEST_SKIP() << "the memory scan runs in the other builds";
#endif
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
            ::kill(-child, SIGKILL);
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

} // namespace test_support::secrets_world

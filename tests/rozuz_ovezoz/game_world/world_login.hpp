#pragma once

// Logs the engine in on the game world double the way the login command
// does, with the retry pauses skipped and the relogin runner doing nothing.

#include <chrono>
#include <expected>
#include <string>

#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/session/login.hpp"

namespace test_support
{

inline const rozuz_ovezoz::session::login::LoginOptions NO_WAIT{
    .sleep = [](std::chrono::milliseconds, const rt::StopToken&) {
        return true;
    }};

inline void no_relogin(rozuz_ovezoz::engine::context::EngineContext) {}

// A character the test added to the world, with its password.
[[nodiscard]] inline std::expected<void, std::string> login_on_world(
    rozuz_ovezoz::engine::context::EngineContext& context,
    const std::string& nick,
    const std::string& password)
{
    context.relogin_runner->store(&no_relogin);
    return rozuz_ovezoz::session::login::run_command_login(
        context,
        {.character_id = "hero", .nick = nick, .password = password},
        NO_WAIT);
}

} // namespace test_support

#pragma once

// A short-lived named thread with a stack of a chosen size, joined before
// returning: for work that must not depend on the default stack size.

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace platform::system::thread
{

// Runs `fn` on the new thread and waits for it. An exception of `fn` comes
// back as the error; failing to start the thread is an error too.
[[nodiscard]] std::expected<void, std::string> run_with_stack(
    std::string_view name,
    std::size_t stack_bytes,
    std::function<void()> fn);

} // namespace platform::system::thread

#include "rozuz_ovezoz/proxy_state/request_window.hpp"

#include <chrono>

namespace rozuz_ovezoz::proxy_state::request_window
{

void prune_rate_window(RequestWindow& window, std::uint64_t now_ms)
{
    if (window.entries.empty())
    {
        return;
    }
    if (window.entries.back().first > now_ms + window.window_ms)
    {
        window.entries.clear();
        return;
    }
    std::uint64_t oldest = now_ms > window.window_ms ? now_ms - window.window_ms : 0;
    while (!window.entries.empty() && window.entries.front().first < oldest)
    {
        window.entries.pop_front();
    }
}

void note_request(RequestWindow& window, std::uint64_t now_ms, std::string_view label)
{
    prune_rate_window(window, now_ms);
    window.entries.emplace_back(now_ms, std::string(label));
}

std::uint64_t unix_now_ms()
{
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

void note_upstream_request(locks::Mutex<RequestWindow>& slot, std::string_view label)
{
    auto window = locks::lock_named(slot, SLOT);
    note_request(*window, unix_now_ms(), label);
}

} // namespace rozuz_ovezoz::proxy_state::request_window

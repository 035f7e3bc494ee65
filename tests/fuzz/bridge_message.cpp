// A message to the bridge as the front end's page sends it (the loopback
// host's request body, the window's script message): its text read within
// the size, depth and repeated-key rules, then taken as a call or a poll,
// and as the loopback host's page poll, put to a queue with an event waiting.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "platform/webview/bridge.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace bridge = platform::webview::bridge;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = bridge::parse_message_text(text);
    if (!parsed || parsed->is_discarded())
    {
        return 0;
    }
    if (const auto poll = bridge::read_page_poll(*parsed))
    {
        bridge::EventQueue queue;
        (void)queue.push("a:b", 1);
        const auto now = std::chrono::steady_clock::now();
        // The second poll acknowledges nothing, or the first batch.
        (void)queue.wait_page(*poll, now, std::chrono::milliseconds(0));
        (void)queue.wait_page(*poll, now, std::chrono::milliseconds(0));
    }
    auto copy = *parsed;
    (void)bridge::read_invoke(std::move(copy));
    (void)bridge::read_message(std::move(*parsed), "fuzz-secret");
    return 0;
}

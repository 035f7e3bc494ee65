// A sealed message as the window's page posts it: its text read within the
// bridge's limits, then its envelope (session, number, box within their
// limits) and the box, opened under the session the page agreed.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/webview/bridge.hpp"
#include "platform/webview/sealed.hpp"

namespace
{

namespace sealed = platform::webview::sealed;

sealed::Channel& agreed_channel()
{
    static sealed::Channel channel;
    static const bool agreed = [] {
        const auto page = sealed::KeyPair::generate();
        return page && channel.hello(nlohmann::json{{"key", sealed::to_base64(page->public_key())}}).has_value();
    }();
    (void)agreed;
    return channel;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace bridge = platform::webview::bridge;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = bridge::parse_message_text(text);
    if (!parsed || parsed->is_discarded() || !parsed->is_object())
    {
        return 0;
    }
    auto& channel = agreed_channel();
    if (auto opened = channel.open(*parsed))
    {
        (void)channel.seal_answer(opened->session, opened->seq, "[]");
    }
    return 0;
}

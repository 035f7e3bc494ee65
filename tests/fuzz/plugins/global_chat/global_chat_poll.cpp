// The chat service's long-poll answers as received: a session's opening
// answer and a batch of frames.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rozuz_ovezoz/plugins/global_chat/transport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace transport = rozuz_ovezoz::plugins::global_chat::transport;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)transport::read_session_opened(bytes);
    (void)transport::read_poll_batch(bytes);
    return 0;
}

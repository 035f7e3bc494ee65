// One message or answer body from the chat service, read the ways the client
// reads it: as a frame text, and as the elements of a long-poll answer.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/record_reader.hpp"
#include "rozuz_ovezoz/plugins/global_chat/frames.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace frames = rozuz_ovezoz::plugins::global_chat::frames;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)frames::parse_server_frame(bytes);
    if (auto value = common::record_reader::parse_lenient(bytes); value && value->is_object())
    {
        (void)frames::decode_frame_value(*value);
    }
    return 0;
}

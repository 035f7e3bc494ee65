// The chat frame's script and the chat lines in it: the message fragments,
// the message id, the main-frame directive, each fragment's HTML line, and
// a stored history line read back (by the quick reader of written lines
// and by the full one alike).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/chat/line.hpp"
#include "ruzad_ived/plugins/chat/message.hpp"
#include "ruzad_ived/plugins/chat/parser.hpp"
#include "ruzad_ived/plugins/chat/script.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace chat = ruzad_ived::plugins::chat;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = ruzad_ived::page::text::decode_cp1251(bytes);
    (void)chat::script::message_id(text);
    (void)chat::script::read_directive(text);
    for (const auto& fragment : chat::script::message_fragments(text))
    {
        const auto line = chat::parser::parse_chat_line(fragment);
        const auto message = chat::line::chat_message_from_parsed_line(line, std::string("Nick"), 1);
        const auto stored = chat::message::chat_message_to_json(message);
        (void)chat::message::parse_chat_message(stored);
    }
    (void)chat::parser::parse_chat_line(text);
    const auto read = chat::message::parse_chat_message(bytes);
    // A blank after the first brace is the same JSON, which only the full
    // reader takes.
    if (bytes.starts_with('{') && bytes.size() < chat::message::MAX_CHAT_LINE_BYTES)
    {
        std::string spaced(bytes);
        spaced.insert(1, " ");
        if (chat::message::parse_chat_message(spaced) != read)
        {
            std::abort();
        }
    }
    (void)chat::message::recent_chat_per_channel(bytes, 2);
    return 0;
}

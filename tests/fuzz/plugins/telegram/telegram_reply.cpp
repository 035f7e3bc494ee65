// A Bot API reply body as received, read the way the sender and the Telegram
// commands read it; and the game's player-id reply.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ruzad_ived/plugins/telegram/telegram.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace telegram = ruzad_ived::plugins::telegram;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const nlohmann::json reply = telegram::read_api_reply(bytes);
    (void)telegram::telegram_error_text(400, reply);
    (void)telegram::rate_limit_text(telegram::rate_limit_wait(reply));
    (void)telegram::newest_chat(reply);
    (void)telegram::read_player_id_reply(bytes);
    return 0;
}

#include "rozuz_ovezoz/plugins/chat/roster_mode.hpp"

#include "common/log.hpp"

namespace rozuz_ovezoz::plugins::chat::roster_mode
{

std::string_view requester_name(std::uint8_t key)
{
    return key == REQUESTER_LOCATION_MONITOR ? "location_monitor" : "doctor";
}

std::uint64_t fast_interval(std::uint8_t key)
{
    switch (key)
    {
        case REQUESTER_LOCATION_MONITOR:
            return 10000;
        case REQUESTER_TURBO:
            return 1000;
        default:
            return 7000;
    }
}

void apply_chat_roster_mode(
    const event_sender::EventSender<ChatCommand>& chat,
    std::uint8_t key,
    bool was_on,
    bool now_on)
{
    if (was_on == now_on)
    {
        return;
    }
    const std::uint64_t interval = now_on ? fast_interval(key) : IDLE_INTERVAL_MS;
    if (auto sent = event_sender::try_send_event(chat, ChatCommand{command::UserlistInterval{interval, key}}); !sent)
    {
        common::log::warn(LOG_TARGET, "{}: cadence push failed: {}", requester_name(key), sent.error());
    }
    if (!now_on)
    {
        return;
    }
    if (auto sent = event_sender::try_send_event(chat, ChatCommand{command::Refresh{false}}); !sent)
    {
        common::log::warn(
            LOG_TARGET,
            "{}: initial roster refresh failed: chat refresh command: {}",
            requester_name(key),
            sent.error());
    }
}

} // namespace rozuz_ovezoz::plugins::chat::roster_mode

/*
 * Turns a feature's on/off change into commands on the chat driver's channel.
 * apply_chat_roster_mode compares the two states, then sends an interval request and, on switching
 * on, a refresh through the small senders above it. Those senders hand a refused send back as
 * text; apply_chat_roster_mode logs it and goes on, so its caller learns nothing of a failure.
 */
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
        // This equals IDLE_INTERVAL_MS, so for the location monitor both directions push 10000 ms,
        // and switching on differs only by the refresh that follows.
        case REQUESTER_LOCATION_MONITOR:
            return 10000;
        case REQUESTER_TURBO:
            return 1000;
        default:
            return 7000;
    }
}

std::expected<void, std::string> send_refresh(const events::event_sender::EventSender<ChatCommand>& chat, bool coalesce)
{
    if (!events::event_sender::try_send_event(chat, ChatCommand{command::Refresh{coalesce}}))
    {
        // The channel never fills; the only failure is the driver gone.
        return std::unexpected("chat refresh command: " + std::string(rt::SendError::text()));
    }
    return {};
}

std::expected<void, std::string> send_position_changed(
    const events::event_sender::EventSender<ChatCommand>& chat,
    std::uint64_t now_ms)
{
    if (!events::event_sender::try_send_event(chat, ChatCommand{command::PositionChanged{now_ms}}))
    {
        // As with the refresh, the only failure is the driver gone.
        return std::unexpected("chat position-changed command: " + std::string(rt::SendError::text()));
    }
    return {};
}

std::expected<void, std::string> push_userlist_interval(
    const events::event_sender::EventSender<ChatCommand>& chat,
    std::uint8_t key,
    std::uint64_t interval_ms)
{
    if (!events::event_sender::try_send_event(
            chat,
            ChatCommand{command::UserlistInterval{.interval_ms = interval_ms, .requester = key}}))
    {
        return std::unexpected("chat userlist-interval command: " + std::string(rt::SendError::text()));
    }
    return {};
}

void apply_chat_roster_mode(
    const events::event_sender::EventSender<ChatCommand>& chat,
    std::uint8_t key,
    bool was_on,
    bool now_on)
{
    if (was_on == now_on)
    {
        return;
    }
    // For REQUESTER_TURBO, switching on pushes 1000 ms and switching off 10000 ms; the key goes
    // along so that the request names its requester.
    const std::uint64_t interval = now_on ? fast_interval(key) : IDLE_INTERVAL_MS;
    if (auto pushed = push_userlist_interval(chat, key, interval); !pushed)
    {
        common::log::warn(LOG_TARGET, "{}: cadence push failed: {}", requester_name(key), pushed.error());
    }
    // Switching off ends here: the changed interval is all the driver gets.
    if (!now_on)
    {
        return;
    }
    // Tried even when the interval push failed, as the two commands are independent sends.
    if (auto sent = send_refresh(chat, false); !sent)
    {
        common::log::warn(LOG_TARGET, "{}: initial roster refresh failed: {}", requester_name(key), sent.error());
    }
}

} // namespace rozuz_ovezoz::plugins::chat::roster_mode

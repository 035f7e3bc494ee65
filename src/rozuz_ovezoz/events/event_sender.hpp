#pragma once

// The sending side of a named driver channel. Many tasks send; the one driver
// receives. Sending never blocks and takes no engine lock, so it is allowed
// under a named lock and on the main thread.

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/channel.hpp"

namespace rozuz_ovezoz::events::event_sender
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::event_sender";

// Cheap to copy; copies address the same channel. `name` is a constant such as
// "loadout event".
template <class T>
struct EventSender
{
    rt::Sender<T> sender;
    std::string_view name;
};

namespace detail
{

// "<label>: <error>"
void warn_send_failed(std::string_view label, std::string_view error);

} // namespace detail

// Appends the message; on a closed channel (the driver has ended) the message
// is released and the error is "<name> send: channel closed". Logs nothing.
template <class T>
[[nodiscard]] std::expected<void, std::string> try_send_event(const EventSender<T>& to, T message)
{
    auto sent = to.sender.send(std::move(message));
    if (!sent)
    {
        std::string text(to.name);
        text += " send: ";
        text += rt::SendError::text();
        return std::unexpected(std::move(text));
    }
    return {};
}

// As `try_send_event`, logging a failure as "<label>: <error>"; the caller is
// not told. `label` names the sending operation ("sync_drivers", "heal-watch").
template <class T>
void send_event(const EventSender<T>& to, std::string_view label, T message)
{
    auto sent = try_send_event(to, std::move(message));
    if (!sent)
    {
        detail::warn_send_failed(label, sent.error());
    }
}

} // namespace rozuz_ovezoz::events::event_sender

/*
 * Logs the failed sends of the send_event template, whose header therefore needs no logging
 * include.
 */
#include "rozuz_ovezoz/events/event_sender.hpp"

#include "common/log.hpp"

namespace rozuz_ovezoz::events::event_sender::detail
{

void warn_send_failed(std::string_view label, std::string_view error)
{
    common::log::warn(LOG_TARGET, "{}: {}", label, error);
}

} // namespace rozuz_ovezoz::events::event_sender::detail

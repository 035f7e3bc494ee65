/*
 * Logs the warning for an event whose payload would not serialize, with its name and the error
 * text.
 */
#include "rozuz_ovezoz/event_sink.hpp"

#include "common/log.hpp"

namespace rozuz_ovezoz::event_sink::detail
{

void warn_serialize_failed(std::string_view name, std::string_view error)
{
    common::log::warn(LOG_TARGET, "emit {}: payload serialize failed: {}", name, error);
}

} // namespace rozuz_ovezoz::event_sink::detail

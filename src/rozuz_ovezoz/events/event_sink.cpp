/*
 * Fixes the key order of a payload in one place for all sinks: the public emit sorts it unless the
 * event keeps its build order, then calls the deliver that the sink overrides.
 */
#include "rozuz_ovezoz/events/event_sink.hpp"

#include <algorithm>

#include "common/json_order.hpp"
#include "common/log.hpp"

namespace rozuz_ovezoz::events::event_sink
{

namespace
{

class DroppingSink final : public EventSink
{
protected:
    void deliver(std::string_view, nlohmann::ordered_json) noexcept override {}
};

} // namespace

bool keeps_build_order(std::string_view name)
{
    return std::ranges::find(BUILD_ORDER_EVENTS, name) != BUILD_ORDER_EVENTS.end();
}

// A value with the keys b, a reaches deliver as a, b, but under "hunt:state" it stays b, a.
void EventSink::emit(std::string_view name, nlohmann::ordered_json value) noexcept
{
    try
    {
        if (!keeps_build_order(name))
        {
            value = common::json_order::sorted_by_key(std::move(value));
        }
    }
    catch (const std::exception& error)
    {
        detail::warn_serialize_failed(name, error.what());
        // The value was moved into the failed call, so nothing usable is left to deliver.
        return;
    }
    deliver(name, std::move(value));
}

SharedEventSink dropping_sink()
{
    return std::make_shared<DroppingSink>();
}

namespace detail
{

void warn_serialize_failed(std::string_view name, std::string_view error)
{
    common::log::warn(LOG_TARGET, "emit {}: payload serialize failed: {}", name, error);
}

} // namespace detail

} // namespace rozuz_ovezoz::events::event_sink

#include "rozuz_ovezoz/events/event_sink.hpp"

#include "common/log.hpp"

namespace rozuz_ovezoz::events::event_sink
{

namespace
{

class DroppingSink final : public EventSink
{
public:
    void emit(std::string_view, nlohmann::ordered_json) noexcept override {}
};

} // namespace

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

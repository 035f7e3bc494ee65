#include "app/events/event_sink.hpp"

#include <exception>

#include "common/log.hpp"

namespace keldmark_lib::events::event_sink
{

AppEventSink::AppEventSink(platform::desktop::Desktop& desktop)
    : emit_(
          [&desktop](std::string_view name, const nlohmann::ordered_json& value) { return desktop.emit(name, value); })
{}

AppEventSink::AppEventSink(platform::webview::Host& host)
    : emit_([&host](std::string_view name, const nlohmann::ordered_json& value) { return host.emit(name, value); })
{}

void AppEventSink::deliver(std::string_view name, nlohmann::ordered_json value) noexcept
{
    try
    {
        if (!platform::webview::is_valid_event_name(name))
        {
            common::log::warn(LOG_TARGET, "emit {} failed: invalid event name", name);
            return;
        }
        if (auto sent = emit_(name, value); !sent)
        {
            common::log::warn(LOG_TARGET, "emit {} failed: {}", name, sent.error());
        }
    }
    catch (const std::exception& e)
    {
        common::log::warn(LOG_TARGET, "emit {} failed: {}", name, e.what());
    }
}

} // namespace keldmark_lib::events::event_sink

#include "app/event_sink.hpp"

#include <exception>

#include "common/log.hpp"

namespace keldmark_lib::event_sink
{

AppEventSink::AppEventSink(platform::desktop::Desktop& desktop)
    : desktop_(desktop)
{}

void AppEventSink::emit(std::string_view name, nlohmann::json value) noexcept
{
    try
    {
        if (!platform::webview::is_valid_event_name(name))
        {
            common::log::warn(LOG_TARGET, "emit {} failed: invalid event name", name);
            return;
        }
        if (auto sent = desktop_.emit(name, value); !sent)
        {
            common::log::warn(LOG_TARGET, "emit {} failed: {}", name, sent.error());
        }
    }
    catch (const std::exception& e)
    {
        common::log::warn(LOG_TARGET, "emit {} failed: {}", name, e.what());
    }
}

} // namespace keldmark_lib::event_sink

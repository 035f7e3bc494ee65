#pragma once

// The engine's events to the front end: each named event is serialised and
// handed to the desktop's window (or the loopback host's page) as it comes;
// nothing is kept.
//
// Thread: any.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/desktop/desktop.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"

namespace keldmark_lib::events::event_sink
{

inline constexpr std::string_view LOG_TARGET = "keldmark_lib::events::event_sink";

class AppEventSink final : public rozuz_ovezoz::events::event_sink::EventSink
{
public:
    // `desktop` outlives the sink.
    explicit AppEventSink(platform::desktop::Desktop& desktop);
    // `host` outlives the sink.
    explicit AppEventSink(platform::webview::Host& host);

protected:
    // A name the front end cannot take, or a failed hand-over, is logged
    // "emit <name> failed: <why>" and the event is lost.
    void deliver(std::string_view name, nlohmann::ordered_json value) noexcept override;

private:
    std::function<std::expected<void, std::string>(std::string_view, const nlohmann::ordered_json&)> emit_;
};

} // namespace keldmark_lib::events::event_sink

#pragma once

// Named events from the engine to the front end. The application supplies the
// sink; every emitter goes through it. The sink keeps nothing: an event nobody
// receives is lost, and nothing here compares or repeats payloads.

#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace rozuz_ovezoz::events::event_sink
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::event_sink";

// The events whose payloads keep the order their members were built in, as
// their records fix it; every other event's objects reach the front end with
// their keys in byte order, however they were built.
inline constexpr std::array<std::string_view, 6> BUILD_ORDER_EVENTS{
    "battle:page",
    "battle:state",
    "gathering:state",
    "hunt:state",
    "hunt:totals",
    "movement:state",
};

// Whether the event named `name` keeps its payload's build order.
[[nodiscard]] bool keeps_build_order(std::string_view name);

// Called from any thread, often while the caller holds a named lock: an
// implementation hands the event on and returns, never waits for the front end
// and never calls back into the engine. Shared by reference counting.
class EventSink
{
public:
    virtual ~EventSink() = default;
    // `name` is a constant such as "player:tile". The payload's objects are
    // put in key order here (but for `BUILD_ORDER_EVENTS`), so an emitter may
    // build them in any order; then `deliver` has it.
    void emit(std::string_view name, nlohmann::ordered_json value) noexcept;

    // The character's "VazidOdez" cookie value, told when a session is
    // established; the application's sink does nothing with it.
    virtual void note_character(const std::optional<std::string>& cookie) noexcept
    {
        (void)cookie;
    }

protected:
    // The event with its members in the order they go to the front end.
    virtual void deliver(std::string_view name, nlohmann::ordered_json value) noexcept = 0;
};

using SharedEventSink = std::shared_ptr<EventSink>;

// A sink that drops every event, for an engine built without a front end.
[[nodiscard]] SharedEventSink dropping_sink();

namespace detail
{

// "emit <name>: payload serialize failed: <error>"
void warn_serialize_failed(std::string_view name, std::string_view error);

} // namespace detail

// The payload as a JSON value (through its `to_json`), or none after logging
// why it could not be turned.
template <class T>
[[nodiscard]] std::optional<nlohmann::json> payload_value(std::string_view name, const T& payload)
{
    try
    {
        return nlohmann::json(payload);
    }
    catch (const std::exception& error)
    {
        detail::warn_serialize_failed(name, error.what());
        return std::nullopt;
    }
}

// Turns the payload into JSON and hands it to the sink; a payload that fails to
// turn is logged and dropped, and the caller is not told. The caller keeps it.
template <class T>
void emit_event(EventSink& sink, std::string_view name, const T& payload)
{
    if (auto value = payload_value(name, payload))
    {
        sink.emit(name, std::move(*value));
    }
}

// The same, consuming the payload: it is released once turned, success or not.
template <class T>
void emit_event_owned(EventSink& sink, std::string_view name, T payload)
{
    std::optional<nlohmann::json> value;
    {
        T consumed = std::move(payload);
        value = payload_value(name, consumed);
    }
    if (value)
    {
        sink.emit(name, std::move(*value));
    }
}

} // namespace rozuz_ovezoz::events::event_sink

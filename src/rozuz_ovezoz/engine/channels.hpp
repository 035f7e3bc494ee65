#pragma once

// The records that hold a driver's channel until its driver takes the
// receiving end, and the configuration gates that remember what was last
// pushed to a driver.
//
// A channel record is made once at engine construction with its receiver in
// place; the owner takes the receiver exactly once, and a second take stops
// the program with the owner's own text. Any thread.

#include <optional>
#include <string_view>
#include <utility>

#include "rozuz_ovezoz/event_sender.hpp"
#include "rozuz_ovezoz/util.hpp"
#include "runtime/channel.hpp"

namespace rozuz_ovezoz::engine::channels
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::engine";

// Logs the text as an error, writes it to stderr and aborts: for a broken
// invariant of construction or wiring, never for outside input.
[[noreturn]] void fatal_stop(std::string_view text);

template <class T>
struct DriverChannel
{
    // `name` is a constant such as "doctor event"; it also names the slot's
    // lock unless `slot_name` does.
    explicit DriverChannel(std::string_view name, std::string_view slot_name = {})
        : DriverChannel(name, slot_name.empty() ? name : slot_name, rt::unbounded_channel<T>())
    {}

    DriverChannel(const DriverChannel&) = delete;
    DriverChannel& operator=(const DriverChannel&) = delete;

    event_sender::EventSender<T> sender;
    std::string_view slot_name;
    util::Mutex<std::optional<rt::Receiver<T>>> receiver;

private:
    DriverChannel(std::string_view name, std::string_view slot, std::pair<rt::Sender<T>, rt::Receiver<T>> ends)
        : sender{std::move(ends.first), name}
        , slot_name(slot)
        , receiver(std::optional<rt::Receiver<T>>(std::move(ends.second)))
    {}
};

// Moves the receiver out of its slot under the slot's lock; none once taken.
template <class T>
[[nodiscard]] std::optional<rt::Receiver<T>> try_take_receiver(DriverChannel<T>& channel)
{
    auto slot = util::lock_named(channel.receiver, channel.slot_name);
    return std::exchange(*slot, std::nullopt);
}

// The receiver, or a stop with `taken_text` ("sequences receiver taken once,
// at construction") when it was taken before.
template <class T>
[[nodiscard]] rt::Receiver<T> take_receiver(DriverChannel<T>& channel, std::string_view taken_text)
{
    auto receiver = try_take_receiver(channel);
    if (!receiver)
    {
        fatal_stop(taken_text);
    }
    return std::move(*receiver);
}

// The last configuration pushed to one driver; empty until the first push.
template <class Config>
struct ConfigGate
{
    explicit ConfigGate(std::string_view gate_name)
        : name(gate_name)
    {}

    ConfigGate(const ConfigGate&) = delete;
    ConfigGate& operator=(const ConfigGate&) = delete;

    std::string_view name;
    util::Mutex<std::optional<Config>> last;
};

// Stores `config` and answers true when it differs from the stored one (or
// none was stored): the caller pushes only then.
template <class Config>
[[nodiscard]] bool pass_gate(ConfigGate<Config>& gate, const Config& config)
{
    auto last = util::lock_named(gate.last, gate.name);
    if (last->has_value() && **last == config)
    {
        return false;
    }
    *last = config;
    return true;
}

// What a gate held before a value passed it; a pass that found an equal value
// answers none ("unchanged"), so a caller tells a change from the first fill.
template <class Config>
struct GatePassed
{
    std::optional<Config> previous;
};

template <class Config>
[[nodiscard]] std::optional<GatePassed<Config>> pass_config_gate(ConfigGate<Config>& gate, const Config& config)
{
    auto last = util::lock_named(gate.last, gate.name);
    if (last->has_value() && **last == config)
    {
        return std::nullopt;
    }
    return GatePassed<Config>{std::exchange(*last, config)};
}

} // namespace rozuz_ovezoz::engine::channels

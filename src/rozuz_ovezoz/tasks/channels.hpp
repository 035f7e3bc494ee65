#pragma once

// The records that hold a driver's channel until its driver takes the
// receiving end. The configuration gates beside them (`config_gates.hpp`),
// which remember what the settings push last sent a driver, keep their names
// here too.
//
// A channel record is made once at engine construction with its receiver in
// place; the owner takes the receiver exactly once, and a second take stops
// the program with the owner's own text. Any thread.

#include <optional>
#include <string_view>
#include <utility>

#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/tasks/config_gates.hpp"
#include "runtime/channel.hpp"

namespace rozuz_ovezoz::tasks::channels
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

    events::event_sender::EventSender<T> sender;
    std::string_view slot_name;
    locks::Mutex<std::optional<rt::Receiver<T>>> receiver;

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
    auto slot = locks::lock_named(channel.receiver, channel.slot_name);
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

using tasks::config_gates::ConfigGate;
using tasks::config_gates::GatePassed;
using tasks::config_gates::pass_config_gate;
using tasks::config_gates::pass_gate;

} // namespace rozuz_ovezoz::tasks::channels

#pragma once

// The loop shape of every long-lived task: one message (or tick) at a time,
// and what the handling of one throws is logged and the loop goes on, so a
// bad message never takes a driver or a service down with it.

#include <exception>
#include <string_view>
#include <utility>

#include "common/log.hpp"
#include "runtime/channel.hpp"

namespace rozuz_ovezoz::tasks::loop
{

// Runs `step`; an exception it throws becomes the error line
// "<task>: message handling failed: <what>" under `target`.
template <class F>
void guarded(std::string_view target, std::string_view task, F&& step)
{
    try
    {
        std::forward<F>(step)();
    }
    catch (const std::exception& e)
    {
        common::log::error(target, "{}: message handling failed: {}", task, e.what());
    }
    catch (...)
    {
        common::log::error(target, "{}: message handling failed: unknown exception", task);
    }
}

// Hands every message to `handle` until every sender is gone or `stop` is asked.
template <class T, class F>
void serve_messages(
    rt::Receiver<T>& receiver,
    std::string_view target,
    std::string_view task,
    F&& handle,
    const rt::StopToken& stop = {})
{
    while (auto message = receiver.recv(stop))
    {
        guarded(target, task, [&] { handle(std::move(*message)); });
    }
}

} // namespace rozuz_ovezoz::tasks::loop

#pragma once

// The labelled send-and-wait of one game action: sends the action that
// `make` builds around a fresh reply and waits for the answer without a time
// limit (the engine's stop still ends the wait). The errors name the label:
// "<label>: failed to enqueue action: <queue's text>" and
// "<label>: dispatcher dropped the reply".
//
// Thread: a task or a command task; it blocks.

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/wait.hpp"

namespace rozuz_ovezoz::action_queue
{

// Over the queue's sending end and the stop that ends the wait.
template <class Reply, class Make>
[[nodiscard]] std::expected<Reply, std::string> submit_action(
    const ActionSender& queue,
    const rt::StopToken& stop,
    std::string_view label,
    Make make)
{
    auto [reply, answer] = rt::oneshot<Reply>();
    auto sent = enqueue_action(queue, make(std::move(reply)));
    if (!sent)
    {
        return std::unexpected(fmt::format("{}: failed to enqueue action: {}", label, sent.error()));
    }
    auto got = answer.recv(stop);
    if (!got)
    {
        return std::unexpected(fmt::format("{}: dispatcher dropped the reply", label));
    }
    return std::move(*got);
}

} // namespace rozuz_ovezoz::action_queue

#pragma once

// The queue of game actions: senders put a `QueuedAction` with its own
// one-shot reply on it, and the dispatcher task performs them one at a time
// in arrival order. Only the barrier kind exists so far; the other kinds come
// with their executors.
//
// Thread: any sender; one dispatcher task.

#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"

namespace rozuz_ovezoz::action_queue
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue";

// What an action answers: nothing on success, or an error text.
using ActionResult = std::expected<void, std::string>;
using ActionReply = rt::OneshotSender<ActionResult>;

// Answered when the dispatcher reaches it, so its answer means every action
// sent before it has run.
struct Barrier
{
    std::string label;
    ActionReply reply;
};

// Reads the character's own info from the game and publishes it; sent once
// after every login, its answer never awaited.
struct FetchSelfInfo
{
    ActionReply reply;
};

// The kinds in dispatch order.
using QueuedAction = std::variant<Barrier, FetchSelfInfo>;

using ActionSender = rt::Sender<QueuedAction>;
using ActionReceiver = rt::Receiver<QueuedAction>;

// Fails with "action queue send: channel closed" once the dispatcher is gone.
[[nodiscard]] std::expected<void, std::string> enqueue_action(const ActionSender& queue, QueuedAction action);

} // namespace rozuz_ovezoz::action_queue

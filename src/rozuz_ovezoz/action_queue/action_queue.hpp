#pragma once

// The queue of game actions: senders put a `QueuedAction` with its own
// one-shot reply on it, and the dispatcher task performs them one at a time
// in arrival order. Each kind comes with its executor, in its feature's
// kinds header, and says what it is (`KIND`, `kinds.hpp`). Here
// `QueuedAction` is named only: a sender sends one kind by itself, and the
// variant of all of them (the composition root's `engine/queued_variant.hpp`)
// is left to the code that looks into actions, so that a change to one
// feature's kinds does not reach every file that sends an action.
//
// Thread: any sender; one dispatcher task.

#include <array>
#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "rozuz_ovezoz/action_queue/action_result.hpp"
#include "rozuz_ovezoz/action_queue/kinds.hpp"
#include "rozuz_ovezoz/action_queue/queued_action_fwd.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/settings/push_state.hpp"
#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/wait.hpp"

namespace rozuz_ovezoz::action_queue
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue";

// Does nothing but pass the dispatcher's pre-step, so it brings back a
// pending settle. No reply.
struct Noop
{
    static constexpr kinds::ActionKind KIND{"Noop", "", false};
};

void perform(Performer& performer, Noop& action);

// Answered when the dispatcher reaches it, so its answer means every action
// sent before it has run.
struct Barrier
{
    static constexpr kinds::ActionKind KIND{"Barrier", "", false};
    std::string label;
    ActionReply reply;
};

void perform(Performer& performer, Barrier& action);

// What the action's kind says of itself.
[[nodiscard]] const kinds::ActionKind& kind_of(const QueuedAction& action);

// Fails with "action queue send: channel closed" once the dispatcher is gone;
// the action and its reply sender are dropped then.
[[nodiscard]] std::expected<void, std::string> enqueue_action(const ActionSender& queue, QueuedAction action);

// The same for one kind, wrapped in a `QueuedAction` where the variant is
// known: defined for every kind in engine/queued_variant.cpp, so the sender needs
// its kind's header only.
template <class Kind>
requires(!std::same_as<Kind, QueuedAction>)
    [[nodiscard]] std::expected<void, std::string> enqueue_action(const ActionSender& queue, Kind action);

} // namespace rozuz_ovezoz::action_queue

#pragma once

// Sending a list of items through the post office, one at a time: an item
// counts as sent only when a later page of the post office no longer lists it.
//
// Thread: the dispatcher's task.

#include <string_view>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/engine/context.hpp"

namespace rozuz_ovezoz::action_queue::executors::post_office
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::post_office";
inline constexpr std::string_view BULK_BUSY_EVENT = "post_office:bulk-busy";
inline constexpr std::string_view OUT_OF_NV_TEXT =
    "Отправка остановлена: предмет не отправился (возможно, не хватает NV).";

[[nodiscard]] SendOutcome post_send(engine::context::EngineContext& context, const PostSend& action);

} // namespace rozuz_ovezoz::action_queue::executors::post_office

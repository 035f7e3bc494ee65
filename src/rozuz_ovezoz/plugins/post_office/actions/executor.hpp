#pragma once

// Sending a list of items through the post office, one at a time: an item
// counts as sent only when a later page of the post office no longer lists it.
//
// Thread: the dispatcher's task.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/plugins/post_office/actions/kinds.hpp"

namespace rozuz_ovezoz::plugins::post_office::executor
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::post_office";
inline constexpr std::string_view BULK_BUSY_EVENT = "post_office:bulk-busy";
inline constexpr std::string_view OUT_OF_NV_TEXT =
    "Отправка остановлена: предмет не отправился (возможно, не хватает NV).";

// What a send touches: the session's cookie jar, the game's pages through the
// session's client, the pause between requests and the busy period's sink.
struct PostOfficePorts
{
    // True while the jar holds the character's cookie.
    std::function<bool()> logged_in;
    // GET of a page link on the main game base; a link that is no plain path
    // is refused before any request.
    std::function<std::expected<std::string, std::string>(std::string_view link, std::string_view label)> get_link;
    // The pause between two requests; false when the engine stops meanwhile.
    std::function<bool()> pause;
    action_queue::util::BusyPorts busy;
};

[[nodiscard]] kinds::SendOutcome post_send(const PostOfficePorts& ports, const kinds::PostSend& action);

} // namespace rozuz_ovezoz::plugins::post_office::executor

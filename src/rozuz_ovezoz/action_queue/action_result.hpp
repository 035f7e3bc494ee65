#pragma once

// What a plain action answers, and the one-shot that carries it.
//
// Thread: any.

#include <expected>
#include <string>

#include "runtime/oneshot.hpp"

namespace rozuz_ovezoz::action_queue
{

// What a plain action answers: nothing on success, or an error text.
using ActionResult = std::expected<void, std::string>;
using ActionReply = rt::OneshotSender<ActionResult>;

} // namespace rozuz_ovezoz::action_queue

#pragma once

// What engine code outside the chat feature calls of the chat's line
// pipeline; the chat's init fills it once, before any task runs, so shared
// code posts lines without knowing the feature. Empty hooks do nothing.
//
// Thread: any; the hooks run on the caller's task.

#include <cstdint>
#include <functional>
#include <string>

#include "ruzad_ived/plugins/chat/message.hpp"

namespace rozuz_ovezoz::events::chat_hooks
{

struct ChatHooks
{
    // One client line through the pipeline, on the caller's task.
    std::function<void(std::string text)> client_line;
    // The same with the alert mark.
    std::function<void(std::string text)> alert_line;
    // The same with the notice mark.
    std::function<void(std::string text)> notice_line;
    // The same with a kind byte: a run's lines carry their sequence's, and a
    // byte other than 0 marks the line (the history's "m"); a run's warnings
    // carry the alert mark besides.
    std::function<void(std::string text, std::uint8_t kind, bool alert)> run_line;
    // The same as a line of the feature's own system kind (a dig, a spin).
    std::function<void(std::string text, ruzad_ived::plugins::chat::message::SystemKind kind)> kind_line;
    // The fights still waiting for their experience line, finished with the
    // experience known so far and recorded.
    std::function<void()> finish_pending_fights;
    // A game session began (a login, a relogin): its experience starts at 0.
    std::function<void()> session_began;
};

} // namespace rozuz_ovezoz::events::chat_hooks

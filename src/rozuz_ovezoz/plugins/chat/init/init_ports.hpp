#pragma once

// The ports of the chat feature, built from the engine context. Part of the
// composition root.
//
// Thread: any; the ports hold copies of the context's handles.

#include <functional>
#include <string_view>

#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/plugins/chat/notices.hpp"
#include "rozuz_ovezoz/plugins/chat/pipeline.hpp"
#include "rozuz_ovezoz/plugins/chat/reader.hpp"

namespace rozuz_ovezoz::plugins::chat::init_ports
{

// The chat pipeline's entry points for engine code outside the chat
// feature: client lines and the deactivation's finish of pending fights.
[[nodiscard]] plugins::chat::ChatHooks chat_hooks(const engine::context::EngineContext& context);

// The chat line pipeline's view: the records, the chat lines record, the
// battle journal, the settings, the server clock and the battle log
// channel. The chat notices are a no-op and the clan-war status resolves
// nothing until their features land.
[[nodiscard]] plugins::chat::pipeline::PipelinePorts chat_pipeline_ports(const engine::context::EngineContext& context);

// What the chat notices reach: the Telegram settings and sender, the
// session's nick and the notification road.
[[nodiscard]] plugins::chat::notices::NoticePorts chat_notice_ports(const engine::context::EngineContext& context);

// Logs "chat: client line: {text}" and passes the line through the chat
// pipeline with the message's flags: `alert` for a warning, `notice` for a
// plain notice.
void post_flagged_client_line(
    const engine::context::EngineContext& context,
    std::string_view text,
    bool alert,
    bool notice);

// The chat frame script reader's: the pipeline's, the session's nick, the
// bliss channel and the engine-side main page fetch ("chat-f5").
[[nodiscard]] plugins::chat::reader::ReaderPorts chat_reader_ports(const engine::context::EngineContext& context);

} // namespace rozuz_ovezoz::plugins::chat::init_ports

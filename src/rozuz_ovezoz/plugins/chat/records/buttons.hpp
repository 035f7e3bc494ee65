#pragma once

// The chat frame's game-action buttons as the front end sees them: kept per
// login, so a "/ch/but.php" fetch begun before the latest login never
// replaces the newer login's buttons, and pushed as "chat:game-actions".
//
// Thread: any; the epoch lock is held across a store and its event, so the
// events leave in the order of the stores.

#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/chat/records/record.hpp"
#include "ruzad_ived/plugins/chat/game_actions.hpp"

namespace rozuz_ovezoz::plugins::chat::buttons
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::chat";
inline constexpr std::string_view EPOCH_SLOT = "chat.game_actions_epoch";
inline constexpr std::string_view EVENT = "chat:game-actions";

using ruzad_ived::plugins::chat::game_actions::ChatButtons;

// {"actions":[{"action","title","icon"}...]}
[[nodiscard]] nlohmann::json actions_payload(const ChatButtons& buttons);

[[nodiscard]] std::uint64_t current_epoch(plugins::chat::ChatRecord& chat);

// A new login: the epoch goes up, the buttons empty, an empty list is emitted.
void reset_chat_buttons(plugins::chat::ChatRecord& chat, events::event_sink::EventSink& sink);

// Stores and emits a fetch's buttons unless a login came since `epoch` or
// they equal the stored ones.
void apply_chat_buttons(
    plugins::chat::ChatRecord& chat,
    events::event_sink::EventSink& sink,
    std::uint64_t epoch,
    ChatButtons buttons);

// The stored actions as `get_chat_game_actions` answers them: the event's
// content, each action's keys in the order action, title, icon.
[[nodiscard]] nlohmann::ordered_json stored_actions(plugins::chat::ChatRecord& chat);

} // namespace rozuz_ovezoz::plugins::chat::buttons

#pragma once

// The chat driver's record in the engine context: its command channel, the
// roster consumers and the game action buttons.
//
// Thread: any; each mutable member sits behind its own named lock.

#include <cstdint>
#include <vector>

#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/plugins/chat/records/command.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"
#include "ruzad_ived/plugins/chat/game_actions.hpp"

namespace rozuz_ovezoz::plugins::chat
{

struct ChatRecord
{
    // The chat driver's channel has no name of its own.
    tasks::channels::DriverChannel<ChatCommand> commands{"chat", "chat.rx"};
    // Fed with every roster the chat driver reads, after the built-in
    // consumers; features register at their init.
    locks::Mutex<std::vector<RosterConsumer>> roster_consumers;
    // The last accepted buttons of "/ch/but.php", and the login counter that
    // keeps a fetch begun before the latest login from replacing them.
    locks::RwLock<ruzad_ived::plugins::chat::game_actions::ChatButtons> game_actions;
    locks::Mutex<std::uint64_t> game_actions_epoch{0};
};

} // namespace rozuz_ovezoz::plugins::chat

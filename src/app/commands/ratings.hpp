#pragma once

// The game data commands of the clan and rating screens: the clan list
// (`clans_fetch`), the clan wars (`clan_wars_fetch`), a weekly rating
// (`ratings_fetch`) and another player's card (`fetch_player_info`). Each
// call fetches its files anew; nothing is kept between calls.
//
// Thread: a command task; each blocks for its requests.

#include <span>

#include "app/commands/command.hpp"
#include "app/commands/managed.hpp"

namespace keldmark_lib::commands::ratings
{

using RatingsCommand = command::CommandEntry<managed::ManagedState>;

[[nodiscard]] std::span<const RatingsCommand> ratings_commands();

} // namespace keldmark_lib::commands::ratings

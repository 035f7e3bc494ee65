#pragma once

// The game data commands of the clan and rating screens: the clan list
// (`clans_fetch`), the clan wars (`clan_wars_fetch`), a weekly rating
// (`ratings_fetch`) and another player's card (`fetch_player_info`). Each
// call fetches its files anew; nothing is kept between calls. Beside them
// the clan-war verdicts already held on players a boss attacked
// (`get_boss_clan_statuses`), for a page that loads after they came.
//
// Thread: a command task; each blocks for its requests. The held verdicts
// are read on the main thread.

#include <span>

#include "app/commands/declared.hpp"

namespace keldmark_lib::commands::ratings
{

[[nodiscard]] std::span<const declared::Command> ratings_commands();

} // namespace keldmark_lib::commands::ratings

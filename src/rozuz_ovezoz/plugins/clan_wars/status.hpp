#pragma once

// The clan wars cache at work: the war set's refresh behind its gate, the
// resolution of one attacked nick (war set, player card, verdict, event), the
// warm-up after a login, and the chat pipeline's view of it all.
//
// Thread: `ensure_war_set` and `resolve_clan_status` block for their
// requests; the pipeline's view starts each resolution on a task of its own.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/plugins/chat/pipeline.hpp"
#include "rozuz_ovezoz/plugins/clan_wars/cache.hpp"
#include "rozuz_ovezoz/upstream/service.hpp"
#include "ruzad_ived/plugins/clan_wars/clan_wars.hpp"
#include "ruzad_ived/plugins/player_info/page/player_info.hpp"

namespace rozuz_ovezoz::plugins::clan_wars
{

inline constexpr std::string_view WARS_PATH = "modules/api/wars.cgi";
inline constexpr std::string_view WARS_LABEL = "clan_wars wars.cgi";
inline constexpr std::chrono::seconds WARS_TIMEOUT{15};

using ruzad_ived::plugins::clan_wars::WarList;
using PlayerCard = ruzad_ived::plugins::player_info::page::player_info::PlayerInfo;

// One wars.cgi fetch at `url`, with the warning for lines not read.
[[nodiscard]] std::expected<WarList, std::string> fetch_wars(
    const upstream::service::ServicePorts& ports,
    const std::string& url);

struct ClanWarsPorts
{
    std::shared_ptr<ClanWarsCache> cache;
    // One wars.cgi fetch; the error is already logged.
    std::function<std::expected<WarList, std::string>()> fetch_wars;
    // The card of a nick, asking for its id first.
    std::function<std::expected<PlayerCard, std::string>(std::string_view nick)> fetch_card;
    // "boss:clan-status".
    std::function<void(std::string_view nick, const ClanVerdict& verdict)> emit;
    // Unix ms, 0 before 1970.
    std::function<std::uint64_t()> now_ms;
    // Starts a body on a task of its own, not waited for.
    std::function<void(std::string name, std::function<void()> body)> spawn;
};

// True when afterwards a war set is available: a fresh one, a refreshed one,
// or a stale one that stays because its refresh failed.
[[nodiscard]] bool ensure_war_set(const ClanWarsPorts& ports);

// Resolves the nick, which the caller marked with `begin_resolution`; the
// mark is dropped before the verdict is stored and emitted.
void resolve_clan_status(const ClanWarsPorts& ports, const std::string& nick);

// The warm-up: one `ensure_war_set`, logged.
void prefetch_war_set(const ClanWarsPorts& ports);

// Whether the warm-up runs after a login: the session cookie is in the jar,
// the feature is not switched off and the war set is not fresh.
[[nodiscard]] bool should_prefetch(const ClanWarsPorts& ports, bool session_cookie, bool enabled);

// The chat pipeline's view over the ports.
[[nodiscard]] std::shared_ptr<chat::pipeline::ClanWarStatus> clan_war_status(ClanWarsPorts ports);

} // namespace rozuz_ovezoz::plugins::clan_wars

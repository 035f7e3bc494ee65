#pragma once

// The self-info refresh: the info service's card about the character itself,
// spread through the engine (tiredness to the tile state, effects to the heal
// watch, vitals to the front end as "player:vitals").
//
// Thread: the dispatcher's task.

#include <string_view>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "ruzad_ived/page/self_info.hpp"

namespace rozuz_ovezoz::action_queue::executors::inventory
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::inventory";
inline constexpr std::string_view VITALS_EVENT = "player:vitals";
inline constexpr std::string_view NICK_COOKIE = "RuduvEder";
inline constexpr std::string_view SELF_INFO_LABEL = "player_info";

// "modules/api/info.cgi?playerid=<id>&info=1&hmu=1&effects=1"
[[nodiscard]] std::string self_info_path(std::string_view player_id);

// The "player:vitals" payload of a read card.
[[nodiscard]] nlohmann::json vitals_payload(std::string_view nick, const ruzad_ived::page::self_info::SelfInfo& info);

// `NoPlayerId` without a usable character cookie (no request then).
[[nodiscard]] SelfInfoReply fetch_self_info(engine::context::EngineContext& context);

} // namespace rozuz_ovezoz::action_queue::executors::inventory

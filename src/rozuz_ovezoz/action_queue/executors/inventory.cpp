#include "rozuz_ovezoz/action_queue/executors/inventory.hpp"

#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/character_key.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/engine/stand_ins.hpp"
#include "rozuz_ovezoz/player_state.hpp"
#include "rozuz_ovezoz/session/post_login.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "ruzad_ived/page/text.hpp"

namespace rozuz_ovezoz::action_queue::executors::inventory
{

namespace self_info = ruzad_ived::page::self_info;

std::string self_info_path(std::string_view player_id)
{
    std::string path = "modules/api/info.cgi?playerid=";
    path += player_id;
    path += "&info=1&hmu=1&effects=1";
    return path;
}

nlohmann::json vitals_payload(std::string_view nick, const self_info::SelfInfo& info)
{
    nlohmann::json effects = nlohmann::json::array();
    for (const self_info::ActiveEffect& effect : info.effects)
    {
        effects.push_back(
            {{"code", effect.code}, {"name", effect.name}, {"size", effect.size}, {"leftSec", effect.left_sec}});
    }
    return nlohmann::json{
        {"nick", nick},
        {"hp", info.hp},
        {"hp_max", info.hp_max},
        {"mp", info.mp},
        {"mp_max", info.mp_max},
        {"tiredness", info.tiredness},
        {"level", info.level},
        {"location", info.location},
        {"clan", info.clan},
        {"align", info.align},
        {"clan_sign", info.clan_sign},
        {"effects", std::move(effects)},
    };
}

SelfInfoReply fetch_self_info(engine::context::EngineContext& context)
{
    proxy_state::ProxyState& state = *context.proxy_state;
    // The id goes into a URL: only a value that passes the key check does.
    const auto cookie = rozuz_ovezoz::session::post_login::character_cookie(state);
    const auto key = cookie ? character_key::character_key(*cookie) : std::nullopt;
    if (!key)
    {
        return NoPlayerId{};
    }
    const std::string url = upstream::hosts::upstream_url(*context.upstream_hosts, self_info_path(key->text()));
    auto body = util::get_body_retrying(context, url, SELF_INFO_LABEL, 3);
    if (!body)
    {
        return SelfInfoFailed{std::move(body.error())};
    }
    auto info = self_info::parse_self_info(*body);
    if (!info)
    {
        const std::string_view error = self_info::info_reply_error_name(info.error());
        common::log::warn(
            LOG_TARGET,
            "player_info: info.cgi parse failed: {} ({} bytes): {}",
            error,
            body->size(),
            util::body_preview(*body));
        return SelfInfoFailed{"info.cgi parse failed: " + std::string(error)};
    }
    player_state::set_fatigue(state.player_state, *context.sink, info->tiredness);
    engine::stand_ins::heal_watch_self_info(context, info->effects, "self-info");
    const auto nick_cookie = rozuz_ovezoz::session::post_login::jar_cookie(state, NICK_COOKIE);
    const std::string nick = nick_cookie ? ruzad_ived::page::text::percent_decode_text(*nick_cookie) : std::string();
    event_sink::emit_event(*context.sink, VITALS_EVENT, vitals_payload(nick, *info));
    common::log::debug(LOG_TARGET, "player_info: self tiredness = {}", info->tiredness);
    return SelfTiredness{info->tiredness};
}

} // namespace rozuz_ovezoz::action_queue::executors::inventory

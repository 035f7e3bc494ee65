#include "app/commands/player_actions.hpp"

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "app/commands/declared.hpp"
#include "app/commands/engine_state.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/player_info/records/card.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/player_actions/player_actions.hpp"

namespace keldmark_lib::commands::player_actions
{

namespace
{

using command::Answer;
using engine_state::queue_and_wait;
using nlohmann::ordered_json;
using rozuz_ovezoz::engine::AppPorts;
namespace inventory_kinds = rozuz_ovezoz::plugins::inventory::kinds;
namespace player_actions_kinds = rozuz_ovezoz::plugins::player_actions::kinds;
namespace pa = ruzad_ived::plugins::player_actions;

constexpr std::string_view OFFLINE_TEXT = "игрок не в сети";
constexpr std::string_view NO_PLAYER_TEXT = "не указан игрок";

ordered_json with_reason(std::string_view kind, const std::string& reason)
{
    ordered_json out;
    out["kind"] = kind;
    out["reason"] = reason;
    return out;
}

using declared::Arg;
using declared::Call;
using declared::Needs;
using declared::Type;

Answer list_player_actions(const Call&)
{
    return player_actions_json();
}

Answer map_attack(const Call& call)
{
    auto& ports = call.engine->ports;
    const auto own = rozuz_ovezoz::notices::notifications::current_character_nick(ports.notices);
    auto target = pa::player_name_check(call.text("nick"), own ? std::optional<std::string_view>(*own) : std::nullopt);
    if (!target)
    {
        return with_reason("blocked", target.error());
    }
    namespace player = rozuz_ovezoz::plugins::player_actions::executor;
    const auto gate = ports.map_attack_gate();
    if (const auto* blocked = std::get_if<player::GateBlocked>(&gate))
    {
        return with_reason("blocked", blocked->reason);
    }
    if (const auto* unavailable = std::get_if<player::GateUnavailable>(&gate))
    {
        return with_reason("unavailable", unavailable->reason);
    }
    namespace card = rozuz_ovezoz::plugins::player_info::card;
    const auto found = card::fetch_player_card(ports.player_card(), target->nick, std::nullopt);
    if (!found)
    {
        return with_reason("blocked", found.error());
    }
    if (!found->online)
    {
        return with_reason("blocked", std::string(OFFLINE_TEXT));
    }
    auto outcome = queue_and_wait<player_actions_kinds::MapAttackOutcome>(ports, call.name, [&](auto reply) {
        return player_actions_kinds::MapAttack{
            .nick = target->nick,
            .pnick = target->encoded,
            .reply = std::move(reply)};
    });
    if (!outcome)
    {
        return std::unexpected(std::move(outcome.error()));
    }
    return map_attack_json(*outcome);
}

Answer use_item_on_player(const Call& call)
{
    auto& ports = call.engine->ports;
    const std::string& action_id = call.text("actionId");
    const std::string target(ruzad_ived::page::text::trim(call.text("targetNick")));
    if (target.empty())
    {
        return std::unexpected(std::string(NO_PLAYER_TEXT));
    }
    if (pa::player_action_by_id(action_id) == nullptr)
    {
        return std::unexpected("неизвестное действие: " + action_id);
    }
    auto outcome = queue_and_wait<player_actions_kinds::PlayerActionOutcome>(ports, call.name, [&](auto reply) {
        return player_actions_kinds::PlayerAction{
            .target_nick = target,
            .action_id = action_id,
            .reply = std::move(reply)};
    });
    if (!outcome)
    {
        return std::unexpected(std::move(outcome.error()));
    }
    return player_action_json(*outcome);
}

Answer refresh_self_info(const Call& call)
{
    constexpr std::string_view LABEL = "self-info";
    auto reply = queue_and_wait<inventory_kinds::SelfInfoReply>(call.engine->ports, LABEL, [](auto sender) {
        return inventory_kinds::FetchSelfInfo{.reply = std::move(sender)};
    });
    if (!reply)
    {
        return std::unexpected(std::move(reply.error()));
    }
    if (const auto* failed = std::get_if<inventory_kinds::SelfInfoFailed>(&*reply))
    {
        return std::unexpected(failed->text);
    }
    return ordered_json(nullptr);
}

constexpr Arg ATTACK_ARGS[] = {{.key = "nick", .type = Type::Text}};
constexpr Arg USE_ARGS[] = {{.key = "targetNick", .type = Type::Text}, {.key = "actionId", .type = Type::Text}};

constexpr declared::Command COMMANDS[] = {
    {"list_player_actions", Needs::Nothing, {}, list_player_actions},
    {"map_attack", Needs::ManualAction, ATTACK_ARGS, map_attack},
    {"refresh_self_info", Needs::Engine, {}, refresh_self_info},
    {"use_item_on_player", Needs::ManualAction, USE_ARGS, use_item_on_player},
};

} // namespace

std::span<const declared::Command> player_actions_commands()
{
    return COMMANDS;
}

ordered_json player_actions_json()
{
    auto out = ordered_json::array();
    for (const auto& def : pa::player_actions())
    {
        const bool series = std::holds_alternative<pa::Series>(def.pack);
        ordered_json row;
        row["id"] = def.id;
        row["name"] = def.name;
        row["group"] = pa::group_label(def.kind);
        row["series"] = series;
        row["repeatable"] = def.kind == pa::PlayerActionKind::Attack && !series;
        out.push_back(std::move(row));
    }
    return out;
}

ordered_json map_attack_json(const player_actions_kinds::MapAttackOutcome& outcome)
{
    return std::visit(
        [](const auto& one) -> ordered_json {
            using T = std::decay_t<decltype(one)>;
            if constexpr (std::is_same_v<T, player_actions_kinds::AttackStarted>)
            {
                return ordered_json{{"kind", "started"}};
            }
            else if constexpr (std::is_same_v<T, player_actions_kinds::AttackRefused>)
            {
                return with_reason("refused", one.reason);
            }
            else if constexpr (std::is_same_v<T, player_actions_kinds::AttackBlocked>)
            {
                return with_reason("blocked", one.reason);
            }
            else if constexpr (std::is_same_v<T, player_actions_kinds::AttackUnavailable>)
            {
                return with_reason("unavailable", one.reason);
            }
            else
            {
                return with_reason("failed", one.reason);
            }
        },
        outcome);
}

ordered_json player_action_json(const player_actions_kinds::PlayerActionOutcome& outcome)
{
    return std::visit(
        [](const auto& one) -> ordered_json {
            using T = std::decay_t<decltype(one)>;
            ordered_json out;
            if constexpr (std::is_same_v<T, player_actions_kinds::PlayerUsed>)
            {
                out["kind"] = "used";
                out["message"] = one.message ? ordered_json(*one.message) : ordered_json(nullptr);
            }
            else if constexpr (std::is_same_v<T, player_actions_kinds::PlayerOutOfStock>)
            {
                out["kind"] = "outOfStock";
                out["onlyKept"] = one.only_kept;
            }
            else if constexpr (std::is_same_v<T, player_actions_kinds::PlayerBlocked>)
            {
                out = with_reason("blocked", one.reason);
            }
            else
            {
                out = with_reason("failed", one.reason);
            }
            return out;
        },
        outcome);
}

} // namespace keldmark_lib::commands::player_actions

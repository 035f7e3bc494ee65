#include "app/commands/castle/castle.hpp"

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/engine_state.hpp"
#include "app/commands/inventory.hpp"
#include "rozuz_ovezoz/events/client_notices.hpp"
#include "rozuz_ovezoz/plugins/castle/kinds.hpp"

namespace keldmark_lib::commands::castle
{

namespace
{

using command::Answer;
using managed::ManagedState;
namespace aq = rozuz_ovezoz::action_queue;
using ruzad_ived::plugins::CastleBuffOutcome;

constexpr std::string_view BUY_NAME = "buy_castle_buff";
// More effects than a tower offers is no request of the front end.
constexpr std::size_t MAX_EFFECTS = 100;

Answer buy_castle_buff(ManagedState& state, nlohmann::json args)
{
    const auto* effects = command::optional_arg(args, "effects");
    if (effects == nullptr || !effects->is_array() || effects->size() > MAX_EFFECTS)
    {
        return std::unexpected(command::invalid_args(BUY_NAME, "effects", "expected a list of effect ids"));
    }
    std::vector<std::uint32_t> ids;
    for (const nlohmann::json& id : *effects)
    {
        const auto value = inventory::u32_value(&id);
        if (!value)
        {
            return std::unexpected(command::invalid_args(BUY_NAME, "effects", "expected u32 ids"));
        }
        ids.push_back(*value);
    }
    auto vcode = command::text_arg(args, BUY_NAME, "mtowerVcode");
    if (!vcode)
    {
        return std::unexpected(std::move(vcode.error()));
    }
    auto found = inventory::manual_ports(state, BUY_NAME);
    if (!found)
    {
        return std::unexpected(std::move(found.error()));
    }
    auto& ports = **found;
    auto reply = queued::queue_and_wait<aq::CastleBuffReply>(ports, BUY_NAME, [&](auto sender) {
        return aq::CastleBuff{.effects = std::move(ids), .mtower_vcode = **vcode, .reply = std::move(sender)};
    });
    if (!reply)
    {
        rozuz_ovezoz::client_notices::post_client_chat_line(ports.chat_hooks, "Башня магов: " + reply.error());
        return std::unexpected(std::move(reply.error()));
    }
    const CastleBuffOutcome outcome = castle_buff_outcome(*reply);
    rozuz_ovezoz::client_notices::post_client_chat_line(
        ports.chat_hooks,
        ruzad_ived::plugins::castle_buff_summary(outcome));
    return ruzad_ived::plugins::castle_buff_json(outcome);
}

const CastleCommand COMMANDS[] = {
    {"buy_castle_buff", buy_castle_buff},
};

} // namespace

CastleBuffOutcome castle_buff_outcome(const aq::CastleBuffReply& reply)
{
    if (const auto* bought = std::get_if<aq::CastlePurchase>(&reply))
    {
        return CastleBuffOutcome{
            .bought = bought->bought,
            .skipped_unavailable = bought->skipped,
            .message = bought->message,
            .cost = bought->cost,
            .ok = true,
            .no_offer = false};
    }
    if (const auto* none = std::get_if<aq::CastleNoOffer>(&reply))
    {
        return CastleBuffOutcome{.message = none->message, .ok = false, .no_offer = true};
    }
    return CastleBuffOutcome{.message = std::get<aq::CastleFailed>(reply).text, .ok = false, .no_offer = false};
}

std::span<const CastleCommand> castle_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::castle

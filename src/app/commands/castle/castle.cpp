/*
 * Buys tower effects chosen by id. The argument check and the handler read the ids with the same
 * u32 reader, the purchase goes through the action queue, and the handler waits for the
 * dispatcher's reply. That reply is flattened into one outcome record, which feeds both the chat
 * line and the JSON answer. No reply at all is the command's error, while a purchase that failed
 * is still an answer, with ok set to false.
 */
#include "app/commands/castle/castle.hpp"

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/engine_state.hpp"
#include "app/commands/inventory.hpp"
#include "rozuz_ovezoz/events/client_notices.hpp"
#include "rozuz_ovezoz/plugins/castle/actions/kinds.hpp"

namespace keldmark_lib::commands::castle
{

namespace
{

using command::Answer;
namespace castle_kinds = rozuz_ovezoz::plugins::castle::kinds;
using ruzad_ived::plugins::castle::CastleBuffOutcome;

// More effects than a tower offers is no request of the front end.
constexpr std::size_t MAX_EFFECTS = 100;

std::string effects_refusal(const nlohmann::json& effects)
{
    // Exactly 100 ids pass and 101 are refused; an empty list passes.
    if (!effects.is_array() || effects.size() > MAX_EFFECTS)
    {
        return "expected a list of effect ids";
    }
    for (const nlohmann::json& id : effects)
    {
        if (!inventory::u32_value(&id))
        {
            return "expected u32 ids";
        }
    }
    return {};
}

Answer buy_castle_buff(const declared::Call& call)
{
    std::vector<std::uint32_t> ids;
    // Both dereferences here rely on effects_refusal having accepted the list first: it proved
    // that this is an array and that each entry reads as a u32.
    for (const nlohmann::json& id : *call.value("effects"))
    {
        ids.push_back(*inventory::u32_value(&id));
    }
    auto& ports = call.engine->ports;
    // The builder moves the ids out, so it can fill only one action.
    auto reply = engine_state::queue_and_wait<castle_kinds::CastleBuffReply>(ports, call.name, [&](auto sender) {
        return castle_kinds::CastleBuff{
            .effects = std::move(ids),
            .mtower_vcode = call.text("mtowerVcode"),
            .reply = std::move(sender)};
    });
    if (!reply)
    {
        rozuz_ovezoz::events::client_notices::post_client_chat_line(ports.chat_hooks, "Башня магов: " + reply.error());
        return std::unexpected(std::move(reply.error()));
    }
    const CastleBuffOutcome outcome = castle_buff_outcome(*reply);
    rozuz_ovezoz::events::client_notices::post_client_chat_line(
        ports.chat_hooks,
        ruzad_ived::plugins::castle::castle_buff_summary(outcome));
    // The same outcome is told and answered, so the chat line and the JSON cannot disagree about
    // what was bought.
    return ruzad_ived::plugins::castle::castle_buff_json(outcome);
}

// A null or missing list answers as a wrong one.
constexpr declared::Arg BUY_ARGS[] = {
    {.key = "effects", .type = declared::Type::Any, .check = effects_refusal, .missing_as_null = true},
    {.key = "mtowerVcode", .type = declared::Type::Text},
};

constexpr declared::Command COMMANDS[] = {
    {"buy_castle_buff", declared::Needs::ManualAction, BUY_ARGS, buy_castle_buff},
};

} // namespace

CastleBuffOutcome castle_buff_outcome(const castle_kinds::CastleBuffReply& reply)
{
    if (const auto* bought = std::get_if<castle_kinds::CastlePurchase>(&reply))
    {
        return CastleBuffOutcome{
            .bought = bought->bought,
            .skipped_unavailable = bought->skipped,
            .message = bought->message,
            .cost = bought->cost,
            .ok = true,
            .no_offer = false};
    }
    if (const auto* none = std::get_if<castle_kinds::CastleNoOffer>(&reply))
    {
        return CastleBuffOutcome{.message = none->message, .ok = false, .no_offer = true};
    }
    // The last alternative is taken without a test: std::get throws std::bad_variant_access should
    // the reply type gain another one that is not handled above.
    const auto& failed = std::get<castle_kinds::CastleFailed>(reply);
    return CastleBuffOutcome{
        .skipped_unavailable = failed.skipped,
        .message = failed.server_error ? "сервер вернул ошибку «" + *failed.server_error + "» — покупка не выполнена"
                                       : failed.text,
        .ok = false,
        .no_offer = false};
}

// The span views a table with static storage, so it stays valid as long as the program runs.
std::span<const declared::Command> castle_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::castle

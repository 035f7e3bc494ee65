/*
 * Each handler gets a declared call and answers with JSON or an error text. State and statistics
 * are read directly from the engine's ports, while the three picker commands go through
 * send_to_driver, which queues a message on the driver's event channel. COMMANDS ties each name to
 * its arguments and handler, and fishing_commands hands that table out.
 */
#include "app/commands/fishing.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/commands/engine_state.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/fishing/stats_store.hpp"

namespace keldmark_lib::commands::fishing
{

namespace
{

using command::Answer;
using nlohmann::json;
namespace store = rozuz_ovezoz::plugins::fishing::stats_store;

using declared::Arg;
using declared::Call;
using declared::Needs;
using declared::Type;

Answer send_to_driver(const Call& call, json message)
{
    auto sent = rozuz_ovezoz::events::event_sender::try_send_event(
        call.engine->ports.fishing->events.sender,
        std::move(message));
    if (!sent)
    {
        return std::unexpected(std::move(sent.error()));
    }
    return json(nullptr);
}

Answer get_fishing_state(const Call& call)
{
    // The pointer is copied out and the temporary from read_named ends with this statement, so the
    // JSON below is copied without it. An empty slot answers with a default payload, not an error.
    const auto payload = *rozuz_ovezoz::locks::read_named(
        call.engine->ports.fishing->state,
        rozuz_ovezoz::plugins::fishing::FISHING_STATE_SLOT);
    return payload ? payload->json : rozuz_ovezoz::stores::driver_states::FishingStatePayload{}.json;
}

Answer fish_open_picker(const Call& call)
{
    return send_to_driver(call, json("ManualCast"));
}

std::string bait_refusal(const json& id)
{
    // The unsigned and signed forms are compared apart so that neither is converted before its
    // range is known: 4294967295 passes, while 4294967296, -1, 1.0 and null are refused.
    const bool in_range =
        id.is_number_integer() &&
        (id.is_number_unsigned() ? id.get<std::uint64_t>() <= UINT32_MAX
                                 : id.get<std::int64_t>() >= 0 && id.get<std::int64_t>() <= UINT32_MAX);
    return in_range ? std::string() : std::string("expected an integer from 0 to 4294967295");
}

Answer fish_pick_bait(const Call& call)
{
    const auto code = call.optional_text("code");
    // bait_refusal has already limited the number to 32 bits, so the narrowing loses nothing.
    // Without a code the driver gets {"PickBait": {"bait_id": 7, "code": null}}; the key stays
    // present.
    json pick{{"bait_id", call.value("primid")->get<std::uint32_t>()}, {"code", code ? json(*code) : json(nullptr)}};
    return send_to_driver(call, json{{"PickBait", std::move(pick)}});
}

Answer fish_close_picker(const Call& call)
{
    return send_to_driver(call, json("ClosePicker"));
}

Answer read_fishing_stats(const Call& call)
{
    return store::stats_payload(store::snapshot_fishing_stats(call.engine->ports.records));
}

Answer reset_fishing_stats(const Call& call)
{
    auto reset = store::clear_fishing_stats(call.engine->ports.records);
    if (!reset)
    {
        return std::unexpected(std::move(reset.error()));
    }
    return json(nullptr);
}

constexpr Arg BAIT_ARGS[] = {
    {.key = "primid", .type = Type::Any, .check = bait_refusal, .missing_as_null = true},
    {.key = "code", .type = Type::Text, .required = false},
};

constexpr declared::Command COMMANDS[] = {
    {"get_fishing_state", Needs::Engine, {}, get_fishing_state},
    {"fish_open_picker", Needs::Engine, {}, fish_open_picker},
    {"fish_pick_bait", Needs::EngineAfterArgs, BAIT_ARGS, fish_pick_bait},
    {"fish_close_picker", Needs::Engine, {}, fish_close_picker},
    {"read_fishing_stats", Needs::Engine, {}, read_fishing_stats},
    {"reset_fishing_stats", Needs::Engine, {}, reset_fishing_stats},
};

} // namespace

std::span<const declared::Command> fishing_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::fishing

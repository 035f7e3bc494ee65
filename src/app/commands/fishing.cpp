#include "app/commands/fishing.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/commands/engine_state.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/fishing/init.hpp"
#include "rozuz_ovezoz/plugins/fishing/stats_store.hpp"
#include "rozuz_ovezoz/stores/character_stores.hpp"

namespace keldmark_lib::commands::fishing
{

namespace
{

using command::Answer;
using managed::ManagedState;
using nlohmann::json;
namespace store = rozuz_ovezoz::plugins::fishing::stats_store;

Answer send_to_driver(ManagedState& state, std::string_view name, json message)
{
    auto engine = managed::engine(state, name);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto sent = rozuz_ovezoz::event_sender::try_send_event((*engine)->ports.fishing->events.sender, std::move(message));
    if (!sent)
    {
        return std::unexpected(std::move(sent.error()));
    }
    return json(nullptr);
}

// The statistics file of the session's character; none without a usable key.
std::optional<std::filesystem::path> stats_path(rozuz_ovezoz::engine::ports::AppPorts& ports)
{
    const auto key = rozuz_ovezoz::character_stores::current_puid(*ports.proxy_state);
    if (!key || !ports.data_folder)
    {
        return std::nullopt;
    }
    return store::fishing_stats_path(*ports.data_folder, *key);
}

Answer get_fishing_state(ManagedState& state, json)
{
    auto engine = managed::engine(state, "get_fishing_state");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    const auto payload = *rozuz_ovezoz::util::read_named(
        (*engine)->ports.fishing->state,
        rozuz_ovezoz::engine::records::FISHING_STATE_SLOT);
    return payload ? payload->json : rozuz_ovezoz::engine::driver_states::FishingStatePayload{}.json;
}

Answer fish_open_picker(ManagedState& state, json)
{
    return send_to_driver(state, "fish_open_picker", json("ManualCast"));
}

Answer fish_pick_bait(ManagedState& state, json args)
{
    constexpr std::string_view NAME = "fish_pick_bait";
    const auto id = args.find("primid");
    const bool in_range =
        id != args.end() && id->is_number_integer() &&
        (id->is_number_unsigned() ? id->get<std::uint64_t>() <= UINT32_MAX
                                  : id->get<std::int64_t>() >= 0 && id->get<std::int64_t>() <= UINT32_MAX);
    if (!in_range)
    {
        return std::unexpected(command::invalid_args(NAME, "primid", "expected an integer from 0 to 4294967295"));
    }
    auto code = command::optional_text_arg(args, NAME, "code");
    if (!code)
    {
        return std::unexpected(std::move(code.error()));
    }
    json pick{{"bait_id", id->get<std::uint32_t>()}, {"code", *code ? json(**code) : json(nullptr)}};
    return send_to_driver(state, NAME, json{{"PickBait", std::move(pick)}});
}

Answer fish_close_picker(ManagedState& state, json)
{
    return send_to_driver(state, "fish_close_picker", json("ClosePicker"));
}

Answer read_fishing_stats(ManagedState& state, json)
{
    auto engine = managed::engine(state, "read_fishing_stats");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    const auto path = stats_path((*engine)->ports);
    if (!path)
    {
        return store::stats_payload({});
    }
    return store::stats_payload(rozuz_ovezoz::plugins::fishing::fishing_stats_store().read(*path));
}

Answer reset_fishing_stats(ManagedState& state, json)
{
    auto engine = managed::engine(state, "reset_fishing_stats");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto& ports = (*engine)->ports;
    auto reset = rozuz_ovezoz::plugins::fishing::fishing_stats_store().reset(
        stats_path(ports),
        [&](const store::FishingStats& empty) {
            rozuz_ovezoz::event_sink::emit_event(*ports.sink, store::STATS_EVENT, store::stats_payload(empty));
        });
    if (!reset)
    {
        return std::unexpected(std::move(reset.error()));
    }
    return json(nullptr);
}

const FishingCommand COMMANDS[] = {
    {"get_fishing_state", get_fishing_state},
    {"fish_open_picker", fish_open_picker},
    {"fish_pick_bait", fish_pick_bait},
    {"fish_close_picker", fish_close_picker},
    {"read_fishing_stats", read_fishing_stats},
    {"reset_fishing_stats", reset_fishing_stats},
};

} // namespace

std::span<const FishingCommand> fishing_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::fishing

#include "app/commands/castle/trip.hpp"

#include <optional>
#include <string>
#include <utility>

#include "app/commands/engine_state.hpp"
#include "rozuz_ovezoz/plugins/castle/trip.hpp"

namespace keldmark_lib::commands::castle_trip
{

namespace
{

using command::Answer;
using managed::ManagedState;
namespace trip = rozuz_ovezoz::trip;

Answer go_to_castle(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view NAME = "go_to_castle";
    auto given = command::value_arg(args, NAME, "opts");
    if (!given)
    {
        return std::unexpected(std::move(given.error()));
    }
    const nlohmann::json& opts = **given;
    if (!opts.is_object())
    {
        return std::unexpected(command::invalid_args(NAME, "opts", "expected an object"));
    }
    trip::CastleTripRequest request;
    if (const auto* tile = command::optional_arg(opts, "tile"))
    {
        if (!tile->is_string())
        {
            return std::unexpected(command::invalid_args(NAME, "opts.tile", "expected a string"));
        }
        request.castle_tile = tile->get<std::string>();
    }
    if (const auto* buff = command::optional_arg(opts, "autoBuff"))
    {
        if (!buff->is_boolean())
        {
            return std::unexpected(command::invalid_args(NAME, "opts.autoBuff", "expected a boolean"));
        }
        request.auto_buff = buff->get<bool>();
    }
    auto engine = managed::engine(state, NAME);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto outcome = trip::start_castle_trip((*engine)->ports.trip, std::move(request));
    if (auto* config = std::get_if<trip::trip_outcome::ConfigError>(&outcome))
    {
        return std::unexpected(std::move(config->reason));
    }
    if (auto* later = std::get_if<trip::trip_outcome::NotNow>(&outcome))
    {
        return std::unexpected(std::move(later->reason));
    }
    return nlohmann::ordered_json(nullptr);
}

constexpr CastleTripCommand COMMANDS[] = {
    {"go_to_castle", go_to_castle},
};

} // namespace

std::span<const CastleTripCommand> castle_trip_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::castle_trip

/*
 * Starts the castle trip from an options object. Declared checks vet the object and its two
 * fields, the handler copies the given ones into a request, and start_castle_trip decides whether
 * the trip begins. Its two kinds of refusal become the command's error text; any other outcome
 * answers null.
 */
#include "app/commands/castle/trip.hpp"

#include <optional>
#include <string>
#include <utility>

#include "app/commands/engine_state.hpp"
#include "common/record_reader.hpp"
#include "rozuz_ovezoz/plugins/castle/trip.hpp"

namespace keldmark_lib::commands::castle::trip
{

namespace
{

using command::Answer;
namespace trip = rozuz_ovezoz::plugins::castle::trip;

std::string opts_refusal(const nlohmann::json& opts)
{
    // Null gets the record reader's own wording for a wrong type, while an array or a number gets
    // "expected an object".
    if (opts.is_null())
    {
        return common::record_reader::invalid_type(opts, "a value").message;
    }
    return opts.is_object() ? std::string() : std::string("expected an object");
}

std::string text_refusal(const nlohmann::json& value)
{
    return value.is_string() ? std::string() : std::string("expected a string");
}

std::string flag_refusal(const nlohmann::json& value)
{
    return value.is_boolean() ? std::string() : std::string("expected a boolean");
}

Answer go_to_castle(const declared::Call& call)
{
    const nlohmann::json& opts = *call.value("opts");
    trip::CastleTripRequest request;
    // An absent or null option leaves the request's field at its default; a given false for
    // autoBuff is still copied, because optional_arg returns a pointer and not the value.
    if (const auto* tile = command::optional_arg(opts, "tile"))
    {
        // get would throw on another JSON type; text_refusal and flag_refusal keep that from
        // happening for these two fields.
        request.castle_tile = tile->get<std::string>();
    }
    if (const auto* buff = command::optional_arg(opts, "autoBuff"))
    {
        request.auto_buff = buff->get<bool>();
    }
    auto outcome = trip::start_castle_trip(call.engine->ports.trip, std::move(request));
    // Both refusals carry a reason to show, so the caller sees text only and cannot tell a
    // settings error from a bad moment.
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

using declared::Arg;
using declared::Type;

// The options' own fields answer under their dotted key, before the engine.
constexpr Arg TRIP_ARGS[] = {
    {.key = "opts", .type = Type::Any, .check = opts_refusal},
    {.key = "tile", .type = Type::Any, .required = false, .check = text_refusal, .within = "opts"},
    {.key = "autoBuff", .type = Type::Any, .required = false, .check = flag_refusal, .within = "opts"},
};

constexpr declared::Command COMMANDS[] = {
    {"go_to_castle", declared::Needs::EngineAfterArgs, TRIP_ARGS, go_to_castle},
};

} // namespace

std::span<const declared::Command> castle_trip_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::castle::trip

/*
 * Lets callers that hold an engine context use the executors' request functions: each request
 * overload builds the session's handles through `game_ports` and calls the overload of the same
 * name that takes ports, returning its result unchanged. `busy_ports` makes no request and only
 * gathers two handles.
 */
#include "rozuz_ovezoz/engine/ports_requests.hpp"

namespace rozuz_ovezoz::action_queue::util
{

using engine::context::EngineContext;

GetOutcome game_get(EngineContext& context, const std::string& url, std::string_view label)
{
    return game_get(game_ports(context), url, label);
}

std::expected<std::string, std::string> get_body(EngineContext& context, const std::string& url, std::string_view label)
{
    return get_body(game_ports(context), url, label);
}

std::expected<std::string, std::string> get_body_retrying(
    EngineContext& context,
    const std::string& url,
    std::string_view label,
    std::uint32_t attempts)
{
    // `attempts` is passed on as given, zero included; no limit is applied here.
    return get_body_retrying(game_ports(context), url, label, attempts);
}

std::expected<std::string, PostFailure> post_game_form(
    EngineContext& context,
    std::string_view path,
    std::string_view form,
    std::string_view tag)
{
    // Fails with a PostFailure, where the other two posting forms fail with plain text.
    return post_game_form(game_ports(context), path, form, tag);
}

std::expected<std::string, std::string> post_form_tagged(
    EngineContext& context,
    std::string_view path,
    std::string_view form,
    std::string_view tag)
{
    return post_form_tagged(game_ports(context), path, form, tag);
}

std::expected<std::string, std::string> post_main_php_tagged(
    EngineContext& context,
    std::string_view form,
    std::string_view tag)
{
    return post_main_php_tagged(game_ports(context), form, tag);
}

BusyPorts busy_ports(const EngineContext& context)
{
    return BusyPorts{.sink = context.sink, .slots = context.excursion};
}

} // namespace rozuz_ovezoz::action_queue::util

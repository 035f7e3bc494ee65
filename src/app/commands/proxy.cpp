#include "app/commands/proxy.hpp"

#include <utility>

#include <fmt/format.h>

#include "app/commands/detect_proxy.hpp"
#include "app/commands/engine_state.hpp"
#include "app/commands/proxy_line.hpp"
#include "common/log.hpp"
#include "common/record_reader.hpp"
#include "common/secret_wipe.hpp"

namespace keldmark_lib::commands::proxy
{

namespace
{

using command::Answer;
using managed::ManagedState;
namespace model = ruzad_ived::settings::proxy;
namespace ps = rozuz_ovezoz::proxy_state;

// The call's copy of the proxy password goes with the call, however it ends.
struct WipeArgs
{
    nlohmann::json& args;

    ~WipeArgs()
    {
        common::secret_wipe::wipe_json(args);
    }
};

constexpr std::string_view ARRAY_KEYS[] = {"enabled", "scheme", "host", "port", "username", "password"};

std::string description(const std::optional<ProxyConfig>& config)
{
    return config && config->enabled ? model::proxy_endpoint_text(*config) : std::string("direct");
}

Answer parse_proxy_line(ManagedState&, nlohmann::json args)
{
    auto line = command::text_arg(args, "parse_proxy_line", "line");
    if (!line)
    {
        return std::unexpected(std::move(line.error()));
    }
    auto parsed = proxy_line::parse_proxy_line(**line);
    if (!parsed)
    {
        return std::unexpected(std::move(parsed.error()));
    }
    return proxy_line::to_json(*parsed);
}

Answer set_proxy_config(ManagedState& state, nlohmann::json args)
{
    const WipeArgs wipe{args};
    auto engine = managed::engine(state, "set_proxy_config");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto config = read_proxy_config(command::optional_arg(args, "config"));
    if (!config)
    {
        return std::unexpected(command::invalid_args("set_proxy_config", "config", config.error()));
    }
    auto applied = ps::apply_proxy(*(*engine)->ports.proxy_state, *config);
    if (!applied)
    {
        return std::unexpected(std::move(applied.error()));
    }
    return nlohmann::ordered_json(nullptr);
}

Answer set_session_proxy(ManagedState& state, nlohmann::json args)
{
    const WipeArgs wipe{args};
    auto engine = managed::engine(state, "set_session_proxy");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto id = command::text_arg(args, "set_session_proxy", "id");
    if (!id)
    {
        return std::unexpected(std::move(id.error()));
    }
    auto config = read_proxy_config(command::optional_arg(args, "config"));
    if (!config)
    {
        return std::unexpected(command::invalid_args("set_session_proxy", "config", config.error()));
    }
    // A setting that could never connect is refused now, not at the next login.
    if (*config)
    {
        if (auto valid = model::validate_proxy_config(**config); !valid)
        {
            return std::unexpected(std::move(valid.error()));
        }
    }
    auto& proxy = *(*engine)->ports.proxy_state;
    auto creds = rozuz_ovezoz::util::lock_named(proxy.session_creds, ps::slot::SESSION_CREDS);
    if (!creds->has_value() || (*creds)->character_id != **id || (*creds)->proxy == *config)
    {
        return nlohmann::ordered_json(false);
    }
    common::log::info(LOG_TARGET, "session proxy for {}: {} staged for the next login", **id, description(*config));
    (*creds)->proxy = std::move(*config);
    return nlohmann::ordered_json(true);
}

constexpr ProxyCommand COMMANDS[] = {
    {"parse_proxy_line", parse_proxy_line},
    {"set_proxy_config", set_proxy_config},
    {"set_session_proxy", set_session_proxy},
    {"detect_proxy", detect_proxy::detect_proxy_command},
};

} // namespace

std::expected<std::optional<ProxyConfig>, std::string> read_proxy_config(const nlohmann::json* value)
{
    if (value == nullptr || value->is_null())
    {
        return std::optional<ProxyConfig>{};
    }
    if (value->is_array())
    {
        if (value->size() < 4 || value->size() > std::size(ARRAY_KEYS))
        {
            return std::unexpected(fmt::format("invalid length {}, expected 4 to 6 elements", value->size()));
        }
        nlohmann::json object = nlohmann::json::object();
        for (std::size_t i = 0; i < value->size(); ++i)
        {
            object[std::string(ARRAY_KEYS[i])] = (*value)[i];
        }
        auto read = read_proxy_config(&object);
        common::secret_wipe::wipe_json(object);
        return read;
    }
    if (!value->is_object())
    {
        return std::unexpected(common::record_reader::invalid_type(*value, "a proxy setting").message);
    }
    // A port held as a signed number is still a port.
    const auto port = value->find("port");
    if (port != value->end() && port->is_number_integer() && !port->is_number_unsigned() &&
        port->get<std::int64_t>() >= 0)
    {
        auto copy = *value;
        copy["port"] = port->get<std::uint64_t>();
        auto read = read_proxy_config(&copy);
        common::secret_wipe::wipe_json(copy);
        return read;
    }
    auto config = model::from_json(*value);
    if (!config)
    {
        return std::unexpected(std::move(config.error()));
    }
    return std::optional<ProxyConfig>(std::move(*config));
}

std::span<const ProxyCommand> proxy_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::proxy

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
namespace model = ruzad_ived::settings::proxy;
namespace ps = rozuz_ovezoz::proxy_state;

constexpr std::string_view ARRAY_KEYS[] = {"enabled", "scheme", "host", "port", "username", "password"};

std::string description(const std::optional<ProxyConfig>& config)
{
    return config && config->enabled ? model::proxy_endpoint_text(*config) : std::string("direct");
}

using declared::Arg;
using declared::Call;
using declared::Type;

std::string config_refusal(const nlohmann::json& value)
{
    auto config = read_proxy_config(&value);
    return config ? std::string() : std::move(config.error());
}

constexpr Arg LINE_ARGS[] = {
    {.key = "line", .type = Type::Text},
};
constexpr Arg CONFIG_ARGS[] = {
    {.key = "config", .type = Type::Any, .required = false, .check = config_refusal},
};
constexpr Arg SESSION_PROXY_ARGS[] = {
    {.key = "id", .type = Type::Text},
    {.key = "config", .type = Type::Any, .required = false, .check = config_refusal},
};
// The call's copy of the proxy password goes with the call, however it ends.
constexpr std::string_view CONFIG_SECRETS[] = {"config"};
// A pasted line may carry the password.
constexpr std::string_view LINE_SECRETS[] = {"line"};

Answer parse_proxy_line(const Call& call)
{
    auto parsed = proxy_line::parse_proxy_line(call.text("line"));
    if (!parsed)
    {
        return std::unexpected(std::move(parsed.error()));
    }
    return proxy_line::to_json(*parsed);
}

Answer set_proxy_config(const Call& call)
{
    const auto config = *read_proxy_config(call.value("config"));
    auto applied = ps::apply_proxy(*call.engine->ports.proxy_state, config);
    if (!applied)
    {
        return std::unexpected(std::move(applied.error()));
    }
    return nlohmann::ordered_json(nullptr);
}

Answer set_session_proxy(const Call& call)
{
    const auto& id = call.text("id");
    auto config = *read_proxy_config(call.value("config"));
    // A setting that could never connect is refused now, not at the next login.
    if (config)
    {
        if (auto valid = model::validate_proxy_config(*config); !valid)
        {
            return std::unexpected(std::move(valid.error()));
        }
    }
    auto& proxy = *call.engine->ports.proxy_state;
    auto creds = rozuz_ovezoz::locks::lock_named(proxy.session_creds, ps::slot::SESSION_CREDS);
    if (!creds->has_value() || (*creds)->character_id != id || (*creds)->proxy == config)
    {
        return nlohmann::ordered_json(false);
    }
    common::log::info(LOG_TARGET, "session proxy for {}: {} staged for the next login", id, description(config));
    (*creds)->proxy = std::move(config);
    return nlohmann::ordered_json(true);
}

using declared::Needs;

constexpr declared::Command COMMANDS[] = {
    {"parse_proxy_line", Needs::Nothing, LINE_ARGS, parse_proxy_line, LINE_SECRETS},
    {"set_proxy_config", Needs::Engine, CONFIG_ARGS, set_proxy_config, CONFIG_SECRETS},
    {"set_session_proxy", Needs::Engine, SESSION_PROXY_ARGS, set_session_proxy, CONFIG_SECRETS},
    {"detect_proxy",
     Needs::Engine,
     detect_proxy::DETECT_ARGS,
     detect_proxy::detect_proxy_command,
     detect_proxy::DETECT_SECRETS},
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

std::span<const declared::Command> proxy_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::proxy

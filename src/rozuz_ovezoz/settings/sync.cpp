#include "rozuz_ovezoz/settings/sync.hpp"

#include <cmath>
#include <string>

namespace rozuz_ovezoz::settings::sync
{

namespace rules
{

const nlohmann::json& empty_object()
{
    static const nlohmann::json empty = nlohmann::json::object();
    return empty;
}

const nlohmann::json& section(const ruzad_ived::settings::SectionMap& plugins, std::string_view name)
{
    auto found = plugins.find(std::string(name));
    return found != plugins.end() && found->second.is_object() ? found->second : empty_object();
}

const nlohmann::json& object_at(const nlohmann::json& object, std::string_view key)
{
    auto found = object.find(key);
    return found != object.end() && found->is_object() ? *found : empty_object();
}

bool switch_at(const nlohmann::json& object, std::string_view key, bool fallback)
{
    auto found = object.find(key);
    return found != object.end() && found->is_boolean() ? found->get<bool>() : fallback;
}

std::optional<double> number_at(const nlohmann::json& object, std::string_view key)
{
    auto found = object.find(key);
    if (found == object.end() || !found->is_number())
    {
        return std::nullopt;
    }
    const double value = found->get<double>();
    if (!std::isfinite(value) || value < 0)
    {
        return std::nullopt;
    }
    return std::trunc(value);
}

} // namespace rules

nlohmann::json config_message(nlohmann::json config)
{
    return nlohmann::json{{"Config", std::move(config)}};
}

void sync_drivers(const SyncPorts& ports)
{
    const auto effective = effective_plugin_settings(*ports.settings_data, *ports.player_settings);
    for (const PushHook& hook : ports.hooks)
    {
        hook(effective.plugins);
    }
}

} // namespace rozuz_ovezoz::settings::sync

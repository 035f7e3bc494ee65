#include "rozuz_ovezoz/plugins/global_chat/settings_push.hpp"

#include "ruzad_ived/settings/defaults.hpp"

namespace rozuz_ovezoz::plugins::global_chat::settings_push
{

namespace defaults = ruzad_ived::settings::defaults;

namespace
{

namespace rules = rozuz_ovezoz::settings::sync::rules;
using nlohmann::json;

} // namespace

void push_global_chat(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins)
{
    const json& section = rules::section(plugins, "global_chat");
    ports.global_chat_settings(
        rules::switch_at(section, "enabled", defaults::GLOBAL_CHAT_ENABLED),
        rules::switch_at(section, "trade", defaults::GLOBAL_CHAT_TRADE));
}

} // namespace rozuz_ovezoz::plugins::global_chat::settings_push

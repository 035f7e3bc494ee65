#include "rozuz_ovezoz/plugins/global_chat/settings_push.hpp"

namespace rozuz_ovezoz::plugins::global_chat::settings_push
{

namespace
{

namespace rules = rozuz_ovezoz::settings::sync::rules;
using nlohmann::json;

} // namespace

void push_global_chat(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins)
{
    const json& section = rules::section(plugins, "global_chat");
    ports.global_chat_settings(rules::switch_at(section, "enabled", false), rules::switch_at(section, "trade", true));
}

} // namespace rozuz_ovezoz::plugins::global_chat::settings_push

#pragma once

// The ports of the settings services (the activation, the push and
// publish, the features' own edits, the treasury sets' relabelling), built
// from the engine context. Part of the composition root.
//
// Thread: any; the ports hold copies of the context's handles.

#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/complect_suggestions.hpp"
#include "rozuz_ovezoz/settings/feature_edits.hpp"
#include "rozuz_ovezoz/settings/sync.hpp"
#include "rozuz_ovezoz/settings/treasury_sets.hpp"

namespace rozuz_ovezoz::engine
{

// The tool check runs over a copy of the context.
[[nodiscard]] settings::sync::SyncPorts sync_ports(const context::EngineContext& context);

[[nodiscard]] settings::activation::PublishPorts publish_ports(const context::EngineContext& context);

// The watch resets and the store loads run over copies of the context.
[[nodiscard]] settings::activation::ActivationPorts activation_ports(const context::EngineContext& context);

[[nodiscard]] settings::treasury_sets::TreasurySetsPorts treasury_sets_ports(const context::EngineContext& context);

// The treasury page callback in the context's registry, over ports that leave
// the registry out (the registry holds them).
void register_treasury_sets(const context::EngineContext& context);

// The inventory page callback that keeps the timers' equipment set names.
void register_complect_suggestions(const context::EngineContext& context);

} // namespace rozuz_ovezoz::engine

// The context-taking forms of the settings services, for the callers that
// still hold a context; each builds the service's ports and runs it.
namespace rozuz_ovezoz::settings
{

namespace sync
{
void sync_drivers(engine::context::EngineContext& context);
} // namespace sync

namespace activation
{
void push_and_publish(engine::context::EngineContext& context);
void activate_player(engine::context::EngineContext& context);
} // namespace activation

namespace feature_edits
{
[[nodiscard]] std::expected<void, std::string> set_automation_switch(
    engine::context::EngineContext& context,
    AutomationSwitch which,
    bool on);
[[nodiscard]] std::expected<void, std::string> save_section_flag(
    engine::context::EngineContext& context,
    std::string_view section,
    std::string_view key,
    bool value);
void save_settings_section(
    engine::context::EngineContext& context,
    std::string_view section,
    std::string_view key,
    bool value);
[[nodiscard]] std::vector<GroupSwitchResult> set_battle_group_enabled(
    engine::context::EngineContext& context,
    std::span<const std::string> ids,
    bool on);
} // namespace feature_edits

namespace treasury_sets
{
void update_treasury_sets(
    engine::context::EngineContext& context,
    const ruzad_ived::plugins::clan_treasury::page::treasury::TreasuryPage& page);
} // namespace treasury_sets

} // namespace rozuz_ovezoz::settings

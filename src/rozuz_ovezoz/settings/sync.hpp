#pragma once

// The settings push: the effective settings of the active character turned,
// step by step, into the configuration each driver works from, sent past its
// gate (so a driver hears only of changes) to its channel or state slot. It
// never writes settings and never fails; a closed channel is logged and the
// later steps run on.
//
// Thread: any caller; it holds no lock across steps and none across a send,
// so the caller must hold none of the settings or gate locks.

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/engine/context.hpp"
#include "ruzad_ived/settings/settings.hpp"

namespace rozuz_ovezoz::settings::sync
{

inline constexpr std::string_view SEND_LABEL = "sync_drivers";
inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::settings";

// The reading rules every step shares.
namespace rules
{

// The named section, or an empty object when it is absent or no object.
[[nodiscard]] const nlohmann::json& section(const ruzad_ived::settings::SectionMap& plugins, std::string_view name);
// The nested object under `key`, or an empty object.
[[nodiscard]] const nlohmann::json& object_at(const nlohmann::json& object, std::string_view key);
// The key's value when it is a JSON boolean, else `fallback`.
[[nodiscard]] bool switch_at(const nlohmann::json& object, std::string_view key, bool fallback);
// A finite, non-negative number truncated toward zero; none otherwise.
[[nodiscard]] std::optional<double> number_at(const nlohmann::json& object, std::string_view key);

} // namespace rules

// Runs the 25 steps in order.
void sync_drivers(engine::context::EngineContext& context);

} // namespace rozuz_ovezoz::settings::sync

#pragma once

// The doctor's heal-elixir watch configuration: the "healElixir" member of the
// "doctor" section. The watch drinks when the character's injuries reach one
// of the counts; a count of 0 takes no part.
//
// Thread: any; pure.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "common/record_reader.hpp"

namespace ruzad_ived::plugins::doctor::settings::heal_elixir
{

struct HealElixirConfig
{
    bool enabled = false;
    std::uint8_t hard = 1;
    std::uint8_t medium = 3;
    std::uint8_t light = 5;
    std::uint8_t total = 0;
    // The complect to put on afterwards.
    std::optional<std::string> complect_after;

    bool operator==(const HealElixirConfig&) const = default;
};

// Counts must be whole numbers 0 to 255; "complectAfter" a text or null.
[[nodiscard]] common::record_reader::Result<HealElixirConfig> parse_heal_elixir_config(const nlohmann::json& value);

// Counts above this are taken as this.
inline constexpr std::uint8_t MAX_COUNT = 99;

// The configuration a watch can act on: switched on, a blank complect dropped
// (a named one kept exactly as written), counts capped at 99, at least one
// count above 0; none otherwise.
[[nodiscard]] std::optional<HealElixirConfig> usable_heal_elixir(HealElixirConfig config);

} // namespace ruzad_ived::plugins::doctor::settings::heal_elixir

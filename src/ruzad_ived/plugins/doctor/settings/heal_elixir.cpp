/*
 * Handles the elixir settings in two steps: parse_heal_elixir_config reads the JSON record into a
 * config, and usable_heal_elixir tidies that config and decides whether there is anything to act
 * on.
 */
#include "ruzad_ived/plugins/doctor/settings/heal_elixir.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ruzad_ived/settings/settings.hpp"

namespace ruzad_ived::plugins::doctor::settings::heal_elixir
{

namespace rr = common::record_reader;

namespace
{

// These are the names parse_heal_elixir_config reads, so a new setting belongs in both places.
constexpr std::array<std::string_view, 6> FIELDS = {"enabled", "hard", "medium", "light", "total", "complectAfter"};

} // namespace

rr::Result<HealElixirConfig> parse_heal_elixir_config(const nlohmann::json& value)
{
    auto record = rr::Record::open(value, FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    // Fallbacks come from the struct's own initialisers, so a default is changed there and not
    // here.
    const HealElixirConfig defaults;
    HealElixirConfig out{
        .enabled = record->or_default("enabled", rr::read_bool, defaults.enabled),
        .hard = record->or_default("hard", rr::read_integer<std::uint8_t>, defaults.hard),
        .medium = record->or_default("medium", rr::read_integer<std::uint8_t>, defaults.medium),
        .light = record->or_default("light", rr::read_integer<std::uint8_t>, defaults.light),
        .total = record->or_default("total", rr::read_integer<std::uint8_t>, defaults.total),
        .complect_after = record->optional("complectAfter", rr::read_text),
    };
    return record->finish(std::move(out));
}

std::optional<HealElixirConfig> usable_heal_elixir(HealElixirConfig config)
{
    // A blank text becomes an absent one, so users of the result need to test only for presence.
    if (!ruzad_ived::settings::non_blank_text(config.complect_after))
    {
        config.complect_after.reset();
    }
    if (!config.enabled)
    {
        return std::nullopt;
    }
    // Goes through pointers so that the cap is written into config itself and not into copies.
    for (std::uint8_t* count : {&config.hard, &config.medium, &config.light, &config.total})
    {
        *count = std::min(*count, MAX_COUNT);
    }
    // One count above zero is enough, so a config with only total set is still usable.
    if (config.hard == 0 && config.medium == 0 && config.light == 0 && config.total == 0)
    {
        return std::nullopt;
    }
    return config;
}

} // namespace ruzad_ived::plugins::doctor::settings::heal_elixir

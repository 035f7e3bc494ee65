/*
 * Builds two JSON answers from data kept elsewhere: the engine's storage health record and the
 * game's effect table. The failure report depends on the engine, while the catalog is also offered
 * as a plain function outside the command table.
 */
#include "app/commands/status.hpp"

#include <cstddef>
#include <utility>

#include "app/commands/engine_state.hpp"
#include "rozuz_ovezoz/records/storage_health.hpp"
#include "ruzad_ived/plugins/player_info/effects.hpp"

namespace keldmark_lib::commands::status
{

namespace
{

using command::Answer;

Answer get_storage_failure(const declared::Call& call)
{
    const auto& health = call.engine->ports.storage_health;
    // An engine without a health record gives the same null as one that has no failure to report.
    const auto failure = health ? rozuz_ovezoz::records::storage_health::storage_failure(*health) : std::nullopt;
    if (!failure)
    {
        return nlohmann::ordered_json(nullptr);
    }
    nlohmann::ordered_json out;
    rozuz_ovezoz::records::storage_health::to_json(out, *failure);
    return out;
}

Answer get_effect_catalog(const declared::Call&)
{
    return effect_catalog_json();
}

constexpr declared::Command COMMANDS[] = {
    {"get_effect_catalog", declared::Needs::Nothing, {}, get_effect_catalog},
    {"get_storage_failure", declared::Needs::Engine, {}, get_storage_failure},
};

} // namespace

std::span<const declared::Command> status_commands()
{
    return COMMANDS;
}

nlohmann::ordered_json effect_catalog_json()
{
    auto out = nlohmann::ordered_json::array();
    const auto& catalog = ruzad_ived::plugins::player_info::effects::effect_catalog();
    // Starts past code 0 and drops unnamed codes, so a position in the answer is not a code: {"",
    // "A", "", "B"} gives [[1,"A"],[3,"B"]].
    for (std::size_t code = 1; code < catalog.size(); ++code)
    {
        if (!catalog[code].empty())
        {
            out.push_back(nlohmann::ordered_json::array({code, catalog[code]}));
        }
    }
    return out;
}

} // namespace keldmark_lib::commands::status
